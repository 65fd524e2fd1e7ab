#pragma once

// While it lives, SIGTERM, SIGINT and SIGHUP no longer end the program: each is noted on a
// pipe, whose read end a wait can poll beside what it waits for, so that the program ends
// what it started before it goes. One at a time; the former handlers come back with its end.
class StopSignals
{
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a signal has come; -1 when the pipe could not be made.
    int descriptor() const;
    // The signal that came first, 0 while none has.
    int received();

private:
    int m_received = 0;
};
