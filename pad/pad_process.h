#pragma once

#include "pad/pad_action.h"
#include "pad/pad_queue.h"

#include <QObject>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <mutex>

class QProcess;

// The front end's side of the pad helper (vantrel-pad): started on a thread of its own, which
// reads the helper's lines into a PadQueue; pressed() is raised for one queued action at a time
// on the thread this object lives in (the window's), each as an event of its own, so that
// whatever else comes meanwhile (a click on EXIT) is answered after at most one of them.
// The helper ends when this object is destroyed (its input closed, then killed if it lingers).
// A helper that is missing or ends is simply no pad: nothing is reported to the user.
class PadProcess : public QObject
{
    Q_OBJECT
public:
    explicit PadProcess(QObject* parent = nullptr);
    ~PadProcess() override;

    void start(const QString& program, const QStringList& arguments);
    // The helper's process id once it runs, 0 before or without it.
    qint64 processId() const { return m_processId; }

signals:
    void pressed(PadAction action);

private:
    void readLines();
    void deliverNext();

    QThread m_thread;
    QObject* m_threadContext = nullptr; // lives on m_thread, as m_process does
    QProcess* m_process = nullptr;
    std::atomic<qint64> m_processId = 0;
    std::mutex m_queueMutex;
    PadQueue m_queue; // guarded by m_queueMutex
};
