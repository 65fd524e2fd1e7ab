// "Make a desktop entry" of the game list's menu: the entry and its icon in the user's data
// folder, named after the game's title, its command starting the game, its icon the
// screenshot made small; a second time replaces both.
#include "common/program_state.h"
#include "controls/gui/list_box.h"
#include "games/desktop_entry.h"
#include "games/gui/desktop_entries.h"
#include "games/gui/form_main.h"
#include "test_files.h"
#include "test_installation.h"
#include "test_services.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

class DesktopEntriesTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before every data row, so each row gets its own folder, installation and
    // services, and nothing made for one row can satisfy the next.
    void init();

    void menuMakesTheEntryOfTheGame_data();
    void menuMakesTheEntryOfTheGame();

private:
    // Opens the game list's menu on the row with the right button and chooses the item.
    QStringList chooseFromMenu(Form_Main& window, int row, const QString& item);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServices> m_services;
    ProgramState m_state;
    // Ends with a slash. It is both the value of XDG_DATA_HOME and the base given to
    // DesktopEntry's path functions, and the two must agree for the test to find the files.
    QString m_data;
};

void DesktopEntriesTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    makeInstallation(m_dir->path() + QLatin1Char('/'), m_state);
    m_services = std::make_unique<TestServices>();
    m_data = m_dir->path() + u"/data/"_s;
    // Set before a window exists, so that what the menu item writes lands in the temporary folder
    // and not in the data folder of whoever runs the test.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
}

QStringList DesktopEntriesTest::chooseFromMenu(Form_Main& window, int row, const QString& item)
{
    auto* games = window.findChild<ListBox*>(u"ListGame"_s);
    QStringList items;
    // Armed before the event is sent, because the menu runs its own event loop and sendEvent
    // returns once it has closed. That is also why the locals can be captured by reference.
    // Without a popup the list stays empty, which the caller reports as a missing item.
    QTimer::singleShot(50, &window, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            items << action->text();
            if (action->text() == item)
                action->trigger();
        }
        menu->close();
    });
    // visualRect gives viewport coordinates, so the event goes to the viewport and its global
    // position is mapped from there too.
    const QPoint at = games->visualRect(games->model()->index(row, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, games->viewport()->mapToGlobal(at));
    QApplication::sendEvent(games->viewport(), &event);
    return items;
}

void DesktopEntriesTest::menuMakesTheEntryOfTheGame_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QSize>("screenshot"); // none when empty
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QSize>("icon");

    QTest::newRow("a known set with a large screenshot")
        << u"mslug.zip"_s << QSize(1000, 700) << u"Metal Slug - Super Vehicle-001"_s
        << u"1996, Nazca"_s << QSize(256, 256);
    // The icon is a square on the picture's longer side: 160 x 112 gives 160 x 160, while 1000 x
    // 700 is first brought down to 256 wide.
    QTest::newRow("a small screenshot stays small")
        << u"mslug.zip"_s << QSize(160, 112) << u"Metal Slug - Super Vehicle-001"_s
        << u"1996, Nazca"_s << QSize(160, 160);
    QTest::newRow("an unknown set without a screenshot: the program's icon")
        << u"My Set.zip"_s << QSize() << u"MY SET"_s << QString() << QSize(256, 256);
}

void DesktopEntriesTest::menuMakesTheEntryOfTheGame()
{
    QFETCH(QString, archive);
    QFETCH(QSize, screenshot);
    QFETCH(QString, name);
    QFETCH(QString, comment);
    QFETCH(QSize, icon);
    writeFile(m_state.RomDir + archive, "ROM");
    // The files are named after the set and not the title, so the known rows need MSLUG here. In
    // the unknown row title and set are the same text.
    const QString set = name == u"MY SET"_s ? name : u"MSLUG"_s;
    if (screenshot.isValid()) {
        QImage picture(screenshot, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(m_state.ScreenshotDir + set.toLower() + u".bmp"_s, "BMP"));
    }
    Form_Main window(m_state, m_services->services);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Twice: the second replaces the first.
    for (int time = 0; time < 2; ++time) {
        const QStringList items = chooseFromMenu(window, 0, u"Make a desktop entry"_s);
        QVERIFY2(items.contains(u"Make a desktop entry"_s), qPrintable(items.join(u", "_s)));
    }
    const QString entry = DesktopEntry::entryPath(m_data, set);
    // One message for each of the two runs, so replacing an entry is reported like making it.
    QCOMPARE(m_services->messages.shown.size(), 2);
    QCOMPARE(m_services->messages.shown.last().style, MessageService::Information);
    QVERIFY2(m_services->messages.texts().last().contains(entry),
             qPrintable(m_services->messages.texts().last()));

    const QString iconPath = DesktopEntry::iconPath(m_data, set);
    QString expected = u"[Desktop Entry]\nType=Application\nVersion=1.0\nName="_s + name + u'\n';
    if (!comment.isEmpty())
        expected += u"Comment="_s + comment + u'\n';
    // The set goes through execArgument because it can hold a space, as MY SET does.
    expected += u"Exec="_s +
                QStringList{DesktopEntry::execArgument(DesktopEntries::programName()), u"--play"_s,
                            DesktopEntry::execArgument(set)}
                    .join(u' ') +
                u"\nIcon="_s + iconPath + u"\nTerminal=false\nCategories=Game;\n"_s;
    QCOMPARE(QString::fromUtf8(readFile(entry)), expected);
    const QImage made(iconPath, "PNG");
    QCOMPARE(made.size(), icon);
    // The centre is looked at because a picture wider than high leaves parts of the square icon
    // uncovered.
    if (screenshot.isValid())
        QCOMPARE(made.pixelColor(icon.width() / 2, icon.height() / 2), QColor(Qt::red));
}

QTEST_MAIN(DesktopEntriesTest)
#include "desktop_entries_test.moc"
