#pragma once

#include "common/ini_store.h"
#include "common/services.h"
#include "keys/key_name_source.h"
#include "launch/process_launcher.h"
#include "platform/message_service.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Records every message instead of showing a box.
class RecordingMessages final : public MessageService
{
public:
    struct Message
    {
        QString text;
        Style style;
    };

    void showMessage(const QString& text, Style style) override { shown.append({text, style}); }

    QStringList texts() const
    {
        QStringList result;
        for (const Message& message : shown)
            result.append(message.text);
        return result;
    }

    QList<Message> shown;
};

// Records every start instead of starting a program; fails with error when it is set.
class RecordingLauncher final : public ProcessLauncher
{
public:
    using Start = Request;

    Result startDetached(const Request& request) override
    {
        starts.append(request);
        Result result;
        result.started = error.isEmpty();
        result.error = error;
        return result;
    }

    QList<Start> starts;
    QString error;
};

// A keyboard layout of the test's own making.
class FakeKeyNames final : public KeyNameSource
{
public:
    QString keyName(int scanCode) const override { return names.value(scanCode); }

    QHash<int, QString> names;
};

// The services with recorders in place of everything a test must not really do.
struct TestServices
{
    RecordingMessages messages;
    RecordingLauncher launcher;
    FakeKeyNames keyNames;
    IniStore ini;
    Services services{messages, launcher, keyNames, ini};

    // The same recorders around another launcher: a real one, for a test that starts programs.
    Services withLauncher(ProcessLauncher& other) { return {messages, other, keyNames, ini}; }
};
