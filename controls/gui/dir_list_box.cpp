#include "controls/gui/dir_list_box.h"

#include "controls/gui/controls.h"
#include "pictures/gui/pictures.h"
#include "platform/file_system.h"

#include <QDir>
#include <QKeyEvent>
#include <QShortcut>
#include <QStyledItemDelegate>

#include <dirent.h>

namespace {

constexpr int PathRole = Qt::UserRole + 1;
constexpr int DepthRole = Qt::UserRole + 2;

// Each entry is drawn one step further in than the one above it on the way down. The indent
// is drawn, not part of the entry's text, so that typing a folder's first letters finds it.
class IndentingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() + indent(option, index));
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(option, index), 0);
    }

private:
    // Two blanks of the list's font a step, as the entries were once indented.
    static int indent(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        return index.data(DepthRole).toInt() * 2 *
               option.fontMetrics.horizontalAdvance(QLatin1Char(' '));
    }
};

QString cleanDirectory(const QString& directory)
{
    QString cleaned = QDir::cleanPath(directory.isEmpty() ? QStringLiteral("/") : directory);
    if (!cleaned.startsWith(QLatin1Char('/')))
        cleaned = QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + cleaned);
    return cleaned;
}

// Opening means listing: a directory that can be entered but not read would show as empty,
// which the user would take for the truth.
bool canOpen(const QString& directory)
{
    DIR* handle = ::opendir(QFile::encodeName(directory).constData());
    if (!handle)
        return false;
    ::closedir(handle);
    return true;
}

} // namespace

DirListBox::DirListBox(QWidget* parent) : QListView(parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setItemDelegate(new IndentingDelegate(this));
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListView::doubleClicked, this, &DirListBox::openEntry);
    auto* showHidden = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    showHidden->setContext(Qt::WindowShortcut);
    connect(showHidden, &QShortcut::activated, this, [this] { setHiddenShown(!m_hiddenShown); });
    m_path = cleanDirectory(QDir::currentPath());
}

void DirListBox::setHiddenShown(bool shown)
{
    if (shown == m_hiddenShown)
        return;
    m_hiddenShown = shown;
    if (!m_listed)
        return;
    const QString highlighted = highlightedPath();
    fill();
    const QModelIndexList found =
        m_model->match(m_model->index(0, 0), PathRole, highlighted, 1, Qt::MatchExactly);
    if (!found.isEmpty())
        setCurrentIndex(found.first());
}

bool DirListBox::setPath(const QString& directory)
{
    const QString cleaned = cleanDirectory(directory);
    if (!canOpen(cleaned))
        return false;
    const bool changed = cleaned != m_path;
    m_path = cleaned;
    fill();
    if (changed)
        emit Change();
    return true;
}

bool DirListBox::refresh()
{
    return fill();
}

QString DirListBox::highlightedPath() const
{
    if (!m_listed)
        return m_path; // what reading it would highlight: the open directory
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.data(PathRole).toString() : QString();
}

void DirListBox::ensureListed()
{
    if (!m_listed)
        fill();
}

void DirListBox::focusInEvent(QFocusEvent* event)
{
    ensureListed();
    QListView::focusInEvent(event);
    viewport()->update();
}

void DirListBox::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

void DirListBox::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // As a list box does: the focus shows even where no entry is current.
    if (hasFocus())
        drawFocusFrame(viewport(), viewport()->rect());
}

void DirListBox::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // Qt moves the rows' pixels and paints only the strip that scrolled in: the focus frame
    // drawn at the edges, and the rows it covered, would be carried into the list. The
    // viewport is painted again whole (a screenful of rows); a list scrolled by rows is told
    // rows, not the pixels they moved.
    if (hasFocus())
        viewport()->update();
}

bool DirListBox::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        ensureListed();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void DirListBox::keyPressEvent(QKeyEvent* event)
{
    ensureListed();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        openEntry(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void DirListBox::openEntry(const QModelIndex& index)
{
    if (index.isValid())
        setPath(index.data(PathRole).toString());
}

bool DirListBox::fill()
{
    m_listed = true;
    m_model->clear();
    // The program's own folder picture: the style's standard icons go through the icon theme
    // look-up, which costs more than the whole listing of a directory.
    static const QIcon openIcon = Pictures::icon(QStringLiteral("folder-open"));
    static const QIcon closedIcon = Pictures::icon(QStringLiteral("folder"));

    // The open directory and those above it, each one step further in.
    const QStringList parts = m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix = QStringLiteral("/");
    int depth = 0;
    auto addEntry = [&](const QString& label, const QString& fullPath, const QIcon& icon) {
        auto* item = new QStandardItem(icon, label);
        item->setData(fullPath, PathRole);
        item->setData(depth, DepthRole);
        item->setToolTip(fullPath);
        m_model->appendRow(item);
    };
    addEntry(QStringLiteral("/"), prefix, openIcon);
    QModelIndex openRow = m_model->index(0, 0);
    for (const QString& part : parts) {
        ++depth;
        prefix = prefix == QLatin1String("/") ? prefix + part : prefix + QLatin1Char('/') + part;
        addEntry(part, prefix, openIcon);
        openRow = m_model->index(m_model->rowCount() - 1, 0);
    }
    ++depth;
    bool listed = false;
    const QString base = FileSystem::withTrailingSeparator(m_path);
    for (const QString& child : FileSystem::listDirectories(m_path, &listed)) {
        if (m_hiddenShown || !child.startsWith(QLatin1Char('.')))
            addEntry(child, base + child, closedIcon);
    }
    setCurrentIndex(openRow);
    return listed;
}
