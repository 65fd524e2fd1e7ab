/*
 * Fills the program state from the settings file and returns the first problem as a message. The
 * folder is settled before anything is read, since the file's path comes from the state; the
 * directories are then all read before one is tested.
 */
#include "startup/command_settings.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "common/working_directories.h"
#include "platform/file_system.h"
#include "startup/path_rules.h"

namespace CommandSettings {

QString read(ProgramState& state, IniStore& ini, const QString& applicationDir, Needs needs,
             const SettingsFolder::UserEnvironment& user)
{
    const SettingsFolder::Choice place =
        SettingsFolder::choose(applicationDir, state.configFileName, user);
    state.AppDir = place.appDir;
    state.FreshConfig = false;
    if (place.configFile.isEmpty())
        return QStringLiteral("%1 was not found in %2: start vantrel without options once to "
                              "choose the directories.")
            .arg(state.configFileName, state.AppDir);
    // Cuts AppDir off the front, so the path found must begin with it: "/a/NEO.INI" with AppDir
    // "/a/" leaves "NEO.INI".
    state.configFileName = place.configFile.mid(state.AppDir.size());

    const QString file = state.configFile();
    for (const WorkingDirectory& directory : workingDirectories()) {
        state.*directory.field = FileSystem::withTrailingSeparator(ini.ReadIniValue(
            ProgramState::pathSection(), QString::fromLatin1(directory.iniKey), file));
    }
    // A separate pass, so that the state holds every directory even when one fails. With
    // Needs::RomFolder a bad emulator or screenshot folder does not stop the command.
    for (const WorkingDirectory& directory : workingDirectories()) {
        if (needs == Needs::RomFolder && directory.field != &ProgramState::RomDir)
            continue;
        if (!PathRules::passesDirectoryTest(state.*directory.field))
            return QStringLiteral("%1 (%2 in %3): start vantrel without options to set the "
                                  "directories.")
                .arg(QString::fromLatin1(directory.failureMessage), state.*directory.field,
                     state.configFile());
    }
    return {};
}

} // namespace CommandSettings
