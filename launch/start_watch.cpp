/*
 * Each watch runs a worker thread that blocks in poll on its program's report and on one stop pipe
 * shared by all watches. The worker parses what it read and queues the outcome to the object's own
 * thread, where endedEarly is raised and finished joins the worker. Workers use only the stop
 * pipe's read end and leave both maps alone, so the maps need no lock as long as watch is called
 * on the object's thread.
 */
#include "launch/start_watch.h"

#include <QMetaObject>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// More than the watcher sends: its report is bounded, this is the guard against anything else.
constexpr qsizetype reportLimit = 16384;

} // namespace

QByteArray readEndReport(int report, int stop, std::optional<std::chrono::milliseconds> time)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + time.value_or(std::chrono::milliseconds(0));
    QByteArray bytes;
    char chunk[1024];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Running out of time drops what has arrived so far, since a partial report must not be
        // parsed. With 0.4 ms left the count truncates to 0 and ends here too.
        if (time && left.count() <= 0)
            return QByteArray();
        pollfd watched[2] = {{report, POLLIN, 0}, {stop, POLLIN, 0}};
        const int ready = ::poll(watched, 2, time ? int(left.count()) : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // Stop is tested before the report, so it wins when both are ready. Closing the pipe's
        // write end shows up as POLLHUP, which poll reports without being asked.
        if (ready < 0 || watched[1].revents != 0)
            return QByteArray();
        if (watched[0].revents == 0)
            continue;
        const ssize_t size = ::read(report, chunk, sizeof chunk);
        if (size < 0 && errno == EINTR)
            continue;
        if (size < 0)
            return QByteArray();
        if (size == 0)
            return bytes;
        // Past the limit the bytes are still read but dropped, so the writer is not blocked and
        // the end of the report is still seen.
        if (bytes.size() < reportLimit)
            bytes.append(chunk, size);
    }
}

StartWatch::StartWatch(QObject* parent) : QObject(parent)
{
    if (::pipe2(m_stop, O_CLOEXEC) != 0)
        m_stop[0] = m_stop[1] = -1;
}

StartWatch::~StartWatch()
{
    // The order matters: closing the write end wakes the workers, the joins wait for them, and
    // only then may the read end they poll be closed.
    if (m_stop[1] >= 0)
        ::close(m_stop[1]);
    for (auto& [id, thread] : m_threads)
        thread.join();
    if (m_stop[0] >= 0)
        ::close(m_stop[0]);
}

bool StartWatch::isWatching(const QString& started) const
{
    for (const auto& [id, watched] : m_started) {
        if (watched == started)
            return true;
    }
    return false;
}

void StartWatch::watch(std::shared_ptr<EndReport> report, const QString& name,
                       const QString& runner, std::chrono::milliseconds time,
                       const QString& started)
{
    // Without a stop pipe a watch could not be cut short, and the destructor would have to wait
    // out its time.
    if (!report || m_stop[0] < 0)
        return;
    const int id = m_nextId++;
    const bool first = m_threads.empty();
    m_started.emplace(id, started);
    // The captured shared pointer keeps the report's descriptor open while the worker reads it.
    m_threads.emplace(id, std::thread([this, id, report, name, runner, time] {
                          const ProgramEnd end =
                              parseProgramEnd(readEndReport(report->descriptor(), m_stop[0], time));
                          // Queued to this object's thread; a watch deleted meanwhile has joined
                          // this thread first, and its queued calls are dropped with it.
                          QMetaObject::invokeMethod(
                              this,
                              [this, id, name, runner, end] {
                                  // A timeout or a stop gives an empty report, which parses as not
                                  // valid, so failed() is false and nothing is raised.
                                  if (end.failed())
                                      emit endedEarly(name, runner, end);
                                  finished(id);
                              },
                              Qt::QueuedConnection);
                      }));
    if (first)
        emit watchingChanged(true);
}

void StartWatch::finished(int id)
{
    const auto found = m_threads.find(id);
    if (found == m_threads.end())
        return;
    // Queuing this call is the worker's last step, so the join hardly waits; it must come before
    // the erase, because destroying a joinable std::thread terminates the program.
    found->second.join();
    m_threads.erase(found);
    m_started.erase(id);
    if (m_threads.empty())
        emit watchingChanged(false);
}
