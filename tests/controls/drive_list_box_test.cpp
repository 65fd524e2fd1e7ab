/*
 * Checks the drive chooser, in which a drive is a mount point written with a trailing separator.
 * driveOf is given a made-up mount list, so its rows do not depend on the machine. mountPoints and
 * the box itself work on the file systems really mounted, so their tests assert only general rules
 * and skip the part that needs a second drive when there is none.
 */
#include "controls/gui/drive_list_box.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

class DriveListBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void driveOfIsTheLongestMountPrefix_data();
    void driveOfIsTheLongestMountPrefix();
    void mountPointsStartAtTheRoot();
    void setDriveRaisesChangeOnlyWhenTheDriveChanges();
};

void DriveListBoxTest::driveOfIsTheLongestMountPrefix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive");

    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    QTest::newRow("on the root") << QStringLiteral("/home/user/roms") << QStringLiteral("/");
    QTest::newRow("on a mounted drive")
        << QStringLiteral("/media/usb/roms/") << QStringLiteral("/media/usb/");
    // The path lacks the separator that the mount entry ends with, so a bare prefix comparison
    // would miss it and answer "/".
    QTest::newRow("the mount point, no separator")
        << QStringLiteral("/media/usb") << QStringLiteral("/media/usb/");
    // The trailing separator in "/media/usb/" is what keeps usb2 from matching.
    QTest::newRow("name that only starts like a mount point")
        << QStringLiteral("/media/usb2/roms") << QStringLiteral("/");
    // All three mounts are prefixes of this path, and the longest one must win.
    QTest::newRow("mount inside a mount")
        << QStringLiteral("/media/usb/data/games") << QStringLiteral("/media/usb/data/");
    // The path has to be resolved before it is matched: it becomes /media/roms, which lies only
    // below "/".
    QTest::newRow("dot-dot leaves the drive")
        << QStringLiteral("/media/usb/../roms") << QStringLiteral("/");
    // Without a leading separator even the root does not match, and the answer is an empty string
    // and not a default drive.
    QTest::newRow("relative path has no drive") << QStringLiteral("roms/") << QString();
    QTest::newRow("drive letter has no drive") << QStringLiteral("C:\\GAMES") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void DriveListBoxTest::driveOfIsTheLongestMountPrefix()
{
    QFETCH(QString, path);
    QFETCH(QString, drive);
    const QStringList mounts{QStringLiteral("/"), QStringLiteral("/media/usb/"),
                             QStringLiteral("/media/usb/data/")};
    QCOMPARE(DriveListBox::driveOf(path, mounts), drive);
}

void DriveListBoxTest::mountPointsStartAtTheRoot()
{
    const QStringList points = DriveListBox::mountPoints();
    QVERIFY(!points.isEmpty());
    QCOMPARE(points.first(), QStringLiteral("/"));
    QCOMPARE(points.count(QStringLiteral("/")), 1);
    for (const QString& point : points) {
        QVERIFY2(point.endsWith(QLatin1Char('/')), qPrintable(point));
        QVERIFY2(QFileInfo(point).isDir(), qPrintable(point));
    }

    DriveListBox box;
    // A new box starts on the root and has one entry for each mount point.
    QCOMPARE(box.drive(), QStringLiteral("/"));
    QCOMPARE(box.count(), points.size());
}

void DriveListBoxTest::setDriveRaisesChangeOnlyWhenTheDriveChanges()
{
    DriveListBox box;
    QSignalSpy changes(&box, &DriveListBox::Change);

    // The result tells whether the path has a drive, not whether anything changed: the root is
    // already chosen, so this succeeds without a Change.
    QVERIFY(box.setDrive(QStringLiteral("/")));
    QVERIFY(!box.setDrive(QStringLiteral("relative/path")));
    QCOMPARE(box.drive(), QStringLiteral("/"));
    QCOMPARE(changes.count(), 0);

    // A second drive only exists on some machines.
    const QStringList points = DriveListBox::mountPoints();
    if (points.size() < 2)
        QSKIP("only one file system is mounted");
    // A path below a mount point selects that drive, and the box then shows the mount point, not
    // the path it was given.
    QVERIFY(box.setDrive(points[1] + QStringLiteral("somewhere/below")));
    QCOMPARE(box.drive(), points[1]);
    QCOMPARE(box.currentText(), points[1]);
    QCOMPARE(changes.count(), 1);
    QVERIFY(box.setDrive(points[1]));
    QCOMPARE(changes.count(), 1);

    // A user picking the drive already chosen changes nothing either.
    emit box.activated(box.currentIndex());
    QCOMPARE(changes.count(), 1);
    // Emitting the signal by hand does not move the combo box's own index, so the drive must
    // follow the index the signal carries. Row 0 is the root, since mountPoints puts it first.
    emit box.activated(0);
    QCOMPARE(box.drive(), QStringLiteral("/"));
    QCOMPARE(changes.count(), 2);
}

QTEST_MAIN(DriveListBoxTest)
#include "drive_list_box_test.moc"
