/*
 * Keeps the table of working directories and answers from it: callers get the rows as a fixed-size
 * span, or the row a picker pattern belongs to. The table is constant and lives for the whole run,
 * so the span never dangles.
 */
#include "common/working_directories.h"

#include "launch/emulator.h"

namespace {

const WorkingDirectory Directories[] = {
    {.iniKey = "NeoGeo",
     .field = &ProgramState::EmulatorDir,
     .caption = "DIRECTORY NEORAGE",
     .pathLabel = "Label_PathEmu",
     .browsePattern = Emulator::executablePattern,
     .failureMessage = "Path emulator is wrong"},
    {.iniKey = "Roms",
     .field = &ProgramState::RomDir,
     .caption = "DIRECTORY ZIP ROMS",
     .pathLabel = "Label_PathZipRom",
     .browsePattern = Emulator::romBrowsePattern,
     .failureMessage = "Path roms is wrong"},
    {.iniKey = "Bmp",
     .field = &ProgramState::ScreenshotDir,
     .caption = "DIRECTORY SCREEN SHOT",
     .pathLabel = "Label_ScreenShot",
     .browsePattern = Emulator::screenshotPattern,
     .failureMessage = "Path screenshots is wrong"},
};
// Stops the build when a row is added without raising WorkingDirectoryCount, on which the loop
// below and WorkingDirectoryPaths depend.
static_assert(std::size(Directories) == WorkingDirectoryCount);

} // namespace

std::span<const WorkingDirectory, WorkingDirectoryCount> workingDirectories()
{
    return Directories;
}

int workingDirectoryOfPattern(const QString& pattern)
{
    // The first match wins: were two rows to share a pattern, the lower one could not be found.
    for (std::size_t row = 0; row < WorkingDirectoryCount; ++row) {
        if (pattern == Directories[row].browsePattern())
            return static_cast<int>(row);
    }
    return -1;
}
