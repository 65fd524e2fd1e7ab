#pragma once

// Without a display (DISPLAY and WAYLAND_DISPLAY unset, say, in a text console or over ssh
// without X forwarding) Qt's platform plugin cannot start, and Qt aborts with a paragraph
// that ends "Reinstalling the application may fix this problem", which it would not. While a
// DisplayFailure lives, that failure ends the program instead with one line on the error
// output saying that no display was found, and status 1. What Qt reports on the way (its
// "could not connect to display") is held back, and given on as usual when the application
// object comes up after all.
//
// Create it just before the application object and let it go once that exists.
class DisplayFailure
{
public:
    DisplayFailure();
    ~DisplayFailure();
    DisplayFailure(const DisplayFailure&) = delete;
    DisplayFailure& operator=(const DisplayFailure&) = delete;
};
