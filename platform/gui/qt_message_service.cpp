/*
 * Turns a message into a modal QMessageBox over the active window and blocks until it is closed.
 */
#include "platform/gui/qt_message_service.h"

#include <QApplication>
#include <QMessageBox>

void QtMessageService::showMessage(const QString& text, Style style)
{
    QMessageBox box(style == Critical ? QMessageBox::Critical : QMessageBox::Information,
                    messageTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
