// Games by their titles and screenshots as packs come, through the main window: the list's
// tooltips and row texts, the player's DATs, and the pictures a game without its own BMP shows.

#include "common/program_state.h"
#include "controls/gui/controls.h"
#include "controls/gui/file_list_box.h"
#include "controls/gui/list_box.h"
#include "games/gui/form_main.h"
#include "modal_dialogs.h"
#include "picker/gui/form_dir.h"
#include "test_files.h"
#include "test_installation.h"
#include "test_services.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

QByteArray dat(const QByteArray& sets)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management "
           "Datafile//EN\" \"http://www.logiqx.com/Dats/datafile.dtd\">\n<datafile>\n" +
           sets + "</datafile>\n";
}

// Builds one entry ending in a newline, so entries can be joined with + and passed to dat(). The
// texts go in unescaped: a title or maker with & or < would make the DAT malformed.
QByteArray datSet(const char* name, const char* title, const char* year, const char* maker)
{
    return QByteArray("<game name=\"") + name + "\"><description>" + title +
           "</description><year>" + year + "</year><manufacturer>" + maker +
           "</manufacturer></game>\n";
}

// The title MSLUGX gets when no DAT names it. It must stay defined before mslugxDescription, which
// is built from it: constants of one source file are initialized from top to bottom.
const QString mslugxTitle =
    QStringLiteral("Metal Slug X - Super Vehicle-001 (NGM-2500 ~ NGH-2500)");
// Tooltips put year and maker after the title, as "title (year, maker)"; row texts leave both out.
const QString mslugxDescription = mslugxTitle + QStringLiteral(" (1999, SNK)");

} // namespace

// Qt Test runs the private slots as tests, with init() before each one and again before each data
// row; a slot ending in _data supplies the rows of its namesake. Helpers stay under plain private
// so that they are not run as tests. A test first writes its DATs or pictures and the config, then
// calls openWindow(), then checks the window.
class FormMainTitlesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void knownSetShowsItsTitleInTheTooltip();
    void showTitlesShowsNameAndTitleAndSavesTheSame_data();
    void showTitlesShowsNameAndTitleAndSavesTheSame();
    void userDatsOverrideTheTable();
    void badDatIsSkippedWithItsMessage_data();
    void badDatIsSkippedWithItsMessage();
    void screenshotsAsPacksCome_data();
    void screenshotsAsPacksCome();
    void selectImageStillRenamesToBmp_data();
    void selectImageStillRenamesToBmp();

private:
    // The window on the archives of games, once it has read the titles.
    std::unique_ptr<Form_Main> openWindow(const QStringList& games);
    void writeConfig(const QByteArray& extraPathKeys);
    ListBox* list(Form_Main& window)
    {
        return window.findChild<ListBox*>(QStringLiteral("ListGame"));
    }
    // The match is exact, so the game is given in capitals as the list shows it. A game not in the
    // list gives -1, which leads to an invalid model index.
    int row(Form_Main& window, const QString& game)
    {
        return int(list(window)->items().indexOf(game));
    }
    QString tooltip(Form_Main& window, const QString& game);
    void writePicture(const QString& name, QSize size);

    // Replaced by init(), which deletes the previous directory with everything in it, so no
    // archive, DAT or picture carries over to the next row.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Holds the messages the window reports. It has to outlive the window made with it, which
    // holds because every test keeps its window in a local variable.
    std::unique_ptr<TestServices> m_services;
    ProgramState m_state;
};

void FormMainTitlesTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString root = m_dir->path() + QLatin1Char('/');
    makeInstallation(root, m_state);
    // Holds the DATs that are named in NEO.INI, apart from those found by looking through the ROM
    // directory.
    QVERIFY(QDir(root).mkdir(QStringLiteral("dats")));
    m_services = std::make_unique<TestServices>();
}

// The extra keys land at the end of [Path], before [MSLUGX] opens. They must therefore be empty or
// end in a line break, or the next section header would run into the last value.
void FormMainTitlesTest::writeConfig(const QByteArray& extraPathKeys)
{
    writeFile(m_state.configFile(), "[Path]\r\nNeoGeo=" + m_state.EmulatorDir.toUtf8() +
                                        "\r\nRoms=" + m_state.RomDir.toUtf8() +
                                        "\r\nBmp=" + m_state.ScreenshotDir.toUtf8() + "\r\n" +
                                        extraPathKeys + "[MSLUGX]\r\nVideoMode=1\r\n");
}

std::unique_ptr<Form_Main> FormMainTitlesTest::openWindow(const QStringList& games)
{
    // Archives are named in small letters, mslugx.zip for MSLUGX, while the list is expected to
    // show capitals.
    for (const QString& game : games)
        writeFile(m_state.RomDir + game.toLower() + QStringLiteral(".zip"));
    auto window = std::make_unique<Form_Main>(m_state, m_services->services);
    // Titles arrive after the window is shown, so wait() runs the event loop until the signal
    // comes. After 10 seconds without it the result is null, which callers must check before using
    // the window.
    QSignalSpy read(window.get(), &Form_Main::titlesRead);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    if (!read.wait(10000))
        return nullptr;
    return window;
}

// The tooltip a pointer resting on the game's row brings up.
QString FormMainTitlesTest::tooltip(Form_Main& window, const QString& game)
{
    ListBox* games = list(window);
    const QModelIndex index = games->model()->index(row(window, game), 0);
    // A row outside the visible part has no place in the viewport to point at, so it is scrolled
    // into view before its rectangle is taken.
    games->scrollTo(index);
    const QPoint at = games->visualRect(index).center();
    QHelpEvent event(QEvent::ToolTip, at, games->viewport()->mapToGlobal(at));
    // Sent straight to the viewport, the event needs neither a real pointer nor the usual delay
    // before a tooltip appears.
    QApplication::sendEvent(games->viewport(), &event);
    // A row without a tooltip hides the one shown, and leaves its text behind.
    return event.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
}

void FormMainTitlesTest::writePicture(const QString& name, QSize size)
{
    // All pictures share one colour; only the size tells them apart, and it survives JPEG's lossy
    // compression.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = m_state.ScreenshotDir + name;
    // Only the part after the last dot counts, in small letters: "Chosen.JPEG" gives "jpeg" and is
    // saved as JPEG.
    const QByteArray suffix = name.section(QLatin1Char('.'), -1).toLower().toLatin1();
    // Qt writes no GIF: a PNG stands in, read by its contents as any screenshot is.
    const char* format = suffix == "jpeg" || suffix == "jpg" ? "JPEG"
                         : suffix == "bmp"                   ? "BMP"
                                                             : "PNG";
    QVERIFY(image.save(path, format));
}

void FormMainTitlesTest::knownSetShowsItsTitleInTheTooltip()
{
    writeConfig({});
    auto window = openWindow({QStringLiteral("MSLUGX"), QStringLiteral("HOMEBREW")});
    QVERIFY(window);
    QCOMPARE(tooltip(*window, QStringLiteral("MSLUGX")), mslugxDescription);
    // HOMEBREW is in no table and no DAT is written here, so it must have no tooltip at all, not
    // even its own name.
    QCOMPARE(tooltip(*window, QStringLiteral("HOMEBREW")), QString());
    // The row shows its name alone, as without titles.
    QCOMPARE(
        list(*window)->model()->index(row(*window, QStringLiteral("MSLUGX")), 0).data().toString(),
        QStringLiteral("MSLUGX"));

    // A screen reader gives the row's description after its name.
    QAccessibleInterface* games = QAccessible::queryAccessibleInterface(list(*window));
    QVERIFY(games);
    // In this list the children of the accessible interface are numbered as the rows are, so a row
    // number picks its cell.
    QAccessibleInterface* cell = games->child(row(*window, QStringLiteral("MSLUGX")));
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("MSLUGX"));
    QCOMPARE(cell->text(QAccessible::Description), mslugxDescription);
    QCOMPARE(games->child(row(*window, QStringLiteral("HOMEBREW")))->text(QAccessible::Description),
             QString());
}

void FormMainTitlesTest::showTitlesShowsNameAndTitleAndSavesTheSame_data()
{
    QTest::addColumn<QString>("button");
    // Goes into ProgramState::FreshConfig; the last two rows press the same button and differ in
    // this alone.
    QTest::addColumn<bool>("fresh");
    QTest::newRow("SAVE PARAMETER FOR SELECTED GAME") << QStringLiteral("Command1") << false;
    QTest::newRow("SAVE PARAMETER FOR ALL GAME") << QStringLiteral("Button_SaveAll") << false;
    QTest::newRow("SAVE PARAMETER FOR ALL GAME, whole sections")
        << QStringLiteral("Button_SaveAll") << true;
}

void FormMainTitlesTest::showTitlesShowsNameAndTitleAndSavesTheSame()
{
    QFETCH(QString, button);
    QFETCH(bool, fresh);
    const QStringList games{QStringLiteral("AOF"), QStringLiteral("HOMEBREW"),
                            QStringLiteral("MSLUGX")};
    // The file as saved with titles off and on, kept to be compared after both passes.
    QMap<bool, QByteArray> written;
    for (const bool shown : {false, true}) {
        writeConfig(shown ? "ShowTitles=1\r\n" : "ShowTitles=0\r\n");
        // Set before the window is made, in both passes, so the two saved files differ only
        // through ShowTitles.
        m_state.FreshConfig = fresh;
        auto window = openWindow(games);
        QVERIFY(window);
        ListBox* rows = list(*window);
        const QString mslugxRow =
            rows->model()->index(row(*window, QStringLiteral("MSLUGX")), 0).data().toString();
        // With titles on, the row reads name, two spaces, title, and no year or maker.
        QCOMPARE(mslugxRow,
                 shown ? QStringLiteral("MSLUGX  ") + mslugxTitle : QStringLiteral("MSLUGX"));
        // A long title ends in "…" within the list's width: the list never scrolls sideways.
        if (shown) {
            // First makes sure the full text really is wider than the list; with a short text the
            // two checks below would pass without any shortening. Row 2 is MSLUGX, after AOF and
            // HOMEBREW.
            QCOMPARE_GT(rows->fontMetrics().horizontalAdvance(mslugxRow),
                        rows->viewport()->width());
            QCOMPARE_LE(rows->visualRect(rows->model()->index(2, 0)).width(),
                        rows->viewport()->width());
            QVERIFY(!rows->horizontalScrollBar()->isVisible());
        }
        // The list keeps its names and their order; an unknown set shows as its name.
        QCOMPARE(rows->items(), games);
        QCOMPARE(rows->model()->index(1, 0).data().toString(), QStringLiteral("HOMEBREW"));
        // Typing a name's first letters still finds it.
        rows->setFocus();
        // This also makes MSLUGX the current row, the game that the button for the selected game
        // then saves.
        QTest::keyClicks(rows, QStringLiteral("MS"));
        QCOMPARE(rows->currentRow(), 2);
        // Item views join keys typed within the input interval into one search; the wait outlasts
        // it by 50 ms.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);

        auto* save = window->findChild<QPushButton*>(button);
        QVERIFY(save);
        save->click();
        written[shown] = readFile(m_state.configFile());
    }
    // Once the one setting is evened out, both files must match byte for byte: no title may slip
    // into a saved section name or value.
    QCOMPARE(written[true].replace("ShowTitles=1", "ShowTitles=0"), written[false]);
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormMainTitlesTest::userDatsOverrideTheTable()
{
    // One DAT in the ROM directory, one named in NEO.INI: the named one has the last word.
    writeFile(m_state.RomDir + QStringLiteral("Neo-Geo (20240101).dat"),
              dat(datSet("mslugx", "Metal Slug X (my DAT)", "1999", "SNK") +
                  datSet("kof98", "KOF 98 (ROM directory)", "1998", "SNK") +
                  datSet("homebrew", "A Homebrew", "2024", "Me")));
    const QString named = m_dir->path() + QStringLiteral("/dats/mine.xml");
    writeFile(named, dat(datSet("kof98", "KOF 98 (named)", "1998", "SNK / Me")));
    writeConfig("Titles=" + named.toUtf8() + "\r\n");
    auto window = openWindow({QStringLiteral("MSLUGX"), QStringLiteral("KOF98"),
                              QStringLiteral("HOMEBREW"), QStringLiteral("MSLUG")});
    QVERIFY(window);
    QCOMPARE(tooltip(*window, QStringLiteral("MSLUGX")),
             QStringLiteral("Metal Slug X (my DAT) (1999, SNK)"));
    QCOMPARE(tooltip(*window, QStringLiteral("KOF98")),
             QStringLiteral("KOF 98 (named) (1998, SNK / Me)"));
    QCOMPARE(tooltip(*window, QStringLiteral("HOMEBREW")), QStringLiteral("A Homebrew (2024, Me)"));
    // What no DAT names keeps the table's title.
    QVERIFY(tooltip(*window, QStringLiteral("MSLUG"))
                .startsWith(QStringLiteral("Metal Slug - Super Vehicle-001 (1996, Nazca)")));
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormMainTitlesTest::badDatIsSkippedWithItsMessage_data()
{
    QTest::addColumn<QByteArray>("contents");
    // In megabytes: 200 becomes 200 * 1024 * 1024 = 209,715,200 bytes, well over the limit of 64
    // MB.
    QTest::addColumn<qint64>("size"); // grown to this size without writing it, when larger
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("reason");

    QTest::newRow("malformed")
        << dat("<game name=\"mslugx\"><description>X</game>") << qint64(0) << false
        << QStringLiteral("it is not well-formed XML (line 4: Opening and ending tag mismatch).");
    QTest::newRow("200 MB") << dat(datSet("mslugx", "X", "1999", "SNK")) << qint64(200) << false
                            << QStringLiteral("it is larger than 64 MB.");
    // Each level repeats the one below ten times: l1 is 10 times "ha", l2 is 100 times, and l9
    // would be 10^9 times, about 2 GB of text. The expected reason is the declaration itself, so
    // the file must be refused without expanding it.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY l0 \"ha\">\n";
    for (int level = 1; level < 10; ++level)
        laughs += "<!ENTITY l" + QByteArray::number(level) + " \"" +
                  ("&l" + QByteArray::number(level - 1) + ";").repeated(10) + "\">\n";
    laughs += "]>\n<datafile><game name=\"mslugx\"><description>&l9;</description></game>"
              "</datafile>\n";
    QTest::newRow("full of entities")
        << laughs << qint64(0) << false << QStringLiteral("it declares entities.");
    // An INI file is not XML either, but the expected reason is that it is no DAT, not that it is
    // malformed.
    QTest::newRow("named in NEO.INI, no DAT")
        << QByteArray("[Path]\r\n") << qint64(0) << true
        << QStringLiteral("it is no Logiqx DAT (an XML file with a <datafile> root).");
}

void FormMainTitlesTest::badDatIsSkippedWithItsMessage()
{
    QFETCH(QByteArray, contents);
    QFETCH(qint64, size);
    QFETCH(bool, named);
    QFETCH(QString, reason);
    // The INI file lies outside the ROM directory, so only the Titles key can lead the window to
    // it.
    const QString path = named ? m_dir->path() + QStringLiteral("/dats/titles.ini")
                               : m_state.RomDir + QStringLiteral("bad.dat");
    writeFile(path, contents);
    // Growing the file keeps its valid beginning, so a reader that started parsing before checking
    // the size would meet the title "X" first.
    if (size > 0)
        QVERIFY(QFile::resize(path, size * 1024 * 1024));
    // A good DAT beside it is still read.
    writeFile(m_state.RomDir + QStringLiteral("good.dat"),
              dat(datSet("kof98", "KOF 98 (good)", "1998", "SNK")));
    writeConfig(named ? "Titles=" + path.toUtf8() + "\r\n" : QByteArray());
    auto window = openWindow({QStringLiteral("MSLUGX"), QStringLiteral("KOF98")});
    QVERIFY(window);
    const QList<RecordingMessages::Message> shown = m_services->messages.shown;
    // Exactly one message: the bad file is reported once and the good one not at all.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().text, path + QStringLiteral(" is not used for titles: ") + reason);
    QCOMPARE(shown.first().style, MessageService::Critical);
    // The table and the good DAT still give their titles, and the window goes on.
    QCOMPARE(tooltip(*window, QStringLiteral("MSLUGX")), mslugxDescription);
    QCOMPARE(tooltip(*window, QStringLiteral("KOF98")),
             QStringLiteral("KOF 98 (good) (1998, SNK)"));
    list(*window)->setCurrentRow(1);
    QCOMPARE(list(*window)->currentRow(), 1);
}

void FormMainTitlesTest::screenshotsAsPacksCome_data()
{
    // The rows fix the order .bmp, .png, .jpg, .jpeg, .gif, whatever the case of the names.
    // Wherever two files are given, the expected one comes second, so taking the first file
    // written would fail.
    QTest::addColumn<QString>("game");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("shown"); // the file whose picture shows; empty for the default

    const QString kof98 = QStringLiteral("KOF98");
    // The test writes no DAT, so the link from KOF98A to its parent KOF98 has to come from what
    // the program already knows.
    const QString clone = QStringLiteral("KOF98A");
    QTest::newRow("kof98.png alone")
        << kof98 << QStringList{QStringLiteral("kof98.png")} << QStringLiteral("kof98.png");
    QTest::newRow("KOF98.BMP beside kof98.png")
        << kof98 << QStringList{QStringLiteral("kof98.png"), QStringLiteral("KOF98.BMP")}
        << QStringLiteral("KOF98.BMP");
    QTest::newRow(".png before .jpg")
        << kof98 << QStringList{QStringLiteral("kof98.jpg"), QStringLiteral("KOF98.PNG")}
        << QStringLiteral("KOF98.PNG");
    QTest::newRow(".jpg before .jpeg")
        << kof98 << QStringList{QStringLiteral("kof98.jpeg"), QStringLiteral("kof98.jpg")}
        << QStringLiteral("kof98.jpg");
    QTest::newRow(".jpeg before .gif")
        << kof98 << QStringList{QStringLiteral("kof98.gif"), QStringLiteral("kof98.jpeg")}
        << QStringLiteral("kof98.jpeg");
    QTest::newRow(".gif") << kof98 << QStringList{QStringLiteral("kof98.gif")}
                          << QStringLiteral("kof98.gif");
    QTest::newRow("a clone with only its parent's PNG")
        << clone << QStringList{QStringLiteral("kof98.png")} << QStringLiteral("kof98.png");
    // Pits the last extension against the first: a game's own picture of any kind goes before its
    // parent's.
    QTest::newRow("a clone's own GIF before its parent's BMP")
        << clone << QStringList{QStringLiteral("KOF98.bmp"), QStringLiteral("kof98a.gif")}
        << QStringLiteral("kof98a.gif");
    QTest::newRow("a parent never takes its clone's")
        << kof98 << QStringList{QStringLiteral("kof98a.png")} << QString();
    QTest::newRow("an unknown set has no parent")
        << QStringLiteral("HOMEBREW") << QStringList{QStringLiteral("kof98.png")} << QString();
    QTest::newRow("another extension is no screenshot")
        << kof98 << QStringList{QStringLiteral("kof98.tif")} << QString();
}

void FormMainTitlesTest::screenshotsAsPacksCome()
{
    QFETCH(QString, game);
    QFETCH(QStringList, files);
    QFETCH(QString, shown);
    // Each file its own size, to tell which one shows.
    QHash<QString, QSize> sizes;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The first file is 40x30 and the second 48x34, so the size of the picture shown names its
        // file.
        sizes[files.at(i)] = QSize(40 + 8 * int(i), 30 + 4 * int(i));
        // Just the opening bytes of a TIFF file; the name's extension alone must rule it out.
        if (files.at(i).endsWith(QLatin1String(".tif"), Qt::CaseInsensitive))
            writeFile(m_state.ScreenshotDir + files.at(i), "II*");
        else
            writePicture(files.at(i), sizes[files.at(i)]);
    }
    writeConfig({});
    auto window = openWindow({QStringLiteral("AOF"), game});
    QVERIFY(window);
    list(*window)->setCurrentRow(row(*window, game));
    auto* imageRoms = window->findChild<ImageBox*>(QStringLiteral("ImageRoms"));
    auto* imageDefault = window->findChild<ImageBox*>(QStringLiteral("ImageDefault"));
    if (shown.isEmpty()) {
        // Equal cache keys mean both boxes share the same image data, a stronger check than equal
        // sizes.
        QCOMPARE(imageRoms->picture().cacheKey(), imageDefault->picture().cacheKey());
    } else {
        QCOMPARE(imageRoms->picture().size(), sizes.value(shown));
    }
}

void FormMainTitlesTest::selectImageStillRenamesToBmp_data()
{
    QTest::addColumn<QString>("chosen");
    // Covers an extension in capitals and a file that is a BMP already.
    for (const char* chosen : {"chosen.jpg", "chosen.png", "Chosen.JPEG", "chosen.bmp"})
        QTest::newRow(chosen) << QString::fromLatin1(chosen);
}

void FormMainTitlesTest::selectImageStillRenamesToBmp()
{
    QFETCH(QString, chosen);
    writePicture(QStringLiteral("kof98.png"), QSize(40, 30));
    writePicture(chosen, QSize(72, 54));
    // A pack's other files, which the picker does not offer.
    writeFile(m_state.ScreenshotDir + QStringLiteral("readme.txt"), "pictures of the sets");
    // Has .png inside its name but ends in .txt, so the picker must go by the last extension.
    writeFile(m_state.ScreenshotDir + QStringLiteral("titles.png.txt"), "");
    writeConfig({});
    auto window = openWindow({QStringLiteral("KOF98")});
    QVERIFY(window);
    auto* imageRoms = window->findChild<ImageBox*>(QStringLiteral("ImageRoms"));
    QCOMPARE(imageRoms->picture().size(), QSize(40, 30));

    QStringList offered;
    // Must be set up before the click on Button_Image, which opens the modal picker and returns
    // only once it is closed. The callback runs during that click, so the locals it captures by
    // reference are still alive and offered is filled when the click returns.
    whenModalShown<FormDir>(window.get(), [&](FormDir* picker) {
        auto* files = picker->findChild<FileListBox*>(QStringLiteral("File_List"));
        offered = files->items();
        files->setCurrentRow(int(files->items().indexOf(chosen)));
        picker->findChild<QPushButton*>(QStringLiteral("Button_Ok"))->click();
    });
    window->findChild<QPushButton*>(QStringLiteral("Button_Image"))->click();
    // The list is read before anything is renamed, so KOF98.bmp is not expected in it. Sorting
    // ignores case, as "Chosen.JPEG" has to come before "kof98.png" too.
    QStringList pictures{chosen, QStringLiteral("kof98.png")};
    pictures.sort(Qt::CaseInsensitive);
    QCOMPARE(offered, pictures);
    // The chosen file is moved, not copied: its old name is gone and the picture now carries the
    // game's name with .bmp, whatever extension it had.
    QVERIFY(!QFile::exists(m_state.ScreenshotDir + chosen));
    QVERIFY(QFile::exists(m_state.ScreenshotDir + QStringLiteral("KOF98.bmp")));
    // The game's own BMP now comes before the pack's PNG, which stays as it was.
    QVERIFY(QFile::exists(m_state.ScreenshotDir + QStringLiteral("kof98.png")));
    QCOMPARE(imageRoms->picture().size(), QSize(72, 54));
}

// Supplies main() with a QApplication. The class is declared in a .cpp file, so its moc output has
// to be included here, after the declaration.
QTEST_MAIN(FormMainTitlesTest)
#include "form_main_titles_test.moc"
