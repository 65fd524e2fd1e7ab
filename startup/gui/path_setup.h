#pragma once

#include <functional>

class QWidget;
struct ProgramState;
struct Services;

// The stages and the command that open the path setup dialog (FormSetup). The rules they
// follow, apart from the dialog, are in startup/path_rules.h.

// The first-run stage, while NEO.INI is missing: the dialog, and when it is accepted the first
// version of the file. A file that cannot be created is reported; the run then goes on as
// after a cancel.
void CreateConfig(ProgramState& state, Services& services);

// The validation stage: returns once EmulatorDir, RomDir and ScreenshotDir all pass the
// directory test, leaving the working directory at ScreenshotDir. Until then each pass shows
// the first failure's message, the dialog without cancel, and writes the "Path" keys. A
// window manager's close of the dialog sets QuitRequested and returns at once.
void ValidatePaths(ProgramState& state, Services& services);

// The main window's "CHANGE DIRECTORY": the dialog above parent, then the three "Path" keys
// written (after a cancel too). True when RomDir changed, compared exactly, so the caller
// builds the game list again; romDirChanged is called then before the keys are written.
bool runPathSetup(ProgramState& state, Services& services, QWidget* parent,
                  const std::function<void()>& romDirChanged = {});
