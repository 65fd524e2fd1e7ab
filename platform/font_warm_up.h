#pragma once

#include <thread>

// Reading the font configuration takes several milliseconds, nearly all of it parsing its XML
// files, and the first text a window shows waits for it. Begun before the application object
// connects to the display, it runs beside that instead. Qt reads the same configuration the
// first time it needs a font; it finds it read. The warm-up ends (and is waited for) at
// finish() or on destruction, whichever comes first.
class FontWarmUp
{
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    void finish();

private:
    std::thread m_reader;
};
