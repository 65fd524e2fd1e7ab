#pragma once

#include "launch/emulator_start.h"

#include <QString>
#include <QStringList>

// How the emulator is started. A Linux program or script is started itself; a DOS program
// runs in DOSBox and a Windows program in Wine, as the file's first bytes tell. The key
// Runner of section "Path" in NEO.INI overrides the choice: empty or "auto", "native",
// "dosbox", "wine", "dosbox:" or "wine:" followed by the absolute path of the DOSBox or Wine to
// use, or the absolute path of a program of the user's, which is started with the emulator's
// absolute path, the game's path and the options as its arguments (a DOSBox named so, as
// dosbox, dosbox-x or dosbox-staging, is used as DOSBox).
namespace EmulatorRunner {

QString settingKey(); // "Runner"

// What to start for the emulator at emulatorPath (absolute) on gamePath with options, with
// workingDirectory as the emulator's working directory. runnerSetting is the Runner value.
Start prepare(const QString& emulatorPath, const QString& gamePath, const QStringList& options,
              const QString& workingDirectory, const QString& runnerSetting);

} // namespace EmulatorRunner
