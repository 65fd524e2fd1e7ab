#pragma once

#include "common/players.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

// Both players' bindings as the first bytes of the emulator's key file hold them: for each
// player the scan codes of the eight control slots, then each player's control kind
// (0 = keyboard, 1 = pad; any other value belongs to the emulator and is kept).
struct KeyBindings
{
    std::array<std::array<std::uint8_t, KeySlotCount>, PlayerCount> codes{};
    std::array<std::uint8_t, PlayerCount> kinds{};

    friend bool operator==(const KeyBindings&, const KeyBindings&) = default;
};

// The layout of the bindings in the key file. Every byte after them is the emulator's own
// and is never interpreted.
namespace KeyFileCodec {

// The bindings at the start of file; nullopt when file is too short to hold them.
std::optional<KeyBindings> read(const QByteArray& file);

// file with its binding bytes replaced by bindings, at the same length and with every later
// byte as it was; nullopt when file is too short to hold them.
std::optional<QByteArray> write(const QByteArray& file, const KeyBindings& bindings);

} // namespace KeyFileCodec
