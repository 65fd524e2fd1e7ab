/*
 * Puts something damaged, huge, unwritable or misplaced where NEO.INI belongs and checks how the
 * program reads it and saves over it. A single data-driven test prepares the file system, reads
 * the ROM directory through start-up, opens the main window, selects MSLUG, changes its video mode
 * and presses both save buttons. Snapshots of the tree around these steps show which files
 * changed. Rows marked writable must end with the new values in the right file; the others must
 * give one message per save and leave every file untouched. Rows the machine or user cannot set up
 * are skipped.
 */
#include "controls/gui/list_box.h"
#include "file_size_limit.h"
#include "games/gui/form_main.h"
#include "hostile_fixture.h"
#include "startup/gui/start_up.h"

#include <QComboBox>
#include <QPushButton>
#include <QRandomGenerator>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace Hostile;

namespace {

enum class Setup
{
    Plain,             // the contents as NEO.INI
    DirectoryInPlace,  // a directory named NEO.INI
    ReadOnlyFile,      // mode 0444 (root writes regardless)
    ReadOnlyDirectory, // the program directory 0555 (root writes regardless)
    ReadOnlyMount,     // the program directory on a file system mounted read-only
    Symlink,           // NEO.INI links to a file elsewhere
    DanglingSymlink,   // NEO.INI links into a directory that does not exist
    FullFileSystem,    // the program directory on a small tmpfs the contents nearly fill
    FileSizeLimit,     // RLIMIT_FSIZE: a write fails after N bytes, as a full disc makes it
};

// The fixed seed gives the same 64 KiB on every run, so a failure can be repeated. The loop fills
// every byte, which is why the array may start uninitialized.
QByteArray binary()
{
    QRandomGenerator random(7);
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// Many sections, the game's last: about 50 MB.
QByteArray large()
{
    const QByteArray section = "VideoMode=1\r\nVSync=0\r\nScanLines=0\r\nFrameSkip=0\r\n"
                               "ForceJoy=0\r\nSkipAnalyse=0\r\n";
    QByteArray bytes = "[Path]\r\nRoms=/big/\r\n";
    // The loop stops at the first size of 50 MiB or more and overshoots by less than one section,
    // so 51 MiB of room avoids reallocating on the way.
    bytes.reserve(51 * 1024 * 1024);
    for (int i = 0; bytes.size() < 50 * 1024 * 1024; ++i)
        bytes += "[GAME" + QByteArray::number(i) + "]\r\n" + section;
    // MSLUG comes last, so finding its video mode of 2 means reading past all the other sections.
    return bytes + "[MSLUG]\r\nVideoMode=2\r\n";
}

// Root passes every permission check; a mount is the one thing that refuses root too. The
// mounts are made in a mount namespace of this process's own where the machine allows it,
// so that nothing outlives the test.
bool ownMountNamespace()
{
    // A static initializer runs once per process, so the namespace is changed once at most and
    // later calls return the remembered result.
    static const bool own = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        // A new mount namespace starts as a copy whose mounts may still pass changes on to the
        // original. Making all of them private, from the root down, keeps later mounts inside this
        // process.
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return own;
}

// Owns a tmpfs laid over a directory for as long as the object lives. A failed mount is not an
// error here: mounted() reports it, and the destructor then has nothing to undo.
class Mount
{
public:
    explicit Mount(const QString& directory, int kilobytes) : m_directory(encoded(directory))
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        m_mounted = ::mount("tmpfs", m_directory.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~Mount()
    {
        // MNT_DETACH takes the mount out of the directory tree at once, even if something still
        // has a file open on it.
        if (m_mounted)
            ::umount2(m_directory.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Call this after the contents are written, since nothing can be put on the mount afterwards.
    bool makeReadOnly()
    {
        return ::mount(nullptr, m_directory.constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }

private:
    QByteArray m_directory;
    bool m_mounted = false;
};

} // namespace

Q_DECLARE_METATYPE(Setup)

// Whatever lies where NEO.INI should be, the main window loads, saves or says why it cannot,
// and changes no file but NEO.INI (or the file its link names).
class NeoIniTest : public QObject
{
    Q_OBJECT
private slots:
    void brokenSettingsFile_data();
    void brokenSettingsFile();
};

void NeoIniTest::brokenSettingsFile_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("loadedVideoMode"); // what MSLUG shows when selected
    // "/" is what rows without a readable Roms entry expect.
    QTest::addColumn<QString>("romsRead");    // RomDir as start-up reads it
    QTest::addColumn<bool>("writable");

    const QByteArray ordinary = "[Path]\r\nRoms=/r/\r\n[MSLUG]\r\nVideoMode=2\r\n";
    QTest::newRow("empty") << Setup::Plain << QByteArray() << 0 << "/" << true;
    QTest::newRow("binary") << Setup::Plain << binary() << 0 << "/" << true;
    QTest::newRow("50 MB") << Setup::Plain << large() << 2 << "/big/" << true;
    QTest::newRow("one 1 MB line") << Setup::Plain
                                   << "[Path]\r\nRoms=/r/\r\njunk=" + QByteArray(1024 * 1024, 'x') +
                                          "\r\n[MSLUG]\r\nVideoMode=2\r\n"
                                   << 2 << "/r/" << true;
    // The unfinished header at the end must not disturb the section before it. There is no [Path]
    // section, hence "/".
    QTest::newRow("a 1 MB line without a line end")
        << Setup::Plain << "[MSLUG]\r\nVideoMode=2\r\n[" + QByteArray(1024 * 1024, 'x') << 2 << "/"
        << true;
    QTest::newRow("CR only") << Setup::Plain
                             << QByteArray("[Path]\rRoms=/r/\r[MSLUG]\rVideoMode=2\r") << 2 << "/r/"
                             << true;
    // If the three bytes of the mark were taken as part of the first line, [Path] would not be
    // recognized and the directory would read as "/" instead of "/r/".
    QTest::newRow("UTF-8 byte-order mark")
        << Setup::Plain << "\xEF\xBB\xBF" + ordinary << 2 << "/r/" << true;
    // The first match wins, whatever its case: /r/ over /second/ and /third/, and 2 from [mslug]
    // over the 1 below it and the 0 in the later [MSLUG].
    QTest::newRow("duplicate sections and keys")
        << Setup::Plain
        << QByteArray("[Path]\r\nRoms=/r/\r\nRoms=/second/\r\n[mslug]\r\nVideoMode=2\r\n"
                      "VideoMode=1\r\n[path]\r\nRoms=/third/\r\n[MSLUG]\r\nVideoMode=0\r\n")
        << 2 << "/r/" << true;
    QTest::newRow("a directory in its place")
        << Setup::DirectoryInPlace << QByteArray() << 0 << "/" << false;
    QTest::newRow("read-only file") << Setup::ReadOnlyFile << ordinary << 2 << "/r/" << false;
    QTest::newRow("read-only directory")
        << Setup::ReadOnlyDirectory << ordinary << 2 << "/r/" << false;
    QTest::newRow("read-only file system")
        << Setup::ReadOnlyMount << ordinary << 2 << "/r/" << false;
    QTest::newRow("symbolic link") << Setup::Symlink << ordinary << 2 << "/r/" << true;
    QTest::newRow("dangling symbolic link")
        << Setup::DanglingSymlink << QByteArray() << 0 << "/" << false;
    // The padding brings the file to a little over 40 KiB on a 64 KiB mount. What is left is too
    // small for a second copy, so a save that writes a new file beside the old one runs out of
    // space.
    QTest::newRow("full file system")
        << Setup::FullFileSystem << ordinary + "; " + QByteArray(40 * 1024, 'p') + "\r\n"
        << 2 << "/r/" << false;
    // The same contents are larger than the 16 KiB limit set around the saves, so writing them out
    // again fails partway.
    QTest::newRow("file size limit")
        << Setup::FileSizeLimit << ordinary + "; " + QByteArray(40 * 1024, 'p') + "\r\n"
        << 2 << "/r/" << false;
}

void NeoIniTest::brokenSettingsFile()
{
    QFETCH(Setup, setup);
    QFETCH(QByteArray, contents);
    QFETCH(int, loadedVideoMode);
    QFETCH(QString, romsRead);
    QFETCH(bool, writable);

    const bool root = ::geteuid() == 0;
    if (root && (setup == Setup::ReadOnlyFile || setup == Setup::ReadOnlyDirectory))
        QSKIP("root writes regardless of permissions; the read-only file system row covers it");

    ProgramTree tree;
    ProgramState& state = tree.state;
    QVERIFY(writeRaw(encoded(state.RomDir + QStringLiteral("aof.zip")), "a"));
    QVERIFY(writeRaw(encoded(state.RomDir + QStringLiteral("mslug.zip")), "m"));
    const QByteArray file = encoded(state.configFile());
    const QString linked = tree.root() + QStringLiteral("/elsewhere/real.ini");
    // Declared after the tree, so it is destroyed first: the directory is unmounted before the
    // tree's files are removed.
    std::unique_ptr<Mount> mount;
    if (setup == Setup::ReadOnlyMount || setup == Setup::FullFileSystem) {
        // Root may still mount without a namespace of its own, and the Mount destructor then takes
        // the mount away again.
        if (!ownMountNamespace() && !root)
            QSKIP("this machine allows no mount");
        // The mount hides whatever the program directory held before, so NEO.INI has to be written
        // after this point.
        mount = std::make_unique<Mount>(state.AppDir, 64);
        if (!mount->mounted())
            QSKIP("this machine allows no tmpfs mount");
    }
    switch (setup) {
    case Setup::DirectoryInPlace:
        QVERIFY(QDir().mkdir(state.configFile()));
        break;
    case Setup::Symlink:
        QVERIFY(QDir().mkdir(tree.root() + QStringLiteral("/elsewhere")));
        QVERIFY(writeRaw(encoded(linked), contents));
        // The target is relative to the directory of the link, so from app/ it leads to
        // elsewhere/real.ini in the tree's root.
        QVERIFY(::symlink("../elsewhere/real.ini", file.constData()) == 0);
        break;
    case Setup::DanglingSymlink:
        // The directory "nowhere" is never made, so a write through the link cannot create the
        // file either.
        QVERIFY(::symlink("../nowhere/real.ini", file.constData()) == 0);
        break;
    default:
        QVERIFY(writeRaw(file, contents));
        break;
    }
    // Permissions and the read-only remount come last, because each of them would stop the
    // contents from being written above.
    if (setup == Setup::ReadOnlyFile)
        QVERIFY(::chmod(file.constData(), 0444) == 0);
    if (setup == Setup::ReadOnlyDirectory)
        QVERIFY(::chmod(encoded(state.AppDir).constData(), 0555) == 0);
    if (setup == Setup::ReadOnlyMount)
        QVERIFY(mount->makeReadOnly());

    {
        // Start-up gets a state and services of its own, so what it reads does not reach the
        // window tested below. The two callbacks passed to it do nothing.
        ProgramState started;
        TestServices services;
        const auto nothing = [](ProgramState&, Services&) {};
        StartUp::prepare(started, services.services, tree.root() + QStringLiteral("/app"),
                         {nothing, nothing});
        QCOMPARE(started.RomDir, romsRead);
    }

    const QMap<QByteArray, QByteArray> before = snapshot(tree.root());
    Form_Main window(state, tree.services);
    auto* listGame = window.findChild<ListBox*>(QStringLiteral("ListGame"));
    auto* video = window.findChild<QComboBox*>(QStringLiteral("ComboVideo"));
    QCOMPARE(listGame->items(), (QStringList{QStringLiteral("AOF"), QStringLiteral("MSLUG")}));
    // Row 1 is MSLUG. Selecting it loads its stored video mode, or 0 where the file gives none.
    listGame->setCurrentRow(1);
    QCOMPARE(video->currentIndex(), loadedVideoMode);
    QCOMPARE(changedPaths(before, snapshot(tree.root())),
             QList<QByteArray>{}); // loading writes nothing

    // The rows load either 0 or 2, so 1 is a real change in each of them.
    video->setCurrentIndex(1);
    {
        // The limit applies to the whole process, so it lives only in this block, around the two
        // saves, and is gone before the checks.
        std::unique_ptr<FileSizeLimit> limit;
        if (setup == Setup::FileSizeLimit)
            limit = std::make_unique<FileSizeLimit>(16 * 1024);
        window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        window.findChild<QPushButton*>(QStringLiteral("Button_SaveAll"))->click();
    }
    const QList<QByteArray> changed = changedPaths(before, snapshot(tree.root()));
    const RecordingMessages& messages = tree.recorders.messages;
    IniStore fresh;
    if (writable) {
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
        // With a symbolic link the file it names must change and the link must remain. The
        // snapshot records links as links, so putting a regular file in place of the link would
        // show up as a change to app/NEO.INI.
        QCOMPARE(changed,
                 QList<QByteArray>{setup == Setup::Symlink ? "elsewhere/real.ini" : "app/NEO.INI"});
        // Only MSLUG was selected, so the 1 stored for AOF, too, must come from the command that
        // saves all games.
        for (const char* game : {"AOF", "MSLUG"})
            QCOMPARE(fresh.ReadIniValue(QString::fromUtf8(game), QStringLiteral("VideoMode"),
                                        state.configFile()),
                     QStringLiteral("1"));
        if (romsRead != QLatin1String("/")) {
            QCOMPARE(fresh.ReadIniValue(QStringLiteral("Path"), QStringLiteral("Roms"),
                                        state.configFile()),
                     romsRead);
        }
        // Covers the empty and the binary file: even meaningless bytes are kept, with the new
        // sections added behind them.
        if (setup == Setup::Plain && loadedVideoMode == 0) // the games' sections are new
            QVERIFY(readRaw(file).startsWith(contents));
    } else {
        // Both commands say what failed, naming the file, and leave every file as it was:
        // no half-written NEO.INI and no temporary file left behind.
        QCOMPARE(messages.shown.size(), 2);
        for (const RecordingMessages::Message& message : messages.shown) {
            QCOMPARE(message.style, MessageService::Critical);
            QVERIFY2(message.text.startsWith(state.configFile() +
                                             QStringLiteral(" could not be written: ")),
                     qPrintable(message.text));
            // The fixed text after the file name is 23 characters long, so exceeding 24 requires a
            // reason of at least two characters.
            QVERIFY2(message.text.size() > state.configFile().size() + 24,
                     qPrintable(message.text)); // and gives the reason
        }
        QCOMPARE(changed, QList<QByteArray>{});
    }
}

QTEST_MAIN(NeoIniTest)
#include "neo_ini_test.moc"
