/*
 * Checks how game names are made from archive file names, one at a time and for a whole list, and
 * how the last part of a path is cut out. Qt Test calls a _data slot first, then runs the slot of
 * the same name once per row, whose columns QFETCH reads by name. Literals fix the single-name
 * results; the list test then takes that single-name function as its reference for each entry.
 */
#include "games/game_list.h"

#include <QTest>

class GameListTest : public QObject
{
    Q_OBJECT
private slots:
    void archiveNames_data();
    void archiveNames();
    void namesOfAList_data();
    void namesOfAList();
    void lastPathComponent_data();
    void lastPathComponent();
};

void GameListTest::archiveNames_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("game");
    QTest::newRow("lower case") << QStringLiteral("mslug.zip") << QStringLiteral("MSLUG");
    QTest::newRow("stem before the first dot")
        << QStringLiteral("Kof98.rev2.ZIP") << QStringLiteral("KOF98");
    QTest::newRow("nothing before the dot") << QStringLiteral(".zip") << QString();
    QTest::newRow("blanks and symbols kept")
        << QStringLiteral("metal slug $(id) & co.zip") << QStringLiteral("METAL SLUG $(ID) & CO");
    // Upper-casing can lengthen a name: straße has six letters, STRASSE seven, so the room for a
    // result cannot be taken from the length of its input.
    QTest::newRow("non-ASCII upper-cased")
        << QStringLiteral("straße.zip") << QStringLiteral("STRASSE");
}

void GameListTest::archiveNames()
{
    QFETCH(QString, archive);
    QFETCH(QString, game);
    QCOMPARE(gameNameFromArchive(archive), game);
}

void GameListTest::namesOfAList_data()
{
    QTest::addColumn<QStringList>("archives");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("one without a dot") << QStringList{QStringLiteral("mslug")};
    // Enough to be named on several threads, with names whose case mapping makes them longer
    // (ß to SS) or keeps their length (é) among plain ones and empty ones, so that every name
    // after them must still land where it belongs.
    QStringList many;
    // Index 0 divides by 997, so the list opens with a lengthened name, STRASSE0; index 4999 is
    // the first to give an empty one. A number that fits several divisors takes the first matching
    // form.
    for (int i = 0; i < 70000; ++i) {
        if (i % 997 == 0)
            many.append(QStringLiteral("straße%1.zip").arg(i));
        else if (i % 1009 == 0)
            many.append(QString::fromUtf8("\u00e9t\u00e9%1.Zip").arg(i));
        else if (i % 4999 == 0)
            many.append(QStringLiteral(".zip"));
        else
            many.append(QStringLiteral("game%1.rev.zip").arg(i));
    }
    QTest::newRow("many, some outside ASCII") << many;
}

void GameListTest::namesOfAList()
{
    QFETCH(QStringList, archives);
    const StringBlock names = gameNamesFromArchives(archives);
    QCOMPARE(names.size(), archives.size());
    for (qsizetype i = 0; i < archives.size(); ++i)
        QCOMPARE(names.view(i), QStringView(gameNameFromArchive(archives.at(i))));
    // An empty list has no first or last element to ask for. In the long list the last name is
    // GAME69999, whose place depends on the lengths of the names before it.
    if (!archives.isEmpty()) {
        QCOMPARE(names.at(0), gameNameFromArchive(archives.at(0)));
        QCOMPARE(names.at(names.size() - 1), gameNameFromArchive(archives.last()));
    }
}

void GameListTest::lastPathComponent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("directory") << QStringLiteral("/neo/Metal Slug") << QStringLiteral("Metal Slug");
    QTest::newRow("root") << QStringLiteral("/") << QString();
    QTest::newRow("no separator") << QStringLiteral("mslug") << QStringLiteral("mslug");
    QTest::newRow("deep") << QStringLiteral("/a/b/c/kof98") << QStringLiteral("kof98");
}

void GameListTest::lastPathComponent()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(LastPathComponent(path), name);
}

QTEST_APPLESS_MAIN(GameListTest)
#include "game_list_test.moc"
