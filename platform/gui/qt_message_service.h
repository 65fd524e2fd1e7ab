#pragma once

#include "platform/message_service.h"

class QWidget;

// Shows messages in a QMessageBox titled "!!WARNING!!" with one OK button.
class QtMessageService final : public MessageService
{
public:
    void showMessage(const QString& text, Style style) override;
};
