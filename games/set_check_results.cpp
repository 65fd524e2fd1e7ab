/*
 * Keeps the set reports in one list and reaches them through two hashes that hold positions in it,
 * one by archive and one by game. take() fills all three, and the lookups only read them. Reports
 * leave only through clear(), which empties the three together, since a position kept alone would
 * point outside the list. A pointer from a lookup leads into the list and holds only until the
 * next take() or clear().
 */
#include "games/set_check_results.h"

#include "games/game_list.h"

void SetCheckResults::clear()
{
    m_reports.clear();
    m_byArchive.clear();
    m_problemOfGame.clear();
}

bool SetCheckResults::take(const QList<SetCheck::SetReport>& reports)
{
    bool problemsChanged = false;
    for (const SetCheck::SetReport& report : reports) {
        const QString key = report.archive.toLower();
        const QString game = gameNameFromArchive(report.archive);
        qsizetype index = m_byArchive.value(key, -1);
        if (index < 0) {
            index = m_reports.size();
            m_reports.append(report);
            m_byArchive.insert(key, index);
        } else {
            const SetCheck::SetReport& before = m_reports.at(index);
            // Compared before the old report is overwritten below, as before refers to that same
            // element.
            problemsChanged = problemsChanged || before.verdictText != report.verdictText ||
                              before.fix != report.fix;
            m_reports[index] = report;
        }
        const auto problem = m_problemOfGame.constFind(game);
        if (!SetCheck::playable(report.verdict)) {
            // The first failing archive keeps the game's entry: with position 1 entered, a failing
            // report at 3 leaves it at 1.
            if (problem == m_problemOfGame.cend()) {
                m_problemOfGame.insert(game, index);
                problemsChanged = true;
            }
        } else if (problem != m_problemOfGame.cend() && problem.value() == index) {
            // Only the archive that holds the entry releases it; a playable one beside it changes
            // nothing.
            m_problemOfGame.erase(problem);
            problemsChanged = true;
            // Another archive of the same game name may still not play.
            for (qsizetype other = 0; other < m_reports.size(); ++other) {
                if (!SetCheck::playable(m_reports.at(other).verdict) &&
                    gameNameFromArchive(m_reports.at(other).archive) == game) {
                    m_problemOfGame.insert(game, other);
                    break;
                }
            }
        }
    }
    return problemsChanged;
}

const SetCheck::SetReport* SetCheckResults::ofArchive(QStringView archive) const
{
    const qsizetype index = m_byArchive.value(archive.toString().toLower(), -1);
    return index < 0 ? nullptr : &m_reports.at(index);
}

const SetCheck::SetReport* SetCheckResults::problemOfGame(QStringView game) const
{
    if (m_problemOfGame.isEmpty())
        return nullptr;
    const qsizetype index = m_problemOfGame.value(game.toString(), -1);
    return index < 0 ? nullptr : &m_reports.at(index);
}
