#pragma once

// What the baseline programs of the start-up figures share with each other: the clock
// vantrel_program_probe measures with, and the report of a window's first paint it waits for.

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace FirstPaintReport {

inline qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Called from the first paint event: once whatever else the first frame holds has been
// painted (before a zero timer fires), prints the time since the probe started the process
// (VANTREL_PROBE_START_NS) and quits.
inline void reportAndQuit()
{
    QTimer::singleShot(0, [] {
        const char* start = std::getenv("VANTREL_PROBE_START_NS");
        const qint64 elapsed = monotonicNs() - (start ? std::atoll(start) : 0);
        std::printf("first-paint-ns %lld\n", static_cast<long long>(elapsed));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}

} // namespace FirstPaintReport
