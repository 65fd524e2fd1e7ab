#pragma once

#include "pad/pad_action.h"

class QAbstractItemView;
class QWidget;

// What the pad does in a window through the calls a key or a click makes, never through a key
// event: the windows' key handling (the main window's KeyPreview, the DIR source's launch on
// any key, SETTING KEY's capture) sees real keys only.
namespace PadNavigation {

// Moves the list's selection by rows (negative: up), stopping at its ends, as the arrow keys
// and Page Up and Page Down do; the list raises its Click as for a key.
void stepList(QAbstractItemView* list, int rows);
// The rows the list shows at once, the step of Page Up and Page Down.
int pageRows(const QAbstractItemView* list);

// A dialog or a message box: the D-pad moves the focus as Tab and Shift+Tab do (up and down
// move the selection in a list), A presses the focused button (in a list: what a double click
// on the selected entry does; in a message box without a focused button: its default one), B
// presses the window's cancel (the button Button_No) when it has one and it is enabled.
void navigateDialog(QWidget* window, PadAction action);

} // namespace PadNavigation
