#pragma once

#include "pad/pad_action.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The buttons and stick directions of one pad that the front end listens to, by their place
// on the pad (as SDL's game controller names them), whatever the pad's own labels.
enum class PadControl
{
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    LeftShoulder,
    RightShoulder,
    A,
    B,
    Start,
    Back,
    Y,
};

// One pad's buttons and left stick, turned into PadActions: one action a press, and a
// direction held (on the D-pad or the stick) repeated after RepeatDelayMs, then every
// RepeatIntervalMs, until it is let go. Window-free and clock-free: the caller passes the
// time, in milliseconds of a monotonic clock, and asks for the repeats due.
class PadState
{
public:
    static constexpr std::int64_t RepeatDelayMs = 400;
    static constexpr std::int64_t RepeatIntervalMs = 120;
    // The stick counts as pushed beyond half its travel and as let go below a quarter, so that
    // a stick resting near the middle neither presses nor flickers.
    static constexpr int StickPressed = 16384;
    static constexpr int StickReleased = 8192;

    std::vector<PadAction> press(PadControl control, std::int64_t now);
    std::vector<PadAction> release(PadControl control, std::int64_t now);
    // The left stick's position on one axis, -32768 (left or up) to 32767.
    std::vector<PadAction> stick(bool vertical, int value, std::int64_t now);
    // The repeat of the direction held, when its time has come: at most one, however late the
    // caller asks, so that a stalled caller never fires a burst of steps.
    std::optional<PadAction> repeatDue(std::int64_t now);
    // When the next repeat is due; nothing while no direction is held.
    std::optional<std::int64_t> nextRepeat() const;

private:
    enum Source
    {
        Dpad,
        Stick
    };
    // A direction (Up, Down, Left or Right) is held while either source holds it.
    std::vector<PadAction> setDirection(PadAction direction, Source source, bool held,
                                        std::int64_t now);

    std::array<std::array<bool, 2>, 4> m_held{};
    std::optional<PadAction> m_repeating;
    std::int64_t m_nextRepeat = 0;
};
