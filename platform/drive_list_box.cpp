/*
 * Offers the mounted volumes as a combo box and maps a path to the volume that holds it. Mount
 * points end with "/" throughout, which the prefix matching relies on. Change follows a user's
 * choice through activated, while setDrive emits it itself because activated ignores changes made
 * by code.
 */
#include "platform/drive_list_box.h"

#include <QStorageInfo>

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent)
{
    refresh();
    connect(this, &QComboBox::activated, this, [this] { emit Change(); });
}

QString DriveListBox::drive() const
{
    return currentText();
}

bool DriveListBox::setDrive(const QString& path)
{
    const QString found = driveOf(path, mountPoints());
    if (found.isEmpty())
        return false;
    // The mount points were read afresh, so a volume mounted since the last refresh may not be
    // listed yet.
    if (findText(found) < 0)
        refresh();
    const int index = findText(found);
    if (index < 0)
        return false;
    const bool changed = index != currentIndex();
    setCurrentIndex(index);
    if (changed)
        emit Change();
    return true;
}

void DriveListBox::refresh()
{
    const QString chosen = currentText();
    clear();
    addItems(mountPoints());
    const int index = findText(chosen);
    // Falls back to "/", entry 0, when the chosen volume is gone.
    setCurrentIndex(index >= 0 ? index : 0);
}

QStringList DriveListBox::mountPoints()
{
    QStringList points{QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        QString point = volume.rootPath();
        if (!point.endsWith(QLatin1Char('/')))
            point += QLatin1Char('/');
        if (!points.contains(point))
            points.append(point);
    }
    // Sorting starts after the first entry to keep "/" at index 0.
    std::sort(points.begin() + 1, points.end());
    return points;
}

QString DriveListBox::driveOf(const QString& path, const QStringList& mountPoints)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const QString withSeparator = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    QString best;
    for (const QString& point : mountPoints) {
        // The longest match wins: "/mnt/usb/a" picks "/mnt/usb/" over "/", while "/mnt/usb2" does
        // not match it.
        if (withSeparator.startsWith(point) && point.size() > best.size())
            best = point;
    }
    return best;
}

QWidget* createDriveListBox(QWidget* parent)
{
    return new DriveListBox(parent);
}
