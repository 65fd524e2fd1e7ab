#include "picker/picker_request.h"

#include "platform/emulator.h"

namespace PickerRequest {

QString directoryCaption()
{
    return QStringLiteral("FIND DIRECTORY");
}

QString screenshotCaption()
{
    return QStringLiteral("FIND SCREENSHOT");
}

QString patternFor(SetupDirectory directory)
{
    switch (directory) {
    case SetupDirectory::Emulator:
        return Emulator::executablePattern();
    case SetupDirectory::Roms:
        return Emulator::romBrowsePattern();
    case SetupDirectory::Screenshots:
        return Emulator::screenshotPattern();
    }
    return {};
}

std::optional<SetupDirectory> directoryOfPattern(const QString& pattern)
{
    for (SetupDirectory directory :
         {SetupDirectory::Emulator, SetupDirectory::Roms, SetupDirectory::Screenshots}) {
        if (pattern == patternFor(directory))
            return directory;
    }
    return std::nullopt;
}

int browseForDirectory(ProgramState& state, SetupDirectory directory)
{
    state.PickerPattern = patternFor(directory);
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
