#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// exec() blocks the test until the dialog closes, so the dialog is answered from inside its
// own event loop: a timer waits for it to become the active modal window and then runs the
// action once. The action must close the dialog on every path (no QVERIFY inside it), or
// exec() never returns. After a few seconds without the dialog the timer gives up.
template <typename Dialog>
void whenModalShown(QObject* context, std::function<void(Dialog*)> action)
{
    auto* timer = new QTimer(context);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, context, [timer, clock, action] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (clock->elapsed() > 5000) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}
