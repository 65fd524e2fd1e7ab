/*
 * Puts together a plain-text listing: sets() supplies the names, titles() the table they are
 * looked up in, and lines() joins the two into text.
 */
#include "games/set_list.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "games/game_list_loader.h"
#include "games/game_titles.h"
#include "games/logiqx_dat.h"
#include "launch/emulator.h"

namespace SetList {
namespace {

// Works on its own copy, so the caller's text stays as it was. Each control character becomes one
// blank: A, TAB, B gives "A B".
QString field(QString text)
{
    for (QChar& character : text) {
        if (character.category() == QChar::Other_Control)
            character = QLatin1Char(' ');
    }
    return text;
}

} // namespace

GameTitles titles(const ProgramState& state, IniStore& ini, QStringList* failures)
{
    const QString named = ini.ReadIniValue(ProgramState::pathSection(), TitleSettings::titlesKey(),
                                           state.configFile());
    return LogiqxDat::readTitles(state.RomDir, named, failures);
}

QString lines(const QStringList& sets, const GameTitles& titles)
{
    QString text;
    for (const QString& set : sets) {
        // A set without a known title still gets its line, filled from a default title.
        const GameTitle* known = titles.find(set);
        const GameTitle none;
        const GameTitle& title = known ? *known : none;
        text += field(set) + QLatin1Char('\t') + field(title.title) + QLatin1Char('\t') +
                field(title.year) + QLatin1Char('\t') + field(title.maker) + QLatin1Char('\n');
    }
    return text;
}

QStringList sets(const ProgramState& state)
{
    QStringList names;
    // names is filled by reference from the callback, which must therefore have run by the time
    // load() returns.
    GameListLoader::load(state.RomDir, Emulator::romPattern(), QString(),
                         [&](GameList list) { names = list.names.toList(); });
    return names;
}

} // namespace SetList
