/*
 * Pad actions become direct calls on widgets: setting the focus, changing a list's current row,
 * clicking a button or emitting a list's doubleClicked. navigateDialog is the entry point and acts
 * on whichever widget has the window's focus. It uses stepList when that is an item view and walks
 * the tab order otherwise. Nothing is stored between calls, so each action starts from the focus
 * and selection as they are.
 */
#include "pad/gui/pad_navigation.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace PadNavigation {
namespace {

// The next (or previous) control of the window's tab order that Tab would stop at.
void moveFocus(QWidget* window, bool forward)
{
    // The focus chain is a ring, so the walk ends when it comes back to its start; with nothing
    // focused it starts at the window itself.
    QWidget* const start = window->focusWidget() ? window->focusWidget() : window;
    QWidget* candidate = start;
    for (;;) {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == start)
            return;
        // A widget with a focus proxy is passed over, as setFocus on it would move the focus to
        // the proxy instead.
        if (candidate->window() == window && (candidate->focusPolicy() & Qt::TabFocus) &&
            candidate->isVisible() && candidate->isEnabled() && !candidate->focusProxy()) {
            candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

QAbstractButton* cancelButton(QWidget* window)
{
    auto* button = window->findChild<QAbstractButton*>(QStringLiteral("Button_No"));
    // findChild also searches nested child windows, hence the check that the button belongs to
    // this one.
    if (button && button->window() == window && button->isVisible() && button->isEnabled())
        return button;
    return nullptr;
}

} // namespace

void stepList(QAbstractItemView* list, int rows)
{
    const QAbstractItemModel* model = list->model();
    if (!model || model->rowCount(list->rootIndex()) == 0)
        return;
    const QModelIndex current = list->currentIndex();
    const int last = model->rowCount(list->rootIndex()) - 1;
    // With 10 rows, row 7 current and a step of 5, 12 is clamped to 9. Without a current row any
    // step lands on row 0.
    const int row = current.isValid() ? std::clamp(current.row() + rows, 0, last) : 0;
    // At an end nothing is set again, but a current row that is not selected goes on to
    // setCurrentIndex, which can select it.
    if (current.isValid() && row == current.row() && list->selectionModel()->isSelected(current))
        return;
    list->setCurrentIndex(model->index(row, 0, list->rootIndex()));
}

int pageRows(const QAbstractItemView* list)
{
    const int rowHeight = list->sizeHintForRow(0);
    if (rowHeight <= 0)
        return 1;
    // One row less than fits, so a page keeps a row of context: a 200 pixel viewport with 20 pixel
    // rows gives 9. The minimum of 1 keeps paging moving in a very low list.
    return std::max(1, list->viewport()->height() / rowHeight - 1);
}

void navigateDialog(QWidget* window, PadAction action)
{
    QWidget* focus = window->focusWidget();
    auto* list = qobject_cast<QAbstractItemView*>(focus);
    switch (action) {
    case PadAction::Up:
    case PadAction::Down:
        if (list)
            stepList(list, action == PadAction::Up ? -1 : 1);
        else
            moveFocus(window, action == PadAction::Down);
        break;
    case PadAction::Left:
    case PadAction::Right:
        moveFocus(window, action == PadAction::Right);
        break;
    case PadAction::Accept:
        if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
            // A disabled focused button uses up the press; it does not fall through to the message
            // box's default button.
            if (button->isEnabled())
                button->click();
        } else if (list && list->currentIndex().isValid()) {
            // A list's entry is opened by a double click (a directory in the picker).
            emit list->doubleClicked(list->currentIndex());
        } else if (auto* box = qobject_cast<QMessageBox*>(window)) {
            QAbstractButton* ok = box->defaultButton();
            // Without a default button the first one in the box's list is taken; constFirst needs
            // the check for an empty list.
            if (!ok && !box->buttons().isEmpty())
                ok = box->buttons().constFirst();
            if (ok)
                ok->click();
        }
        break;
    case PadAction::Cancel:
        if (QAbstractButton* button = cancelButton(window))
            button->click();
        break;
    case PadAction::PageUp:
    case PadAction::PageDown:
    case PadAction::Start:
    case PadAction::Menu:
    case PadAction::Mark:
        break;
    }
}

} // namespace PadNavigation
