#pragma once

#include "common/working_directories.h"
#include "picker/picker_request.h"
#include "pictures/gui/picture_loader.h"

#include <QDialog>
#include <QString>

#include <span>

class DirListBox;
class DriveListBox;
struct ControlSpec;
class FileListBox;
class ImageBox;
class QPushButton;
struct ProgramState;
struct Services;

// What the path setup dialog's labels show when it opens the picker, one per working
// directory. In directory picking the pattern chooses the one the picker starts at.
using PickerStartPaths = WorkingDirectoryPaths;

// The picker, in two modes chosen by PickerMode: ChooseDirectory hands back the open
// directory in PickedPath (empty after cancel), AssignScreenshot gives the picture file
// clicked in the screenshot directory the name ScreenshotTarget. The caller fills
// PickerCaption, PickerPattern, PickerMode (and ScreenshotTarget) in the program state through
// PickerRequest before creating it; the constructor reads them, as the window's load step.
class FormDir : public QDialog
{
    Q_OBJECT
public:
    static constexpr int NarrowWidthTwips = PickerRequest::NarrowWidthTwips;
    static constexpr int WideWidthTwips = PickerRequest::WideWidthTwips;
    static constexpr int HeightTwips = 3765;

    FormDir(ProgramState& state, Services& services, int widthTwips,
            const PickerStartPaths& setupLabels = {}, QWidget* parent = nullptr);

    int widthTwips() const { return m_widthTwips; }

    // The window has no close box and Escape does nothing; the window manager's close
    // request is cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's controls, each bound to the member that keeps it.
    static std::span<const ControlSpec> controlTable();
    void buildControls();

    void Form_Load();
    void PositionPicker(const QString& path);
    void Drive_Change();
    void DirHd_Change();
    void File_List_Click();
    void Button_Ok_Click();
    void Button_No_Click();

    ProgramState& m_state;
    Services& m_services;
    const int m_widthTwips;
    const PickerStartPaths m_setupLabels;
    PictureLoader m_previewLoader;

    DriveListBox* Drive = nullptr;
    DirListBox* DirHd = nullptr;
    FileListBox* File_List = nullptr;
    ImageBox* ImagePrew = nullptr;
    QPushButton* Button_Ok = nullptr;
    QPushButton* Button_No = nullptr;
};
