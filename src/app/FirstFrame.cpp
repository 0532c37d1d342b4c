#include "app/FirstFrame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <utility>

#include "platform/Scheduler.h"

namespace {

// Goes with the window it watches.
class ExposeWatch final : public QObject {
public:
    ExposeWatch(QWindow* window, std::function<void()> exposed) : QObject(window), m_exposed(std::move(exposed)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            deleteLater();
            m_exposed();
        }
        return false;
    }

private:
    std::function<void()> m_exposed;
};

}  // namespace

void FirstFrame::then(QWidget* window, Scheduler& scheduler, double timeout, std::function<void()> work) {
    auto pending = std::make_shared<std::function<void()>>(std::move(work));
    auto once = [pending] {
        if (*pending) {
            const std::function<void()> run = std::exchange(*pending, {});
            run();
        }
    };
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle || handle->isExposed()) {
        scheduler.post(once);
        return;
    }
    // The window draws that frame while the expose event is delivered; the work follows it.
    new ExposeWatch(handle, [&scheduler, once] { scheduler.post(once); });
    scheduler.postAfter(timeout, once);
}
