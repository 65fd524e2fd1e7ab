/*
 * Turns SIGTERM, SIGINT and SIGHUP into bytes in a pipe, so that ordinary code can wait on
 * descriptor() and ask received() which one came. The pipe and the former actions are shared by
 * the whole file; the destructor restores the actions before it closes the pipe.
 */
#include "platform/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};
struct sigaction formerActions[3];

void noteSignal(int signal)
{
    // The handler may interrupt code that has yet to read errno, so write must not change it.
    const int saved = errno;
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(stopSignals[i], &action, &formerActions[i]);
}

StopSignals::~StopSignals()
{
    if (signalPipe[0] < 0)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(stopSignals[i], &formerActions[i], nullptr);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

int StopSignals::descriptor() const
{
    return signalPipe[0];
}

int StopSignals::received()
{
    char number = 0;
    // The first signal read is kept; the nonblocking pipe ends the loop when empty.
    while (m_received == 0 && signalPipe[0] >= 0 && ::read(signalPipe[0], &number, 1) == 1)
        m_received = number;
    return m_received;
}
