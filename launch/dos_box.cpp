#include "launch/dos_box.h"

#include "launch/emulator.h"
#include "platform/file_system.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DosBox {

namespace {

const QString lockName = QStringLiteral("lock");
const QString configName = QStringLiteral("dosbox.conf");
const QString errorlevelBatchName = QStringLiteral("level.bat");
const QString errorlevelName = QStringLiteral("level.txt");

// Paths that MOUNT takes as they are: no blank, quote, "%" or anything else its parser reads.
bool isMountablePath(const QString& path)
{
    static const QRegularExpression safe(QStringLiteral("^/[A-Za-z0-9/._+-]*$"));
    return safe.match(path).hasMatch();
}

bool makeLink(const QString& target, const QString& link, QString* error)
{
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0)
        return true;
    *error = QStringLiteral("the link %1 could not be made: %2").arg(link, systemErrorText(errno));
    return false;
}

// Longer staging roots would take a Windows path near the 260 characters an ANSI program
// can open.
constexpr int stagingRootLimit = 100;

// A staging directory with no lock file was left by a start that failed half-way; one that
// young may be another instance's, still being made.
bool isAbandoned(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return status.st_mtime + 60 < ::time(nullptr);
}

// The staging's lock, made under another name, locked, and only then given the name the
// clean-up of other instances opens: whatever "lock" a clean-up finds is already held, so it
// can never take a staging that is still being made. (Until then the staging has no lock and
// is young, which the clean-up leaves alone too.)
std::shared_ptr<StagingLock> makeLockedLock(const QString& stage, QString* error)
{
    const QString lockPath = stage + QLatin1Char('/') + lockName;
    const QString unlockedPath = lockPath + QStringLiteral(".new");
    // Closed on exec but for the start it is handed to (ProcessLauncher's inherited
    // descriptor): the program started next holds the lock, no other child of ours.
    const int descriptor = ::open(QFile::encodeName(unlockedPath).constData(),
                                  O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        *error =
            QStringLiteral("%1 could not be created: %2").arg(unlockedPath, systemErrorText(errno));
        return nullptr;
    }
    auto lock = std::make_shared<StagingLock>(descriptor);
    if (::flock(descriptor, LOCK_EX) != 0) {
        *error =
            QStringLiteral("%1 could not be locked: %2").arg(unlockedPath, systemErrorText(errno));
        return nullptr;
    }
    if (::rename(QFile::encodeName(unlockedPath).constData(),
                 QFile::encodeName(lockPath).constData()) != 0) {
        *error =
            QStringLiteral("%1 could not be created: %2").arg(lockPath, systemErrorText(errno));
        return nullptr;
    }
    return lock;
}

} // namespace

// The links point at the user's emulator and games: they go, not what they point at.
void removeStaging(const QString& path)
{
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            removeStaging(entry.filePath());
        else
            ::unlink(QFile::encodeName(entry.filePath()).constData());
    }
    ::rmdir(QFile::encodeName(path).constData());
}

QString dosBoxStagingPrefix()
{
    return QStringLiteral("vantrel-dosbox-");
}

QString wineStagingPrefix()
{
    return QStringLiteral("vantrel-wine-");
}

bool isPlainShortName(const QString& name)
{
    static const QRegularExpression shortName(
        QStringLiteral("^[A-Za-z0-9_-]{1,8}(\\.[A-Za-z0-9_-]{1,3})?$"));
    return shortName.match(name).hasMatch();
}

QString linkNameFor(const QString& name, bool directory)
{
    const auto plain = [](const QString& text, int length) {
        QString result;
        for (const QChar c : text) {
            if (result.size() == length)
                break;
            if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
                result.append(c);
            else if (c >= u'A' && c <= u'Z')
                result.append(c.toLower());
        }
        return result;
    };
    const qsizetype dot = directory ? -1 : name.lastIndexOf(QLatin1Char('.'));
    QString stem = plain(dot < 0 ? name : name.left(dot), 8);
    if (stem.isEmpty())
        stem = QStringLiteral("game");
    const QString extension = dot < 0 ? QString() : plain(name.mid(dot + 1), 3);
    return extension.isEmpty() ? stem : stem + QLatin1Char('.') + extension;
}

StagingLock::~StagingLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QString stagingRoot()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && isMountablePath(runtime) && runtime.size() <= stagingRootLimit)
        return runtime;
    return QStringLiteral("/tmp");
}

void removeEndedStagings(const QString& root)
{
    const QFileInfoList stagings = QDir(root).entryInfoList(
        {dosBoxStagingPrefix() + QLatin1Char('*'), wineStagingPrefix() + QLatin1Char('*')},
        QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& staging : stagings) {
        if (staging.ownerId() != ::getuid())
            continue;
        const QString path = staging.filePath();
        const int descriptor = ::open(
            QFile::encodeName(path + QLatin1Char('/') + lockName).constData(), O_RDWR | O_CLOEXEC);
        if (descriptor < 0) {
            if (errno == ENOENT && isAbandoned(path))
                removeStaging(path);
            continue;
        }
        // The lock is free only when no DOSBox started from this directory runs any more.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            removeStaging(path);
        ::close(descriptor);
    }
}

namespace {

// The name "d" gives the game: its own where DOS can name it there, so that the whole folder
// stays in reach, otherwise a link of ours (DOSBox gives a longer name a "~N" form that depends
// on the order the directory lists its files in, and it cannot tell apart names that differ
// only in case).
bool gameKeepsItsName(const QString& parent, const QString& name)
{
    return isPlainShortName(name) &&
           FileSystem::entriesNamedIgnoringCase(FileSystem::withTrailingSeparator(parent), name)
                   .size() == 1;
}

// Fills "d" with links to the game and, when the folder beside the game holds one, to the BIOS
// archive under its own name: the emulator looks for the BIOS beside the game. Returns the
// game's link name, empty on failure.
QString linkGameAndBios(const QString& driveD, const QFileInfo& game, bool directory,
                        QString* error)
{
    if (::mkdir(QFile::encodeName(driveD).constData(), 0700) != 0) {
        *error = QStringLiteral("%1 could not be created: %2").arg(driveD, systemErrorText(errno));
        return QString();
    }
    const QString parent = QDir::cleanPath(game.absolutePath());
    const QString gameTarget = QDir::cleanPath(game.absoluteFilePath());
    const QString bios = FileSystem::findFileIgnoringCase(FileSystem::withTrailingSeparator(parent),
                                                          Emulator::biosArchiveName());
    const bool withBios = !bios.isEmpty() && QDir::cleanPath(bios) != gameTarget;
    QString link = linkNameFor(game.fileName(), directory);
    if (withBios && link.compare(Emulator::biosArchiveName(), Qt::CaseInsensitive) == 0)
        link = directory ? QStringLiteral("game") : QStringLiteral("game.zip");
    if (!makeLink(gameTarget, driveD + QLatin1Char('/') + link, error))
        return QString();
    if (withBios && !makeLink(QDir::cleanPath(bios),
                              driveD + QLatin1Char('/') + Emulator::biosArchiveName(), error))
        return QString();
    return link;
}

} // namespace

Staging makeStaging(const QString& prefix, const QString& emulatorPath, const QString& gamePath,
                    const QString& root)
{
    Staging staging;
    removeEndedStagings(root);
    if (!QDir().mkpath(root)) {
        staging.error = QStringLiteral("the directory %1 could not be created").arg(root);
        return staging;
    }
    QTemporaryDir made(root + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!made.isValid()) {
        staging.error = QStringLiteral("no directory for the emulator could be made in %1: %2")
                            .arg(root, made.errorString());
        return staging;
    }
    made.setAutoRemove(false);
    const QString stage = made.path();
    const auto fail = [&](const QString& error) {
        staging.lock.reset();
        removeStaging(stage);
        staging.error = error;
        return std::move(staging);
    };
    if (!isMountablePath(stage))
        return fail(QStringLiteral("DOSBox cannot mount the directory %1").arg(stage));

    QString lockError;
    staging.lock = makeLockedLock(stage, &lockError);
    if (!staging.lock)
        return fail(lockError);

    QString error;
    const QString driveC = stage + QStringLiteral("/c");
    const QString driveD = stage + QStringLiteral("/d");
    if (!makeLink(QDir::cleanPath(QFileInfo(emulatorPath).absolutePath()), driveC, &error))
        return fail(error);

    // The game: a directory ends with "/", the root "/" is given as "//".
    const bool directory = gamePath.endsWith(QLatin1Char('/'));
    const QString game = directory ? QDir::cleanPath(gamePath) : gamePath;
    const QFileInfo gameInfo(game);
    if (directory && game == QStringLiteral("/")) {
        if (!makeLink(game, driveD, &error))
            return fail(error);
        staging.directory = stage;
        return staging;
    }
    const QString name = gameInfo.fileName();
    const QString parent = QDir::cleanPath(gameInfo.absolutePath());
    if (gameKeepsItsName(parent, name)) {
        if (!makeLink(parent, driveD, &error))
            return fail(error);
        staging.gameInDriveD = name.toLower();
    } else {
        staging.gameInDriveD = linkGameAndBios(driveD, gameInfo, directory, &error);
        if (staging.gameInDriveD.isEmpty())
            return fail(error);
    }
    if (directory)
        staging.gameInDriveD += QLatin1Char('\\');
    staging.directory = stage;
    return staging;
}

namespace {

// The DOS command that runs the emulator on the game in drive D: with the options, or why
// there is none.
QString dosCommand(const QString& emulatorName, const QString& gameInDriveD,
                   const QStringList& options, QString* error)
{
    const QString dosPath = QStringLiteral("d:\\") + gameInDriveD;
    QString tail = QLatin1Char(' ') + dosPath;
    if (!options.isEmpty())
        tail += QLatin1Char(' ') + options.join(QLatin1Char(' '));
    // DOS cuts a longer tail; a cut command would start the game with options it was not given.
    if (tail.size() > commandTailLimit) {
        *error = QStringLiteral("its DOS command line%1 is longer than the %2 characters DOS "
                                "passes on")
                     .arg(tail)
                     .arg(commandTailLimit);
        return {};
    }
    static const QRegularExpression plainText(QStringLiteral("^[ -~]*$"));
    if (!plainText.match(tail).hasMatch() || tail.contains(QLatin1Char('%'))) {
        *error = QStringLiteral("its options cannot be passed to a DOS program");
        return {};
    }
    return emulatorName.toLower() + tail;
}

// Drive E: is the staging's own, where the DOS program's errorlevel is left for the watch of
// the start (DOS writes the name in capitals). DOSBox's batch language has no variable for
// the errorlevel, so a batch file tests each value; it opens the redirection of every line,
// so each appends. The autoexec has no room for it. Gives why it could not be made.
QString makeErrorlevelDrive(const QString& driveE)
{
    if (::mkdir(QFile::encodeName(driveE).constData(), 0700) != 0)
        return QStringLiteral("%1 could not be created: %2").arg(driveE, systemErrorText(errno));
    QByteArray errorlevelBatch = "@echo off\r\n";
    for (int level = 1; level <= 255; ++level) {
        errorlevelBatch +=
            QStringLiteral("if errorlevel %1 if not errorlevel %2 echo %1>>e:\\%3\r\n")
                .arg(level)
                .arg(level + 1)
                .arg(errorlevelName)
                .toLatin1();
    }
    const QString batchPath = driveE + QLatin1Char('/') + errorlevelBatchName;
    QFile batch(batchPath);
    if (!batch.open(QIODevice::WriteOnly) ||
        batch.write(errorlevelBatch) != errorlevelBatch.size() || !batch.flush()) {
        return QStringLiteral("%1 could not be written: %2").arg(batchPath, batch.errorString());
    }
    return {};
}

// DOSBox given -conf reads no other configuration and writes none. The autoexec runs quietly:
// the player sees the game, not the mounts and the staging's paths. Gives why the file could
// not be written.
QString writeConfig(const QString& configPath, const QString& stage, const QString& driveE,
                    const QString& command)
{
    const QString config = QStringLiteral("[sdl]\n"
                                          "fullscreen=true\n"
                                          "priority=normal,normal\n"
                                          "[dosbox]\n"
                                          "memsize=63\n"
                                          "[cpu]\n"
                                          "core=dynamic\n"
                                          "cycles=max\n"
                                          "[autoexec]\n"
                                          "@echo off\n"
                                          "mount c %1 >nul\n"
                                          "mount d %2 >nul\n"
                                          "mount e %3 >nul\n"
                                          "c:\n"
                                          "%4\n"
                                          "if not errorlevel 1 exit\n"
                                          "call e:\\%5\n"
                                          "exit\n")
                               .arg(stage + QStringLiteral("/c"), stage + QStringLiteral("/d"),
                                    driveE, command, errorlevelBatchName);
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toLatin1()) != config.size() ||
        !file.flush()) {
        return QStringLiteral("%1 could not be written: %2").arg(configPath, file.errorString());
    }
    return {};
}

} // namespace

EmulatorRunner::Start prepare(const QString& dosBoxProgram, const QString& emulatorPath,
                              const QString& gamePath, const QStringList& options,
                              const QString& root)
{
    EmulatorRunner::Start start;
    const QString emulatorName = QFileInfo(emulatorPath).fileName();
    if (!isPlainShortName(emulatorName)) {
        start.error = QStringLiteral("DOS cannot name the program %1").arg(emulatorName);
        return start;
    }
    Staging staging = makeStaging(dosBoxStagingPrefix(), emulatorPath, gamePath, root);
    if (!staging.error.isEmpty()) {
        start.error = staging.error;
        return start;
    }
    const QString stage = staging.directory;
    const QString driveE = stage + QStringLiteral("/e");
    const QString configPath = stage + QLatin1Char('/') + configName;
    QString error;
    const QString command = dosCommand(emulatorName, staging.gameInDriveD, options, &error);
    if (error.isEmpty())
        error = makeErrorlevelDrive(driveE);
    if (error.isEmpty())
        error = writeConfig(configPath, stage, driveE, command);
    if (!error.isEmpty()) {
        staging.lock.reset();
        removeStaging(stage);
        start.error = error;
        return start;
    }

    start.program = dosBoxProgram;
    start.arguments = {QStringLiteral("-conf"), configPath};
    start.keepUntilStarted = staging.lock;
    start.removeWhenEnded = stage;
    start.errorlevelFile = driveE + QLatin1Char('/') + errorlevelName.toUpper();
    start.runnerName = QStringLiteral("DOSBox");
    return start;
}

} // namespace DosBox
