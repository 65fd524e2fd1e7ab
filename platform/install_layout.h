#pragma once

#include <QString>

// How the program was installed, told from the files around it. The system layout (the
// Debian package, `cmake --install --component system`) puts the program users start in a
// bin/ folder and its metafile helper in ../libexec/vantrel/; the portable program folder and
// the build keep the helper beside the program. Nothing else is needed to tell them apart, and
// a program moved with its folder keeps its layout.
namespace InstallLayout {

// The helper's path for a program in programDir: beside it, or in the system layout's place.
QString helperPath(const QString& programDir, const QString& helperName);

// Whether programDir is the bin/ folder of the system layout: the helper is not beside the
// program but in ../libexec/vantrel/.
bool isSystem(const QString& programDir);

} // namespace InstallLayout
