#include "startup/gui/form_setup.h"

#include "common/program_state.h"
#include "picker/gui/form_dir.h"
#include "picker/picker_request.h"
#include "platform/gui/controls.h"
#include "platform/gui/form_layout.h"

#include <QCloseEvent>
#include <QPushButton>

namespace {

const QColor captionColour(192, 0, 0);
constexpr ControlFont captionFont{9.75, true, false};
constexpr ControlFont pathFont{8.25, true, false};

const ControlSpec FormSetupControls[] = {
    {.name = "Label1(0)",
     .kind = ControlKind::Label,
     .parent = nullptr,
     .twips = {120, 240, 3255, 255},
     .caption = "DIRECTORY NEORAGE",
     .foreground = captionColour,
     .font = captionFont,
     .alignment = Qt::AlignCenter},
    {.name = "Label_PathEmu",
     .kind = ControlKind::PathLabel,
     .parent = nullptr,
     .twips = {120, 480, 3255, 375},
     .foreground = Qt::blue,
     .background = Qt::white,
     .font = pathFont,
     .border = true},
    {.name = "Button_Sfoglia(0)",
     .kind = ControlKind::PictureButton,
     .parent = nullptr,
     .twips = {3480, 360, 615, 615},
     .toolTip = "FIND DIRECTORY",
     .picture = "browse",
     .label = "Label1(0)"},
    {.name = "Label1(1)",
     .kind = ControlKind::Label,
     .parent = nullptr,
     .twips = {120, 1320, 3255, 255},
     .caption = "DIRECTORY ZIP ROMS",
     .foreground = captionColour,
     .font = captionFont,
     .alignment = Qt::AlignCenter},
    {.name = "Label_PathZipRom",
     .kind = ControlKind::PathLabel,
     .parent = nullptr,
     .twips = {120, 1560, 3255, 375},
     .foreground = Qt::blue,
     .background = Qt::white,
     .font = pathFont,
     .border = true},
    {.name = "Button_Sfoglia(1)",
     .kind = ControlKind::PictureButton,
     .parent = nullptr,
     .twips = {3480, 1440, 615, 615},
     .toolTip = "FIND DIRECTORY",
     .picture = "browse",
     .label = "Label1(1)"},
    {.name = "Label1(2)",
     .kind = ControlKind::Label,
     .parent = nullptr,
     .twips = {120, 2280, 3255, 255},
     .caption = "DIRECTORY SCREEN SHOT",
     .foreground = captionColour,
     .font = captionFont,
     .alignment = Qt::AlignCenter},
    {.name = "Label_ScreenShot",
     .kind = ControlKind::PathLabel,
     .parent = nullptr,
     .twips = {120, 2520, 3255, 375},
     .foreground = Qt::blue,
     .background = Qt::white,
     .font = pathFont,
     .border = true},
    {.name = "Button_Sfoglia(2)",
     .kind = ControlKind::PictureButton,
     .parent = nullptr,
     .twips = {3480, 2400, 615, 615},
     .toolTip = "FIND DIRECTORY",
     .picture = "browse",
     .label = "Label1(2)"},
    {.name = "Button_Ok",
     .kind = ControlKind::PictureButton,
     .parent = nullptr,
     .twips = {120, 3120, 615, 615},
     .toolTip = "ACCEPT MODIFY",
     .picture = "accept"},
    {.name = "Button_No",
     .kind = ControlKind::PictureButton,
     .parent = nullptr,
     .twips = {3480, 3120, 615, 615},
     .toolTip = "CANCEL MODIFY",
     .picture = "cancel"},
};

// The pattern each browse button gives the picker; the picker starts at the label it names.

// Opened from start-up there is no window below to keep the dialog in view, so it is an
// ordinary dialog that the task bar lists; above another window it is a tool window.
Qt::WindowFlags setupWindowFlags(const QWidget* parent)
{
    return (parent ? Qt::Tool : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
}

} // namespace

FormSetup::FormSetup(ProgramState& state, Services& services, QWidget* parent)
    : QDialog(parent, setupWindowFlags(parent)), m_state(state), m_services(services)
{
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(QStringLiteral("SETTING NEO-GEO"));
    setModal(true);
    buildControls();
    fixFormSize(this, WidthTwips, HeightTwips);
    Form_Load();
}

void FormSetup::setCancelEnabled(bool enabled)
{
    Button_No->setEnabled(enabled);
}

void FormSetup::reject() {}

void FormSetup::closeEvent(QCloseEvent* event)
{
    if (Button_No->isEnabled()) {
        Button_No_Click();
    } else {
        m_state.QuitRequested = true;
        done(Rejected);
    }
    event->accept();
}

void FormSetup::buildControls()
{
    const FormControls controls = buildForm(this, FormSetupControls);
    // A directory name is shown as it is (never read as markup), on one line.
    Label_PathEmu = controls.get<PathLabel>("Label_PathEmu");
    Label_PathZipRom = controls.get<PathLabel>("Label_PathZipRom");
    Label_ScreenShot = controls.get<PathLabel>("Label_ScreenShot");

    Button_Sfoglia = {controls.get<QPushButton>("Button_Sfoglia(0)"),
                      controls.get<QPushButton>("Button_Sfoglia(1)"),
                      controls.get<QPushButton>("Button_Sfoglia(2)")};
    Button_Ok = controls.get<QPushButton>("Button_Ok");
    Button_No = controls.get<QPushButton>("Button_No");

    for (int index = 0; index < int(Button_Sfoglia.size()); ++index) {
        connect(Button_Sfoglia[index], &QPushButton::clicked, this,
                [this, index] { Button_Sfoglia_Click(index); });
    }
    connect(Button_Ok, &QPushButton::clicked, this, &FormSetup::Button_Ok_Click);
    connect(Button_No, &QPushButton::clicked, this, &FormSetup::Button_No_Click);
}

void FormSetup::Form_Load()
{
    m_state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
    Label_PathEmu->setPath(m_state.EmulatorDir);
    Label_PathZipRom->setPath(m_state.RomDir);
    Label_ScreenShot->setPath(m_state.ScreenshotDir);
}

void FormSetup::Button_Sfoglia_Click(int index)
{
    m_state.PickerPattern.clear();
    BrowseIndex = static_cast<std::int16_t>(index);
    const int width = PickerRequest::browseForDirectory(
        m_state, static_cast<PickerRequest::SetupDirectory>(index));

    {
        FormDir picker(m_state, m_services, width,
                       {Label_PathEmu->path(), Label_PathZipRom->path(), Label_ScreenShot->path()},
                       this);
        picker.exec();
    }

    if (m_state.PickedPath.isEmpty())
        return;
    PathLabel* const labels[] = {Label_PathEmu, Label_PathZipRom, Label_ScreenShot};
    labels[BrowseIndex]->setPath(m_state.PickedPath);
}

void FormSetup::Button_Ok_Click()
{
    m_state.SetupAccepted = 1;
    m_state.EmulatorDir = Label_PathEmu->path();
    m_state.RomDir = Label_PathZipRom->path();
    m_state.ScreenshotDir = Label_ScreenShot->path();
    done(Accepted);
}

void FormSetup::Button_No_Click()
{
    m_state.SetupAccepted = 0;
    done(Rejected);
}
