#include "startup/gui/start_up.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "common/services.h"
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
        state.configFileName = found.mid(state.AppDir.size());
    }

    const QString file = state.configFile();
    state.EmulatorDir =
        services.ini.ReadIniValue(ProgramState::pathSection(), QStringLiteral("NeoGeo"), file);
    state.RomDir =
        services.ini.ReadIniValue(ProgramState::pathSection(), QStringLiteral("Roms"), file);
    state.ScreenshotDir =
        services.ini.ReadIniValue(ProgramState::pathSection(), QStringLiteral("Bmp"), file);

    state.EmulatorDir = FileSystem::withTrailingSeparator(state.EmulatorDir);
    state.RomDir = FileSystem::withTrailingSeparator(state.RomDir);
    state.ScreenshotDir = FileSystem::withTrailingSeparator(state.ScreenshotDir);

    stages.validatePaths(state, services);
}
