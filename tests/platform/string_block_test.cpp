// A list of strings in one block: every string comes back exactly as it went in, whatever its
// length or text, and a copy changes independently of its original.

#include "platform/string_block.h"

#include <QTest>

class StringBlockTest : public QObject
{
    Q_OBJECT
private slots:
    void stringsComeBackExactly_data();
    void stringsComeBackExactly();
    void copyChangesAlone();
    void valueOutOfRangeIsEmpty();
    void blockFromItsParts_data();
    void blockFromItsParts();
};

void StringBlockTest::stringsComeBackExactly_data()
{
    QTest::addColumn<QStringList>("strings");
    QTest::newRow("none") << QStringList{};
    // Empty strings at the start and between others take up no text, so only their recorded bounds
    // keep them in the list.
    QTest::newRow("empty strings around others")
        << QStringList{QString(), QStringLiteral("mslug.zip"), QString(), QStringLiteral("a")};
    // Lengths count UTF-16 units: the second string has six, two for the character outside the
    // basic plane and four for ".zip".
    QTest::newRow("outside ASCII, with a surrogate pair")
        << QStringList{QString::fromUtf8("\u00c9t\u00e9.ZIP"), QString::fromUtf8("\U0001F3AE.zip")};
    QStringList many;
    // Lengths run from 0 to 36 and letters from a to z. As 37 and 26 share no factor, a pair
    // recurs only after 962 strings. For i = 40 the length is 3 and the letter is o, giving "ooo".
    for (int i = 0; i < 5000; ++i)
        many.append(QString(i % 37, QLatin1Char('a' + i % 26)));
    QTest::newRow("many of every length") << many;
}

// Reads each string back through at(), view() and toList(), so the three ways of access must agree
// with the input.
void StringBlockTest::stringsComeBackExactly()
{
    QFETCH(QStringList, strings);
    const StringBlock block(strings);
    QCOMPARE(block.size(), strings.size());
    QCOMPARE(block.isEmpty(), strings.isEmpty());
    for (qsizetype i = 0; i < strings.size(); ++i) {
        QCOMPARE(block.at(i), strings.at(i));
        QCOMPARE(block.view(i), QStringView(strings.at(i)));
    }
    QCOMPARE(block.toList(), strings);
    // Equality goes by content: this second block is built separately from the same list.
    QVERIFY(StringBlock(strings) == block);
}

void StringBlockTest::copyChangesAlone()
{
    StringBlock original({QStringLiteral("aof"), QStringLiteral("kof98")});
    StringBlock copy = original;
    // Copying shares the block. The append() below has to detach the copy first, or the original
    // would grow with it.
    QVERIFY(copy.sharesBlockWith(original));
    copy.append(u"mslug");
    QVERIFY(!copy.sharesBlockWith(original));
    QCOMPARE(original.toList(), (QStringList{QStringLiteral("aof"), QStringLiteral("kof98")}));
    QCOMPARE(copy.toList(), (QStringList{QStringLiteral("aof"), QStringLiteral("kof98"),
                                         QStringLiteral("mslug")}));
    QVERIFY(copy != original);
}

// With one string only index 0 is valid. value() answers the indexes just below and just above
// with an empty string.
void StringBlockTest::valueOutOfRangeIsEmpty()
{
    const StringBlock block({QStringLiteral("aof")});
    QCOMPARE(block.value(0), QStringLiteral("aof"));
    QVERIFY(block.value(-1).isEmpty());
    QVERIFY(block.value(1).isEmpty());
}

void StringBlockTest::blockFromItsParts_data()
{
    QTest::addColumn<QString>("units");
    // Each end is the position after a string's last unit, and a string starts where the one
    // before it ended, the first at 0. So 3, 8, 13 cut the units into 0-3 "aof", 3-8 "kof98" and
    // 8-13 "mslug".
    QTest::addColumn<QList<qsizetype>>("ends");
    QTest::addColumn<QStringList>("strings"); // empty with ends that make no block
    QTest::addColumn<bool>("made");
    const QString units = QStringLiteral("aofkof98mslug");
    QTest::newRow("three strings")
        << units << QList<qsizetype>{3, 8, 13}
        << QStringList{QStringLiteral("aof"), QStringLiteral("kof98"), QStringLiteral("mslug")}
        << true;
    // An end equal to the one before it makes an empty string, as does a first end of 0.
    QTest::newRow("empty strings among them")
        << units << QList<qsizetype>{0, 3, 3, 13}
        << QStringList{QString(), QStringLiteral("aof"), QString(), QStringLiteral("kof98mslug")}
        << true;
    QTest::newRow("none") << QString() << QList<qsizetype>{} << QStringList{} << true;
    // The second string would run from 8 back to 3, a negative length.
    QTest::newRow("ends falling back")
        << units << QList<qsizetype>{8, 3, 13} << QStringList{} << false;
    // The last end must equal the number of units, 13 here. Stopping at 8 would leave "mslug" in
    // no string.
    QTest::newRow("the last end short of the units")
        << units << QList<qsizetype>{3, 8} << QStringList{} << false;
    QTest::newRow("an end past the units")
        << units << QList<qsizetype>{3, 8, 14} << QStringList{} << false;
    QTest::newRow("units and no string") << units << QList<qsizetype>{} << QStringList{} << false;
    QTest::newRow("an end below nothing")
        << units << QList<qsizetype>{-1, 13} << QStringList{} << false;
}

void StringBlockTest::blockFromItsParts()
{
    QFETCH(QString, units);
    QFETCH(QList<qsizetype>, ends);
    QFETCH(QStringList, strings);
    QFETCH(bool, made);
    const std::optional<StringBlock> block = StringBlock::fromParts(units, ends);
    QCOMPARE(block.has_value(), made);
    // A refused block leaves the optional empty, and it must not be dereferenced then.
    if (made) {
        QCOMPARE(block->toList(), strings);
        // A block made from parts must equal one built from the list, not merely read the same.
        QVERIFY(*block == StringBlock(strings));
    }
}

// Unlike the appless main, this one creates a QCoreApplication before the tests run.
QTEST_GUILESS_MAIN(StringBlockTest)
#include "string_block_test.moc"
