/*
 * Tests, stores and lets the user correct the working directories held in the program state. The
 * loops over workingDirectories() take each field, its ini key and its failure message from one
 * table, so testing, first creation and later rewriting treat the same directories in the same
 * order. The stage functions show the dialog through the function they are given and then act on
 * what it left in the state.
 */
#include "startup/path_rules.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "common/services.h"
#include "common/working_directories.h"
#include "picker/picker_request.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/message_service.h"

#include <algorithm>

namespace PathRules {

bool passesDirectoryTest(const QString& directory)
{
    // A path such as "/roms//" can be entered, since the system ignores repeated slashes, so the
    // ending needs a test of its own.
    const bool entered = FileSystem::changeDirectory(directory);
    return entered && !directory.endsWith(QLatin1String("//"));
}

QString firstFailureMessage(const ProgramState& state)
{
    for (const WorkingDirectory& directory : workingDirectories()) {
        if (!passesDirectoryTest(state.*directory.field))
            return QString::fromLatin1(directory.failureMessage);
    }
    return {};
}

QByteArray firstConfigContents(const ProgramState& state)
{
    QString text = QLatin1Char('[') + ProgramState::pathSection() + QStringLiteral("]\r\n");
    for (const WorkingDirectory& directory : workingDirectories()) {
        text += QLatin1String(directory.iniKey) + QLatin1Char('=') + state.*directory.field +
                QStringLiteral("\r\n");
    }
    return text.toLocal8Bit();
}

void writePathKeys(ProgramState& state, Services& services)
{
    // The three keys go to the file in one write: a NEO.INI of many games is rewritten once.
    const QString file = state.configFile();
    const IniStore::WriteResult result =
        services.ini.edit(file, [&](IniDocument& document, QString& error) {
            // Every value is checked before the first one is set, so a refusal leaves the document
            // unchanged and its message names the directory at fault.
            for (const WorkingDirectory& directory : workingDirectories()) {
                const QString& value = state.*directory.field;
                if (!IniDocument::isStorableValue(value)) {
                    error = QStringLiteral("the directory %1 holds a line break").arg(value);
                    return false;
                }
            }
            for (const WorkingDirectory& directory : workingDirectories()) {
                document.setValue(ProgramState::pathSection(),
                                  QString::fromLatin1(directory.iniKey), state.*directory.field);
            }
            return true;
        });
    if (!result.written)
        services.messages.showMessage(
            QStringLiteral("%1 could not be written: %2")
                .arg(file, result.error.isEmpty() ? QStringLiteral("unknown error") : result.error),
            MessageService::Critical);
}

void runFirstRunStage(ProgramState& state, Services& services, const ShowSetupDialog& show)
{
    state.PickerCaption = PickerRequest::directoryCaption();
    show(true);
    if (state.SetupAccepted != 1)
        return;

    const QString file = state.configFile();
    QString error;
    // A line break in a value would end its line early and turn the rest into lines of
    // their own.
    const auto storable = [&state](const WorkingDirectory& directory) {
        return IniDocument::isStorableValue(state.*directory.field);
    };
    // firstConfigContents() puts the values in as they stand, so one bad value must stop the write
    // before it starts; no file is made then.
    if (!std::ranges::all_of(workingDirectories(), storable)) {
        error = QStringLiteral("a directory name holds a line break");
    } else {
        const AtomicFile::Result result = AtomicFile::write(file, firstConfigContents(state));
        // Below, an empty error stands for success, so a failed write that gives no reason gets a
        // text here and is still reported.
        if (!result.written)
            error = result.error.isEmpty() ? QStringLiteral("unknown error") : result.error;
    }
    if (!error.isEmpty())
        services.messages.showMessage(
            QStringLiteral("%1 could not be created: %2").arg(file, error),
            MessageService::Critical);
}

void runValidationStage(ProgramState& state, Services& services, const ShowSetupDialog& show)
{
    for (;;) {
        // Each round starts again at the first directory, since the dialog may have changed any of
        // them, also one that had passed.
        const QString message = firstFailureMessage(state);
        if (message.isEmpty())
            return;
        services.messages.showMessage(message, MessageService::Critical);
        show(false);
        if (state.QuitRequested)
            return;
        writePathKeys(state, services);
    }
}

bool runChangeDirectory(ProgramState& state, Services& services, const ShowSetupDialog& show,
                        const std::function<void()>& romDirChanged)
{
    // The dialog works on the state itself, so the old text is copied before it is shown.
    const QString PreviousRomDir = state.RomDir;
    state.PickerCaption = PickerRequest::directoryCaption();
    show(true);
    // This compares texts, not places: "/roms" and "/roms/" count as a change although both name
    // one directory.
    const bool changed = state.RomDir != PreviousRomDir;
    if (changed && romDirChanged)
        romDirChanged();
    writePathKeys(state, services);
    return changed;
}

} // namespace PathRules
