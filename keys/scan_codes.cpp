#include "keys/scan_codes.h"

namespace ScanCodes {
namespace {

// The kernel numbers the keys of a PC keyboard's main block and keypad (1 to 88) exactly as
// scan code set 1 does. The keys it numbers above that are the extended keys of the set-1
// keyboard and the keys it does not have.
constexpr int lastSetOneEvdevCode = 88;

struct ExtendedKey
{
    int evdevCode;
    int scanCode;
};

constexpr ExtendedKey extendedKeys[] = {
    {96, 28},  // keypad Enter
    {97, 29},  // right Ctrl
    {98, 53},  // keypad /
    {100, 56}, // right Alt (AltGr)
    {102, 71}, // Home
    {103, 72}, // Up
    {104, 73}, // Page Up
    {105, 75}, // Left
    {106, 77}, // Right
    {107, 79}, // End
    {108, 80}, // Down
    {109, 81}, // Page Down
    {110, 82}, // Insert
    {111, 83}, // Delete
    {125, 91}, // left Windows key
    {126, 92}, // right Windows key
    {127, 93}, // menu key
};

struct EnglishName
{
    int scanCode;
    const char* name;
};

constexpr EnglishName englishNames[] = {
    {1, "Esc"},
    {14, "Backspace"},
    {15, "Tab"},
    {28, "Enter"},
    {29, "Ctrl"},
    {42, "Shift"},
    {54, "Right Shift"},
    {55, "Num *"},
    {56, "Alt"},
    {57, "Space"},
    {58, "Caps Lock"},
    {59, "F1"},
    {60, "F2"},
    {61, "F3"},
    {62, "F4"},
    {63, "F5"},
    {64, "F6"},
    {65, "F7"},
    {66, "F8"},
    {67, "F9"},
    {68, "F10"},
    {69, "Num Lock"},
    {70, "Scroll Lock"},
    {71, "Num 7"},
    {72, "Num 8"},
    {73, "Num 9"},
    {74, "Num -"},
    {75, "Num 4"},
    {76, "Num 5"},
    {77, "Num 6"},
    {78, "Num +"},
    {79, "Num 1"},
    {80, "Num 2"},
    {81, "Num 3"},
    {82, "Num 0"},
    {83, "Num Del"},
    {84, "Sys Req"},
    {87, "F11"},
    {88, "F12"},
    {91, "Left Windows"},
    {92, "Right Windows"},
    {93, "Application"},
};

} // namespace

int fromNativeScanCode(quint32 nativeScanCode)
{
    if (nativeScanCode <= x11KeycodeOffset)
        return 0;
    const quint32 evdevCode = nativeScanCode - x11KeycodeOffset;
    if (evdevCode <= lastSetOneEvdevCode) {
        // Right Shift is stored as the code the emulator receives for it (DOSBox gives 54),
        // not as Left Shift's 42, which Windows' virtual keys would make of it.
        return static_cast<int>(evdevCode);
    }
    for (const ExtendedKey& key : extendedKeys) {
        if (static_cast<quint32>(key.evdevCode) == evdevCode)
            return key.scanCode;
    }
    return 0;
}

int evdevCodeOf(int scanCode)
{
    return scanCode >= 1 && scanCode <= lastSetOneEvdevCode ? scanCode : 0;
}

QString englishKeyName(int scanCode)
{
    for (const EnglishName& entry : englishNames) {
        if (entry.scanCode == scanCode)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

bool namedInEnglishOnly(int scanCode)
{
    return scanCode == 55 || scanCode == 57 || (scanCode >= 71 && scanCode <= 83);
}

} // namespace ScanCodes
