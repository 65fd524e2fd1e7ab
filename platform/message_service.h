#pragma once

#include <QString>

// Every message the program shows goes through this interface, so tests can record what
// would have been shown instead of blocking on a modal box.
class MessageService
{
public:
    enum Style
    {
        Critical = 16,    // critical icon, OK button
        Information = 64, // information icon, OK button
    };

    virtual ~MessageService() = default;

    // Shows text in a box titled messageTitle() and waits until the user has closed it.
    virtual void showMessage(const QString& text, Style style) = 0;

    static QString messageTitle() { return QStringLiteral("!!WARNING!!"); }
};
