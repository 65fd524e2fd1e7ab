#pragma once

#include <QString>
#include <QStringList>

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

// The items of the three option lists, in index order.
QStringList videoModeItems();
QStringList frameSkipItems();
QStringList scanLineItems();

// The emulator's command-line options for the values: fragments in the order video mode, frame
// skip, scanlines, VSync, Force Joy, Skip Analyse, one blank apart, no blank at either end.
QString BuildEmulatorOptions(const EmulatorOptions& options);
