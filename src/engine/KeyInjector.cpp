#include "engine/KeyInjector.h"

#include "engine/EngineReports.h"
#include "platform/EventServices.h"
#include "platform/Workspace.h"

using namespace Qt::StringLiterals;

bool KeyInjector::isExcel(const QString& bundleIdentifier) {
    return bundleIdentifier == QLatin1String(kExcelBundleIdentifier);
}

bool KeyInjector::isExcelFrontmost() const {
    const auto front = m_workspace.frontmostApplication();
    return front && front->bundleIdentifier && isExcel(*front->bundleIdentifier);
}

bool KeyInjector::injectKey(quint16 code, quint64 flags) {
    if (!isExcelFrontmost()) {
        return false;
    }
    const EventSource source = m_events.createEventSource(EventSourceStateID::HIDSystem);
    const KeyboardEventRef down = source ? m_events.createKeyboardEvent(source, code, true) : nullptr;
    const KeyboardEventRef up = source ? m_events.createKeyboardEvent(source, code, false) : nullptr;
    if (!source || !down || !up) {
        // Never post half a key press.
        m_reports.message(u"[ShortcutEngine] injectKey: event creation failed keyCode="_s + QString::number(code));
        return true;
    }
    // The given mask replaces whatever modifiers the user still holds.
    down->setFlags(flags);
    up->setFlags(flags);
    // Posted after the session tap, so the engine never sees its own keys.
    m_events.post(EventTapLocation::AnnotatedSession, down);
    m_events.post(EventTapLocation::AnnotatedSession, up);
    return true;
}

void KeyInjector::injectToPid(quint16 code, quint64 flags) {
    std::optional<qint32> pid;
    for (const RunningApplication& app : m_workspace.runningApplications()) {
        if (app.bundleIdentifier && isExcel(*app.bundleIdentifier)) {
            pid = app.processIdentifier;
            break;
        }
    }
    if (!pid) {
        return;
    }
    const EventSource source = m_events.createEventSource(EventSourceStateID::HIDSystem);
    if (!source) {
        return;
    }
    for (const bool keyDown : {true, false}) {
        if (const KeyboardEventRef event = m_events.createKeyboardEvent(source, code, keyDown)) {
            event->setFlags(flags);
            m_events.postToPid(*pid, event);
        }
    }
}
