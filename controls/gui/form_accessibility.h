#pragma once

class QWidget;

// What a screen reader finds in the program's windows, through Qt's accessibility bridge:
//
// - a window or a frame lists only the controls it shows: a control it keeps hidden (a frame
//   the window never shows, the list of the source not in use, the keys under the key
//   capture frame) is not a child of it until it is shown, and its showing and hiding are
//   told as a child added and removed;
// - a drop-down list is named by its accessible name, its caption, where Qt's own on Linux
//   names it by the choice it shows, which is its value.
//
// install() must come before the first window: Qt keeps the interface it first gave a widget.
// The program calls it at start; buildForm() calls it too (a second call does nothing) and
// watches each control it builds with watchVisibility().
namespace FormAccessibility {

void install();

// Tells a screen reader when control is shown or hidden inside its window.
void watchVisibility(QWidget* control);

} // namespace FormAccessibility
