/*
 * Names the key for a scan code, recording the code in the program state on the way, and turns key
 * names into button text.
 */
#include "keys/key_names.h"

#include "common/program_state.h"
#include "keys/key_name_source.h"

namespace {

// The scan code both Shift keys give.
constexpr std::int32_t shiftScanCode = 42;

} // namespace

QString KeyNameForCode(ProgramState& state, const KeyNameSource& names, std::int32_t code, int slot,
                       int player)
{
    // Stored before the lookup, so a code without a name is still bound.
    state.KeyCodes[player][slot] = code;
    if (code == shiftScanCode)
        return QStringLiteral("LSHIFT");
    return names.keyName(code);
}

QString displayName(const QString& keyName)
{
    // Only the first six characters count, in either case: "8 (tn)" also gives UP.
    const QString head = keyName.left(6).toUpper();
    if (head == QLatin1String("8 (TN)"))
        return QStringLiteral("UP");
    if (head == QLatin1String("2 (TN)"))
        return QStringLiteral("DOWN");
    if (head == QLatin1String("4 (TN)"))
        return QStringLiteral("LEFT");
    if (head == QLatin1String("6 (TN)"))
        return QStringLiteral("RIGHT");
    return keyName;
}
