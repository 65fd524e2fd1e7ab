#include "startup/path_rules.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "common/services.h"
#include "picker/picker_request.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/message_service.h"

#include <utility>

namespace PathRules {

bool passesDirectoryTest(const QString& directory)
{
    const bool entered = FileSystem::changeDirectory(directory);
    return entered && !directory.endsWith(QLatin1String("//"));
}

QString firstFailureMessage(const ProgramState& state)
{
    if (!passesDirectoryTest(state.EmulatorDir))
        return QStringLiteral("Path emulator is wrong");
    if (!passesDirectoryTest(state.RomDir))
        return QStringLiteral("Path roms is wrong");
    if (!passesDirectoryTest(state.ScreenshotDir))
        return QStringLiteral("Path screenshots is wrong");
    return {};
}

QByteArray firstConfigContents(const ProgramState& state)
{
    const QString text = QStringLiteral("[Path]\r\nNeoGeo=") + state.EmulatorDir +
                         QStringLiteral("\r\nRoms=") + state.RomDir + QStringLiteral("\r\nBmp=") +
                         state.ScreenshotDir + QStringLiteral("\r\n");
    return text.toLocal8Bit();
}

void writePathKeys(ProgramState& state, Services& services)
{
    // The three keys go to the file in one write: a NEO.INI of many games is rewritten once.
    const QString file = state.configFile();
    const std::pair<const char*, const QString*> keys[] = {
        {"NeoGeo", &state.EmulatorDir}, {"Roms", &state.RomDir}, {"Bmp", &state.ScreenshotDir}};
    const IniStore::WriteResult result =
        services.ini.edit(file, [&](IniDocument& document, QString& error) {
            for (const auto& [key, value] : keys) {
                if (!IniDocument::isStorableValue(*value)) {
                    error = QStringLiteral("the directory %1 holds a line break").arg(*value);
                    return false;
                }
            }
            for (const auto& [key, value] : keys)
                document.setValue(ProgramState::pathSection(), QString::fromLatin1(key), *value);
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
    if (!IniDocument::isStorableValue(state.EmulatorDir) ||
        !IniDocument::isStorableValue(state.RomDir) ||
        !IniDocument::isStorableValue(state.ScreenshotDir)) {
        error = QStringLiteral("a directory name holds a line break");
    } else {
        const AtomicFile::Result result = AtomicFile::write(file, firstConfigContents(state));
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
    const QString PreviousRomDir = state.RomDir;
    state.PickerCaption = PickerRequest::directoryCaption();
    show(true);
    const bool changed = state.RomDir != PreviousRomDir;
    if (changed && romDirChanged)
        romDirChanged();
    writePathKeys(state, services);
    return changed;
}

} // namespace PathRules
