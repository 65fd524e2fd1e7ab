#pragma once

#include "common/players.h"
#include "pad/gui/pad_window.h"

#include <QDialog>

#include <QList>

#include <array>

class FormButton;
class QGroupBox;
class QLineEdit;
class QPushButton;
struct ProgramState;
struct Services;

// "SETTING KEY": binds a key to each of the eight control slots of both players and sets each
// player's control kind, keyboard ("KEY") or pad ("PAD"). Both players are loaded from the
// key file when the dialog is created and written back only by its OK button. It has no
// close box: Escape is a key like any other, and only OK and cancel close it; a close request
// from the window manager is cancel.
class FormKey : public QDialog, public PadWindow
{
    Q_OBJECT
public:
    FormKey(ProgramState& state, Services& services, QWidget* parent = nullptr);

    // False when the key file could not be loaded; the user has been told why, and the dialog
    // must not be shown.
    bool loaded() const { return m_loaded; }

    // Neither Escape nor anything else rejects the dialog: cancel is Button_No, or the window
    // manager's close request.
    void reject() override;

    // While a key is captured the pad does nothing: the capture takes keys only.
    bool padPressed(PadAction action) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void connectHandlers();

    bool Form_Load();
    void ShowPlayerKeys();
    void ShowKeyFrame(bool shown);
    void EnableKeyButtons(bool enabled);
    void markSharedKeys();

    void OptionPlay_Click(int index);
    void OptionControl_Click();
    void OptionKey_Click(int index);
    void Text_Key_KeyDown(int scanCode);
    void Text_Key_KeyPress(QKeyEvent* event);
    void Button_Ok_Click();
    void Button_No_Click();

    ProgramState& m_state;
    Services& m_services;
    bool m_loaded = false;
    QPalette m_keyPalette;
    QList<QWidget*> m_underKeyFrame; // what FrameKey covers, hidden while it is shown

    std::array<FormButton*, KeySlotCount> OptionKey{};
    std::array<QPushButton*, 2> OptionPlay{};
    FormButton* OptionControl = nullptr;
    QGroupBox* FrameKey = nullptr;
    QLineEdit* Text_Key = nullptr;
    QPushButton* Button_Ok = nullptr;
    QPushButton* Button_No = nullptr;
};
