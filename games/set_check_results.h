#pragma once

#include "games/set_check.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

// What the set check has found of the archives of the list shown, as its reports arrive: one
// report per archive (a later one replaces it), in the order the archives first came. The
// game list asks by game name for a set that will not play as it stands, the failed-start
// report and CHECK SETS by archive.
class SetCheckResults
{
public:
    void clear();
    // Each report replaces the one of its archive (names compared ignoring case). Returns
    // whether a game's problem came, went or changed, which the list's rows show.
    bool take(const QList<SetCheck::SetReport>& reports);

    const SetCheck::SetReport* ofArchive(QStringView archive) const;
    // The report of the game (a list entry) whose set is not expected to play; none when it
    // is, or has not been checked. Two archives giving the same game name (kof98.zip and
    // kof98.rev2.zip) share their rows' entry: the one that will not play is named.
    const SetCheck::SetReport* problemOfGame(QStringView game) const;

    const QList<SetCheck::SetReport>& reports() const { return m_reports; }
    qsizetype size() const { return m_reports.size(); }

private:
    QList<SetCheck::SetReport> m_reports;
    QHash<QString, qsizetype> m_byArchive;     // the archive in lower case: its report
    QHash<QString, qsizetype> m_problemOfGame; // the game name: a report that will not play
};
