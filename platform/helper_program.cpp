#include "platform/helper_program.h"

#include <QFile>
#include <QFileInfo>

QString helperProgramPath(const QString& name)
{
    // The kernel's own record of the executable: it holds without an application object
    // and whatever directory the program was started from.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString directory = QFileInfo(executable).absolutePath();
    const QString beside = directory + QLatin1Char('/') + name;
    const QString installed = directory + QStringLiteral("/../libexec/vantrel/") + name;
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed))
        return QFileInfo(installed).absoluteFilePath();
    return beside;
}
