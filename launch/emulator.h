#pragma once

#include <QString>

// What the front end relies on from the emulator: the names of its files and how it is
// started. Nothing else of the emulator is known here.
namespace Emulator {

// Looked up ignoring case in the emulator directory; the emulator is started with the game's
// path as its first argument and each option as an argument of its own, with the emulator
// directory as working directory, and is never waited for.
inline QString executableName()
{
    return QStringLiteral("NeoRage.exe");
}
// The pattern under which the path setup dialog browses for the emulator.
inline QString executablePattern()
{
    return QStringLiteral("Neo*.exe");
}
// The key file: bytes 1 to 18 hold both players' bindings, every later byte is the emulator's.
inline QString keyFileName()
{
    return QStringLiteral("neoinit.dat");
}
constexpr int keyFileBindingBytes = 18;
// The BIOS archive every game needs, which the emulator looks for beside the game; found there
// ignoring case.
inline QString biosArchiveName()
{
    return QStringLiteral("neogeo.zip");
}
// The archives of the ROM directory that count as games.
inline QString romPattern()
{
    return QStringLiteral("*.ZIP");
}
// The same archives as the path setup dialog names them when it browses for the ROM
// directory; patterns match ignoring case.
inline QString romBrowsePattern()
{
    return QStringLiteral("*.zip");
}
// The pictures a game's screenshot may be, and that the screenshot directory is browsed for:
// the classic four, and the PNG and ".jpeg" files that screenshot packs come as and that are
// shown as a game's screenshot when it has no ".bmp" of its own.
inline QString screenshotPattern()
{
    return QStringLiteral("*.bmp;*.wmf;*.jpg;*.gif;*.png;*.jpeg");
}

} // namespace Emulator
