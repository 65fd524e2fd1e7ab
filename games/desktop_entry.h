#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A game's desktop entry: a file of the user's applications folder that starts it with
// `vantrel --play SET`, so that the desktop's menu, a dock or Steam starts the game itself.
namespace DesktopEntry {

// What the entry holds.
struct Entry
{
    QString name;          // the game's title, or its set name when it has none
    QString comment;       // "1991, SNK": the year and the maker, what is known of them
    QStringList arguments; // the command, the program first
    QString icon;          // an absolute path, or an icon's name
};

// An argument of the key Exec, quoted as a desktop entry requires: in double
// quotes when it holds a reserved character (blanks, quotes, "\", "$", "`", ";", "&", ...),
// with '"', "`", "$" and "\" escaped by a backslash inside them, and "%" written "%%". The
// escapes of a string value (of "\" and line breaks) are made by contents().
QString execArgument(const QString& argument);

// The file's text, every value escaped as its type asks. Empty when a value holds a control
// character that a desktop entry cannot carry (one other than a TAB or line break).
QByteArray contents(const Entry& entry);

// "<the application id>.game.<set>": the name of the entry's file without ".desktop", and of
// its icon without ".png".
QString fileStem(const QString& set);

// Whether set can name a file of its own: not empty, no "/", neither "." nor "..".
bool isFileName(const QString& set);

// "$XDG_DATA_HOME/", or "~/.local/share/" when XDG_DATA_HOME is not an absolute path; empty
// when no home is known.
QString dataHome();
// The entry of set: "<data home>applications/<stem>.desktop".
QString entryPath(const QString& dataHome, const QString& set);
// Its icon, the game's screenshot made small: "<data home>icons/<stem>.png", a file of the
// icons' base folder, which the entry names by its path.
QString iconPath(const QString& dataHome, const QString& set);

} // namespace DesktopEntry
