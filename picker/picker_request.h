#pragma once

#include "common/program_state.h"

#include <QString>

// The two ways the picker is opened, each filling the picker's inputs in the program state
// (PickerCaption, PickerPattern, PickerMode, ScreenshotTarget) and giving the picker's width.
namespace PickerRequest {

inline constexpr int NarrowWidthTwips = 4530;
inline constexpr int WideWidthTwips = 9315; // the only width that shows the preview

// The captions: the picker locks its drive and directory lists under exactly the second.
QString directoryCaption();  // "FIND DIRECTORY"
QString screenshotCaption(); // "FIND SCREENSHOT"

// A browse button of the path setup dialog, by its row of workingDirectories() (its
// BrowseIndex): the picker shows the files of the directory's pattern and hands back a
// directory (PickerMode and PickerCaption stay as the dialog's load step and its opener left
// them). Returns the picker's width.
int browseForDirectory(ProgramState& state, int directory);

// SELECT IMAGE: the picture chosen in the screenshot directory is to become game's
// screenshot. Returns the picker's width.
int selectImage(ProgramState& state, const QString& game);

} // namespace PickerRequest
