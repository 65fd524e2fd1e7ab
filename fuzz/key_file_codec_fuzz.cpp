// libFuzzer target over the key file codec: whatever the bytes, reading never goes past them,
// and writing back changes the binding bytes alone.
#include "fuzz/fuzz_check.h"
#include "keys/key_file_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<KeyBindings> bindings = KeyFileCodec::read(file);
    FUZZ_REQUIRE(bindings.has_value() == (size >= 18));
    if (!bindings) {
        FUZZ_REQUIRE(!KeyFileCodec::write(file, KeyBindings{}).has_value());
        return 0;
    }
    FUZZ_REQUIRE(KeyFileCodec::write(file, *bindings) == file);

    KeyBindings changed = *bindings;
    for (auto& player : changed.codes) {
        for (std::uint8_t& code : player)
            code = static_cast<std::uint8_t>(code + 1);
    }
    changed.kinds[0] ^= 1;
    const std::optional<QByteArray> written = KeyFileCodec::write(file, changed);
    FUZZ_REQUIRE(written.has_value() && written->size() == file.size());
    FUZZ_REQUIRE(written->mid(18) == file.mid(18));
    FUZZ_REQUIRE(KeyFileCodec::read(*written) == changed);
    return 0;
}
