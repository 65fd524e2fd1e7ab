#pragma once

#include <QString>

// Where a helper program of the front end's own (vantrel-wmf, vantrel-pad) is: next to the
// running executable (a portable program folder, the build), or in ../libexec/vantrel/ beside
// its folder (the system-wide install, which keeps /usr/bin for the program users start).
QString helperProgramPath(const QString& name);
