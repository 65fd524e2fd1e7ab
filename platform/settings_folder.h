#pragma once

#include <QString>

// Where NEO.INI lives. A program in the system layout (InstallLayout::isSystem: the package's
// /usr/bin) keeps it in the user's configuration folder, "$XDG_CONFIG_HOME/vantrel/" or
// "~/.config/vantrel/", always: a NEO.INI beside it is not read and none is written there, even
// by root, who could, so that one root start cannot take every user's settings over. Anywhere
// else (a portable folder, the build) the program's own folder keeps it when it already holds
// the file (in any letter case) or when the user may create files there, and the user's folder
// takes it otherwise.
namespace SettingsFolder {

// What the user's configuration folder is worked out from.
struct UserEnvironment
{
    QString configHome = {};  // XDG_CONFIG_HOME
    QString cacheHome = {};   // XDG_CACHE_HOME
    QString dataHome = {};    // XDG_DATA_HOME
    QString stateHome = {};   // XDG_STATE_HOME
    QString home = {};        // HOME, or the account's home directory when HOME is not set
    QString accountHome = {}; // the account's home directory, from the user database
    bool root = false;        // the effective user is root

    static UserEnvironment current();
};

// "<base>/vantrel/": the base is XDG_CONFIG_HOME when it is an absolute path (an empty or
// relative one counts as unset), else HOME + "/.config". Empty when no absolute home is known.
// Root takes a base only when root owns it (or, while it is missing, the nearest folder above
// it): `sudo` may keep the calling user's HOME, and root's files there would lock that user
// out of their own settings. Otherwise root's is accountHome + "/.config".
QString userFolder(const UserEnvironment& environment);

// The same for the user's cache: XDG_CACHE_HOME, else HOME + "/.cache".
QString cacheFolder(const UserEnvironment& environment);

// The same for the user's data (XDG_DATA_HOME, else HOME + "/.local/share") and state
// (XDG_STATE_HOME, else HOME + "/.local/state").
QString dataFolder(const UserEnvironment& environment);
QString stateFolder(const UserEnvironment& environment);

// Whether this process may create files in directory.
bool canCreateFilesIn(const QString& directory);

// Creates directory and every missing folder above it with mode 0700; folders that exist are
// left as they are. The empty text when directory is there afterwards, else the reason.
QString makeFolder(const QString& directory);

struct Choice
{
    QString appDir;     // ends with "/"
    QString configFile; // the settings file found in appDir, any case; empty when there is none
    QString error;      // a message for the user when the user's folder could not be made
};

// The folder NEO.INI (configName) lives in for a program in programDir; the user's folder is
// created when it is chosen and missing. When it cannot be, appDir is still that folder (the
// run goes on as in a read-only program folder) and error says why.
Choice choose(const QString& programDir, const QString& configName,
              const UserEnvironment& environment);

} // namespace SettingsFolder
