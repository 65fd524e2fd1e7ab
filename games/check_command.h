#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

class IniStore;

// `vantrel --check [SET...]`: NEO.INI read as a start reads it, then every set of the ROM
// folder (or those named) checked and printed, one line "SET: VERDICT", its problems each on
// a line of their own indented by two blanks, and a last line with the counts. Exits 0 when
// every set printed is good, best available or one the reference does not know (which is no
// fault), 1 when one is not, 2 when NEO.INI, the ROM folder or a named set cannot be found,
// saying so on err. Needs no display.
namespace CheckCommand {

int run(const QStringList& sets, IniStore& ini, const QString& applicationDir, std::FILE* out,
        std::FILE* err);

} // namespace CheckCommand
