#pragma once

#include "launch/process_launcher.h"
#include "test_files.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QThread>

#include <csignal>
#include <sys/types.h>

// Whether the process pid has ended. A detached process is nobody's child in the tests: once
// gone, it has been reaped, or it lingers as a zombie.
inline bool processEnded(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    const QByteArray status = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype paren = status.lastIndexOf(')');
    return paren > 0 && status.mid(paren + 2, 1) == "Z";
}

// Waits by the clock, up to timeoutMs, until the process pid has ended. For a test with no
// event to wait for: QTRY's steps count 50 ms each but may come back at once when a signal
// cuts their sleep short, so its timeout can run out in a few milliseconds.
inline bool waitForProcessEnd(qint64 pid, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!processEnded(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The real launcher, recording the starts it is asked for and the processes it started; it
// ends those that still run when it goes.
class StartingLauncher final : public ProcessLauncher
{
public:
    using Start = Request;

    Result startDetached(const Request& request) override
    {
        const Result result = m_real.startDetached(request);
        starts.append(request);
        if (result.started)
            processIds.append(result.processId);
        return result;
    }
    ~StartingLauncher() override
    {
        for (const qint64 pid : processIds) {
            if (!processEnded(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    }

    QList<Start> starts;
    QList<qint64> processIds;

private:
    DetachedProcessLauncher m_real;
};
