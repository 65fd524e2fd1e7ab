#include "controls/gui/list_box.h"

#include "controls/gui/controls.h"

#include <QAccessible>
#include <QStyledItemDelegate>

namespace {

// Rows as wide as the list when they carry titles: a row that does not fit ends in "…"
// (its tooltip holds the whole title) instead of the list scrolling sideways.
class RowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool fitToWidth = false;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The list view widens every row to its own width.
        if (fitToWidth)
            size.setWidth(1);
        return size;
    }
};

} // namespace

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (m_annotations.titleShown && m_annotations.title) {
            const QStringView entry = m_items.view(index.row());
            const QString title = m_annotations.title(entry);
            if (!title.isEmpty())
                return entry.toString() + QStringLiteral("  ") + title;
        }
        return m_items.at(index.row());
    case EntryRole:
        return m_items.at(index.row());
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        if (m_annotations.description) {
            const QString description = m_annotations.description(m_items.view(index.row()));
            if (!description.isEmpty())
                return description;
        }
        return {};
    default:
        return {};
    }
}

QModelIndexList ListBoxModel::match(const QModelIndex& start, int role, const QVariant& value,
                                    int hits, Qt::MatchFlags flags) const
{
    return QAbstractListModel::match(start, role == Qt::DisplayRole ? EntryRole : role, value, hits,
                                     flags);
}

void ListBoxModel::setAnnotations(Annotations annotations)
{
    m_annotations = std::move(annotations);
}

void ListBoxModel::annotationsChanged()
{
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

void ListBoxModel::setItems(StringBlock items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

ListBox::ListBox(QWidget* parent) : QListView(parent), m_model(new ListBoxModel(this))
{
    setModel(m_model);
    setItemDelegate(new RowDelegate(this));
    setUniformItemSizes(true);
    // Laid out in one pass (some 7 ms for a hundred thousand uniform rows): a view laid out in
    // batches paints no row at all until its last batch is done.
    setLayoutMode(QListView::SinglePass);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A mouse press makes a row current before it selects it; the keyboard does both at once.
    // Click follows the selection, so that its handler always finds the new entry selected.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (currentRow() >= 0)
            emit Click();
    });
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit DblClick();
    });
}

void ListBox::setItems(StringBlock items)
{
    m_model->setItems(std::move(items));
}

void ListBox::setAnnotations(ListBoxModel::Annotations annotations)
{
    auto* delegate = static_cast<RowDelegate*>(itemDelegate());
    if (delegate->fitToWidth != annotations.titleShown) {
        delegate->fitToWidth = annotations.titleShown;
        setHorizontalScrollBarPolicy(annotations.titleShown ? Qt::ScrollBarAlwaysOff
                                                            : Qt::ScrollBarAsNeeded);
        scheduleDelayedItemsLayout();
    }
    m_model->setAnnotations(std::move(annotations));
    annotationsChanged();
}

void ListBox::annotationsChanged()
{
    // A title changes no row's size. Qt's list view lays out every row again on any change of
    // its model's data (some 50 ms for a million rows), so it hears of one only when a screen
    // reader may be reading the rows' descriptions; otherwise the rows shown are painted again.
    if (QAccessible::isActive())
        m_model->annotationsChanged();
    else
        viewport()->update();
}

int ListBox::count() const
{
    return m_model->rowCount();
}

QString ListBox::text(int index) const
{
    return index >= 0 && index < count() ? m_model->items().at(index) : QString();
}

int ListBox::currentRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ListBox::setCurrentRow(int row)
{
    if (row < 0 || row >= count()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex index = m_model->index(row);
    if (currentRow() == row) {
        // Setting the selection again still counts as a selection.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        emit Click();
    } else {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    scrollTo(index);
}

void ListBox::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (hasFocus())
        drawFocusFrame(viewport(), viewport()->rect());
}

void ListBox::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // Qt moves the rows' pixels and paints only the strip that scrolled in: the focus frame
    // drawn at the edges, and the rows it covered, would be carried into the list. The
    // viewport is painted again whole (a screenful of rows); a list scrolled by rows is told
    // rows, not the pixels they moved.
    if (hasFocus())
        viewport()->update();
}

void ListBox::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void ListBox::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}
