/*
 * Interprets the on/off value for the pads: " 0 " means off, "00" on.
 */
#include "pad/pad_setting.h"

namespace PadSetting {

QString settingKey()
{
    return QStringLiteral("Gamepad");
}

bool isEnabled(const QString& value)
{
    return value.trimmed() != QLatin1String("0");
}

} // namespace PadSetting
