#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct ProgramState;
struct Services;

// The rules of the three working directories and of the stages that set them up, apart from
// the path setup dialog itself: the stages take the dialog as a function that shows it
// modally, so they run the same with FormSetup and in tests.
namespace PathRules {

// Shows the path setup dialog modally and returns when it has closed; with cancelAllowed
// false its cancel button is disabled.
using ShowSetupDialog = std::function<void(bool cancelAllowed)>;

// Makes directory the working directory; it passes when that works and the value does not
// end with "//". The working directory changes even for a value that then fails.
bool passesDirectoryTest(const QString& directory);

// Tests EmulatorDir, RomDir and ScreenshotDir in this order and stops at the first that
// fails: its message, or the empty text when all three pass (the working directory is then
// ScreenshotDir).
QString firstFailureMessage(const ProgramState& state);

// The first version of NEO.INI: "[Path]" and the three keys, each line ending with CR LF.
QByteArray firstConfigContents(const ProgramState& state);

// Writes the keys NeoGeo, Roms and Bmp of section "Path" from the three directories. Each is
// tried; a failure shows one warning that names the file and the first reason.
void writePathKeys(ProgramState& state, Services& services);

// The first-run stage: the dialog, then, when it was accepted, the first version of the file.
// A file that cannot be created is reported and the run goes on as after a cancel.
void runFirstRunStage(ProgramState& state, Services& services, const ShowSetupDialog& show);

// The validation stage: until all three directories pass, the first failure's message, the
// dialog without cancel, and the three keys written back. It ends early, writing nothing,
// when the dialog sets QuitRequested.
void runValidationStage(ProgramState& state, Services& services, const ShowSetupDialog& show);

// The "CHANGE DIRECTORY" command: the dialog, the three keys written back whether it was
// accepted or not. True when RomDir changed (letter case counting), so the game list must be
// built again; romDirChanged (when given) is called then as soon as the dialog has closed,
// before the keys are written, so that the caller can start reading the new directory.
bool runChangeDirectory(ProgramState& state, Services& services, const ShowSetupDialog& show,
                        const std::function<void()>& romDirChanged = {});

} // namespace PathRules
