#include "app/commands.h"
#include "app/real_services.h"
#include "common/identity.h"
#include "common/ini_store.h"
#include "common/program_state.h"
#include "controls/gui/form_accessibility.h"
#include "games/check_command.h"
#include "games/gui/form_main.h"
#include "launch/dos_box.h"
#include "pad/gui/pad_navigator.h"
#include "pad/pad_setting.h"
#include "pictures/gui/pictures.h"
#include "platform/display_failure.h"
#include "platform/gui/warm_up.h"
#include "platform/time_zone.h"
#include "startup/command_line.h"
#include "startup/gui/start_up.h"

#include <QApplication>

#include <cstdio>
#include <optional>

namespace {

// The whole program with the real services: start-up, then the main window until it closes.
int run()
{
    ProgramState state;
    RealServices real;

    // The pads start after the first window's first frame, whichever window that is.
    const PadNavigator pads({.settingsFolder = [&state] { return state.AppDir; },
                             .gamepadSetting =
                                 [&] {
                                     return real.services.ini.ReadIniValue(
                                         ProgramState::pathSection(), PadSetting::settingKey(),
                                         state.configFile());
                                 }});
    StartUp::prepare(state, real.services, QCoreApplication::applicationDirPath(),
                     StartUp::realStages());
    if (state.QuitRequested)
        return 0;

    Form_Main mainWindow(state, real.services, nullptr, Form_Main::ListLoading::InBackground);
    mainWindow.exec();
    // Emulators started through DOSBox may outlive the program; their staging stays for them.
    DosBox::removeEndedStagings();
    return 0;
}

// A command of the command line, carried out instead of the window; each makes the
// application object it needs (none of --check and --list needs a display).
int runCommand(int& argc, char* argv[], const CommandLine::Answer& answer)
{
    switch (answer.command) {
    case CommandLine::Command::None:
        break;
    case CommandLine::Command::Check: {
        const QCoreApplication application(argc, argv);
        IniStore ini;
        return CheckCommand::run(answer.sets, ini, QCoreApplication::applicationDirPath(), stdout,
                                 stderr);
    }
    case CommandLine::Command::Play:
        return Commands::play(argc, argv, answer.sets.constFirst());
    case CommandLine::Command::List:
        return Commands::list(argc, argv);
    case CommandLine::Command::DesktopEntry:
        return Commands::desktopEntry(argc, argv, answer.sets.constFirst(), answer.remove);
    }
    return answer.exitCode;
}

} // namespace

int main(int argc, char* argv[])
{
    TimeZone::settleLookups();
    // Any argument is answered here, without a display; a command is carried out instead of
    // the window.
    if (argc > 1) {
        QStringList arguments;
        for (int index = 0; index < argc; ++index)
            arguments << QString::fromLocal8Bit(argv[index]);
        const CommandLine::Answer answer = CommandLine::answer(arguments);
        std::fputs(answer.output.toLocal8Bit().constData(), stdout);
        std::fputs(answer.error.toLocal8Bit().constData(), stderr);
        if (answer.command == CommandLine::Command::None)
            return answer.exitCode;
        std::fflush(stdout);
        return runCommand(argc, argv, answer);
    }

    WarmUp warmUp;
    std::optional<DisplayFailure> withoutDisplay(std::in_place);
    QApplication application(argc, argv);
    withoutDisplay.reset();
    // Every window shows the icon of the desktop entry, which a Wayland shell finds by name;
    // it is given once the first frame is on the screen.
    warmUp.afterFirstFrame([] { QApplication::setWindowIcon(Pictures::applicationIcon()); });
    QGuiApplication::setDesktopFileName(QLatin1String(Identity::appstreamId));
    // Before the first window: a window that a screen reader has met keeps what it was given.
    FormAccessibility::install();
    const int result = run();
    warmUp.finish();
    return result;
}
