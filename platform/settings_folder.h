#pragma once

#include <QString>

// Where NEO.INI lives. The program's own folder keeps it when it already holds the file (in
// any letter case) or when the user may create files there: a portable folder, the build
// folder. A program installed where the user cannot write, such as /usr/bin, keeps it in the
// user's configuration folder instead, "$XDG_CONFIG_HOME/vantrel/" or "~/.config/vantrel/".
namespace SettingsFolder {

// What the user's configuration folder is worked out from.
struct UserEnvironment
{
    QString configHome; // XDG_CONFIG_HOME
    QString home;       // HOME, or the account's home directory when HOME is not set

    static UserEnvironment current();
};

// "<base>/vantrel/": the base is XDG_CONFIG_HOME when it is an absolute path (an empty or
// relative one counts as unset), else HOME + "/.config". Empty when no absolute home is known.
QString userFolder(const UserEnvironment& environment);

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
