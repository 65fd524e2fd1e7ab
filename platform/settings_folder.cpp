/*
 * Picks the folder that holds the settings file and works out the per-user config, cache, data and
 * state folders. UserEnvironment::current() takes a snapshot of the environment and the user
 * database; the path functions work from it, though for root they also look at folder owners on
 * disk. choose() tries the program's folder first unless the layout is the system one, then falls
 * back to userFolder() and creates it with makeFolder(). Failures come back as a text or an empty
 * path.
 */
#include "platform/settings_folder.h"

#include "platform/file_system.h"
#include "platform/install_layout.h"
#include "platform/system_error.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFolder {
namespace {

bool isAbsolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/'));
}

QString withoutTrailingSeparators(QString path)
{
    // The size test keeps "/" itself, while "/srv/cfg//" becomes "/srv/cfg".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString homeFromUserDatabase()
{
    // The record lies in static storage that a later lookup may overwrite, so the path is turned
    // into a QString at once.
    const struct passwd* account = ::getpwuid(::geteuid());
    return account && account->pw_dir ? QFile::decodeName(account->pw_dir) : QString();
}

QString below(const QString& home, const QString& folder)
{
    return FileSystem::withTrailingSeparator(withoutTrailingSeparators(home)) + folder;
}

// Whether the folder, or while it is missing the nearest folder above it, belongs to root.
bool ownedByRoot(const QString& folder)
{
    QByteArray path = QFile::encodeName(withoutTrailingSeparators(folder));
    // A stat failure of any kind moves one folder up: with /home/user/.config missing, the owner
    // of /home/user decides.
    for (;;) {
        struct stat info;
        if (::stat(path.constData(), &info) == 0)
            return info.st_uid == 0;
        const qsizetype slash = path.lastIndexOf('/');
        if (slash <= 0)
            return true; // the root folder
        path.truncate(slash);
    }
}

// "<base>/vantrel/" for an XDG base directory variable's value, or its folder below HOME.
QString ownFolder(const UserEnvironment& environment, const QString& variable,
                  const QString& belowHome)
{
    QString base;
    if (isAbsolute(variable))
        base = variable;
    else if (isAbsolute(environment.home))
        base = below(environment.home, belowHome);
    // Only root's base is checked. One that root does not own is swapped for the folder below the
    // account's home, which is used without a second owner check.
    if (environment.root && !base.isEmpty() && !ownedByRoot(base))
        base = isAbsolute(environment.accountHome) ? below(environment.accountHome, belowHome)
                                                   : QString();
    if (base.isEmpty())
        return {};
    return FileSystem::withTrailingSeparator(withoutTrailingSeparators(base)) +
           QStringLiteral("vantrel/");
}

} // namespace

UserEnvironment UserEnvironment::current()
{
    UserEnvironment environment;
    environment.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    environment.cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    environment.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    environment.stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    environment.accountHome = homeFromUserDatabase();
    environment.home = qEnvironmentVariable("HOME");
    // An empty HOME counts as unset here; a relative one is kept, and ownFolder() then passes over
    // it.
    if (environment.home.isEmpty())
        environment.home = environment.accountHome;
    environment.root = ::geteuid() == 0;
    return environment;
}

QString userFolder(const UserEnvironment& environment)
{
    return ownFolder(environment, environment.configHome, QStringLiteral(".config"));
}

QString cacheFolder(const UserEnvironment& environment)
{
    return ownFolder(environment, environment.cacheHome, QStringLiteral(".cache"));
}

QString dataFolder(const UserEnvironment& environment)
{
    return ownFolder(environment, environment.dataHome, QStringLiteral(".local/share"));
}

QString stateFolder(const UserEnvironment& environment)
{
    return ownFolder(environment, environment.stateHome, QStringLiteral(".local/state"));
}

bool canCreateFilesIn(const QString& directory)
{
    // The effective ids decide, as they do when the file is created; a read-only mount
    // answers EROFS even for root.
    return ::faccessat(AT_FDCWD, QFile::encodeName(directory).constData(), W_OK | X_OK,
                       AT_EACCESS) == 0;
}

QString makeFolder(const QString& directory)
{
    // With trailing separators gone, the last round handles the whole path, so folder == path
    // tells a failure of the requested folder from one above it.
    const QByteArray path = QFile::encodeName(withoutTrailingSeparators(directory));
    // Each folder from the top down: stat first, since mkdir on a folder that exists but
    // lies where the user may not write can answer EACCES instead of EEXIST.
    for (qsizetype end = path.indexOf('/', 1);; end = path.indexOf('/', end + 1)) {
        // For /home/user/.config the rounds take /home, /home/user and then, with end at -1, the
        // full path.
        const QByteArray folder = end < 0 ? path : path.left(end);
        struct stat info;
        // EEXIST from mkdir is no failure: another process may have made the folder since this
        // stat.
        if (::stat(folder.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return QStringLiteral("%1 is not a folder").arg(QFile::decodeName(folder));
        } else if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
            const QString reason = systemErrorText(errno);
            if (folder == path)
                return reason;
            return QStringLiteral("%1: %2").arg(QFile::decodeName(folder), reason);
        }
        if (end < 0)
            return {};
    }
}

Choice choose(const QString& programDir, const QString& configName,
              const UserEnvironment& environment)
{
    Choice choice;
    choice.appDir = FileSystem::withTrailingSeparator(programDir);
    if (!InstallLayout::isSystem(programDir)) {
        // A file already there wins even in a folder the user cannot write to. With none, a
        // writable folder is still chosen and configFile stays empty.
        choice.configFile = FileSystem::findFileIgnoringCase(choice.appDir, configName);
        if (!choice.configFile.isEmpty() || canCreateFilesIn(choice.appDir))
            return choice;
    }

    const QString folder = userFolder(environment);
    // appDir still names the program's folder when this returns, since there is no user folder to
    // name.
    if (folder.isEmpty()) {
        choice.error = QStringLiteral("%1 cannot hold the settings and no home folder is known "
                                      "for them (HOME is not set)")
                           .arg(choice.appDir);
        return choice;
    }
    choice.appDir = folder;
    const QString reason = makeFolder(folder);
    if (!reason.isEmpty()) {
        choice.error = QStringLiteral("%1 could not be created: %2").arg(folder, reason);
        return choice;
    }
    choice.configFile = FileSystem::findFileIgnoringCase(choice.appDir, configName);
    return choice;
}

} // namespace SettingsFolder
