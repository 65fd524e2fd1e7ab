#pragma once

#include <QString>

// The key Gamepad of NEO.INI's section "Path": "0" turns the pads off; absent, "1" or any
// other value leaves them on.
namespace PadSetting {

QString settingKey(); // "Gamepad"
bool isEnabled(const QString& value);

} // namespace PadSetting
