/*
 * Describes the main window as data and has it built from that. One table gives each control its
 * kind, parent, place in twips and look, and for many of them the member of Form_Main that keeps
 * the pointer. controlTable returns the table and buildControls passes it to buildForm together
 * with the window. The places of Image1 and ImageRoms are constants outside the table, because
 * bannerSize and screenshotSize work from them without needing a control to exist.
 */
#include "games/gui/form_main.h"

#include "common/identity.h"
#include "controls/gui/controls.h"
#include "controls/gui/dir_list_box.h"
#include "controls/gui/file_list_box.h"
#include "controls/gui/form_layout.h"
#include "controls/gui/list_box.h"

#include <QGroupBox>
#include <QPushButton>

namespace {

// Text colour of Frame2 and of both lists, but also the background of Label4. Changing it for the
// text changes that strip too, and the yellow caption has to stay readable on it.
const QColor blue(0, 0, 255);
const QColor darkGrey(64, 64, 64);
// DirGame and ListGame share this colour, blue and listFont. They stand in the same rectangle and
// take turns, so giving one of them a different look would make the window change whenever the
// source does.
const QColor listBackground(0, 192, 192);
const QColor yellow(255, 255, 0);

// Frame2 alone uses this. Frame1 names no font and keeps the default of ControlSpec, which does
// not show because that frame is hidden.
constexpr ControlFont frameFont{9.75, true, true};
constexpr ControlFont labelFont{8.25, true, false};
constexpr ControlFont listFont{9.75, true, false};
constexpr ControlFont bannerFont{12, true, true};

// The banner and the screenshot's area, whose pictures are made before the controls are.
constexpr QRect Image1Twips{4950, 4200, 2460, 540};
// The area ends at 45 + 4740 = 4785 twips across, just left of Frame2 at 4840, and at 3420 down,
// just above the lists at 3480. A larger screenshot would run into them unless they are moved as
// well. The table entry and screenshotSize both read this constant, so the picture and its control
// cannot get different sizes.
constexpr QRect ImageRomsTwips{45, 0, 4740, 3420};

} // namespace

// The main window's controls, in the order the window defines them; positions and sizes in
// twips, controls of a frame relative to it. The options' controls are bound through
// emulatorOptions().
std::span<const ControlSpec> Form_Main::controlTable()
{
    // A frame's entry comes before those of its children, which name it in parent; label may name
    // a later entry, as ComboVideo does with Label1. The fields of an entry must keep the order in
    // which ControlSpec declares them, as C++20 demands of designated initialisers, and a field
    // left out takes its default. ImageDefault is not marked invisible itself: its parent Frame1
    // is, and a hidden parent hides its children. The two Option_Zip entries pass bindTo the index
    // of their place in the array. The table sits inside a member function because bindTo names
    // private members.
    static const ControlSpec mainWindowControls[] = {
        {.name = "Button_Exit",
         .kind = ControlKind::PictureButton,
         .parent = nullptr,
         .twips = {6840, 4800, 615, 615},
         .toolTip = "EXIT",
         .picture = "exit",
         .bind = bindTo<&Form_Main::Button_Exit>()},
        {.name = "Option_Zip(1)",
         .kind = ControlKind::OptionButton,
         .parent = nullptr,
         .twips = {5640, 4800, 615, 615},
         .toolTip = "USING DIR ROM",
         .picture = "dir",
         .bind = bindTo<&Form_Main::Option_Zip>(1)},
        {.name = "Option_Zip(0)",
         .kind = ControlKind::OptionButton,
         .parent = nullptr,
         .twips = {4920, 4800, 615, 615},
         .toolTip = "USING ZIP ROMS",
         .picture = "zip",
         .bind = bindTo<&Form_Main::Option_Zip>(0)},
        {.name = "Frame2",
         .kind = ControlKind::Frame,
         .parent = nullptr,
         .twips = {4840, 0, 2620, 2895},
         .caption = "NeoRage Options",
         .foreground = blue,
         .font = frameFont,
         .bind = bindTo<&Form_Main::Frame2>()},
        {.name = "ButtonSetKey",
         .kind = ControlKind::PictureButton,
         .parent = "Frame2",
         .twips = {1020, 2160, 615, 615},
         .toolTip = "PLAYER SETTING",
         .picture = "keys",
         .bind = bindTo<&Form_Main::ButtonSetKey>()},
        {.name = "Command1",
         .kind = ControlKind::PictureButton,
         .parent = "Frame2",
         .twips = {1920, 2160, 615, 615},
         .toolTip = "SAVE PARAMETER FOR SELECTED GAME",
         .picture = "save-one",
         .bind = bindTo<&Form_Main::Command1>()},
        {.name = "Button_SaveAll",
         .kind = ControlKind::PictureButton,
         .parent = "Frame2",
         .twips = {120, 2160, 615, 615},
         .toolTip = "SAVE PARAMETER FOR ALL GAME",
         .picture = "save-all",
         .bind = bindTo<&Form_Main::Button_SaveAll>()},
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
         .twips = {1350, 1200, 1215, 315},
         .label = "Label3"},
        {.name = "ComboLines",
         .kind = ControlKind::ComboBox,
         .parent = "Frame2",
         .twips = {50, 1200, 1215, 315},
         .label = "Label2"},
        {.name = "ComboVideo",
         .kind = ControlKind::ComboBox,
         .parent = "Frame2",
         .twips = {50, 600, 1215, 315},
         .label = "Label1"},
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
         .picture = "play",
         .bind = bindTo<&Form_Main::Button_Run>()},
        {.name = "Button_Image",
         .kind = ControlKind::PictureButton,
         .parent = nullptr,
         .twips = {6840, 3480, 615, 615},
         .toolTip = "SELECT IMAGE",
         .picture = "image",
         .bind = bindTo<&Form_Main::Button_Image>()},
        {.name = "Button_Set",
         .kind = ControlKind::PictureButton,
         .parent = nullptr,
         .twips = {5880, 3480, 615, 615},
         .toolTip = "CHANGE DIRECTORY",
         .picture = "directories",
         .bind = bindTo<&Form_Main::Button_Set>()},
        {.name = "Frame1",
         .kind = ControlKind::Frame,
         .parent = nullptr,
         .twips = {240, 5640, 1335, 255},
         .caption = "Ogetti Invisibili",
         .visible = false,
         .bind = bindTo<&Form_Main::Frame1>()},
        {.name = "FileRoms",
         .kind = ControlKind::FileListBox,
         .parent = "Frame1",
         .twips = {120, 240, 855, 480},
         .visible = false,
         .bind = bindTo<&Form_Main::FileRoms>()},
        {.name = "ImageDefault",
         .kind = ControlKind::Image,
         .parent = "Frame1",
         .twips = {240, 840, 4785, 3360},
         .bind = bindTo<&Form_Main::ImageDefault>()},
        // Shown in ListGame's place in the DIR source, hidden in the ZIP source: a list behind the
        // other would be a stop of the tab order that nobody sees.
        {.name = "DirGame",
         .kind = ControlKind::DirListBox,
         .parent = nullptr,
         .twips = {50, 3480, 4740, 1980},
         .foreground = blue,
         .background = listBackground,
         .font = listFont,
         .visible = false,
         .accessibleName = "GAME DIRECTORIES",
         .bind = bindTo<&Form_Main::DirGame>()},
        {.name = "ListGame",
         .kind = ControlKind::ListBox,
         .parent = nullptr,
         .twips = {50, 3480, 4740, 1980},
         .foreground = blue,
         .background = listBackground,
         .font = listFont,
         .accessibleName = "GAME LIST",
         .bind = bindTo<&Form_Main::ListGame>()},
        {.name = "Image1",
         .kind = ControlKind::Image,
         .parent = nullptr,
         .twips = Image1Twips,
         .toolTip = Identity::homepage,
         .bind = bindTo<&Form_Main::Image1>()},
        {.name = "ImageRoms",
         .kind = ControlKind::Image,
         .parent = nullptr,
         .twips = ImageRomsTwips,
         .border = true,
         .bind = bindTo<&Form_Main::ImageRoms>()},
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
    // The span just points into the array. The array is static, so it outlives this call and is
    // built once, on the first one; a plain local array would leave the caller with a dangling
    // span.
    return mainWindowControls;
}

// The pointers to buttons, lists and images have no initial value in the class, so none may be
// read before its entry has been bound. Code that can run earlier, such as the reading of the
// first list in the background, must not touch them. The window is passed as the form on which the
// controls are placed.
FormControls Form_Main::buildControls()
{
    return buildForm(this, controlTable());
}

// Needs no Image1, so the banner's picture can be made before buildControls has run. A twip is
// 1/1440 inch: at 96 dots per inch 15 of them make a pixel, and 2460 by 540 twips come to 164 by
// 36 pixels.
QSize Form_Main::bannerSize() const
{
    return Twips::toPixels(Image1Twips.size(), this);
}

// Works like bannerSize and can also be called before the controls exist. At 96 dots per inch 4740
// by 3420 twips come to 316 by 228 pixels. Ask for it again rather than keeping those numbers,
// since the result depends on the window passed along.
QSize Form_Main::screenshotSize() const
{
    return Twips::toPixels(ImageRomsTwips.size(), this);
}
