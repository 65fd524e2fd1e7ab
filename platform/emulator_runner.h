#pragma once

#include "platform/dos_box.h"

#include <QString>
#include <QStringList>

#include <memory>

// How the emulator is started. A Linux program or script is started itself; a DOS program
// runs in DOSBox and a Windows program in Wine, as the file's first bytes tell. The key
// Runner of section "Path" in NEO.INI overrides the choice: empty or "auto", "native",
// "dosbox", "wine", or the absolute path of a program of the user's, which is started with
// the emulator's absolute path, the game's path and the options as its arguments.
namespace EmulatorRunner {

QString settingKey(); // "Runner"

struct Start
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
    std::shared_ptr<DosBox::StagingLock> keepUntilStarted;
    QString error; // why the emulator cannot be started, in words that say what to do
};

// What to start for the emulator at emulatorPath (absolute) on gamePath with options, with
// workingDirectory as the emulator's working directory. runnerSetting is the Runner value.
Start prepare(const QString& emulatorPath, const QString& gamePath, const QStringList& options,
              const QString& workingDirectory, const QString& runnerSetting);

} // namespace EmulatorRunner
