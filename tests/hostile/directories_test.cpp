/*
 * Drives the main window and the directory picker over directories that are deleted, replaced by a
 * file, made unreadable or linked into a loop. Each test builds its own ProgramTree, whose
 * recorders and launcher keep what the program said and started, and whose destructor deletes the
 * files. Where a test checks for changed files, it takes its snapshot after doing the damage, so
 * that only the program's own writes count. Two of the tests change the working directory of the
 * whole process, so cleanup puts back the one saved at the start.
 */
#include "controls/gui/dir_list_box.h"
#include "controls/gui/file_list_box.h"
#include "controls/gui/list_box.h"
#include "games/gui/form_main.h"
#include "hostile_fixture.h"
#include "picker/gui/form_dir.h"

#include <QComboBox>
#include <QPushButton>

using namespace Hostile;

namespace {

// The two tests apply these at different moments: read permission is taken away before the picker
// opens, while removal and replacement happen once the directory is already on show.
enum class Vanish
{
    Removed,        // the directory is gone
    ReplacedByFile, // a file now has its name
    MadeUnreadable, // mode 0 (root reads it regardless)
};

} // namespace

// Lets the enum travel in a QVariant, as the test data columns need. It has to stand at global
// scope, ahead of the first use of the type in a column.
Q_DECLARE_METATYPE(Vanish)

// Directories that vanish, loop or refuse to be read while the program shows them: no crash, no
// hang, a message where a command cannot be carried out, and no file changed but NEO.INI.
class DirectoriesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void romDirectoryVanishes_data();
    void romDirectoryVanishes();
    void symbolicLinkLoopUnderTheDirSource();
    void unopenableDirectoryInThePicker_data();
    void unopenableDirectoryInThePicker();

private:
    QString m_startDirectory;
};

void DirectoriesTest::initTestCase()
{
    m_startDirectory = QDir::currentPath();
}

// Runs after each row, passed or failed. By then the ProgramTree is destroyed, and a working
// directory inside it no longer exists, so the process has to be moved back to one that does.
void DirectoriesTest::cleanup()
{
    QDir::setCurrent(m_startDirectory);
}

void DirectoriesTest::romDirectoryVanishes_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<Vanish>("vanish");
    // 0 is the archive list and 1 the directory list, the number also found in the button name
    // "Option_Zip(1)". With two kinds of damage each, this makes four rows.
    for (int source : {0, 1}) {
        const char* name = source == 0 ? "zip" : "dir";
        QTest::addRow("%s, removed", name) << source << Vanish::Removed;
        QTest::addRow("%s, replaced by a file", name) << source << Vanish::ReplacedByFile;
    }
}

void DirectoriesTest::romDirectoryVanishes()
{
    QFETCH(int, source);
    QFETCH(Vanish, vanish);
    ProgramTree tree;
    ProgramState& state = tree.state;
    const QString game = state.RomDir + QStringLiteral("Metal Slug");
    QVERIFY(QDir().mkdir(game));
    QVERIFY(writeRaw(encoded(state.RomDir + QStringLiteral("mslug.zip")), "m"));
    // Set before the window is built: no step below picks a directory, yet the rows for the
    // directory source expect their settings under "Metal Slug".
    QDir::setCurrent(game);
    Form_Main window(state, tree.services);
    auto* listGame = window.findChild<ListBox*>(QStringLiteral("ListGame"));
    QCOMPARE(listGame->count(), 1);
    if (source == 1)
        window.findChild<QPushButton*>(QStringLiteral("Option_Zip(1)"))->click();

    // Steps out of the tree that is about to be deleted, into a directory that lasts until the end
    // of the test.
    QDir::setCurrent(tree.root());
    QVERIFY(QDir(state.RomDir).removeRecursively());
    // RomDir ends in a slash, and a path ending in one cannot create a regular file. Cutting one
    // character gives the bare name the directory had.
    if (vanish == Vanish::ReplacedByFile)
        QVERIFY(writeRaw(encoded(state.RomDir.chopped(1)), "not a directory"));
    // Taken after the removal, so the missing ROM directory does not count as a change made by the
    // program.
    const QMap<QByteArray, QByteArray> before = snapshot(tree.root());
    RecordingMessages& messages = tree.recorders.messages;

    // The launch says the game is gone instead of starting the emulator on nothing.
    window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
    QCOMPARE(tree.launcher.starts.size(), 0);
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown.first().text.contains(QStringLiteral("no longer exists")),
             qPrintable(messages.shown.first().text));
    QCOMPARE(messages.shown.first().style, MessageService::Critical);
    // Emptied so that the checks on saving see only what saving says.
    messages.shown.clear();

    // Settings live in NEO.INI, which is still there to be written.
    window.findChild<QComboBox*>(QStringLiteral("ComboVideo"))->setCurrentIndex(2);
    window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
    // An archive stores its settings under its listed name, mslug.zip as "MSLUG"; a directory does
    // so under its name as it stands.
    const QString section = source == 0 ? QStringLiteral("MSLUG") : QStringLiteral("Metal Slug");
    QCOMPARE(
        tree.recorders.ini.ReadIniValue(section, QStringLiteral("VideoMode"), state.configFile()),
        QStringLiteral("2"));

    // A reload finds nothing to list and writes nothing.
    window.Form_Load();
    QCOMPARE(listGame->count(), 0);
    window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
    // The messages were last cleared before the save, so this exact list also proves that the
    // reload showed nothing of its own.
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("Select the game from the list")});
    QCOMPARE(tree.launcher.starts.size(), 0);
    QCOMPARE(changedPaths(before, snapshot(tree.root())), QList<QByteArray>{"app/NEO.INI"});
}

void DirectoriesTest::symbolicLinkLoopUnderTheDirSource()
{
    ProgramTree tree;
    ProgramState& state = tree.state;
    const QByteArray roms = encoded(state.RomDir);
    // A link's target is resolved from the directory that holds the link, so "." is the ROM
    // directory itself, and roms/loop/loop is that same directory again.
    QVERIFY(::symlink(".", QByteArray(roms + "loop").constData()) ==
            0); // a directory that holds itself
    QVERIFY(::symlink("self", QByteArray(roms + "self").constData()) ==
            0); // a link that names itself
    QVERIFY(::symlink("a.zip", QByteArray(roms + "b.zip").constData()) ==
            0); // two archives naming each other
    QVERIFY(::symlink("b.zip", QByteArray(roms + "a.zip").constData()) == 0);
    QVERIFY(::mkdir(QByteArray(roms + "Metal Slug").constData(), 0755) == 0);
    QDir::setCurrent(state.RomDir);
    Form_Main window(state, tree.services);
    auto* dirGame = window.findChild<DirListBox*>(QStringLiteral("DirGame"));
    // Both archive names match the pattern but resolve to no file, and "Metal Slug" is a
    // directory, so the archive list must stay empty.
    QCOMPARE(window.findChild<ListBox*>(QStringLiteral("ListGame"))->count(), 0);
    window.findChild<QPushButton*>(QStringLiteral("Option_Zip(1)"))->click();
    QStringList listed;
    for (int row = 0; row < dirGame->model()->rowCount(); ++row)
        listed.append(dirGame->model()->index(row, 0).data().toString().trimmed());
    // "loop" resolves to a directory and is listed. "self" never resolves to anything, so it must
    // be left out.
    QVERIFY2(listed.contains(QStringLiteral("loop")), qPrintable(listed.join(QLatin1Char('|'))));
    QVERIFY(!listed.contains(QStringLiteral("self")));

    // Going down the loop ends where the system stops following links, or goes on as deep as
    // the user goes; each step lists the same directory again and launches what it shows.
    QString deepest = dirGame->path();
    // Linux follows at most 40 links while resolving one path, so 60 steps go past that limit, and
    // the bound still ends the loop if no step is refused.
    for (int depth = 0; depth < 60; ++depth) {
        if (!dirGame->setPath(dirGame->path() + QStringLiteral("/loop")))
            break;
        deepest = dirGame->path();
    }
    // The starting path does not end in "/loop", so this fails unless at least one step down
    // succeeded.
    QVERIFY(deepest.endsWith(QStringLiteral("/loop")));
    // A refused setPath must leave the list on the directory it had open, not on the one it failed
    // to enter.
    QCOMPARE(dirGame->path(), deepest);
    window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
    // The emulator runs as a process of its own, so its record appears some time after the click.
    // The script writes to a temporary name and renames it, so a record that exists is complete.
    QTRY_VERIFY(QFile::exists(tree.record));
    QCOMPARE(parseRecord(readRaw(encoded(tree.record))).first(), encoded(deepest) + '/');
    window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    QVERIFY(tree.recorders.messages.shown.isEmpty());
    // However deep the path has become, the section is named after its last component, "loop". No
    // option was touched, so the video mode saved is 0.
    QCOMPARE(tree.recorders.ini.ReadIniValue(QStringLiteral("loop"), QStringLiteral("VideoMode"),
                                             state.configFile()),
             QStringLiteral("0"));
}

void DirectoriesTest::unopenableDirectoryInThePicker_data()
{
    QTest::addColumn<Vanish>("vanish");
    QTest::newRow("unreadable") << Vanish::MadeUnreadable;
    QTest::newRow("removed after it was listed") << Vanish::Removed;
    QTest::newRow("replaced by a file after it was listed") << Vanish::ReplacedByFile;
}

void DirectoriesTest::unopenableDirectoryInThePicker()
{
    QFETCH(Vanish, vanish);
    // Permission bits do not stop root from reading a directory, so this row could not see a
    // refusal there.
    if (vanish == Vanish::MadeUnreadable && ::geteuid() == 0)
        QSKIP("root reads any directory; the other rows refuse root too");
    ProgramTree tree;
    ProgramState& state = tree.state;
    const QString locked = state.RomDir + QStringLiteral("locked");
    QVERIFY(QDir().mkdir(locked));
    QVERIFY(writeRaw(encoded(state.RomDir + QStringLiteral("mslug.zip")), "m"));
    // 0111 leaves only search permission: the directory can be passed through but its entries
    // cannot be listed. It is set before the picker opens, which must still show the name.
    if (vanish == Vanish::MadeUnreadable)
        QVERIFY(::chmod(encoded(locked).constData(), 0111) == 0);

    // The request reaches the picker through the shared state and the answer comes back the same
    // way in PickedPath, so these fields are filled before the form is built.
    state.PickerCaption = QStringLiteral("FIND DIRECTORY");
    state.PickerPattern = QStringLiteral("*.zip");
    state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
    FormDir picker(state, tree.services, FormDir::NarrowWidthTwips,
                   {QString(), state.RomDir, QString()});
    picker.show();
    auto* dirHd = picker.findChild<DirListBox*>(QStringLiteral("DirHd"));
    auto* files = picker.findChild<FileListBox*>(QStringLiteral("File_List"));
    QCOMPARE(dirHd->path() + QLatin1Char('/'), state.RomDir);
    QCOMPARE(files->items(), QStringList{QStringLiteral("mslug.zip")});
    // -1 means not found. The row is looked up while the directory still exists, because the rows
    // below open an entry that has gone stale since it was listed.
    int row = -1;
    for (int i = 0; i < dirHd->model()->rowCount(); ++i) {
        if (dirHd->model()->index(i, 0).data().toString().trimmed() == QLatin1String("locked"))
            row = i;
    }
    QVERIFY(row >= 0);
    // rmdir is enough since the directory is empty. It has to go first in the replacement row too,
    // where a file then takes over its name.
    if (vanish != Vanish::MadeUnreadable)
        QVERIFY(QDir().rmdir(locked));
    if (vanish == Vanish::ReplacedByFile)
        QVERIFY(writeRaw(encoded(locked), "x"));
    const QMap<QByteArray, QByteArray> before = snapshot(tree.root());

    // Opening it is refused: the lists stay on the directory that is open.
    dirHd->setCurrentIndex(dirHd->model()->index(row, 0));
    QTest::keyClick(dirHd, Qt::Key_Return);
    QCOMPARE(dirHd->path() + QLatin1Char('/'), state.RomDir);
    QCOMPARE(files->items(), QStringList{QStringLiteral("mslug.zip")});
    // After the refusal the picker must still be usable: confirming returns the directory that
    // stayed open, with its closing slash.
    picker.findChild<QPushButton*>(QStringLiteral("Button_Ok"))->click();
    QCOMPARE(state.PickedPath, state.RomDir);
    QCOMPARE(changedPaths(before, snapshot(tree.root())), QList<QByteArray>{});
}

QTEST_MAIN(DirectoriesTest)
#include "directories_test.moc"
