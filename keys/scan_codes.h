#pragma once

#include <QString>

// PC scan codes as the emulator's key file stores them: the make code of scan code set 1
// without the extended-key prefix, so that every extended key shares the code of its twin on
// the numeric keypad, the way a Windows key-down event reports it.
namespace ScanCodes {

// X11 and Wayland key codes are the kernel's evdev codes + this.
inline constexpr quint32 x11KeycodeOffset = 8;

// The scan code of a key whose QKeyEvent::nativeScanCode() is nativeScanCode. On X11 and
// Wayland that is the kernel's evdev code + 8. 0 for a key without a set-1 code.
int fromNativeScanCode(quint32 nativeScanCode);

// The evdev code of the main-block or keypad key that has scanCode, so that a keyboard
// layout can be asked what it types; 0 when scanCode names no such key.
int evdevCodeOf(int scanCode);

// The English name of a key that types no character of its own (Esc, Tab, F1, Num 7, Space,
// ...), as a keyboard layout labels it; empty for keys that type a character.
QString englishKeyName(int scanCode);

// Keys that are named from the English table whatever the layout makes them type: the
// keypad, whose digits would otherwise look like the main block's, and Space.
bool namedInEnglishOnly(int scanCode);

} // namespace ScanCodes
