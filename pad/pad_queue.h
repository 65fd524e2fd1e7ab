#pragma once

#include "pad/pad_action.h"

#include <cstddef>
#include <deque>
#include <optional>

// The pad's actions the window has not taken yet, bounded so that a burst from the helper
// never keeps the window busy long after it: at most Capacity are pending. A direction (up,
// down, left, right, a page up or down) that comes while the newest pending action is a
// direction takes its place: the list moves to where the pad points now, not through every
// step it was asked for meanwhile. Any other action beyond Capacity is dropped. Not thread
// safe: PadProcess guards it.
class PadQueue
{
public:
    static constexpr std::size_t Capacity = 4;

    // Whether the queue was empty before, so that the one who takes the actions is to be told.
    bool add(PadAction action);
    std::optional<PadAction> take();
    bool isEmpty() const { return m_pending.empty(); }
    void clear() { m_pending.clear(); }

private:
    std::deque<PadAction> m_pending;
};
