// The start of the emulator on a game, without starting anything: which program, which
// arguments, which working directory, and the refusals when one of them is missing.

#include "launch/launch.h"
#include "launch/process_launcher.h"
#include "test_files.h"
#include "test_services.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What stands in the emulator directory before the start is built. Only the last two write a
// program file, and they differ in its letter case alone.
enum class Emulator
{
    None,      // the emulator directory does not exist
    Missing,   // it exists and holds no emulator
    Exact,     // NeoRage.exe
    OtherCase, // neorage.EXE
};

// What stands at the game's path when the start is built.
enum class Game
{
    Archive,     // an archive of the given name exists
    Missing,     // no such file
    Undecodable, // a name whose bytes are not UTF-8
};

constexpr auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

class LaunchTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void buildsTheStart_data();
    void buildsTheStart();
    void launchSaysWhatHappened_data();
    void launchSaysWhatHappened();
    void startedProgramGetsOnlyItsDescriptors_data();
    void startedProgramGetsOnlyItsDescriptors();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void LaunchTest::init()
{
    // Replacing the pointer destroys the previous row's directory object, which removes its files
    // from the disk.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void LaunchTest::buildsTheStart_data()
{
    QTest::addColumn<Emulator>("emulator");
    QTest::addColumn<Game>("game");
    QTest::addColumn<QString>("gameName");
    QTest::addColumn<QStringList>("options"); // the arguments after the game's path
    QTest::addColumn<QString>("error");       // what the refusal starts with

    const QString mslug = QStringLiteral("mslug.zip");
    QTest::newRow("no options") << Emulator::Exact << Game::Archive << mslug << QStringList()
                                << QString();
    QTest::newRow("each option an argument of its own")
        << Emulator::Exact << Game::Archive << mslug
        << QStringList{QStringLiteral("-vga"), QStringLiteral("-f2"), QStringLiteral("-s25")}
        << QString();
    // Quotes, a semicolon, a variable, a space and a star would each mean something to a shell.
    // The expected list still has two entries, the whole path and -v.
    QTest::newRow("a name a shell would split or expand stays one argument")
        << Emulator::Exact << Game::Archive << QStringLiteral("King's \"Fighters\"; $HOME *.zip")
        << QStringList{QStringLiteral("-v")} << QString();
    // The expected program is the path as spelled on the disk, neorage.EXE, not the name that was
    // looked for.
    QTest::newRow("emulator in another case") << Emulator::OtherCase << Game::Archive << mslug
                                              << QStringList{QStringLiteral("-j")} << QString();
    QTest::newRow("emulator directory missing")
        << Emulator::None << Game::Archive << mslug << QStringList()
        << QStringLiteral("the emulator directory");
    QTest::newRow("no emulator in its directory")
        << Emulator::Missing << Game::Archive << mslug << QStringList()
        << QStringLiteral("there is no NeoRage.exe in");
    QTest::newRow("game gone since it was listed")
        << Emulator::Exact << Game::Missing << mslug << QStringList() << QStringLiteral("the game");
    // The name is left empty because a QString cannot carry the broken byte; the test writes the
    // file from raw bytes.
    QTest::newRow("game name not UTF-8") << Emulator::Exact << Game::Undecodable << QString()
                                         << QStringList() << QStringLiteral("the name of the game");
}

void LaunchTest::buildsTheStart()
{
    QFETCH(Emulator, emulator);
    QFETCH(Game, game);
    QFETCH(QString, gameName);
    QFETCH(QStringList, options);
    QFETCH(QString, error);

    const QString root = m_dir->path() + QLatin1Char('/');
    const QString emulatorDir = root + QStringLiteral("neorage/");
    const QString romDir = root + QStringLiteral("roms/");
    QVERIFY(QDir().mkpath(romDir));
    if (emulator != Emulator::None)
        QVERIFY(QDir().mkpath(emulatorDir));
    // Stays empty when the row has no emulator. Those rows expect a refusal and return before it
    // is compared.
    QString program;
    if (emulator == Emulator::Exact || emulator == Emulator::OtherCase) {
        program = emulatorDir + (emulator == Emulator::Exact ? QStringLiteral("NeoRage.exe")
                                                             : QStringLiteral("neorage.EXE"));
        writeFile(program, "#!/bin/sh\nexit 0\n", executable);
    }

    QString gamePath = zipGamePath(romDir, gameName);
    QByteArray undecodable;
    // QTemporaryDir cannot remove a name it cannot decode.
    const auto removeUndecodable = qScopeGuard([&] {
        // The guard also runs when a failed check returns early. It holds a reference, so it sees
        // the name set further down; while that is empty there is nothing to remove.
        if (!undecodable.isEmpty())
            ::unlink(undecodable.constData());
    });
    if (game == Game::Archive) {
        writeFile(gamePath, "ROM");
    } else if (game == Game::Undecodable) {
        // In UTF-8 the byte 0xE9 opens a sequence of three, but a plain "t" follows, so the name
        // cannot be decoded. It is put together as bytes and created with the system call, since
        // QFile would take it only as a QString.
        undecodable = QFile::encodeName(romDir) + "M\xE9tal Slug.zip";
        const int fd = ::open(undecodable.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        // Shown with a replacement character, which encodes back to no file at all.
        gamePath = QFile::decodeName(undecodable);
    }

    const EmulatorRunner::Start command = buildLaunchCommand(emulatorDir, gamePath, options);
    if (!error.isEmpty()) {
        // Only the beginning is compared, which tells the refusals apart and leaves the rest of
        // the message, such as a path, free.
        QVERIFY2(command.error.startsWith(error), qPrintable(command.error));
        // A refusal must not carry a half-built command line.
        QVERIFY(command.arguments.isEmpty());
        return;
    }
    QCOMPARE(command.error, QString());
    QCOMPARE(command.program, program);
    // The game's path comes first, then the options in the order given.
    QCOMPARE(command.arguments, QStringList{gamePath} + options);
    QCOMPARE(command.workingDirectory, emulatorDir);
}

void LaunchTest::launchSaysWhatHappened_data()
{
    QTest::addColumn<bool>("emulatorThere");
    QTest::addColumn<QString>("launcherError"); // the start's failure, empty for a start
    QTest::addColumn<QString>("failure");       // %1 the emulator directory, %2 the emulator

    QTest::newRow("started") << true << QString() << QString();
    // The launcher's own error text has to reach the user behind the path of the program that
    // failed.
    QTest::newRow("start refused by the system")
        << true << QStringLiteral("Permission denied")
        << QStringLiteral("%2 could not be started: Permission denied");
    QTest::newRow("no emulator: named as the one looked for")
        << false << QString()
        << QStringLiteral("%1NeoRage.exe could not be started: there is no NeoRage.exe in %1");
}

// The launch below the window: the working directory, the start, and the words for a failure.
void LaunchTest::launchSaysWhatHappened()
{
    QFETCH(bool, emulatorThere);
    QFETCH(QString, launcherError);
    QFETCH(QString, failure);

    // The space in the directory name shows that the path reaches the launcher in one piece.
    const QString emulatorDir = m_dir->path() + QStringLiteral("/neo rage/");
    QVERIFY(QDir().mkpath(emulatorDir));
    const QString emulator = emulatorDir + QStringLiteral("NeoRage.exe");
    if (emulatorThere)
        writeFile(emulator, "#!/bin/sh\nexit 0\n", executable);
    const QString game = m_dir->path() + QStringLiteral("/mslug.zip");
    writeFile(game, "ROM");
    // The working directory belongs to the whole process and launch() changes it. It is put back
    // on every way out, so that the next row does not start in a directory that has been removed.
    const QString before = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

    RecordingLauncher launcher;
    // The text the recording launcher reports as its failure; empty lets the start succeed.
    launcher.error = launcherError;
    const LaunchResult result =
        launch(launcher, emulatorDir, game, {QStringLiteral("-v")}, QString());

    // Checked in every row: the directory is changed even when the start fails or no emulator is
    // found. currentPath() has no trailing separator, so one is added.
    QCOMPARE(QDir::currentPath() + QLatin1Char('/'), emulatorDir);
    QCOMPARE(result.started, failure.isEmpty());
    // Each replace covers all occurrences, which the last row needs: it names the directory twice.
    failure.replace(QLatin1String("%1"), emulatorDir).replace(QLatin1String("%2"), emulator);
    QCOMPARE(result.failure, failure);
    // A start the system refuses still counts as one attempt; without an emulator the launcher is
    // not called at all.
    QCOMPARE(launcher.starts.size(), emulatorThere ? 1 : 0);
    if (emulatorThere) {
        QCOMPARE(launcher.starts[0].program, emulator);
        QCOMPARE(launcher.starts[0].arguments, (QStringList{game, QStringLiteral("-v")}));
        QCOMPARE(launcher.starts[0].workingDirectory, emulatorDir);
    }
}

void LaunchTest::startedProgramGetsOnlyItsDescriptors_data()
{
    QTest::addColumn<bool>("handedOn"); // one descriptor given to the program to hold
    QTest::newRow("stray descriptors only") << false;
    QTest::newRow("and one to inherit") << true;
}

// Descriptors of this process's left without close-on-exec, as a program that starts Vantrel
// may hand them down (a /dev/null at 10, a pipe at 251): the started program sees its three
// standard ones and, when asked for, the one it is to hold, never the others.
void LaunchTest::startedProgramGetsOnlyItsDescriptors()
{
    QFETCH(bool, handedOn);
    int ends[2] = {-1, -1};
    const int null = ::open("/dev/null", O_RDONLY);
    QVERIFY(null >= 0 && ::pipe(ends) == 0);
    const int stray[] = {::dup2(null, 10), ::dup2(ends[1], 251), null, ends[0], ends[1]};
    const int lock = ::open(QFile::encodeName(m_dir->path() + QStringLiteral("/lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const auto closeAll = qScopeGuard([&] {
        for (const int fd : stray)
            ::close(fd);
        ::close(lock);
    });
    QVERIFY(stray[0] == 10 && stray[1] == 251 && lock >= 0);

    DetachedProcessLauncher launcher;
    ProcessLauncher::Request request{
        QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, m_dir->path(), {}, {}};
    if (handedOn)
        request.inheritedDescriptor = lock;
    // Returns once the program runs: its descriptors are then those it has.
    const ProcessLauncher::Result started = launcher.startDetached(request);
    QVERIFY(started.started);
    const auto end = qScopeGuard([&] { ::kill(pid_t(started.processId), SIGKILL); });
    QStringList expected{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    if (handedOn)
        expected.append(QString::number(lock));
    // The start is reported once the program's end of the start pipe is closed on exec; the
    // kernel may still be closing the descriptors above it then, before the program's first
    // instruction, so what it holds is looked at until that is done.
    const auto seen = [&] {
        QStringList held = QDir(QStringLiteral("/proc/%1/fd").arg(started.processId))
                               .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        std::sort(held.begin(), held.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        return held;
    };
    QTRY_COMPARE(seen(), expected);
}

QTEST_GUILESS_MAIN(LaunchTest)
#include "launch_test.moc"
