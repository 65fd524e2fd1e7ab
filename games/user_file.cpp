/*
 * Reads a file of limited size only once its type is known, and moves aside one that cannot be
 * read. read() looks at the path, then at a link's target, then at type and size, and leaves with
 * a problem text at the first step that fails. unreadableMessage() puts that text and the name
 * from setAside() into one sentence.
 */
#include "games/user_file.h"

#include "platform/regular_file.h"
#include "platform/system_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace UserFile {

Read read(const QString& path, qsizetype limit)
{
    Read result;
    const QByteArray native = QFile::encodeName(path);
    struct stat status;
    if (::lstat(native.constData(), &status) != 0) {
        // Only a missing path counts as nothing there. Another failure, such as a folder that may
        // not be searched, is reported as found, since a file may well exist.
        if (errno != ENOENT) {
            result.found = true;
            result.problem = systemErrorText(errno);
        }
        return result;
    }
    result.found = true;
    QByteArray target = native;
    if (S_ISLNK(status.st_mode)) {
        const QFileInfo info(path);
        const QString resolved = info.canonicalFilePath();
        // The target must lie directly in the link's own folder: a link to "other" beside it
        // passes, one to "sub/other" does not. Both sides are canonical, so a folder itself
        // reached through a link still compares equal. A dangling link resolves to an empty path.
        if (resolved.isEmpty() ||
            QFileInfo(resolved).absolutePath() != info.absoluteDir().canonicalPath()) {
            result.problem = QStringLiteral("a link out of its folder");
            return result;
        }
        target = QFile::encodeName(resolved);
        // Replaces the link's own status with the target's, which the type and size checks below
        // judge.
        if (::stat(target.constData(), &status) != 0) {
            result.problem = systemErrorText(errno);
            return result;
        }
    }
    if (S_ISFIFO(status.st_mode)) {
        result.problem = QStringLiteral("a named pipe, not a file");
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.problem = QStringLiteral("a device or directory, not a file");
        return result;
    }
    if (status.st_size > limit) {
        result.problem = QStringLiteral("larger than %1 MB").arg(limit / (1024 * 1024));
        return result;
    }
    int error = 0;
    bool whole = true;
    FileStamp stamp;
    // The size may have grown since it was looked up. Asking for one byte beyond the limit shows
    // this: with a limit of 1000, a result of 1001 bytes is refused.
    if (!readRegularFile(target, &result.bytes, &stamp, &error, limit + 1, &whole)) {
        result.problem = systemErrorText(error);
        result.bytes.clear();
    } else if (result.bytes.size() > limit) {
        result.problem = QStringLiteral("larger than %1 MB").arg(limit / (1024 * 1024));
        result.bytes.clear();
    }
    return result;
}

QString setAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString aside =
            attempt == 0 ? base : base + QLatin1Char('-') + QString::number(attempt);
        struct stat status;
        // rename() would silently replace a file of that name, so a taken name is skipped, even
        // one held by a dangling link. The first try has no number, the later ones end in -1 to
        // -99.
        if (::lstat(QFile::encodeName(aside).constData(), &status) == 0)
            continue;
        if (std::rename(QFile::encodeName(path).constData(),
                        QFile::encodeName(aside).constData()) == 0)
            return aside;
        return {};
    }
    return {};
}

QString unreadableMessage(const QString& path, const QString& problem, const QString& aside,
                          const QString& consequence)
{
    const QString where = aside.isEmpty()
                              ? QStringLiteral("it could not be moved aside and is left alone")
                              : QStringLiteral("it was moved to %1").arg(aside);
    // The four texts go in with one call, so a "%1" within a path is not taken for a place marker.
    return QStringLiteral("%1 could not be read (%2): %3; %4.")
        .arg(path, problem, where, consequence);
}

} // namespace UserFile
