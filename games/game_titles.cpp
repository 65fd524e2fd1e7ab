#include "games/game_titles.h"

#include <QFile>
#include <QList>

#include <utility>

const GameTitles& GameTitles::builtIn()
{
    static const GameTitles titles = [] {
        QFile table(QStringLiteral(":/vantrel/neogeo_titles.tsv"));
        if (!table.open(QIODevice::ReadOnly))
            return GameTitles();
        return fromTable(table.readAll());
    }();
    return titles;
}

GameTitles GameTitles::fromTable(QByteArrayView table)
{
    GameTitles titles;
    for (QByteArrayView rest = table; !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QList<QString> fields;
        for (const QByteArray& field : line.toByteArray().split('\t'))
            fields.append(QString::fromUtf8(field));
        if (fields.first().isEmpty())
            continue;
        fields.resize(5);
        titles.add({std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                    std::move(fields[3]), std::move(fields[4])});
    }
    return titles;
}

namespace {

// A set's name as the list names the game of its archive (in upper case), folded: so that
// a set is found by that name whatever case mapping it took (a Greek phi symbol, U+03D5,
// lists as the capital phi, whose lower case is another letter, U+03C6; a sharp s as "SS").
QString keyOf(QStringView name)
{
    return name.toString().toUpper().toCaseFolded();
}

} // namespace

void GameTitles::add(GameTitle title)
{
    QString key = keyOf(title.name);
    m_titles.insert(std::move(key), std::move(title));
}

void GameTitles::addAll(const GameTitles& other)
{
    for (auto it = other.m_titles.cbegin(); it != other.m_titles.cend(); ++it)
        m_titles.insert(it.key(), it.value());
}

const GameTitle* GameTitles::find(QStringView game) const
{
    if (game.isEmpty() || m_titles.isEmpty())
        return nullptr;
    const auto it = m_titles.constFind(keyOf(game));
    return it == m_titles.cend() ? nullptr : &it.value();
}

QString GameTitles::description(QStringView game) const
{
    const GameTitle* set = find(game);
    if (!set || set->title.isEmpty())
        return {};
    QStringList facts;
    if (!set->year.isEmpty())
        facts.append(set->year);
    if (!set->maker.isEmpty())
        facts.append(set->maker);
    if (facts.isEmpty())
        return set->title;
    return QStringLiteral("%1 (%2)").arg(set->title, facts.join(QStringLiteral(", ")));
}

QString GameTitles::title(QStringView game) const
{
    const GameTitle* set = find(game);
    return set ? set->title : QString();
}

QString GameTitles::parentOf(QStringView game) const
{
    const GameTitle* set = find(game);
    return set ? set->parent : QString();
}

namespace TitleSettings {

QString titlesKey()
{
    return QStringLiteral("Titles");
}

QString showTitlesKey()
{
    return QStringLiteral("ShowTitles");
}

} // namespace TitleSettings
