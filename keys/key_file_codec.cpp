/*
 * Converts between the first bytes of the key file and KeyBindings, with both directions checking
 * the size once and then using the same offsets.
 */
#include "keys/key_file_codec.h"

#include "launch/emulator.h"

namespace KeyFileCodec {
namespace {

// Ties the layout to the size that read and write check: a changed count stops the build here
// instead of letting them index past a file that passed.
static_assert(PlayerCount * KeySlotCount + PlayerCount == Emulator::keyFileBindingBytes);

constexpr qsizetype kindsOffset = PlayerCount * KeySlotCount;

// With eight slots, player 1's slot 2 is at 1 * 8 + 2 = 10, and the two kinds follow at 16 and 17.
constexpr qsizetype codeOffset(int player, int slot)
{
    return qsizetype{player} * KeySlotCount + slot;
}

} // namespace

std::optional<KeyBindings> read(const QByteArray& file)
{
    if (file.size() < Emulator::keyFileBindingBytes)
        return std::nullopt;
    const auto byteAt = [&file](qsizetype index) { return static_cast<std::uint8_t>(file[index]); };
    KeyBindings bindings;
    for (int player = 0; player < PlayerCount; ++player) {
        for (int slot = 0; slot < KeySlotCount; ++slot)
            bindings.codes[player][slot] = byteAt(codeOffset(player, slot));
        bindings.kinds[player] = byteAt(kindsOffset + player);
    }
    return bindings;
}

std::optional<QByteArray> write(const QByteArray& file, const KeyBindings& bindings)
{
    if (file.size() < Emulator::keyFileBindingBytes)
        return std::nullopt;
    QByteArray result = file;
    for (int player = 0; player < PlayerCount; ++player) {
        for (int slot = 0; slot < KeySlotCount; ++slot)
            result[codeOffset(player, slot)] = static_cast<char>(bindings.codes[player][slot]);
        result[kindsOffset + player] = static_cast<char>(bindings.kinds[player]);
    }
    return result;
}

} // namespace KeyFileCodec
