/*
 * The two request functions write settings the picker reads when it is created, and return the
 * width to create it with.
 */
#include "picker/picker_request.h"

#include "common/working_directories.h"
#include "launch/emulator.h"

namespace PickerRequest {

QString directoryCaption()
{
    return QStringLiteral("FIND DIRECTORY");
}

QString screenshotCaption()
{
    return QStringLiteral("FIND SCREENSHOT");
}

// Leaves mode and caption as they were; directory must be a valid index, so -1 is not allowed.
int browseForDirectory(ProgramState& state, int directory)
{
    state.PickerPattern = workingDirectories()[static_cast<std::size_t>(directory)].browsePattern();
    return NarrowWidthTwips;
}

int selectImage(ProgramState& state, const QString& game)
{
    state.PickerPattern = Emulator::screenshotPattern();
    state.PickerMode = ProgramState::PickerModes::AssignScreenshot;
    state.ScreenshotTarget = game + QStringLiteral(".bmp");
    state.PickerCaption = screenshotCaption();
    return WideWidthTwips;
}

} // namespace PickerRequest
