#include "controls/gui/drive_list_box.h"

#include "controls/gui/controls.h"
#include "platform/file_system.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStylePainter>

#include <algorithm>

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent)
{
    refresh();
    // activated also fires when the user picks the drive that is already chosen; choose()
    // raises Change only for a real change.
    connect(this, &QComboBox::activated, this, &DriveListBox::choose);
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
    setToolTip(currentText());
    view()->setTextElideMode(Qt::ElideMiddle);
}

void DriveListBox::paintEvent(QPaintEvent*)
{
    // As QComboBox paints itself, with the shown text elided to the field.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, field.width() - 2);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    painter.end();
    // The desktop style shows a drop-down list's focus only once the keyboard has moved it;
    // the picker opens with the focus here, and an arrow key then changes the drive.
    if (hasFocus())
        drawFocusFrame(this, rect());
}

bool DriveListBox::setDrive(const QString& path)
{
    const QString found = driveOf(path, mountPoints());
    if (found.isEmpty())
        return false;
    if (findText(found) < 0)
        refresh();
    const int index = findText(found);
    if (index < 0)
        return false;
    choose(index);
    return true;
}

void DriveListBox::choose(int index)
{
    if (index < 0 || index >= count())
        return;
    if (currentIndex() != index)
        setCurrentIndex(index);
    const QString chosen = itemText(index);
    if (chosen == m_drive)
        return;
    m_drive = chosen;
    emit Change();
}

void DriveListBox::refresh()
{
    const QStringList points = mountPoints();
    const QSignalBlocker blocker(this);
    clear();
    addItems(points);
    const int kept = findText(m_drive);
    setCurrentIndex(kept >= 0 ? kept : 0);
    // A drive that went away silently gives way to "/": nothing is open on it any more.
    m_drive = currentText();
}

QStringList DriveListBox::mountPoints()
{
    QStringList points;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        // Containers bind single files (/etc/hosts, ...) as mounts; only directories can be
        // opened as a drive.
        if (!QFileInfo(volume.rootPath()).isDir())
            continue;
        const QString point = FileSystem::withTrailingSeparator(volume.rootPath());
        if (point != QLatin1String("/") && !points.contains(point))
            points.append(point);
    }
    std::sort(points.begin(), points.end());
    points.prepend(QStringLiteral("/"));
    return points;
}

QString DriveListBox::driveOf(const QString& path, const QStringList& mountPoints)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    // "/media/usb/../x" lies on "/", whatever its text starts with.
    const QString cleaned = FileSystem::withTrailingSeparator(QDir::cleanPath(path));
    QString best;
    for (const QString& point : mountPoints) {
        if (cleaned.startsWith(point) && point.size() > best.size())
            best = point;
    }
    return best;
}

QWidget* createDriveListBox(QWidget* parent)
{
    return new DriveListBox(parent);
}
