#pragma once

#include <QString>

#include <functional>

struct ProgramState;
struct Services;

// The program's entry: fixes AppDir, offers to create NEO.INI when it is missing, reads and
// checks the three directories, then shows the main window until it is closed.
class StartUp
{
public:
    // The first-run and validation stages, replaceable so tests can drive the sequence.
    struct Stages
    {
        std::function<void(ProgramState&, Services&)> createConfig;
        std::function<void(ProgramState&, Services&)> validatePaths;
    };

    // Runs the whole program with the real services; returns the process's exit code.
    static int run();

    // The sequence up to the main window: AppDir from applicationDir, the first-run stage when
    // NEO.INI is missing, the three directories read and normalised, the validation stage.
    // The program is to end without its main window when QuitRequested is set afterwards.
    static void prepare(ProgramState& state, Services& services, const QString& applicationDir,
                        const Stages& stages);

    static Stages realStages();
};
