#include "platform/qt/widgets/QtKeyMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

class QtKeyMonitor::Monitor final : public KeyMonitorHandle {
public:
    Monitor(quint64 mask, Handler handler) : mask(mask), handler(std::move(handler)) {}
    quint64 mask;
    Handler handler;
    bool active = true;
};

QtKeyMonitor::QtKeyMonitor(QObject* parent) : QObject(parent) {
    // Keys released while another window (or application) has the keyboard go unseen here.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::focusWindowChanged, this, [this] { m_keyboard.reset(); });
    }
}

QtKeyMonitor::~QtKeyMonitor() {
    setFilterInstalled(false);
}

KeyMonitorToken QtKeyMonitor::addLocalMonitor(quint64 mask, Handler handler) {
    auto monitor = std::make_shared<Monitor>(mask, std::move(handler));
    m_monitors.append(monitor);
    setFilterInstalled(true);
    return monitor;
}

void QtKeyMonitor::removeMonitor(const KeyMonitorToken& token) {
    for (qsizetype i = 0; i < m_monitors.size(); ++i) {
        if (m_monitors[i] == token) {
            m_monitors[i]->active = false;
            m_monitors.removeAt(i);
            break;
        }
    }
    if (m_monitors.isEmpty()) {
        setFilterInstalled(false);
    }
}

void QtKeyMonitor::setFilterInstalled(bool installed) {
    QCoreApplication* app = QCoreApplication::instance();
    if (installed == m_filterInstalled || app == nullptr) {
        return;
    }
    if (installed) {
        app->installEventFilter(this);
    } else {
        app->removeEventFilter(this);
    }
    m_filterInstalled = installed;
}

namespace {

bool isForeignApplicationWindow(QObject* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            return widget->property(QtKeyMonitor::kForeignApplicationProperty).toBool();
        }
    }
    return false;
}

}  // namespace

bool QtKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A key event travels window → focus widget → its parents; only the window's copy counts, so
    // each key is seen exactly once.
    if (watched != nullptr && watched->isWindowType() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        !isForeignApplicationWindow(watched)) {
        for (const LocalKeyEvent& out : m_keyboard.translate(*static_cast<QKeyEvent*>(event))) {
            dispatch(out);
        }
    }
    return false;  // observe only: the event is always delivered
}

void QtKeyMonitor::dispatch(const LocalKeyEvent& event) {
    const quint64 bit = eventMaskBit(event.type);
    // A handler may add or remove monitors; walk a snapshot and skip the ones removed meanwhile.
    const QList<std::shared_ptr<Monitor>> snapshot = m_monitors;
    for (const auto& monitor : snapshot) {
        if (monitor->active && (monitor->mask & bit) != 0 && monitor->handler) {
            monitor->handler(event);
        }
    }
}
