#include "common/program_state.h"
#include "controls/gui/list_box.h"
#include "games/gui/form_main.h"
#include "launch/dos_box.h"
#include "platform/file_system.h"
#include "recording_program.h"
#include "test_files.h"
#include "test_installation.h"
#include "test_processes.h"
#include "test_services.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/types.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The first bytes of a Windows program: a DOS header pointing at a PE or NE header.
QByteArray windowsProgram(const QByteArray& header)
{
    // The DOS part is exactly 0x80 bytes long, so the header appended to it starts at the offset
    // stored at 0x3C. A PE header of 6 bytes gives a file of 128 + 6 + 64 = 198 bytes.
    QByteArray bytes(0x80, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    qToLittleEndian<quint32>(0x80, bytes.data() + 0x3C);
    return bytes + header + QByteArray(64, '\0');
}
// The explicit length is needed because the bytes contain zeros: without it the array would end
// after "PE". The 32-bit and the 64-bit program differ only in the two machine bytes that follow
// the signature.
const QByteArray pe32 = windowsProgram(QByteArray("PE\0\0\x4C\x01", 6));
const QByteArray pe64 = windowsProgram(QByteArray("PE\0\0\x64\x86", 6));
const QByteArray ne16 = windowsProgram(QByteArray("NE\x05\x0A", 4));
// At 10 bytes this ends long before offset 0x3C, so there is no pointer to a newer header and only
// the DOS signature can be recognised.
const QByteArray dosProgram("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10);

// A Windows stand-in for Wine: it resolves the Windows paths of drive Z: it is given as Wine
// does (the root is Z:, names are looked up ignoring case) and records, beside the recording
// program's record, the first 16 bytes of the game (ROM.TXT in a game folder) and of the
// neogeo.zip beside it ("-" when there is none), and its working directory's real path. It ends
// with the status given.
QByteArray windowsStandIn(const QString& record, int status = 0)
{
    // The path is pasted into the script between double quotes, so it must not contain a double
    // quote, a dollar sign, a backquote or a backslash.
    const QByteArray target = QFile::encodeName(record);
    // $1 is the emulator and $2 the game. resolve() strips the drive, turns backslashes into
    // slashes and looks up only the last part of the path ignoring case; the folders before it
    // must match exactly. The main record is written to a .tmp file and renamed last, so once it
    // exists it is whole and the .game, .bios and .cwd files beside it are already there. It holds
    // the working directory on its first line and then the arguments, each ended by a zero byte.
    return "#!/bin/sh\n"
           "resolve() {\n"
           "  p=$(printf '%s' \"$1\" | sed 's/^[zZ]://; s#\\\\#/#g')\n"
           "  find -L \"$(dirname \"$p\")\" -maxdepth 1 -iname \"$(basename \"$p\")\" 2>/dev/null "
           "| head -n 1\n"
           "}\n"
           "game=$(resolve \"$2\")\n"
           "beside=$(dirname \"$game\")\n"
           "[ -d \"$game\" ] && game=\"$game/ROM.TXT\"\n"
           "bios=$(resolve \"$beside/neogeo.zip\")\n"
           "{ head -c 16 \"$game\" 2>/dev/null || echo -; } > \"" +
           target +
           ".game\"\n"
           "{ [ -n \"$bios\" ] && head -c 16 \"$bios\" || echo -; } > \"" +
           target +
           ".bios\"\n"
           "pwd -P > \"" +
           target +
           ".cwd\"\n"
           "{ pwd; printf '%s\\0' \"$@\"; } > \"" +
           target + ".tmp\" && mv \"" + target + ".tmp\" \"" + target +
           "\"\n"
           "exit " +
           QByteArray::number(status) + "\n";
}

// The characters a Windows program cannot open in a name, whatever file functions it uses.
bool windowsCanOpen(const QString& path)
{
    // Accepts a lower-case drive letter, a colon and a backslash, followed by printable ASCII
    // only, from the blank to the tilde. This turns away accented letters, Cyrillic, Japanese and
    // control characters.
    static const QRegularExpression plain(QStringLiteral("^[a-z]:\\\\[ -~]*$"));
    // The classic Windows limit of 260 characters includes the terminating zero, so a path of 259
    // still passes and one of 260 does not. The second pattern is needed because the reserved
    // characters are printable ASCII and get through the first.
    return path.size() < 260 && plain.match(path).hasMatch() &&
           !path.contains(QRegularExpression(QStringLiteral("[\"|<>*?]")));
}

// Processes of this test's own program other than itself: watchers left behind.
QList<qint64> otherProcessesOfThisProgram()
{
    QList<qint64> found;
    // Both sides of the later comparison are canonical paths, so a test program started through a
    // link is still recognised.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // Entries such as "self" are not numbers and drop out here; "self" would otherwise lead
        // back to this very process.
        if (!number || pid == ::getpid() || processEnded(pid))
            continue;
        // The comparison uses the executable and not the name, because a watcher may list itself
        // under another name yet still run from the same file. A process whose link cannot be read
        // gives an empty path and does not match.
        if (QFileInfo(u"/proc/"_s + entry + u"/exe"_s).canonicalFilePath() == self)
            found.append(pid);
    }
    return found;
}

// How ps lists a process: its command name (ps -e, pgrep) and its command line (ps aux).
QStringList listedAs(qint64 pid)
{
    // The kernel ends this name with a line break, which trimmed() removes, and cuts it to 15
    // characters.
    const QByteArray name = readFile(u"/proc/%1/comm"_s.arg(pid)).trimmed();
    const QByteArray commandLine = readFile(u"/proc/%1/cmdline"_s.arg(pid));
    // Arguments are ended, not separated, by zero bytes, so the split leaves at least one empty
    // element at the end. The loop drops such empty elements but keeps an empty argument in the
    // middle.
    QByteArrayList arguments = commandLine.split('\0');
    while (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return {QString::fromUtf8(name), QString::fromUtf8(arguments.join(' '))};
}

// What the DOS test program recorded: "C:\dir" line, its command tail, the first 16 bytes of
// the file its first argument names and of the NEOGEO.ZIP beside it.
struct DosRecord
{
    QByteArray directory;
    // Keeps the blank that DOS leaves between the program's name and its first argument, so
    // comparisons have to include it.
    QByteArray tail;
    // Stored as one line of the record, which is why the test archives must not have a line break
    // in their first bytes.
    QByteArray head;
    // Holds "-" when there was no BIOS beside the game.
    QByteArray bios;
};

// Reads the fields by position. value() gives an empty array for a line that is not there, so a
// short or empty record makes the caller's comparisons fail instead of reading past the end of the
// list.
DosRecord parseDosRecord(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    DosRecord record;
    record.directory = lines.value(0);
    record.tail = lines.value(1);
    record.head = lines.value(2);
    record.bios = lines.value(3);
    return record;
}

} // namespace

// Qt Test calls the private slots in the order of their declaration: initTestCase() once, then
// init() and cleanup() around each row that the matching _data slot supplies.
class EmulatorRunnerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dosEmulatorRunsInDosBox_data();
    void dosEmulatorRunsInDosBox();
    void windowsEmulatorOpensEveryName_data();
    void windowsEmulatorOpensEveryName();
    void twoDosBoxesAtOnceEachGetTheirGame();
    void anotherDosBoxNamedAsRunner_data();
    void anotherDosBoxNamedAsRunner();
    void windowsEmulatorRunsInWine_data();
    void windowsEmulatorRunsInWine();
    void missingRunnerIsReported_data();
    void missingRunnerIsReported();
    void runnerSettingChoosesTheProgram_data();
    void runnerSettingChoosesTheProgram();
    void nativeStartOfAForeignProgramSaysWhatToSet_data();
    void nativeStartOfAForeignProgramSaysWhatToSet();
    void linuxEmulatorThatMayNotRunSaysWhatToRun_data();
    void linuxEmulatorThatMayNotRunSaysWhatToRun();
    void emulatorThatEndsAtOnceIsReported_data();
    void emulatorThatEndsAtOnceIsReported();
    void gameRunsOnWhenTheWindowCloses();

private:
    // Declared outside the slots so that Qt Test does not call it by itself; the two tests that
    // share its rows call it from their own _data slots.
    void gameNames_data();
    // Makes the emulator directory, the ROM directory and the games of a gameNames_data() row.
    void makeGames(const QString& emulatorDir, const QString& romDir, const QStringList& archives,
                   const QString& gameDirectory);
    void play(Services& services, bool dirSource = false);
    DosRecord waitForDosRecord(const QString& emulatorDir);
    void setPath(const QString& directories);
    // Puts a program of the test's own first on PATH, in the test's bin/.
    QString putOnPath(const QString& name, const QByteArray& program);

    // init() replaces this for each row, which deletes the previous row's tree from the disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServices> m_services;
    // Outlives the rows, so whatever a test changes in it stays until makeInstallation() is given
    // it again in init().
    ProgramState m_state;
    QString m_root;
    // PATH as it was before any test; cleanup() sets it again after each row, because putOnPath()
    // and setPath() change it for the whole process.
    QByteArray m_savedPath;
    QString m_startDirectory;
    // One home for the whole run, unlike m_dir, because the environment variables set in
    // initTestCase() keep pointing at it.
    QTemporaryDir m_home;
};

void EmulatorRunnerTest::initTestCase()
{
    // DOSBox without a screen or sound, and with a home and runtime directory of the test's own.
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
    // A failed check in initTestCase() makes Qt Test skip the tests, so none of them runs with the
    // user's real home directory.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    const QString runtime = m_home.path() + QStringLiteral("/runtime");
    QVERIFY(QDir().mkpath(runtime));
    // A runtime directory must be accessible to its owner alone (mode 0700); programs that use it
    // may refuse one that is open to others.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    m_savedPath = qgetenv("PATH");
}

void EmulatorRunnerTest::init()
{
    // Remembered because makeGames() moves into the game's folder for the DIR rows.
    m_startDirectory = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path() + QLatin1Char('/');
    makeInstallation(m_root, m_state);
    // A check that fails inside a helper returns only from that helper, so the failure has to be
    // asked for here before going on.
    if (QTest::currentTestFailed())
        return;
    m_services = std::make_unique<TestServices>();
}

void EmulatorRunnerTest::cleanup()
{
    // Leaves the temporary tree before the next init() deletes it. Qt Test calls cleanup() after a
    // failed row as well, so the next row does not begin in a folder that is about to vanish.
    QDir::setCurrent(m_startDirectory);
    qputenv("PATH", m_savedPath);
}

void EmulatorRunnerTest::setPath(const QString& directories)
{
    qputenv("PATH", QFile::encodeName(directories));
}

// Writes the program into bin/, points PATH there and returns its full path. Several programs can
// be added one after the other, since the folder is kept and PATH is set to the same value each
// time.
QString EmulatorRunnerTest::putOnPath(const QString& name, const QByteArray& program)
{
    const QString bin = m_root + QStringLiteral("bin/");
    QDir().mkpath(bin);
    writeFile(bin + name, program, executable);
    setPath(bin + QStringLiteral(":/usr/bin:/bin"));
    return bin + name;
}

// Opens a window, chooses the video and frame settings and presses the run button. The window is
// gone when this returns, so a test that expects a message from watching the game afterwards has
// to keep a window of its own. NEO.INI, PATH and the archives must be in place before the call.
void EmulatorRunnerTest::play(Services& services, bool dirSource)
{
    Form_Main window(m_state, services);
    // Showing the game of the other source loads its settings into the controls.
    if (dirSource)
        window.findChild<QPushButton*>(QStringLiteral("Option_Zip(1)"))->click();
    // The controls are set after the source was switched, as loading a game's settings would
    // overwrite them. Index 2 in both boxes is what the tests see again as "-modex -f2".
    window.findChild<QComboBox*>(QStringLiteral("ComboVideo"))->setCurrentIndex(2);
    window.findChild<QComboBox*>(QStringLiteral("ComboFrame"))->setCurrentIndex(2);
    // click() runs the connected handlers before it returns, so the starts and refusals can be
    // checked straight after play().
    window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
}

// Polls for the record that the DOS program leaves in its own directory. Running out of time is
// not reported here: the caller's comparisons then fail on the missing fields.
DosRecord EmulatorRunnerTest::waitForDosRecord(const QString& emulatorDir)
{
    QElapsedTimer waited;
    waited.start();
    QString found;
    // DOSBox takes under a second; a loaded machine may need far longer.
    while (waited.elapsed() < 60000) {
        // The name is looked up ignoring case, so it does not matter how DOSBox spells the file on
        // a Linux disk.
        found = FileSystem::findFileIgnoringCase(emulatorDir, QStringLiteral("RECORD.TXT"));
        // The record has four fields with three line breaks between them, so fewer breaks mean
        // that the program has not reached the fourth yet.
        if (!found.isEmpty() && readFile(found).count('\n') >= 3)
            break;
        // Waits with the event loop running, so timers and process notifications of the
        // application are still served.
        QTest::qWait(50);
    }
    return parseDosRecord(readFile(found));
}

// Rows shared by the DOS and the Windows test. Both present the archives under short names on a
// drive d, so one table covers both; the tail column is used by the DOS test alone.
void EmulatorRunnerTest::gameNames_data()
{
    QTest::addColumn<QString>("emulatorDir");
    QTest::addColumn<QString>("romDir");
    QTest::addColumn<QStringList>("archives");  // the first listed is launched
    QTest::addColumn<QString>("gameDirectory"); // the DIR source's game, when not empty
    QTest::addColumn<QByteArray>("tail");       // what DOSBox passes
    QTest::addColumn<QString>("opened");        // the file the program must read, below romDir
    QTest::addColumn<QString>("bios");          // the BIOS it must reach beside the game, or ""

    // Follows from the indexes that play() sets and is the same for every row.
    const QByteArray options = " -modex -f2";
    QTest::newRow("8.3 game") << u"emu"_s << u"roms"_s
                              << QStringList{u"kof98.zip"_s, u"neogeo.zip"_s} << u""_s
                              << QByteArray("d:\\kof98.zip") + options << u"kof98.zip"_s
                              << u"neogeo.zip"_s;
    // A name in capitals is handed over in lower case, while the file that must be read keeps its
    // spelling on disk.
    QTest::newRow("8.3 game in capitals")
        << u"emu"_s << u"roms"_s << QStringList{u"MSLUG.ZIP"_s} << u""_s
        << QByteArray("d:\\mslug.zip") + options << u"MSLUG.ZIP"_s << u""_s;
    // The short name keeps letters and digits, in lower case, up to eight of them: "King of
    // Fighters 98" becomes "kingoffighters98" and then "kingoffi".
    QTest::newRow("long name with blanks")
        << u"emu"_s << u"roms"_s << QStringList{u"King of Fighters 98.zip"_s} << u""_s
        << QByteArray("d:\\kingoffi.zip") + options << u"King of Fighters 98.zip"_s << u""_s;
    // Renaming the game must not hide the BIOS: NeoGeo.ZIP has to be reachable as neogeo.zip in
    // the folder where the program sees kingoffi.zip.
    QTest::newRow("long name with the BIOS beside")
        << u"emu"_s << u"roms"_s << QStringList{u"King of Fighters 98.zip"_s, u"NeoGeo.ZIP"_s}
        << u""_s << QByteArray("d:\\kingoffi.zip") + options << u"King of Fighters 98.zip"_s
        << u"NeoGeo.ZIP"_s;
    // Both files would answer to the same DOS name. Each archive contains its own name, so reading
    // kof99.zip instead of the chosen KOF99.ZIP shows up in the record.
    QTest::newRow("names that differ only in case")
        << u"emu"_s << u"roms"_s << QStringList{u"kof99.zip"_s, u"KOF99.ZIP"_s} << u""_s
        << QByteArray("d:\\kof99.zip") + options << u"KOF99.ZIP"_s << u""_s;
    // A game folder is passed with a backslash at its end, and the BIOS lies beside the folder,
    // not in it.
    QTest::newRow("DIR game") << u"emu"_s << u"roms"_s << QStringList{u"neogeo.zip"_s} << u"mslug"_s
                              << QByteArray("d:\\mslug\\") + options << u"mslug/ROM.TXT"_s
                              << u"neogeo.zip"_s;
    // The shortening applies to folders too: "Metal Slug X" becomes "metalslugx" and is cut to
    // "metalslu".
    QTest::newRow("DIR game with a long name and the BIOS beside")
        << u"emu"_s << u"roms"_s << QStringList{u"NEOGEO.ZIP"_s} << u"Metal Slug X"_s
        << QByteArray("d:\\metalslu\\") + options << u"Metal Slug X/ROM.TXT"_s << u"NEOGEO.ZIP"_s;
    // Mixes blanks, both kinds of quotes and the characters that a shell or a DOS command line
    // treats specially with one letter outside ASCII, so that a missing quotation anywhere on the
    // way breaks the start.
    const QString hostile = QStringLiteral("a b \"q\" 'x' %p% ; $v & é");
    // Only g, 1 and x are left of the game's name "g %1% ; $x & é", hence g1x.zip.
    QTest::newRow("hostile directories and name")
        << u"emu "_s + hostile << u"roms "_s + hostile << QStringList{u"g %1% ; $x & é.zip"_s}
        << u""_s << QByteArray("d:\\g1x.zip") + options << u"g %1% ; $x & é.zip"_s << u""_s;
    // Characters no Windows file function opens, and names outside an ANSI code page.
    QTest::newRow("quote, bar, greater, backslash, line break")
        << u"emu"_s << u"roms"_s << QStringList{u"a\"b|c>d\\e\nf.zip"_s} << u""_s
        << QByteArray("d:\\abcdef.zip") + options << u"a\"b|c>d\\e\nf.zip"_s << u""_s;
    QTest::newRow("Cyrillic and Japanese")
        << u"эмулятор"_s << u"игры ゲーム"_s << QStringList{u"Король бойцов ゲーム.zip"_s} << u""_s
        << QByteArray("d:\\game.zip") + options << u"Король бойцов ゲーム.zip"_s << u""_s;
    // "roms" has 4 characters and each round adds 26, so the loop stops after 11 rounds at 4 + 286
    // = 290. The path is thus too long for Windows even before the test's root is put in front,
    // while each single folder name stays short.
    QString deep = u"roms"_s;
    while (deep.size() < 280)
        deep += u"/a folder with a long name"_s;
    QTest::newRow("a path of 260 characters or more")
        << u"emu"_s << deep << QStringList{u"kof98.zip"_s} << u""_s
        << QByteArray("d:\\kof98.zip") + options << u"kof98.zip"_s << u""_s;
}

void EmulatorRunnerTest::makeGames(const QString& emulatorDir, const QString& romDir,
                                   const QStringList& archives, const QString& gameDirectory)
{
    // The directories end in a slash, because the tests build file names by appending to them
    // directly.
    m_state.EmulatorDir = m_root + emulatorDir + QLatin1Char('/');
    m_state.RomDir = m_root + romDir + QLatin1Char('/');
    QVERIFY(QDir().mkpath(m_state.EmulatorDir));
    QVERIFY(QDir().mkpath(m_state.RomDir));
    // The DOS program records a file's first bytes on a line of their own.
    for (const QString& archive : archives)
        writeFile(m_state.RomDir + archive, "ROM " + archive.toUtf8().replace('\n', ' '));
    // The folder gets a ROM.TXT with the folder's name in it, as the record needs a file whose
    // first bytes identify the game.
    if (!gameDirectory.isEmpty()) {
        QVERIFY(QDir(m_state.RomDir).mkdir(gameDirectory));
        writeFile(m_state.RomDir + gameDirectory + QStringLiteral("/ROM.TXT"),
                  "ROM " + gameDirectory.toUtf8());
        // Moves the whole process into the game's folder; cleanup() moves it back.
        QDir::setCurrent(m_state.RomDir + gameDirectory);
    }
}

void EmulatorRunnerTest::dosEmulatorRunsInDosBox_data()
{
    gameNames_data();
}

void EmulatorRunnerTest::dosEmulatorRunsInDosBox()
{
    QFETCH(QString, emulatorDir);
    QFETCH(QString, romDir);
    QFETCH(QStringList, archives);
    QFETCH(QString, gameDirectory);
    QFETCH(QByteArray, tail);
    QFETCH(QString, opened);
    QFETCH(QString, bios);

    makeGames(emulatorDir, romDir, archives, gameDirectory);
    const QByteArray program = readFile(QStringLiteral(DOS_RECORD_PROGRAM));
    // Stops here if the DOS program was not read, instead of after a minute of waiting for a
    // record that cannot come.
    QVERIFY(program.startsWith("MZ"));
    writeFile(m_state.EmulatorDir + QStringLiteral("NeoRage.exe"), program);

    // This launcher starts real processes and also notes each start, so the test can check both
    // what was asked for and what came of it.
    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    play(services, !gameDirectory.isEmpty());
    // Joining the texts makes a failure print the message that was shown, which says more than a
    // wrong count.
    QCOMPARE(m_services->messages.texts().join(u'\n'), QString());
    QCOMPARE(launcher.starts.size(), 1);
    QCOMPARE(QFileInfo(launcher.starts.first().program).fileName(), QStringLiteral("dosbox"));

    const DosRecord record = waitForDosRecord(m_state.EmulatorDir);
    // The emulator's directory is the root of drive C and the games are on drive D, so neither
    // real path has to be expressible in DOS.
    QCOMPARE(record.directory, QByteArray("C:\\"));
    QCOMPARE(record.tail, " " + tail);
    // The expectation is read from the archive itself. For "ROM King of Fighters 98.zip" the first
    // 16 bytes are "ROM King of Figh".
    QCOMPARE(record.head, readFile(m_state.RomDir + opened).left(16));
    QCOMPARE(record.bios,
             bios.isEmpty() ? QByteArray("-") : readFile(m_state.RomDir + bios).left(16));
}

void EmulatorRunnerTest::windowsEmulatorOpensEveryName_data()
{
    gameNames_data();
}

void EmulatorRunnerTest::windowsEmulatorOpensEveryName()
{
    QFETCH(QString, emulatorDir);
    QFETCH(QString, romDir);
    QFETCH(QStringList, archives);
    QFETCH(QString, gameDirectory);
    QFETCH(QString, opened);
    QFETCH(QString, bios);

    makeGames(emulatorDir, romDir, archives, gameDirectory);
    const QString record = m_root + QStringLiteral("wine-record");
    // Must come before play(), since Wine is looked for on PATH when the game is started.
    putOnPath(QStringLiteral("wine"), windowsStandIn(record));
    // A 64-bit program is used because a 32-bit one would be refused when the 32-bit part of Wine
    // is not there, as windowsEmulatorRunsInWine() checks.
    writeFile(m_state.EmulatorDir + QStringLiteral("NeoRage.exe"), pe64);

    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    play(services, !gameDirectory.isEmpty());
    QCOMPARE(m_services->messages.texts().join(u'\n'), QString());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
    const Recorded recorded = parseRecord(readFile(record));
    // Wine is in the emulator's directory by a path it can name: the staging's link.
    QCOMPARE(u"z:"_s + QString(recorded.workingDirectory).replace(u'/', u'\\') + u"\\neorage.exe"_s,
             recorded.arguments.value(0));
    // pwd -P follows links: the program was started through the staging's link, but it must really
    // be in the emulator's own directory, so that what it writes lands there.
    QCOMPARE(readFile(record + u".cwd"_s).trimmed(),
             QFile::encodeName(QFileInfo(m_state.EmulatorDir).canonicalFilePath()));
    QCOMPARE(recorded.arguments.mid(2), (QStringList{u"-modex"_s, u"-f2"_s}));
    // The first two arguments are the emulator and the game. Both must be names that Windows can
    // open, whatever the real directories are called.
    for (const QString& path : recorded.arguments.mid(0, 2))
        QVERIFY2(windowsCanOpen(path), qPrintable(path));
    // The emulator appears in lower case in folder c although the file is NeoRage.exe.
    QVERIFY2(recorded.arguments.at(0).endsWith(u"\\c\\neorage.exe"_s),
             qPrintable(recorded.arguments.at(0)));
    QCOMPARE(readFile(record + u".game"_s), readFile(m_state.RomDir + opened).left(16));
    // The script's echo ends the dash with a line break, whereas head copies the bytes as they
    // are, so only the case without a BIOS has one.
    QCOMPARE(readFile(record + u".bios"_s),
             bios.isEmpty() ? QByteArray("-\n") : readFile(m_state.RomDir + bios).left(16));
    // Once Wine has ended, its staging goes with it.
    for (const qint64 pid : launcher.processIds)
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(pid), 20000);
    // Removal may follow a moment after the process has ended, so this is retried. Filtering by
    // the prefix keeps other contents of the staging root out of the comparison.
    QTRY_COMPARE(QDir(DosBox::stagingRoot())
                     .entryList({QStringLiteral("vantrel-wine-*")}, QDir::Dirs | QDir::Hidden),
                 QStringList());
}

void EmulatorRunnerTest::twoDosBoxesAtOnceEachGetTheirGame()
{
    // Two long names that DOS would both show as METALS~1: each DOSBox must open its own.
    const QByteArray program = readFile(QStringLiteral(DOS_RECORD_PROGRAM));
    // Each emulator needs a directory of its own because each writes its record there; in a shared
    // one the second would overwrite the first.
    for (const char* emulator : {"emu1/", "emu2/"}) {
        QVERIFY(QDir().mkpath(m_root + QString::fromUtf8(emulator)));
        writeFile(m_root + QString::fromUtf8(emulator) + QStringLiteral("NeoRage.exe"), program);
    }
    // By the rule in gameNames_data() both names shorten to metalslu.zip, so the two runs can only
    // differ through separate stagings.
    writeFile(m_state.RomDir + QStringLiteral("Metal Slug 2.zip"), "ROM two");
    writeFile(m_state.RomDir + QStringLiteral("Metal Slug 3.zip"), "ROM three");

    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    // One window makes both starts, which is why play() is not used: it would open a new window
    // for each.
    Form_Main window(m_state, services);
    auto* games = window.findChild<ListBox*>(QStringLiteral("ListGame"));
    auto* run = window.findChild<QPushButton*>(QStringLiteral("Button_Run"));
    m_state.EmulatorDir = m_root + QStringLiteral("emu1/");
    games->setCurrentRow(0);
    run->click();
    // The second start follows without waiting for the first game to end, so the directory and the
    // row change while the first DOSBox may still be coming up.
    m_state.EmulatorDir = m_root + QStringLiteral("emu2/");
    games->setCurrentRow(1);
    run->click();
    QCOMPARE(m_services->messages.texts().join(u'\n'), QString());
    QCOMPARE(launcher.processIds.size(), 2);

    // The contents are shorter than 16 bytes, so the record holds them whole.
    QCOMPARE(waitForDosRecord(m_root + QStringLiteral("emu1/")).head, QByteArray("ROM two"));
    QCOMPARE(waitForDosRecord(m_root + QStringLiteral("emu2/")).head, QByteArray("ROM three"));

    // Once both have ended, their stagings go with them, and the emulator and games the links
    // pointed at are untouched.
    for (const qint64 pid : launcher.processIds)
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(pid), 30000);
    QTRY_COMPARE(QDir(DosBox::stagingRoot())
                     .entryList({QStringLiteral("vantrel-dosbox-*")}, QDir::Dirs | QDir::Hidden),
                 QStringList());
    // Removing a staging must delete its links and not follow them, or the user's archives and
    // emulator would be lost.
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
    // A missing 32-bit loader stops 32-bit and 16-bit programs alike. The 64-bit row above has no
    // loader either and still starts.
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
    // The lib/wine folder is made for every row, so the presence of the loader file is the only
    // difference between them.
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("bin")));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("lib/wine")));
    const QString record = m_root + QStringLiteral("wine-record");
    writeFile(prefix + QStringLiteral("bin/wine"), recordingProgram(record), executable);
    // Only the loader's first four bytes are written. The string is split after \x7F because the E
    // that follows would otherwise be read as a further hexadecimal digit.
    if (with32BitLoader)
        writeFile(prefix + QStringLiteral("lib/wine/wine"),
                  "\x7F"
                  "ELF",
                  executable);
    setPath(prefix + QStringLiteral("bin:/usr/bin:/bin"));
    // The emulator's name is in capitals on disk. A refusal must quote it like that, while the
    // path given to Wine is in lower case.
    writeFile(m_state.EmulatorDir + QStringLiteral("NEORAGE.EXE"), emulator);
    writeFile(m_state.RomDir + QStringLiteral("King of Fighters 98.zip"), "ROM");

    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    play(services);
    // A refusal means that nothing was started and that exactly one message came, beginning with
    // the emulator's full path.
    if (!refusal.isEmpty()) {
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
    QCOMPARE(recorded.arguments.size(), 4);
    // The staging's name goes on after this prefix, so only the beginning is compared. A staging
    // root of /tmp/x would give z:\tmp\x\vantrel-wine- here.
    const QString stage =
        u"z:"_s + DosBox::stagingRoot().replace(u'/', u'\\') + u"\\vantrel-wine-"_s;
    QVERIFY2(recorded.arguments.at(0).startsWith(stage), qPrintable(recorded.arguments.at(0)));
    QVERIFY(recorded.arguments.at(0).endsWith(u"\\c\\neorage.exe"_s));
    // "\c\neorage.exe" has 14 characters, so cutting them off leaves the staging's own path. This
    // proves that the emulator and the game are in the same staging, in folders c and d.
    QCOMPARE(recorded.arguments.at(1),
             recorded.arguments.at(0).chopped(14) + u"\\d\\kingoffi.zip"_s);
    QCOMPARE(recorded.arguments.mid(2), (QStringList{u"-modex"_s, u"-f2"_s}));
}

void EmulatorRunnerTest::missingRunnerIsReported_data()
{
    QTest::addColumn<QByteArray>("runner"); // the Runner line of [Path]
    QTest::addColumn<QByteArray>("emulator");
    QTest::addColumn<QString>("message");
    QTest::newRow("DOS, no DOSBox")
        << QByteArray() << dosProgram
        << u"is a DOS program; to run it, install DOSBox (Debian package dosbox)"_s;
    // DOS also accepts the signature with its two letters swapped, so such a file has to be
    // recognised too.
    QTest::newRow("DOS with the other signature, no DOSBox")
        << QByteArray() << QByteArray("ZM\x90\x00\x03\x00\x00\x00\x04\x00", 10)
        << u"is a DOS program; to run it, install DOSBox (Debian package dosbox)"_s;
    QTest::newRow("Windows, no Wine")
        << QByteArray() << pe64
        << u"is a Windows program; to run it, install Wine (Debian package wine)"_s;
    // When the setting and not the file decides on the runner, the message has to name NEO.INI, or
    // a user could not tell why a DOS program asks for Wine.
    QTest::newRow("wine asked for a DOS program, no Wine")
        << QByteArray("Runner=wine") << dosProgram
        << u"NEO.INI has it run in Wine (key Runner); to run it, install Wine"_s;
    QTest::newRow("dosbox asked for a Windows program, no DOSBox")
        << QByteArray("Runner=dosbox") << pe64
        << u"NEO.INI has it run in DOSBox (key Runner); to run it, install DOSBox"_s;
    // Four bytes without a known signature: no runner can be suggested.
    QTest::newRow("unknown kind") << QByteArray() << QByteArray("\x00\x00\x00\x00", 4)
                                  << u"cannot tell what kind of program it is"_s;
}

void EmulatorRunnerTest::missingRunnerIsReported()
{
    QFETCH(QByteArray, runner);
    QFETCH(QByteArray, emulator);
    QFETCH(QString, message);
    // Without a Runner line this leaves an empty line in the section, which stands for the key not
    // being set.
    writeFile(m_state.configFile(), "[Path]\r\n" + runner + "\r\n");
    // A folder that does not exist hides DOSBox and Wine even on a machine that has them
    // installed.
    setPath(m_root + QStringLiteral("nothing-here"));
    // Written as executable, so that a missing permission cannot be the reason for the refusal.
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
    // With native the file's kind is not consulted: the DOS program itself is given to the
    // launcher. What happens when that is really run is tested in
    // nativeStartOfAForeignProgramSaysWhatToSet().
    QTest::newRow("native, a DOS program")
        << QByteArray("Runner=native") << dosProgram << u"emulator"_s << QString();
    // Blanks around the value and the case of its letters do not matter, and the setting outweighs
    // what the file is.
    QTest::newRow("DOSBox in capitals, a script")
        << QByteArray("Runner= DOSBox ") << script << u"dosbox"_s << QString();
    QTest::newRow("wine, a DOS program")
        << QByteArray("Runner=wine") << dosProgram << u"wine"_s << QString();
    // A program with a name of its own is treated as a general wrapper, in contrast to the paths
    // below, whose file names mark them as a DOSBox.
    QTest::newRow("a wrapper of the user's")
        << QByteArray("Runner=@wrapper") << dosProgram << u"wrapper"_s << QString();
    QTest::newRow("another DOSBox, named") << QByteArray("Runner=dosbox:@second/dosbox")
                                           << dosProgram << u"second dosbox"_s << QString();
    QTest::newRow("another DOSBox, by its path alone")
        << QByteArray("Runner=@second/dosbox-x") << dosProgram << u"dosbox-x"_s << QString();
    QTest::newRow("a DOSBox named that is not there")
        << QByteArray("Runner=dosbox:@missing") << dosProgram << QString()
        << u"as the dosbox to use, which is not an executable program"_s;
    QTest::newRow("an unknown word") << QByteArray("Runner=qemu") << dosProgram << QString()
                                     << u"NEO.INI gives Runner=qemu, which is none of auto"_s;
    // Only absolute paths count as programs; a relative one is answered like an unknown word.
    QTest::newRow("a relative path") << QByteArray("Runner=bin/run") << dosProgram << QString()
                                     << u"NEO.INI gives Runner=bin/run, which is none of auto"_s;
    QTest::newRow("a path that is not there")
        << QByteArray("Runner=@missing") << dosProgram << QString()
        << u"which is not an executable program"_s;
    QTest::newRow("a file that is not executable")
        << QByteArray("Runner=@plain") << dosProgram << QString()
        << u"which is not an executable program"_s;
    // "@" alone becomes the test's root. Directories carry execute permission too, so checking the
    // permission by itself would let this one through.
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
    writeFile(bin + QStringLiteral("wine"), "#!/bin/sh\n", executable);
    writeFile(bin + QStringLiteral("dosbox"), "#!/bin/sh\n", executable);
    writeFile(m_root + QStringLiteral("wrapper"), "#!/bin/sh\n", executable);
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("second")));
    writeFile(m_root + QStringLiteral("second/dosbox"), "#!/bin/sh\n", executable);
    writeFile(m_root + QStringLiteral("second/dosbox-x"), "#!/bin/sh\n", executable);
    writeFile(m_root + QStringLiteral("plain"), "#!/bin/sh\n");
    // PATH has only the test's folder, so no installed program can be picked. The scripts in it
    // are never run, since this test uses the launcher that only notes its starts.
    setPath(bin);
    // QFETCH makes a local copy, so the row's data is not altered. The root ends in a slash, hence
    // "@wrapper" without one.
    runner.replace('@', QFile::encodeName(m_root));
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
    // Wine works in the staging's link to the emulator's directory, the others in the directory
    // itself.
    if (program == QStringLiteral("wine"))
        QVERIFY2(start.workingDirectory.endsWith(u"/c"_s), qPrintable(start.workingDirectory));
    else
        QCOMPARE(start.workingDirectory, m_state.EmulatorDir);
    const QStringList options{QStringLiteral("-modex"), QStringLiteral("-f2")};
    if (program == QStringLiteral("emulator")) {
        QCOMPARE(start.program, emulatorPath);
        // A Linux program can open any name, so it gets the archive's real path.
        QCOMPARE(start.arguments, QStringList{game} + options);
    } else if (program.contains(u"dosbox"_s)) {
        // The three DOSBox cases differ only in which executable must have been chosen; what is
        // passed to it is the same.
        QCOMPARE(start.program, program == u"dosbox"_s          ? bin + u"dosbox"_s
                                : program == u"second dosbox"_s ? m_root + u"second/dosbox"_s
                                                                : m_root + u"second/dosbox-x"_s);
        QCOMPARE(start.arguments.value(0), QStringLiteral("-conf"));
        // DOSBox gets the game's command line through a configuration file, not as arguments of
        // its own.
        QVERIFY(
            readFile(start.arguments.value(1)).contains("neorage.exe d:\\mslug.zip -modex -f2"));
        // The staging is the folder that holds the configuration, and it is named to the launcher
        // as the one to remove when DOSBox has ended.
        QCOMPARE(start.removeWhenEnded, QFileInfo(start.arguments.value(1)).absolutePath());
    } else if (program == QStringLiteral("wine")) {
        QCOMPARE(start.program, bin + QStringLiteral("wine"));
        QCOMPARE(start.arguments.size(), 4);
        QVERIFY2(start.arguments.at(1).endsWith(u"\\d\\mslug.zip"_s),
                 qPrintable(start.arguments.at(1)));
        QCOMPARE(start.arguments.mid(2), options);
    } else {
        // A wrapper gets the emulator as its first argument, then the real path of the game and
        // the options, with no translation into DOS or Windows names.
        QCOMPARE(start.program, m_root + QStringLiteral("wrapper"));
        QCOMPARE(start.arguments, (QStringList{emulatorPath, game} + options));
    }
}

void EmulatorRunnerTest::anotherDosBoxNamedAsRunner_data()
{
    QTest::addColumn<QString>("name");   // the second DOSBox's file name
    QTest::addColumn<QString>("prefix"); // what Runner gives before its path
    QTest::newRow("dosbox: and its path") << u"mydosbox"_s << u"dosbox:"_s;
    QTest::newRow("a DOSBox by its path alone") << u"dosbox-staging"_s << QString();
}

void EmulatorRunnerTest::anotherDosBoxNamedAsRunner()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    // A second DOSBox in a folder of its own: it leaves a mark, then is the real one.
    const QString second = m_root + QStringLiteral("usr local/bin/") + name;
    // The blank in "usr local" shows that a path from NEO.INI is taken whole and not split into
    // words.
    QVERIFY(QDir().mkpath(QFileInfo(second).absolutePath()));
    const QString mark = m_root + QStringLiteral("second-dosbox-ran");
    // The mark is made before exec, so it exists by the time the DOS program has written its
    // record.
    writeFile(second,
              "#!/bin/sh\ntouch '" + QFile::encodeName(mark) + "'\nexec /usr/bin/dosbox \"$@\"\n",
              executable);
    writeFile(m_state.configFile(),
              "[Path]\r\nRunner=" + QFile::encodeName(prefix + second) + "\r\n");
    writeFile(m_state.EmulatorDir + QStringLiteral("NeoRage.exe"),
              readFile(QStringLiteral(DOS_RECORD_PROGRAM)));
    writeFile(m_state.RomDir + QStringLiteral("King of Fighters 98.zip"), "ROM kof");
    writeFile(m_state.RomDir + QStringLiteral("neogeo.zip"), "BIOS");

    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    play(services);
    QCOMPARE(m_services->messages.texts().join(u'\n'), QString());
    const DosRecord record = waitForDosRecord(m_state.EmulatorDir);
    // The record alone would also appear if the installed DOSBox had been started directly; only
    // the mark proves that the named one ran.
    QVERIFY(QFile::exists(mark));
    QCOMPARE(record.tail, QByteArray(" d:\\kingoffi.zip -modex -f2"));
    QCOMPARE(record.head, QByteArray("ROM kof"));
    QCOMPARE(record.bios, QByteArray("BIOS"));
}

void EmulatorRunnerTest::nativeStartOfAForeignProgramSaysWhatToSet_data()
{
    QTest::addColumn<QByteArray>("emulator");
    QTest::addColumn<QString>("message");
    QTest::newRow("a DOS program")
        << dosProgram
        << u"execv: Exec format error; it is a DOS program, which NEO.INI has "
           "started as a Linux program (key Runner=native); remove the key Runner "
           "of section [Path], or set it to dosbox"_s;
    QTest::newRow("a Windows program")
        << pe32
        << u"execv: Exec format error; it is a Windows program, which NEO.INI has "
           "started as a Linux program (key Runner=native); remove the key Runner of "
           "section [Path], or set it to wine"_s;
}

void EmulatorRunnerTest::nativeStartOfAForeignProgramSaysWhatToSet()
{
    QFETCH(QByteArray, emulator);
    QFETCH(QString, message);
    writeFile(m_state.configFile(), "[Path]\r\nRunner=native\r\n");
    // The file must be executable, so that the start gets as far as the kernel's refusal of the
    // format and is not stopped by the missing permission.
    writeFile(m_state.EmulatorDir + QStringLiteral("NeoRage.exe"), emulator, executable);
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"), "ROM");
    // A real start is needed here, because the text "Exec format error" comes from the failed
    // execv.
    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    play(services);
    QCOMPARE(m_services->messages.texts(),
             QStringList{m_state.EmulatorDir + u"NeoRage.exe could not be started: "_s + message});
}

void EmulatorRunnerTest::linuxEmulatorThatMayNotRunSaysWhatToRun_data()
{
    QTest::addColumn<QByteArray>("runner");   // the Runner line of [Path]
    QTest::addColumn<QByteArray>("emulator"); // its bytes, written without execute permission
    QTest::addColumn<QString>("folder");      // the emulator folder's name
    const QByteArray script = "#!/bin/sh\nexit 0\n";
    QTest::newRow("a script") << QByteArray() << script << u"neorage"_s;
    QTest::newRow("a script, Runner=native")
        << QByteArray("Runner=native") << script << u"neorage"_s;
    // The bytes of a real program, so that it can run after the permission has been added.
    QTest::newRow("an ELF program") << QByteArray() << readFile(u"/bin/true"_s) << u"neorage"_s;
    // The quote in the folder's name must be escaped in the suggested command, or the shell would
    // not find the file.
    QTest::newRow("in a folder named with a quote")
        << QByteArray() << script << u"Bob's neo rage"_s;
}

// A Linux emulator unpacked without its execute permission: the message says so and gives the
// command that mends it, which then does.
void EmulatorRunnerTest::linuxEmulatorThatMayNotRunSaysWhatToRun()
{
    QFETCH(QByteArray, runner);
    QFETCH(QByteArray, emulator);
    QFETCH(QString, folder);
    writeFile(m_state.configFile(), "[Path]\r\n" + runner + "\r\n");
    m_state.EmulatorDir = m_root + folder + u'/';
    QVERIFY(QDir().mkpath(m_state.EmulatorDir));
    const QString program = m_state.EmulatorDir + QStringLiteral("NeoRage.exe");
    // Read and write permission only: with the content of a Linux program, this is the one
    // obstacle to starting it.
    writeFile(program, emulator, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"), "ROM");
    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    play(services);
    // The permission is checked before the launcher is called, so the refused attempt leaves no
    // start behind.
    QVERIFY(launcher.starts.isEmpty());
    const QStringList texts = m_services->messages.texts();
    QCOMPARE(texts.size(), 1);
    const QString told = u" could not be started: it is a Linux program, but it is not "
                         "executable; make it executable with: "_s;
    QVERIFY2(texts.first().startsWith(program + told), qPrintable(texts.first()));

    // Everything after the fixed text is the command, exactly as a user would copy it.
    const QString command = texts.first().mid(program.size() + told.size());
    // Running it through a shell checks its quoting as well as its effect.
    QCOMPARE(QProcess::execute(u"/bin/sh"_s, {u"-c"_s, command}), 0);
    // Emptied so that the comparison after the second attempt sees only that attempt's messages.
    m_services->messages.shown.clear();
    play(services);
    QCOMPARE(m_services->messages.texts(), QStringList());
    // One start and not two, as the first attempt was refused before it reached the launcher.
    QCOMPARE(launcher.starts.size(), 1);
    QCOMPARE(launcher.starts.first().program, program);
}

// The messages here lack the sentence about the unreadable archive, which the test itself inserts.
// In the row with a megabyte of output, the single line of 1,000,000 x must come back as 160 of
// them and an ellipsis, followed by the last line.
void EmulatorRunnerTest::emulatorThatEndsAtOnceIsReported_data()
{
    QTest::addColumn<QString>("runner");     // "native", "dosbox", "wine"
    QTest::addColumn<QByteArray>("program"); // the native stand-in or Wine's
    QTest::addColumn<QString>("message");    // empty: none may come

    QTest::newRow("exits 1 at once")
        << u"native"_s << QByteArray("#!/bin/sh\necho 'ROM mslug.zip: bad CRC' >&2\nexit 1\n")
        << u"The game MSLUG ended as soon as it started: NeoRage.exe exited with status 1.\n\n"
           "Its last lines:\nROM mslug.zip: bad CRC"_s;
    QTest::newRow("killed by a signal")
        << u"native"_s << QByteArray("#!/bin/sh\necho starting\nkill -SEGV $$\n")
        << u"The game MSLUG ended as soon as it started: NeoRage.exe was ended by signal 11 "
           "(Segmentation fault).\n\nIts last lines:\nstarting"_s;
    // The program column stays empty because the test copies a prepared DOS program for this row.
    QTest::newRow("errorlevel 3 in DOSBox")
        << u"dosbox"_s << QByteArray()
        << u"The game MSLUG ended as soon as it started: it ended with errorlevel 3 in DOSBox."_s;
    QTest::newRow("Wine's exit status")
        << u"wine"_s
        << QByteArray("#!/bin/sh\necho 'wine: could not load kernel32.dll' >&2\nexit 2\n")
        << u"The game MSLUG ended as soon as it started: Wine exited with status 2.\n\n"
           "Its last lines:\nwine: could not load kernel32.dll"_s;
    // What it wrote is kept to its end, and cut into a few short lines.
    QTest::newRow("writes a megabyte, then exits 1")
        << u"native"_s
        << QByteArray(
               "#!/bin/sh\nhead -c 1000000 /dev/zero | tr '\\0' x\necho\necho last\nexit 1\n")
        << u"The game MSLUG ended as soon as it started: NeoRage.exe exited with status 1.\n\n"
           "Its last lines:\n"_s +
               QString(160, u'x') + u"…\nlast"_s;
    // A game that ran for 3 s and ended with status 0 counts as played, so no message may come.
    QTest::newRow("runs 3 s and exits 0")
        << u"native"_s << QByteArray("#!/bin/sh\necho playing\nsleep 3\nexit 0\n") << QString();
}

void EmulatorRunnerTest::emulatorThatEndsAtOnceIsReported()
{
    QFETCH(QString, runner);
    QFETCH(QByteArray, program);
    QFETCH(QString, message);
    const QString emulator = m_state.EmulatorDir + QStringLiteral("NeoRage.exe");
    if (runner == u"native"_s) {
        writeFile(emulator, program, executable);
    } else if (runner == u"dosbox"_s) {
        writeFile(emulator, readFile(QStringLiteral(DOS_FAILING_PROGRAM)));
    } else {
        putOnPath(QStringLiteral("wine"), program);
        writeFile(emulator, pe64);
    }
    // Three bytes are enough for the archive to be listed and started, but they are no ZIP
    // archive, which accounts for the sentence added to the message below.
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"), "ROM");

    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    // The window stays open here, unlike in play(), because the report comes from its watching of
    // the start after the click.
    Form_Main window(m_state, services);
    window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
    QCOMPARE(launcher.processIds.size(), 1);
    // Starting: the window says so until the start has been watched.
    QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
    // The end of the busy cursor is the visible sign that the watching is over. The limit is
    // generous because the DOSBox row has to start a whole DOSBox first.
    QTRY_VERIFY_WITH_TIMEOUT(window.cursor().shape() != Qt::BusyCursor, 60000);
    if (message.isEmpty()) {
        QVERIFY(processEnded(launcher.processIds.first()));
        QCOMPARE(m_services->messages.texts(), QStringList());
        return;
    }
    // The stand-in archive is no archive at all, which the set check adds after the first
    // sentence (once it has reached the archive).
    const qsizetype firstBreak = message.indexOf(u"\n\n"_s);
    // The extra paragraph belongs before the first blank line, ahead of the emulator's last lines.
    // The DOSBox message has no blank line, so indexOf() gives -1 and the text goes to the end.
    message.insert(firstBreak < 0 ? message.size() : firstBreak,
                   u"\n\nmslug.zip is not a readable archive: it is no ZIP archive, or its "
                   "central directory is cut short."_s);
    // The set check may still be reading when the cursor changes back, so the message is waited
    // for and not compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(m_services->messages.texts(), QStringList{message}, 10000);
    QCOMPARE(m_services->messages.shown.first().style, MessageService::Critical);
}

void EmulatorRunnerTest::gameRunsOnWhenTheWindowCloses()
{
    // The DOS stand-in behind a DOSBox that starts it a second late, so that the window is gone
    // while it runs.
    putOnPath(QStringLiteral("dosbox"), "#!/bin/sh\nsleep 1\nexec /usr/bin/dosbox \"$@\"\n");
    writeFile(m_state.EmulatorDir + QStringLiteral("NeoRage.exe"),
              readFile(QStringLiteral(DOS_RECORD_PROGRAM)));
    writeFile(m_state.RomDir + QStringLiteral("King of Fighters 98.zip"), "ROM kof");

    // Declared outside the inner block, so the launcher and its process ids are still there after
    // the window has gone.
    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    {
        Form_Main window(m_state, services);
        window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
        QCOMPARE(launcher.processIds.size(), 1);
    } // EXIT: the window and its watch are gone
    QVERIFY(!processEnded(launcher.processIds.first()));
    // What is left of this program is the game's watcher, which a user who looks at the
    // processes must not take for Vantrel itself.
    const QList<qint64> left = otherProcessesOfThisProgram();
    QCOMPARE(left.size(), 1);
    // Retried, since the watcher may not yet have set its names when it is first looked at. The
    // short name has 13 characters and so fits the kernel's limit of 15.
    QTRY_COMPARE(listedAs(left.first()),
                 (QStringList{u"vantrel-watch"_s, u"vantrel-watch King of Fighters 98.zip"_s}));
    // Renaming must affect the watcher alone. The test's own file name is cut to 15 characters, as
    // the kernel cuts it in the list.
    QCOMPARE(listedAs(::getpid()).first(),
             QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15));
    QCOMPARE(waitForDosRecord(m_state.EmulatorDir).head, QByteArray("ROM kof"));
    // The DOS program writes its record before DOSBox has closed, so the end of the process has to
    // be waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(processEnded(launcher.processIds.first()), 30000);
    // Nothing is left behind: no watcher, no staging, and no later start was needed to clean up.
    QTRY_COMPARE_WITH_TIMEOUT(otherProcessesOfThisProgram(), QList<qint64>(), 10000);
    // Compared at once and not retried: when the watcher has gone, the staging must already have
    // been removed, as nobody is left to do it later.
    QCOMPARE(QDir(DosBox::stagingRoot())
                 .entryList({QStringLiteral("vantrel-*")}, QDir::Dirs | QDir::Hidden),
             QStringList());
    QCOMPARE(m_services->messages.texts(), QStringList());
}

// Supplies main() with the application object that the windows need. The moc output is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(EmulatorRunnerTest)
#include "emulator_runner_test.moc"
