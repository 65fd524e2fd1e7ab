/*
 * Presses the main window's run button on emulators of different kinds and checks which program is
 * started, with which arguments, or which message is shown instead. Each test fills a fresh
 * directory tree, sets the search path or NEO.INI where it matters, and then goes through play(),
 * apart from the two-game test, which drives the window itself. Some tests start real processes
 * through StartingLauncher and read back what these recorded; others only look at the request a
 * recording launcher kept. PATH and the current directory belong to the whole process, so
 * cleanup() puts both back after each test.
 */
#include "common/program_state.h"
#include "games/gui/form_main.h"
#include "platform/dos_box.h"
#include "platform/file_system.h"
#include "platform/gui/list_box.h"
#include "recording_program.h"
#include "test_files.h"
#include "test_processes.h"
#include "test_services.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/types.h>

using namespace Qt::Literals::StringLiterals;
#include <sys/types.h>

namespace {

// Read, write and execute for the owner. Files written without it serve as programs that cannot be
// executed directly.
constexpr auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The first bytes of a Windows program: a DOS header pointing at a PE or NE header.
QByteArray windowsProgram(const QByteArray& header)
{
    // The DOS part fills 0x80 bytes, and the four bytes at 0x3C hold that same 0x80 in
    // little-endian order, so a reader following them lands exactly on the appended header. With a
    // six-byte header the whole is 128 + 6 + 64 = 198 bytes.
    QByteArray bytes(0x80, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    qToLittleEndian<quint32>(0x80, bytes.data() + 0x3C);
    return bytes + header + QByteArray(64, '\0');
}
// The lengths are given because the text holds zero bytes; without them the array would end after
// "PE".
const QByteArray pe32 = windowsProgram(QByteArray("PE\0\0\x4C\x01", 6));
const QByteArray pe64 = windowsProgram(QByteArray("PE\0\0\x64\x86", 6));
const QByteArray ne16 = windowsProgram(QByteArray("NE\x05\x0A", 4));
// At ten bytes it ends well before offset 0x3C, so there is no pointer to a newer header and it
// can only count as plain DOS.
const QByteArray dosProgram("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10);

// Starts programs for real and keeps their process ids, so that every one can be ended.
class StartingLauncher final : public ProcessLauncher
{
public:
    // Each request is recorded, even a failed one, but a process id is kept only when a process
    // was started. The destructor therefore has no meaningless id to signal.
    Result startDetached(const Request& request) override
    {
        const Result result = m_real.startDetached(request);
        starts.append({request.program, request.arguments});
        if (result.started)
            processIds.append(result.processId);
        return result;
    }
    // Runs when the test function returns, also after a failed check, so a program still running
    // is ended before the next init() deletes the directory it works in.
    ~StartingLauncher() override
    {
        for (const qint64 pid : processIds) {
            if (!processEnded(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    }

    struct Start
    {
        QString program;
        QStringList arguments;
    };
    QList<Start> starts;
    QList<qint64> processIds;

private:
    DetachedProcessLauncher m_real;
};

// What the DOS test program recorded: "C:\dir" line, its command tail, the first 16 bytes of
// the file its first argument names.
struct DosRecord
{
    QByteArray directory;
    QByteArray tail;
    QByteArray head;
};

DosRecord parseDosRecord(const QByteArray& bytes)
{
    // value() gives an empty array for a line that is not there, so a record that is missing or
    // cut short fails the comparisons instead of reading out of range.
    const QList<QByteArray> lines = bytes.split('\n');
    DosRecord record;
    record.directory = lines.value(0);
    record.tail = lines.value(1);
    record.head = lines.value(2);
    return record;
}

} // namespace

class EmulatorRunnerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dosEmulatorRunsInDosBox_data();
    void dosEmulatorRunsInDosBox();
    void twoDosBoxesAtOnceEachGetTheirGame();
    void windowsEmulatorRunsInWine_data();
    void windowsEmulatorRunsInWine();
    void missingRunnerIsReported_data();
    void missingRunnerIsReported();
    void runnerSettingChoosesTheProgram_data();
    void runnerSettingChoosesTheProgram();

private:
    void play(Services& services, bool dirSource = false);
    DosRecord waitForDosRecord(const QString& emulatorDir);
    void setPath(const QString& directories);

    // Held by pointer so that init() can replace it; replacing it deletes the previous test's
    // tree.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServices> m_services;
    ProgramState m_state;
    QString m_root;
    QByteArray m_savedPath;
    QString m_startDirectory;
    // Unlike m_dir this one lasts for all the tests, because HOME and XDG_RUNTIME_DIR keep
    // pointing into it.
    QTemporaryDir m_home;
};

// Environment variables are inherited by the programs started later, so setting them once here is
// enough for all the tests.
void EmulatorRunnerTest::initTestCase()
{
    // DOSBox without a screen or sound, and with a home and runtime directory of the test's own.
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    const QString runtime = m_home.path() + QStringLiteral("/runtime");
    QVERIFY(QDir().mkpath(runtime));
    // A runtime directory has to be accessible to its owner alone.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // Taken before any test changes it, since cleanup() restores this value each time.
    m_savedPath = qgetenv("PATH");
}

void EmulatorRunnerTest::init()
{
    m_startDirectory = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path() + QLatin1Char('/');
    for (const char* sub : {"app", "emu", "roms", "shots"})
        QVERIFY(QDir(m_root).mkdir(QString::fromUtf8(sub)));
    m_state = ProgramState();
    // The directories end in a slash because file names are appended to them directly, as in
    // EmulatorDir + "NeoRage.exe".
    m_state.AppDir = m_root + QStringLiteral("app/");
    m_state.EmulatorDir = m_root + QStringLiteral("emu/");
    m_state.RomDir = m_root + QStringLiteral("roms/");
    m_state.ScreenshotDir = m_root + QStringLiteral("shots/");
    // New services for each test, so messages and recorded starts of an earlier one are not
    // counted.
    m_services = std::make_unique<TestServices>();
}

// Qt Test calls this after a failed test as well. Leaving the game's directory comes first in
// importance: the next init() deletes the tree it lies in.
void EmulatorRunnerTest::cleanup()
{
    QDir::setCurrent(m_startDirectory);
    qputenv("PATH", m_savedPath);
}

void EmulatorRunnerTest::setPath(const QString& directories)
{
    qputenv("PATH", QFile::encodeName(directories));
}

// Builds the window, chooses the options and presses run. Files, PATH and NEO.INI must be in place
// before the call. click() returns only after the button's handlers have run, so callers can check
// messages and starts right away; the window is gone by then, while a started program may still be
// running.
void EmulatorRunnerTest::play(Services& services, bool dirSource)
{
    Form_Main window(m_state, services);
    // Showing the game of the other source loads its settings into the controls.
    if (dirSource)
        window.findChild<QPushButton*>(QStringLiteral("Option_Zip(1)"))->click();
    // Index 2 in both lists is what the tests expect to see as -modex and -f2.
    window.findChild<QComboBox*>(QStringLiteral("ComboVideo"))->setCurrentIndex(2);
    window.findChild<QComboBox*>(QStringLiteral("ComboFrame"))->setCurrentIndex(2);
    window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
}

// Polls for the record and parses whatever is there when the minute is over, so a timeout appears
// as a failed comparison in the caller.
DosRecord EmulatorRunnerTest::waitForDosRecord(const QString& emulatorDir)
{
    QElapsedTimer waited;
    waited.start();
    QString found;
    // DOSBox takes under a second; a loaded machine may need far longer.
    while (waited.elapsed() < 60000) {
        // The search ignores case because the file is created from inside DOS, and its spelling on
        // the host may differ.
        found = FileSystem::findFileIgnoringCase(emulatorDir, QStringLiteral("RECORD.TXT"));
        // Three line ends mean that all three parts are written; stopping at the mere existence of
        // the file could catch it half done.
        if (!found.isEmpty() && readFile(found).count('\n') >= 3)
            break;
        QTest::qWait(50);
    }
    return parseDosRecord(readFile(found));
}

void EmulatorRunnerTest::dosEmulatorRunsInDosBox_data()
{
    QTest::addColumn<QString>("emulatorDir");
    QTest::addColumn<QString>("romDir");
    QTest::addColumn<QStringList>("archives");  // the first listed is launched
    QTest::addColumn<QString>("gameDirectory"); // the DIR source's game, when not empty
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("opened"); // the file the DOS program must read, below romDir

    // Begins with a blank, so it can be added straight after the path.
    const QByteArray options = " -modex -f2";
    QTest::newRow("8.3 game") << u"emu"_s << u"roms"_s
                              << QStringList{u"kof98.zip"_s, u"neogeo.zip"_s} << u""_s
                              << QByteArray("d:\\kof98.zip") + options << u"kof98.zip"_s;
    QTest::newRow("8.3 game in capitals")
        << u"emu"_s << u"roms"_s << QStringList{u"MSLUG.ZIP"_s} << u""_s
        << QByteArray("d:\\mslug.zip") + options << u"MSLUG.ZIP"_s;
    // The DOS name drops blanks and keeps eight letters: "King of Fighters 98" becomes kingoffi.
    // The opened column proves that this name still leads to the right file.
    QTest::newRow("long name with blanks")
        << u"emu"_s << u"roms"_s << QStringList{u"King of Fighters 98.zip"_s} << u""_s
        << QByteArray("d:\\kingoffi.zip") + options << u"King of Fighters 98.zip"_s;
    // Both files have the same DOS name, and the tail alone cannot tell them apart. Their contents
    // differ, so the recorded head shows that the one in capitals was opened.
    QTest::newRow("names that differ only in case")
        << u"emu"_s << u"roms"_s << QStringList{u"kof99.zip"_s, u"KOF99.ZIP"_s} << u""_s
        << QByteArray("d:\\kof99.zip") + options << u"KOF99.ZIP"_s;
    QTest::newRow("DIR game") << u"emu"_s << u"roms"_s << QStringList{} << u"mslug"_s
                              << QByteArray("d:\\mslug\\") + options << u"mslug/ROM.TXT"_s;
    // A directory is passed with a backslash at its end, and its name is shortened in the same
    // way: "Metal Slug X" becomes metalslu.
    QTest::newRow("DIR game with a long name")
        << u"emu"_s << u"roms"_s << QStringList{} << u"Metal Slug X"_s
        << QByteArray("d:\\metalslu\\") + options << u"Metal Slug X/ROM.TXT"_s;
    // Quotes, percent signs, a semicolon, a dollar sign, an ampersand and a letter outside ASCII
    // would upset a command line or configuration that pasted paths in unquoted. Of the game's
    // name only g, 1 and x are left, hence g1x.zip.
    const QString hostile = QStringLiteral("a b \"q\" 'x' %p% ; $v & é");
    QTest::newRow("hostile directories and name")
        << u"emu "_s + hostile << u"roms "_s + hostile << QStringList{u"g %1% ; $x & é.zip"_s}
        << u""_s << QByteArray("d:\\g1x.zip") + options << u"g %1% ; $x & é.zip"_s;
}

void EmulatorRunnerTest::dosEmulatorRunsInDosBox()
{
    QFETCH(QString, emulatorDir);
    QFETCH(QString, romDir);
    QFETCH(QStringList, archives);
    QFETCH(QString, gameDirectory);
    QFETCH(QByteArray, tail);
    QFETCH(QString, opened);

    m_state.EmulatorDir = m_root + emulatorDir + QLatin1Char('/');
    m_state.RomDir = m_root + romDir + QLatin1Char('/');
    QVERIFY(QDir().mkpath(m_state.EmulatorDir));
    QVERIFY(QDir().mkpath(m_state.RomDir));
    const QByteArray program = readFile(QStringLiteral(DOS_RECORD_PROGRAM));
    // A test program that was not built properly is reported here, not after a minute of waiting
    // for its record.
    QVERIFY(program.startsWith("MZ"));
    writeFile(m_state.EmulatorDir + QStringLiteral("NeoRage.exe"), program);
    // Each archive holds its own name, which lets the recorded head identify the file that was
    // opened.
    for (const QString& archive : archives)
        writeFile(m_state.RomDir + archive, "ROM " + archive.toUtf8());
    if (!gameDirectory.isEmpty()) {
        QVERIFY(QDir(m_state.RomDir).mkdir(gameDirectory));
        writeFile(m_state.RomDir + gameDirectory + QStringLiteral("/ROM.TXT"),
                  "ROM " + gameDirectory.toUtf8());
        // play() only switches the source and picks no directory. The current directory is moved
        // before the window is built.
        QDir::setCurrent(m_state.RomDir + gameDirectory);
    }

    StartingLauncher launcher;
    Services services{m_services->messages, launcher, m_services->keyNames, m_services->ini};
    play(services, !gameDirectory.isEmpty());
    // Comparing the joined texts prints any message the window showed, which explains a failed
    // start better than the count below.
    QCOMPARE(m_services->messages.texts().join(u'\n'), QString());
    QCOMPARE(launcher.starts.size(), 1);
    QCOMPARE(QFileInfo(launcher.starts.first().program).fileName(), QStringLiteral("dosbox"));

    const DosRecord record = waitForDosRecord(m_state.EmulatorDir);
    // The emulator must be started in the root of drive C, however odd the name of its directory
    // on the host.
    QCOMPARE(record.directory, QByteArray("C:\\"));
    // DOS hands over the command tail with the blank that separates it from the program name.
    QCOMPARE(record.tail, " " + tail);
    // The record keeps at most 16 bytes: "ROM King of Fighters 98.zip" is compared as "ROM King of
    // Figh".
    QCOMPARE(record.head, readFile(m_state.RomDir + opened).left(16));
}

void EmulatorRunnerTest::twoDosBoxesAtOnceEachGetTheirGame()
{
    // Two long names that DOS would both show as METALS~1: each DOSBox must open its own.
    const QByteArray program = readFile(QStringLiteral(DOS_RECORD_PROGRAM));
    // Each emulator has a directory of its own, since both write a RECORD.TXT and one would
    // otherwise overwrite the other.
    for (const char* emulator : {"emu1/", "emu2/"}) {
        QVERIFY(QDir().mkpath(m_root + QString::fromUtf8(emulator)));
        writeFile(m_root + QString::fromUtf8(emulator) + QStringLiteral("NeoRage.exe"), program);
    }
    writeFile(m_state.RomDir + QStringLiteral("Metal Slug 2.zip"), "ROM two");
    writeFile(m_state.RomDir + QStringLiteral("Metal Slug 3.zip"), "ROM three");

    StartingLauncher launcher;
    Services services{m_services->messages, launcher, m_services->keyNames, m_services->ini};
    Form_Main window(m_state, services);
    auto* games = window.findChild<ListBox*>(QStringLiteral("ListGame"));
    auto* run = window.findChild<QPushButton*>(QStringLiteral("Button_Run"));
    // The window is already open, so this works only because it looks at m_state when run is
    // clicked. There is no wait between the two clicks, which lets both DOSBoxes run at once.
    m_state.EmulatorDir = m_root + QStringLiteral("emu1/");
    games->setCurrentRow(0);
    run->click();
    m_state.EmulatorDir = m_root + QStringLiteral("emu2/");
    games->setCurrentRow(1);
    run->click();
    QCOMPARE(m_services->messages.texts().join(u'\n'), QString());
    QCOMPARE(launcher.processIds.size(), 2);

    QCOMPARE(waitForDosRecord(m_root + QStringLiteral("emu1/")).head, QByteArray("ROM two"));
    QCOMPARE(waitForDosRecord(m_root + QStringLiteral("emu2/")).head, QByteArray("ROM three"));

    // Once both have ended, the next clean-up leaves no staging directory behind, and the
    // emulator and games the links pointed at are untouched.
    for (const qint64 pid : launcher.processIds)
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(pid), 30000);
    DosBox::removeEndedStagings();
    QCOMPARE(QDir(DosBox::stagingRoot())
                 .entryList({QStringLiteral("vantrel-dosbox-*")}, QDir::Dirs | QDir::Hidden),
             QStringList());
    QCOMPARE(readFile(m_state.RomDir + QStringLiteral("Metal Slug 3.zip")),
             QByteArray("ROM three"));
    QCOMPARE(readFile(m_root + QStringLiteral("emu1/NeoRage.exe")), program);
}

void EmulatorRunnerTest::windowsEmulatorRunsInWine_data()
{
    QTest::addColumn<QByteArray>("emulator");
    QTest::addColumn<bool>("with32BitLoader");
    QTest::addColumn<QString>("refusal"); // empty: Wine is started

    QTest::newRow("32-bit, wine32 there") << pe32 << true << QString();
    QTest::newRow("64-bit") << pe64 << false << QString();
    // A 64-bit Wine alone cannot run this program, so the user must be told what to install. The
    // 16-bit row below needs the same part.
    QTest::newRow("32-bit, no wine32") << pe32 << false << u"install wine32"_s;
    QTest::newRow("16-bit, no wine32") << ne16 << false << u"install wine32"_s;
    QTest::newRow("16-bit, wine32 there") << ne16 << true << QString();
}

void EmulatorRunnerTest::windowsEmulatorRunsInWine()
{
    QFETCH(QByteArray, emulator);
    QFETCH(bool, with32BitLoader);
    QFETCH(QString, refusal);

    // A Wine laid out as Debian's: bin/wine, and lib/wine/wine when the 32-bit part is there.
    const QString prefix = m_root + QStringLiteral("wine/");
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("bin")));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("lib/wine")));
    const QString record = m_root + QStringLiteral("wine-record");
    // A script stands in for Wine and records how it was called; it is really started, so the
    // working directory is checked as well.
    writeFile(prefix + QStringLiteral("bin/wine"), recordingProgram(record), executable);
    // The loader is a stub of four bytes. Its text is split in two because the E of "ELF" is a
    // hexadecimal digit and would be read as part of the escape before it.
    if (with32BitLoader)
        writeFile(prefix + QStringLiteral("lib/wine/wine"),
                  "\x7F"
                  "ELF",
                  executable);
    setPath(prefix + QStringLiteral("bin:/usr/bin:/bin"));
    // The name is in capitals here and in mixed case in other tests; the window must find the
    // emulator under both spellings.
    writeFile(m_state.EmulatorDir + QStringLiteral("NEORAGE.EXE"), emulator);
    writeFile(m_state.RomDir + QStringLiteral("King of Fighters 98.zip"), "ROM");

    StartingLauncher launcher;
    Services services{m_services->messages, launcher, m_services->keyNames, m_services->ini};
    play(services);
    if (!refusal.isEmpty()) {
        // A refusal means that nothing was started and exactly one critical message was shown,
        // beginning with the emulator's path.
        QVERIFY(launcher.starts.isEmpty());
        QCOMPARE(m_services->messages.shown.size(), 1);
        QCOMPARE(m_services->messages.shown.first().style, MessageService::Critical);
        const QString text = m_services->messages.shown.first().text;
        QVERIFY2(text.contains(refusal), qPrintable(text));
        QVERIFY2(text.startsWith(m_state.EmulatorDir + QStringLiteral("NEORAGE.EXE")),
                 qPrintable(text));
        return;
    }
    QCOMPARE(m_services->messages.texts().join(u'\n'), QString());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
    const Recorded recorded = parseRecord(readFile(record));
    QCOMPARE(recorded.workingDirectory + QLatin1Char('/'), m_state.EmulatorDir);
    // Wine gets host paths, not drive letters or shortened names, and the blanks in the game's
    // name must not split it into several arguments.
    QCOMPARE(recorded.arguments,
             (QStringList{m_state.EmulatorDir + QStringLiteral("NEORAGE.EXE"),
                          m_state.RomDir + QStringLiteral("King of Fighters 98.zip"),
                          QStringLiteral("-modex"), QStringLiteral("-f2")}));
}

void EmulatorRunnerTest::missingRunnerIsReported_data()
{
    QTest::addColumn<QByteArray>("emulator");
    QTest::addColumn<QString>("message");
    QTest::newRow("DOS, no DOSBox")
        << dosProgram << u"is a DOS program; to run it, install DOSBox (Debian package dosbox)"_s;
    QTest::newRow("Windows, no Wine")
        << pe64 << u"is a Windows program; to run it, install Wine (Debian package wine)"_s;
    // Four zero bytes match no known header. The length is needed here too, as the text would
    // otherwise be empty.
    QTest::newRow("unknown kind") << QByteArray("\x00\x00\x00\x00", 4)
                                  << u"cannot tell what kind of program it is"_s;
}

void EmulatorRunnerTest::missingRunnerIsReported()
{
    QFETCH(QByteArray, emulator);
    QFETCH(QString, message);
    // This directory does not exist, so neither DOSBox nor Wine can be found, whatever the machine
    // has installed.
    setPath(m_root + QStringLiteral("nothing-here"));
    // The file is executable, so the refusal comes from its kind and not from its permissions.
    writeFile(m_state.EmulatorDir + QStringLiteral("NeoRage.exe"), emulator, executable);
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"), "ROM");
    play(m_services->services);
    QVERIFY(m_services->launcher.starts.isEmpty());
    QCOMPARE(m_services->messages.shown.size(), 1);
    QCOMPARE(m_services->messages.shown.first().style, MessageService::Critical);
    const QString text = m_services->messages.shown.first().text;
    QVERIFY2(
        text.startsWith(m_state.EmulatorDir + QStringLiteral("NeoRage.exe could not be started: ")),
        qPrintable(text));
    QVERIFY2(text.contains(message), qPrintable(text));
}

// A row fills either program or refusal and leaves the other empty; the test takes its branch by
// refusal.
void EmulatorRunnerTest::runnerSettingChoosesTheProgram_data()
{
    QTest::addColumn<QByteArray>("runner"); // the Runner line of [Path], "@" for the test's root
    QTest::addColumn<QByteArray>("emulator");
    QTest::addColumn<QString>("program"); // "emulator", "dosbox", "wine", "wrapper"
    QTest::addColumn<QString>("refusal");

    const QByteArray script("#!/bin/sh\n");
    QTest::newRow("no key, a script") << QByteArray() << script << u"emulator"_s << QString();
    QTest::newRow("auto, a DOS program")
        << QByteArray("Runner=auto") << dosProgram << u"dosbox"_s << QString();
    QTest::newRow("empty, a Windows program")
        << QByteArray("Runner=") << pe64 << u"wine"_s << QString();
    // The setting overrides what the file's header says: this DOS program is started directly.
    QTest::newRow("native, a DOS program")
        << QByteArray("Runner=native") << dosProgram << u"emulator"_s << QString();
    // Blanks around the word and its capitals must not matter.
    QTest::newRow("DOSBox in capitals, a script")
        << QByteArray("Runner= DOSBox ") << script << u"dosbox"_s << QString();
    QTest::newRow("wine, a DOS program")
        << QByteArray("Runner=wine") << dosProgram << u"wine"_s << QString();
    QTest::newRow("a wrapper of the user's")
        << QByteArray("Runner=@wrapper") << dosProgram << u"wrapper"_s << QString();
    QTest::newRow("an unknown word") << QByteArray("Runner=qemu") << dosProgram << QString()
                                     << u"NEO.INI gives Runner=qemu, which is none of auto"_s;
    QTest::newRow("a relative path") << QByteArray("Runner=bin/run") << dosProgram << QString()
                                     << u"NEO.INI gives Runner=bin/run, which is none of auto"_s;
    QTest::newRow("a path that is not there")
        << QByteArray("Runner=@missing") << dosProgram << QString()
        << u"which is not an executable program"_s;
    QTest::newRow("a file that is not executable")
        << QByteArray("Runner=@plain") << dosProgram << QString()
        << u"which is not an executable program"_s;
    // The "@" alone becomes the test's root directory, which exists and can be entered but is not
    // a program.
    QTest::newRow("a directory") << QByteArray("Runner=@") << dosProgram << QString()
                                 << u"which is not an executable program"_s;
}

void EmulatorRunnerTest::runnerSettingChoosesTheProgram()
{
    QFETCH(QByteArray, runner);
    QFETCH(QByteArray, emulator);
    QFETCH(QString, program);
    QFETCH(QString, refusal);

    const QString bin = m_root + QStringLiteral("bin/");
    QVERIFY(QDir().mkpath(bin));
    // Both runners are present for all rows, so the choice depends on the setting and the
    // emulator, not on what is installed. The scripts are not run, since the launcher only records
    // requests.
    writeFile(bin + QStringLiteral("wine"), "#!/bin/sh\n", executable);
    writeFile(bin + QStringLiteral("dosbox"), "#!/bin/sh\n", executable);
    writeFile(m_root + QStringLiteral("wrapper"), "#!/bin/sh\n", executable);
    writeFile(m_root + QStringLiteral("plain"), "#!/bin/sh\n");
    setPath(bin);
    // The root ends in a slash, so "@wrapper" becomes the full path of the wrapper file. Only this
    // row's own copy is changed.
    runner.replace('@', QFile::encodeName(m_root));
    // Must be written before play() builds the window. Without a key the runner line is simply
    // blank.
    writeFile(m_state.configFile(), "[Path]\r\nNeoGeo=" + QFile::encodeName(m_state.EmulatorDir) +
                                        "\r\n" + runner + "\r\n");
    const QString emulatorPath = m_state.EmulatorDir + QStringLiteral("NeoRage.exe");
    writeFile(emulatorPath, emulator, executable);
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"), "ROM");
    const QString game = m_state.RomDir + QStringLiteral("mslug.zip");

    play(m_services->services);
    if (!refusal.isEmpty()) {
        QVERIFY(m_services->launcher.starts.isEmpty());
        QCOMPARE(m_services->messages.shown.size(), 1);
        const QString text = m_services->messages.shown.first().text;
        QVERIFY2(text.startsWith(emulatorPath + QStringLiteral(" could not be started: ")),
                 qPrintable(text));
        QVERIFY2(text.contains(refusal), qPrintable(text));
        return;
    }
    QCOMPARE(m_services->messages.texts().join(u'\n'), QString());
    QCOMPARE(m_services->launcher.starts.size(), 1);
    const RecordingLauncher::Start start = m_services->launcher.starts.first();
    QCOMPARE(start.workingDirectory, m_state.EmulatorDir);
    const QStringList options{QStringLiteral("-modex"), QStringLiteral("-f2")};
    if (program == QStringLiteral("emulator")) {
        QCOMPARE(start.program, emulatorPath);
        // Started directly, the emulator gets the game and the options but not its own path.
        QCOMPARE(start.arguments, QStringList{game} + options);
    } else if (program == QStringLiteral("dosbox")) {
        QCOMPARE(start.program, bin + QStringLiteral("dosbox"));
        QCOMPARE(start.arguments.value(0), QStringLiteral("-conf"));
        // DOSBox is given no game on its command line; the command to run stands in the
        // configuration file named after -conf, with the game under its drive D name.
        QVERIFY(
            readFile(start.arguments.value(1)).contains("neorage.exe d:\\mslug.zip -modex -f2"));
    } else {
        QCOMPARE(start.program, program == QStringLiteral("wine")
                                    ? bin + QStringLiteral("wine")
                                    : m_root + QStringLiteral("wrapper"));
        // Wine and a wrapper are called alike: the emulator comes first, then what it would have
        // received if started directly.
        QCOMPARE(start.arguments, (QStringList{emulatorPath, game} + options));
    }
}

// The window needs an application object with an event loop, which this macro sets up before the
// tests run.
QTEST_MAIN(EmulatorRunnerTest)
#include "emulator_runner_test.moc"
