/*
 * Makes and removes a game's desktop entry together with its icon. make works out both paths and
 * the entry's text before it touches the disk, so a game that is refused leaves no file behind;
 * only then does it draw the icon and write the two files. remove starts from the entry file it
 * finds and derives the icon's name from that file. Both stop at the first failure and give it in
 * Result::error, with the paths found so far left in the result.
 */
#include "games/gui/desktop_entries.h"

#include "common/program_state.h"
#include "games/desktop_entry.h"
#include "games/game_titles.h"
#include "games/screenshot_lookup.h"
#include "pictures/gui/picture_decoder.h"
#include "pictures/gui/pictures.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/settings_folder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>

namespace DesktopEntries {
namespace {

constexpr int iconSize = 256;

// The screenshot made small, on a transparent square; empty when there is none to be read.
QByteArray screenshotIcon(const QString& screenshot)
{
    // Each failure here gives empty bytes, which make() answers with the program's own icon.
    if (screenshot.isEmpty())
        return QByteArray();
    // A metafile is drawn at this size, at the game screen's proportions; a raster picture
    // comes at its own.
    const QImage picture = PictureDecoder::loadPicture(screenshot, QSize(iconSize, 179));
    if (picture.isNull())
        return QByteArray();
    // A picture is only ever made smaller: 320 x 224 becomes 256 x 179, while 100 x 60 stays as it
    // is and gets a square of 100.
    QImage small = picture;
    if (small.width() > iconSize || small.height() > iconSize)
        small = small.scaled(iconSize, iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int side = qMax(small.width(), small.height());
    QImage square(side, side, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the margins have to be cleared before the picture is
    // drawn.
    square.fill(Qt::transparent);
    {
        // The block ends the painter before square is saved. The picture is centred: 256 x 179 in
        // a square of 256 starts at 0, 38.
        QPainter painter(&square);
        painter.drawImage((side - small.width()) / 2, (side - small.height()) / 2, small);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    return square.save(&buffer, "PNG") ? png : QByteArray();
}

// The year and maker as far as they are known, without a stray comma when one is missing; empty
// for an unknown set.
QString comment(const GameTitle* title)
{
    if (!title)
        return QString();
    QStringList known;
    for (const QString& part : {title->year, title->maker}) {
        if (!part.isEmpty())
            known << part;
    }
    return known.join(QStringLiteral(", "));
}

// Makes the folder that file is to lie in. Empty means success, otherwise the text is ready to be
// shown to the user.
QString makeFolderFor(const QString& file)
{
    const QString error = SettingsFolder::makeFolder(QFileInfo(file).path());
    return error.isEmpty()
               ? QString()
               : QStringLiteral("%1 could not be made: %2").arg(QFileInfo(file).path(), error);
}

} // namespace

QString programName()
{
    const QString running = QCoreApplication::applicationFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("vantrel"));
    // Links are resolved on both sides, so a link in the PATH that leads to this program counts as
    // this program. Another program of the same name does not, and the full path is used.
    if (!onPath.isEmpty() &&
        QFileInfo(onPath).canonicalFilePath() == QFileInfo(running).canonicalFilePath())
        return QStringLiteral("vantrel");
    return running;
}

Result make(const ProgramState& state, const GameTitles& titles, const QString& game,
            const QString& program)
{
    Result result;
    const QString home = DesktopEntry::dataHome();
    // game becomes part of two file names, so it is checked before any path is built from it.
    if (home.isEmpty() || !DesktopEntry::isFileName(game)) {
        result.error = home.isEmpty()
                           ? QStringLiteral("No home folder is known for the desktop entry.")
                           : QStringLiteral("The game %1 cannot name a desktop entry.").arg(game);
        return result;
    }
    result.entryPath = DesktopEntry::entryPath(home, game);
    result.iconPath = DesktopEntry::iconPath(home, game);

    const GameTitle* title = titles.find(game);
    DesktopEntry::Entry entry{
        .name = title && !title->title.isEmpty() ? title->title : game,
        .comment = comment(title),
        .arguments = {program, QStringLiteral("--play"), game},
        .icon = result.iconPath,
    };
    const QByteArray text = DesktopEntry::contents(entry);
    // contents answers a text it cannot hold with empty bytes; without this test an empty entry
    // would be written.
    if (text.isEmpty()) {
        result.error = QStringLiteral("The game %1 has a name or title with a control character, "
                                      "which a desktop entry cannot hold.")
                           .arg(game);
        return result;
    }
    QByteArray icon = screenshotIcon(findScreenshot(state.ScreenshotDir, game, titles));
    if (icon.isEmpty())
        icon = Pictures::applicationIconPng();

    // The icon goes first, so that a new entry does not appear before the picture it names. If the
    // entry then fails, the icon stays on the disk.
    for (const auto& [path, bytes] : {std::pair{result.iconPath, icon}, {result.entryPath, text}}) {
        if (const QString error = makeFolderFor(path); !error.isEmpty()) {
            result.error = error;
            return result;
        }
        const AtomicFile::Result written = AtomicFile::write(path, bytes);
        if (!written.written) {
            result.error = QStringLiteral("%1 could not be written: %2").arg(path, written.error);
            return result;
        }
    }
    return result;
}

Result remove(const QString& set)
{
    Result result;
    const QString home = DesktopEntry::dataHome();
    if (home.isEmpty() || !DesktopEntry::isFileName(set)) {
        result.error = QStringLiteral("%1 names no desktop entry.").arg(set);
        return result;
    }
    // Gives the exact path when that file exists, else the one whose name differs only in case, or
    // empty when there is neither.
    const auto found = [&](const QString& exact) {
        if (QFileInfo::exists(exact))
            return exact;
        return FileSystem::findFileIgnoringCase(QFileInfo(exact).path() + QLatin1Char('/'),
                                                QFileInfo(exact).fileName());
    };
    result.entryPath = found(DesktopEntry::entryPath(home, set));
    if (result.entryPath.isEmpty()) {
        result.error = QStringLiteral("There is no desktop entry of %1 in %2.")
                           .arg(set, home + QStringLiteral("applications/"));
        return result;
    }
    // The icon of the set as the entry's file spells it.
    const QString stem = QFileInfo(result.entryPath).completeBaseName();
    // completeBaseName cuts off the last suffix only, so a dot within the name stays: "a.b.x"
    // gives "a.b".
    result.iconPath = home + QStringLiteral("icons/") + stem + QStringLiteral(".png");
    // The entry goes first: if the icon cannot be removed, an icon without an entry is left rather
    // than an entry without its icon. A file that is not there is passed over, so a missing icon
    // is no error.
    for (const QString& path : {result.entryPath, result.iconPath}) {
        QFile file(path);
        if (file.exists() && !file.remove()) {
            result.error =
                QStringLiteral("%1 could not be removed: %2").arg(path, file.errorString());
            return result;
        }
    }
    return result;
}

} // namespace DesktopEntries
