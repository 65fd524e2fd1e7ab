/*
 * Compares one slot's code with the whole KeyCodes table to find shared keys, and words a slot for
 * the user.
 */
#include "keys/key_slots.h"

#include "common/program_state.h"

QList<KeySlot> slotsSharingKey(const ProgramState& state, int player, int slot)
{
    QList<KeySlot> sharing;
    const std::int32_t code = state.KeyCodes[player][slot];
    if (code == 0)
        return sharing;
    for (int otherPlayer = 0; otherPlayer < PlayerCount; ++otherPlayer) {
        for (int otherSlot = 0; otherSlot < KeySlotCount; ++otherSlot) {
            const KeySlot other{otherPlayer, otherSlot};
            // The slot would match itself, so it is skipped; the same slot number of the other
            // player still counts.
            if (other != KeySlot{player, slot} && state.KeyCodes[otherPlayer][otherSlot] == code)
                sharing.append(other);
        }
    }
    return sharing;
}

QString slotDescription(KeySlot slot)
{
    // Players count from 0 in the code: {1, 4} gives "PLAYER 2 FIRE 1".
    return QStringLiteral("PLAYER %1 %2")
        .arg(slot.player + 1)
        .arg(QLatin1String(keySlotLabels[slot.slot]));
}
