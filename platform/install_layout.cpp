/*
 * Looks on disk for a helper in two places, and both the path lookup and the layout question go
 * through that one test, so they agree for the same helper name.
 */
#include "platform/install_layout.h"

#include "platform/helper_names.h"

#include <QFileInfo>

namespace InstallLayout {
namespace {

QString besideProgram(const QString& programDir, const QString& helperName)
{
    return programDir + QLatin1Char('/') + helperName;
}

QString inLibexec(const QString& programDir, const QString& helperName)
{
    return programDir + QStringLiteral("/../libexec/vantrel/") + helperName;
}

bool systemLayout(const QString& programDir, const QString& helperName)
{
    // A helper beside the program wins even when libexec has one too; with neither, helperPath
    // still names the place beside the program.
    return !QFileInfo::exists(besideProgram(programDir, helperName)) &&
           QFileInfo::exists(inLibexec(programDir, helperName));
}

} // namespace

QString helperPath(const QString& programDir, const QString& helperName)
{
    if (systemLayout(programDir, helperName))
        return QFileInfo(inLibexec(programDir, helperName)).absoluteFilePath();
    return besideProgram(programDir, helperName);
}

bool isSystem(const QString& programDir)
{
    return systemLayout(programDir, QLatin1String(MetafileHelperName));
}

} // namespace InstallLayout
