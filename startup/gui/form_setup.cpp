/*
 * Lets the user edit the working directories in a modal dialog. Form_Load copies them from the
 * shared ProgramState into the path labels, browsing changes only the labels, and Button_Ok_Click
 * copies them back, so cancelling has nothing to undo. One row number links a directory, its label
 * and its browse button throughout. Callers learn the outcome from the dialog result and from
 * SetupAccepted and QuitRequested in the state.
 */
#include "startup/gui/form_setup.h"

#include "common/program_state.h"
#include "common/working_directories.h"
#include "controls/gui/controls.h"
#include "controls/gui/form_layout.h"
#include "picker/gui/form_dir.h"
#include "picker/picker_request.h"

#include <QCloseEvent>
#include <QPushButton>

#include <vector>

namespace {

const QColor captionColour(192, 0, 0);
constexpr ControlFont captionFont{9.75, true, false};
constexpr ControlFont pathFont{8.25, true, false};

// Opened from start-up there is no window below to keep the dialog in view, so it is an
// ordinary dialog that the task bar lists; above another window it is a tool window.
Qt::WindowFlags setupWindowFlags(const QWidget* parent)
{
    return (parent ? Qt::Tool : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
}

} // namespace

// The dialog's controls: a caption, a path label and a browse button for each working
// directory, one row below the other, then OK and cancel.
std::span<const ControlSpec> FormSetup::controlTable()
{
    // Built on the first call and shared by every FormSetup, so an entry must not depend on one
    // dialog's data.
    static const std::vector<ControlSpec> specs = [] {
        std::vector<ControlSpec> made;
        for (std::size_t row = 0; row < WorkingDirectoryCount; ++row) {
            const WorkingDirectory& directory = workingDirectories()[row];
            const char* caption = indexedControlName("Label1", row);
            const int top = RowTopTwips[row];
            // Offsets count from the row's top: the caption starts at 240 and is 255 high, ending
            // at 495, while the path label starts at 480, so the two overlap by 15 twips.
            made.push_back({.name = caption,
                            .kind = ControlKind::Label,
                            .parent = nullptr,
                            .twips = {120, top + 240, 3255, 255},
                            .caption = directory.caption,
                            .foreground = captionColour,
                            .font = captionFont,
                            .alignment = Qt::AlignCenter});
            made.push_back({.name = directory.pathLabel,
                            .kind = ControlKind::PathLabel,
                            .parent = nullptr,
                            .twips = {120, top + 480, 3255, 375},
                            .foreground = Qt::blue,
                            .background = Qt::white,
                            .font = pathFont,
                            .border = true,
                            .bind = bindTo<&FormSetup::m_pathLabels>(row)});
            made.push_back({.name = indexedControlName("Button_Sfoglia", row),
                            .kind = ControlKind::PictureButton,
                            .parent = nullptr,
                            .twips = {3480, top + 360, 615, 615},
                            .toolTip = "FIND DIRECTORY",
                            .picture = "browse",
                            .label = caption,
                            .bind = bindTo<&FormSetup::Button_Sfoglia>(row)});
        }
        made.push_back({.name = "Button_Ok",
                        .kind = ControlKind::PictureButton,
                        .parent = nullptr,
                        .twips = {120, ButtonsTopTwips, 615, 615},
                        .toolTip = "ACCEPT MODIFY",
                        .picture = "accept",
                        .bind = bindTo<&FormSetup::Button_Ok>()});
        made.push_back({.name = "Button_No",
                        .kind = ControlKind::PictureButton,
                        .parent = nullptr,
                        .twips = {3480, ButtonsTopTwips, 615, 615},
                        .toolTip = "CANCEL MODIFY",
                        .picture = "cancel",
                        .bind = bindTo<&FormSetup::Button_No>()});
        return made;
    }();
    return specs;
}

FormSetup::FormSetup(ProgramState& state, Services& services, QWidget* parent)
    : QDialog(parent, setupWindowFlags(parent)), m_state(state), m_services(services)
{
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(QStringLiteral("SETTING NEO-GEO"));
    setModal(true);
    // The controls must exist before Form_Load, which writes into the path labels that the table
    // binds.
    buildControls();
    fixFormSize(this, WidthTwips, HeightTwips);
    Form_Load();
}

void FormSetup::setCancelEnabled(bool enabled)
{
    // The button's enabled state also decides what closing the window means: see closeEvent.
    Button_No->setEnabled(enabled);
}

// QDialog calls this for the Escape key; doing nothing keeps the dialog open. The cancel paths
// call done(Rejected) directly and so are not blocked by it.
void FormSetup::reject() {}

void FormSetup::closeEvent(QCloseEvent* event)
{
    // Closing the window counts as cancel while cancel is allowed. With the button disabled it
    // asks the whole program to quit instead, and SetupAccepted keeps its earlier value.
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
    // A directory name is shown as it is (never read as markup), on one line.
    buildForm(this, controlTable());

    for (int index = 0; index < int(Button_Sfoglia.size()); ++index) {
        // index is captured by value because the loop variable is gone by the time a click
        // arrives.
        connect(Button_Sfoglia[index], &QPushButton::clicked, this,
                [this, index] { Button_Sfoglia_Click(index); });
    }
    connect(Button_Ok, &QPushButton::clicked, this, &FormSetup::Button_Ok_Click);
    connect(Button_No, &QPushButton::clicked, this, &FormSetup::Button_No_Click);
}

void FormSetup::Form_Load()
{
    // The picker shares this state, so the mode is set before any browse button can open it.
    m_state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
    for (std::size_t row = 0; row < WorkingDirectoryCount; ++row)
        m_pathLabels[row]->setPath(m_state.*workingDirectories()[row].field);
}

void FormSetup::Button_Sfoglia_Click(int index)
{
    m_state.PickerPattern.clear();
    // Remembered in the member, which picks the label to update once the picker has closed.
    BrowseIndex = static_cast<std::int16_t>(index);
    const int width = PickerRequest::browseForDirectory(m_state, index);

    {
        // The picker gets the paths now in the labels, including choices not yet accepted, rather
        // than those in the state. The inner block destroys the picker before its result is used.
        PickerStartPaths shown;
        for (std::size_t row = 0; row < WorkingDirectoryCount; ++row)
            shown[row] = m_pathLabels[row]->path();
        FormDir picker(m_state, m_services, width, shown, this);
        picker.exec();
    }

    // An empty path means nothing was picked, and the label keeps its text.
    if (m_state.PickedPath.isEmpty())
        return;
    m_pathLabels[static_cast<std::size_t>(BrowseIndex)]->setPath(m_state.PickedPath);
}

void FormSetup::Button_Ok_Click()
{
    m_state.SetupAccepted = 1;
    // The only place where the dialog changes the stored directories; all rows are written,
    // changed or not.
    for (std::size_t row = 0; row < WorkingDirectoryCount; ++row)
        m_state.*workingDirectories()[row].field = m_pathLabels[row]->path();
    done(Accepted);
}

void FormSetup::Button_No_Click()
{
    // The directories in the state are left alone, so the labels' edits are dropped with the
    // dialog.
    m_state.SetupAccepted = 0;
    done(Rejected);
}
