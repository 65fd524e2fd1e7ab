#pragma once

#include "common/program_state.h"

#include <QDir>
#include <QString>
#include <QTest>

// Makes the folders of an installation under root (which ends with "/"), app/, emu/, roms/ and
// shots/, where they are not there yet.
inline void makeInstallationFolders(const QString& root)
{
    for (const char* sub : {"app", "emu", "roms", "shots"})
        QVERIFY2(QDir(root).mkpath(QString::fromUtf8(sub)),
                 qPrintable(root + QString::fromUtf8(sub)));
}

// Makes the folders of an installation under root and gives state those four directories,
// everything else as at the program's start.
inline void makeInstallation(const QString& root, ProgramState& state)
{
    makeInstallationFolders(root);
    state = ProgramState();
    state.AppDir = root + QStringLiteral("app/");
    state.EmulatorDir = root + QStringLiteral("emu/");
    state.RomDir = root + QStringLiteral("roms/");
    state.ScreenshotDir = root + QStringLiteral("shots/");
}
