#pragma once

#include "common/players.h"

#include <QList>
#include <QString>

#include <array>

struct ProgramState;

// The eight control slots of a player, in the order of the key file, by the labels the key
// dialog shows beside them.
inline constexpr std::array<const char*, KeySlotCount> keySlotLabels = {
    "UP", "DOWN", "LEFT", "RIGHT", "FIRE 1", "FIRE 2", "FIRE 3", "FIRE 4",
};

struct KeySlot
{
    int player = 0;
    int slot = 0;

    friend bool operator==(const KeySlot&, const KeySlot&) = default;
};

// The other slots, of either player, whose key is the one bound at (player, slot). A key
// bound twice leaves one of its controls dead in the emulator, so the dialog points it out.
// Code 0 is no key at all and is shared by nothing.
QList<KeySlot> slotsSharingKey(const ProgramState& state, int player, int slot);

// "PLAYER 2 FIRE 1": a slot as the user knows it.
QString slotDescription(KeySlot slot);
