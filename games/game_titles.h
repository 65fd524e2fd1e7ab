#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

// What is known of one set: its name, the set it is a clone of (empty for a parent), its
// title, year and maker. Any but the name may be empty.
struct GameTitle
{
    QString name;
    QString parent;
    QString title;
    QString year;
    QString maker;
};

// Titles of games by their set names, matched ignoring case ("MSLUGX" is the set mslugx).
class GameTitles
{
public:
    // The table of the NeoGeo sets that comes with the program (games/neogeo_titles.tsv),
    // read the first time it is asked for.
    static const GameTitles& builtIn();
    // A table of tab-separated lines name, parent, title, year, maker; lines starting with
    // "#" are comments.
    static GameTitles fromTable(QByteArrayView table);

    // Adds a set, or replaces the one of the same name.
    void add(GameTitle title);
    // The sets of other added over these: another's set replaces one of the same name.
    void addAll(const GameTitles& other);

    // The set of that name, ignoring case (the game name of a set's archive, made in upper
    // case, finds it); null when it is unknown.
    const GameTitle* find(QStringView game) const;
    qsizetype size() const { return m_titles.size(); }
    // Every set, in no particular order.
    QList<GameTitle> sets() const { return m_titles.values(); }

    // "Title (year, maker)", leaving out what is not known; empty for an unknown set or one
    // without a title.
    QString description(QStringView game) const;
    // The set's title; empty when it is unknown.
    QString title(QStringView game) const;
    // The set that game is a clone of, empty for a parent or an unknown set.
    QString parentOf(QStringView game) const;

private:
    QHash<QString, GameTitle> m_titles; // by the name in upper case, folded
};

// The keys of section "Path" of NEO.INI that concern titles.
namespace TitleSettings {
// "Titles": a Logiqx DAT of the user's, read besides those of the ROM directory.
QString titlesKey();
// "ShowTitles": 1 shows each row of the game list as its name followed by its title.
QString showTitlesKey();
} // namespace TitleSettings
