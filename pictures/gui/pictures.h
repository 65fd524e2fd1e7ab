#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// The program's pictures. They are drawn rather than loaded, so they stay sharp at any
// scale factor and the program needs no picture files beside it.
namespace Pictures {

// A button picture by name: "play", "exit", "zip", "dir", "keys", "save-one", "save-all",
// "image", "directories", "accept", "cancel", "browse", "player1", "player2"; the directory
// list's "folder" and "folder-open".
QIcon icon(const QString& name);

// The application icon, every window's: the one the desktop entry and the metainfo name.
QIcon applicationIcon();
// The program's icon of 256 pixels, as a PNG file holds it; needs no application object.
QByteArray applicationIconPng();

// The picture shown for a game without a screenshot.
QPixmap defaultScreenshot(const QSize& size, qreal devicePixelRatio);

// The banner of the main window. Drawn as an image, so that it can be drawn on any thread.
QImage banner(const QSize& size, qreal devicePixelRatio);

} // namespace Pictures
