#include "picker/screenshot_assignment.h"

#include "platform/file_system.h"
#include "platform/system_error.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace ScreenshotAssignment {
namespace {

// Both names come from lists of one directory; anything that could step out of it is refused.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

Result failed(const QString& error)
{
    return {Outcome::Failed, error};
}

} // namespace

bool isTargetName(const QString& chosenName, const QString& targetName)
{
    return chosenName.toUpper() == targetName.toUpper();
}

Result assignScreenshot(const QString& screenshotDir, const QString& chosenName,
                        const QString& targetName)
{
    if (isTargetName(chosenName, targetName))
        return {Outcome::Illegal, {}};
    if (!isPlainFileName(chosenName))
        return failed(QStringLiteral("\"%1\" is not the name of a file").arg(chosenName));
    if (!isPlainFileName(targetName))
        return failed(QStringLiteral("\"%1\" is not the name of a file").arg(targetName));

    // A name that is not valid UTF-8 reads back as another name, which may be another file's.
    if (!FileSystem::isFaithfulPath(screenshotDir + chosenName))
        return failed(QStringLiteral("the name is not valid UTF-8 text; rename the file first"));

    const QByteArray chosen = QFile::encodeName(screenshotDir + chosenName);
    const QByteArray target = QFile::encodeName(screenshotDir + targetName);
    if (std::rename(chosen.constData(), target.constData()) != 0)
        return failed(systemErrorText(errno));

    // rename() does nothing when both names are links to one file; the chosen name must still
    // go, as it does after a real rename.
    struct stat chosenInfo;
    struct stat targetInfo;
    if (::lstat(chosen.constData(), &chosenInfo) == 0 &&
        ::lstat(target.constData(), &targetInfo) == 0 && chosenInfo.st_ino == targetInfo.st_ino &&
        chosenInfo.st_dev == targetInfo.st_dev)
        ::unlink(chosen.constData());

    // The same game spelled in other letter cases would otherwise still answer to the game
    // and might be found first. A variant that cannot be removed (a directory, say) is left.
    for (const QString& variant : FileSystem::entriesNamedIgnoringCase(screenshotDir, targetName)) {
        if (variant != targetName && FileSystem::isFaithfulPath(screenshotDir + variant))
            ::unlink(QFile::encodeName(screenshotDir + variant).constData());
    }
    return {Outcome::Assigned, {}};
}

} // namespace ScreenshotAssignment
