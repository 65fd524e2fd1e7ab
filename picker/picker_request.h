#pragma once

#include "common/program_state.h"

#include <QString>

#include <cstdint>
#include <optional>

// The two ways the picker is opened, each filling the picker's inputs in the program state
// (PickerCaption, PickerPattern, PickerMode, ScreenshotTarget) and giving the picker's width.
namespace PickerRequest {

// The path setup dialog's browse buttons, by their BrowseIndex.
enum class SetupDirectory : std::int16_t
{
    Emulator = 0,
    Roms = 1,
    Screenshots = 2,
};

inline constexpr int NarrowWidthTwips = 4530;
inline constexpr int WideWidthTwips = 9315; // the only width that shows the preview

// The captions: the picker locks its drive and directory lists under exactly the second.
QString directoryCaption(); // "FIND DIRECTORY"
QString screenshotCaption(); // "FIND SCREENSHOT"

// The pattern the browse button of that directory gives the picker.
QString patternFor(SetupDirectory directory);
// The directory a directory-picking pattern belongs to, which the picker starts at.
std::optional<SetupDirectory> directoryOfPattern(const QString& pattern);

// A browse button of the path setup dialog: the picker shows the files of the directory's
// pattern and hands back a directory (PickerMode and PickerCaption stay as the dialog's load
// step and its opener left them). Returns the picker's width.
int browseForDirectory(ProgramState& state, SetupDirectory directory);

// SELECT IMAGE: the picture chosen in the screenshot directory is to become game's
// screenshot. Returns the picker's width.
int selectImage(ProgramState& state, const QString& game);

} // namespace PickerRequest
