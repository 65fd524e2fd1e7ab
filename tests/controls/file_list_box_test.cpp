/*
 * Checks which files the list shows for a pattern and what it keeps when a directory cannot be
 * opened. initTestCase fills one temporary directory that the later slots only read. The pattern
 * and the hidden-files setting are given first; openDirectory, or setPath followed by refresh,
 * then fills the list.
 */
#include "controls/gui/file_list_box.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class FileListBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listsMatchingFiles_data();
    void listsMatchingFiles();
    void openDirectoryRefusesWhatCannotBeRead();

private:
    QTemporaryDir m_root;
};

void FileListBoxTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The names vary in case and include a dot file and types outside the picture pattern, so a
    // wrong filter or sort order changes the expected lists.
    for (const char* name : {"MSLUG.BMP", "kof98.bmp", "shot.Jpg", "logo.wmf", "anim.gif",
                             "notes.txt", ".hidden.bmp", "NeoRage.exe", "neoinit.dat"}) {
        QFile file(m_root.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The name fits *.bmp but this is a directory, so it must not turn up among the files.
    QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("folder.bmp")));
}

void FileListBoxTest::listsMatchingFiles_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("hiddenShown");
    QTest::addColumn<QStringList>("items");

    // Semicolons separate the alternatives. Sorting without regard to case puts MSLUG.BMP after
    // logo.wmf; a case-sensitive sort would put it first.
    QTest::newRow("screenshots, case ignored, sorted ignoring case")
        << QStringLiteral("*.bmp;*.wmf;*.jpg;*.gif") << false
        << QStringList{QStringLiteral("anim.gif"), QStringLiteral("kof98.bmp"),
                       QStringLiteral("logo.wmf"), QStringLiteral("MSLUG.BMP"),
                       QStringLiteral("shot.Jpg")};
    QTest::newRow("hidden files on request")
        << QStringLiteral("*.bmp") << true
        << QStringList{QStringLiteral(".hidden.bmp"), QStringLiteral("kof98.bmp"),
                       QStringLiteral("MSLUG.BMP")};
    // The whole name has to fit: neoinit.dat shares the prefix when case is ignored, but its
    // ending rules it out.
    QTest::newRow("prefix pattern")
        << QStringLiteral("Neo*.exe") << false << QStringList{QStringLiteral("NeoRage.exe")};
    QTest::newRow("nothing matches") << QStringLiteral("*.zip") << false << QStringList();
}

void FileListBoxTest::listsMatchingFiles()
{
    QFETCH(QString, pattern);
    QFETCH(bool, hiddenShown);
    QFETCH(QStringList, items);

    FileListBox box;
    box.setPattern(pattern);
    box.setHiddenShown(hiddenShown);
    QVERIFY(box.openDirectory(m_root.path()));
    QCOMPARE(box.path(), m_root.path());
    // The list is compared in full, so extra entries fail as well as missing ones.
    QCOMPARE(box.items(), items);

    // The older way, path then refresh, gives the same.
    FileListBox other;
    other.setPattern(pattern);
    other.setHiddenShown(hiddenShown);
    other.setPath(m_root.path());
    QVERIFY(other.refresh());
    QCOMPARE(other.items(), items);
}

void FileListBoxTest::openDirectoryRefusesWhatCannotBeRead()
{
    FileListBox box;
    box.setPattern(QStringLiteral("*.bmp"));
    QVERIFY(box.openDirectory(m_root.path()));
    // Two files match, kof98.bmp and MSLUG.BMP, as the hidden one is left out by default. Row 1 is
    // chosen so that a reset to no selection or to the first row would be noticed.
    box.setCurrentRow(1);

    for (const QString& unreadable : {m_root.filePath(QStringLiteral("missing")),
                                      m_root.filePath(QStringLiteral("notes.txt"))}) {
        // One path does not exist and the other is a file. Both must be refused before anything is
        // replaced, leaving the path, the entries and the selection as they were.
        QVERIFY(!box.openDirectory(unreadable));
        QCOMPARE(box.path(), m_root.path());
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.currentRow(), 1);
    }
}

QTEST_MAIN(FileListBoxTest)
#include "file_list_box_test.moc"
