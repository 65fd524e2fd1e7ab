/*
 * Drives the main window, Form_Main, the way a user would and checks what comes of it. A test lays
 * archives, screenshots and a NEO.INI into a temporary installation, opens the window on it, then
 * clicks, selects or sends keys. It then compares the widgets, the configuration file and the
 * launches and messages recorded by the service doubles. The window and the test share one
 * ProgramState, so tests set paths and FreshConfig before opening and read RomSource or RomDir
 * back afterwards. Files that the opening should see must be written first; init() and cleanup()
 * give each run its own installation and put the working directory back.
 */
#include "close_request.h"
#include "common/ini_store.h"
#include "common/program_state.h"
#include "controls/gui/controls.h"
#include "controls/gui/dir_list_box.h"
#include "controls/gui/list_box.h"
#include "games/game_list_cache.h"
#include "games/gui/form_main.h"
#include "launch/emulator.h"
#include "pad/pad_action.h"
#include "platform/file_system.h"
#include "recording_program.h"
#include "startup/path_rules.h"
#include "test_files.h"
#include "test_installation.h"
#include "test_processes.h"
#include "test_services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// An emulator that writes its working directory and its arguments, NUL-separated, to a file.
void writeFakeEmulator(const QString& directory, const QString& record)
{
    // The owner's execute permission lets tests that use a real launcher start the script as a
    // program.
    writeFile(directory + QStringLiteral("NeoRage.exe"), recordingProgram(record),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// XDG_CACHE_HOME in a directory of its own while it lives, so that the listing kept there is
// the test's alone.
class PrivateCacheHome
{
public:
    // The old value is taken in the initializer list, before the body overwrites the variable.
    PrivateCacheHome() : m_previous(qgetenv("XDG_CACHE_HOME"))
    {
        // Has to happen before anything asks for the cache location, so tests create this object
        // ahead of GameListCache and the window.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_directory.path()));
    }
    // The body runs before the members are destroyed, so the variable stops naming the directory
    // before that directory is removed. A variable that was unset comes back empty, which the XDG
    // rules treat as unset.
    ~PrivateCacheHome() { qputenv("XDG_CACHE_HOME", m_previous); }
    // A copy would put the old value back a second time, perhaps while the other object is still
    // in use.
    PrivateCacheHome(const PrivateCacheHome&) = delete;
    PrivateCacheHome& operator=(const PrivateCacheHome&) = delete;
    // False when the temporary directory could not be created; tests check it before they write a
    // listing.
    bool isValid() const { return m_directory.isValid(); }

private:
    QTemporaryDir m_directory;
    QByteArray m_previous;
};

} // namespace

// Qt Test calls the private slots in the order declared. A slot ending in _data supplies the rows
// for the slot of the same name without the suffix, and init() and cleanup() run around each row,
// so rows share no files.
class FormMainTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listsTheArchivesOfTheRomDirectory();
    void freshConfigWritesDefaultsForEveryGame();
    void freshConfigKeepsTheDirectoriesOfAGameNamedLikeTheirSection_data();
    void freshConfigKeepsTheDirectoriesOfAGameNamedLikeTheirSection();
    void emptyRomDirectoryWritesNothing();
    void reloadKeepsEachOptionListFilledOnce();
    void selectingAGameShowsItsSettings();
    void switchingSourcesShowsTheRightGame();
    void keysLaunchAsTheSourceSays_data();
    void keysLaunchAsTheSourceSays();
    void repeatedPressesStartAGameOnce_data();
    void repeatedPressesStartAGameOnce();
    void launchWithoutSelectionAsksForAGame();
    void launchPassesTheRealArchiveAndOptions();
    void launchPassesHostileNamesUnchanged();
    void launchInTheDirSource_data();
    void launchInTheDirSource();
    void emulatorThatCannotStartIsReported_data();
    void emulatorThatCannotStartIsReported();
    void saveSelectedGameNeedsASelection();
    void emptyGameNameIsSavedAndShownAgain_data();
    void emptyGameNameIsSavedAndShownAgain();
    void bracketedGameNameKeepsItsSettings_data();
    void bracketedGameNameKeepsItsSettings();
    void bracketedGameNameIsListedShownAndLaunched();
    void failedWriteIsReported();
    void largeListLoads();
    void listReadInTheBackgroundWaitsBehindTheDirectories();
    void keptListingThatProvesWrongIsReplaced();
    void replacedListKeepsTheSelectedGame_data();
    void replacedListKeepsTheSelectedGame();
    void changeDirectoryShowsTheNewDirectory();
    void changeDirectoryWhileTheFirstListIsReadShowsTheNewOne();
    void showsTheScreenshot_data();
    void showsTheScreenshot();
    void largeScreenshotNeverStallsTheList();
    void screenshotDecodedAheadIsShownAsTheFileStillIs_data();
    void screenshotDecodedAheadIsShownAsTheFileStillIs();
    void closeRequestIsExit();

private:
    // The caller owns the window and has to let it go before the test ends, since it works on
    // m_state and m_services.
    std::unique_ptr<Form_Main> openWindow();
    // Found by object name at any depth below the window; the result is null if no such child
    // exists, and most callers use it unchecked.
    ListBox* list(Form_Main& window)
    {
        return window.findChild<ListBox*>(QStringLiteral("ListGame"));
    }
    // The names are those of the widgets, index included, as in "Option_Zip(1)" for the DIR source
    // and "Option_Zip(0)" for the ZIP source.
    QPushButton* button(Form_Main& window, const char* name)
    {
        return window.findChild<QPushButton*>(QString::fromUtf8(name));
    }
    QComboBox* combo(Form_Main& window, const char* name)
    {
        return window.findChild<QComboBox*>(QString::fromUtf8(name));
    }
    void sendKey(QWidget* target, int key);

    // Held by pointer so that init() can replace it for each run; replacing it deletes the
    // directory of the run before.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServices> m_services;
    // Changed by the window as well as by the tests: switching sources sets RomSource and the path
    // setup sets RomDir.
    ProgramState m_state;
    // Where the fake emulator leaves its record. The file exists only once a fake emulator has
    // really run, so its presence is itself a result.
    QString m_record;
    // The working directory from before the test, put back by cleanup().
    QString m_startDirectory;
};

// A failed check here makes Qt Test skip the test function for this run.
void FormMainTest::init()
{
    // Saved first, before any check can leave this method, so that cleanup() has a directory to
    // return to.
    m_startDirectory = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Paths here are joined by plain concatenation, so directories carry their trailing slash.
    const QString root = m_dir->path() + QLatin1Char('/');
    makeInstallation(root, m_state);
    // A failed check inside makeInstallation() returns from that helper alone, so the failure has
    // to be asked for here.
    if (QTest::currentTestFailed())
        return;
    m_services = std::make_unique<TestServices>();
    m_record = root + QStringLiteral("launched.txt");
}

// Some tests change the working directory themselves, and a launch moves it to the emulator's
// directory. Left there, the process would be standing in a directory that the next init()
// deletes.
void FormMainTest::cleanup()
{
    QDir::setCurrent(m_startDirectory);
}

// Opens the window with the recording services. The callers compare the list right after this
// returns, so this way of opening has to have the list in place without an event loop; tests of
// background loading construct the window themselves.
std::unique_ptr<Form_Main> FormMainTest::openWindow()
{
    auto window = std::make_unique<Form_Main>(m_state, m_services->services);
    window->show();
    window->activateWindow();
    // Makes the window active for Qt without waiting for a window manager, which the focus checks
    // depend on.
    QApplication::setActiveWindow(window.get());
    return window;
}

// key may carry modifiers, as in Qt::ShiftModifier | Qt::Key_Return.
void FormMainTest::sendKey(QWidget* target, int key)
{
    // Splits the combined value. Shift+Return is 0x02000000 | 0x01000004 = 0x03000004: the mask
    // keeps 0x02000000 as the modifier, and the next line leaves 0x01000004 as the key.
    const auto modifiers = Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask);
    key &= ~Qt::KeyboardModifierMask;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    // sendEvent() delivers before it returns, so callers can count launches straight away.
    QApplication::sendEvent(target, &press);
    // The release matters for buttons: a QPushButton clicks on the release of Space, not on its
    // press.
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

void FormMainTest::listsTheArchivesOfTheRomDirectory()
{
    // Five of the names end in ".zip" whatever the case and are listed. "readme.txt" and "zip",
    // which has no dot, are left out, and so is the directory made below despite its ending.
    for (const char* name :
         {"mslug.zip", "Kof98.rev2.ZIP", ".zip", "kof98.zip", "readme.txt", "zip", "aof.Zip"})
        writeFile(m_state.RomDir + QString::fromUtf8(name));
    QVERIFY(QDir(m_state.RomDir).mkdir(QStringLiteral("dir.zip")));
    auto window = openWindow();
    ListBox* games = list(*window);
    // A game's name is the archive's name up to the first dot, in upper case: "Kof98.rev2.ZIP"
    // gives "KOF98" just as "kof98.zip" does, and ".zip" gives an empty name. Equal names both
    // stay in the list.
    QCOMPARE(games->items(), (QStringList{QString(), QStringLiteral("AOF"), QStringLiteral("KOF98"),
                                          QStringLiteral("KOF98"), QStringLiteral("MSLUG")}));
    // Row for row with the items above, but with the real file names, which a launch needs. The
    // order ignores case: "aof.Zip" comes before "Kof98.rev2.ZIP", and that before "kof98.zip"
    // because r sorts before z.
    QCOMPARE(window->archiveNames(),
             (QStringList{QStringLiteral(".zip"), QStringLiteral("aof.Zip"),
                          QStringLiteral("Kof98.rev2.ZIP"), QStringLiteral("kof98.zip"),
                          QStringLiteral("mslug.zip")}));
    // The first game is selected without any action by the user, even when its name is empty.
    QCOMPARE(games->currentRow(), 0);
    QVERIFY(!QFile::exists(m_state.configFile())); // nothing is written without a first run
}

void FormMainTest::freshConfigWritesDefaultsForEveryGame()
{
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    writeFile(m_state.RomDir + QStringLiteral("aof.zip"));
    // A section with a foreign key and a value other than the default, to show that a first run
    // replaces the whole section and does not merge into it.
    writeFile(m_state.configFile(), "[AOF]\r\nMine=1\r\nVideoMode=2\r\n");
    // Read when the window opens, so it has to be set before that.
    m_state.FreshConfig = true;
    auto window = openWindow();
    const QByteArray expected = "VideoMode=0\r\nVsync=0\r\nScanLines=0\r\nFrameSkip=0\r\n"
                                "ForceJoy=0\r\nSkipAnalyse=0\r\n";
    // Compared byte for byte: the sections follow the order of the list, lines end in CR LF, and
    // neither Mine=1 nor VideoMode=2 is left.
    QCOMPARE(readFile(m_state.configFile()),
             QByteArray("[AOF]\r\n") + expected + QByteArray("[MSLUG]\r\n") + expected);
    // The first game is shown from the file as rewritten; the old value would have given 2.
    QCOMPARE(combo(*window, "ComboVideo")->currentIndex(), 0);
}

// Each archive yields a game name that equals "Path" once surrounding blanks and case are ignored,
// as " path.zip" gives " PATH". Such a game shares the section that holds the program's
// directories.
void FormMainTest::freshConfigKeepsTheDirectoriesOfAGameNamedLikeTheirSection_data()
{
    QTest::addColumn<QString>("archive");
    QTest::newRow("blank before") << QStringLiteral(" path.zip");
    QTest::newRow("blank after") << QStringLiteral("path .zip");
    QTest::newRow("tab before") << QStringLiteral("\tPath.zip");
    QTest::newRow("no blank") << QStringLiteral("pAtH.ZIP");
}

void FormMainTest::freshConfigKeepsTheDirectoriesOfAGameNamedLikeTheirSection()
{
    QFETCH(QString, archive);
    writeFile(m_state.RomDir + archive);
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    // The configuration a first run starts from, with the three directories under [Path].
    writeFile(m_state.configFile(), PathRules::firstConfigContents(m_state));
    m_state.FreshConfig = true;
    const QString file = m_state.configFile();
    const QString path = QStringLiteral("Path");
    // A new IniStore reads the file as the next start would, so nothing remembered by the window's
    // own store can answer for it.
    const auto directoriesOfTheNextStart = [&] {
        IniStore nextStart;
        return nextStart.readIniValues(
            path, {QStringLiteral("NeoGeo"), QStringLiteral("Roms"), QStringLiteral("Bmp")}, file);
    };
    const QStringList directories{m_state.EmulatorDir, m_state.RomDir, m_state.ScreenshotDir};

    auto window = openWindow();
    // Defaults replace a whole section for other games. Here that would take the directories away,
    // so they have to survive beside the game's keys.
    QCOMPARE(directoriesOfTheNextStart(), directories);
    // Shows that the game's defaults did land in the shared section, so the directories were not
    // kept just by skipping the game.
    QCOMPARE(IniStore().ReadIniValue(path, QStringLiteral("Vsync"), file), QStringLiteral("0"));

    // For "pAtH.ZIP" the selected game is MSLUG, which sorts first. Reading 2 from [Path] below
    // therefore shows that SAVE ALL gives the shown values to a game that is not selected.
    combo(*window, "ComboVideo")->setCurrentIndex(2);
    button(*window, "Button_SaveAll")->click();
    QCOMPARE(directoriesOfTheNextStart(), directories);
    QCOMPARE(IniStore().ReadIniValue(path, QStringLiteral("VideoMode"), file), QStringLiteral("2"));
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormMainTest::emptyRomDirectoryWritesNothing()
{
    // Even a first run creates no file when there is no game to write defaults for.
    m_state.FreshConfig = true;
    auto window = openWindow();
    QCOMPARE(list(*window)->count(), 0);
    QVERIFY(!QFile::exists(m_state.configFile()));
    // With an empty list Enter does nothing and says nothing, unlike a click on PLAY GAME without
    // a selection, which asks for a game.
    sendKey(list(*window), Qt::Key_Return);
    QVERIFY(m_services->launcher.starts.isEmpty());
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormMainTest::reloadKeepsEachOptionListFilledOnce()
{
    auto window = openWindow();
    // Loads the window a second time. If the entries were added again without emptying the lists,
    // the counts below would be 6, 10 and 10.
    window->Form_Load();
    QCOMPARE(combo(*window, "ComboVideo")->count(), 3);
    QCOMPARE(combo(*window, "ComboFrame")->count(), 5);
    QCOMPARE(combo(*window, "ComboLines")->count(), 5);
    QCOMPARE(combo(*window, "ComboLines")->itemText(4), QStringLiteral("Double Pixel"));
}

void FormMainTest::selectingAGameShowsItsSettings()
{
    writeFile(m_state.RomDir + QStringLiteral("aof.zip"));
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    // The section is in lower case and the lines end in a bare LF; both have to be accepted for
    // the game MSLUG.
    writeFile(m_state.configFile(), "[mslug]\nVideoMode=2\nScanLines=3\nFrameSkip=1\n");
    auto window = openWindow();
    QCOMPARE(combo(*window, "ComboVideo")->currentIndex(), 0); // AOF has no section
    list(*window)->setCurrentRow(1);
    QCOMPARE(combo(*window, "ComboVideo")->currentIndex(), 2);
    QCOMPARE(combo(*window, "ComboLines")->currentIndex(), 3);
    QCOMPARE(combo(*window, "ComboFrame")->currentIndex(), 1);
    // A hand edit made while the program runs is seen at the next selection.
    writeFile(m_state.configFile(), "[MSLUG]\nVideoMode=1\n");
    // Row 1 is already current, so the test leaves it and comes back to make a new selection. The
    // value 1 below then has to come from the changed file, not from what was read before.
    list(*window)->setCurrentRow(0);
    list(*window)->setCurrentRow(1);
    QCOMPARE(combo(*window, "ComboVideo")->currentIndex(), 1);
}

void FormMainTest::switchingSourcesShowsTheRightGame()
{
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    QVERIFY(QDir(m_state.RomDir).mkdir(QStringLiteral("Metal Slug")));
    writeFile(m_state.configFile(), "[MSLUG]\nVideoMode=1\n[Metal Slug]\nVideoMode=2\n");
    // The directory list starts at the process's working directory, so this picks the game of the
    // DIR source and has to come before the window opens.
    QDir::setCurrent(m_state.RomDir + QStringLiteral("Metal Slug"));
    auto window = openWindow();
    QPushButton* saveAll = button(*window, "Button_SaveAll");
    // The two sections hold different modes, so the drop-down tells whose settings are shown: 1
    // for the archive, 2 for the directory.
    QCOMPARE(combo(*window, "ComboVideo")->currentIndex(), 1);

    button(*window, "Option_Zip(1)")->click();
    QCOMPARE(m_state.RomSource, ProgramState::RomSources::GameDirectories);
    // SAVE ALL works on the list of archives and is off while the directories are in front.
    QVERIFY(!saveAll->isEnabled());
    QCOMPARE(combo(*window, "ComboVideo")->currentIndex(), 2);

    combo(*window, "ComboVideo")->setCurrentIndex(0); // unsaved change, dropped on the way back
    button(*window, "Option_Zip(0)")->click();
    QCOMPARE(m_state.RomSource, ProgramState::RomSources::ZipArchives);
    QVERIFY(saveAll->isEnabled());
    QCOMPARE(combo(*window, "ComboVideo")->currentIndex(), 1);

    // A reload while the directories are in front returns to the new list.
    button(*window, "Option_Zip(1)")->click();
    // Loading again puts the ZIP source back, and the state, the option button and SAVE ALL have
    // to agree on it.
    window->Form_Load();
    QCOMPARE(m_state.RomSource, ProgramState::RomSources::ZipArchives);
    QVERIFY(button(*window, "Option_Zip(0)")->isChecked());
    QVERIFY(saveAll->isEnabled());
}

// In the ZIP source Enter starts the selected game from whichever widget has the focus, while
// letters and arrows do not. In the DIR source the other keys tried here launch as well. The last
// column is the exact number of launches, so a key handled twice fails as much as one not handled.
void FormMainTest::keysLaunchAsTheSourceSays_data()
{
    // 0 stands for the ZIP source and 1 for the DIR source.
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("key");
    // The object name of the focused widget. Qt Test turns the plain literals streamed into this
    // column into QString.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("launches");
    QTest::newRow("zip, Enter in the list") << 0 << int(Qt::Key_Return) << "ListGame" << 1;
    QTest::newRow("zip, keypad Enter") << 0 << int(Qt::Key_Enter) << "ListGame" << 1;
    QTest::newRow("zip, a letter") << 0 << int(Qt::Key_A) << "ListGame" << 0;
    QTest::newRow("zip, Down") << 0 << int(Qt::Key_Down) << "ListGame" << 0;
    QTest::newRow("zip, Enter on a drop-down") << 0 << int(Qt::Key_Return) << "ComboVideo" << 1;
    QTest::newRow("dir, arrow in the directory list") << 1 << int(Qt::Key_Down) << "DirGame" << 1;
    QTest::newRow("dir, a letter on a drop-down") << 1 << int(Qt::Key_X) << "ComboLines" << 1;
    // The focused button gets the key too: on PLAY GAME its press is the launch.
    QTest::newRow("zip, Enter on PLAY GAME") << 0 << int(Qt::Key_Return) << "Button_Run" << 1;
    QTest::newRow("zip, keypad Enter on PLAY GAME") << 0 << int(Qt::Key_Enter) << "Button_Run" << 1;
    // toCombined() packs modifier and key into one int, which sendKey() takes apart again.
    QTest::newRow("zip, Shift+Enter on PLAY GAME, which it does not press")
        << 0 << (Qt::ShiftModifier | Qt::Key_Return).toCombined() << "Button_Run" << 1;
    // Space is no launch key in the ZIP source; here it is the button's own click, made on the
    // release, that starts the game.
    QTest::newRow("zip, Space on PLAY GAME") << 0 << int(Qt::Key_Space) << "Button_Run" << 1;
    // Both the button and the window's key handling could answer this press, yet it has to count
    // as one launch.
    QTest::newRow("dir, Enter on PLAY GAME") << 1 << int(Qt::Key_Return) << "Button_Run" << 1;
    QTest::newRow("dir, Space on PLAY GAME") << 1 << int(Qt::Key_Space) << "Button_Run" << 1;
    QTest::newRow("dir, Shift+Space on PLAY GAME")
        << 1 << (Qt::ShiftModifier | Qt::Key_Space).toCombined() << "Button_Run" << 1;
    QTest::newRow("dir, a letter on PLAY GAME") << 1 << int(Qt::Key_X) << "Button_Run" << 1;
    // Enter does both things here: the button saves the game's parameters and the game is started.
    QTest::newRow("zip, Enter on SAVE PARAMETER FOR SELECTED GAME, which it saves")
        << 0 << int(Qt::Key_Return) << "Command1" << 1;
}

void FormMainTest::keysLaunchAsTheSourceSays()
{
    QFETCH(int, source);
    QFETCH(int, key);
    QFETCH(QString, focus);
    QFETCH(int, launches);
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    writeFile(m_state.RomDir + QStringLiteral("aof.zip"));
    writeFakeEmulator(m_state.EmulatorDir, m_record);
    auto window = openWindow();
    if (source == 1)
        button(*window, "Option_Zip(1)")->click();
    // Looked up as a plain QWidget because the rows name a list, a drop-down or a button.
    QWidget* target = window->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    // Focus may arrive after the window is activated, so this runs the event loop until it does; a
    // key sent earlier would not test the focused widget.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    sendKey(target, key);
    QCOMPARE(m_services->launcher.starts.size(), launches);
    // Starting a game by itself writes no NEO.INI; the file appears in the one row whose button
    // saves.
    QCOMPARE(QFile::exists(m_state.configFile()), focus == QLatin1String("Command1"));
}

void FormMainTest::repeatedPressesStartAGameOnce_data()
{
    // Steps: "enter" (a press of Enter in the list), "held" (a repeat of a held Enter), "a"
    // (the pad's A), "run" (a click on PLAY GAME), "next" (the next game selected), "key" (a
    // press of Down, which launches in the DIR source), "held down" (its repeat).
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("watched"); // a real start, watched; else only recorded
    // Carried out in order by the loop in the test, with a short pause after each.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("starts");
    const QStringList heldEnter{u"enter"_s, u"held"_s, u"held"_s, u"held"_s};
    QTest::newRow("held Enter") << 0 << true << heldEnter << 1;
    // The same result as with a watch: repeats of a held key are told apart by the event's repeat
    // flag and do not depend on a start being watched.
    QTest::newRow("held Enter, no start watched") << 0 << false << heldEnter << 1;
    QTest::newRow("held Down in the DIR source, no start watched")
        << 1 << false << QStringList{u"key"_s, u"held down"_s, u"held down"_s} << 1;
    QTest::newRow("three quick presses of Enter")
        << 0 << true << QStringList{u"enter"_s, u"enter"_s, u"enter"_s} << 1;
    QTest::newRow("the pad's A twice") << 0 << true << QStringList{u"a"_s, u"a"_s} << 1;
    // A click and a key are different ways in, but they share the guard against a second start of
    // the same game.
    QTest::newRow("PLAY GAME, then Enter") << 0 << true << QStringList{u"run"_s, u"enter"_s} << 1;
    QTest::newRow("two presses in the DIR source")
        << 1 << true << QStringList{u"key"_s, u"run"_s} << 1;
    // Several games at once, as ever.
    QTest::newRow("two different games in a row")
        << 0 << true << QStringList{u"enter"_s, u"next"_s, u"enter"_s} << 2;
    // Accept starts AOF, the next game is MSLUG, and the two presses there count once: 2 starts
    // out of 3 presses.
    QTest::newRow("two different games by the pad")
        << 0 << true << QStringList{u"a"_s, u"next"_s, u"a"_s, u"a"_s} << 2;
    // Without a watch nothing is kept from a second start: it is another press.
    QTest::newRow("two presses, no start watched")
        << 0 << false << QStringList{u"enter"_s, u"enter"_s} << 2;
}

// Repeats of one press (a held key, a double press, a bouncing pad button) start the game
// once while its start is watched; another game starts beside it.
void FormMainTest::repeatedPressesStartAGameOnce()
{
    QFETCH(int, source);
    QFETCH(bool, watched);
    QFETCH(QStringList, steps);
    QFETCH(int, starts);
    writeFile(m_state.RomDir + u"aof.zip"_s);
    writeFile(m_state.RomDir + u"mslug.zip"_s);
    // Still running when the test ends: its start is watched throughout.
    writeFile(m_state.EmulatorDir + u"NeoRage.exe"_s, "#!/bin/sh\nexec sleep 60\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Declared before the window, so it is destroyed after it, while the window may still use it
    // through the services.
    StartingLauncher real;
    // The watched rows replace the launcher alone; messages are still recorded by m_services.
    Services services = watched ? m_services->withLauncher(real) : m_services->services;
    auto window = std::make_unique<Form_Main>(m_state, services);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    if (source == 1)
        button(*window, "Option_Zip(1)")->click();
    // The conditional needs one common pointer type for both lists, hence the cast.
    QWidget* focus = source == 1
                         ? static_cast<QWidget*>(window->findChild<DirListBox*>(u"DirGame"_s))
                         : list(*window);
    focus->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focus);
    // Sends a press with the repeat flag and no release, as a key held down does; sendKey() sends
    // a fresh press and its release.
    const auto press = [&](int key, bool repeat) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(focus, &event);
    };
    for (const QString& step : steps) {
        if (step == u"enter"_s)
            sendKey(focus, Qt::Key_Return);
        else if (step == u"held"_s)
            press(Qt::Key_Return, true);
        else if (step == u"key"_s)
            sendKey(focus, Qt::Key_Down);
        else if (step == u"held down"_s)
            press(Qt::Key_Down, true);
        else if (step == u"a"_s)
            window->padPressed(PadAction::Accept);
        else if (step == u"run"_s)
            button(*window, "Button_Run")->click();
        else if (step == u"next"_s)
            list(*window)->setCurrentRow(list(*window)->currentRow() + 1);
        // Runs the event loop between steps, so queued work gets its turn, yet keeps them close
        // together: three presses fall within roughly a tenth of a second.
        QTest::qWait(30);
    }
    // Each launcher keeps its own record, so the count has to come from the one in use.
    const qsizetype started = watched ? real.starts.size() : m_services->launcher.starts.size();
    QCOMPARE(started, starts);
    QVERIFY(m_services->messages.shown.isEmpty());
    if (watched) {
        // Each counted start gave a real process, so none of them was a failed attempt.
        QCOMPARE(real.processIds.size(), starts);
        QCOMPARE(window->cursor().shape(), Qt::BusyCursor); // the start still being watched
    }
}

void FormMainTest::launchWithoutSelectionAsksForAGame()
{
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    auto window = openWindow();
    // -1 clears the selection that the window made on opening.
    list(*window)->setCurrentRow(-1);
    // A launch moves the working directory, so an unchanged one shows that the launch was given up
    // before that step.
    const QString before = QDir::currentPath();
    button(*window, "Button_Run")->click();
    QCOMPARE(m_services->messages.texts(),
             QStringList{QStringLiteral("Select the game from the list")});
    QCOMPARE(m_services->messages.shown.first().style, MessageService::Information);
    QVERIFY(m_services->launcher.starts.isEmpty());
    QCOMPARE(QDir::currentPath(), before);
}

void FormMainTest::launchPassesTheRealArchiveAndOptions()
{
    // Both archives show as KOF98. The row, not the name, has to decide which file is launched;
    // "kof98.rev2.zip" sorts first.
    writeFile(m_state.RomDir + QStringLiteral("kof98.rev2.zip"));
    writeFile(m_state.RomDir + QStringLiteral("KOF98.ZIP"));
    writeFakeEmulator(m_state.EmulatorDir, m_record);
    // Starts real processes, so the record holds the arguments as the program received them.
    DetachedProcessLauncher realLauncher;
    Services services = m_services->withLauncher(realLauncher);
    // The window is not shown: click() works on hidden buttons too.
    Form_Main window(m_state, services);
    ListBox* games = window.findChild<ListBox*>(QStringLiteral("ListGame"));
    QCOMPARE(games->items(), (QStringList{QStringLiteral("KOF98"), QStringLiteral("KOF98")}));
    QCOMPARE(games->currentRow(), 0);
    window.findChild<QComboBox*>(QStringLiteral("ComboVideo"))->setCurrentIndex(2);
    window.findChild<QComboBox*>(QStringLiteral("ComboFrame"))->setCurrentIndex(3);
    window.findChild<QComboBox*>(QStringLiteral("ComboLines"))->setCurrentIndex(4);
    window.findChild<QCheckBox*>(QStringLiteral("CheckVsync"))->setCheckState(Qt::Checked);
    // A box that is neither on nor off adds no argument, so nothing for it appears in the list
    // expected below.
    window.findChild<QCheckBox*>(QStringLiteral("CheckJoy"))->setCheckState(Qt::PartiallyChecked);
    window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
    // The emulator runs beside the test, so its record turns up some time after the click.
    QTRY_VERIFY(QFile::exists(m_record));
    const Recorded recorded = parseRecord(readFile(m_record));
    QCOMPARE(recorded.workingDirectory + QLatin1Char('/'), m_state.EmulatorDir);
    // The archive's full path comes first, then the options: drop-down entry 2 for video gives
    // -modex, 3 for frames -f3, 4 for lines -s100, and the checked box -v.
    QCOMPARE(recorded.arguments, (QStringList{m_state.RomDir + QStringLiteral("kof98.rev2.zip"),
                                              QStringLiteral("-modex"), QStringLiteral("-f3"),
                                              QStringLiteral("-s100"), QStringLiteral("-v")}));
    // The launching program has moved to the emulator's directory as well, not just the process it
    // started.
    QCOMPARE(QDir::currentPath() + QLatin1Char('/'), m_state.EmulatorDir);

    // The other entry of the same name launches its own archive.
    QVERIFY(QFile::remove(m_record));
    // The old record was removed above, so the next wait cannot be satisfied by the first launch.
    games->setCurrentRow(1);
    window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
    QTRY_VERIFY(QFile::exists(m_record));
    // No options follow. The choices made above were not saved, and selecting another row shows
    // that game's stored settings, here the defaults.
    QCOMPARE(parseRecord(readFile(m_record)).arguments,
             QStringList{m_state.RomDir + QStringLiteral("KOF98.ZIP")});
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormMainTest::launchPassesHostileNamesUnchanged()
{
    // Two blanks in a row, both kinds of quotes, shell substitutions and a line break: splitting a
    // command line or passing it through a shell would alter this name. It still ends in ".zip",
    // so it is listed.
    const QString hostile = QStringLiteral("a  b \"q\" 'x' ; $(touch pwned) `id` &\nline.zip");
    writeFile(m_state.RomDir + hostile);
    writeFakeEmulator(m_state.EmulatorDir, m_record);
    DetachedProcessLauncher realLauncher;
    Services services = m_services->withLauncher(realLauncher);
    Form_Main window(m_state, services);
    window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
    QTRY_VERIFY(QFile::exists(m_record));
    const Recorded recorded = parseRecord(readFile(m_record));
    // All settings are at their defaults, so the archive is the one argument. A higher count would
    // mean that the name had been split.
    QCOMPARE(recorded.arguments.size(), 1);
    QCOMPARE(recorded.arguments.first(), m_state.RomDir + hostile);
    // The working directory of the started program is the emulator's, so that is where the touch
    // command in the name would have left its file.
    QVERIFY(!QFile::exists(m_state.EmulatorDir + QStringLiteral("pwned")));
}

// The path passed is the directory with a slash added. The root gets one as well, hence "//".
void FormMainTest::launchInTheDirSource_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("expectedPath");
    QTest::newRow("a game directory")
        << QStringLiteral("roms/Metal Slug") << QStringLiteral("roms/Metal Slug/");
    QTest::newRow("the root") << QStringLiteral("/") << QStringLiteral("//");
}

void FormMainTest::launchInTheDirSource()
{
    QFETCH(QString, directory);
    QFETCH(QString, expectedPath);
    const QString root = m_dir->path() + QLatin1Char('/');
    QVERIFY(QDir(m_state.RomDir).mkdir(QStringLiteral("Metal Slug")));
    // The temporary directory is known only at run time, so relative rows are completed here; the
    // root is absolute and stays as it is.
    if (!directory.startsWith(QLatin1Char('/'))) {
        directory.prepend(root);
        expectedPath.prepend(root);
    }
    QDir::setCurrent(directory);
    auto window = openWindow();
    // A directory in the ROM directory is not an archive, so the ZIP list is empty and has no
    // selection to offer.
    QCOMPARE(list(*window)->count(), 0);
    // The game is now the directory the list stands in, taken from the working directory set
    // above.
    button(*window, "Option_Zip(1)")->click();
    writeFakeEmulator(m_state.EmulatorDir, m_record);
    button(*window, "Button_Run")->click();
    QVERIFY(m_services->messages.shown.isEmpty()); // no selection needed in this source
    QCOMPARE(m_services->launcher.starts.size(), 1);
    QCOMPARE(m_services->launcher.starts.first().arguments, QStringList{expectedPath});
}

void FormMainTest::emulatorThatCannotStartIsReported_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("directoryGone");
    QTest::newRow("no emulator") << QByteArray() << false << false;
    QTest::newRow("not executable") << QByteArray("#!/bin/sh\n") << false << false;
    // The length has to be given because the contents begin with a zero byte: measured as a C
    // string they would be empty, and the test would write no file at all.
    QTest::newRow("no kind of program") << QByteArray("\x00\x01NE PE", 7) << true << false;
    QTest::newRow("emulator directory gone") << QByteArray() << false << true;
}

void FormMainTest::emulatorThatCannotStartIsReported()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, executable);
    QFETCH(bool, directoryGone);
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    // The case differs from NeoRage.exe, which the launch has to find all the same.
    const QString emulator = m_state.EmulatorDir + QStringLiteral("neorage.EXE");
    if (!contents.isEmpty())
        writeFile(emulator, contents);
    if (executable)
        QFile::setPermissions(emulator, QFile::ReadOwner | QFile::ExeOwner);
    if (directoryGone)
        QVERIFY(QDir(m_state.EmulatorDir).removeRecursively());
    // With a real launcher the failures come from the system and are not simulated.
    DetachedProcessLauncher realLauncher;
    Services services = m_services->withLauncher(realLauncher);
    Form_Main window(m_state, services);
    window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
    // Checked without waiting: the failure has to be reported by the time click() returns, and
    // once.
    QCOMPARE(m_services->messages.shown.size(), 1);
    const RecordingMessages::Message message = m_services->messages.shown.first();
    QCOMPARE(message.style, MessageService::Critical);
    // Case is ignored because the file on disk and the name used elsewhere are spelled
    // differently.
    QVERIFY2(message.text.contains(QStringLiteral("NeoRage.exe"), Qt::CaseInsensitive),
             qPrintable(message.text));
    QVERIFY2(message.text.contains(m_state.EmulatorDir), qPrintable(message.text));
    QVERIFY(window.isEnabled()); // the program goes on
}

void FormMainTest::saveSelectedGameNeedsASelection()
{
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    auto window = openWindow();
    // Without a selection the save has no section to write to, so it asks for a game and leaves
    // the disk alone.
    list(*window)->setCurrentRow(-1);
    button(*window, "Command1")->click();
    QCOMPARE(m_services->messages.texts(),
             QStringList{QStringLiteral("Select the game from the list")});
    QVERIFY(!QFile::exists(m_state.configFile()));

    // The same button saves once a game is selected, which shows that the refusal came from the
    // missing selection.
    list(*window)->setCurrentRow(0);
    combo(*window, "ComboLines")->setCurrentIndex(2);
    button(*window, "Command1")->click();
    QCOMPARE(m_services->ini.ReadIniValue(QStringLiteral("MSLUG"), QStringLiteral("ScanLines"),
                                          m_state.configFile()),
             QStringLiteral("2"));
}

// Two ways to a game without a name: the part of ".zip" before its dot, and the last component of
// the path "/".
void FormMainTest::emptyGameNameIsSavedAndShownAgain_data()
{
    QTest::addColumn<int>("source");
    QTest::newRow("an archive named .zip") << 0;
    QTest::newRow("the directory list at the root") << 1;
}

void FormMainTest::emptyGameNameIsSavedAndShownAgain()
{
    QFETCH(int, source);
    if (source == 0)
        writeFile(m_state.RomDir + QStringLiteral(".zip"));
    // Gives both rows another game to go to, so that coming back has to read the settings again.
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    QDir::setCurrent(QStringLiteral("/"));
    auto window = openWindow();
    // Moves between the nameless game and MSLUG. With source 0 it changes the row, 0 or 1; with
    // source 1 it changes the source, since the nameless game is then the directory.
    const auto show = [&](bool emptyName) {
        if (source == 0)
            list(*window)->setCurrentRow(emptyName ? 0 : 1);
        else
            button(*window, emptyName ? "Option_Zip(1)" : "Option_Zip(0)")->click();
    };
    show(true);
    if (source == 0)
        QCOMPARE(list(*window)->text(0), QString());
    else
        QCOMPARE(window->findChild<DirListBox*>()->path(), QStringLiteral("/"));
    combo(*window, "ComboVideo")->setCurrentIndex(1);
    button(*window, "Command1")->click();
    QVERIFY2(m_services->messages.shown.isEmpty(),
             qPrintable(m_services->messages.texts().join(QLatin1Char('\n'))));
    // The empty name gives the header "[]". The bytes are compared exactly, including the spelling
    // VSync of this save, where the first run writes Vsync.
    QCOMPARE(readFile(m_state.configFile()),
             QByteArray("[]\r\nVideoMode=1\r\nVSync=0\r\nScanLines=0\r\nFrameSkip=0\r\n"
                        "ForceJoy=0\r\nSkipAnalyse=0\r\n"));

    show(false);
    // MSLUG has no section, so the drop-down falls back to 0; the 1 seen after returning can then
    // come from the file alone.
    QCOMPARE(combo(*window, "ComboVideo")->currentIndex(), 0);
    show(true);
    QCOMPARE(combo(*window, "ComboVideo")->currentIndex(), 1);
}

namespace {

// ROM sets are named with bracketed tags; the game's name keeps them.
const QString bracketedArchive = QStringLiteral("Game (U) [!].zip");
// The name contains a closing bracket, so its header is "[GAME (U) [!]]". Ending the section name
// at the first bracket would give "GAME (U) [!", which is another name.
const QString bracketedGame = QStringLiteral("GAME (U) [!]");

} // namespace

void FormMainTest::bracketedGameNameKeepsItsSettings_data()
{
    // Null and empty differ here: the test writes a file for any value that is not null.
    QTest::addColumn<QByteArray>("writtenElsewhere"); // NEO.INI before the start; null: none
    QTest::addColumn<QString>("saveButton");          // empty: nothing is saved
    QTest::addColumn<bool>("freshConfig");
    QTest::newRow("SAVE PARAMETER FOR SELECTED GAME")
        << QByteArray() << QStringLiteral("Command1") << false;
    QTest::newRow("SAVE ALL") << QByteArray() << QStringLiteral("Button_SaveAll") << false;
    QTest::newRow("SAVE ALL on a new NEO.INI, whole sections")
        << QByteArray() << QStringLiteral("Button_SaveAll") << true;
    // The first header has a comment behind it and has to be recognized. The second lacks one
    // bracket, so it names "GAME (U) [!"; its VideoMode=0 must not reach the game.
    QTest::newRow("a NEO.INI written elsewhere")
        << QByteArray("[GAME (U) [!]] ; written elsewhere\r\nVideoMode=2\r\nVsync=1\r\n"
                      "[GAME (U) [!]\r\nVideoMode=0\r\n")
        << QString() << false;
}

void FormMainTest::bracketedGameNameKeepsItsSettings()
{
    QFETCH(QByteArray, writtenElsewhere);
    QFETCH(QString, saveButton);
    QFETCH(bool, freshConfig);
    writeFile(m_state.RomDir + bracketedArchive);
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    if (!writtenElsewhere.isNull())
        writeFile(m_state.configFile(), writtenElsewhere);
    m_state.FreshConfig = freshConfig;
    // Selects the row first, so the values compared are those the window loads for it. A failed
    // check leaves just this lambda, which is why the test asks for failures further down.
    const auto shows = [&](Form_Main& window, int row, int videoMode, Qt::CheckState vsync) {
        list(window)->setCurrentRow(row);
        QCOMPARE(combo(window, "ComboVideo")->currentIndex(), videoMode);
        QCOMPARE(window.findChild<QCheckBox*>(QStringLiteral("CheckVsync"))->checkState(), vsync);
    };
    // Takes the button's name, so the same steps serve the save of one game and SAVE ALL.
    const auto save = [&](Form_Main& window, int row, int videoMode, Qt::CheckState vsync,
                          const QString& name) {
        list(window)->setCurrentRow(row);
        combo(window, "ComboVideo")->setCurrentIndex(videoMode);
        window.findChild<QCheckBox*>(QStringLiteral("CheckVsync"))->setCheckState(vsync);
        window.findChild<QPushButton*>(name)->click();
    };
    {
        // This window lives in a block of its own and is gone before the second one opens, as
        // between two runs of the program.
        auto window = openWindow();
        QCOMPARE(list(*window)->items(), (QStringList{bracketedGame, QStringLiteral("MSLUG")}));
        if (!saveButton.isEmpty())
            save(*window, 0, 2, Qt::Checked, saveButton);
        // MSLUG gets different values after the bracketed game was saved. Writing one section must
        // not disturb the other, and after SAVE ALL this replaces the 2 that MSLUG had received
        // too.
        save(*window, 1, 1, Qt::Unchecked, QStringLiteral("Command1"));
        QVERIFY2(m_services->messages.shown.isEmpty(),
                 qPrintable(m_services->messages.texts().join(QLatin1Char('\n'))));
        // Going from one game to the other and back shows that each keeps its own values.
        shows(*window, 0, 2, Qt::Checked);
        shows(*window, 1, 1, Qt::Unchecked);
        shows(*window, 0, 2, Qt::Checked);
    }
    // Failures inside the lambdas do not end the test, and the checks below would merely repeat
    // them.
    if (QTest::currentTestFailed())
        return;
    const QByteArray file = readFile(m_state.configFile());
    QVERIFY2(file.startsWith("[GAME (U) [!]]"), file.constData());
    // Exactly one header: a save that did not recognize the existing section would have appended a
    // second one.
    QCOMPARE(file.count("[GAME (U) [!]]"), 1);

    // The next start.
    m_state.FreshConfig = false;
    // FreshConfig was cleared for this opening; left set, it would write defaults over the values
    // just saved.
    auto window = openWindow();
    QCOMPARE(list(*window)->currentRow(), 0);
    QCOMPARE(combo(*window, "ComboVideo")->currentIndex(), 2);
    shows(*window, 1, 1, Qt::Unchecked);
    shows(*window, 0, 2, Qt::Checked);
}

void FormMainTest::bracketedGameNameIsListedShownAndLaunched()
{
    // Listed from the listing kept by the last start, its screenshot found ignoring case, its
    // settings read from a NEO.INI written elsewhere, and its own archive launched.
    const PrivateCacheHome cache;
    // The cache directory is set before the listing is written and before the window looks for it,
    // so both use the same place.
    QVERIFY(cache.isValid());
    writeFile(m_state.RomDir + bracketedArchive);
    QImage screenshot(64, 48, QImage::Format_RGB32);
    screenshot.fill(Qt::red);
    // The name differs from the game's in case and contains brackets, which file name wildcards
    // read as a set of characters. The lookup has to take them literally.
    QVERIFY(screenshot.save(m_state.ScreenshotDir + QStringLiteral("game (u) [!].BMP"), "BMP"));
    writeFile(m_state.configFile(), "[GAME (U) [!]]\r\nVideoMode=2\r\n");
    writeFakeEmulator(m_state.EmulatorDir, m_record);
    // Taken after the archive was written, because adding a file changes the directory's time
    // stamp.
    const FileStamp stamp = FileSystem::directoryStamp(m_state.RomDir);
    const GameListCache kept(GameListCache::defaultFile());
    // Dated TrustedAfterNs after the directory's last change, which is late enough for the read
    // below to accept the listing.
    QVERIFY(kept.write(m_state.RomDir, Emulator::romPattern(), stamp,
                       stamp.changed + FileStamp::TrustedAfterNs, {bracketedArchive}));
    const std::optional<StringBlock> listing =
        kept.read(m_state.RomDir, Emulator::romPattern(), stamp);
    // Checks the preparation itself. If the listing could not be read back, the window would list
    // the directory instead and the test would pass without touching the kept one.
    QVERIFY(listing && listing->size() == 1 && listing->at(0) == bracketedArchive);

    Form_Main window(m_state, m_services->services, nullptr, Form_Main::ListLoading::InBackground);
    window.show();
    // The list is loaded in the background, so the event loop has to run until it arrives.
    QTRY_COMPARE(list(window)->items(), QStringList{bracketedGame});
    QCOMPARE(window.archiveNames(), QStringList{bracketedArchive});
    QCOMPARE(combo(window, "ComboVideo")->currentIndex(), 2);
    auto* imageRoms = window.findChild<ImageBox*>(QStringLiteral("ImageRoms"));
    QCOMPARE(imageRoms->picture().size(), QSize(64, 48));
    QCOMPARE(imageRoms->picture().toImage().pixelColor(10, 10), QColor(Qt::red));

    button(window, "Button_Run")->click();
    QCOMPARE(m_services->launcher.starts.size(), 1);
    // -modex comes from VideoMode=2 in the file written above.
    QCOMPARE(m_services->launcher.starts.first().arguments,
             (QStringList{m_state.RomDir + bracketedArchive, QStringLiteral("-modex")}));
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormMainTest::failedWriteIsReported()
{
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    // A directory where NEO.INI should be: no write can succeed, not even as root.
    QVERIFY(QDir(m_state.AppDir).mkdir(QStringLiteral("NEO.INI")));
    auto window = openWindow();
    button(*window, "Command1")->click();
    button(*window, "Button_SaveAll")->click();
    // One message for each of the two saves: neither stays silent, and SAVE ALL does not report
    // twice.
    QCOMPARE(m_services->messages.shown.size(), 2);
    for (const RecordingMessages::Message& message : m_services->messages.shown) {
        QCOMPARE(message.style, MessageService::Critical);
        // The message names the file and goes on to the reason, which depends on the system and is
        // not compared.
        QVERIFY2(message.text.startsWith(m_state.configFile() +
                                         QStringLiteral(" could not be written: ")),
                 qPrintable(message.text));
    }
}

void FormMainTest::largeListLoads()
{
    // More entries than a 16-bit counter holds.
    for (int i = 0; i < 40000; ++i)
        writeFile(m_state.RomDir + QStringLiteral("g%1.zip").arg(i, 5, 10, QLatin1Char('0')));
    auto window = openWindow();
    // The names are padded to five digits, so they sort in numeric order and the last row, 39999,
    // is G39999. Both the count and that row number lie beyond 32767.
    QCOMPARE(list(*window)->count(), 40000);
    QCOMPARE(list(*window)->text(39999), QStringLiteral("G39999"));
    list(*window)->setCurrentRow(39999);
    QCOMPARE(list(*window)->currentRow(), 39999);
}

void FormMainTest::listReadInTheBackgroundWaitsBehindTheDirectories()
{
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    QVERIFY(QDir(m_state.RomDir).mkdir(QStringLiteral("Metal Slug")));
    writeFile(m_state.configFile(), "[MSLUG]\nVideoMode=1\n[Metal Slug]\nVideoMode=2\n");
    QDir::setCurrent(m_state.RomDir + QStringLiteral("Metal Slug"));
    Form_Main window(m_state, m_services->services, nullptr, Form_Main::ListLoading::InBackground);
    auto* games = window.findChild<ListBox*>(QStringLiteral("ListGame"));
    auto* directories = window.findChild<DirListBox*>(QStringLiteral("DirGame"));
    // Nothing runs the event loop between construction and this click, so the directories are in
    // front before a list delivered through it can arrive.
    window.findChild<QPushButton*>(QStringLiteral("Option_Zip(1)"))->click();
    QTRY_COMPARE(games->count(), 1);

    // The list that arrived late neither took the front nor replaced the directory's game.
    QCOMPARE(m_state.RomSource, ProgramState::RomSources::GameDirectories);
    // Among a widget's children the later ones are drawn on top, so the index tells which list is
    // in front.
    QVERIFY(window.children().indexOf(directories) > window.children().indexOf(games));
    QCOMPARE(window.findChild<QComboBox*>(QStringLiteral("ComboVideo"))->currentIndex(), 2);

    window.findChild<QPushButton*>(QStringLiteral("Option_Zip(0)"))->click();
    // The list that arrived meanwhile has its first game selected once the user returns to it.
    QCOMPARE(games->currentRow(), 0);
    QCOMPARE(window.findChild<QComboBox*>(QStringLiteral("ComboVideo"))->currentIndex(), 1);
}

void FormMainTest::keptListingThatProvesWrongIsReplaced()
{
    // The listing kept from the last start names a game that is gone and misses one that
    // came, with time stamps that vouch for it (as stamps set back by hand would).
    const PrivateCacheHome cache;
    QVERIFY(cache.isValid());
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    writeFile(m_state.RomDir + QStringLiteral("aof.zip"));
    writeFile(m_state.configFile(), "[AOF]\nVideoMode=2\n");
    // Taken once the directory is complete; writing an archive afterwards would change the stamp,
    // and the listing would no longer match it.
    const FileStamp stamp = FileSystem::directoryStamp(m_state.RomDir);
    QVERIFY(GameListCache(GameListCache::defaultFile())
                .write(m_state.RomDir, Emulator::romPattern(), stamp,
                       stamp.changed + FileStamp::TrustedAfterNs,
                       {QStringLiteral("gone.zip"), QStringLiteral("mslug.zip")}));

    Form_Main window(m_state, m_services->services, nullptr, Form_Main::ListLoading::InBackground);
    window.show();
    // The kept listing may be shown first, so this waits until the directory's own list has taken
    // its place.
    QTRY_COMPARE(window.archiveNames(),
                 (QStringList{QStringLiteral("aof.zip"), QStringLiteral("mslug.zip")}));
    QCOMPARE(list(window)->items(), (QStringList{QStringLiteral("AOF"), QStringLiteral("MSLUG")}));
    QCOMPARE(list(window)->currentRow(), 0);
    // AOF was missing from the kept listing, so a 2 shows that the settings were loaded again for
    // the game now in front.
    QCOMPARE(window.findChild<QComboBox*>(QStringLiteral("ComboVideo"))->currentIndex(), 2);
}

void FormMainTest::replacedListKeepsTheSelectedGame_data()
{
    QTest::addColumn<QString>("selected");
    // The row in the directory's list, not in the kept one: mslug.zip moves from 1 to 2 because
    // aof.zip and kof98.zip come before it.
    QTest::addColumn<int>("rowAfter");
    QTest::addColumn<int>("videoModeAfter");
    // The kept listing is gone.zip, mslug.zip, samsho.zip; the directory holds aof.zip,
    // kof98.zip, mslug.zip, SAMSHO.zip.
    QTest::newRow("moved down by games added") << QStringLiteral("mslug.zip") << 2 << 2;
    QTest::newRow("renamed in case") << QStringLiteral("samsho.zip") << 3 << 0;
    // With no match left the selection goes to row 0, aof.zip, and its VideoMode of 1 is shown.
    QTest::newRow("vanished: the first game") << QStringLiteral("gone.zip") << 0 << 1;
}

void FormMainTest::replacedListKeepsTheSelectedGame()
{
    QFETCH(QString, selected);
    QFETCH(int, rowAfter);
    QFETCH(int, videoModeAfter);
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    const QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
    // Runs when the test returns early from a failed check too, and before the cache directory
    // declared above it is removed.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", previousCache); });
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    for (const char* archive : {"aof.zip", "kof98.zip", "mslug.zip", "SAMSHO.zip"})
        writeFile(m_state.RomDir + QString::fromUtf8(archive));
    // The three games have different modes, so the value shown tells which game's settings were
    // loaded.
    writeFile(m_state.configFile(),
              "[AOF]\nVideoMode=1\n[MSLUG]\nVideoMode=2\n[SAMSHO]\nVideoMode=0\n");
    const FileStamp stamp = FileSystem::directoryStamp(m_state.RomDir);
    const QStringList kept = {QStringLiteral("gone.zip"), QStringLiteral("mslug.zip"),
                              QStringLiteral("samsho.zip")};
    QVERIFY(GameListCache(GameListCache::defaultFile())
                .write(m_state.RomDir, Emulator::romPattern(), stamp,
                       stamp.changed + FileStamp::TrustedAfterNs, kept));

    // The user picks a game from the kept listing once it is shown, before the directory's
    // list has arrived.
    struct PickBeforeReplacement final : QObject
    {
        Form_Main* window = nullptr;
        QStringList kept;
        int row = -1;
        bool picked = false;
        // Queued calls reach the window as MetaCall events, and a filter sees an event before the
        // window does. Once the kept names are in place, the row is picked ahead of the next such
        // call, which may bring the replacement.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (!picked && watched == window && event->type() == QEvent::MetaCall &&
                window->archiveNames() == kept) {
                // Set before the row changes, so that events caused by the change cannot pick a
                // second time.
                picked = true;
                window->findChild<ListBox*>(QStringLiteral("ListGame"))->setCurrentRow(row);
            }
            // The event goes on to the window; swallowing it would lose the call it carries.
            return false;
        }
    } pick;
    // Declared after the filter, so the window is destroyed first and the filter is still there as
    // long as the window is.
    Form_Main window(m_state, m_services->services, nullptr, Form_Main::ListLoading::InBackground);
    pick.window = &window;
    pick.kept = kept;
    // The row in the kept listing, such as 1 for mslug.zip; it has to be set before the filter is
    // installed.
    pick.row = int(kept.indexOf(selected));
    window.installEventFilter(&pick);
    QTRY_COMPARE(window.archiveNames(),
                 (QStringList{QStringLiteral("aof.zip"), QStringLiteral("kof98.zip"),
                              QStringLiteral("mslug.zip"), QStringLiteral("SAMSHO.zip")}));
    // Without a pick the window's own choice of row 0 would remain, and the row for the vanished
    // game would pass for the wrong reason.
    QVERIFY(pick.picked);
    QCOMPARE(list(window)->currentRow(), rowAfter);
    QCOMPARE(combo(window, "ComboVideo")->currentIndex(), videoModeAfter);
}

void FormMainTest::changeDirectoryShowsTheNewDirectory()
{
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    const QString newRomDir = m_dir->path() + QStringLiteral("/roms2/");
    QVERIFY(QDir().mkpath(newRomDir));
    writeFile(newRomDir + QStringLiteral("Aof.ZIP"));
    writeFile(newRomDir + QStringLiteral("kof98.zip"));
    writeFile(newRomDir + QStringLiteral(".zip"));
    auto window = openWindow();
    QCOMPARE(list(*window)->items(), QStringList{QStringLiteral("MSLUG")});

    // The path setup dialog is modal: it is answered from the event loop it runs.
    QTimer::singleShot(0, [&] {
        // Runs inside the dialog's own event loop, while the click on Button_Set below has not
        // returned yet.
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        // Sets the path on the label itself, so no file chooser has to be operated.
        dialog->findChild<PathLabel*>(QStringLiteral("Label_PathZipRom"))->setPath(newRomDir);
        dialog->findChild<QPushButton*>(QStringLiteral("Button_Ok"))->click();
    });
    window->findChild<QPushButton*>(QStringLiteral("Button_Set"))->click();

    // click() returns after the dialog is closed, so the new directory and its list can be
    // compared without waiting.
    QCOMPARE(m_state.RomDir, newRomDir);
    QCOMPARE(window->archiveNames(), (QStringList{QStringLiteral(".zip"), QStringLiteral("Aof.ZIP"),
                                                  QStringLiteral("kof98.zip")}));
    QCOMPARE(list(*window)->items(),
             (QStringList{QString(), QStringLiteral("AOF"), QStringLiteral("KOF98")}));
    QCOMPARE(list(*window)->currentRow(), 0);
    // The choice is stored as well, so the next start will find the new directory.
    QCOMPARE(IniStore().ReadIniValue(QStringLiteral("Path"), QStringLiteral("Roms"),
                                     m_state.configFile()),
             newRomDir);
}

void FormMainTest::changeDirectoryWhileTheFirstListIsReadShowsTheNewOne()
{
    // The first list is still being read (or waits to be shown) when a new ROM directory is
    // chosen: its reading is given up, and nothing of it shows up after the new list.
    for (int i = 0; i < 30000; ++i)
        writeFile(m_state.RomDir + QStringLiteral("g%1.zip").arg(i, 5, 10, QLatin1Char('0')));
    const QString newRomDir = m_dir->path() + QStringLiteral("/roms2/");
    QVERIFY(QDir().mkpath(newRomDir));
    writeFile(newRomDir + QStringLiteral("kof98.zip"));
    writeFile(m_state.configFile(), "[KOF98]\nVideoMode=2\n");
    // Starts reading the large directory; the dialog is opened before the test gives that list a
    // chance to be shown.
    Form_Main window(m_state, m_services->services, nullptr, Form_Main::ListLoading::InBackground);
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        dialog->findChild<PathLabel*>(QStringLiteral("Label_PathZipRom"))->setPath(newRomDir);
        dialog->findChild<QPushButton*>(QStringLiteral("Button_Ok"))->click();
    });
    window.findChild<QPushButton*>(QStringLiteral("Button_Set"))->click();

    // Compared without a wait although the window loads in the background: the new list has to be
    // in place when the dialog closes.
    QCOMPARE(window.archiveNames(), QStringList{QStringLiteral("kof98.zip")});
    // Whatever the list thread still had of the first directory has had its time to arrive.
    QTest::qWait(300);
    QCOMPARE(window.archiveNames(), QStringList{QStringLiteral("kof98.zip")});
    QCOMPARE(list(window)->items(), QStringList{QStringLiteral("KOF98")});
    QCOMPARE(list(window)->currentRow(), 0);
    // The settings belong to KOF98 from the new directory; a game of the first one has no section
    // and would show 0.
    QCOMPARE(combo(window, "ComboVideo")->currentIndex(), 2);
}

void FormMainTest::showsTheScreenshot_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("shown");
    QTest::newRow("exact name") << QStringLiteral("MSLUG.bmp") << QByteArray("BMP") << true;
    QTest::newRow("name in lower case") << QStringLiteral("mslug.BMP") << QByteArray("BMP") << true;
    // The contents decide how the file is decoded, not the ending .bmp.
    QTest::newRow("a JPEG under the name")
        << QStringLiteral("MSLUG.bmp") << QByteArray("JPEG") << true;
    // For rows that are no picture format this column doubles as the contents of the file, here
    // seven bytes of text.
    QTest::newRow("damaged") << QStringLiteral("MSLUG.bmp") << QByteArray("garbage") << false;
    QTest::newRow("zero bytes") << QStringLiteral("MSLUG.bmp") << QByteArray() << false;
    QTest::newRow("another game's") << QStringLiteral("AOF.bmp") << QByteArray("BMP") << false;
}

void FormMainTest::showsTheScreenshot()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, format);
    QFETCH(bool, shown);
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    const QString path = m_state.ScreenshotDir + fileName;
    if (format == "BMP" || format == "JPEG") {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path, format.constData()));
    } else {
        writeFile(path, format);
    }
    auto window = openWindow();
    auto* imageRoms = window->findChild<ImageBox*>(QStringLiteral("ImageRoms"));
    auto* imageDefault = window->findChild<ImageBox*>(QStringLiteral("ImageDefault"));
    // Equal cache keys mean that both boxes hold the same pixmap, so the default picture is
    // recognized without comparing pixels.
    const bool isDefault = imageRoms->picture().cacheKey() == imageDefault->picture().cacheKey();
    // No wait comes before this: a small screenshot has to be there as soon as the window is open.
    QCOMPARE(!isDefault, shown);
    if (shown)
        QCOMPARE(imageRoms->picture().size(), QSize(64, 48));
}

void FormMainTest::screenshotDecodedAheadIsShownAsTheFileStillIs_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QSize>("sizeShown"); // empty: the default picture
    QTest::addColumn<QColor>("colourShown");
    QTest::newRow("unchanged") << QStringLiteral("none") << QSize(64, 48) << QColor(Qt::red);
    // Size and colour both change, so a picture decoded from the old file cannot pass for the new
    // one.
    QTest::newRow("replaced since")
        << QStringLiteral("replace") << QSize(32, 24) << QColor(Qt::blue);
    QTest::newRow("removed since") << QStringLiteral("remove") << QSize() << QColor();
}

void FormMainTest::screenshotDecodedAheadIsShownAsTheFileStillIs()
{
    // The screenshot of the game below the one shown is decoded ahead; a step down shows the
    // file as it is by then.
    QFETCH(QString, change);
    QFETCH(QSize, sizeShown);
    QFETCH(QColor, colourShown);
    writeFile(m_state.RomDir + QStringLiteral("aof.zip"));
    writeFile(m_state.RomDir + QStringLiteral("kof98.zip"));
    const QString path = m_state.ScreenshotDir + QStringLiteral("KOF98.bmp");
    // Overwrites the file under the same name, so the window gets no hint from the name that the
    // picture has changed.
    const auto writePicture = [&](QSize size, Qt::GlobalColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(path, "BMP"));
    };
    writePicture({64, 48}, Qt::red);
    auto window = openWindow();
    QCOMPARE(list(*window)->currentRow(), 0);
    QTest::qWait(100); // time enough to decode it ahead
    if (change == QLatin1String("replace"))
        writePicture({32, 24}, Qt::blue);
    else if (change == QLatin1String("remove"))
        QVERIFY(QFile::remove(path));

    // Moves the way a user does, by key, to KOF98, whose screenshot is the one below the game
    // shown.
    sendKey(list(*window), Qt::Key_Down);
    QCOMPARE(list(*window)->currentRow(), 1);
    auto* imageRoms = window->findChild<ImageBox*>(QStringLiteral("ImageRoms"));
    auto* imageDefault = window->findChild<ImageBox*>(QStringLiteral("ImageDefault"));
    const QPixmap shown = imageRoms->picture();
    if (sizeShown.isEmpty()) {
        // With the file gone, the picture decoded ahead has to be dropped and the default shown in
        // its place.
        QCOMPARE(shown.cacheKey(), imageDefault->picture().cacheKey());
        return;
    }
    QCOMPARE(shown.size(), sizeShown);
    QCOMPARE(shown.toImage().pixelColor(0, 0), colourShown);
}

void FormMainTest::largeScreenshotNeverStallsTheList()
{
    writeFile(m_state.RomDir + QStringLiteral("big.zip"));
    writeFile(m_state.RomDir + QStringLiteral("small.zip"));
    // Far larger than the other screenshot of 32 by 24, so the size alone tells which picture is
    // shown.
    QImage big(2400, 1200, QImage::Format_RGB32);
    big.fill(Qt::blue);
    QVERIFY(big.save(m_state.ScreenshotDir + QStringLiteral("BIG.bmp"), "BMP"));
    QImage small(32, 24, QImage::Format_RGB32);
    small.fill(Qt::green);
    QVERIFY(small.save(m_state.ScreenshotDir + QStringLiteral("SMALL.bmp"), "BMP"));

    auto window = openWindow();
    auto* imageRoms = window->findChild<ImageBox*>(QStringLiteral("ImageRoms"));
    // BIG is shown first: the default picture stands in until the decode is done.
    QTRY_COMPARE(imageRoms->picture().size(), QSize(2400, 1200));

    // Moving on before a large picture is ready never lets it replace the next game's.
    list(*window)->setCurrentRow(0);
    list(*window)->setCurrentRow(1);
    // Compared at once: the small picture appears without waiting for a decode to finish.
    QCOMPARE(imageRoms->picture().size(), QSize(32, 24));
    // Gives a large picture still on its way the time to arrive, so the check after it would
    // notice a late replacement.
    QTest::qWait(300);
    QCOMPARE(imageRoms->picture().size(), QSize(32, 24));
}

void FormMainTest::closeRequestIsExit()
{
    writeFile(m_state.RomDir + QStringLiteral("mslug.zip"));
    writeFakeEmulator(m_state.EmulatorDir, m_record);
    Form_Main window(m_state, m_services->services);
    bool openAfterEscape = false;
    bool accepted = false;
    // Queued before exec() and run by its event loop. The window is the timer's context, so the
    // call is dropped if the window is gone.
    QTimer::singleShot(0, &window, [&] {
        // Escape closes an ordinary dialog, but this window has to stay open; its visibility is
        // noted before the close request changes it.
        QTest::keyClick(&window, Qt::Key_Escape);
        openAfterEscape = window.isVisible();
        accepted = sendCloseRequest(&window);
    });
    // A window that ignored the request would keep the test waiting: its own exit ends it.
    QTimer::singleShot(3000, &window, [&] { button(window, "Button_Exit")->click(); });
    // exec() returns once the window has closed. Had the timer above ended it instead, accepted
    // would still show whether the request itself was taken.
    QCOMPARE(window.exec(), 0);
    QVERIFY(openAfterEscape);
    QVERIFY(accepted);
    QVERIFY(m_services->messages.shown.isEmpty());
    // Closing the window must not be taken for a key that launches, and it saves nothing either.
    QVERIFY(!QFile::exists(m_record));
    QVERIFY(!QFile::exists(m_state.configFile()));
}

// Supplies main(), which runs the slots of the class. The moc output is included below because the
// class is defined in a source file and not in a header; without it the meta-object of the class
// would be missing at link time.
QTEST_MAIN(FormMainTest)
#include "form_main_test.moc"
