/*
 * Carries out the play, list and desktop entry commands without the main window and turns each
 * outcome into an exit status. Each command creates its application object first, because the
 * settings are looked up from the program's folder, which Qt knows only through that object. The
 * settings then fill a ProgramState that the later steps work from. Results go to standard output
 * and complaints to standard error, so a caller can read the two apart.
 */
#include "app/commands.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "games/game_start.h"
#include "games/game_titles.h"
#include "games/gui/desktop_entries.h"
#include "games/play_command.h"
#include "games/set_list.h"
#include "launch/dos_box.h"
#include "launch/process_launcher.h"
#include "platform/display_failure.h"
#include "platform/gui/qt_message_service.h"
#include "startup/command_line.h"
#include "startup/command_settings.h"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <optional>

namespace Commands {
namespace {

void tell(const QString& text)
{
    // The temporary byte array lives until the end of the full expression, so its pointer stays
    // valid during fputs.
    std::fputs((QStringLiteral("vantrel: ") + text + QLatin1Char('\n')).toLocal8Bit().constData(),
               stderr);
    std::fflush(stderr);
}

// The boxes of a command: each told on standard error too, for whoever started Vantrel (a
// front end's log), then shown. The command runs with a core application object, which gives
// way to the window's for the first box, so that a game that starts well never waits for a
// display.
class CommandMessages final : public MessageService
{
public:
    // Qt keeps the reference to argc, so argc and argv must outlive this object.
    CommandMessages(int& argc, char** argv)
        : m_argc(argc), m_argv(argv), m_core(std::in_place, argc, argv)
    {
    }

    void showMessage(const QString& text, Style style) override
    {
        tell(text);
        if (!m_application) {
            // Qt allows one application object at a time, so the core one must be gone before
            // QApplication is constructed. Later boxes reuse the QApplication.
            m_core.reset();
            const DisplayFailure withoutDisplay;
            m_application = std::make_unique<QApplication>(m_argc, m_argv);
        }
        QtMessageService().showMessage(text, style);
    }

private:
    int& m_argc;
    char** m_argv;
    std::optional<QCoreApplication> m_core;
    std::unique_ptr<QApplication> m_application;
};

// NEO.INI's directories, or the message of what is wrong, told and shown.
bool readSettings(ProgramState& state, IniStore& ini, CommandSettings::Needs needs,
                  MessageService* messages)
{
    const QString failure =
        CommandSettings::read(state, ini, QCoreApplication::applicationDirPath(), needs);
    if (failure.isEmpty())
        return true;
    if (messages)
        messages->showMessage(failure, MessageService::Critical);
    else
        tell(failure);
    return false;
}

} // namespace

// The messages object comes first because it holds the application object that readSettings needs,
// and so it is also destroyed last.
int play(int& argc, char** argv, const QString& set)
{
    CommandMessages messages(argc, argv);
    ProgramState state;
    IniStore ini;
    DetachedProcessLauncher launcher;
    if (!readSettings(state, ini, CommandSettings::Needs::AllDirectories, &messages))
        return CommandLine::usageError;
    const int status = PlayCommand::play(state, {launcher, ini, messages}, set);
    DosBox::removeEndedStagings();
    return status;
}

int list(int& argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    ProgramState state;
    IniStore ini;
    if (!readSettings(state, ini, CommandSettings::Needs::RomFolder, nullptr))
        return CommandLine::usageError;
    // Title failures are told but don't end the command; the list is still printed with the titles
    // that were obtained.
    QStringList failures;
    const GameTitles titles = SetList::titles(state, ini, &failures);
    for (const QString& failure : failures)
        tell(failure);
    const QString text = SetList::lines(SetList::sets(state), titles);
    std::fputs(text.toUtf8().constData(), stdout);
    // Output may still sit in the buffer after fputs, so a full disk can show up only at the
    // flush; ferror also catches an earlier failed write.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : CommandLine::usageError;
}

int desktopEntry(int& argc, char** argv, const QString& set, bool remove)
{
    // The icon is drawn on an image, without a display.
    const QCoreApplication application(argc, argv);
    DesktopEntries::Result result;
    if (remove) {
        // Removal works from the set name alone, so it doesn't depend on readable settings.
        result = DesktopEntries::remove(set);
    } else {
        ProgramState state;
        IniStore ini;
        if (!readSettings(state, ini, CommandSettings::Needs::RomFolder, nullptr))
            return CommandLine::usageError;
        const std::optional<GameStart::Game> game = GameStart::find(state, set);
        if (!game) {
            // The two-argument arg replaces both markers in one pass, so a "%2" inside the set
            // name stays as typed.
            tell(QStringLiteral("There is no game %1 in %2.").arg(set, state.RomDir));
            return 1;
        }
        QStringList failures;
        const GameTitles titles = SetList::titles(state, ini, &failures);
        for (const QString& failure : failures)
            tell(failure);
        result = DesktopEntries::make(state, titles, game->name, DesktopEntries::programName());
    }
    if (!result.error.isEmpty()) {
        tell(result.error);
        return 1;
    }
    if (!remove)
        std::fputs((result.entryPath + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    return 0;
}

} // namespace Commands
