/*
 * Drives a DirListBox through its calls, key presses and Change signal, and checks what it opens,
 * lists and highlights. The tests share one temporary tree, which initTestCase builds before they
 * run; each test makes its own box. Exact lists are compared, so a test that adds a directory
 * under games has to remove it again.
 */
#include "controls/gui/dir_list_box.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Reads the full paths from the tooltip role. They come in row order, so an index into the result
// is also a model row.
QStringList shownEntries(const DirListBox& box)
{
    QStringList entries;
    for (int row = 0; row < box.model()->rowCount(); ++row)
        entries.append(box.model()->index(row, 0).data(Qt::ToolTipRole).toString());
    return entries;
}

} // namespace

class DirListBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void setPathOpensOrRefuses_data();
    void setPathOpensOrRefuses();
    void listsTheWayDownThenTheSubdirectories();
    void startsInTheCurrentDirectory_data();
    void startsInTheCurrentDirectory();
    void highlightingIsNotOpening();
    void refreshTellsWhenTheDirectoryIsGone();
    void unreadableDirectoryIsRefused();

private:
    QTemporaryDir m_root;
};

void DirListBoxTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    const QDir root(m_root.path());
    for (const char* sub : {"games/zeta", "games/Alpha", "games/beta", "games/.config"})
        QVERIFY(root.mkpath(QString::fromLatin1(sub)));
    // The file must stay out of the listing, and it gives setPath something that exists but is no
    // directory.
    QFile file(m_root.filePath(QStringLiteral("games/readme.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void DirListBoxTest::setPathOpensOrRefuses_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("path");

    const QString games = m_root.filePath(QStringLiteral("games"));
    QTest::newRow("directory") << games << true << games;
    QTest::newRow("trailing separator dropped") << games + QLatin1Char('/') << true << games;
    QTest::newRow("dot-dot resolved") << games + QStringLiteral("/Alpha/..") << true << games;
    // Dropping the separator here as in the row above would leave an empty path.
    QTest::newRow("root keeps its separator") << QStringLiteral("/") << true << QStringLiteral("/");
    QTest::newRow("missing") << games + QStringLiteral("/gone") << false << QString();
    QTest::newRow("a file") << games + QStringLiteral("/readme.txt") << false << QString();
}

void DirListBoxTest::setPathOpensOrRefuses()
{
    QFETCH(QString, directory);
    QFETCH(bool, opened);
    QFETCH(QString, path);

    DirListBox box;
    // Starting at the parent makes every accepted row a real change. The spy is attached
    // afterwards, so this first opening is not counted.
    QVERIFY(box.setPath(m_root.path()));
    QSignalSpy changes(&box, &DirListBox::Change);
    QCOMPARE(box.setPath(directory), opened);
    QCOMPARE(box.path(), opened ? path : m_root.path());
    QCOMPARE(changes.count(), opened ? 1 : 0);

    // Opening the open directory again is no change.
    QVERIFY(box.setPath(box.path()));
    QCOMPARE(changes.count(), opened ? 1 : 0);
}

void DirListBoxTest::listsTheWayDownThenTheSubdirectories()
{
    DirListBox box;
    const QString games = m_root.filePath(QStringLiteral("games"));
    QVERIFY(box.setPath(games));

    // With the root at /tmp/x this gives /, /tmp, /tmp/x and /tmp/x/games, followed by the
    // children of games.
    QStringList expected{QStringLiteral("/")};
    QString prefix;
    for (const QString& part : games.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + part;
        expected.append(prefix);
    }
    for (const char* child : {"Alpha", "beta", "zeta"})
        expected.append(games + QLatin1Char('/') + QString::fromLatin1(child));
    QCOMPARE(shownEntries(box), expected);
    QCOMPARE(box.highlightedPath(), games);

    // The hidden ones when asked for, in their place by name; the highlight stays.
    const QString beta = games + QStringLiteral("/beta");
    // The row is taken before .config is inserted. That moves beta one row down, so the highlight
    // has to follow the path, not the row number.
    box.setCurrentIndex(box.model()->index(int(expected.indexOf(beta)), 0));
    box.setHiddenShown(true);
    expected.insert(expected.indexOf(games + QStringLiteral("/Alpha")),
                    games + QStringLiteral("/.config"));
    QCOMPARE(shownEntries(box), expected);
    QCOMPARE(box.highlightedPath(), beta);
    QCOMPARE(box.path(), games);
}

void DirListBoxTest::startsInTheCurrentDirectory_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true;
    QTest::newRow("hidden, a key pressed") << false;
}

// The starting directory is read when the list is first looked at, and as it was then.
void DirListBoxTest::startsInTheCurrentDirectory()
{
    QFETCH(bool, shown);
    const QString games = m_root.filePath(QStringLiteral("games"));
    const QString previous = QDir::currentPath();
    // The box is made while games is current and asked only after the switch back, so it must
    // remember the directory it was made in.
    QVERIFY(QDir::setCurrent(games));
    DirListBox box;
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(box.path(), games);
    QCOMPARE(box.highlightedPath(), games);
    // Made after both paths were asked for, so gamma appears below only if those calls did not
    // already read the listing.
    QVERIFY(QDir(games).mkdir(QStringLiteral("gamma")));

    if (shown) {
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
    } else {
        QTest::keyClick(&box, Qt::Key_Down);
    }
    QTRY_VERIFY(shownEntries(box).contains(games + QStringLiteral("/gamma")));
    QVERIFY(shownEntries(box).contains(games + QStringLiteral("/Alpha")));
    QCOMPARE(box.path(), games);
    // The next data row makes gamma again, and mkdir fails on a directory that exists.
    QVERIFY(QDir(games).rmdir(QStringLiteral("gamma")));
}

void DirListBoxTest::highlightingIsNotOpening()
{
    DirListBox box;
    const QString games = m_root.filePath(QStringLiteral("games"));
    QVERIFY(box.setPath(games));
    QSignalSpy changes(&box, &DirListBox::Change);
    // indexOf gives -1 for a missing entry, and row 0 is the root, so a usable row is above 0.
    const int betaRow = int(shownEntries(box).indexOf(games + QStringLiteral("/beta")));
    QVERIFY(betaRow > 0);

    box.setCurrentIndex(box.model()->index(betaRow, 0));
    QCOMPARE(box.highlightedPath(), games + QStringLiteral("/beta"));
    QCOMPARE(box.path(), games);
    QCOMPARE(changes.count(), 0);

    QTest::keyClick(&box, Qt::Key_Enter);
    QCOMPARE(box.path(), games + QStringLiteral("/beta"));
    QCOMPARE(changes.count(), 1);
}

void DirListBoxTest::refreshTellsWhenTheDirectoryIsGone()
{
    DirListBox box;
    const QString doomed = m_root.filePath(QStringLiteral("doomed"));
    QVERIFY(QDir().mkpath(doomed));
    QVERIFY(box.setPath(doomed));
    QVERIFY(box.refresh());
    QVERIFY(QDir(doomed).removeRecursively());
    // A failed refresh reports false but leaves the box on the vanished path.
    QVERIFY(!box.refresh());
    QCOMPARE(box.path(), doomed);
}

void DirListBoxTest::unreadableDirectoryIsRefused()
{
    if (::geteuid() == 0)
        QSKIP("root can read any directory");
    const QString locked = m_root.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(locked));
    // With execute permission alone the directory exists and can be entered but not listed, so an
    // existence check would not be enough to refuse it.
    QVERIFY(QFile::setPermissions(locked, QFile::ExeOwner));
    DirListBox box;
    const bool opened = box.setPath(locked);
    // Restored before the check, because a failing QVERIFY returns at once and would leave the
    // directory locked.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!opened);
}

QTEST_MAIN(DirListBoxTest)
#include "dir_list_box_test.moc"
