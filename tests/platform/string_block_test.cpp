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
};

void StringBlockTest::stringsComeBackExactly_data()
{
    QTest::addColumn<QStringList>("strings");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("empty strings around others")
        << QStringList{QString(), QStringLiteral("mslug.zip"), QString(), QStringLiteral("a")};
    QTest::newRow("outside ASCII, with a surrogate pair")
        << QStringList{QString::fromUtf8("\u00c9t\u00e9.ZIP"), QString::fromUtf8("\U0001F3AE.zip")};
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many.append(QString(i % 37, QLatin1Char('a' + i % 26)));
    QTest::newRow("many of every length") << many;
}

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
    QVERIFY(StringBlock(strings) == block);
}

void StringBlockTest::copyChangesAlone()
{
    StringBlock original({QStringLiteral("aof"), QStringLiteral("kof98")});
    StringBlock copy = original;
    QVERIFY(copy.sharesBlockWith(original));
    copy.append(u"mslug");
    QVERIFY(!copy.sharesBlockWith(original));
    QCOMPARE(original.toList(), (QStringList{QStringLiteral("aof"), QStringLiteral("kof98")}));
    QCOMPARE(copy.toList(), (QStringList{QStringLiteral("aof"), QStringLiteral("kof98"),
                                         QStringLiteral("mslug")}));
    QVERIFY(copy != original);
}

void StringBlockTest::valueOutOfRangeIsEmpty()
{
    const StringBlock block({QStringLiteral("aof")});
    QCOMPARE(block.value(0), QStringLiteral("aof"));
    QVERIFY(block.value(-1).isEmpty());
    QVERIFY(block.value(1).isEmpty());
}

QTEST_GUILESS_MAIN(StringBlockTest)
#include "string_block_test.moc"
