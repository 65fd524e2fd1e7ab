// The titles of the sets: the program's table, and the player's Logiqx DATs, which come from
// anywhere and are read by a bounded parser.

#include "games/game_titles.h"
#include "games/logiqx_dat.h"
#include "test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Checks how a set's name leads to its title, parent and description, whether the facts come from
// a tab-separated table or from Logiqx XML. LogiqxDat::parse() turns a text into a GameTitles and
// an error string, readFile() does so for a path on disk, and addAll() lays such titles over the
// built-in table. A refused text must give an error and not a single set. Most tests run once for
// each row of the _data slot of the same name, while dat() wraps the sets of a row in a complete
// document.
QByteArray dat(const QByteArray& sets)
{
    return "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
           "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
           "<datafile><header><name>Neo-Geo</name></header>\n" +
           sets + "</datafile>\n";
}

} // namespace

// Qt Test runs the private slots in turn and calls a slot ending in _data just to fill the table
// of the test so named. Rename the two together, or QFETCH finds no column to read.
class GameTitlesTest : public QObject
{
    Q_OBJECT
private slots:
    void builtInTableKnowsTheNeoGeoSets_data();
    void builtInTableKnowsTheNeoGeoSets();
    void descriptionLeavesOutWhatIsUnknown_data();
    void descriptionLeavesOutWhatIsUnknown();
    void setIsFoundByItsGameName_data();
    void setIsFoundByItsGameName();
    void readsTheSetsOfADat();
    void refusesHostileOrBrokenDats_data();
    void refusesHostileOrBrokenDats();
    void tellsADatByItsFirstBytes_data();
    void tellsADatByItsFirstBytes();
    void readsFilesAsTheirPlaceSays_data();
    void readsFilesAsTheirPlaceSays();
};

void GameTitlesTest::builtInTableKnowsTheNeoGeoSets_data()
{
    QTest::addColumn<QString>("game");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("parent");

    // The rows ask in upper case, yet the parent comes back in lower case as the table has it. A
    // set that is itself a parent has an empty one.
    QTest::newRow("a parent, by its listed name")
        << QStringLiteral("MSLUGX")
        << QStringLiteral("Metal Slug X - Super Vehicle-001 (NGM-2500 ~ NGH-2500) (1999, SNK)")
        << QString();
    QTest::newRow("a clone names its parent")
        << QStringLiteral("KOF98A")
        << QStringLiteral("The King of Fighters '98 - The Slugfest / King of Fighters '98 - "
                          "Dream Match Never Ends (NGM-2420, alt board) (1998, SNK)")
        << QStringLiteral("kof98");
    // The BIOS answers just as an unknown name does, with no description and no parent, so a
    // caller can't tell the two apart by these calls.
    QTest::newRow("the BIOS is no game") << QStringLiteral("NEOGEO") << QString() << QString();
    QTest::newRow("unknown") << QStringLiteral("NOTASET") << QString() << QString();
}

void GameTitlesTest::builtInTableKnowsTheNeoGeoSets()
{
    QFETCH(QString, game);
    QFETCH(QString, description);
    QFETCH(QString, parent);
    const GameTitles& titles = GameTitles::builtIn();
    // A lower bound and not an exact count, so sets can be added without touching the test. The
    // rows that expect empty answers would pass on an empty table; this line is what fails then.
    QVERIFY2(titles.size() > 250, "the table is compiled into the program");
    QCOMPARE(titles.description(game), description);
    QCOMPARE(titles.parentOf(game), parent);
}

void GameTitlesTest::descriptionLeavesOutWhatIsUnknown_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("description");

    // The fields are parted by tabs: the set, a field left empty here, the title, the year and the
    // maker. Fields at the end may be left off with their tabs, but a gap in the middle keeps its
    // tab, as in the row without a year.
    QTest::newRow("all facts") << QByteArray("set\t\tA Game\t1998\tSNK")
                               << QStringLiteral("A Game (1998, SNK)");
    QTest::newRow("no year") << QByteArray("set\t\tA Game\t\tSNK")
                             << QStringLiteral("A Game (SNK)");
    QTest::newRow("no maker") << QByteArray("set\t\tA Game\t1998")
                              << QStringLiteral("A Game (1998)");
    QTest::newRow("title only") << QByteArray("set\t\tA Game") << QStringLiteral("A Game");
    // Year and maker alone make no description: without a title the answer is empty and not
    // "(1998, SNK)". The line still counts as a set, since the test expects a size of 1 for this
    // row too.
    QTest::newRow("no title") << QByteArray("set\t\t\t1998\tSNK") << QString();
}

void GameTitlesTest::descriptionLeavesOutWhatIsUnknown()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, description);
    // The comment line in front must not be counted as a set, and the set written in lower case
    // must answer to SET.
    const GameTitles titles = GameTitles::fromTable("# a comment\n" + line + "\n");
    QCOMPARE(titles.size(), 1);
    QCOMPARE(titles.description(QStringLiteral("SET")), description);
}

void GameTitlesTest::setIsFoundByItsGameName_data()
{
    // The list names the game of a set's archive in upper case: the set must be found by that
    // name, and by its own, whatever the case mapping did.
    QTest::addColumn<QString>("set");
    QTest::newRow("plain") << QStringLiteral("mslug");
    // U+03D5 becomes U+03A6 in upper case, and that goes back to U+03C6 in lower case. A lookup
    // that merely lowered the name it is given would therefore miss the set.
    QTest::newRow("upper case lowered to another letter") << QString::fromUtf8("\u03d5");
    // The sharp s becomes SS, so the upper-case name is one letter longer than the set's own, and
    // lowering it gives "strasse".
    QTest::newRow("upper case two letters long") << QString::fromUtf8("stra\u00dfe");
    QTest::newRow("accented") << QString::fromUtf8("\u00e9t\u00e9");
}

void GameTitlesTest::setIsFoundByItsGameName()
{
    QFETCH(QString, set);
    GameTitles titles;
    titles.add({set, {}, QStringLiteral("A Game"), {}, {}});
    QCOMPARE(titles.title(set.toUpper()), QStringLiteral("A Game"));
    QCOMPARE(titles.title(set), QStringLiteral("A Game"));
    // The whole name has to match: a set's name with one more letter finds nothing.
    QVERIFY(titles.title(set + QLatin1Char('x')).isEmpty());
}

void GameTitlesTest::readsTheSetsOfADat()
{
    // Four games, of which three count, as the one without a name can't be looked up. They also
    // cover <machine> as another word for <game>, a parent that is not itself in the DAT, blanks
    // and a line break inside a description, and a description of 5000 letters.
    const QByteArray text = dat(
        "<game name=\"mslugx\"><description>Metal Slug X &amp; more</description>"
        "<year>1999</year><manufacturer>SNK</manufacturer><rom name=\"a.p1\" size=\"1\"/></game>\n"
        "<machine name=\"kof98h\" cloneof=\"kof98\"><description>  KOF\n 98  </description>"
        "</machine>\n"
        "<game><description>no name, no set</description></game>\n"
        "<game name=\"long\"><description>" +
        QByteArray(5000, 'x') + "</description></game>\n");
    const LogiqxDat::Parsed parsed = LogiqxDat::parse(text);
    QCOMPARE(parsed.error, QString());
    QCOMPARE(parsed.titles.size(), 3);
    QCOMPARE(parsed.titles.description(QStringLiteral("MSLUGX")),
             QStringLiteral("Metal Slug X & more (1999, SNK)"));
    QCOMPARE(parsed.titles.title(QStringLiteral("KOF98H")), QStringLiteral("KOF 98"));
    QCOMPARE(parsed.titles.parentOf(QStringLiteral("kof98h")), QStringLiteral("kof98"));
    // A text that is too long is cut to the limit and the set kept; it does not make the DAT an
    // error.
    QCOMPARE(parsed.titles.title(QStringLiteral("long")).size(), LogiqxDat::MaximumText);

    // A DAT's set replaces the table's.
    GameTitles merged = GameTitles::builtIn();
    merged.addAll(parsed.titles);
    QCOMPARE(merged.title(QStringLiteral("MSLUGX")), QStringLiteral("Metal Slug X & more"));
    // KOF98A is not in the DAT, so its entry must come through the merge unchanged.
    QCOMPARE(merged.parentOf(QStringLiteral("KOF98A")), QStringLiteral("kof98"));
}

void GameTitlesTest::refusesHostileOrBrokenDats_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    const QByteArray game = "<game name=\"a\"><description>A</description></game>";
    QTest::newRow("not well-formed") << dat("<game name=\"a\"><description>A</game>")
                                     << QStringLiteral("it is not well-formed XML (line 4: ");
    QTest::newRow("cut short") << dat(game).left(150)
                               << QStringLiteral("it is not well-formed XML (line 3: ");
    // Each level multiplies by ten: a is 10 letters, b 100, c 1000, and the description would be
    // 3000. The declaration alone is reason to refuse, however small the result would be.
    QTest::newRow("entities declared")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE datafile [<!ENTITY a \"aaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                      "<datafile><game name=\"a\"><description>&c;&c;&c;</description></game>"
                      "</datafile>")
        << QStringLiteral("it declares entities");
    // &nbsp; is not one of the entities XML itself defines, and nothing in the text declares it.
    // &amp; is predefined, so readsTheSetsOfADat() expects it to be read.
    QTest::newRow("an entity of the external DTD")
        << dat("<game name=\"a\"><description>&nbsp;</description></game>")
        << QStringLiteral("it uses entities");
    // The elements are properly closed, so it is the depth that is refused and not the form.
    // 100000 levels would also strain a reader that calls itself for each one.
    QTest::newRow("nested deep") << dat("<game name=\"a\">" + QByteArray("<x>").repeated(100000) +
                                        QByteArray("</x>").repeated(100000) + "</game>")
                                 << QStringLiteral("it nests elements deeper than 16");
    QTest::newRow("another root") << QByteArray("<mame><machine name=\"a\"/></mame>")
                                  << QStringLiteral("its root element is <mame>, not <datafile>");
}

void GameTitlesTest::refusesHostileOrBrokenDats()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const LogiqxDat::Parsed parsed = LogiqxDat::parse(text);
    // Just the beginning is compared, because what follows the line number is the parser's own
    // wording. An empty error would fail too, as no row expects an empty beginning.
    QVERIFY2(parsed.error.startsWith(error), qPrintable(parsed.error));
    QCOMPARE(parsed.titles.size(), 0);
}

void GameTitlesTest::tellsADatByItsFirstBytes_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("isDat");

    QTest::newRow("Logiqx DOCTYPE") << dat({}) << true;
    QTest::newRow("byte order mark, comment, then the root")
        << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<datafile>")
        << true;
    // No blank stands between the name and the bracket, so the name must end at "[" as well. The
    // answer is yes although parse() refuses declared entities: this check tells what a file is,
    // not whether it can be read.
    QTest::newRow("DOCTYPE with an internal subset")
        << QByteArray("<!DOCTYPE datafile[<!ENTITY a \"b\">]>") << true;
    QTest::newRow("another root") << QByteArray("<?xml version=\"1.0\"?><mame build=\"0.251\">")
                                  << false;
    // It begins with the letters of the right root, so comparing a prefix is not enough.
    QTest::newRow("a longer root name") << QByteArray("<datafiles>") << false;
    // The root's name stands inside the comment and must not be taken for an element.
    QTest::newRow("a comment never closed") << QByteArray("<!-- <datafile>") << false;
    QTest::newRow("the emulator's key file") << QByteArray("\x1e\x1f\x20\x2c\x2d\x2e", 6) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void GameTitlesTest::tellsADatByItsFirstBytes()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, isDat);
    QCOMPARE(LogiqxDat::looksLikeDat(head), isDat);
}

void GameTitlesTest::readsFilesAsTheirPlaceSays_data()
{
    QTest::addColumn<QByteArray>("contents");
    // The file grown to this size without writing it; -1: no file, -2: a named pipe in its
    // place, -3: a link to a device.
    QTest::addColumn<qint64>("sparseSize");
    QTest::addColumn<bool>("named");
    // Whether the file is to be treated as a DAT, not whether it was read: it is true for a file
    // the user named, whatever is in it, and for one that begins like a DAT.
    QTest::addColumn<bool>("isDat");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("sets");

    const QByteArray good = dat("<game name=\"a\"><description>A</description></game>");
    QTest::newRow("a DAT") << good << qint64(0) << false << true << QString() << 1;
    // Resizing keeps the good beginning, so the file is known for a DAT and its size is reported,
    // even though nobody named it.
    QTest::newRow("200 MB") << good << qint64(200) * 1024 * 1024 << false << true
                            << QStringLiteral("it is larger than 64 MB") << 0;
    // A file that merely lies in the directory and is something else is passed over without an
    // error. The same bytes in a file that was named are an error, as the next row shows.
    QTest::newRow("another file of the ROM directory")
        << QByteArray("not xml") << qint64(0) << false << false << QString() << 0;
    QTest::newRow("another file, named in NEO.INI")
        << QByteArray("not xml") << qint64(0) << true << true
        << QStringLiteral("it is no Logiqx DAT (an XML file with a <datafile> root)") << 0;
    QTest::newRow("named and missing")
        << QByteArray() << qint64(-1) << true << true << QStringLiteral("it cannot be read: ") << 0;
    // Refused without waiting on it, and said so.
    QTest::newRow("named, a named pipe") << QByteArray() << qint64(-2) << true << true
                                         << QStringLiteral("it is not a regular file") << 0;
    QTest::newRow("named, a device") << QByteArray() << qint64(-3) << true << true
                                     << QStringLiteral("it is not a regular file") << 0;
}

void GameTitlesTest::readsFilesAsTheirPlaceSays()
{
    QFETCH(QByteArray, contents);
    QFETCH(qint64, sparseSize);
    QFETCH(bool, named);
    QFETCH(bool, isDat);
    QFETCH(QString, error);
    QFETCH(int, sets);
    QTemporaryDir directory;
    const QString path = directory.path() + QStringLiteral("/neogeo.dat");
    // The negative sizes write nothing, which leaves the path free for the pipe or the link; both
    // calls fail on a name already taken.
    if (sparseSize >= 0)
        writeFile(path, contents);
    if (sparseSize > 0)
        QVERIFY(QFile::resize(path, sparseSize));
    if (sparseSize == -2)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (sparseSize == -3)
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    const LogiqxDat::FileResult result = LogiqxDat::readFile(path, named);
    QCOMPARE(result.isDat, isDat);
    // Every string starts with an empty one, so a row that expects no error has to ask for an
    // empty error outright.
    QVERIFY2(error.isEmpty() ? result.error.isEmpty() : result.error.startsWith(error),
             qPrintable(result.error));
    QCOMPARE(result.titles.size(), sets);
}

QTEST_GUILESS_MAIN(GameTitlesTest)
#include "game_titles_test.moc"
