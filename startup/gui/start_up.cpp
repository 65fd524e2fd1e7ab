/*
 * Settles AppDir and the settings file's name, runs the first-run stage when no file was found,
 * then loads the working directories from that file and has them validated. The steps share one
 * ProgramState, so their order matters.
 */
#include "startup/gui/start_up.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "common/services.h"
#include "common/working_directories.h"
#include "platform/file_system.h"
#include "platform/message_service.h"
#include "startup/gui/path_setup.h"

#include <QCoreApplication>

StartUp::Stages StartUp::realStages()
{
    return {CreateConfig, ValidatePaths};
}

void StartUp::prepare(ProgramState& state, Services& services, const QString& applicationDir,
                      const Stages& stages)
{
    prepare(state, services, applicationDir, stages, SettingsFolder::UserEnvironment::current());
}

void StartUp::prepare(ProgramState& state, Services& services, const QString& applicationDir,
                      const Stages& stages, const SettingsFolder::UserEnvironment& user)
{
    const SettingsFolder::Choice place =
        SettingsFolder::choose(applicationDir, state.configFileName, user);
    state.AppDir = place.appDir;
    if (!place.error.isEmpty())
        services.messages.showMessage(place.error, MessageService::Critical);
    state.FreshConfig = false;

    const QString& found = place.configFile;
    if (found.isEmpty()) {
        state.FreshConfig = true;
        stages.createConfig(state, services);
    } else {
        // Keeps only what follows AppDir, which must be set by now and be the start of found: with
        // AppDir "/a/", "/a/NEO.INI" leaves "NEO.INI".
        state.configFileName = found.mid(state.AppDir.size());
    }

    // Fetched only here, as AppDir and perhaps configFileName were set above, and the first-run
    // stage has had its chance to create the file.
    const QString file = state.configFile();
    for (const WorkingDirectory& directory : workingDirectories()) {
        state.*directory.field = services.ini.ReadIniValue(
            ProgramState::pathSection(), QString::fromLatin1(directory.iniKey), file);
    }
    for (const WorkingDirectory& directory : workingDirectories())
        state.*directory.field = FileSystem::withTrailingSeparator(state.*directory.field);

    stages.validatePaths(state, services);
}
