/*
 * Builds the text of a desktop entry that starts a set, and the paths for the entry and its icon;
 * nothing is written to disk here. An argument passes through two layers, first the quoting of
 * execArgument and then the escapes of escapeValue, and a reader undoes them in the opposite
 * order. The paths are plain joins on the folder that dataHome gives, which ends in a slash or is
 * empty.
 */
#include "games/desktop_entry.h"

#include "common/identity.h"

#include <QDir>

#include <algorithm>
#include <iterator>
#include <utility>

namespace DesktopEntry {
namespace {

// The characters of an Exec argument that ask for quotes.
bool isReserved(QChar character)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(character);
}

// Lets through just those control characters that escapeValue has an escape for.
bool carriesOnlyTextAndBreaks(const QString& text)
{
    for (const QChar character : text) {
        if (character.category() == QChar::Other_Control && character != QLatin1Char('\t') &&
            character != QLatin1Char('\n') && character != QLatin1Char('\r'))
            return false;
    }
    return true;
}

// A string value's escapes: "\\", "\n", "\t", "\r", and "\s" for a leading blank.
QString escapeValue(const QString& text)
{
    static const std::pair<QChar, QString> escapes[] = {{u'\\', QStringLiteral("\\\\")},
                                                        {u'\n', QStringLiteral("\\n")},
                                                        {u'\t', QStringLiteral("\\t")},
                                                        {u'\r', QStringLiteral("\\r")}};
    QString escaped;
    // Each character is looked at once, so the backslashes added here are not escaped again.
    for (const QChar character : text) {
        const auto* escape =
            std::find_if(std::begin(escapes), std::end(escapes),
                         [&](const auto& pair) { return pair.first == character; });
        if (escape != std::end(escapes))
            escaped += escape->second;
        else
            escaped += character;
    }
    // Readers drop blanks after the "=", so a leading one must be escaped. The first is enough, as
    // it shields those behind it.
    if (escaped.startsWith(QLatin1Char(' ')))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

} // namespace

// An empty argument becomes "" in quotes, or it would vanish from the command line. The argument a
// b$5% becomes "a b\$5%%": the blank asks for quotes, the dollar gets a backslash, and the percent
// sign is doubled because a single one starts a field code.
QString execArgument(const QString& argument)
{
    QString quoted;
    const bool quotes = argument.isEmpty() || std::any_of(argument.begin(), argument.end(),
                                                          [](QChar c) { return isReserved(c); });
    for (const QChar character : argument) {
        // Only these four keep a special meaning inside quotes.
        if (quotes && QStringLiteral("\"`$\\").contains(character))
            quoted += QLatin1Char('\\');
        quoted += character;
        if (character == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    return quotes ? QLatin1Char('"') + quoted + QLatin1Char('"') : quoted;
}

// Returns an empty array when a text holds a control character that cannot be written.
QByteArray contents(const Entry& entry)
{
    for (const QString& text :
         QStringList{entry.name, entry.comment, entry.icon} + entry.arguments) {
        if (!carriesOnlyTextAndBreaks(text))
            return QByteArray();
    }
    QStringList exec;
    for (const QString& argument : entry.arguments)
        exec << execArgument(argument);
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n");
    text += QStringLiteral("Name=") + escapeValue(entry.name) + QLatin1Char('\n');
    if (!entry.comment.isEmpty() && entry.comment != entry.name)
        text += QStringLiteral("Comment=") + escapeValue(entry.comment) + QLatin1Char('\n');
    // Escaped after quoting, so one backslash in an argument becomes two in execArgument and four
    // in the file.
    text += QStringLiteral("Exec=") + escapeValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    text += QStringLiteral("Icon=") + escapeValue(entry.icon) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n"
                           "Categories=Game;\n");
    return text.toUtf8();
}

QString fileStem(const QString& set)
{
    return QLatin1String(Identity::appstreamId) + QStringLiteral(".game.") + set;
}

// entryPath and iconPath put set into a path as it stands, so a slash would lead into another
// folder and a null character would cut the name short.
bool isFileName(const QString& set)
{
    return !set.isEmpty() && !set.contains(QLatin1Char('/')) && !set.contains(QChar(0)) &&
           set != QLatin1String(".") && set != QLatin1String("..");
}

QString dataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative path is ignored, as is an unset or empty variable. cleanPath drops a trailing
    // slash, so "/x" and "/x/" both give "/x/".
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured) + QLatin1Char('/');
    const QString home = qEnvironmentVariable("HOME", QDir::homePath());
    // Without an absolute home there is no usable folder, and the caller gets an empty string.
    if (!QDir::isAbsolutePath(home))
        return QString();
    return QDir::cleanPath(home) + QStringLiteral("/.local/share/");
}

// dataHome must end in a slash, as the function of that name returns it.
QString entryPath(const QString& dataHome, const QString& set)
{
    return dataHome + QStringLiteral("applications/") + fileStem(set) + QStringLiteral(".desktop");
}

QString iconPath(const QString& dataHome, const QString& set)
{
    return dataHome + QStringLiteral("icons/") + fileStem(set) + QStringLiteral(".png");
}

} // namespace DesktopEntry
