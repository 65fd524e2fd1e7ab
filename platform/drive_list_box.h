#pragma once

#include <QComboBox>

// A drive list. Linux has one tree, so the "drives" are the mount points of real file systems,
// "/" first. The drive of a path is the mount point with the longest matching prefix.
class DriveListBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveListBox(QWidget* parent = nullptr);

    // The mount point of the chosen drive; it ends with "/".
    QString drive() const;
    // Chooses the drive that holds path and raises Change when the drive changes; false, and
    // nothing changes, when no usable drive holds it.
    bool setDrive(const QString& path);
    void refresh();

    // The mount points of the usable file systems, "/" first, each ending with "/".
    static QStringList mountPoints();
    // The mount point among mountPoints that holds path (longest matching prefix).
    static QString driveOf(const QString& path, const QStringList& mountPoints);

signals:
    void Change();
};

QWidget* createDriveListBox(QWidget* parent);
