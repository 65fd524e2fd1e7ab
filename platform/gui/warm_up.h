#pragma once

#include <thread>

// Work that the first paint of a window waits for, begun on other threads while the program
// does other things first:
//
// - Reading the font configuration takes several milliseconds, nearly all of it parsing XML,
//   and the first text shown waits for it. Begun before the application object connects to
//   the display, it runs beside that; Qt, reading the same configuration when it first needs
//   a font, finds it read.
// - Once the application object exists, a thread looks for the session bus, which the
//   accessibility bridge asks for when the first control is named (without a bus, that
//   starts dbus-launch), and loads Qt's image plugins, which the style would load while
//   painting the first frame. Both happen while the window is being built.
//
// Create it before the application object, call applicationReady() right after it and
// finish() before it goes.
class WarmUp
{
public:
    WarmUp();
    ~WarmUp();
    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;

    // Waits until the font configuration has been read (Qt must not read it at the same
    // time), then starts the second thread.
    void applicationReady();
    // Waits for whatever is still running.
    void finish();

private:
    std::thread m_fonts;
    std::thread m_images;
};
