#include "games/game_list.h"

#include <QTest>

class GameListTest : public QObject
{
    Q_OBJECT
private slots:
    void archiveNames_data();
    void archiveNames();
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
    QTest::newRow("non-ASCII upper-cased")
        << QStringLiteral("straße.zip") << QStringLiteral("STRASSE");
}

void GameListTest::archiveNames()
{
    QFETCH(QString, archive);
    QFETCH(QString, game);
    QCOMPARE(gameNameFromArchive(archive), game);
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
