#pragma once

#include <QString>

// Names a PC scan code (set 1 make code) as the current keyboard layout labels the key.
// An empty name means the layout has no name for the code.
class KeyNameSource
{
public:
    virtual ~KeyNameSource() = default;
    virtual QString keyName(int scanCode) const = 0;
};
