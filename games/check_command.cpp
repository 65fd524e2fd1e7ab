/*
 * Runs the check from the command line, with results going to out, complaints to err and the
 * outcome into the exit code. The whole ROM folder is checked even when sets are named; the names
 * then pick from the finished reports. A named set without an archive gets a second look, in case
 * its parent's archive is there to check it against.
 */
#include "games/check_command.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "games/game_list.h"
#include "games/game_titles.h"
#include "games/set_check.h"
#include "launch/emulator.h"
#include "platform/file_system.h"
#include "startup/command_settings.h"

namespace CheckCommand {
namespace {

// Adds no line break, so each text brings its own.
void print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
}

} // namespace

int run(const QStringList& sets, IniStore& ini, const QString& applicationDir, std::FILE* out,
        std::FILE* err)
{
    ProgramState state;
    const QString wrong =
        CommandSettings::read(state, ini, applicationDir, CommandSettings::Needs::RomFolder);
    if (!wrong.isEmpty()) {
        print(err, QStringLiteral("vantrel: %1\n").arg(wrong));
        return 2;
    }
    // Tells a folder that cannot be read from one without archives, which goes on and prints only
    // the counts.
    bool listed = false;
    const QStringList archives =
        FileSystem::listFiles(state.RomDir, Emulator::romPattern(), &listed);
    if (!listed) {
        print(err,
              QStringLiteral("vantrel: the ROM folder %1 cannot be read.\n").arg(state.RomDir));
        return 2;
    }
    SetCheck::CheckOptions options;
    options.romDirectory = state.RomDir;
    options.namedDat = ini.ReadIniValue(ProgramState::pathSection(), TitleSettings::titlesKey(),
                                        state.configFile());
    options.keptFile = SetCheck::defaultKeptFile();

    const SetCheck::CheckResult checked = SetCheck::checkFolder(options, archives);
    // These failures are only printed; they do not change the exit code.
    for (const QString& failure : checked.datFailures)
        print(err, QStringLiteral("vantrel: %1\n").arg(failure));

    QList<SetCheck::SetReport> shown;
    QStringList missing;
    if (sets.isEmpty()) {
        shown = checked.reports;
    } else {
        // The index found in archives is used in checked.reports, so the reports must be in the
        // order of archives. If two archives give the same name, the later one wins.
        QHash<QString, qsizetype> bySet;
        for (qsizetype index = 0; index < archives.size(); ++index)
            bySet.insert(gameNameFromArchive(archives.at(index)), index);
        QStringList merged; // named sets without an archive, perhaps held in their parent's
        for (const QString& set : sets) {
            const auto it = bySet.constFind(gameNameFromArchive(set));
            if (it != bySet.cend())
                shown.append(checked.reports.at(it.value()));
            else
                merged.append(set);
        }
        // The reference and all the directories are read here only when a name needs them.
        if (!merged.isEmpty()) {
            QStringList unused;
            const SetCheck::Reference reference =
                SetCheck::Reference::read(options.romDirectory, options.namedDat, &unused);
            SetCheck::Directories directories;
            for (qsizetype index = 0; index < archives.size(); ++index)
                directories.insert(
                    archives.at(index),
                    SetCheck::readDirectory(options.romDirectory + archives.at(index)));
            for (const QString& set : std::as_const(merged)) {
                const SetCheck::SetFacts* facts = reference.find(gameNameFromArchive(set));
                // If "b" is a clone of "a" and only a's archive exists, "b" is checked as "b.zip"
                // though no such file is there. A set that is unknown, has no parent or lacks the
                // parent's archive counts as missing.
                if (facts && !facts->cloneOf.isEmpty() && directories.findSet(facts->cloneOf))
                    shown.append(SetCheck::checkSet(reference, directories,
                                                    facts->name + QLatin1String(".zip")));
                else
                    missing.append(set);
            }
        }
    }
    // Stays true when nothing is shown, so an empty folder gives 0.
    bool allPlay = true;
    for (const SetCheck::SetReport& report : std::as_const(shown)) {
        print(out, SetCheck::reportText(report));
        allPlay = allPlay && SetCheck::playable(report.verdict);
    }
    print(out, SetCheck::countsText(shown) + QLatin1Char('\n'));
    // Flushed before err is written to, so the reports come first when both go to one terminal.
    std::fflush(out);
    for (const QString& set : std::as_const(missing))
        print(err, QStringLiteral("vantrel: %1: no such set in %2\n").arg(set, state.RomDir));
    // A missing set outweighs a bad one: 2 is returned whatever the verdicts were.
    if (!missing.isEmpty())
        return 2;
    return allPlay ? 0 : 1;
}

} // namespace CheckCommand
