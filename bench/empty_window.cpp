// The baseline of the start-up figures: a minimal Qt Widgets program that shows an empty window
// of the given size and quits once the window has been painted. Run by vantrel_program_probe,
// which passes the moment it started the process in VANTREL_PROBE_START_NS.

#include "bench/first_paint_report.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class EmptyWindow final : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_painted)
            return;
        m_painted = true;
        FirstPaintReport::reportAndQuit();
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (const char* start = std::getenv("VANTREL_PROBE_START_NS"))
        std::printf("phase-application-ms %.3f\n",
                    double(FirstPaintReport::monotonicNs() - std::atoll(start)) / 1e6);
    const int width = argc > 2 ? std::atoi(argv[1]) : 499;
    const int height = argc > 2 ? std::atoi(argv[2]) : 415;
    EmptyWindow window;
    window.setFixedSize(width, height);
    window.show();
    return application.exec();
}
