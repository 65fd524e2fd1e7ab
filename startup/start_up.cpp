/*
 * Prepares the program state step by step and then runs the main window on it. prepare() settles
 * the folder and the settings file first, because the first-run stage and the reads need both, and
 * checks the directories last, when they have been read and normalised. The stages come in as
 * functions, and run() passes the real ones.
 */
#include "startup/start_up.h"

#include "games/form_main.h"
#include "platform/dos_box.h"
#include "platform/file_system.h"
#include "platform/message_service.h"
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
        // Needs found to begin with AppDir: with AppDir "/games/" and "/games/neo.ini" found, the
        // name kept is "neo.ini".
        state.configFileName = found.mid(state.AppDir.size());
    }

    const QString file = state.configFile();
    // Read after the first-run stage too, so what the dialog put into these fields gives way to
    // what the file holds.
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
    // Declared before the window and so destroyed after it, since the window is handed both.
    ProgramState state;
    RealServices real;

    prepare(state, real.services, QCoreApplication::applicationDirPath(), realStages());
    if (state.QuitRequested)
        return 0;

    Form_Main mainWindow(state, real.services, nullptr, Form_Main::ListLoading::InBackground);
    mainWindow.exec();
    // Emulators started through DOSBox may outlive the program; their staging stays for them.
    DosBox::removeEndedStagings();
    return 0;
}
