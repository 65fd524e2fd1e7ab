#include "startup/start_up.h"

#include "games/form_main.h"
#include "platform/file_system.h"
#include "platform/key_name_source.h"
#include "platform/process_launcher.h"
#include "platform/qt_message_service.h"
#include "startup/ini_store.h"
#include "startup/program_state.h"
#include "startup/services.h"

#include <QCoreApplication>

namespace {

const QString pathSection = QStringLiteral("Path");

class NoKeyNames final : public KeyNameSource
{
public:
    QString keyName(int) const override { return {}; }
};

} // namespace

StartUp::Stages StartUp::realStages()
{
    Stages stages;
    // Without the path setup dialog a missing NEO.INI stays missing (as after a cancel), and
    // the directories are only entered, which leaves the working directory at the last.
    stages.createConfig = [](ProgramState&, Services&) {};
    stages.validatePaths = [](ProgramState& state, Services&) {
        for (const QString* directory : {&state.EmulatorDir, &state.RomDir, &state.ScreenshotDir}) {
            if (!FileSystem::changeDirectory(*directory))
                return;
        }
    };
    return stages;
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
    QtMessageService messages;
    DetachedProcessLauncher launcher;
    NoKeyNames keyNames;
    IniStore ini;
    Services services{messages, launcher, keyNames, ini};

    prepare(state, services, QCoreApplication::applicationDirPath(), realStages());

    Form_Main mainWindow(state, services);
    mainWindow.exec();
    return 0;
}
