#pragma once

// Two players, each with eight control slots (four directions, four fire buttons): the
// emulator's key file holds that many bindings and the key dialog shows that many buttons.
inline constexpr int PlayerCount = 2;
inline constexpr int KeySlotCount = 8;
