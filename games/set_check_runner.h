#pragma once

#include "games/set_check.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

// Runs the set check beside the main window: the folder check after the list is shown, and
// the deep check on demand, each on a thread of its own that this object owns, with its stop
// flag. Signals arrive on the thread this object lives on (the window's). Destroying it stops
// both and waits for them.
class SetCheckRunner : public QObject
{
    Q_OBJECT

public:
    explicit SetCheckRunner(QObject* parent = nullptr);
    ~SetCheckRunner() override;

    // Checks archives (the list's archive names) of options.romDirectory; a check under way is
    // stopped first, and what it would still deliver is dropped.
    void start(const SetCheck::CheckOptions& options, const QStringList& archives);
    void stop();
    bool running() const;

    // The deep check of archives; a deep check under way is cancelled first.
    void startDeep(const SetCheck::CheckOptions& options, const QStringList& archives);
    // Cancels the deep check: deepFinished still comes, with cancelled set and the reports
    // of the archives checked so far.
    void cancelDeep();
    bool deepRunning() const;

signals:
    // Reports of some archives, as they are ready (an archive may be reported again).
    void reportsReady(const QList<SetCheck::SetReport>& reports);
    // The check is done (not sent when stopped): every report and the DATs not used.
    void finished(const QList<SetCheck::SetReport>& reports, const QStringList& datFailures);
    void deepProgress(qint64 doneBytes, qint64 totalBytes);
    // The deep check is done or was cancelled.
    void deepFinished(const SetCheck::DeepResult& result);

private:
    struct Job;
    // Calls call on the runner's thread if the job numbered number is still the one in slot by
    // then (and, with droppedOnStop, has not been told to stop).
    template <typename Call>
    void post(std::shared_ptr<Job> SetCheckRunner::*slot, quint64 number, bool droppedOnStop,
              Call call);
    std::shared_ptr<Job> m_check;
    std::shared_ptr<Job> m_deep;
    quint64 m_jobs = 0; // jobs started so far
};
