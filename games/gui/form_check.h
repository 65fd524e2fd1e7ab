#pragma once

#include "games/set_check.h"
#include "pad/gui/pad_window.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <span>

struct ControlSpec;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class SetCheckResults;
class SetCheckRunner;

// "CHECK SETS": every set of the list with what the set check found of it (its verdict, then
// each problem on a line of its own), the counts and the references checked against, as text
// that can be selected and copied; and the deep check, which reads every ROM through, on
// demand, with its progress and a cancel. The checks run in the runner beside the main window,
// which keeps what they found (results); this window only shows it and asks for the deep
// check. Closing it cancels a deep check under way.
class FormCheck : public QDialog, public PadWindow
{
    Q_OBJECT
public:
    // archives: the list's archives, in its order, which is the order the sets are shown in.
    FormCheck(SetCheckRunner& runner, const SetCheckResults& results,
              SetCheck::CheckOptions options, QStringList archives, QWidget* parent = nullptr);
    ~FormCheck() override;

    // Escape, B and the window manager's close: the deep check stops and the window closes.
    void reject() override;
    // Up and down scroll the sets a line, the shoulders a page; the rest as in every dialog.
    bool padPressed(PadAction action) override;

private:
    static std::span<const ControlSpec> controlTable();
    void connectHandlers();

    // Shows the results as they stand; soon is for a batch of many: shown at most a few times
    // a second (less often for a text that takes long to make), so that a large folder's
    // check does not make the text again for every batch.
    void showResults();
    void showResultsSoon();
    void showDeepProgress(qint64 doneBytes, qint64 totalBytes);
    void showDeepResult(const SetCheck::DeepResult& result);
    void enableButtons();

    void Button_Deep_Click();
    void Button_Cancel_Click();
    void Button_Copy_Click();
    void Button_No_Click();

    SetCheckRunner& m_runner;
    const SetCheckResults& m_results;
    const SetCheck::CheckOptions m_options;
    const QStringList m_archives;
    QTimer m_showSoon;
    qint64 m_deepTotal = 0;

    QLabel* Label_Counts = nullptr;
    QLabel* Label_Reference = nullptr;
    QPlainTextEdit* Text_Sets = nullptr;
    QProgressBar* ProgressDeep = nullptr;
    QLabel* Label_Deep = nullptr;
    QPushButton* Button_Deep = nullptr;
    QPushButton* Button_Cancel = nullptr;
    QPushButton* Button_Copy = nullptr;
    QPushButton* Button_No = nullptr;
};
