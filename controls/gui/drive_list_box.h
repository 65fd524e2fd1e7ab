#pragma once

#include <QComboBox>
#include <QStringList>

// A drive list. Linux has one tree, so the "drives" are the mount points of real file systems,
// "/" first. The drive of a path is the mount point with the longest matching prefix, and "/"
// stands in for the drive a path cannot be given. A mount point too long for the box loses
// its middle to "…" (the whole one is the tooltip).
class DriveListBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveListBox(QWidget* parent = nullptr);

    // The mount point of the chosen drive; it ends with "/".
    QString drive() const { return m_drive; }
    // Chooses the drive that holds path (absolute) and raises Change when the drive changes;
    // false, and nothing changes, when no usable drive holds it.
    bool setDrive(const QString& path);
    // Reads the mount points again, keeping the chosen drive where it is still mounted.
    void refresh();

    // The mount points of the usable file systems, "/" first, each ending with "/".
    static QStringList mountPoints();
    // The mount point among mountPoints that holds path (longest matching prefix); empty for a
    // relative or empty path.
    static QString driveOf(const QString& path, const QStringList& mountPoints);

signals:
    // The chosen drive changed, by the user or by setDrive.
    void Change();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(int index);

    QString m_drive;
};

QWidget* createDriveListBox(QWidget* parent);
