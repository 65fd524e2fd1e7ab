#include "games/set_check_runner.h"

#include <QMetaObject>

// One thread's work: its stop flag and the thread, joined when the job is replaced or the
// runner goes. What a stopped job would still deliver is dropped by the flag.
struct SetCheckRunner::Job
{
    explicit Job(quint64 number) : number(number) {}
    // Which job this is: a job's deliveries are shown only while it is the current one (a
    // new job may well be made where the last one was freed, so the address would not do).
    const quint64 number;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;

    ~Job()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

template <typename Call>
void SetCheckRunner::post(std::shared_ptr<Job> SetCheckRunner::*slot, quint64 number,
                          bool droppedOnStop, Call call)
{
    QMetaObject::invokeMethod(
        this,
        [this, slot, number, droppedOnStop, call = std::move(call)] {
            const std::shared_ptr<Job>& job = this->*slot;
            if (job && job->number == number && !(droppedOnStop && job->stop))
                call();
        },
        Qt::QueuedConnection);
}

SetCheckRunner::SetCheckRunner(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<QList<SetCheck::SetReport>>();
    qRegisterMetaType<SetCheck::DeepResult>();
}

SetCheckRunner::~SetCheckRunner()
{
    m_check.reset();
    m_deep.reset();
}

void SetCheckRunner::start(const SetCheck::CheckOptions& options, const QStringList& archives)
{
    m_check.reset();
    auto job = std::make_shared<Job>(++m_jobs);
    m_check = job;
    Job* raw = job.get();
    raw->thread = std::thread([this, raw, options, archives] {
        const auto post = [this, number = raw->number](auto call) {
            this->post(&SetCheckRunner::m_check, number, true, std::move(call));
        };
        SetCheck::CheckResult result = SetCheck::checkFolder(
            options, archives, &raw->stop, [&](const QList<SetCheck::SetReport>& reports) {
                post([this, reports] { emit reportsReady(reports); });
            });
        raw->done = true;
        if (!result.stopped)
            post([this, result = std::move(result)] {
                emit finished(result.reports, result.datFailures);
            });
    });
}

void SetCheckRunner::stop()
{
    m_check.reset();
}

bool SetCheckRunner::running() const
{
    return m_check && !m_check->done;
}

void SetCheckRunner::startDeep(const SetCheck::CheckOptions& options, const QStringList& archives)
{
    m_deep.reset();
    auto job = std::make_shared<Job>(++m_jobs);
    m_deep = job;
    Job* raw = job.get();
    raw->thread = std::thread([this, raw, options, archives] {
        // A cancelled deep check still tells what it found.
        const auto post = [this, number = raw->number](auto call) {
            this->post(&SetCheckRunner::m_deep, number, false, std::move(call));
        };
        qint64 shown = -1;
        SetCheck::DeepResult result = SetCheck::deepCheck(
            options, archives,
            [&](qint64 done, qint64 total) {
                // About two hundred steps in all: the window need not hear of every block.
                const qint64 step = qMax<qint64>(1, total / 200);
                if (shown >= 0 && done / step == shown / step && done != total)
                    return;
                shown = done;
                post([this, done, total] { emit deepProgress(done, total); });
            },
            &raw->stop);
        raw->done = true;
        post([this, result = std::move(result)] { emit deepFinished(result); });
    });
}

void SetCheckRunner::cancelDeep()
{
    if (m_deep)
        m_deep->stop = true;
}

bool SetCheckRunner::deepRunning() const
{
    return m_deep && !m_deep->done;
}
