// The baseline of the start-up figures: a minimal Qt Widgets program that shows an empty window
// of the given size and quits once the window has been painted. Run by vantrel_program_probe,
// which passes the moment it started the process in VANTREL_PROBE_START_NS.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class EmptyWindow final : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_painted)
            return;
        m_painted = true;
        // Whatever else the first frame holds is painted before a zero timer fires.
        QTimer::singleShot(0, [] {
            const char* start = std::getenv("VANTREL_PROBE_START_NS");
            const qint64 elapsed = monotonicNs() - (start ? std::atoll(start) : 0);
            std::printf("first-paint-ns %lld\n", static_cast<long long>(elapsed));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (const char* start = std::getenv("VANTREL_PROBE_START_NS"))
        std::printf("phase-application-ms %.3f\n", double(monotonicNs() - std::atoll(start)) / 1e6);
    const int width = argc > 2 ? std::atoi(argv[1]) : 499;
    const int height = argc > 2 ? std::atoi(argv[2]) : 415;
    EmptyWindow window;
    window.setFixedSize(width, height);
    window.show();
    return application.exec();
}
