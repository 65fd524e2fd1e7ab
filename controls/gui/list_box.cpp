#include "controls/gui/list_box.h"

#include "controls/gui/controls.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <cmath>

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

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const auto marks = index.data(ListBoxModel::MarksRole).value<ListBoxModel::RowMarks>();
        if (marks == ListBoxModel::NoMark)
            return;
        // At the row's right end, over whatever of a long text reaches there, on the row's own
        // background so that the mark stands out from the text.
        const int side = qMax(8, option.rect.height() - 4);
        QRect place(option.rect.right() - side - 2,
                    option.rect.top() + (option.rect.height() - side) / 2, side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = option.state & QStyle::State_Selected;
        const QColor background =
            option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        for (const ListBoxModel::RowMark mark :
             {ListBoxModel::Favourite, ListBoxModel::SetProblem}) {
            if (!marks.testFlag(mark))
                continue;
            painter->fillRect(place.adjusted(-2, 0, 2, 0), background);
            if (mark == ListBoxModel::Favourite)
                drawStar(painter, QRectF(place));
            else
                drawWarning(painter, QRectF(place));
            place.translate(-side - 4, 0);
        }
        painter->restore();
    }

private:
    static void drawStar(QPainter* painter, const QRectF& place)
    {
        const QPointF centre = place.center();
        const double outer = place.width() / 2;
        const double inner = outer * 0.45;
        QPainterPath star;
        for (int point = 0; point < 10; ++point) {
            const double angle = -M_PI / 2 + point * M_PI / 5;
            const double radius = point % 2 ? inner : outer;
            const QPointF at(centre.x() + radius * std::cos(angle),
                             centre.y() + radius * std::sin(angle));
            if (point == 0)
                star.moveTo(at);
            else
                star.lineTo(at);
        }
        star.closeSubpath();
        painter->setPen(QPen(QColor(0x8a, 0x5a, 0x00), 1));
        painter->setBrush(QColor(0xf5, 0xb7, 0x00));
        painter->drawPath(star);
    }

    static void drawWarning(QPainter* painter, const QRectF& place)
    {
        QPainterPath sign;
        sign.moveTo(place.center().x(), place.top());
        sign.lineTo(place.right(), place.bottom());
        sign.lineTo(place.left(), place.bottom());
        sign.closeSubpath();
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xc8, 0x10, 0x10));
        painter->drawPath(sign);
        // The "!" in white.
        painter->setPen(QPen(Qt::white, qMax(1.0, place.width() / 8), Qt::SolidLine, Qt::RoundCap));
        const double x = place.center().x();
        painter->drawLine(QPointF(x, place.top() + place.height() * 0.35),
                          QPointF(x, place.top() + place.height() * 0.68));
        painter->drawPoint(QPointF(x, place.top() + place.height() * 0.84));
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
    case MarksRole:
        return QVariant::fromValue(
            m_annotations.marks ? m_annotations.marks(m_items.view(index.row())) : RowMarks());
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
