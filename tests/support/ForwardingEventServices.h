#pragma once

#include "platform/EventServices.h"

// Event services that hand every call to other ones and note the callback of the last tap made, so
// that a test can call it as the event services do. Subclasses watch the calls they override.
class ForwardingEventServices : public EventServices {
public:
    explicit ForwardingEventServices(EventServices& inner) : m_inner(inner) {}

    bool preflightListenEventAccess() const override { return m_inner.preflightListenEventAccess(); }
    EventTap tapCreate(EventTapLocation location, EventTapPlacement placement, EventTapOptions options, quint64 mask,
                       EventTapCallback callback, void* userInfo) override {
        tapCallback = callback;
        return m_inner.tapCreate(location, placement, options, mask, callback, userInfo);
    }
    void tapEnable(const EventTap& tap, bool enable) override { m_inner.tapEnable(tap, enable); }
    bool tapIsEnabled(const EventTap& tap) const override { return m_inner.tapIsEnabled(tap); }
    RunLoopSource createRunLoopSource(const EventTap& tap) override { return m_inner.createRunLoopSource(tap); }
    void addRunLoopSource(const RunLoopSource& source) override { m_inner.addRunLoopSource(source); }
    void removeRunLoopSource(const RunLoopSource& source) override { m_inner.removeRunLoopSource(source); }
    EventSource createEventSource(EventSourceStateID state) override { return m_inner.createEventSource(state); }
    KeyboardEventRef createKeyboardEvent(const EventSource& source, quint16 keyCode, bool keyDown) override {
        return m_inner.createKeyboardEvent(source, keyCode, keyDown);
    }
    void post(EventTapLocation location, const KeyboardEventRef& event) override { m_inner.post(location, event); }
    void postToPid(qint32 pid, const KeyboardEventRef& event) override { m_inner.postToPid(pid, event); }

    EventTapCallback tapCallback = nullptr;

private:
    EventServices& m_inner;
};
