#pragma once

#include <QString>
#include <QStringList>

#include <span>

// The six emulator options of a game, as the main window's controls hold them: a drop-down
// list's selected index (-1 for none) and a check box's value (0 clear, 1 ticked, 2 greyed).
struct EmulatorOptions
{
    int videoMode = -1;
    int frameSkip = -1;
    int scanLines = -1;
    int vsync = 0;
    int forceJoy = 0;
    int skipAnalyse = 0;

    friend bool operator==(const EmulatorOptions&, const EmulatorOptions&) = default;
};

// One emulator option: its control in the main window, where NEO.INI keeps it, what it offers
// and what it adds to the emulator's command line. emulatorOptions() lists them in the order
// NEO.INI keeps them and the window tabs through them.
struct EmulatorOption
{
    const char* control;         // the main window's control
    const char* key;             // the NEO.INI key of the game's section
    const char* wholeSectionKey; // the key's spelling when every game's section is rewritten
    int EmulatorOptions::*field;
    QStringList items; // a drop-down list's items in index order; none for a check box
    // The command-line fragment for a value, empty for none; fragments go on the command
    // line in commandLineOrder, not in table order.
    QString (*fragment)(int value);
    int commandLineOrder;

    bool isList() const { return !items.isEmpty(); }
    // A stored value as the control can take it: a list index it cannot show becomes -1
    // (nothing selected), a check-box value other than 0, 1 or 2 becomes 0.
    int controlValue(int stored) const;
};

std::span<const EmulatorOption> emulatorOptions();

// Every list at its first item and every box clear: what a new NEO.INI gives each game.
EmulatorOptions newIniDefaults();

// The emulator's command-line options for the values: fragments in the order video mode, frame
// skip, scanlines, VSync, Force Joy, Skip Analyse, one blank apart, no blank at either end.
QString BuildEmulatorOptions(const EmulatorOptions& options);
// The same fragments as the emulator's arguments, one each: a fragment holds no blank.
QStringList emulatorOptionArguments(const EmulatorOptions& options);
