// Looking a file up ignoring case, as screenshots and the emulator are found: the directory's
// listing is kept between look-ups, so these cases check that a kept listing never answers
// for a directory that has changed since.

#include "platform/file_system.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>

namespace {

// Gives the directory old time stamps, as a screenshot directory nobody has touched for a
// while has: its listing is then kept. A different age stands for a later change whose
// time stamps the listing has not seen.
void age(const QString& directory, int hoursAgo)
{
    // The first entry is the access time and the second the modification time, both in whole
    // seconds: hoursAgo 5 gives now minus 18000 seconds.
    const timespec times[2] = {{time(nullptr) - hoursAgo * 3600, 0},
                               {time(nullptr) - hoursAgo * 3600, 0}};
    // A failed comparison returns from this helper alone: the test is marked as failed, but its
    // own function goes on with the directory not aged.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(directory).constData(), times, 0), 0);
}

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList texts(std::initializer_list<const char*> utf8)
{
    QStringList list;
    for (const char* item : utf8)
        list.append(text(item));
    return list;
}

// Makes an empty file, quickly: the large folders below hold tens of thousands.
void touch(const QString& path)
{
    // Without O_EXCL or O_TRUNC a name that already exists opens just as well, so a duplicate
    // would go unnoticed: callers must pass distinct names to get the number of files they count
    // on.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    // On failure this returns at once, so close is not called with -1.
    QVERIFY2(fd >= 0, qPrintable(path));
    ::close(fd);
}

// The archives of directory as a plain serial read finds them: readdir, a stat of each entry
// (links followed), the pattern matched on the decoded name, sorted as listings are.
QStringList serialListing(const QString& directory)
{
    // A folder that cannot be opened gives the same empty list as one without archives, so a
    // caller has to check separately that the folder could be read.
    QStringList names;
    const QByteArray encoded = QFile::encodeName(directory);
    DIR* handle = ::opendir(encoded.constData());
    if (!handle)
        return names;
    while (const dirent* entry = ::readdir(handle)) {
        struct stat info;
        // The full path is needed because stat resolves a bare name against the working directory.
        // A directory that already ends in a slash gives a doubled one, which the system treats as
        // one.
        const QByteArray path = encoded + '/' + entry->d_name;
        // stat looks through links: a link to an archive counts under its own name, while a
        // dangling one fails here. Folders named like archives, and the entries "." and "..", fall
        // out as not regular files. Hidden names get no special treatment.
        if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (FileSystem::matchesPatterns(name, QStringLiteral("*.zip")))
            names.append(name);
    }
    ::closedir(handle);
    // readdir gives names in the file system's own order, so the list has to be sorted before it
    // can be compared with a listing.
    std::stable_sort(names.begin(), names.end(), FileSystem::lessIgnoringCase);
    return names;
}

bool isExt4(const QString& directory)
{
    // A failed statfs counts as "not ext4", so the caller then leaves out its check on parts
    // instead of failing. The ext family shares one magic number, so ext2 and ext3 answer true as
    // well.
    struct statfs fileSystem;
    return ::statfs(QFile::encodeName(directory).constData(), &fileSystem) == 0 &&
           fileSystem.f_type == EXT4_SUPER_MAGIC;
}

// A name of about length characters for archive number index, its suffix in any case.
QString archiveName(int index, int length)
{
    // The suffix goes by index % 3, so index 7 gets ".ZIP". The tests can rebuild a name from its
    // index and length alone, which is how they link to and remove archives made earlier.
    static const char* const suffixes[] = {".zip", ".ZIP", ".Zip"};
    QString name = QStringLiteral("Game%1").arg(index, 6, 10, QLatin1Char('0'));
    // The number is padded to six digits, so "Game000007" has ten characters. With length 48 that
    // leaves 48 - 10 - 4 = 34 fill characters; with 14 it leaves none. Shorter lengths are held at
    // zero fill, and the number keeps names distinct.
    name += QString(std::max<qsizetype>(0, length - name.size() - 4), QLatin1Char('x'));
    return name + QLatin1String(suffixes[index % 3]);
}

} // namespace

// Qt Test runs each test slot once per row of the slot with the same name plus _data. The slots
// that need files make their own temporary directory and the class has no members, so no test
// depends on what another left behind.
class FileSystemTest : public QObject
{
    Q_OBJECT
private slots:
    void findsIgnoringCase_data();
    void findsIgnoringCase();
    void findsTheFirstOfSeveralNames_data();
    void findsTheFirstOfSeveralNames();
    void changedDirectoryIsReadAgain_data();
    void changedDirectoryIsReadAgain();
    void patternsMatchIgnoringCase_data();
    void patternsMatchIgnoringCase();
    void sortsIgnoringCase();
    void sortAgreesWithTheComparison_data();
    void sortAgreesWithTheComparison();
    void listingAgreesWithTheComparison_data();
    void listingAgreesWithTheComparison();
    void readsEveryEntryOnce_data();
    void readsEveryEntryOnce();
    void readsAFolderChangingWhileRead();
    void stampsAtTheEndsOfTime_data();
    void stampsAtTheEndsOfTime();
    void fileTimesPastTheNanosecondRange();
};

void FileSystemTest::findsIgnoringCase_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("name");
    // An empty text stands for "no file found"; otherwise this is the bare name, to which the test
    // adds the directory.
    QTest::addColumn<QString>("found");

    QTest::newRow("exact") << texts({"MSLUG.bmp", "mslug.BMP"}) << text("MSLUG.bmp")
                           << text("MSLUG.bmp");
    // Neither file has the spelling asked for, so name order decides: 'M' (0x4D) comes before 'm'
    // (0x6D), whatever order the files were made in.
    QTest::newRow("other case, first in name order")
        << texts({"mslug.bmp", "Mslug.BMP"}) << text("MSLUG.bmp") << text("Mslug.BMP");
    QTest::newRow("missing") << texts({"kof98.bmp"}) << text("MSLUG.bmp") << text("");
    // U+212A folds to a plain k, so a match can cross the border of ASCII. This row has the odd
    // letter in the file name, the next one in the query.
    QTest::newRow("Kelvin sign answers to k")
        << texts({"\u212Aof.bmp"}) << text("kof.bmp") << text("\u212Aof.bmp");
    QTest::newRow("plain name answers a query outside ASCII")
        << texts({"kof.bmp"}) << text("\u212Aof.bmp") << text("kof.bmp");
}

void FileSystemTest::findsIgnoringCase()
{
    QFETCH(QStringList, files);
    QFETCH(QString, name);
    QFETCH(QString, found);
    QTemporaryDir directory;
    const QString base = directory.path() + QLatin1Char('/');
    for (const QString& file : files)
        writeFile(base + file);
    // The folder has to be made before the directory is aged: a new entry would set the
    // modification time back to now.
    QDir(base).mkdir(QStringLiteral("subdir.bmp"));
    age(base, 5);
    for (int round = 0; round < 2; ++round) { // read, then kept
        QCOMPARE(FileSystem::findFileIgnoringCase(base, name),
                 found.isEmpty() ? QString() : base + found);
    }
    // The folder matches but for case, yet a directory is no answer to a search for a file.
    QCOMPARE(FileSystem::findFileIgnoringCase(base, QStringLiteral("SUBDIR.BMP")), QString());
}

void FileSystemTest::findsTheFirstOfSeveralNames_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("found");

    // The order of this list is the order of preference, and the rows below vary what the
    // directory holds against it.
    const QStringList pack = texts({"KOF98.bmp", "kof98.png", "kof98.jpg"});
    // A match in other case for the first name beats an exact spelling of the second: KOF98.BMP
    // answers to "KOF98.bmp", so kof98.png is not considered.
    QTest::newRow("the first name wins")
        << texts({"kof98.png", "KOF98.BMP"}) << pack << text("KOF98.BMP");
    QTest::newRow("a later name when the first is missing")
        << texts({"kof98.jpg", "kof98.png"}) << pack << text("kof98.png");
    // Within one name the exact spelling wins over name order, which would have put KOF98.png
    // first since 'K' sorts before 'k'.
    QTest::newRow("exact spelling of a later name first")
        << texts({"KOF98.png", "kof98.png"}) << pack << text("kof98.png");
    QTest::newRow("other case of a later name, first in name order")
        << texts({"kof98.PNG", "Kof98.png"}) << pack << text("Kof98.png");
    QTest::newRow("none") << texts({"mslug.png"}) << pack << text("");
    // The first two names, one with a slash and one empty, are passed over without ending the
    // search, so the third still gets its turn.
    QTest::newRow("names with a separator are never looked for")
        << texts({"kof98.png"}) << texts({"../kof98.png", "", "kof98.png"}) << text("kof98.png");
}

void FileSystemTest::findsTheFirstOfSeveralNames()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);
    QFETCH(QString, found);
    for (const bool aged : {false, true}) { // read afresh, then from a kept listing
        // Each pass gets a new directory with a path of its own, so nothing kept for the first can
        // answer for the second.
        QTemporaryDir directory;
        const QString base = directory.path() + QLatin1Char('/');
        for (const QString& file : files)
            writeFile(base + file);
        // This comes after the files are written, since each new entry moves the directory's
        // modification time to now.
        if (aged)
            age(base, 5);
        // The second look-up must give what the first gave, whether the listing was kept or read
        // again.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(FileSystem::findFirstFileIgnoringCase(base, names),
                     found.isEmpty() ? QString() : base + found);
        }
    }
}

void FileSystemTest::changedDirectoryIsReadAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("timesMove"); // whether the directory's time stamps show the change
    QTest::addColumn<QString>("found");

    QTest::newRow("added") << text("add") << true << text("Game.BMP");
    QTest::newRow("removed") << text("remove") << true << text("");
    QTest::newRow("removed, same time stamps") << text("remove") << false << text("");
    QTest::newRow("replaced by a directory") << text("directory") << true << text("");
    // Here the directory itself is not touched at all: the file the link points to lies in another
    // directory, so looking at the entry's target is what can reveal the change.
    QTest::newRow("link left dangling, same time stamps") << text("dangle") << false << text("");
}

void FileSystemTest::changedDirectoryIsReadAgain()
{
    QFETCH(QString, change);
    QFETCH(bool, timesMove);
    QFETCH(QString, found);
    QTemporaryDir directory;
    // This holds the link's target, outside the directory that is searched, so that removing it
    // leaves the entries of base as they are.
    QTemporaryDir elsewhere;
    const QString base = directory.path() + QLatin1Char('/');
    const QString target = elsewhere.path() + QStringLiteral("/picture");
    // A second file stays throughout, so the directory still has an entry after Game.BMP is gone.
    writeFile(base + QStringLiteral("other.bmp"));
    if (change == QLatin1String("dangle")) {
        writeFile(target);
        QVERIFY(QFile::link(target, base + QStringLiteral("Game.BMP")));
    } else if (change != QLatin1String("add")) {
        writeFile(base + QStringLiteral("Game.BMP"));
    }
    // The order matters: fill, age, look up, change, age again, look up. The first look-up gives
    // the listing a chance to be kept before the change is made.
    age(base, 5);
    const QString before = FileSystem::findFileIgnoringCase(base, QStringLiteral("GAME.bmp"));
    // Before the change the file is there in each case except "add"; without this check an empty
    // result later could come from a search that did not work in the first place.
    QCOMPARE(before.isEmpty(), change == QLatin1String("add"));

    if (change == QLatin1String("add")) {
        writeFile(base + QStringLiteral("Game.BMP"));
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(base + QStringLiteral("Game.BMP")));
    } else if (change == QLatin1String("directory")) {
        // The name stays the same and just the kind of entry changes, so comparing names would not
        // notice it.
        QVERIFY(QFile::remove(base + QStringLiteral("Game.BMP")));
        QVERIFY(QDir(base).mkdir(QStringLiteral("Game.BMP")));
    } else {
        QVERIFY(QFile::remove(target));
    }
    // Four hours instead of five moves the modification time by 3600 seconds, which a comparison
    // of stamps can see. Five again puts it back to where it was, give or take the time the test
    // has taken, so the answer must not rest on that time alone.
    age(base, timesMove ? 4 : 5);
    QCOMPARE(FileSystem::findFileIgnoringCase(base, QStringLiteral("GAME.bmp")),
             found.isEmpty() ? QString() : base + found);
}

void FileSystemTest::patternsMatchIgnoringCase_data()
{
    QTest::addColumn<QString>("patterns");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    const QString pictures = QStringLiteral("*.bmp;*.wmf;*.jpg;*.gif");
    QTest::newRow("archive") << QStringLiteral("*.ZIP") << QStringLiteral("mslug.zip") << true;
    QTest::newRow("archive, mixed case")
        << QStringLiteral("*.zip") << QStringLiteral("a.ZiP") << true;
    // A star may stand for no characters at all, so the bare suffix is a match.
    QTest::newRow("nothing before the dot")
        << QStringLiteral("*.ZIP") << QStringLiteral(".zip") << true;
    QTest::newRow("no dot") << QStringLiteral("*.ZIP") << QStringLiteral("zip") << false;
    QTest::newRow("beyond ASCII, folded as Qt folds it")
        << QStringLiteral("*.KIT") << QString::fromUtf16(u"a.\u212Ait") << true;
    // The i with two dots is a letter of its own and does not fold to i.
    QTest::newRow("beyond ASCII, other letters")
        << QStringLiteral("*.zip") << QString::fromUtf16(u"a.z\u00efp") << false;
    // A letter outside ASCII in the part the star covers must not spoil the match of a plain
    // suffix.
    QTest::newRow("beyond ASCII in the name, ends plain")
        << QStringLiteral("*.zip") << QString::fromUtf16(u"\u00c4.ZIP") << true;
    QTest::newRow("other end") << QStringLiteral("*.ZIP") << QStringLiteral("a.zip.txt") << false;
    QTest::newRow("prefix and suffix")
        << QStringLiteral("Neo*.exe") << QStringLiteral("neorage.EXE") << true;
    QTest::newRow("star matches nothing")
        << QStringLiteral("Neo*.exe") << QStringLiteral("NEO.exe") << true;
    QTest::newRow("ends may not overlap")
        << QStringLiteral("Neo*.exe") << QStringLiteral("Neo.ex") << false;
    QTest::newRow("prefix elsewhere")
        << QStringLiteral("Neo*.exe") << QStringLiteral("xneo.exe") << false;
    QTest::newRow("third of four") << pictures << QStringLiteral("shot.JPG") << true;
    QTest::newRow("none of four") << pictures << QStringLiteral("shot.png") << false;
    // Blanks around each pattern between the semicolons are not part of it; otherwise " *.gif "
    // would want a name with blanks at both ends.
    QTest::newRow("blanks around")
        << QStringLiteral(" *.bmp ; *.gif ") << QStringLiteral("x.gif") << true;
    QTest::newRow("question mark") << QStringLiteral("a?c") << QStringLiteral("ABC") << true;
    QTest::newRow("question mark wants one")
        << QStringLiteral("a?c") << QStringLiteral("ac") << false;
    // The first star can take "kof98" or "kof98.rev2"; either way a dot and some rest remain for
    // the second.
    QTest::newRow("two stars") << QStringLiteral("*.*") << QStringLiteral("kof98.rev2.zip") << true;
    QTest::newRow("no star") << QStringLiteral("readme") << QStringLiteral("README") << true;
    // Read as a regular expression, "(a)+" would mean one or more letters a; here the brackets and
    // the plus must stand in the name as they are.
    QTest::newRow("regex characters are literal")
        << QStringLiteral("(a)+*.zip") << QStringLiteral("(A)+x.zip") << true;
    QTest::newRow("empty pattern matches nothing") << QString() << QStringLiteral("a.zip") << false;
}

void FileSystemTest::patternsMatchIgnoringCase()
{
    QFETCH(QString, patterns);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(FileSystem::matchesPatterns(name, patterns), matches);
}

void FileSystemTest::sortsIgnoringCase()
{
    QStringList names{QStringLiteral("b.zip"), QStringLiteral("A.zip"),  QStringLiteral("a.zip"),
                      QStringLiteral("C.ZIP"), QStringLiteral("aa.zip"), QStringLiteral("Ä.zip")};
    FileSystem::sortIgnoringCase(names);
    // Names go by character value after folding, not by the rules of a language: '.' (0x2E) is
    // below 'a' (0x61), so a.zip comes before aa.zip, and Ä, outside ASCII, comes after C.
    QCOMPARE(names, (QStringList{QStringLiteral("A.zip"), QStringLiteral("a.zip"),
                                 QStringLiteral("aa.zip"), QStringLiteral("b.zip"),
                                 QStringLiteral("C.ZIP"), QStringLiteral("Ä.zip")}));
    // No name may be less than the one before it; put this way round, the check also allows
    // neighbours that compare as equal.
    for (qsizetype i = 1; i < names.size(); ++i)
        QVERIFY(!FileSystem::lessIgnoringCase(names.at(i), names.at(i - 1)));
}

void FileSystemTest::sortAgreesWithTheComparison_data()
{
    QTest::addColumn<QStringList>("alphabet");
    QTest::addColumn<int>("count");
    const auto letters = [](std::initializer_list<const char16_t*> texts) {
        QStringList list;
        for (const char16_t* text : texts)
            list.append(QString::fromUtf16(text));
        return list;
    };
    // The underscore (0x5F) lies between the upper-case and the lower-case letters, so its place
    // shows which way letters are folded; '0' and '.' sort below both cases and '~' above both.
    const QStringList ascii = letters({u"a", u"A", u"b", u"B", u"0", u".", u"_", u"~"});
    // U+00FF and U+0100 lie on either side of what one byte can hold, the Kelvin sign folds to the
    // plain k beside it, and U+1F3AE takes two 16-bit units.
    const QStringList beyond = letters({u"a", u"A", u"\u00e4", u"\u00c4", u"\u212a", u"k",
                                        u"\u00df", u"ss", u"\u0100", u"\U0001F3AE", u"\u00ff"});
    QTest::newRow("plain ASCII") << ascii << 300;
    // The first piece is exactly eight characters long, so names that start with it tie on their
    // first eight and the rest has to decide.
    QTest::newRow("long names alike")
        << letters({u"GAME0000", u"game0000", u"1", u"2", u".zip"}) << 300;
    QTest::newRow("beyond ASCII") << beyond << 300;
    // Lists this long are sorted in slices on several threads and merged.
    QTest::newRow("plain ASCII, a large list") << ascii << 50001;
    QTest::newRow("beyond ASCII, a large list") << beyond << 30000;
}

// The sort takes shortcuts (bytes, not texts, and the first eight of them at once); whatever
// the names, it must order them as lessIgnoringCase does.
void FileSystemTest::sortAgreesWithTheComparison()
{
    QFETCH(QStringList, alphabet);
    QFETCH(int, count);
    // A fixed seed gives the same names on each run, so a failure can be repeated.
    QRandomGenerator random(2024);
    // The large lists get two rounds and the small ones twenty: 20 x 300 names, or 2 x 50001.
    for (int round = 0; round < (count > 1000 ? 2 : 20); ++round) {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            QString name;
            // The upper bound is not included, so a name has one to five pieces. With so few
            // pieces to choose from, duplicates turn up and the sort has to cope with them.
            const int pieces = int(random.bounded(1, 6));
            for (int piece = 0; piece < pieces; ++piece)
                name += alphabet.at(int(random.bounded(alphabet.size())));
            names.append(name);
        }
        // Both sorts start from the same unsorted order, so names that compare as equal would have
        // to keep that order in either result.
        QStringList expected = names;
        std::stable_sort(expected.begin(), expected.end(), FileSystem::lessIgnoringCase);
        FileSystem::sortIgnoringCase(names);
        QCOMPARE(names, expected);
    }
}

void FileSystemTest::listingAgreesWithTheComparison_data()
{
    QTest::addColumn<QStringList>("alphabet");
    QTest::addColumn<int>("count");
    const QStringList ascii = {QStringLiteral("a"), QStringLiteral("A"),       QStringLiteral("b"),
                               QStringLiteral("B"), QStringLiteral("0"),       QStringLiteral("_"),
                               QStringLiteral("~"), QStringLiteral("GAME0000")};
    QTest::newRow("plain ASCII") << ascii << 400;
    // One more letter, outside ASCII, takes the listing out of the plain ASCII case that is sorted
    // as bytes.
    QTest::newRow("one name beyond ASCII")
        << (ascii + QStringList{QString::fromUtf16(u"\u00e4")}) << 400;
    // Listings this long are sorted in slices on several threads and merged.
    QTest::newRow("plain ASCII, a large directory") << ascii << 20000;
}

// A plain ASCII listing is sorted as bytes, the first eight of them at once: whatever the
// names, the directory's archives must come in the order lessIgnoringCase gives.
void FileSystemTest::listingAgreesWithTheComparison()
{
    QFETCH(QStringList, alphabet);
    QFETCH(int, count);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.path() + QLatin1Char('/');
    QRandomGenerator random(2026);
    QStringList expected;
    QSet<QString> written;
    for (int i = 0; i < count; ++i) {
        QString name;
        const int pieces = int(random.bounded(1, 5));
        for (int piece = 0; piece < pieces; ++piece)
            name += alphabet.at(int(random.bounded(alphabet.size())));
        // Odd numbers get ".zip" and even ones ".ZIP", so both spellings have to match the one
        // pattern given below.
        name += i % 2 ? QStringLiteral(".zip") : QStringLiteral(".ZIP");
        // A directory holds a name once, so a repeated name must not enter expected twice. The
        // number of archives can therefore be below count.
        if (written.contains(name))
            continue;
        written.insert(name);
        QFile file(path + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        expected.append(name);
    }
    // This file does not match the pattern and is left out of expected: a listing that takes in
    // everything fails.
    writeFile(path + QStringLiteral("readme.txt"));
    // The directory returns names in its own order, not in the order they were written. The two
    // lists can agree just because lessIgnoringCase also settles names that differ in case alone,
    // such as a.zip and A.zip.
    std::stable_sort(expected.begin(), expected.end(), FileSystem::lessIgnoringCase);
    // It starts as false, so the check at the end shows that the call itself reported success.
    bool listed = false;
    QCOMPARE(FileSystem::listFilesInBlock(path, QStringLiteral("*.zip"), &listed).toList(),
             expected);
    QVERIFY(listed);
}

void FileSystemTest::readsEveryEntryOnce_data()
{
    QTest::addColumn<QString>("parent"); // empty: the usual temporary folder
    QTest::addColumn<int>("archives");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("beyondAscii");
    QTest::addColumn<int>("others"); // of each kind: non-archives, hidden, folders, links
    QTest::addColumn<int>("kept");   // archives left after the rest were removed; -1: all
    QTest::addColumn<bool>("inParts");
    QTest::newRow("a few archives") << QString() << 40 << 14 << 0 << 3 << -1 << false;
    // Long names make an indexed folder large enough to be read in parts with fewer files;
    // every part's first and last entries lie at a boundary between parts.
    QTest::newRow("many archives") << QString() << 24000 << 48 << 0 << 0 << -1 << true;
    QTest::newRow("many archives, some names beyond ASCII")
        << QString() << 24000 << 48 << 30 << 0 << -1 << true;
    QTest::newRow("many archives among other entries")
        << QString() << 24000 << 48 << 0 << 200 << -1 << true;
    // The folder keeps its size when emptied: parts holding one entry or none.
    QTest::newRow("a large folder emptied but for three archives")
        << QString() << 24000 << 48 << 0 << 0 << 3 << true;
    // The hidden archive is not among those removed, and link0.zip loses its target with archive
    // 0, so one name, .hidden0.zip, is left to be listed.
    QTest::newRow("a large folder emptied of archives")
        << QString() << 24000 << 48 << 0 << 1 << 0 << true;
    // The memory file system lays out its directories in its own way, so this row does not ask for
    // reading in parts, just for the right listing.
    QTest::newRow("many archives on tmpfs")
        << QStringLiteral("/dev/shm") << 24000 << 48 << 10 << 50 << -1 << false;
}

// However the folder is read (in parts on several threads where its positions allow), the
// listing holds each archive exactly once, as a plain serial read finds them, and the
// check of a listing tells it from one a name short, a name over or a name in other case.
void FileSystemTest::readsEveryEntryOnce()
{
    QFETCH(QString, parent);
    QFETCH(int, archives);
    QFETCH(int, nameLength);
    QFETCH(int, beyondAscii);
    QFETCH(int, others);
    QFETCH(int, kept);
    QFETCH(bool, inParts);
    // A parent that does not exist counts as not writable too, so a system without this folder
    // skips the row instead of failing it.
    if (!parent.isEmpty() && !QFileInfo(parent).isWritable())
        QSKIP("no writable folder of that file system");
    QTemporaryDir directory(parent.isEmpty() ? QDir::tempPath() + QStringLiteral("/list-XXXXXX")
                                             : parent + QStringLiteral("/list-XXXXXX"));
    QVERIFY(directory.isValid());
    const QString path = directory.path() + QLatin1Char('/');
    for (int i = 0; i < archives; ++i)
        touch(path + archiveName(i, nameLength));
    for (int i = 0; i < beyondAscii; ++i)
        touch(path + QString::fromUtf16(u"Sp\u00e4t \u00c6on %1.zip").arg(i));
    for (int i = 0; i < others; ++i) {
        touch(path + QStringLiteral("readme%1.txt").arg(i));
        touch(path + QStringLiteral(".hidden%1.zip").arg(i));
        QVERIFY(QDir(path).mkdir(QStringLiteral("folder%1.zip").arg(i)));
        // The link points to archive number i, so others must not exceed archives, or some links
        // would dangle from the start. Such a link is listed beside its target, under its own
        // name.
        QVERIFY(QFile::link(path + archiveName(i, nameLength),
                            path + QStringLiteral("link%1.zip").arg(i)));
        // The target is not created, so this entry matches the pattern and still must not be
        // listed.
        QVERIFY(QFile::link(path + QStringLiteral("gone%1").arg(i),
                            path + QStringLiteral("broken%1.zip").arg(i)));
    }
    if (kept >= 0) {
        for (int i = kept; i < archives; ++i)
            QVERIFY(QFile::remove(path + archiveName(i, nameLength)));
    }
    // Whether a folder is split depends on its file system, so the number of parts is checked on
    // ext4 alone; elsewhere the row still checks the listing.
    if (inParts && isExt4(path))
        QVERIFY(FileSystem::readPartsFor(path) > 1);

    // This is read after the last change to the folder, as it is the measure for the checks below.
    const QStringList expected = serialListing(path);
    bool listed = false;
    QCOMPARE(FileSystem::listFilesInBlock(path, QStringLiteral("*.zip"), &listed).toList(),
             expected);
    QVERIFY(listed);
    QVERIFY(FileSystem::holdsExactly(path, QStringLiteral("*.zip"), StringBlock(expected)));
    // The checks below drop the first name or change the last one, which needs at least one name.
    if (expected.isEmpty())
        return;
    // One name short: the folder then holds an archive the block lacks. With a single expected
    // name the block is empty.
    QVERIFY(!FileSystem::holdsExactly(path, QStringLiteral("*.zip"), StringBlock(expected.mid(1))));
    // zz.zip does not exist in the folder and sorts behind the names made above, so the block is
    // still in order and differs by the extra name alone.
    QVERIFY(
        !FileSystem::holdsExactly(path, QStringLiteral("*.zip"),
                                  StringBlock(expected + QStringList{QStringLiteral("zz.zip")})));
    QStringList otherCase = expected;
    // The last name is turned to lower case, or to upper case if it is lower already: link99.zip
    // becomes LINK99.ZIP. The number of names stays the same, so the spelling itself has to be
    // compared.
    otherCase.last() = otherCase.last().toLower() == otherCase.last() ? otherCase.last().toUpper()
                                                                      : otherCase.last().toLower();
    QVERIFY(!FileSystem::holdsExactly(path, QStringLiteral("*.zip"), StringBlock(otherCase)));
}

// Archives added and removed while a large folder is read in parts: each archive there
// throughout is listed exactly once, and nothing that was never there is listed.
void FileSystemTest::readsAFolderChangingWhileRead()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.path() + QLatin1Char('/');
    constexpr int Stable = 20000;
    QSet<QString> stable;
    for (int i = 0; i < Stable; ++i) {
        const QString name = archiveName(i, 48);
        touch(path + name);
        stable.insert(name);
    }
    if (isExt4(path))
        QVERIFY(FileSystem::readPartsFor(path) > 1);
    // Two threads use this flag at once, so it has to be atomic; a plain bool would be a data
    // race, and the loop might not see it change.
    std::atomic<bool> done{false};
    std::thread churn([&] {
        for (int round = 0; !done.load(); ++round) {
            const QByteArray name =
                QFile::encodeName(path + QStringLiteral("Churn%1.zip").arg(round % 500));
            // Rounds 0 to 499 create the 500 names and rounds 500 to 999 remove them again: round
            // 503 unlinks the Churn3.zip that round 3 made. Entries thus come and go for as long
            // as the readings last.
            if (round % 1000 < 500) {
                const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            } else {
                ::unlink(name.constData());
            }
        }
    });
    for (int reading = 0; reading < 5; ++reading) {
        const QStringList listed = FileSystem::listFiles(path, QStringLiteral("*.zip"));
        int stableListed = 0;
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const QString& name = listed.at(i);
            // The listing is sorted, so two copies of a name would be neighbours, and comparing
            // each name with the one before is enough.
            if (i > 0 && listed.at(i - 1) == name) {
                // The thread has to be stopped and joined before QFAIL returns: destroying a
                // std::thread that is still joinable ends the whole program.
                done = true;
                churn.join();
                QFAIL(qPrintable(QStringLiteral("listed twice: ") + name));
            }
            if (stable.contains(name))
                ++stableListed;
            else if (!name.startsWith(QLatin1String("Churn")))
                stableListed = -Stable; // never there
        }
        // A foreign name sets the count to -20000, and the names after it can add at most 20000,
        // so it cannot climb back to the value wanted here.
        if (stableListed != Stable) {
            done = true;
            churn.join();
            QFAIL(qPrintable(QStringLiteral("the archives there throughout, listed: %1 of %2")
                                 .arg(stableListed)
                                 .arg(Stable)));
        }
    }
    done = true;
    churn.join();
}

// A kept listing's time field is read from a file that anybody may have written: any two
// times are compared without overflow (UndefinedBehaviorSanitizer would end the test).
void FileSystemTest::stampsAtTheEndsOfTime_data()
{
    QTest::addColumn<qint64>("latest");
    QTest::addColumn<qint64>("moment");
    QTest::addColumn<bool>("settled");
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    // Max - Min does not fit into 64 bits: wrapped round it would be -1 and make the oldest stamp
    // look unsettled.
    QTest::newRow("the earliest stamp, the latest moment") << Min << Max << true;
    QTest::newRow("the latest stamp, the earliest moment") << Max << Min << false;
    // Here the plain difference, Min - 1, would wrap round to Max and make a stamp in the future
    // look long settled.
    QTest::newRow("a stamp after the earliest moment") << qint64(1) << Min << false;
    // The limit itself counts as settled; the next row, one nanosecond less, does not.
    QTest::newRow("exactly settled") << qint64(1000) << 1000 + FileStamp::TrustedAfterNs << true;
    QTest::newRow("a nanosecond short") << qint64(1000) << 999 + FileStamp::TrustedAfterNs << false;
    QTest::newRow("the latest stamp at the latest moment") << Max << Max << false;
}

void FileSystemTest::stampsAtTheEndsOfTime()
{
    QFETCH(qint64, latest);
    QFETCH(qint64, moment);
    QFETCH(bool, settled);
    FileStamp stamp;
    stamp.error = 0;
    stamp.modified = latest;
    // The earliest time stands in one field, so the other decides; after the swap the roles are
    // exchanged. Either time alone must be able to keep a stamp from being settled.
    stamp.changed = std::numeric_limits<qint64>::min();
    QCOMPARE(stamp.isSettledAt(moment), settled);
    std::swap(stamp.modified, stamp.changed);
    QCOMPARE(stamp.isSettledAt(moment), settled);
    // A stamp with an error is not settled at a moment that may have been enough a line earlier.
    stamp.error = ENOENT;
    QVERIFY(!stamp.isSettledAt(moment));
}

// A time set by hand to the year 2400 is past what nanoseconds in 64 bits hold: the stamp
// stays at the end of the range instead of wrapping round to 1677.
void FileSystemTest::fileTimesPastTheNanosecondRange()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("future.zip")));
    writeFile(QFile::decodeName(path));
    // These 13569465600 seconds are about 1.36e19 nanoseconds, while a signed 64-bit number ends
    // near 9.22e18, a date in the year 2262.
    const time_t year2400 = time_t(13569465600LL);
    const timespec times[2] = {{year2400, 0}, {year2400, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    const FileStamp stamp = FileStamp::ofPath(path);
    // This rules out that the time below comes from a stamp that could not be taken.
    QCOMPARE(stamp.error, 0);
    QCOMPARE(stamp.modified, std::numeric_limits<qint64>::max());
}

// No test here needs a window system, so the program runs without a GUI application object.
QTEST_GUILESS_MAIN(FileSystemTest)
#include "file_system_test.moc"
