/*
 * Pending actions wait oldest first: add() merges or drops at the back, take() hands over from the
 * front.
 */
#include "pad/pad_queue.h"

namespace {

bool isDirection(PadAction action)
{
    switch (action) {
    case PadAction::Up:
    case PadAction::Down:
    case PadAction::Left:
    case PadAction::Right:
    case PadAction::PageUp:
    case PadAction::PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

bool PadQueue::add(PadAction action)
{
    const bool wasEmpty = m_pending.empty();
    // Up, Accept, Down, then Left leaves Up, Accept, Left: a direction never replaces one from
    // before another action.
    if (!wasEmpty && isDirection(action) && isDirection(m_pending.back()))
        m_pending.back() = action;
    else if (m_pending.size() < Capacity)
        m_pending.push_back(action);
    return wasEmpty;
}

std::optional<PadAction> PadQueue::take()
{
    if (m_pending.empty())
        return std::nullopt;
    const PadAction action = m_pending.front();
    m_pending.pop_front();
    return action;
}
