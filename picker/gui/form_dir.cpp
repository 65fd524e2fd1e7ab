/*
 * Runs the modal picker that returns a directory or gives a chosen screenshot its new name. The
 * constructor builds and connects the controls, then loads caption, pattern and mode from the
 * shared program state, so these must be set beforehand. From then on a change of drive moves the
 * directory list, and a change of directory moves the file list. In the wide form a click on a
 * file fills the preview, at once or later through the loader. OK and cancel both end the dialog
 * through done.
 */
#include "picker/gui/form_dir.h"

#include "picker/picker_request.h"

#include "common/program_state.h"
#include "common/services.h"
#include "controls/gui/controls.h"
#include "controls/gui/dir_list_box.h"
#include "controls/gui/drive_list_box.h"
#include "controls/gui/file_list_box.h"
#include "controls/gui/form_layout.h"
#include "picker/screenshot_assignment.h"
#include "pictures/gui/picture_decoder.h"
#include "platform/file_system.h"
#include "platform/message_service.h"

#include <QCloseEvent>
#include <QDir>
#include <QPushButton>

namespace {

const QString rootDrive = QStringLiteral("/");

} // namespace

// Each entry's bind names the member that receives the control; those members start out null, and
// the handlers use them unchecked, so an entry can't be dropped alone. The table is static because
// the returned span points into it. File_List and Button_No both end at 4335 twips (2400 + 1935
// and 3720 + 615), just left of the preview at 4400.
std::span<const ControlSpec> FormDir::controlTable()
{
    static const ControlSpec controls[] = {
        {.name = "Drive",
         .kind = ControlKind::DriveListBox,
         .parent = nullptr,
         .twips = {120, 240, 2175, 315},
         .accessibleName = "DRIVE",
         .bind = bindTo<&FormDir::Drive>()},
        {.name = "DirHd",
         .kind = ControlKind::DirListBox,
         .parent = nullptr,
         .twips = {120, 600, 2175, 2340},
         .accessibleName = "DIRECTORIES",
         .bind = bindTo<&FormDir::DirHd>()},
        {.name = "File_List",
         .kind = ControlKind::FileListBox,
         .parent = nullptr,
         .twips = {2400, 240, 1935, 2730},
         .font = {9.75, false, false},
         .accessibleName = "FILES",
         .bind = bindTo<&FormDir::File_List>()},
        {.name = "ImagePrew",
         .kind = ControlKind::Image,
         .parent = nullptr,
         .twips = {4400, 150, 4770, 3420},
         .border = true,
         .bind = bindTo<&FormDir::ImagePrew>()},
        {.name = "Button_Ok",
         .kind = ControlKind::PictureButton,
         .parent = nullptr,
         .twips = {120, 3120, 615, 615},
         .toolTip = "ACCEPT",
         .picture = "accept",
         .bind = bindTo<&FormDir::Button_Ok>()},
        {.name = "Button_No",
         .kind = ControlKind::PictureButton,
         .parent = nullptr,
         .twips = {3720, 3120, 615, 615},
         .toolTip = "CANCEL",
         .picture = "cancel",
         .bind = bindTo<&FormDir::Button_No>()},
    };
    return controls;
}

// State and services are kept as references and must outlive the dialog; the setup labels are
// copied.
FormDir::FormDir(ProgramState& state, Services& services, int widthTwips,
                 const PickerStartPaths& setupLabels, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_state(state),
      m_services(services), m_widthTwips(widthTwips), m_setupLabels(setupLabels),
      m_previewLoader(this)
{
    setObjectName(QStringLiteral("FormDir"));
    setModal(true);
    // Has to come before Form_Load, which uses the list pointers.
    buildControls();
    fixFormSize(this, m_widthTwips, HeightTwips);
    Form_Load();
}

// QDialog sends Escape here, so the empty body swallows it. Code that wants to cancel must call
// done(Rejected) instead.
void FormDir::reject() {}

// QDialog's own handler would call the empty reject and leave the window open, so it is not
// called.
void FormDir::closeEvent(QCloseEvent* event)
{
    Button_No_Click();
    event->accept();
}

void FormDir::buildControls()
{
    buildForm(this, controlTable());

    connect(Drive, &DriveListBox::Change, this, &FormDir::Drive_Change);
    connect(DirHd, &DirListBox::Change, this, &FormDir::DirHd_Change);
    connect(File_List, &FileListBox::Click, this, &FormDir::File_List_Click);
    connect(Button_Ok, &QPushButton::clicked, this, &FormDir::Button_Ok_Click);
    connect(Button_No, &QPushButton::clicked, this, &FormDir::Button_No_Click);
    connect(&m_previewLoader, &PictureLoader::loaded, this,
            [this](const QImage& picture) { ImagePrew->setPicture(QPixmap::fromImage(picture)); });
}

void FormDir::Form_Load()
{
    setWindowTitle(m_state.PickerCaption);
    // The lists are locked by the caption, not by the mode: only the exact screenshot caption
    // disables them.
    const bool listsEnabled = m_state.PickerCaption != PickerRequest::screenshotCaption();
    Drive->setEnabled(listsEnabled);
    DirHd->setEnabled(listsEnabled);
    File_List->setPattern(m_state.PickerPattern);

    if (m_state.PickerMode == ProgramState::PickerModes::ChooseDirectory) {
        // The pattern identifies the directory being set up. A negative result means it belongs to
        // none, and the lists then stay where they are.
        const int directory = workingDirectoryOfPattern(m_state.PickerPattern);
        if (directory >= 0)
            PositionPicker(m_setupLabels[static_cast<std::size_t>(directory)]);
    } else if (m_state.PickerMode == ProgramState::PickerModes::AssignScreenshot) {
        PositionPicker(m_state.ScreenshotDir);
    }
    File_List->refresh();
}

// Each list falls back on its own when start can't be opened. The drive goes first, because the
// other two fall back to whatever drive it ends up on.
void FormDir::PositionPicker(const QString& path)
{
    // The labels are still empty in the first run; the home directory is where a user
    // expects a browser to start.
    const QString start = path.isEmpty() ? QDir::homePath() : path;

    if (!Drive->setDrive(start))
        Drive->setDrive(rootDrive);
    if (!DirHd->setPath(start))
        DirHd->setPath(Drive->drive());
    // Kept in a variable so that the refresh runs even when the file list can't open start.
    const bool refreshed = DirHd->refresh();
    if (!File_List->openDirectory(start) || !refreshed)
        File_List->openDirectory(Drive->drive());
}

void FormDir::Drive_Change()
{
    if (DirHd->setPath(Drive->drive()))
        return;
    // The root can always be opened, so this ends after one more round.
    if (Drive->drive() != rootDrive)
        Drive->setDrive(rootDrive);
}

void FormDir::DirHd_Change()
{
    File_List->openDirectory(DirHd->path());
}

void FormDir::File_List_Click()
{
    // A mouse click makes the row current before it selects it, and Click comes with the
    // first step; the current row is the one clicked.
    const QModelIndex current = File_List->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    // The narrow form shows no preview, and -1 means there is no current row.
    if (m_widthTwips != WideWidthTwips || row < 0)
        return;
    // The lists are locked to the screenshot directory in the wide form, so the file is
    // taken from there. A file that cannot be read as a picture leaves the preview empty.
    // A large picture or a metafile is loaded off the window thread, the preview empty until
    // then; the newest click wins.
    const QSize area = ImagePrew->size() * ImagePrew->devicePixelRatioF();
    // The two are joined as they stand, so ScreenshotDir must already end with a separator.
    const QString path = m_state.ScreenshotDir + File_List->text(row);
    bool slow = false;
    // Cancelled even if the new picture turns out to be quick; otherwise an earlier slow load
    // could finish later and replace it.
    m_previewLoader.cancel();
    const QImage picture = PictureDecoder::loadPictureIfQuick(path, area, &slow);
    ImagePrew->setPicture(QPixmap::fromImage(picture));
    if (slow)
        m_previewLoader.load(path, area);
}

void FormDir::Button_Ok_Click()
{
    if (m_state.PickerMode == ProgramState::PickerModes::ChooseDirectory) {
        m_state.PickedPath = FileSystem::withTrailingSeparator(DirHd->path());
        done(Accepted);
        return;
    }
    // In any other mode OK only closes the dialog and leaves PickedPath untouched.
    if (m_state.PickerMode != ProgramState::PickerModes::AssignScreenshot) {
        done(Accepted);
        return;
    }

    const int row = File_List->currentRow();
    // Without a selection the dialog stays open, so the user can pick a file and try again.
    if (row < 0) {
        m_services.messages.showMessage(QStringLiteral("Select screenshot from the list"),
                                        MessageService::Information);
        return;
    }
    const QString chosen = File_List->text(row);
    const ScreenshotAssignment::Result result = ScreenshotAssignment::assignScreenshot(
        m_state.ScreenshotDir, chosen, m_state.ScreenshotTarget);
    // All three outcomes go on to close the dialog with Accepted, so the result code doesn't tell
    // the caller whether the file was renamed.
    switch (result.outcome) {
    case ScreenshotAssignment::Outcome::Assigned:
        break;
    case ScreenshotAssignment::Outcome::Illegal:
        m_services.messages.showMessage(QStringLiteral("This operation is illegal"),
                                        MessageService::Critical);
        break;
    case ScreenshotAssignment::Outcome::Failed:
        // The arguments are filled in by a single arg call, so a file name containing %2 is shown
        // as it is and not taken for a placeholder.
        m_services.messages.showMessage(
            QStringLiteral("%1 could not be renamed to %2: %3")
                .arg(m_state.ScreenshotDir + chosen, m_state.ScreenshotTarget, result.error),
            MessageService::Critical);
        break;
    }
    done(Accepted);
}

void FormDir::Button_No_Click()
{
    m_state.PickedPath.clear();
    done(Rejected);
}
