#pragma once

#include "platform/settings_folder.h"

#include <QString>

#include <functional>

struct ProgramState;
struct Services;

// The start of the program up to its main window: fixes AppDir, offers to create NEO.INI when
// it is missing, reads and checks the three directories. app/main.cpp then shows the main
// window until it is closed.
class StartUp
{
public:
    // The first-run and validation stages, replaceable so tests can drive the sequence.
    struct Stages
    {
        std::function<void(ProgramState&, Services&)> createConfig;
        std::function<void(ProgramState&, Services&)> validatePaths;
    };

    // The sequence up to the main window: AppDir from applicationDir (or the user's settings
    // folder when the program's folder neither holds NEO.INI nor takes new files), the
    // first-run stage when NEO.INI is missing, the three directories read and normalised, the
    // validation stage. Without user, the user's folder comes from this process's environment.
    // The program is to end without its main window when QuitRequested is set afterwards.
    static void prepare(ProgramState& state, Services& services, const QString& applicationDir,
                        const Stages& stages);
    static void prepare(ProgramState& state, Services& services, const QString& applicationDir,
                        const Stages& stages, const SettingsFolder::UserEnvironment& user);

    static Stages realStages();
};
