// The main window's favourites and what was played, through the window: the mark from the key,
// the menu and the pad, the menu's lists, the next favourite, and the plays of a stand-in.
#include "common/program_state.h"
#include "controls/gui/list_box.h"
#include "games/favourites.h"
#include "games/gui/form_main.h"
#include "games/play_history.h"
#include "launch/play_journal.h"
#include "pad/pad_action.h"
#include "test_files.h"
#include "test_installation.h"
#include "test_processes.h"
#include "test_services.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

enum class Way
{
    Key,
    Menu,
    Pad
};

// The archives; the list shows their set names, in capitals.
const QStringList Archives = {QStringLiteral("alpha"), QStringLiteral("Beta"),
                              QStringLiteral("gamma"), QStringLiteral("mslug")};
// The tests address games by their place in this list: ALPHA is row 0, BETA 1, GAMMA 2 and MSLUG
// 3.
const QStringList Games = {QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("GAMMA"),
                           QStringLiteral("MSLUG")};

// XDG_DATA_HOME, XDG_STATE_HOME and XDG_CACHE_HOME in a folder of the test's own while it lives.
class PrivateHomes
{
public:
    // Each variable gets a folder named after itself below root, which must end with a slash. The
    // old value is noted before it is overwritten; the folders themselves are not made here.
    explicit PrivateHomes(const QString& root)
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            m_previous.append({name, qgetenv(name)});
            qputenv(name, QFile::encodeName(root + QString::fromLatin1(name)));
        }
    }
    // A variable that was not set before comes back as an empty one, which the XDG rules treat the
    // same way.
    ~PrivateHomes()
    {
        for (const auto& [name, value] : m_previous)
            qputenv(name, value);
    }

private:
    // The names are string literals, so keeping bare pointers to them is enough.
    QList<std::pair<const char*, QByteArray>> m_previous;
};

} // namespace

class FormMainPlaysTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // QtTest calls this after every data row, also after a failed one, so the environment is put
    // back in each case.
    void cleanup();

    void markAndUnmark_data();
    void markAndUnmark();
    void saveForAllGamesWritesTheSameWithFavourites();
    void menuListsSelectTheirGame_data();
    void menuListsSelectTheirGame();
    void nextFavouriteWraps();
    void playOfAStandIn_data();
    void playOfAStandIn();
    void gameStillRunningWhenTheWindowEndsGetsItsTime();

private:
    // The window shown, its favourites and history read.
    std::unique_ptr<Form_Main> openWindow(Services& services);
    ListBox* list(Form_Main& window)
    {
        return window.findChild<ListBox*>(QStringLiteral("ListGame"));
    }
    void sendKey(QWidget* target, int key);
    // Opens the game list's menu with the Menu key and calls choose with it while it is open.
    void withMenu(Form_Main& window, const std::function<void(QMenu*)>& choose);
    void writeStandIn(const QByteArray& script);

    // Declared before the homes that point into it, so that on destruction the folder goes after
    // them.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PrivateHomes> m_homes;
    std::unique_ptr<TestServices> m_services;
    ProgramState m_state;
    QString m_startDirectory;
};

void FormMainPlaysTest::init()
{
    m_startDirectory = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString root = m_dir->path() + QLatin1Char('/');
    // The former object must be gone by now, which cleanup sees to. Otherwise the new one would
    // set the variables first, and the old one, destroyed by this assignment, would then put its
    // own earlier values over them.
    m_homes = std::make_unique<PrivateHomes>(root);
    makeInstallation(root, m_state);
    for (const QString& game : Archives)
        writeFile(m_state.RomDir + game + QStringLiteral(".zip"));
    // The one game section gives the settings file something to keep when the settings are saved
    // for all games.
    writeFile(m_state.configFile(), "[Path]\r\nNeoGeo=" + QFile::encodeName(m_state.EmulatorDir) +
                                        "\r\n[mslug]\r\nVideo=1\r\n");
    m_services = std::make_unique<TestServices>();
}

void FormMainPlaysTest::cleanup()
{
    // Back to where the test began, so that the next one does not start in a temporary folder that
    // is about to be removed.
    QDir::setCurrent(m_startDirectory);
    m_homes.reset();
}

std::unique_ptr<Form_Main> FormMainPlaysTest::openWindow(Services& services)
{
    auto window = std::make_unique<Form_Main>(m_state, services);
    // Created before the window is shown, so that a reading that finishes early is noted too.
    QSignalSpy read(window.get(), &Form_Main::playsRead);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    // wait looks only for a signal still to come, so one that has already arrived is asked for
    // first. After ten seconds without it the caller gets a null pointer, which it has to check.
    if (read.isEmpty() && !read.wait(10000))
        return nullptr;
    return window;
}

void FormMainPlaysTest::sendKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void FormMainPlaysTest::withMenu(Form_Main& window, const std::function<void(QMenu*)>& choose)
{
    bool opened = false;
    // With no delay the timer fires as soon as the menu's own event loop runs. sendKey below
    // returns after that loop has ended, so the captured locals are still there.
    QTimer::singleShot(0, &window, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        opened = true;
        // A failed QVERIFY in choose leaves only choose, so the menu is still closed and the test
        // does not hang in its loop.
        choose(menu);
        menu->close();
    });
    // A menu closed before leaves the window inactive on the offscreen platform.
    QApplication::setActiveWindow(&window);
    sendKey(list(window), Qt::Key_Menu);
    // This too returns from the helper alone: the failure is recorded, but the calling test goes
    // on.
    QVERIFY2(opened, "the game list's menu did not open");
}

void FormMainPlaysTest::writeStandIn(const QByteArray& script)
{
    // Takes the emulator's place under its own file name, as a script that may be executed.
    writeFile(m_state.EmulatorDir + QStringLiteral("NeoRage.exe"), "#!/bin/sh\n" + script,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void FormMainPlaysTest::markAndUnmark_data()
{
    QTest::addColumn<Way>("way");
    QTest::newRow("the key Insert") << Way::Key;
    QTest::newRow("the menu") << Way::Menu;
    QTest::newRow("the pad's Y") << Way::Pad;
}

void FormMainPlaysTest::markAndUnmark()
{
    QFETCH(Way, way);
    const std::unique_ptr<Form_Main> window = openWindow(m_services->services);
    QVERIFY(window);
    ListBox* games = list(*window);
    games->setCurrentRow(1);
    const QModelIndex beta = games->model()->index(1, 0);
    const QRect rowArea = games->visualRect(beta);
    // Taken with the row already selected, so that the mark is the difference between this picture
    // and the later one, not the selection.
    const QImage plain = games->viewport()->grab(rowArea).toImage();
    // One action for both directions: the first call marks the game and the second takes the mark
    // away.
    const auto toggle = [&] {
        switch (way) {
        case Way::Key:
            sendKey(games, Qt::Key_Insert);
            break;
        case Way::Pad:
            window->padPressed(PadAction::Mark);
            break;
        case Way::Menu:
            withMenu(*window, [](QMenu* menu) {
                QAction* mark = menu->findChild<QAction*>(QStringLiteral("MarkFavourite"));
                QVERIFY(mark);
                mark->trigger();
            });
            break;
        }
    };

    toggle();
    // Marking must not move the selection, and the row above must stay unmarked.
    QCOMPARE(games->currentRow(), 1);
    QCOMPARE(beta.data(ListBoxModel::MarksRole).value<ListBoxModel::RowMarks>(),
             ListBoxModel::RowMarks(ListBoxModel::Favourite));
    QCOMPARE(
        games->model()->index(0, 0).data(ListBoxModel::MarksRole).value<ListBoxModel::RowMarks>(),
        ListBoxModel::RowMarks(ListBoxModel::NoMark));
    // Drawn, the row's text, the list's order and its type-ahead as they were.
    QVERIFY(games->viewport()->grab(rowArea).toImage() != plain);
    QCOMPARE(beta.data(Qt::DisplayRole).toString(), QStringLiteral("BETA"));
    QCOMPARE(games->items(), Games);
    // BETA is still found in its place and the letter g leads to GAMMA, row 2, which would fail if
    // the mark were part of the texts or changed the order.
    games->keyboardSearch(QStringLiteral("g"));
    QCOMPARE(games->currentRow(), 2);
    // The whole file is compared: the heading line, then one line for each marked game. After the
    // second toggle the heading alone remains.
    QCOMPARE(readFile(Favourites::defaultFile()), QByteArray("vantrel favourites 1\nBETA\n"));
    QVERIFY(Favourites::load(Favourites::defaultFile(), nullptr).contains(u"BETA"));

    // The search moved the selection to GAMMA; without going back the second toggle would mark
    // that game instead of clearing BETA.
    games->setCurrentRow(1);
    // The checked state belongs to the menu item, so it is looked at only in the row that uses the
    // menu.
    if (way == Way::Menu) {
        withMenu(*window, [](QMenu* menu) {
            QVERIFY(menu->findChild<QAction*>(QStringLiteral("MarkFavourite"))->isChecked());
        });
    }
    toggle();
    QCOMPARE(beta.data(ListBoxModel::MarksRole).value<ListBoxModel::RowMarks>(),
             ListBoxModel::RowMarks(ListBoxModel::NoMark));
    QCOMPARE(readFile(Favourites::defaultFile()), QByteArray("vantrel favourites 1\n"));
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormMainPlaysTest::saveForAllGamesWritesTheSameWithFavourites()
{
    const QByteArray before = readFile(m_state.configFile());
    QByteArray written[2];
    // The order matters: the favourites are kept in the test's data folder, so the run without
    // them has to come first.
    for (const bool withFavourites : {false, true}) {
        // The save of the first run changed this file, so both runs are given the same starting
        // text.
        writeFile(m_state.configFile(), before);
        const std::unique_ptr<Form_Main> window = openWindow(m_services->services);
        QVERIFY(window);
        if (withFavourites) {
            for (int row : {0, 3}) {
                list(*window)->setCurrentRow(row);
                sendKey(list(*window), Qt::Key_Insert);
            }
            QCOMPARE(Favourites::load(Favourites::defaultFile(), nullptr).size(), qsizetype(2));
        }
        // The same game is selected in both runs, whichever rows were marked before, so the
        // favourites are the only difference.
        list(*window)->setCurrentRow(2);
        window->findChild<QPushButton*>(QStringLiteral("Button_SaveAll"))->click();
        // The bool serves as the index: 0 without favourites, 1 with them.
        written[withFavourites] = readFile(m_state.configFile());
    }
    // If neither save wrote anything, the two results would be equal as well; this rules that out.
    QVERIFY(written[0] != before);
    QCOMPARE(written[1], written[0]);
}

void FormMainPlaysTest::menuListsSelectTheirGame_data()
{
    QTest::addColumn<QString>("menuName");
    QTest::addColumn<QStringList>("items");
    // The position in the submenu of the item to choose, followed by the list row it must select.
    // In the first case item 1 is Metal Slug, which is MSLUG in row 3; in the second it is ALPHA
    // in row 0.
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("row");
    // The marked games by title (mslug has one in the program's table), the one gone from the
    // ROM folder left out; the games played, the last first, the one gone kept.
    QTest::newRow("Favourites") << QStringLiteral("FavouritesMenu")
                                << QStringList{QStringLiteral("GAMMA"),
                                               QStringLiteral("Metal Slug - Super Vehicle-001")}
                                << 1 << 3;
    QTest::newRow("Recently played")
        << QStringLiteral("RecentMenu")
        << QStringList{QStringLiteral("gone"), QStringLiteral("ALPHA"), QStringLiteral("gamma")}
        << 1 << 0;
}

void FormMainPlaysTest::menuListsSelectTheirGame()
{
    QFETCH(QString, menuName);
    QFETCH(QStringList, items);
    QFETCH(int, chosen);
    QFETCH(int, row);
    Favourites favourites;
    // Mixed case on purpose: gamma has to be matched with the row GAMMA, and gone has no archive
    // in the ROM folder.
    for (const char* game : {"MSLUG", "gamma", "gone"})
        favourites.mark(QString::fromLatin1(game), true);
    QVERIFY(favourites.save(Favourites::defaultFile()).written);
    const QString journal = PlayJournal::defaultFile();
    QVERIFY(QDir().mkpath(QFileInfo(journal).absolutePath()));
    QByteArray lines;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    int id = 0;
    for (const char* game : {"gamma", "ALPHA", "gone"}) {
        ++id;
        // The prefix comes from PlayJournal itself, so the test does not repeat that part of the
        // format. Each play begins a second after the one before: gamma 99, ALPHA 98 and gone 97
        // seconds ago, which makes gone the latest.
        lines += PlayJournal::recordPrefix(QByteArray::number(id), std::chrono::seconds(5),
                                           QString::fromLatin1(game)) +
                 ' ' + QByteArray::number(now - 100000 + id * 1000) + ' ' +
                 QByteArray::number(now - 90000 + id * 1000) + " exit 0 0\n";
    }
    writeFile(journal, lines);

    const std::unique_ptr<Form_Main> window = openWindow(m_services->services);
    QVERIFY(window);
    // BETA is in neither submenu, so the selection has to move for the test to pass.
    list(*window)->setCurrentRow(1);
    QStringList shown;
    withMenu(*window, [&](QMenu* menu) {
        auto* submenu = menu->findChild<QMenu*>(menuName);
        QVERIFY(submenu);
        for (QAction* action : submenu->actions())
            shown << action->text();
        // With too few items nothing is triggered, and the comparison of the lists below reports
        // what was shown.
        if (chosen < submenu->actions().size())
            submenu->actions().at(chosen)->trigger();
    });
    QCOMPARE(shown, items);
    QCOMPARE(list(*window)->currentRow(), row);
    QCOMPARE(list(*window)->items(), Games);
}

void FormMainPlaysTest::nextFavouriteWraps()
{
    Favourites favourites;
    favourites.mark(QStringLiteral("ALPHA"), true);
    favourites.mark(QStringLiteral("gamma"), true);
    QVERIFY(favourites.save(Favourites::defaultFile()).written);
    const std::unique_ptr<Form_Main> window = openWindow(m_services->services);
    QVERIFY(window);
    ListBox* games = list(*window);
    games->setCurrentRow(1);
    QList<int> rows;
    for (int press = 0; press < 3; ++press) {
        sendKey(games, Qt::Key_F3);
        rows << games->currentRow();
    }
    // From BETA in row 1 the next favourite is GAMMA in row 2. Nothing marked follows it, so the
    // search goes on from the top to ALPHA in row 0, and then to row 2 again.
    QCOMPARE(rows, (QList<int>{2, 0, 2}));
}

void FormMainPlaysTest::playOfAStandIn_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<qint64>("plays");
    QTest::newRow("runs 2 s and exits 0") << QByteArray("sleep 2\nexit 0\n") << qint64(1);
    QTest::newRow("fails at once") << QByteArray("echo broken\nexit 1\n") << qint64(0);
}

void FormMainPlaysTest::playOfAStandIn()
{
    QFETCH(QByteArray, script);
    QFETCH(qint64, plays);
    writeStandIn(script);
    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    const std::unique_ptr<Form_Main> window = openWindow(services);
    QVERIFY(window);
    ListBox* games = list(*window);
    games->setCurrentRow(3);
    // Made after openWindow has waited for the first reading, so it catches the one that follows
    // the game's end.
    QSignalSpy read(window.get(), &Form_Main::playsRead);
    window->findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
    QCOMPARE(launcher.processIds.size(), 1);
    // Counted from the start on, without time until it ends.
    QCOMPARE(window->playsOf(u"MSLUG").plays, qint64(1));
    // In the failing case this is where the count goes back from 1 to 0.
    QVERIFY(read.wait(20000));
    const PlayHistory::Entry played = window->playsOf(u"mslug");
    QCOMPARE(played.plays, plays);
    // A normal end is silent; the failed start gives one message.
    QCOMPARE(m_services->messages.shown.size(), plays == 1 ? 0 : 1);
    const QString description = games->model()->index(3, 0).data(Qt::ToolTipRole).toString();
    if (plays == 1) {
        // The script sleeps for 2000 ms; the lower bound leaves 100 ms for inexact timing, the
        // upper one catches a wrong unit or start time.
        QVERIFY2(played.playedMs >= 1900 && played.playedMs < 60000,
                 qPrintable(QString::number(played.playedMs)));
        // Whole seconds, rounded down: 2040 ms is shown as 2 s. The date is written in the C
        // locale, so the language of the system does not matter.
        QVERIFY2(description.endsWith(QStringLiteral("\nplayed once, %1 s in all, last on %2")
                                          .arg(played.playedMs / 1000)
                                          .arg(QLocale::c().toString(
                                              QDate::currentDate(), QStringLiteral("d MMM yyyy")))),
                 qPrintable(description));
        QCOMPARE(games->model()->index(3, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 description);
    } else {
        QVERIFY2(!description.contains(QStringLiteral("played")), qPrintable(description));
    }
    // Kept: the next window reads the same.
    const std::unique_ptr<Form_Main> next = openWindow(services);
    QVERIFY(next);
    QCOMPARE(next->playsOf(u"mslug").plays, plays);
}

void FormMainPlaysTest::gameStillRunningWhenTheWindowEndsGetsItsTime()
{
    writeStandIn("sleep 2\nexit 0\n");
    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    {
        // The inner block destroys the window while the script is still sleeping, so its end
        // happens with no window there to see it.
        const std::unique_ptr<Form_Main> window = openWindow(services);
        QVERIFY(window);
        list(*window)->setCurrentRow(0);
        window->findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
        QCOMPARE(launcher.processIds.size(), 1);
    }
    // The process is waited for by its id, since no window is left whose signal could tell.
    QVERIFY(waitForProcessEnd(launcher.processIds.first(), 20000));
    // The watcher writes its line just after the game's end.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(PlayJournal::defaultFile()).size() > 0, 10000);
    // A new window, which can know of the play only through the journal.
    const std::unique_ptr<Form_Main> window = openWindow(services);
    QVERIFY(window);
    const PlayHistory::Entry played = window->playsOf(u"alpha");
    QCOMPARE(played.plays, qint64(1));
    // The time covers the whole run and not just the moment until the window was closed, which
    // would be far below 1900 ms.
    QVERIFY2(played.playedMs >= 1900 && played.playedMs < 60000,
             qPrintable(QString::number(played.playedMs)));
    QVERIFY(list(*window)
                ->model()
                ->index(0, 0)
                .data(Qt::ToolTipRole)
                .toString()
                .contains(QStringLiteral("played once, ")));
    QVERIFY(m_services->messages.shown.isEmpty());
}

QTEST_MAIN(FormMainPlaysTest)
#include "form_main_plays_test.moc"
