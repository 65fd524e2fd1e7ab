#pragma once

#include "common/working_directories.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <span>

class PathLabel;
struct ControlSpec;
class QPushButton;
struct ProgramState;
struct Services;

// "SETTING NEO-GEO": the working directories, changed only through the picker. OK copies the
// labels into EmulatorDir, RomDir and ScreenshotDir (workingDirectories()) and sets SetupAccepted
// to 1; cancel sets it to 0 and keeps the directories. Created afresh for every use: the
// constructor is the window's load step and copies the directories into the labels.
class FormSetup : public QDialog
{
    Q_OBJECT
public:
    static constexpr int WidthTwips = 4230;
    // Where each directory's caption, path label and browse button start, from the top; OK and
    // cancel stand a row below the last.
    static constexpr std::array<int, WorkingDirectoryCount> RowTopTwips{0, 1080, 2040};
    static constexpr int ButtonsTopTwips = RowTopTwips.back() + 1080;
    static constexpr int HeightTwips = ButtonsTopTwips + 705;

    FormSetup(ProgramState& state, Services& services, QWidget* parent = nullptr);

    // The validation stage disables cancel, so that OK is the only way out.
    void setCancelEnabled(bool enabled);

    // Escape does nothing. The window has no close box, but the window manager may still ask
    // it to close: that is cancel, or while cancel is disabled (the start-up's validation),
    // the end of the program, with nothing written (QuitRequested).
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's controls, each bound to the member that keeps it.
    static std::span<const ControlSpec> controlTable();
    void buildControls();

    void Form_Load();
    void Button_Sfoglia_Click(int index);
    void Button_Ok_Click();
    void Button_No_Click();

    ProgramState& m_state;
    Services& m_services;
    std::int16_t BrowseIndex = 0;

    // Label_PathEmu, Label_PathZipRom and Label_ScreenShot: a row of workingDirectories() each.
    std::array<PathLabel*, WorkingDirectoryCount> m_pathLabels{};
    std::array<QPushButton*, WorkingDirectoryCount> Button_Sfoglia{};
    QPushButton* Button_Ok = nullptr;
    QPushButton* Button_No = nullptr;
};
