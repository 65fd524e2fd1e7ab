#pragma once

#include "pad/pad_action.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class PadProcess;

// Drives the windows with the pads. Watches for the first frame of the program's first window
// and only then reads the switch and starts the pad helper, so that the pads cost the first
// paint nothing. Each action goes to the active window of the program, if one is active and
// no pop-up is open: to its own PadWindow::padPressed, else to the dialogs' navigation.
class PadNavigator : public QObject
{
    Q_OBJECT
public:
    // settingsFolder gives, once the first frame is painted, the folder of NEO.INI (ending
    // with "/"); gamepadSetting the value of the key Gamepad there (empty when absent).
    struct Settings
    {
        std::function<QString()> settingsFolder;
        std::function<QString()> gamepadSetting;
    };

    explicit PadNavigator(Settings settings, QObject* parent = nullptr);
    ~PadNavigator() override;

    // The helper's process id while it runs, 0 otherwise.
    qint64 helperProcessId() const;

    // Hands one action to the active window, as a press of a pad does.
    static void dispatch(PadAction action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();

    Settings m_settings;
    bool m_watching = true;
    std::unique_ptr<PadProcess> m_process;
};
