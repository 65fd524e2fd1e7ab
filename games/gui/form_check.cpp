/*
 * Shows what the set check found for a list of archives and lets the user run, cancel and copy the
 * result of a deep check. The window keeps no reports: the runner's signals only tell it to read
 * the results again, and showResults rebuilds the whole text from them. Reports that come in quick
 * succession are gathered by the timer m_showSoon, while the end of a check is shown at once. The
 * state of the buttons follows the runner, so enableButtons has to run after each change of what
 * the runner does. Closing the window cancels a deep check that is still running.
 */
#include "games/gui/form_check.h"

#include "controls/gui/form_layout.h"
#include "games/set_check_results.h"
#include "games/set_check_runner.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include <utility>

namespace {

// The controls start 120 twips from the left, and the widest, 7245 twips, leave the same margin at
// the right: 120 + 7245 + 120 = 7485. At 96 dots per inch a pixel is 15 twips, which makes the
// window 499 by 392 pixels.
constexpr int clientWidthTwips = 7485;
constexpr int clientHeightTwips = 5880;

const QColor blue(0, 0, 255);
const QColor darkGrey(64, 64, 64);
const QColor listBackground(0, 192, 192);

constexpr ControlFont countsFont{9.75, true, true};
constexpr ControlFont labelFont{8.25, true, false};
constexpr ControlFont listFont{9.75, true, false};

// The progress bar counts in thousandths: a folder's bytes do not fit its int.
constexpr int progressSteps = 1000;

// Counts in units of 1024 * 1024 bytes with one decimal: 1572864 bytes give "1.5".
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

// The window's controls; positions and sizes in twips.
std::span<const ControlSpec> FormCheck::controlTable()
{
    // Static, because the span returned only points at the array and is used after this function
    // has returned.
    static const ControlSpec specs[] = {
        {.name = "Label_Counts",
         .kind = ControlKind::Label,
         .parent = nullptr,
         .twips = {120, 120, 7245, 300},
         .foreground = blue,
         .font = countsFont,
         .bind = bindTo<&FormCheck::Label_Counts>()},
        {.name = "Label_Reference",
         .kind = ControlKind::Label,
         .parent = nullptr,
         .twips = {120, 450, 7245, 255},
         .foreground = darkGrey,
         .font = labelFont,
         .bind = bindTo<&FormCheck::Label_Reference>()},
        {.name = "Text_Sets",
         .kind = ControlKind::TextView,
         .parent = nullptr,
         .twips = {120, 780, 7245, 4020},
         .foreground = blue,
         .background = listBackground,
         .font = listFont,
         .accessibleName = "SETS",
         .bind = bindTo<&FormCheck::Text_Sets>()},
        {.name = "ProgressDeep",
         .kind = ControlKind::ProgressBar,
         .parent = nullptr,
         .twips = {120, 4980, 4380, 315},
         .accessibleName = "DEEP CHECK PROGRESS",
         .bind = bindTo<&FormCheck::ProgressDeep>()},
        {.name = "Label_Deep",
         .kind = ControlKind::Label,
         .parent = nullptr,
         .twips = {120, 5340, 4380, 480},
         .foreground = darkGrey,
         .font = labelFont,
         .bind = bindTo<&FormCheck::Label_Deep>()},
        {.name = "Button_Deep",
         .kind = ControlKind::PictureButton,
         .parent = nullptr,
         .twips = {4620, 4980, 615, 615},
         .toolTip = "DEEP CHECK",
         .picture = "deep-check",
         .bind = bindTo<&FormCheck::Button_Deep>()},
        {.name = "Button_Cancel",
         .kind = ControlKind::PictureButton,
         .parent = nullptr,
         .twips = {5340, 4980, 615, 615},
         .toolTip = "CANCEL DEEP CHECK",
         .picture = "cancel",
         .bind = bindTo<&FormCheck::Button_Cancel>()},
        {.name = "Button_Copy",
         .kind = ControlKind::PictureButton,
         .parent = nullptr,
         .twips = {6060, 4980, 615, 615},
         .toolTip = "COPY ALL",
         .picture = "copy",
         .bind = bindTo<&FormCheck::Button_Copy>()},
        {.name = "Button_No",
         .kind = ControlKind::PictureButton,
         .parent = nullptr,
         .twips = {6780, 4980, 615, 615},
         .toolTip = "CLOSE",
         .picture = "exit",
         .bind = bindTo<&FormCheck::Button_No>()},
    };
    return specs;
}

// The runner is kept by reference and still asked in the destructor, so it has to outlive the
// window.
FormCheck::FormCheck(SetCheckRunner& runner, const SetCheckResults& results,
                     SetCheck::CheckOptions options, QStringList archives, QWidget* parent)
    : QDialog(parent), m_runner(runner), m_results(results), m_options(std::move(options)),
      m_archives(std::move(archives))
{
    // A fixed tool window without a close box, as the program's other dialogs: CLOSE, Escape
    // and the pad's B close it.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("CHECK SETS"));
    // The lines below use the controls through their members, so the form has to be built before
    // them.
    buildForm(this, controlTable());
    fixFormSize(this, clientWidthTwips, clientHeightTwips);
    // A dialog's push buttons are auto-default, which would let Enter press one of them, such as
    // the deep check, while the focus is elsewhere.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    ProgressDeep->setRange(0, progressSteps);
    ProgressDeep->setValue(0);
    Label_Deep->setText(QStringLiteral(
        "The deep check reads every ROM through and compares it with its checksum."));
    setTabOrder(Text_Sets, Button_Deep);
    setTabOrder(Button_Deep, Button_Cancel);
    setTabOrder(Button_Cancel, Button_Copy);
    setTabOrder(Button_Copy, Button_No);

    // Single-shot: each run of the timer stands for one showing, and showResultsSoon starts it
    // again when more reports come.
    m_showSoon.setSingleShot(true);
    m_showSoon.setInterval(250);
    connectHandlers();
    // Reports that came before the window was opened are shown at once, without waiting for a
    // signal.
    showResults();
    Text_Sets->setFocus();
}

FormCheck::~FormCheck()
{
    // For a window destroyed without reject(): the deep check was started from here and its result
    // would have no window to show it.
    if (m_runner.deepRunning())
        m_runner.cancelDeep();
}

void FormCheck::connectHandlers()
{
    connect(Button_Deep, &QPushButton::clicked, this, &FormCheck::Button_Deep_Click);
    connect(Button_Cancel, &QPushButton::clicked, this, &FormCheck::Button_Cancel_Click);
    connect(Button_Copy, &QPushButton::clicked, this, &FormCheck::Button_Copy_Click);
    connect(Button_No, &QPushButton::clicked, this, &FormCheck::Button_No_Click);
    connect(&m_showSoon, &QTimer::timeout, this, &FormCheck::showResults);
    // The main window, which connected first, has taken what each signal brings by the time
    // these run.
    connect(&m_runner, &SetCheckRunner::reportsReady, this, &FormCheck::showResultsSoon);
    connect(&m_runner, &SetCheckRunner::finished, this, &FormCheck::showResults);
    connect(&m_runner, &SetCheckRunner::deepProgress, this, &FormCheck::showDeepProgress);
    connect(&m_runner, &SetCheckRunner::deepFinished, this, &FormCheck::showDeepResult);
}

void FormCheck::showResultsSoon()
{
    // A timer already running is left alone. Starting it again with each report would put the
    // showing off for as long as reports keep coming.
    if (!m_showSoon.isActive())
        m_showSoon.start();
}

void FormCheck::showResults()
{
    // This showing takes in whatever the timer was waiting to show, so a pending one would only
    // repeat the work.
    m_showSoon.stop();
    // The time measured here sets the next wait at the end: 30 ms of work keep the least wait of
    // 250 ms, 200 ms of work give 800 ms.
    QElapsedTimer took;
    took.start();
    QList<SetCheck::SetReport> shown;
    shown.reserve(m_archives.size());
    QString text;
    QStringList references;
    // The text follows the order of m_archives, whatever order the reports came in. An archive
    // without a report yet is left out, which is why shown can be smaller than m_archives while a
    // check runs.
    for (const QString& archive : m_archives) {
        const SetCheck::SetReport* report = m_results.ofArchive(archive);
        if (!report)
            continue;
        shown.append(*report);
        text += SetCheck::reportText(*report);
        // Many sets can share one reference; each is named once, in the order first met.
        if (!report->reference.isEmpty() && !references.contains(report->reference))
            references.append(report->reference);
    }
    QString counts = SetCheck::countsText(shown);
    if (m_runner.running())
        counts += QStringLiteral(" (checking: %1 of %2 archives so far)")
                      .arg(shown.size())
                      .arg(m_archives.size());
    Label_Counts->setText(counts);
    Label_Reference->setText(
        references.isEmpty()
            ? QStringLiteral("No set of the folder is known to a reference.")
            : QStringLiteral("Checked against %1.").arg(references.join(QStringLiteral("; "))));
    // The place read stays where it was when the text is made again.
    const int scrolled = Text_Sets->verticalScrollBar()->value();
    Text_Sets->setPlainText(text);
    // The scroll bar limits the value to its range, so a text that has become shorter shows its
    // end.
    Text_Sets->verticalScrollBar()->setValue(scrolled);
    enableButtons();
    // The text of a large folder takes a while to make: the window spends at most a fifth of
    // its time making it again while the check runs.
    m_showSoon.setInterval(int(qMax<qint64>(250, 4 * took.elapsed())));
}

void FormCheck::enableButtons()
{
    // Asked of the runner each time rather than remembered, so the buttons also come right when a
    // check ends by itself.
    const bool deep = m_runner.deepRunning();
    // The deep check waits for the folder's: a report of the folder's arriving after it would
    // take the place of what it found.
    Button_Deep->setEnabled(!deep && !m_runner.running() && !m_archives.isEmpty());
    Button_Cancel->setEnabled(deep);
}

void FormCheck::Button_Deep_Click()
{
    m_deepTotal = 0;
    // The bar and text of an earlier run are reset before the start, so that they cannot write
    // over progress of the new one. enableButtons comes after it, since it asks the runner whether
    // the deep check is running.
    ProgressDeep->setValue(0);
    Label_Deep->setText(QStringLiteral("Reading every ROM through…"));
    m_runner.startDeep(m_options, m_archives);
    enableButtons();
}

void FormCheck::Button_Cancel_Click()
{
    m_runner.cancelDeep();
    // The disabled button also tells showDeepProgress to leave the text alone: progress still
    // under way would otherwise replace "Cancelling".
    Button_Cancel->setEnabled(false);
    Label_Deep->setText(QStringLiteral("Cancelling the deep check…"));
}

void FormCheck::showDeepProgress(qint64 doneBytes, qint64 totalBytes)
{
    m_deepTotal = totalBytes;
    // Multiplied before it is divided, in 64 bits: 300 of 1200 bytes give 300 * 1000 / 1200 = 250
    // steps, where dividing first would give 0 until the end. A total of 0 bytes shows a full bar
    // instead of dividing by zero.
    ProgressDeep->setValue(totalBytes > 0 ? int(doneBytes * progressSteps / totalBytes)
                                          : progressSteps);
    if (Button_Cancel->isEnabled())
        Label_Deep->setText(QStringLiteral("Reading every ROM through: %1 of %2 MB")
                                .arg(megabytes(doneBytes), megabytes(totalBytes)));
}

void FormCheck::showDeepResult(const SetCheck::DeepResult& result)
{
    // Counted over the reports of this deep check only, not over all results the window shows.
    qsizetype unplayable = 0;
    for (const SetCheck::SetReport& report : result.reports) {
        if (!SetCheck::playable(report.verdict))
            ++unplayable;
    }
    // After a cancel the bar stays where the reading stopped. Otherwise it is set to full,
    // whatever the last progress signal said.
    if (result.cancelled) {
        Label_Deep->setText(
            QStringLiteral("Deep check cancelled after %1 of %2 sets; what it read is shown.")
                .arg(result.reports.size())
                .arg(m_archives.size()));
    } else {
        ProgressDeep->setValue(progressSteps);
        Label_Deep->setText(QStringLiteral("Deep check done: %1 of %2 sets will not play.")
                                .arg(unplayable)
                                .arg(result.reports.size()));
    }
    // Last, to put the deep check's reports into the list and to set the buttons for a runner that
    // has finished.
    showResults();
}

void FormCheck::Button_Copy_Click()
{
    // The two labels, an empty line, then the list as it is shown at this moment; during a check
    // that is only what has been reported so far.
    QString text = Label_Counts->text() + QLatin1Char('\n') + Label_Reference->text() +
                   QStringLiteral("\n\n") + Text_Sets->toPlainText();
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    QGuiApplication::clipboard()->setText(text);
}

void FormCheck::Button_No_Click()
{
    // The same way out that QDialog takes for Escape, so the override below cancels the deep check
    // in both cases.
    reject();
}

void FormCheck::reject()
{
    // Hiding a dialog does not destroy it, so the destructor may run much later; the reading is
    // stopped here already.
    if (m_runner.deepRunning())
        m_runner.cancelDeep();
    QDialog::reject();
}

// Scrolls the list whichever control has the focus. true means the action was used up here; false
// leaves the others, such as the one that closes the window, to the caller.
bool FormCheck::padPressed(PadAction action)
{
    QScrollBar* bar = Text_Sets->verticalScrollBar();
    switch (action) {
    case PadAction::Up:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
    case PadAction::Down:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
    case PadAction::PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        return true;
    case PadAction::PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return true;
    default:
        return false;
    }
}
