/*
 * Takes one awkward game name at a time through the main window: listed, selected, settings saved,
 * emulator started. Files are created from raw bytes and the emulator's recorded arguments are
 * compared as raw bytes, since some names do not survive a trip through QString. Each row says
 * separately whether its settings can be stored and whether the game can be started, and where
 * either is refused the test wants one message and no side effect. Saving comes before launching,
 * and the options entered for the save are the ones expected on the emulator's command line. A
 * second test covers archives whose names differ only in case.
 */
#include "controls/gui/controls.h"
#include "controls/gui/dir_list_box.h"
#include "controls/gui/list_box.h"
#include "games/emulator_options.h"
#include "games/game_list.h"
#include "games/gui/form_main.h"
#include "hostile_fixture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QStandardItemModel>

using namespace Hostile;

namespace {

// Sections a misplaced write would land in: what is left of a name cut at "]", "=" or a
// line end.
const QByteArray iniBefore = "[Path]\r\nRoms=kept\r\n[A]\r\nVideoMode=1\r\n[B]\r\nVideoMode=1\r\n"
                             "; a comment\r\n[OTHER]\r\nVideoMode=1\r\n";

// Used at both ends: setOptions enters these values in the window, then the settings file must
// show them (VideoMode 2, SkipAnalyse 1), and BuildEmulatorOptions turns them into the arguments
// the emulator should have received.
const EmulatorOptions chosen{2, 3, 1, 1, 0, 1};

enum class Source
{
    Zip,
    Dir
};

// The 24 by 16 size is what the test later looks for in the window to tell that this picture was
// loaded. The buffer writes straight into bytes, which is declared first so that it outlives the
// buffer.
QByteArray bmp()
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

} // namespace

// Every game name a file system allows must list, store its settings in its own section or be
// refused with a message, and reach the emulator as exactly the bytes it has on disk.
class FileNamesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void hostileNames_data();
    void hostileNames();
    void namesDifferingOnlyInCase();

private:
    void setOptions(Form_Main& window);
    QString m_startDirectory;
};

void FileNamesTest::initTestCase()
{
    m_startDirectory = QDir::currentPath();
}

void FileNamesTest::cleanup()
{
    QDir::setCurrent(m_startDirectory);
}

// Call this after a game is selected, because selecting one loads its stored settings into these
// same controls and would overwrite what is set here.
void FileNamesTest::setOptions(Form_Main& window)
{
    window.findChild<QComboBox*>(QStringLiteral("ComboVideo"))->setCurrentIndex(chosen.videoMode);
    window.findChild<QComboBox*>(QStringLiteral("ComboFrame"))->setCurrentIndex(chosen.frameSkip);
    window.findChild<QComboBox*>(QStringLiteral("ComboLines"))->setCurrentIndex(chosen.scanLines);
    window.findChild<TriStateCheckBox*>(QStringLiteral("CheckVsync"))->setValue(chosen.vsync);
    window.findChild<TriStateCheckBox*>(QStringLiteral("CheckJoy"))->setValue(chosen.forceJoy);
    window.findChild<TriStateCheckBox*>(QStringLiteral("CheckSkip"))->setValue(chosen.skipAnalyse);
}

void FileNamesTest::hostileNames_data()
{
    QTest::addColumn<int>("source");
    // Kept as bytes up to the point where the files are made; a QString would already have lost
    // the invalid bytes.
    QTest::addColumn<QByteArray>("name"); // raw bytes: the archive's name without ".zip"
    QTest::addColumn<bool>("storable");
    QTest::addColumn<bool>("launchable");

    struct Case
    {
        const char* label;
        QByteArray name;
        // Whether the settings can go into NEO.INI. A line end cannot stand inside a section
        // header, so the newline row is the one that expects a refusal.
        bool storable;
        // Whether the name survives decoding and encoding. The row with bytes 0xFF and 0xFE does
        // not, although its settings can still be stored under the decoded name.
        bool launchable;
    };
    // The longest name is 251 bytes, so that with ".zip" or ".bmp" added it comes to 255, the
    // usual limit for one file name on Linux.
    const QList<Case> cases{
        {"blanks", "metal slug x", true, true},
        {"two blanks", "metal  slug", true, true},
        {"blanks at both ends", "  padded  ", true, true},
        {"quotes", "say \"hi\" 'there'", true, true},
        {"ampersand", "a&b", true, true},
        {"semicolon", "a;b", true, true},
        {"command substitution", "$(touch pwned)", true, true},
        {"backquotes", "`touch pwned`", true, true},
        {"closing bracket", "a]b", true, true},
        {"bracketed tag", "Game (U) [!]", true, true},
        {"closing bracket at the end", "a]", true, true},
        {"equals sign", "a=b", true, true},
        {"leading semicolon", ";comment", true, true},
        {"leading bracket", "[section", true, true},
        {"newline", "a\nb", false, true},
        {"invalid UTF-8", "bad\xff\xfename", true, false},
        {"255 bytes long", QByteArray(251, 'x'), true, true},
    };
    // Each of the 17 names is tried as an archive and as a directory, which gives 34 rows.
    for (const Case& row : cases) {
        QTest::addRow("zip, %s", row.label)
            << int(Source::Zip) << row.name << row.storable << row.launchable;
        QTest::addRow("dir, %s", row.label)
            << int(Source::Dir) << row.name << row.storable << row.launchable;
    }
}

void FileNamesTest::hostileNames()
{
    QFETCH(int, source);
    QFETCH(QByteArray, name);
    QFETCH(bool, storable);
    QFETCH(bool, launchable);
    ProgramTree tree;
    ProgramState& state = tree.state;
    const QByteArray roms = encoded(state.RomDir);
    const QByteArray gamePath = source == int(Source::Zip) ? roms + name + ".zip" : roms + name;
    if (source == int(Source::Zip))
        QVERIFY(writeRaw(gamePath, "zip of " + name));
    else
        QVERIFY(::mkdir(gamePath.constData(), 0755) == 0);
    // The name as the program sees it, encoded back: another file, which must never be
    // started in the hostile one's place.
    const QByteArray lookalike = encoded(QFile::decodeName(gamePath));
    // True only when decoding lost something. Each invalid byte becomes U+FFFD, which encodes as
    // three bytes, so the round trip ends at a different name; creating that entry gives the
    // program something wrong it could start.
    if (lookalike != gamePath) {
        if (source == int(Source::Zip))
            QVERIFY(writeRaw(lookalike, "the wrong game"));
        else
            QVERIFY(::mkdir(lookalike.constData(), 0755) == 0);
    }
    // The screenshot carries the game's raw name, so the window finds it only if it builds the
    // very same bytes.
    QVERIFY(writeRaw(encoded(state.ScreenshotDir) + name + ".bmp", bmp()));
    QVERIFY(writeRaw(encoded(state.configFile()), iniBefore));
    QDir::setCurrent(state.RomDir);

    Form_Main window(state, tree.services);
    window.show();
    auto* listGame = window.findChild<ListBox*>(QStringLiteral("ListGame"));
    auto* dirGame = window.findChild<DirListBox*>(QStringLiteral("DirGame"));
    const QString shownName = QFile::decodeName(name);
    QString game;
    if (source == int(Source::Zip)) {
        // The list shows the name made by gameNameFromArchive, not the file name. In the row with
        // invalid bytes both archives decode to the same text, so the entry found may stand for
        // either one, and starting it must be refused in both cases.
        game = gameNameFromArchive(QFile::decodeName(name + ".zip"));
        const int row = int(listGame->items().indexOf(game));
        QVERIFY2(row >= 0, qPrintable(listGame->items().join(QLatin1Char('|'))));
        listGame->setCurrentRow(row);
    } else {
        game = shownName;
        window.findChild<QPushButton*>(QStringLiteral("Option_Zip(1)"))->click();
        QStringList listed;
        // The cast is valid only as long as DirListBox keeps its rows in a QStandardItemModel.
        auto* model = static_cast<QStandardItemModel*>(dirGame->model());
        for (int row = 0; row < model->rowCount(); ++row)
            listed.append(model->item(row)->text().trimmed());
        // Both sides are trimmed, so the row "  padded  " is compared as "padded" here. The check
        // after setPath compares the last path component with its blanks intact.
        QVERIFY2(listed.contains(shownName.trimmed()), qPrintable(listed.join(QLatin1Char('|'))));
        // A directory whose name cannot be encoded back opens as its look-alike; the launch
        // below must then refuse rather than start the emulator on it.
        QVERIFY(dirGame->setPath(state.RomDir + shownName));
        QCOMPARE(LastPathComponent(dirGame->path()), game);
    }
    if (launchable) {
        // The size matches the picture from bmp(), so the screenshot was found under this name.
        auto* imageRoms = window.findChild<ImageBox*>(QStringLiteral("ImageRoms"));
        QCOMPARE(imageRoms->picture().size(), QSize(24, 16));
    }

    // Saving stores the settings under the game's own name, or refuses and says so.
    const QMap<QByteArray, QByteArray> before = snapshot(tree.root());
    setOptions(window);
    window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    const QByteArray after = readRaw(encoded(state.configFile()));
    QList<QByteArray> changed = changedPaths(before, snapshot(tree.root()));
    if (storable) {
        QVERIFY2(tree.recorders.messages.shown.isEmpty(),
                 qPrintable(tree.recorders.messages.texts().join(QLatin1Char('\n'))));
        // Existing text must stay byte for byte, with the new section after it. Were "a]b" cut at
        // the bracket, its settings could land in [A] and turn that VideoMode from 1 to 2, which
        // this would catch.
        QVERIFY2(after.startsWith(iniBefore), after.constData()); // a section of its own
        QCOMPARE(changed, QList<QByteArray>{"app/NEO.INI"});
        // A new store has to read the file from disk, so the values cannot come from something the
        // window's own store remembers.
        IniStore fresh;
        QCOMPARE(fresh.ReadIniValue(game, QStringLiteral("VideoMode"), state.configFile()),
                 QStringLiteral("2"));
        QCOMPARE(fresh.ReadIniValue(game, QStringLiteral("SkipAnalyse"), state.configFile()),
                 QStringLiteral("1"));
    } else {
        // The refusal must be said once and must come before any write, leaving the file exactly
        // as it was.
        QCOMPARE(tree.recorders.messages.shown.size(), 1);
        QVERIFY(
            tree.recorders.messages.texts().first().contains(QStringLiteral("cannot be saved")));
        QCOMPARE(after, iniBefore);
        QCOMPARE(changed, QList<QByteArray>{});
    }
    // The launch below is judged by its own messages, so those of the save are dropped first.
    tree.recorders.messages.shown.clear();

    window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
    if (launchable) {
        QVERIFY2(tree.recorders.messages.shown.isEmpty(),
                 qPrintable(tree.recorders.messages.texts().join(QLatin1Char('\n'))));
        QTRY_VERIFY(QFile::exists(tree.record));
        // An archive is passed as its path, a directory as its path with a closing slash. The
        // options follow one by one, so a name split at its blanks would make the list longer and
        // fail the comparison.
        QList<QByteArray> expected{source == int(Source::Zip) ? gamePath : gamePath + '/'};
        for (const QString& option :
             BuildEmulatorOptions(chosen).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            expected.append(option.toUtf8());
        QCOMPARE(parseRecord(readRaw(encoded(tree.record))), expected);
    } else {
        QCOMPARE(tree.launcher.starts.size(), 0);
        QCOMPARE(tree.recorders.messages.shown.size(), 1);
        const QString text = tree.recorders.messages.texts().first();
        QVERIFY2(text.contains(QStringLiteral("not valid UTF-8")), qPrintable(text));
        // A process started by mistake would write its record a little later, so checking at once
        // could pass too early.
        QTest::qWait(50);
        QVERIFY(!QFile::exists(tree.record));
    }
    // The two "touch pwned" names would create this file if a shell ever ran them. Where it would
    // appear depends on that shell's working directory, so the likely directories are all
    // searched.
    for (const QString& where : {state.EmulatorDir, state.RomDir, tree.root() + QLatin1Char('/')})
        QVERIFY(!QFile::exists(where + QStringLiteral("pwned")));
}

// Needs a file system that tells upper and lower case apart; on another the three writes would hit
// one file and the count of 3 would fail.
void FileNamesTest::namesDifferingOnlyInCase()
{
    ProgramTree tree;
    ProgramState& state = tree.state;
    for (const char* name : {"mslug.zip", "MSLUG.zip", "MSlug.ZIP"})
        QVERIFY(writeRaw(encoded(state.RomDir + QString::fromUtf8(name)), name));
    Form_Main window(state, tree.services);
    auto* listGame = window.findChild<ListBox*>(QStringLiteral("ListGame"));
    QCOMPARE(listGame->count(), 3);
    QSet<QByteArray> launched;
    for (int row = 0; row < 3; ++row) {
        // All three rows read "MSLUG", so the text cannot say which archive is meant and the row
        // itself has to.
        QCOMPARE(listGame->text(row), QStringLiteral("MSLUG"));
        listGame->setCurrentRow(row);
        // Without this the wait below would be satisfied at once by the record of the previous
        // launch.
        QFile::remove(tree.record);
        window.findChild<QPushButton*>(QStringLiteral("Button_Run"))->click();
        QTRY_VERIFY(QFile::exists(tree.record));
        const QList<QByteArray> arguments = parseRecord(readRaw(encoded(tree.record)));
        QVERIFY(arguments.first().startsWith(encoded(state.RomDir)));
        // The set keeps distinct paths, so starting the same archive three times would leave one
        // entry instead of three.
        launched.insert(arguments.first());
    }
    QCOMPARE(launched.size(), 3); // each entry starts its own archive

    // The three share one section, as names matching ignoring case do.
    setOptions(window);
    window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    const QByteArray file = readRaw(encoded(state.configFile()));
    // Settings saved for the last selected row must not produce one section per spelling.
    QCOMPARE(file.count("[MSLUG]"), 1);
    QCOMPARE(file.count("VideoMode="), 1);
    QVERIFY(tree.recorders.messages.shown.isEmpty());
}

QTEST_MAIN(FileNamesTest)
#include "file_names_test.moc"
