#include "startup/start_up.h"

#include "games/form_main.h"
#include "platform/file_system.h"
#include "startup/ini_store.h"
#include "startup/path_setup.h"
#include "startup/program_state.h"
#include "startup/real_services.h"
#include "startup/services.h"

#include <QCoreApplication>

namespace {

const QString pathSection = QStringLiteral("Path");

} // namespace

StartUp::Stages StartUp::realStages()
{
    return {CreateConfig, ValidatePaths};
}

void StartUp::prepare(ProgramState& state, Services& services, const QString& applicationDir,
                      const Stages& stages)
{
    state.AppDir = FileSystem::withTrailingSeparator(applicationDir);
    state.FreshConfig = false;

    const QString found = FileSystem::findFileIgnoringCase(state.AppDir, state.configFileName);
    if (found.isEmpty()) {
        state.FreshConfig = true;
        stages.createConfig(state, services);
    } else {
        state.configFileName = found.mid(state.AppDir.size());
    }

    const QString file = state.configFile();
    state.EmulatorDir = services.ini.ReadIniValue(pathSection, QStringLiteral("NeoGeo"), file);
    state.RomDir = services.ini.ReadIniValue(pathSection, QStringLiteral("Roms"), file);
    state.ScreenshotDir = services.ini.ReadIniValue(pathSection, QStringLiteral("Bmp"), file);

    state.EmulatorDir = FileSystem::withTrailingSeparator(state.EmulatorDir);
    state.RomDir = FileSystem::withTrailingSeparator(state.RomDir);
    state.ScreenshotDir = FileSystem::withTrailingSeparator(state.ScreenshotDir);

    stages.validatePaths(state, services);
}

int StartUp::run()
{
    ProgramState state;
    RealServices real;

    prepare(state, real.services, QCoreApplication::applicationDirPath(), realStages());
    if (state.QuitRequested)
        return 0;

    Form_Main mainWindow(state, real.services, nullptr, Form_Main::ListLoading::InBackground);
    mainWindow.exec();
    return 0;
}
