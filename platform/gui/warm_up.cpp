#include "platform/gui/warm_up.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

class FirstFrameWatch final : public QObject
{
public:
    explicit FirstFrameWatch(std::function<void()> work) : m_work(std::move(work))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstFrameWatch() override
    {
        if (m_watching && QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_watching && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            m_watching = false;
            QCoreApplication::instance()->removeEventFilter(this);
            // The rest of the frame is painted and on the screen before a zero timer fires;
            // the second lets whatever else the frame queued for then go first.
            QTimer::singleShot(0, this, [this] {
                QTimer::singleShot(0, this, [this] { std::exchange(m_work, nullptr)(); });
            });
        }
        return false;
    }

private:
    std::function<void()> m_work;
    bool m_watching = true;
};

} // namespace

WarmUp::WarmUp() = default;

WarmUp::~WarmUp()
{
    finish();
}

void WarmUp::afterFirstFrame(std::function<void()> work)
{
    m_firstFrameWatch = std::make_unique<FirstFrameWatch>(std::move(work));
}

void WarmUp::finish()
{
    m_firstFrameWatch.reset();
}
