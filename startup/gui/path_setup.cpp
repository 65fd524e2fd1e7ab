/*
 * Gives the path rules a callback that opens FormSetup, so that they decide when the dialog
 * appears and learn its outcome through the shared state, as the callback returns nothing.
 */
#include "startup/gui/path_setup.h"

#include "startup/gui/form_setup.h"
#include "startup/path_rules.h"

namespace {

PathRules::ShowSetupDialog setupDialog(ProgramState& state, Services& services, QWidget* parent)
{
    // Holds state and services by reference, so the callback must not outlive them; the rules may
    // call it repeatedly.
    return [&state, &services, parent](bool cancelAllowed) {
        FormSetup dialog(state, services, parent);
        dialog.setCancelEnabled(cancelAllowed);
        dialog.exec();
    };
}

} // namespace

void CreateConfig(ProgramState& state, Services& services)
{
    PathRules::runFirstRunStage(state, services, setupDialog(state, services, nullptr));
}

void ValidatePaths(ProgramState& state, Services& services)
{
    PathRules::runValidationStage(state, services, setupDialog(state, services, nullptr));
}

bool runPathSetup(ProgramState& state, Services& services, QWidget* parent,
                  const std::function<void()>& romDirChanged)
{
    return PathRules::runChangeDirectory(state, services, setupDialog(state, services, parent),
                                         romDirChanged);
}
