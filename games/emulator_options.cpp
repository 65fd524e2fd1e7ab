/*
 * Keeps the emulator options in one table and works everything else out from it: the checks on
 * stored values, the defaults for a new file and the command line. Each row points to its field in
 * EmulatorOptions, so the loops here reach the values without naming an option. The table is in
 * one order and the command line in another, so the arguments are built through a second list of
 * pointers, sorted by commandLineOrder.
 */
#include "games/emulator_options.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// A greyed box (2) adds nothing, just like a clear one.
QString ifTicked(int value, const char* fragment)
{
    return value == 1 ? QString::fromLatin1(fragment) : QString();
}

QStringList itemsOf(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

const std::vector<EmulatorOption>& table()
{
    // Built on the first call and never changed after: the spans and the sorted pointers handed
    // out below point into it.
    static const std::vector<EmulatorOption> options{
        {.control = "ComboVideo",
         .key = "VideoMode",
         .wholeSectionKey = "VideoMode",
         .field = &EmulatorOptions::videoMode,
         .items = itemsOf({"Default", "VGA", "Mode X"}),
         .fragment =
             [](int value) {
                 return value == 1   ? QStringLiteral("-vga")
                        : value == 2 ? QStringLiteral("-modex")
                                     : QString();
             },
         .commandLineOrder = 0},
        {.control = "CheckVsync",
         .key = "VSync",
         .wholeSectionKey = "Vsync",
         .field = &EmulatorOptions::vsync,
         .items = {},
         .fragment = [](int value) { return ifTicked(value, "-v"); },
         .commandLineOrder = 3},
        {.control = "ComboLines",
         .key = "ScanLines",
         .wholeSectionKey = "ScanLines",
         .field = &EmulatorOptions::scanLines,
         .items = itemsOf({"None", "Normal", "25% Thinner", "50% Thinner", "Double Pixel"}),
         .fragment =
             [](int value) {
                 static const std::array<QString, 5> fragments{
                     QString(), QStringLiteral("-s"), QStringLiteral("-s25"),
                     QStringLiteral("-s50"), QStringLiteral("-s100")};
                 // The range is checked while the value is still signed: -1 (nothing selected)
                 // cast to size_t would index far past the array.
                 return value > 0 && value < int(fragments.size()) ? fragments[size_t(value)]
                                                                   : QString();
             },
         .commandLineOrder = 2},
        {.control = "ComboFrame",
         .key = "FrameSkip",
         .wholeSectionKey = "FrameSkip",
         .field = &EmulatorOptions::frameSkip,
         .items = itemsOf({"Default", "One", "Two", "Three", "Four"}),
         .fragment =
             [](int value) {
                 // The index is itself the number of frames, so 3 gives "-f3"; 0 and -1 give
                 // nothing.
                 return value > 0 ? QStringLiteral("-f") + QString::number(value) : QString();
             },
         .commandLineOrder = 1},
        {.control = "CheckJoy",
         .key = "ForceJoy",
         .wholeSectionKey = "ForceJoy",
         .field = &EmulatorOptions::forceJoy,
         .items = {},
         .fragment = [](int value) { return ifTicked(value, "-j"); },
         .commandLineOrder = 4},
        {.control = "CheckSkip",
         .key = "SkipAnalyse",
         .wholeSectionKey = "SkipAnalyse",
         .field = &EmulatorOptions::skipAnalyse,
         .items = {},
         .fragment = [](int value) { return ifTicked(value, "-noanalyse"); },
         .commandLineOrder = 5},
    };
    return options;
}

} // namespace

int EmulatorOption::controlValue(int stored) const
{
    // In a list of three items, -1 to 2 pass and 3 becomes -1.
    if (isList())
        return stored >= -1 && stored < items.size() ? stored : -1;
    return stored >= 0 && stored <= 2 ? stored : 0;
}

std::span<const EmulatorOption> emulatorOptions()
{
    return table();
}

EmulatorOptions newIniDefaults()
{
    EmulatorOptions options;
    // The lists need this, as a fresh EmulatorOptions has them at -1.
    for (const EmulatorOption& option : table())
        options.*option.field = 0;
    return options;
}

QStringList emulatorOptionArguments(const EmulatorOptions& options)
{
    static const std::vector<const EmulatorOption*> inCommandLineOrder = [] {
        std::vector<const EmulatorOption*> ordered;
        for (const EmulatorOption& option : table())
            ordered.push_back(&option);
        // The order numbers are all different, so the unstable sort has just one result: frame
        // skip, fourth in the table, comes second here.
        std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
            return a->commandLineOrder < b->commandLineOrder;
        });
        return ordered;
    }();
    QStringList arguments;
    for (const EmulatorOption* option : inCommandLineOrder) {
        const QString fragment = option->fragment(options.*option->field);
        // An empty fragment would reach the emulator as an empty argument, and leave a doubled or
        // stray blank in the joined text.
        if (!fragment.isEmpty())
            arguments.append(fragment);
    }
    return arguments;
}

// With videoMode 1, frameSkip 2, vsync 1 and the rest 0, this gives "-vga -f2 -v".
QString BuildEmulatorOptions(const EmulatorOptions& options)
{
    return emulatorOptionArguments(options).join(QLatin1Char(' '));
}
