#pragma once

#include <QObject>

#include <functional>
#include <memory>

// What the first frame of the program does not show, put off until that frame is on the
// screen: the window icon, which a window manager is handed in every size, decoded and
// converted, before a window is mapped if it is given then.
//
// Create it right after the application object and finish() before it goes.
class WarmUp
{
public:
    WarmUp();
    ~WarmUp();
    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;

    // Runs work on the window thread once the first frame of the first window shown has been
    // painted and the events that frame queued have been handled.
    void afterFirstFrame(std::function<void()> work);
    // Drops whatever has not run yet.
    void finish();

private:
    std::unique_ptr<QObject> m_firstFrameWatch;
};
