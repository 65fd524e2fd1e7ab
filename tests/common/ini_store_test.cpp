/*
 * Checks IniStore, which reads and writes ini files on disk, and IniDocument, which holds such a
 * file's text, down to the single byte. A table function ending in _data fills rows, and the
 * function of the same name runs once for each of them. init() and cleanup() give every run its
 * own directory, so no file passes from one row to the next. Store tests compare the bytes left on
 * disk with the values read back; several tests take an IniDocument built from the same bytes, or
 * a series of single calls, as the measure of what is right.
 */
#include "common/ini_store.h"
#include "platform/file_stamp.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// What a row of operations() does before the value is read back; the reading back happens for all
// three.
enum class Operation
{
    Read,
    WriteValue,
    WriteSection
};
// Ways in which something other than the store changes the file between two reads. They differ in
// the traces they leave, so a store that watched one trace alone, such as the modification time,
// would miss some of them.
enum class HandEdit
{
    InPlace,
    InPlaceMtimeKept,
    ByRename,
    Removal
};
// Obstacles to a write. The first two rest on permissions, which do not bind root; the third stops
// every user.
enum class Failure
{
    ReadOnlyDirectory,
    ReadOnlyFile,
    DirectoryInPlace
};
// What the function given to IniStore::edit does after two good changes. In the two refusing cases
// those good changes must not reach the file either.
enum class Edit
{
    ManyChanges,
    ChangeRefuses,
    OneNameRefused
};

} // namespace

// The macro has to stand at global scope, which is why the unnamed namespace is closed before it
// and opened again after it. It lets the test tables hold these enums as column values.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(HandEdit)
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Edit)

namespace {

struct stat statOf(const QString& path)
{
    // Zeroed first, and the result of stat is not looked at, so a missing file gives a struct of
    // zeros. operations() relies on this when a row starts without a file.
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Far in the past, so a write that happens shows as a new modification time.
void setOldModificationTime(const QString& path)
{
    // Access time first, then modification time. Every file treated this way gets the same time,
    // so two of them cannot be told apart by it; handEditsAreSeen() makes use of that.
    const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

// Sections enough to fill far more than the part of a large file that a first read looks at.
QByteArray manySections(int count)
{
    // Each section holds its own number, so a lookup that lands in the wrong one shows by its
    // value. A section with a four-digit number takes 20 bytes, and 8000 sections make 157,780
    // bytes.
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "[Game" + QByteArray::number(i) + "]\r\nk=" + QByteArray::number(i) + "\r\n";
    return bytes;
}

// Comment lines making bytes exactly size long.
QByteArray paddedTo(QByteArray bytes, qsizetype size)
{
    // A line takes its x's and three bytes more, so a full line takes 63, and the loop stops when
    // fewer than four bytes are left. The sizes asked for in this document leave a last rest of
    // 17, 58, 60, 61 or 62 bytes, which one shorter line fills to the byte: a rest of 58 gets 55
    // x's. Check that rest when another size is added.
    while (bytes.size() + 4 <= size)
        bytes += ";" + QByteArray(qMin<qsizetype>(60, size - bytes.size() - 3), 'x') + "\r\n";
    return bytes;
}

const QString pathSection = QStringLiteral("Path");
const QString roms = QStringLiteral("Roms");

} // namespace

// Qt Test finds the tests through the private slots, so a new test must be declared there, with
// its table function if it has one. init() and cleanup() are slots with a special meaning: they
// run around every row, not once for each test function.
class IniStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void operations_data();
    void operations();
    void handEditsAreSeen_data();
    void handEditsAreSeen();
    void failedWriteLeavesFile_data();
    void failedWriteLeavesFile();
    void writeKeepsPermissions();
    void writeThroughSymlinkUpdatesTarget();
    void edit_data();
    void edit();
    void awkwardContentsSurvive_data();
    void awkwardContentsSurvive();
    void sameSectionNameFollowsTheLookups_data();
    void sameSectionNameFollowsTheLookups();
    void everySectionOfALargeFileIsFound();
    void setValuesActsAsSetValueInTurn_data();
    void setValuesActsAsSetValueInTurn();
    void largeFileReadsAsAWhole_data();
    void largeFileReadsAsAWhole();

private:
    // Lies in the directory of the current row, so it may be called only between init() and
    // cleanup(). The file itself need not exist.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("NEO.INI")); }

    // A pointer, so that init() can put a new directory in its place and cleanup() can end it at a
    // fixed moment: QTemporaryDir removes its directory when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void IniStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void IniStoreTest::cleanup()
{
    // A test may leave the directory read-only; it must be removable again.
    ::chmod(QFile::encodeName(m_dir->path()).constData(), 0700);
    m_dir.reset();
}

namespace {

// One row: the file before (a null array: no file), the operation, and then what reading
// section/key gives and what the file holds after (null: still no file).
void addRow(const char* name, const QByteArray& before, Operation operation, const QString& section,
            const QString& key, const QStringList& arguments, const QString& readBack,
            const QByteArray& after, bool refused = false)
{
    // The values must come in the order in which operations_data() adds its columns. Qt Test
    // compares their types with the columns only at run time, so a swap of two columns of one
    // type, such as section and key, goes unnoticed.
    QTest::newRow(name) << before << operation << section << key << arguments << readBack << after
                        << refused;
}

// The file serves as both before and after. That equality makes operations() check as well that
// reading did not touch the file.
void readRow(const char* name, const QByteArray& file, const QString& section, const QString& key,
             const QString& expected)
{
    addRow(name, file, Operation::Read, section, key, {}, expected, file);
}

// The value written is also the value expected back, so this row does not suit a value that a read
// would shorten, such as one of more than 254 characters.
void writeRow(const char* name, const QByteArray& before, const QString& section,
              const QString& key, const QString& value, const QByteArray& after)
{
    addRow(name, before, Operation::WriteValue, section, key, {value}, value, after);
}

// A section has many entries, so the row names one key to read back. An empty readBack stands for
// a key that must be gone after the section was replaced.
void sectionRow(const char* name, const QByteArray& before, const QString& section,
                const QStringList& entries, const QString& readKey, const QString& readBack,
                const QByteArray& after)
{
    addRow(name, before, Operation::WriteSection, section, readKey, entries, readBack, after);
}

// A refused write must leave the file as it was, so before is also the expected result. The
// default readBack suits names the file does not hold; a row that aims at an existing key has to
// pass the value that must survive.
void refusedRow(const char* name, const QByteArray& before, Operation operation,
                const QString& section, const QString& key, const QStringList& arguments,
                const QString& readBack = QString())
{
    addRow(name, before, operation, section, key, arguments, readBack, before, true);
}

} // namespace

void IniStoreTest::operations_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // One value for WriteValue, the "key=value" lines for WriteSection, nothing for Read. With
    // WriteSection the key column serves the reading back alone.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("refused");

    // Ends with a line end, so rows that append a section can give the result as paths followed by
    // the new lines.
    const QByteArray paths = QByteArrayLiteral("[Path]\r\nNeoGeo=/emu/\r\nRoms=/roms/\r\n");
    const QString game = QStringLiteral("MSLUG");
    // The entry is spelled Vsync while rows ask for VSync, so the rows that write a whole section
    // also rely on lookups that ignore case.
    const QStringList sixEntries{QStringLiteral("VideoMode=2"), QStringLiteral("Vsync=1"),
                                 QStringLiteral("ScanLines=0"), QStringLiteral("FrameSkip=3"),
                                 QStringLiteral("ForceJoy=0"),  QStringLiteral("SkipAnalyse=1")};
    const QByteArray sixLines = QByteArrayLiteral("VideoMode=2\r\nVsync=1\r\nScanLines=0\r\n"
                                                  "FrameSkip=3\r\nForceJoy=0\r\nSkipAnalyse=1\r\n");

    // Reading.
    readRow("value", paths, pathSection, roms, QStringLiteral("/roms/"));
    readRow("missing key", QByteArrayLiteral("[Path]\r\nNeoGeo=/emu/\r\n"), pathSection, roms,
            QString());
    readRow("missing section", paths, game, QStringLiteral("VSync"), QString());
    readRow("missing file", QByteArray(), pathSection, roms, QString());
    readRow("empty value", QByteArrayLiteral("[Path]\r\nRoms=\r\n"), pathSection, roms, QString());
    readRow("300 characters give the first 254", "[a]\r\nk=" + QByteArray(300, 'x') + "\r\n",
            QStringLiteral("a"), QStringLiteral("k"), repeated('x', 254));
    // The four bytes are one character that takes two UTF-16 units, so the value has 255 units. A
    // plain cut at 254 would keep half of the pair; the read gives the 253 x's instead.
    readRow("a surrogate pair is not split at the limit",
            "[a]\r\nk=" + QByteArray(253, 'x') + "\xF0\x9F\x98\x80\r\n", QStringLiteral("a"),
            QStringLiteral("k"), repeated('x', 253));
    readRow("names ignore ASCII case", QByteArrayLiteral("[path]\r\nROMS=/roms/\r\n"), pathSection,
            roms, QStringLiteral("/roms/"));
    readRow("names ignore non-ASCII case", QByteArrayLiteral("[ÄBC]\r\nKÜR=1\r\n"),
            QStringLiteral("äbc"), QStringLiteral("kür"), QStringLiteral("1"));
    // Turned to lower case letter by letter, the first name would end in σ and the second in ς.
    // Case folding maps both to σ, so only a folded comparison finds the section.
    readRow("names fold beyond lower case", QByteArrayLiteral("[ΣΑΣ]\r\nk=1\r\n"),
            QStringLiteral("σας"), QStringLiteral("K"), QStringLiteral("1"));
    readRow("blanks around names and values",
            QByteArrayLiteral(" \t[ Path ]  \r\n  Roms \t=  /roms/ \t\r\n"), pathSection, roms,
            QStringLiteral("/roms/"));
    readRow("comment lines are no entries",
            QByteArrayLiteral("[Path]\r\n;Roms=/old/\r\n  ; Roms=/older/\r\nRoms=/roms/\r\n"),
            pathSection, roms, QStringLiteral("/roms/"));
    readRow("lines without = are no entries",
            QByteArrayLiteral("[Path]\r\nRoms\r\nRoms=/roms/\r\n"), pathSection, roms,
            QStringLiteral("/roms/"));
    readRow("the value holds later =", QByteArrayLiteral("[a]\r\nk=x=y\r\n"), QStringLiteral("a"),
            QStringLiteral("k"), QStringLiteral("x=y"));
    // The line is split at its first "=", into the key "k" and the value "x=y". A search for the
    // text "k=x" followed by "=" would wrongly give "y".
    readRow("a key looked for with = is not the line's key and value",
            QByteArrayLiteral("[a]\r\nk=x=y\r\n"), QStringLiteral("a"), QStringLiteral("k=x"),
            QString());
    // The blanks outside the quotes go first, then the quotes; the blanks inside them belong to
    // the value.
    readRow("double quotes removed", QByteArrayLiteral("[a]\r\nk= \" x y \" \r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QStringLiteral(" x y "));
    readRow("single quotes removed", QByteArrayLiteral("[a]\r\nk='x'\r\n"), QStringLiteral("a"),
            QStringLiteral("k"), QStringLiteral("x"));
    readRow("unmatched quotes kept", QByteArrayLiteral("[a]\r\nk=\"x'\r\n"), QStringLiteral("a"),
            QStringLiteral("k"), QStringLiteral("\"x'"));
    // Only the outer pair goes: from ""x"" the value "x" remains, still with quotes of its own.
    readRow("one pair of quotes removed", QByteArrayLiteral("[a]\r\nk=\"\"x\"\"\r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("\"x\""));
    // The key j stands only in the second section that matches. Sections of one name are not
    // merged, so the answer is empty and not "3".
    readRow("first section of a name wins",
            QByteArrayLiteral("[a]\r\nk=1\r\n[b]\r\n[A]\r\nk=2\r\nj=3\r\n"), QStringLiteral("a"),
            QStringLiteral("j"), QString());
    readRow("first key of a name wins", QByteArrayLiteral("[a]\r\nk=1\r\nK=2\r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("1"));
    readRow("lines before the first section belong to none", QByteArrayLiteral("k=1\r\n[a]\r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QString());
    // The ";" makes a comment only where it starts the line; after the bracket it is a letter of
    // the name like the others.
    readRow("a leading ; inside the brackets is a section", QByteArrayLiteral("[;a]\r\nk=1\r\n"),
            QStringLiteral(";a"), QStringLiteral("k"), QStringLiteral("1"));
    // Since "[b" does not count as a header, it does not end section a either, and k still belongs
    // to a.
    readRow("a line with [ but no ] is no header", QByteArrayLiteral("[a]\r\n[b\r\nk=1\r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("1"));
    readRow("CR line ends", QByteArrayLiteral("[a]\rk=1\rj=2\r[b]\rj=3\r"), QStringLiteral("a"),
            QStringLiteral("j"), QStringLiteral("2"));
    readRow("LF line ends", QByteArrayLiteral("[a]\nk=1\nj=2\n[b]\nj=3\n"), QStringLiteral("a"),
            QStringLiteral("j"), QStringLiteral("2"));
    // All three kinds of line end in one text, and a last line with none. The CR after "[a]" has
    // to end the header by itself, or k=1 would be taken for ignored text behind the bracket.
    readRow("mixed line ends", QByteArrayLiteral("[b]\r\nj=3\n[a]\rk=1\r\nj=2"),
            QStringLiteral("a"), QStringLiteral("j"), QStringLiteral("2"));
    // If the three bytes of the mark were not skipped, the first line would not start with "[" and
    // the whole section would be missing.
    readRow("BOM before the first header", QByteArrayLiteral("\xEF\xBB\xBF[a]\r\nk=1\r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("1"));

    // A header's name ends at the line's last "]"; the rest of the line is no part of it.
    const QString bracketed = QStringLiteral("GAME (U) [!]");
    readRow("a name ending in ]", QByteArrayLiteral("[GAME (U) [!]]\r\nVideoMode=2\r\n"),
            QStringLiteral("game (u) [!]"), QStringLiteral("VideoMode"), QStringLiteral("2"));
    readRow("a name with ] inside", QByteArrayLiteral("[a]b]\r\nk=1\r\n"), QStringLiteral("a]b"),
            QStringLiteral("k"), QStringLiteral("1"));
    // The counterpart of the row above: the section's name is "a]b", and a search that stopped at
    // the first "]" would find it under "a".
    readRow("a name is not cut at its first ]", QByteArrayLiteral("[a]b]\r\nk=1\r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QString());
    readRow("blanks and text after the last ] are ignored",
            QByteArrayLiteral("[ GAME (U) [!] ]  ; written elsewhere\t\r\nVideoMode=2\r\n"),
            bracketed, QStringLiteral("VideoMode"), QStringLiteral("2"));
    readRow("an entry after the last ] of a header is none", QByteArrayLiteral("[a]k=1\r\nj=2\r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QString());
    readRow("a [ after the ] of a header is part of the ignored text",
            QByteArrayLiteral("[a] [b\r\nk=1\r\n"), QStringLiteral("a"), QStringLiteral("k"),
            QStringLiteral("1"));

    // A value ends at its NUL, as the text a profile read returns does.
    readRow("a value ends at its NUL", QByteArrayLiteral("[a]\r\nk=ab\0cd\r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("ab"));
    // QByteArrayLiteral takes its length from the literal, so the bytes after the NUL get into the
    // file. Take care when changing such a text: an octal digit right after "\0" would become part
    // of the escape.
    readRow("a value starting with NUL is empty", QByteArrayLiteral("[a]\r\nk= \0cd\r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QString());
    // Shows that blanks are trimmed before the value is cut: " ab \0cd " first loses its outer
    // blanks, then everything from the NUL on. The blank before the NUL was not at an end when
    // trimming took place, so "ab " remains.
    readRow("blanks before the NUL stay", QByteArrayLiteral("[a]\r\nk= ab \0cd \r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("ab "));
    // The cut at the NUL comes before the quotes are removed: 'ab' is left and gives ab. In the
    // other order the outermost quotes would go first and ab' would remain.
    readRow("quotes closing before the NUL go", QByteArrayLiteral("[a]\r\nk='ab'\0x'\r\n"),
            QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("ab"));
    // The same order seen from the other side: after the cut only the opening quote is left, and a
    // quote without its partner stays in the value.
    readRow("a quote closing after the NUL does not count",
            QByteArrayLiteral("[a]\r\nk=\"ab\0\"\r\n"), QStringLiteral("a"), QStringLiteral("k"),
            QStringLiteral("\"ab"));
    // Every key the program reads, in its section: the directories and the runner, and a
    // game's six options in both spellings of VSync.
    const QStringList pathKeys{QStringLiteral("NeoGeo"), roms, QStringLiteral("Bmp"),
                               QStringLiteral("Runner")};
    const QStringList gameKeys{QStringLiteral("VideoMode"),  QStringLiteral("VSync"),
                               QStringLiteral("Vsync"),      QStringLiteral("ScanLines"),
                               QStringLiteral("FrameSkip"),  QStringLiteral("ForceJoy"),
                               QStringLiteral("SkipAnalyse")};
    for (const QStringList& keys : {pathKeys, gameKeys}) {
        // The options are read under the name that ends in "]", so these rows test the end of the
        // header's name together with the end of the value.
        const QString section = keys == pathKeys ? pathSection : bracketed;
        for (const QString& key : keys) {
            const QByteArray tag = "a NUL ends the value of " + key.toUtf8();
            readRow(tag.constData(),
                    "[" + section.toUtf8() + "]\r\n" + key.toUtf8() +
                        QByteArrayLiteral("=/dir/\0x\r\n"),
                    section, key, QStringLiteral("/dir/"));
        }
    }

    // Writing one value.
    writeRow("missing file is created", QByteArray(), pathSection, roms, QStringLiteral("/r/"),
             QByteArrayLiteral("[Path]\r\nRoms=/r/\r\n"));
    writeRow("missing section goes at the end", paths, game, QStringLiteral("VSync"),
             QStringLiteral("1"), paths + "[MSLUG]\r\nVSync=1\r\n");
    // Only the text between the blanks around the value is exchanged. The key stays ROMS, and the
    // blank and the tab behind the value stay in the line.
    writeRow("value replaced, key spelling and blanks kept",
             QByteArrayLiteral("[path]\r\nROMS = /old/ \t\r\nBmp=/b/\r\n"), pathSection, roms,
             QStringLiteral("/new/"),
             QByteArrayLiteral("[path]\r\nROMS = /new/ \t\r\nBmp=/b/\r\n"));
    writeRow("empty value filled", QByteArrayLiteral("[Path]\r\nRoms=\r\nBmp=\r\n"), pathSection,
             roms, QStringLiteral("/r/"), QByteArrayLiteral("[Path]\r\nRoms=/r/\r\nBmp=\r\n"));
    writeRow("non-ASCII names match", QByteArrayLiteral("[ÄBC]\r\nKÜR=1\r\n"),
             QStringLiteral("äbc"), QStringLiteral("kür"), QStringLiteral("2"),
             QByteArrayLiteral("[ÄBC]\r\nKÜR=2\r\n"));
    writeRow("first key of a name changed", QByteArrayLiteral("[a]\r\nk=1\r\nK=2\r\n"),
             QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("3"),
             QByteArrayLiteral("[a]\r\nk=3\r\nK=2\r\n"));
    // The first section has no k, yet the key is added there. Reads look at the first section of a
    // name alone, so a change made in the second would never be seen.
    writeRow("first section of a name changed", QByteArrayLiteral("[a]\r\n[A]\r\nk=2\r\n"),
             QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("3"),
             QByteArrayLiteral("[a]\r\nk=3\r\n[A]\r\nk=2\r\n"));
    // An entry is a line with a key and "=", so k=1 is the last one here. The new line follows it
    // directly, which leaves the note, the comment and the blank lines in their old order at the
    // section's end.
    writeRow("new key after the last entry, before comments and blank lines",
             QByteArrayLiteral("[a]\r\nk=1\r\nnote\r\n;c\r\n\r\n \r\n[b]\r\nx=1\r\n"),
             QStringLiteral("a"), QStringLiteral("j"), QStringLiteral("2"),
             QByteArrayLiteral("[a]\r\nk=1\r\nj=2\r\nnote\r\n;c\r\n\r\n \r\n[b]\r\nx=1\r\n"));
    // With no entry to follow, the new key goes straight under the header, ahead of the comment.
    writeRow("new key right after a header without entries",
             QByteArrayLiteral("[a]\r\n;c\r\n\r\n[b]\r\n"), QStringLiteral("a"),
             QStringLiteral("j"), QStringLiteral("2"),
             QByteArrayLiteral("[a]\r\nj=2\r\n;c\r\n\r\n[b]\r\n"));
    // The unfinished last line gets its CR LF first; without that the new entry would run on into
    // "k=1j=2".
    writeRow("new key after a last line without line end", QByteArrayLiteral("[a]\r\nk=1"),
             QStringLiteral("a"), QStringLiteral("j"), QStringLiteral("2"),
             QByteArrayLiteral("[a]\r\nk=1\r\nj=2\r\n"));
    writeRow("new key under a last header without line end", QByteArrayLiteral("x=0\r\n[a]"),
             QStringLiteral("a"), QStringLiteral("j"), QStringLiteral("2"),
             QByteArrayLiteral("x=0\r\n[a]\r\nj=2\r\n"));
    writeRow("new section after a last line without line end", QByteArrayLiteral("[a]\r\nk=1"),
             QStringLiteral("b"), QStringLiteral("j"), QStringLiteral("2"),
             QByteArrayLiteral("[a]\r\nk=1\r\n[b]\r\nj=2\r\n"));
    writeRow("new section after blank lines adds none", QByteArrayLiteral("[a]\r\nk=1\r\n\r\n"),
             QStringLiteral("b"), QStringLiteral("j"), QStringLiteral("2"),
             QByteArrayLiteral("[a]\r\nk=1\r\n\r\n[b]\r\nj=2\r\n"));
    writeRow("LF file: old lines kept, new line CR LF", QByteArrayLiteral("[a]\nk=1\n[b]\n"),
             QStringLiteral("a"), QStringLiteral("j"), QStringLiteral("2"),
             QByteArrayLiteral("[a]\nk=1\nj=2\r\n[b]\n"));
    writeRow("CR file: value replaced in place", QByteArrayLiteral("[a]\rk=1\r[b]\rk=1\r"),
             QStringLiteral("b"), QStringLiteral("k"), QStringLiteral("2"),
             QByteArrayLiteral("[a]\rk=1\r[b]\rk=2\r"));
    writeRow("BOM kept", QByteArrayLiteral("\xEF\xBB\xBF[a]\r\nk=1\r\n"), QStringLiteral("a"),
             QStringLiteral("k"), QStringLiteral("2"),
             QByteArrayLiteral("\xEF\xBB\xBF[a]\r\nk=2\r\n"));
    // Nothing but a mark counts as a text without lines. No CR LF may be added as if an unfinished
    // line stood there, or the file would begin with a blank line.
    writeRow("new section in a file holding only a BOM", QByteArrayLiteral("\xEF\xBB\xBF"),
             QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("1"),
             QByteArrayLiteral("\xEF\xBB\xBF[a]\r\nk=1\r\n"));
    writeRow("bytes that are not UTF-8 kept",
             QByteArrayLiteral("[a]\r\nk=1\r\n;\xE9t\xE9\r\n[b\xFF]\r\nx=\xFE\r\n"),
             QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("2"),
             QByteArrayLiteral("[a]\r\nk=2\r\n;\xE9t\xE9\r\n[b\xFF]\r\nx=\xFE\r\n"));
    // The byte FF is not valid UTF-8 and decodes to U+FFFD, the replacement character. If decoded
    // texts were compared, this section would pass for the one asked for. Instead a second section
    // is added, whose name is the three bytes EF BF BD that encode U+FFFD.
    writeRow("a name that is not UTF-8 is not its decoded form",
             QByteArrayLiteral("[\xFF]\r\nk=1\r\n"), QStringLiteral("\uFFFD"), QStringLiteral("k"),
             QStringLiteral("2"), QByteArrayLiteral("[\xFF]\r\nk=1\r\n[\xEF\xBF\xBD]\r\nk=2\r\n"));
    // The code point counts as a mark only at the start of the file. Inside a value it is data and
    // must come back with the value.
    writeRow("a value starting with a byte order mark keeps it", QByteArrayLiteral("[a]\r\n"),
             QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("\uFEFFx"),
             QByteArrayLiteral("[a]\r\nk=\xEF\xBB\xBFx\r\n"));
    // The letter after the escape matters: a hexadecimal escape takes in every hexadecimal digit
    // that follows, so a name starting with a letter from a to f would change the byte.
    writeRow("a section name starting with a byte order mark is found again",
             QByteArrayLiteral("[\xEF\xBB\xBFg]\r\nk=1\r\n"), QStringLiteral("\uFEFFg"),
             QStringLiteral("k"), QStringLiteral("2"),
             QByteArrayLiteral("[\xEF\xBB\xBFg]\r\nk=2\r\n"));
    // A read trims blanks, so " x " written bare would come back as "x". The added quotes keep the
    // blanks, and the read removes them again.
    writeRow("blanks at the ends of a value are quoted", QByteArrayLiteral("[a]\r\n"),
             QStringLiteral("a"), QStringLiteral("k"), QStringLiteral(" x "),
             QByteArrayLiteral("[a]\r\nk=\" x \"\r\n"));
    // Without a pair around it, this value would lose its own quotes when read. The read takes off
    // one pair, which is the added one.
    writeRow("a quoted value is quoted again", QByteArrayLiteral("[a]\r\n"), QStringLiteral("a"),
             QStringLiteral("k"), QStringLiteral("'x'"), QByteArrayLiteral("[a]\r\nk=\"'x'\"\r\n"));
    writeRow("a section name starting with ; is stored", QByteArray(), QStringLiteral(";a"),
             QStringLiteral("k"), QStringLiteral("1"), QByteArrayLiteral("[;a]\r\nk=1\r\n"));
    writeRow("the empty section name is stored", paths, QString(), QStringLiteral("k"),
             QStringLiteral("1"), paths + "[]\r\nk=1\r\n");
    // Names are trimmed before they are compared, so the blank and tab asked for and the blank in
    // the file both become the empty name, and no second section is added.
    writeRow("a blank section name is the empty one", QByteArrayLiteral("[ ]\r\nk=1\r\n"),
             QStringLiteral(" \t"), QStringLiteral("k"), QStringLiteral("2"),
             QByteArrayLiteral("[ ]\r\nk=2\r\n"));
    // Here before equals after, so operations() checks that the file was left alone. The lone LF
    // and the blanks around the value show that the line was not written anew in the store's own
    // form.
    writeRow("the value already held changes nothing", QByteArrayLiteral("[a]\nk = 1 \n"),
             QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("1"),
             QByteArrayLiteral("[a]\nk = 1 \n"));
    writeRow("a name with ] is written as it stands", paths, bracketed, QStringLiteral("VideoMode"),
             QStringLiteral("2"), paths + "[GAME (U) [!]]\r\nVideoMode=2\r\n");
    writeRow("a header with text after its last ] is edited in place",
             QByteArrayLiteral("[game (u) [!]] ; note\r\nVideoMode=1\r\n[b]\r\n"), bracketed,
             QStringLiteral("VideoMode"), QStringLiteral("2"),
             QByteArrayLiteral("[game (u) [!]] ; note\r\nVideoMode=2\r\n[b]\r\n"));
    // "[a]]" is the section "a]" and "[a]b]" is "a]b". Neither is "a", so a third section goes to
    // the end instead of a change in one of the two.
    writeRow("a name that starts another is a section of its own",
             QByteArrayLiteral("[a]]\r\nk=1\r\n[a]b]\r\nk=1\r\n"), QStringLiteral("a"),
             QStringLiteral("k"), QStringLiteral("2"),
             QByteArrayLiteral("[a]]\r\nk=1\r\n[a]b]\r\nk=1\r\n[a]\r\nk=2\r\n"));
    // The line already reads as "1", so the write has nothing to do and the bytes behind the NUL
    // stay. The next row writes another value, and then the old text goes up to the end of its
    // line, hidden bytes included.
    writeRow("a value held before a NUL changes nothing", QByteArrayLiteral("[a]\r\nk=1\0x\r\n"),
             QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("1"),
             QByteArrayLiteral("[a]\r\nk=1\0x\r\n"));
    writeRow("a value with a NUL is replaced whole", QByteArrayLiteral("[a]\r\nk=1\0x\r\n"),
             QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("2"),
             QByteArrayLiteral("[a]\r\nk=2\r\n"));
    writeRow("the value already held in quotes changes nothing",
             QByteArrayLiteral("[a]\r\nk=\"1\"\r\n"), QStringLiteral("a"), QStringLiteral("k"),
             QStringLiteral("1"), QByteArrayLiteral("[a]\r\nk=\"1\"\r\n"));

    // Writing a whole section.
    sectionRow("whole section read back by VSync", paths, game, sixEntries, QStringLiteral("VSync"),
               QStringLiteral("1"), paths + "[MSLUG]\r\n" + sixLines);
    // The lines from the header to the last one that is not blank are replaced. The blank line
    // right under the header lies within that stretch and goes; the one before [NEXT] lies behind
    // it and stays.
    sectionRow("hand-added keys and comments go, trailing blank lines stay",
               paths + "[MSLUG]\r\n\r\nVideoMode=1\r\nCheat=on\r\n;mine\r\nVsync=0\r\n\r\n"
                       "[NEXT]\r\nk=v\r\n",
               game, sixEntries, QStringLiteral("Cheat"), QString(),
               paths + "[MSLUG]\r\n" + sixLines + "\r\n[NEXT]\r\nk=v\r\n");
    sectionRow("only the first section of the name",
               QByteArrayLiteral("[a]\r\nk=1\r\n[A]\r\nk=2\r\n"), QStringLiteral("a"),
               {QStringLiteral("j=3")}, QStringLiteral("j"), QStringLiteral("3"),
               QByteArrayLiteral("[a]\r\nj=3\r\n[A]\r\nk=2\r\n"));
    sectionRow("the empty section name", paths + "[]\r\nCheat=on\r\n", QString(), sixEntries,
               QStringLiteral("VSync"), QStringLiteral("1"), paths + "[]\r\n" + sixLines);
    sectionRow("missing file is created", QByteArray(), game, sixEntries,
               QStringLiteral("SkipAnalyse"), QStringLiteral("1"), "[MSLUG]\r\n" + sixLines);
    sectionRow("header without line end", QByteArrayLiteral("[a]"), QStringLiteral("a"),
               {QStringLiteral("k=1")}, QStringLiteral("k"), QStringLiteral("1"),
               QByteArrayLiteral("[a]\r\nk=1\r\n"));
    sectionRow("the entries already held change nothing",
               QByteArrayLiteral("[a]\r\nk=1\r\n\r\n[b]\r\n"), QStringLiteral("a"),
               {QStringLiteral("k=1")}, QStringLiteral("k"), QStringLiteral("1"),
               QByteArrayLiteral("[a]\r\nk=1\r\n\r\n[b]\r\n"));
    // Removing "k=1\n" alone would put the header's lone CR next to the LF of the blank line. The
    // two would then read as one line end and the blank line would be lost, so the header's line
    // end is written as CR LF.
    sectionRow("no entries keep a blank line after a header ended by a lone CR",
               QByteArrayLiteral("[a]\rk=1\n\n[b]\n"), QStringLiteral("a"), {}, QStringLiteral("k"),
               QString(), QByteArrayLiteral("[a]\r\n\n[b]\n"));
    sectionRow("a name with ]", paths + "[GAME (U) [!]] ; kept\r\nCheat=on\r\n", bracketed,
               sixEntries, QStringLiteral("VSync"), QStringLiteral("1"),
               paths + "[GAME (U) [!]] ; kept\r\n" + sixLines);
    // An empty list is no refusal: the entries go and the header stays, so the section still
    // exists.
    sectionRow("no entries empty the section", QByteArrayLiteral("[a]\r\nk=1\r\n[b]\r\n"),
               QStringLiteral("a"), {}, QStringLiteral("k"), QString(),
               QByteArrayLiteral("[a]\r\n[b]\r\n"));

    // Refusals: nothing that could start a line of its own reaches the file.
    refusedRow("section name with a line break", paths, Operation::WriteValue,
               QStringLiteral("a\r\n[Path"), roms, {QStringLiteral("/evil/")});
    refusedRow("section name with NUL", paths, Operation::WriteValue,
               QStringLiteral("a") + QChar(u'\0'), QStringLiteral("k"), {QStringLiteral("1")});
    // The line "k=x=1" would be read as the key "k" with the value "x=1", so the key could never
    // be found under the name it was written with.
    refusedRow("key with =", paths, Operation::WriteValue, pathSection, QStringLiteral("k=x"),
               {QStringLiteral("1")});
    // The blank in front does not help, since blanks before a header are ignored: the line "
    // [k]=1" would open a section named "k".
    refusedRow("key starting with [", paths, Operation::WriteValue, pathSection,
               QStringLiteral(" [k]"), {QStringLiteral("1")});
    // The line ";k=1" would be a comment, so the value would be lost to every later read.
    refusedRow("key starting with ;", paths, Operation::WriteValue, pathSection,
               QStringLiteral(";k"), {QStringLiteral("1")});
    // Roms exists here, so the row names the old value that must still be read. If written, the
    // text after the LF would open a section of its own.
    refusedRow("value with a line break", paths, Operation::WriteValue, pathSection, roms,
               {QStringLiteral("/r/\n[Other]")}, QStringLiteral("/roms/"));
    refusedRow("whole section: section name with a line break", paths, Operation::WriteSection,
               QStringLiteral("x]\n[Path"), QStringLiteral("k"), {QStringLiteral("k=1")});
    // The first entry is good, and still nothing is written: one bad entry refuses the whole call.
    refusedRow("whole section: one entry with a line break", paths, Operation::WriteSection,
               QStringLiteral("a"), QStringLiteral("k"),
               {QStringLiteral("k=1"), QStringLiteral("j=2\r\n[Path]")});
    refusedRow("whole section: entry without =", paths, Operation::WriteSection,
               QStringLiteral("a"), QStringLiteral("k"), {QStringLiteral("k")});
}

void IniStoreTest::operations()
{
    QFETCH(QByteArray, before);
    QFETCH(Operation, operation);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QStringList, arguments);
    QFETCH(QString, readBack);
    QFETCH(QByteArray, after);
    QFETCH(bool, refused);

    const QString file = iniPath();
    // Only a null array means that there is no file. The old time makes a rewrite visible below,
    // even one that takes place within the same second.
    if (!before.isNull()) {
        writeFile(file, before);
        setOldModificationTime(file);
    }
    const struct stat was = statOf(file);

    IniStore store;
    IniStore::WriteResult result;
    // A read has no result of its own, so this preset lets the two checks below hold for read rows
    // as well.
    result.written = true;
    if (operation == Operation::WriteValue)
        result = store.WriteIniValue(section, key, arguments.value(0), file);
    else if (operation == Operation::WriteSection)
        result = store.WriteIniSection(section, arguments, file);
    // A write that found the value already there also counts as written: the result says that the
    // file holds what was asked for, not that bytes were moved.
    QCOMPARE(result.written, !refused);
    QCOMPARE(result.error.isEmpty(), !refused);

    QCOMPARE(store.ReadIniValue(section, key, file), readBack);
    // The first store may answer from what it kept in memory while writing, while a new one has
    // only the file. Both must give the same value.
    QCOMPARE(IniStore().ReadIniValue(section, key, file), readBack);
    // Covers the row that reads a missing file: the read must not create one.
    if (after.isNull()) {
        QVERIFY(!QFileInfo::exists(file));
        return;
    }
    QCOMPARE(readFile(file), after);
    if (after == before) {
        // Not rewritten with the same bytes either.
        const struct stat now = statOf(file);
        // The two checks catch different ways of writing. A new file renamed over the old one has
        // another inode, and a write in place moves the modification time away from the old one
        // set above.
        QCOMPARE(now.st_ino, was.st_ino);
        QCOMPARE(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    }
}

void IniStoreTest::handEditsAreSeen_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<HandEdit>("how");
    QTest::addColumn<QByteArray>("after");

    // Both texts have the same length, so in the rows named "same size" the file's size gives no
    // hint of the change.
    const QByteArray first = QByteArrayLiteral("[Path]\r\nRoms=/aaa/\r\n");
    const QByteArray second = QByteArrayLiteral("[Path]\r\nRoms=/bbb/\r\n");
    // The first read meets no file, and the store must not hold on to that answer once there is
    // one.
    QTest::newRow("file created") << QByteArray() << HandEdit::InPlace << second;
    QTest::newRow("file removed") << first << HandEdit::Removal << QByteArray();
    QTest::newRow("longer") << first << HandEdit::InPlace
                            << QByteArrayLiteral("[Path]\r\nRoms=/longer/\r\n");
    QTest::newRow("same size, new file renamed over it") << first << HandEdit::ByRename << second;
    QTest::newRow("same size, in place") << first << HandEdit::InPlace << second;
    QTest::newRow("same size, in place, modification time put back")
        << first << HandEdit::InPlaceMtimeKept << second;
    // The section read on its own, past the beginning of a large file.
    const QByteArray games = manySections(8000);
    QTest::newRow("large file, late section, in place, modification time put back")
        << games + first << HandEdit::InPlaceMtimeKept << games + second;
    QTest::newRow("large file, late section, new file renamed over it")
        << games + first << HandEdit::ByRename << games + second;
    // The section moves from the end to the front while the size stays the same. A store that
    // remembered where it stood must not read the old place, which now holds games.
    QTest::newRow("large file, late section, now in the beginning")
        << games + first << HandEdit::InPlace << second + games;
    // The section is gone, so the second read must come back empty and not repeat the value the
    // store has already given.
    QTest::newRow("large file, late section removed")
        << games + first << HandEdit::InPlace << games;
}

void IniStoreTest::handEditsAreSeen()
{
    QFETCH(QByteArray, before);
    QFETCH(HandEdit, how);
    QFETCH(QByteArray, after);

    const QString file = iniPath();
    // Works out the expected value from the bytes alone, so rows state only what the file holds.
    // No file gives the same empty answer as a missing section.
    const auto valueIn = [](const QByteArray& bytes) {
        return bytes.isNull() ? QString() : IniDocument(bytes).value(pathSection, roms);
    };
    if (!before.isNull()) {
        writeFile(file, before);
        setOldModificationTime(file);
        // Past the age below which the store does not trust a file's times, so that what is
        // seen comes from comparing times, not from reading the file again regardless.
        QThread::msleep(FileStamp::TrustedAfterNs / 1'000'000 + 100);
    }
    IniStore store;
    // This read gives the store something to remember. Without it the read at the end would be a
    // first read and would prove nothing about noticing a change.
    QCOMPARE(store.ReadIniValue(pathSection, roms, file), valueIn(before));

    switch (how) {
    case HandEdit::InPlace:
        writeFile(file, after);
        break;
    case HandEdit::InPlaceMtimeKept:
        writeFile(file, after);
        // The modification time is now what it was at the first read. Setting it moves the inode's
        // change time on, which the system does not let a program set back, so with an equal size
        // that time still tells the two states apart.
        setOldModificationTime(file);
        break;
    case HandEdit::ByRename: {
        // The new file lies next to the old one until the rename, so the two have different
        // inodes, while size and modification time can be equal. The rename then swaps one for the
        // other in a single step.
        const QString other = m_dir->filePath(QStringLiteral("other.ini"));
        writeFile(other, after);
        setOldModificationTime(other);
        QCOMPARE(
            ::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
        break;
    }
    case HandEdit::Removal:
        QVERIFY(QFile::remove(file));
        break;
    }
    // Must be the same store as above, as only that one has an earlier answer it could wrongly
    // repeat.
    QCOMPARE(store.ReadIniValue(pathSection, roms, file), valueIn(after));
}

void IniStoreTest::failedWriteLeavesFile_data()
{
    QTest::addColumn<Failure>("failure");
    // Part of the error text to look for, with letter case ignored. The system's own wording goes
    // into it, so the rows need not give the whole message.
    QTest::addColumn<QString>("reason");

    QTest::newRow("read-only directory")
        << Failure::ReadOnlyDirectory << QStringLiteral("Permission denied");
    QTest::newRow("read-only file") << Failure::ReadOnlyFile << QStringLiteral("Permission denied");
    QTest::newRow("directory in the file's place")
        << Failure::DirectoryInPlace << QStringLiteral("directory");
}

void IniStoreTest::failedWriteLeavesFile()
{
    QFETCH(Failure, failure);
    QFETCH(QString, reason);

    // Only the two permission rows are skipped for root; a directory in the file's place is tested
    // for every user.
    if (failure != Failure::DirectoryInPlace && ::geteuid() == 0)
        QSKIP("root writes regardless of permissions");
    const QString file = iniPath();
    const QByteArray before = QByteArrayLiteral("[Path]\r\nRoms=/roms/\r\n");
    QString expectedRoms = QStringLiteral("/roms/");
    switch (failure) {
    case Failure::ReadOnlyDirectory:
        writeFile(file, before);
        // No entry can be added to or renamed in the directory now, while the file itself could
        // still be written. The write must fail all the same, so the store may not fall back to
        // overwriting the file in place.
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0555), 0);
        break;
    case Failure::ReadOnlyFile:
        writeFile(file, before);
        // The reverse case: the directory would allow a new file to be renamed over this one, as a
        // rename does not ask for the old file's permissions. The store has to respect the file's
        // own mode and refuse.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0444), 0);
        break;
    case Failure::DirectoryInPlace:
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("NEO.INI")));
        // A directory has no contents to read, so the value expected afterwards is empty and the
        // file's bytes are not compared.
        expectedRoms.clear();
        break;
    }

    IniStore store;
    const IniStore::WriteResult result =
        store.WriteIniValue(pathSection, roms, QStringLiteral("/new/"), file);
    QVERIFY(!result.written);
    QVERIFY2(result.error.contains(reason, Qt::CaseInsensitive), qPrintable(result.error));
    // The value that could not be saved must not remain in the store's memory, or it would differ
    // from the file until the next start.
    QCOMPARE(store.ReadIniValue(pathSection, roms, file), expectedRoms);
    if (failure == Failure::DirectoryInPlace)
        QVERIFY(QFileInfo(file).isDir());
    else
        QCOMPARE(readFile(file), before);
}

void IniStoreTest::writeKeepsPermissions()
{
    const QString file = iniPath();
    writeFile(file, QByteArrayLiteral("[Path]\r\nRoms=/roms/\r\n"));
    // Neither 0644 nor 0600, the modes a newly made file commonly has, so a replacement that did
    // not take over the old file's mode would show.
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);

    IniStore store;
    QVERIFY(store.WriteIniValue(pathSection, roms, QStringLiteral("/new/"), file).written);
    QCOMPARE(readFile(file), QByteArrayLiteral("[Path]\r\nRoms=/new/\r\n"));
    // The mask drops the file type from st_mode and keeps the permission bits with the set-id and
    // sticky bits.
    QCOMPARE(statOf(file).st_mode & 07777, 0640u);
}

void IniStoreTest::writeThroughSymlinkUpdatesTarget()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("real")));
    const QString target = m_dir->filePath(QStringLiteral("real/settings.ini"));
    writeFile(target, QByteArrayLiteral("[Path]\r\nRoms=/roms/\r\n"));
    const QString link = iniPath();
    // The link holds a relative path, which counts from the directory of the link and not from the
    // working directory. A store that follows the link by hand has to resolve it in the same way.
    QVERIFY(QFile::link(QStringLiteral("real/settings.ini"), link));

    IniStore store;
    QVERIFY(store.WriteIniValue(pathSection, roms, QStringLiteral("/new/"), link).written);
    // A new file renamed onto the path of the link would replace the link and leave the target
    // with its old contents. The checks here cover both halves: the link still points to the same
    // place, and the new value is in the target.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QCOMPARE(readFile(target), QByteArrayLiteral("[Path]\r\nRoms=/new/\r\n"));
    QCOMPARE(store.ReadIniValue(pathSection, roms, link), QStringLiteral("/new/"));
}

void IniStoreTest::edit_data()
{
    QTest::addColumn<Edit>("change");
    // Used only when the row is not refused; otherwise edit() expects the contents from before,
    // and the column stays empty.
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("refused");

    QTest::newRow("many changes at once")
        << Edit::ManyChanges
        << QByteArrayLiteral("[Path]\r\nRoms=/new/\r\n[A]\r\nVSync=1\r\n[B]\r\nVSync=0\r\n")
        << false;
    QTest::newRow("the change refuses") << Edit::ChangeRefuses << QByteArray() << true;
    QTest::newRow("one refused name among good ones")
        << Edit::OneNameRefused << QByteArray() << true;
}

void IniStoreTest::edit()
{
    QFETCH(Edit, change);
    QFETCH(QByteArray, after);
    QFETCH(bool, refused);

    const QString file = iniPath();
    const QByteArray before = QByteArrayLiteral("[Path]\r\nRoms=/roms/\r\n");
    writeFile(file, before);

    IniStore store;
    const IniStore::WriteResult result = store.edit(file, [&](IniDocument& document,
                                                              QString& error) {
        // Two changes that are good in every row. When the row is refused they must vanish with
        // the rest, which shows that the edit is all or nothing.
        document.setValue(pathSection, roms, QStringLiteral("/new/"));
        document.setValue(QStringLiteral("A"), QStringLiteral("VSync"), QStringLiteral("1"));
        switch (change) {
        case Edit::ManyChanges:
            document.replaceSection(QStringLiteral("B"), {QStringLiteral("VSync=0")});
            return true;
        case Edit::ChangeRefuses:
            error = QStringLiteral("not now");
            return false;
        case Edit::OneNameRefused:
            // The failure of this call is passed over and the function still returns true. The
            // edit must be refused even so, on the strength of what the document noted about the
            // bad name.
            document.setValue(QStringLiteral("B\n"), QStringLiteral("VSync"), QStringLiteral("0"));
            return true;
        }
        return true;
    });
    QCOMPARE(result.written, !refused);
    QCOMPARE(result.error.isEmpty(), !refused);
    // A reason given by the function must reach the caller word for word, since callers show it to
    // the user.
    if (change == Edit::ChangeRefuses)
        QCOMPARE(result.error, QStringLiteral("not now"));
    QCOMPARE(readFile(file), refused ? before : after);
    // The document had already been changed in memory when the edit was refused, so this read also
    // shows that the store does not answer from the abandoned version.
    QCOMPARE(store.ReadIniValue(pathSection, roms, file),
             refused ? QStringLiteral("/roms/") : QStringLiteral("/new/"));
}

void IniStoreTest::awkwardContentsSurvive_data()
{
    QTest::addColumn<QByteArray>("contents");

    QByteArray binary(8 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(20240601);
    // fillRange() counts in 32-bit numbers, hence a quarter of the size. The size is a multiple of
    // four, so no byte stays uninitialised, and the fixed seed gives the same bytes in every run.
    random.fillRange(reinterpret_cast<quint32*>(binary.data()), binary.size() / 4);
    QTest::newRow("random bytes") << binary;
    QTest::newRow("one long entry line") << "[a]\r\nk=" + QByteArray(1024 * 1024, 'v');
    // Looks like a header up to its last byte, but no "]" follows, so the whole line has to be
    // read before it can be ruled out.
    QTest::newRow("one long line starting with [") << "[" + QByteArray(1024 * 1024, 'x');
    // A search that began anew at each bracket would need time that grows with the square of the
    // length, which a megabyte makes plain.
    QTest::newRow("brackets only") << QByteArray(1024 * 1024, '[');
    QTest::newRow("blank lines only") << QByteArray(1024 * 1024, '\n');
    // 100,000 sections of which only the first counts in a lookup.
    QTest::newRow("one header repeated") << QByteArrayLiteral("[x]\r\n").repeated(100000);
    QTest::newRow("empty") << QByteArray("");
}

// A file the store did not write keeps every byte when nothing changes, and a new section
// lands after it without touching it.
void IniStoreTest::awkwardContentsSurvive()
{
    QFETCH(QByteArray, contents);

    IniDocument document(contents);
    QVERIFY(document.toBytes() == contents);
    // The random bytes may or may not hold such a section, so only the limit is checked. In the
    // row with the long entry line the value has over a million characters and must be cut.
    QVERIFY(document.value(QStringLiteral("a"), QStringLiteral("k")).size() <= 254);

    // The name must occur in none of the contents above; otherwise the call would change that
    // section instead of adding one at the end, and the comparison below would fail.
    QVERIFY(document.setValue(QStringLiteral("Vantrel"), QStringLiteral("k"), QStringLiteral("1")));
    const QByteArray bytes = document.toBytes();
    // Contents that end with CR or LF, or are empty, get the new section directly. The others,
    // such as the long entry line, first get a CR LF to finish their last line.
    const bool ended = contents.isEmpty() || contents.endsWith('\n') || contents.endsWith('\r');
    QVERIFY(bytes == contents + (ended ? "" : "\r\n") + "[Vantrel]\r\nk=1\r\n");
    QCOMPARE(IniDocument(bytes).value(QStringLiteral("VANTREL"), QStringLiteral("K")),
             QStringLiteral("1"));
}

void IniStoreTest::sameSectionNameFollowsTheLookups_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("lookedUp");
    QTest::addColumn<bool>("same");
    QTest::newRow("blank before") << QStringLiteral(" PATH") << pathSection << true;
    QTest::newRow("blank after") << QStringLiteral("path ") << pathSection << true;
    QTest::newRow("tabs and mixed case") << QStringLiteral("\tPaTh \t") << pathSection << true;
    // QString::trimmed() would remove this character, since Qt counts it as a space. Names lose
    // only blanks and tabs, so trimmed() cannot take the place of the store's own rule.
    QTest::newRow("no-break space is part of the name")
        << QStringLiteral("\u00A0PATH") << pathSection << false;
    QTest::newRow("blank inside") << QStringLiteral("PA TH") << pathSection << false;
    QTest::newRow("longer name") << QStringLiteral("PATHS") << pathSection << false;
    QTest::newRow("non-ASCII case") << QStringLiteral("ÄBC") << QStringLiteral(" äbc") << true;
    QTest::newRow("folding beyond lower case")
        << QStringLiteral("ΣΑΣ") << QStringLiteral("σας") << true;
    QTest::newRow("empty and blank") << QString() << QStringLiteral(" ") << true;
    QTest::newRow("] inside and at the end")
        << QStringLiteral("GAME (U) [!]") << QStringLiteral(" game (u) [!]") << true;
    QTest::newRow("a name cut at a ]")
        << QStringLiteral("GAME (U) [!]") << QStringLiteral("GAME (U) [!") << false;
    QTest::newRow("a name cut at its first ]")
        << QStringLiteral("a]b") << QStringLiteral("a") << false;
}

void IniStoreTest::sameSectionNameFollowsTheLookups()
{
    QFETCH(QString, written);
    QFETCH(QString, lookedUp);
    QFETCH(bool, same);
    QCOMPARE(IniDocument::isSameSectionName(written, lookedUp), same);
    // The answer must not depend on which of the two names comes first.
    QCOMPARE(IniDocument::isSameSectionName(lookedUp, written), same);
    // The store itself finds the one under the other exactly then, in the document that
    // wrote it and in the file it gives.
    IniDocument document;
    QVERIFY(document.setValue(written, QStringLiteral("k"), QStringLiteral("1")));
    bool found = false;
    (void)document.value(lookedUp, QStringLiteral("k"), &found);
    QCOMPARE(found, same);
    (void)IniDocument(document.toBytes()).value(lookedUp, QStringLiteral("k"), &found);
    QCOMPARE(found, same);
}

// Large enough that the sections are found and indexed in many steps, so that lookups meet
// the document in every state: nothing searched yet, searched past the name, searched
// up to it.
void IniStoreTest::everySectionOfALargeFileIsFound()
{
    constexpr int count = 20000;
    const auto game = [](int i) { return QStringLiteral("game%1").arg(i); };
    QByteArray contents;
    // Every section has a key that no other has, own0 in the first, own1 in the next. Asking one
    // section for its neighbour's key then shows whether the lookup ran past the section's end.
    for (int i = 0; i < count; ++i)
        contents += "[Game" + QByteArray::number(i) + "]\r\nk=" + QByteArray::number(i) +
                    "\r\nown" + QByteArray::number(i) + "=1\r\n";
    // Late repetitions of a name found early and of the very last one. The first section of a name
    // counts, so game7 must still give 7, and the j of the second Game19999 must not be found.
    contents += "[GAME7]\r\nk=later\r\n[Game19999]\r\nj=later\r\n";

    IniDocument backwards(contents);
    // The first lookup asks for the last numbered section and so has to pass nearly the whole
    // text; the later ones ask for names that already lie behind that point.
    for (int i = count - 1; i >= 0; --i)
        QCOMPARE(backwards.value(game(i), QStringLiteral("K")), QString::number(i));
    QCOMPARE(backwards.value(game(count - 1), QStringLiteral("j")), QString());

    IniDocument forwards(contents);
    // The opposite order: each name lies just behind the one before, so the search moves on by
    // small steps.
    for (int i = 0; i < count; ++i) {
        QCOMPARE(forwards.value(game(i), QStringLiteral("K")), QString::number(i));
        // A section ends where the next begins, even when that one was not searched yet.
        QCOMPARE(forwards.value(game(i), QStringLiteral("own%1").arg(i + 1)), QString());
    }
    // A name that is nowhere can be ruled out only when the text has been searched to its end.
    QCOMPARE(forwards.value(game(count), QStringLiteral("k")), QString());

    // An edit early on, before the rest of the file was searched, changes that line alone.
    IniDocument early(contents);
    QVERIFY(early.setValue(game(3), QStringLiteral("k"), QStringLiteral("x")));
    QByteArray expected = contents;
    // The header is part of the text sought, so only Game3 is met and not Game13 or Game30. Both
    // texts have the same length, so everything behind the line must stay where it was.
    expected.replace("[Game3]\r\nk=3\r\n", "[Game3]\r\nk=x\r\n");
    QCOMPARE(expected.size(), contents.size());
    QVERIFY(early.toBytes() == expected);

    // Sections added after parsing are found too, and the old ones still are.
    for (int i = count; i < 2 * count; ++i)
        forwards.setValue(QStringLiteral("Game%1").arg(i), QStringLiteral("k"), QString::number(i));
    // Every seventh name out of 40,000, which takes in sections that were parsed as well as
    // sections that were added.
    for (int i = 0; i < 2 * count; i += 7)
        QCOMPARE(forwards.value(game(i), QStringLiteral("k")), QString::number(i));
    // Parsed afresh from the bytes, so the added sections must also be in the text and not only in
    // what the document keeps for its lookups.
    QCOMPARE(IniDocument(forwards.toBytes()).value(game(2 * count - 1), QStringLiteral("k")),
             QString::number(2 * count - 1));
}

void IniStoreTest::setValuesActsAsSetValueInTurn_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");

    const QStringList six{QStringLiteral("VideoMode"), QStringLiteral("VSync"),
                          QStringLiteral("ScanLines"), QStringLiteral("FrameSkip"),
                          QStringLiteral("ForceJoy"),  QStringLiteral("SkipAnalyse")};
    const QStringList ones{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                           QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")};
    const QString game = QStringLiteral("Game");
    const QByteArray saved = "[Game]\r\nVideoMode=0\r\nVSync=0\r\nScanLines=0\r\nFrameSkip=0\r\n"
                             "ForceJoy=0\r\nSkipAnalyse=0\r\n[Next]\r\nk=v\r\n";

    QTest::newRow("every key there") << saved << game << six << ones;
    // The zeros in saved are all values, so the exchange gives the file as it would be with every
    // option at 1. The copy is needed because replace() changes the array it is called on.
    QTest::newRow("nothing changes") << QByteArray(saved).replace('0', '1') << game << six << ones;
    QTest::newRow("section missing") << saved << QStringLiteral("Other") << six << ones;
    QTest::newRow("empty file") << QByteArray() << game << six << ones;
    // One option of each kind: a value to change between blanks, one already right inside quotes,
    // a key that stands only in a comment, an empty value, and keys that are missing.
    QTest::newRow("keys in other case, out of order, blanks and quotes")
        << QByteArrayLiteral("[game]\r\n skipanalyse = 0 \r\nVSYNC='1'\r\n;VideoMode=0\r\n"
                             "FRAMESKIP=\r\n[Next]\r\n")
        << game << six << ones;
    QTest::newRow("some keys new, comments and blank lines closing the section")
        << QByteArrayLiteral("[Game]\r\nVSync=0\r\nnote\r\nother=x\r\n; end\r\n\r\n\r\n[Next]\r\n")
        << game << six << ones;
    QTest::newRow("section without entries, trailing blank lines")
        << QByteArrayLiteral("[A]\r\nk=v\r\n[Game]\r\n\r\n\n[B]\r\n") << game << six << ones;
    QTest::newRow("header last, without line end")
        << QByteArrayLiteral("[A]\r\nk=v\r\n[Game]") << game << six << ones;
    QTest::newRow("last entry without line end")
        << QByteArrayLiteral("[Game]\nVSync=0") << game << six << ones;
    QTest::newRow("lone CR line ends")
        << QByteArrayLiteral("[Game]\rScanLines=2\rx\r") << game << six << ones;
    QTest::newRow("key twice in the file: only the first changes")
        << QByteArrayLiteral("[Game]\r\nVSync=0\r\nvsync=0\r\n[Game]\r\nVSync=0\r\n") << game << six
        << ones;
    // Three spellings of one key. Taken in turn, the value goes from 0 to 1, to 2 and back to 0,
    // so the text ends as it began. The batch must still give the answer that the single calls
    // give together.
    QTest::newRow("key twice in the call")
        << saved << game
        << QStringList{QStringLiteral("VSync"), QStringLiteral("vsync"), QStringLiteral("VSYNC")}
        << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0")};
    // Full case folding turns "ß" into "ss". Whether the single calls take STRASSE and straße for
    // one key or for two, the batch has to decide the same way.
    QTest::newRow("values needing quotes, non-ASCII names")
        << QByteArrayLiteral("[Gäme]\r\nStraße=0\r\nKEY=0\r\n") << QStringLiteral("GÄME")
        << QStringList{QStringLiteral("STRASSE"), QStringLiteral("straße"), QStringLiteral("key")}
        << QStringList{QStringLiteral(" a "), QStringLiteral("'q'"), QStringLiteral("é")};
    // The bad key stands in the middle, so the row compares what becomes of the good key before it
    // and of the one after it.
    QTest::newRow("a refused key among good ones")
        << saved << game
        << QStringList{QStringLiteral("VSync"), QStringLiteral("[bad"), QStringLiteral("New")}
        << QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")};
    QTest::newRow("a refused value")
        << saved << game << QStringList{QStringLiteral("VSync"), QStringLiteral("ForceJoy")}
        << QStringList{QStringLiteral("1"), QStringLiteral("a\nb")};
    // Three lines that look much alike. The first is the section asked for, the second has no "]"
    // and is no header, and the third is a header with the shorter name "Game [!".
    QTest::newRow("a name with ], headers with text after their last ]")
        << QByteArrayLiteral("[Game [!]] ; mine\r\nVSync=0\r\n[Game [!\r\n[Game [!]\r\nk=v\r\n")
        << QStringLiteral("GAME [!]") << six << ones;
    QTest::newRow("refused section") << saved << QStringLiteral("Ga\nme") << six << ones;
    // The comments contain "VideoMode=" and "ScanLines=". A batch that searched the text for its
    // keys would hit them there, though only the start of a line that is no comment counts.
    QTest::newRow("comments holding \"=\" and keys after it")
        << QByteArrayLiteral("[Game]\r\nVSync=0\r\n; was=VideoMode=2\r\n;ScanLines= 3=x\r\n[N]\r\n")
        << game << six << ones;
}

// The batch is an optimisation of the single calls: the same bytes, the same answer, the
// same refusal, whatever the file holds.
void IniStoreTest::setValuesActsAsSetValueInTurn()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, section);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);

    // The same lists twice (the batch keeps what it worked out from them), then other values.
    QStringList others = values;
    // "1" becomes "12", so every value differs from the round before, while a value with a line
    // break still has one and is refused again.
    for (QString& value : others)
        value += QLatin1Char('2');
    IniDocument single(contents);
    IniDocument batched(contents);
    // Both documents carry over from round to round. The second round therefore writes values that
    // are already there, and the third changes lines the first one wrote.
    for (const QStringList& round : {values, values, others}) {
        bool singleChanged = false;
        // The |= always makes the call on its right, so every key is tried, also after an earlier
        // one has been changed or refused.
        for (qsizetype i = 0; i < keys.size(); ++i)
            singleChanged |= single.setValue(section, keys.at(i), round.at(i));
        QCOMPARE(batched.setValues(section, keys, round), singleChanged);
        QCOMPARE(batched.toBytes(), single.toBytes());
        // The text can be the same although one side noted a refusal and the other did not, so the
        // refusal and the modified flag are compared on their own.
        QCOMPARE(batched.refusal(), single.refusal());
        QCOMPARE(batched.isModified(), single.isModified());
    }
}

// A large file is first looked at by its beginning only; every read must still give what the
// whole file says, and a write after such a read must keep every byte of the rest.
void IniStoreTest::largeFileReadsAsAWhole_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    const QByteArray games = manySections(8000); // some 100 KB
    const QByteArray path = "[Path]\r\nRoms=/r/\r\n";
    QTest::newRow("directories first") << path + games << pathSection << roms << "/r/";
    QTest::newRow("with a byte order mark")
        << "\xEF\xBB\xBF" + path + games << pathSection << roms << "/r/";
    QTest::newRow("section near the end") << games + "[Late]\r\nk=late\r\n"
                                          << "late"
                                          << "K"
                                          << "late";
    // The header is at the very start, but some 100 KB of comments part it from the key. Not
    // seeing the key in the beginning is therefore no answer: the section has not ended there.
    QTest::newRow("first section reaching past the beginning")
        << paddedTo("[Path]\r\n", 100 * 1024) + "Roms=/deep/\r\n" + games << pathSection << roms
        << "/deep/";
    QTest::newRow("last section of the file")
        << games + paddedTo("[Path]\r\n", 100 * 1024) + "Roms=/end/\r\n"
        << pathSection << roms << "/end/";
    // The header "[Second]" starts at the offset cut. At 65,533 its first three bytes lie below
    // 65,536, at 65,535 only the bracket does, at 65,536 none, and at 65,537 one byte of the text
    // before it lies above.
    for (const qsizetype cut : {64 * 1024 - 3, 64 * 1024 - 1, 64 * 1024, 64 * 1024 + 1}) {
        // The next header straddles the end of what the first read looks at.
        const QByteArray before = paddedTo(path, cut);
        const QByteArray contents = before + "[Second]\r\nRoms=/s/\r\n" + games;
        QTest::addRow("next header at %lld, first", qlonglong(cut))
            << contents << pathSection << roms << "/r/";
        // The section behind the border is asked for too, since a header cut in two could be
        // missed from either side.
        QTest::addRow("next header at %lld, itself", qlonglong(cut))
            << contents << "second" << roms << "/s/";
    }
    QTest::newRow("later section of the same name") << path + games + "[Path]\r\nRoms=/second/\r\n"
                                                    << pathSection << roms << "/r/";
    // The first section ends without the key, and that settles the answer. The search must not go
    // on to the second section of the name, where the key does stand.
    QTest::newRow("key only in a later section of the same name")
        << "[Path]\r\nBmp=/b/\r\n" + games + "[Path]\r\nRoms=/x/\r\n"
        << pathSection << roms << "";
    QTest::newRow("missing section") << path + games << "Nowhere" << roms << "";
    QTest::newRow("missing key") << path + games << pathSection << "Bmp"
                                 << "";
}

void IniStoreTest::largeFileReadsAsAWhole()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QString file = iniPath();
    writeFile(file, contents);
    // Tests the row itself first: if the document of the whole text disagrees with the expected
    // value, the fault is in the table or in the document and not in the way the store reads
    // files.
    QCOMPARE(IniDocument(contents).value(section, key), value);
    {
        IniStore store;
        QCOMPARE(store.ReadIniValue(section, key, file), value);
        // "Other" is in none of the files. Its empty answer must keep its place in the list, so
        // that each value stands where its key stood.
        QCOMPARE(store.readIniValues(section, {QStringLiteral("Other"), key}, file),
                 QStringList({QString(), value}));
        // The same store is now asked for a section far into the file, which every row contains.
        // What it kept from the reads before must not be taken for the whole.
        QCOMPARE(store.ReadIniValue(QStringLiteral("Game7999"), QStringLiteral("k"), file),
                 QStringLiteral("7999"));
    }
    // Path is missing from some of the files, so the write then adds a section at the end, and
    // elsewhere it adds a key. Game3 already has its k, so there a value is replaced.
    for (const QString& written : {pathSection, QStringLiteral("Game3")}) {
        writeFile(file, contents);
        // A new store for each round, so that the read before the write is again the first one and
        // the write starts from whatever that read left behind.
        IniStore store;
        QCOMPARE(store.ReadIniValue(section, key, file), value);
        QVERIFY(
            store.WriteIniValue(written, QStringLiteral("k"), QStringLiteral("new"), file).written);
        // The expected bytes come from the same change made to the full contents in memory, so a
        // byte lost or moved anywhere in the file shows.
        IniDocument expected(contents);
        expected.setValue(written, QStringLiteral("k"), QStringLiteral("new"));
        QVERIFY(readFile(file) == expected.toBytes());
        // The k that was written is never the key the row looks up in that section, so the value
        // must be what it was before.
        QCOMPARE(store.ReadIniValue(section, key, file), value);
    }
}

// Makes a main() with a QCoreApplication, so the tests run without a display. The class is defined
// in this source file, so the code moc generates for it has to be included below, after the class.
QTEST_GUILESS_MAIN(IniStoreTest)
#include "ini_store_test.moc"
