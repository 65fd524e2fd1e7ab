#pragma once

#include "common/players.h"

#include <QString>

#include <array>
#include <cstdint>

// The state every window shares. StartUp owns the one instance and hands it to each window;
// a caller puts a dialog's inputs here before it creates the dialog and reads the dialog's
// results here after the dialog has closed. The field names are the program's own
// vocabulary and are kept as they are everywhere in the code.
struct ProgramState
{
    // Directories end with "/" from start-up on; paths are built by plain concatenation.
    QString AppDir;
    QString EmulatorDir;
    QString RomDir;
    QString ScreenshotDir;

    // Set once at start-up when NEO.INI was missing, never cleared during the run.
    bool FreshConfig = false;

    // 1 when the path setup dialog was last closed with OK, 0 when with cancel.
    std::int16_t SetupAccepted = 0;
    // Set when the window manager closed the path setup dialog while it offered no cancel:
    // the program then ends at once, writing nothing.
    bool QuitRequested = false;

    // Inputs and result of the picker dialog.
    QString PickerCaption;
    QString PickerPattern;
    enum class PickerModes : std::int16_t
    {
        ChooseDirectory = 0,
        AssignScreenshot = 1,
    };
    PickerModes PickerMode = PickerModes::ChooseDirectory;
    QString PickedPath;
    QString ScreenshotTarget;

    enum class RomSources : std::int16_t
    {
        ZipArchives = 0,     // the ZIP archives of RomDir
        GameDirectories = 1, // one directory per game
    };
    RomSources RomSource = RomSources::ZipArchives;

    // The key configuration dialog's working tables.
    std::int16_t CurrentPlayer = 0;
    std::int16_t CurrentKeySlot = 0;
    bool KeyCaptureBusy = false;
    std::array<std::array<std::int32_t, KeySlotCount>, PlayerCount> KeyCodes{};
    std::array<std::array<QString, KeySlotCount>, PlayerCount> KeyNames{};
    std::array<std::int16_t, PlayerCount> ControlKinds{};
    std::int32_t KeyFileNumber = 0;

    // NEO.INI is addressed as AppDir + its name; start-up takes the spelling the file has on
    // disk when only a differently cased one exists.
    QString configFileName = QStringLiteral("NEO.INI");
    QString configFile() const { return AppDir + configFileName; }
    // The section of NEO.INI that holds the three directories and the program that runs the
    // emulator.
    static QString pathSection() { return QStringLiteral("Path"); }
};
