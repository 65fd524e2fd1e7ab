#pragma once

#include "pad/pad_action.h"

// A window that handles the pad in a way of its own (the main window, SETTING KEY during a
// capture). The navigator calls it while the window is the active one.
class PadWindow
{
public:
    // True when the window has dealt with the action; false leaves it to the navigation every
    // dialog has (PadNavigation::navigateDialog).
    virtual bool padPressed(PadAction action) = 0;

protected:
    ~PadWindow() = default;
};
