#pragma once

#include <QString>

#include <cstdint>

class KeyNameSource;
struct ProgramState;

// Stores code in KeyCodes at (player, slot) and returns the name of the key: "LSHIFT" for 42,
// whatever the layout calls it, otherwise the layout's name, empty when it has none.
QString KeyNameForCode(ProgramState& state, const KeyNameSource& names, std::int32_t code, int slot,
                       int player);

// The text a key button shows for a key name. The Italian layout names the keypad's 8, 2, 4
// and 6 "8 (TN)" and so on; those keys double as the arrow keys, so they show as directions.
QString displayName(const QString& keyName);
