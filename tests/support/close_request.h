#pragma once

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

// What the window manager's close request (WM_DELETE_WINDOW on X11) becomes inside Qt: a close
// event for the widget's native window, which Qt hands to the widget as a spontaneous close.
// Returns whether the window agreed to close.
inline bool sendCloseRequest(QWidget* window)
{
    window->winId(); // the native window the request is addressed to
    QCloseEvent event;
    QCoreApplication::sendEvent(window->windowHandle(), &event);
    return event.isAccepted();
}
