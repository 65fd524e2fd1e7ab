/*
 * Fills an AsciiNameSet with file names and checks which of them a query finds when the case of
 * ASCII letters is ignored. A table covers small sets with close misses, and a second test adds
 * 20000 names to check that none is lost as the set grows. Both look names up through found(),
 * which sorts the matches so that the order in which the set reports them doesn't matter.
 */
#include "platform/ascii_name_set.h"

#include <QStringList>
#include <QTest>

#include <algorithm>

namespace {

QByteArrayList found(const AsciiNameSet& set, QByteArrayView name)
{
    QByteArrayList names;
    set.forEachIgnoringCase(name, [&](QByteArrayView entry) { names.append(entry.toByteArray()); });
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class AsciiNameSetTest : public QObject
{
    Q_OBJECT

private slots:
    void findsEveryNameOfThatSpelling_data();
    void findsEveryNameOfThatSpelling();
    void keepsEveryNameOfALargeFolder();
};

void AsciiNameSetTest::findsEveryNameOfThatSpelling_data()
{
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArrayList>("expected"); // sorted

    const QByteArrayList pack = {"KOF98.bmp", "kof98.BMP", "kof98.png", "MSLUG.bmp"};
    // Sorting is by byte value, so the capital K comes before the small k in the expected list.
    QTest::newRow("every spelling of the name")
        << pack << QByteArray("Kof98.Bmp") << QByteArrayList{"KOF98.bmp", "kof98.BMP"};
    QTest::newRow("only the name, not one that starts alike")
        << pack << QByteArray("KOF98.PNG") << QByteArrayList{"kof98.png"};
    QTest::newRow("missing") << pack << QByteArray("kof98.gif") << QByteArrayList{};
    QTest::newRow("a shorter name is another")
        << pack << QByteArray("kof98.bm") << QByteArrayList{};
    // '[' and '{' differ by the same bit, 0x20, as 'A' and 'a'. Folding by that bit alone would
    // also match "A{1}.bmp" here.
    QTest::newRow("letters only are folded")
        << QByteArrayList{"a[1].bmp", "A{1}.bmp"} << QByteArray("A[1].BMP")
        << QByteArrayList{"a[1].bmp"};
    QTest::newRow("nothing kept") << QByteArrayList{} << QByteArray("a") << QByteArrayList{};
    // Despite its name the set keeps duplicates: a name added twice is reported twice.
    QTest::newRow("the same name twice")
        << QByteArrayList{"a", "a"} << QByteArray("A") << QByteArrayList{"a", "a"};
}

void AsciiNameSetTest::findsEveryNameOfThatSpelling()
{
    QFETCH(QByteArrayList, names);
    QFETCH(QByteArray, query);
    QFETCH(QByteArrayList, expected);

    AsciiNameSet set;
    for (const QByteArray& name : names)
        set.add(name);
    QCOMPARE(found(set, query), expected);
    QByteArrayList all;
    set.forEach([&](QByteArrayView name) { all.append(name.toByteArray()); });
    // Unlike found(), this compares unsorted: forEach() must give the names in the order they were
    // added.
    QCOMPARE(all, names);
}

// Enough names for the table to grow many times over: each is still found, in either case.
void AsciiNameSetTest::keepsEveryNameOfALargeFolder()
{
    AsciiNameSet set;
    constexpr int Count = 20000;
    for (int i = 0; i < Count; ++i)
        set.add("GAME" + QByteArray::number(i) + ".bmp");
    QCOMPARE(set.size(), qsizetype(Count));
    for (int i = 0; i < Count; ++i) {
        const QByteArray name = "GAME" + QByteArray::number(i) + ".bmp";
        // Exactly one match is expected, so GAME1.bmp must not bring GAME10.bmp with it.
        QCOMPARE(found(set, name.toLower()), QByteArrayList{name});
    }
    // The numbers added end at 19999, so this is the first one missing.
    QCOMPARE(found(set, "game20000.bmp"), QByteArrayList{});
}

QTEST_GUILESS_MAIN(AsciiNameSetTest)
#include "ascii_name_set_test.moc"
