#include "platform/helper_program.h"

#include "platform/install_layout.h"

#include <QFile>
#include <QFileInfo>

QString helperProgramPath(const QString& name)
{
    // The kernel's own record of the executable: it holds without an application object
    // and whatever directory the program was started from.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return InstallLayout::helperPath(QFileInfo(executable).absolutePath(), name);
}
