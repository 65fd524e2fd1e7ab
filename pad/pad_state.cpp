/*
 * Turns presses, releases and stick positions into actions. The D-pad and the stick both go
 * through setDirection(), which reports a direction when its first source takes hold and makes it
 * the repeating one; other buttons give their action at once and leave the repeat alone. The times
 * passed to repeatDue() must come from the same clock as those of the presses.
 */
#include "pad/pad_state.h"

namespace {

std::optional<PadAction> directionOf(PadControl control)
{
    switch (control) {
    case PadControl::DpadUp:
        return PadAction::Up;
    case PadControl::DpadDown:
        return PadAction::Down;
    case PadControl::DpadLeft:
        return PadAction::Left;
    case PadControl::DpadRight:
        return PadAction::Right;
    default:
        return std::nullopt;
    }
}

PadAction actionOf(PadControl control)
{
    switch (control) {
    case PadControl::LeftShoulder:
        return PadAction::PageUp;
    case PadControl::RightShoulder:
        return PadAction::PageDown;
    case PadControl::A:
        return PadAction::Accept;
    case PadControl::B:
        return PadAction::Cancel;
    case PadControl::Back:
        return PadAction::Menu;
    case PadControl::Y:
        return PadAction::Mark;
    default:
        // press() takes the D-pad out first, so only Start gets here.
        return PadAction::Start;
    }
}

} // namespace

std::vector<PadAction> PadState::press(PadControl control, std::int64_t now)
{
    if (const std::optional<PadAction> direction = directionOf(control))
        return setDirection(*direction, Dpad, true, now);
    return {actionOf(control)};
}

std::vector<PadAction> PadState::release(PadControl control, std::int64_t now)
{
    if (const std::optional<PadAction> direction = directionOf(control))
        return setDirection(*direction, Dpad, false, now);
    return {};
}

std::vector<PadAction> PadState::stick(bool vertical, int value, std::int64_t now)
{
    const PadAction towardsLess = vertical ? PadAction::Up : PadAction::Left;
    const PadAction towardsMore = vertical ? PadAction::Down : PadAction::Right;
    std::vector<PadAction> actions;
    // At -20000 the distances are 20000 and -20000, so a swing across the middle in one call lets
    // go of one side and presses the other.
    for (const auto& [direction, distance] :
         {std::pair{towardsLess, -value}, std::pair{towardsMore, value}}) {
        const bool wasHeld = m_held[static_cast<size_t>(direction)][Stick];
        // Between the two thresholds the stick stays as it was.
        const bool held = wasHeld ? distance >= StickReleased : distance >= StickPressed;
        if (held != wasHeld) {
            for (PadAction action : setDirection(direction, Stick, held, now))
                actions.push_back(action);
        }
    }
    return actions;
}

std::vector<PadAction> PadState::setDirection(PadAction direction, Source source, bool held,
                                              std::int64_t now)
{
    // The cast picks the row, so the four directions need the values 0 to 3 in PadAction.
    std::array<bool, 2>& sources = m_held[static_cast<size_t>(direction)];
    const bool wasHeld = sources[Dpad] || sources[Stick];
    sources[source] = held;
    const bool isHeld = sources[Dpad] || sources[Stick];
    // A second source joining, or one of two letting go, gives no action and leaves the repeat's
    // time alone.
    if (isHeld == wasHeld)
        return {};
    if (!isHeld) {
        // Letting go of an older direction leaves the newer one repeating.
        if (m_repeating == direction)
            m_repeating.reset();
        return {};
    }
    // The direction pressed last is the one that repeats, as with keys.
    m_repeating = direction;
    m_nextRepeat = now + RepeatDelayMs;
    return {direction};
}

std::optional<PadAction> PadState::repeatDue(std::int64_t now)
{
    if (!m_repeating || now < m_nextRepeat)
        return std::nullopt;
    // Counted from now, not from the time missed: due at 1400 but asked at 2000, the next comes at
    // 2120.
    m_nextRepeat = now + RepeatIntervalMs;
    return m_repeating;
}

std::optional<std::int64_t> PadState::nextRepeat() const
{
    if (!m_repeating)
        return std::nullopt;
    return m_nextRepeat;
}
