#pragma once

#include <QString>

class GameTitles;

// The file that shows as a game's screenshot in directory (which ends with "/"): the game's
// name with ".bmp", the name SELECT IMAGE gives a picture; when there is none, the name with
// ".png", ".jpg", ".jpeg" or ".gif", as screenshot packs come; and for a clone with none of
// these, its parent's, in the same order. Letter case is ignored; a file whose name starts
// with "." is hidden and counts as missing. Empty when there is none.
QString findScreenshot(const QString& directory, const QString& game, const GameTitles& titles);
