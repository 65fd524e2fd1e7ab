#include "games/gui/form_main.h"

#include "common/identity.h"

#include "platform/gui/form_layout.h"

namespace {

const QColor blue(0, 0, 255);
const QColor darkGrey(64, 64, 64);
const QColor listBackground(0, 192, 192);
const QColor yellow(255, 255, 0);

constexpr ControlFont frameFont{9.75, true, true};
constexpr ControlFont labelFont{8.25, true, false};
constexpr ControlFont listFont{9.75, true, false};
constexpr ControlFont bannerFont{12, true, true};

// The main window's controls, in the order the window defines them; positions and sizes in
// twips, controls of a frame relative to it.
const ControlSpec mainWindowControls[] = {
    {.name = "Button_Exit",
     .kind = ControlKind::PictureButton,
     .parent = nullptr,
     .twips = {6840, 4800, 615, 615},
     .toolTip = "EXIT",
     .picture = "exit"},
    {.name = "Option_Zip(1)",
     .kind = ControlKind::OptionButton,
     .parent = nullptr,
     .twips = {5640, 4800, 615, 615},
     .toolTip = "USING DIR ROM",
     .picture = "dir"},
    {.name = "Option_Zip(0)",
     .kind = ControlKind::OptionButton,
     .parent = nullptr,
     .twips = {4920, 4800, 615, 615},
     .toolTip = "USING ZIP ROMS",
     .picture = "zip"},
    {.name = "Frame2",
     .kind = ControlKind::Frame,
     .parent = nullptr,
     .twips = {4840, 0, 2620, 2895},
     .caption = "NeoRage Options",
     .foreground = blue,
     .font = frameFont},
    {.name = "ButtonSetKey",
     .kind = ControlKind::PictureButton,
     .parent = "Frame2",
     .twips = {1020, 2160, 615, 615},
     .toolTip = "PLAYER SETTING",
     .picture = "keys"},
    {.name = "Command1",
     .kind = ControlKind::PictureButton,
     .parent = "Frame2",
     .twips = {1920, 2160, 615, 615},
     .toolTip = "SAVE PARAMETER FOR SELECTED GAME",
     .picture = "save-one"},
    {.name = "Button_SaveAll",
     .kind = ControlKind::PictureButton,
     .parent = "Frame2",
     .twips = {120, 2160, 615, 615},
     .toolTip = "SAVE PARAMETER FOR ALL GAME",
     .picture = "save-all"},
    {.name = "CheckSkip",
     .kind = ControlKind::CheckBox,
     .parent = "Frame2",
     .twips = {1200, 1680, 1335, 255},
     .caption = "Skip Analyse"},
    {.name = "CheckJoy",
     .kind = ControlKind::CheckBox,
     .parent = "Frame2",
     .twips = {50, 1680, 1095, 255},
     .caption = "Force Joy"},
    {.name = "CheckVsync",
     .kind = ControlKind::CheckBox,
     .parent = "Frame2",
     .twips = {1350, 600, 975, 255},
     .caption = "VSync"},
    {.name = "ComboFrame",
     .kind = ControlKind::ComboBox,
     .parent = "Frame2",
     .twips = {1350, 1200, 1215, 315}},
    {.name = "ComboLines",
     .kind = ControlKind::ComboBox,
     .parent = "Frame2",
     .twips = {50, 1200, 1215, 315}},
    {.name = "ComboVideo",
     .kind = ControlKind::ComboBox,
     .parent = "Frame2",
     .twips = {50, 600, 1215, 315}},
    {.name = "Label3",
     .kind = ControlKind::Label,
     .parent = "Frame2",
     .twips = {1350, 960, 1215, 255},
     .caption = "FRAME SKIP",
     .foreground = darkGrey,
     .font = labelFont,
     .alignment = Qt::AlignCenter},
    {.name = "Label2",
     .kind = ControlKind::Label,
     .parent = "Frame2",
     .twips = {50, 960, 1215, 255},
     .caption = "SCANLINES",
     .foreground = darkGrey,
     .font = labelFont,
     .alignment = Qt::AlignCenter},
    {.name = "Label1",
     .kind = ControlKind::Label,
     .parent = "Frame2",
     .twips = {50, 360, 2295, 255},
     .caption = "VIDEO MODE",
     .foreground = darkGrey,
     .font = labelFont,
     .alignment = Qt::AlignCenter},
    {.name = "Button_Run",
     .kind = ControlKind::PictureButton,
     .parent = nullptr,
     .twips = {4920, 3480, 615, 615},
     .toolTip = "PLAY GAME",
     .picture = "play"},
    {.name = "Button_Image",
     .kind = ControlKind::PictureButton,
     .parent = nullptr,
     .twips = {6840, 3480, 615, 615},
     .toolTip = "SELECT IMAGE",
     .picture = "image"},
    {.name = "Button_Set",
     .kind = ControlKind::PictureButton,
     .parent = nullptr,
     .twips = {5880, 3480, 615, 615},
     .toolTip = "CHANGE DIRECTORY",
     .picture = "directories"},
    {.name = "Frame1",
     .kind = ControlKind::Frame,
     .parent = nullptr,
     .twips = {240, 5640, 1335, 255},
     .caption = "Ogetti Invisibili",
     .visible = false},
    {.name = "FileRoms",
     .kind = ControlKind::FileListBox,
     .parent = "Frame1",
     .twips = {120, 240, 855, 480},
     .visible = false},
    {.name = "ImageDefault",
     .kind = ControlKind::Image,
     .parent = "Frame1",
     .twips = {240, 840, 4785, 3360}},
    // Shown in ListGame's place in the DIR source, hidden in the ZIP source: a list behind the
    // other would be a stop of the tab order that nobody sees.
    {.name = "DirGame",
     .kind = ControlKind::DirListBox,
     .parent = nullptr,
     .twips = {50, 3480, 4740, 1980},
     .foreground = blue,
     .background = listBackground,
     .font = listFont,
     .visible = false},
    {.name = "ListGame",
     .kind = ControlKind::ListBox,
     .parent = nullptr,
     .twips = {50, 3480, 4740, 1980},
     .foreground = blue,
     .background = listBackground,
     .font = listFont},
    {.name = "Image1",
     .kind = ControlKind::Image,
     .parent = nullptr,
     .twips = {4950, 4200, 2460, 540},
     .toolTip = Identity::homepage},
    {.name = "ImageRoms",
     .kind = ControlKind::Image,
     .parent = nullptr,
     .twips = {45, 0, 4740, 3420},
     .border = true},
    {.name = "Label4",
     .kind = ControlKind::Label,
     .parent = nullptr,
     .twips = {45, 5475, 7420, 735},
     .caption = Identity::bugfixCaption,
     .foreground = yellow,
     .background = blue,
     .font = bannerFont,
     .alignment = Qt::AlignCenter,
     .border = true},
};

} // namespace

FormControls Form_Main::buildControls()
{
    return buildForm(this, mainWindowControls);
}

QSize Form_Main::designedSize(const char* control) const
{
    for (const ControlSpec& entry : mainWindowControls) {
        if (qstrcmp(entry.name, control) == 0)
            return Twips::toPixels(entry.twips.size(), this);
    }
    return {};
}
