#pragma once

#include <QString>

// Giving a game a screenshot: the picture file the user chose in the screenshot directory
// takes the game's screenshot name. The file is renamed, never converted, so a JPEG keeps its
// contents under the ".bmp" name and the picture loader recognises it by content.
namespace ScreenshotAssignment {

enum class Outcome
{
    Assigned, // the chosen file now carries the target name
    Illegal,  // the chosen file already has the target name (case ignored); nothing changed
    Failed,   // the rename could not be done; nothing changed, error says why
};

struct Result
{
    Outcome outcome = Outcome::Failed;
    QString error;
};

// Does the chosen file already have the target name, compared in capitals?
bool isTargetName(const QString& chosenName, const QString& targetName);

// Renames screenshotDir + chosenName (screenshotDir ends with "/") to screenshotDir +
// targetName. The rename replaces a file of exactly the target name in one step; only once it
// has succeeded are the other files whose name equals the target ignoring case removed, so
// that exactly one file answers to the game and a failed assignment leaves the old picture.
Result assignScreenshot(const QString& screenshotDir, const QString& chosenName,
                        const QString& targetName);

} // namespace ScreenshotAssignment
