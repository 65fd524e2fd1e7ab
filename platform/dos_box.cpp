#include "platform/dos_box.h"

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

const QString stagingPrefix = QStringLiteral("vantrel-dosbox-");
const QString lockName = QStringLiteral("lock");
const QString configName = QStringLiteral("dosbox.conf");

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

// Removes what a staging directory holds without following its links: they point at the
// user's emulator and games.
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
    // Not closed on exec: the DOSBox started next inherits the descriptor and holds the lock.
    const int descriptor =
        ::open(QFile::encodeName(unlockedPath).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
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
    if (!runtime.isEmpty() && isMountablePath(runtime))
        return runtime;
    return QStringLiteral("/tmp");
}

void removeEndedStagings(const QString& root)
{
    const QFileInfoList stagings = QDir(root).entryInfoList(
        {stagingPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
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

Start prepare(const QString& dosBoxProgram, const QString& emulatorPath, const QString& gamePath,
              const QStringList& options, const QString& root)
{
    Start start;
    const QFileInfo emulator(emulatorPath);
    const QString emulatorName = emulator.fileName();
    if (!isPlainShortName(emulatorName)) {
        start.error = QStringLiteral("DOS cannot name the program %1").arg(emulatorName);
        return start;
    }

    removeEndedStagings(root);
    if (!QDir().mkpath(root)) {
        start.error = QStringLiteral("the directory %1 could not be created").arg(root);
        return start;
    }
    QTemporaryDir staging(root + QLatin1Char('/') + stagingPrefix + QStringLiteral("XXXXXX"));
    if (!staging.isValid()) {
        start.error = QStringLiteral("no directory for DOSBox could be made in %1: %2")
                          .arg(root, staging.errorString());
        return start;
    }
    staging.setAutoRemove(false);
    const QString stage = staging.path();
    const auto fail = [&](const QString& error) {
        start.lock.reset();
        removeStaging(stage);
        start.error = error;
        return std::move(start);
    };
    if (!isMountablePath(stage))
        return fail(QStringLiteral("DOSBox cannot mount the directory %1").arg(stage));

    QString lockError;
    start.lock = makeLockedLock(stage, &lockError);
    if (!start.lock)
        return fail(lockError);

    QString error;
    const QString driveC = stage + QStringLiteral("/c");
    const QString driveD = stage + QStringLiteral("/d");
    if (!makeLink(QDir::cleanPath(emulator.absolutePath()), driveC, &error))
        return fail(error);

    // The game: a directory ends with "/", the root "/" is given as "//".
    const bool directory = gamePath.endsWith(QLatin1Char('/'));
    const QString game = directory ? QDir::cleanPath(gamePath) : gamePath;
    const QFileInfo gameInfo(game);
    QString dosPath;
    if (directory && game == QStringLiteral("/")) {
        if (!makeLink(game, driveD, &error))
            return fail(error);
        dosPath = QStringLiteral("d:\\");
    } else {
        const QString name = gameInfo.fileName();
        const QString parent = QDir::cleanPath(gameInfo.absolutePath());
        // The game's own directory is drive D: when DOS can name the game there, so that the
        // files beside it stay in reach. DOSBox gives a longer name a "~N" form that depends
        // on the order the directory lists its files in, and it cannot tell apart names that
        // differ only in case: such a game is reached through a link with a name of our own.
        if (isPlainShortName(name) &&
            FileSystem::entriesNamedIgnoringCase(FileSystem::withTrailingSeparator(parent), name)
                    .size() == 1) {
            if (!makeLink(parent, driveD, &error))
                return fail(error);
            dosPath = QStringLiteral("d:\\") + name.toLower();
        } else {
            const QString link = linkNameFor(name, directory);
            if (::mkdir(QFile::encodeName(driveD).constData(), 0700) != 0)
                return fail(QStringLiteral("%1 could not be created: %2")
                                .arg(driveD, systemErrorText(errno)));
            if (!makeLink(QDir::cleanPath(gameInfo.absoluteFilePath()),
                          driveD + QLatin1Char('/') + link, &error))
                return fail(error);
            dosPath = QStringLiteral("d:\\") + link;
        }
        if (directory)
            dosPath += QLatin1Char('\\');
    }

    QString tail = QLatin1Char(' ') + dosPath;
    if (!options.isEmpty())
        tail += QLatin1Char(' ') + options.join(QLatin1Char(' '));
    // DOS cuts a longer tail; a cut command would start the game with options it was not given.
    if (tail.size() > commandTailLimit) {
        return fail(QStringLiteral("its DOS command line%1 is longer than the %2 characters DOS "
                                   "passes on")
                        .arg(tail)
                        .arg(commandTailLimit));
    }
    static const QRegularExpression plainText(QStringLiteral("^[ -~]*$"));
    if (!plainText.match(tail).hasMatch() || tail.contains(QLatin1Char('%')))
        return fail(QStringLiteral("its options cannot be passed to a DOS program"));
    start.command = emulatorName.toLower() + tail;

    // DOSBox given -conf reads no other configuration and writes none.
    const QString config = QStringLiteral("[sdl]\n"
                                          "fullscreen=true\n"
                                          "priority=normal,normal\n"
                                          "[dosbox]\n"
                                          "memsize=63\n"
                                          "[cpu]\n"
                                          "core=dynamic\n"
                                          "cycles=max\n"
                                          "[autoexec]\n"
                                          "mount c %1\n"
                                          "mount d %2\n"
                                          "c:\n"
                                          "%3\n"
                                          "exit\n")
                               .arg(driveC, driveD, start.command);
    const QString configPath = stage + QLatin1Char('/') + configName;
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toLatin1()) != config.size() ||
        !file.flush()) {
        return fail(
            QStringLiteral("%1 could not be written: %2").arg(configPath, file.errorString()));
    }
    file.close();

    start.program = dosBoxProgram;
    start.arguments = {QStringLiteral("-conf"), configPath};
    start.stagingDirectory = stage;
    return start;
}

} // namespace DosBox
