#include "games/gui/form_main.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "common/services.h"
#include "controls/gui/list_box.h"
#include "games/game_start.h"
#include "games/game_titles.h"
#include "games/gui/form_check.h"
#include "platform/message_service.h"

#include <QTimer>

// The set check of the main window's list, and its word on a failed start.

void Form_Main::checkSetsWhenShown(bool newDirectory)
{
    // A list of another directory: nothing found of the last one stands.
    if (newDirectory && m_setResults.size() > 0) {
        m_setResults.clear();
        ListGame->annotationsChanged();
    }
    m_setCheck.stop();
    m_setCheckUnderWay = false;
    m_setCheckDue = true;
    m_setCheckArchives.reset();
    // Behind what the list thread still reads of this list (the directory's check of a kept
    // listing, the DATs), which the check would otherwise contend with; the names it takes are
    // made there as well, not on the window thread.
    m_listSource.makeNames(m_archives);
}

SetCheck::CheckOptions Form_Main::setCheckOptions() const
{
    return {.romDirectory = m_state.RomDir,
            .namedDat = m_services.ini.ReadIniValue(
                ProgramState::pathSection(), TitleSettings::titlesKey(), m_state.configFile()),
            .keptFile = SetCheck::defaultKeptFile()};
}

void Form_Main::startSetCheck()
{
    // The first frame never waits for it: paintEvent starts it once that frame is shown.
    if (!m_setCheckDue || !m_setCheckArchives || (isVisible() && !m_firstFramePainted))
        return;
    m_setCheckDue = false;
    m_setCheckUnderWay = true;
    m_setReportsArrived = 0;
    m_setCheck.start(setCheckOptions(), *std::exchange(m_setCheckArchives, std::nullopt));
}

void Form_Main::takeSetReports(const QList<SetCheck::SetReport>& reports)
{
    if (m_setResults.take(reports) && !m_setMarksRepaint.isActive())
        m_setMarksRepaint.start();
    showEarlyEndsChecked();
}

void Form_Main::openCheckSets()
{
    // Asked for before the list thread came to it: checked now.
    if (m_setCheckDue && !m_setCheckArchives)
        m_setCheckArchives = m_archives.toList();
    startSetCheck();
    FormCheck form(m_setCheck, m_setResults, setCheckOptions(), m_archives.toList(), this);
    form.exec();
}

void Form_Main::reportEarlyEnd(const QString& game, const QString& runner, const ProgramEnd& end)
{
    // A start that failed is no play: the latest start of the game is taken back.
    if (m_plays.takeBackLatest(game))
        ListGame->annotationsChanged();
    const QString archive = m_startedArchives.value(game);
    if (!archive.isEmpty() && !m_setResults.ofArchive(archive) && setCheckRunning()) {
        // The check is on its way to the archive: its word on the set waits a moment for it.
        m_endsAwaitingCheck.append({game, runner, end, archive});
        QTimer::singleShot(3000, this, [this] { showEarlyEndsChecked(true); });
        return;
    }
    showEarlyEnd(game, runner, end, archive);
}

void Form_Main::showEarlyEndsChecked(bool force)
{
    for (qsizetype index = 0; index < m_endsAwaitingCheck.size();) {
        const EarlyEnd& waiting = m_endsAwaitingCheck.at(index);
        if (force || !setCheckRunning() || m_setResults.ofArchive(waiting.archive)) {
            const EarlyEnd shown = m_endsAwaitingCheck.takeAt(index);
            showEarlyEnd(shown.game, shown.runner, shown.end, shown.archive);
        } else {
            ++index;
        }
    }
}

void Form_Main::showEarlyEnd(const QString& game, const QString& runner, const ProgramEnd& end,
                             const QString& archive)
{
    const SetCheck::SetReport* report = m_setResults.ofArchive(archive);
    m_services.messages.showMessage(
        GameStart::earlyEndMessage(game, runner, end,
                                   report ? SetCheck::startFinding(*report) : QString()),
        MessageService::Critical);
}
