#pragma once

#include "platform/settings_folder.h"

#include <QString>

class IniStore;
struct ProgramState;

// NEO.INI read for a command of the command line as the window's start reads it, without a
// window: where it is, then its three directories into the program state, normalised. Nothing
// is asked and nothing is written; a missing NEO.INI or a directory that fails its check is
// told in one message that says what to run.
namespace CommandSettings {

enum class Needs
{
    RomFolder,      // --check, --list: only the games are read
    AllDirectories, // --play: the emulator's folder and the screenshots as well
};

// The empty text when the directories needed pass; otherwise the message.
QString
read(ProgramState& state, IniStore& ini, const QString& applicationDir, Needs needs,
     const SettingsFolder::UserEnvironment& user = SettingsFolder::UserEnvironment::current());

} // namespace CommandSettings
