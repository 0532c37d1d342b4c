#include "engine/ShortcutEngine.h"

#include <QPointer>
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/ActionRunner.h"
#include "engine/CommandTable.h"
#include "engine/EngineReports.h"
#include "models/AppSettings.h"
#include "platform/Accessibility.h"
#include "platform/Console.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

using namespace Qt::StringLiterals;

namespace {

// Key down, key up, flags changed, and the mouse presses (a click ends a sequence).
constexpr quint64 kEventMask = eventMaskBit(EventType::KeyDown) | eventMaskBit(EventType::KeyUp) |
                               eventMaskBit(EventType::FlagsChanged) | eventMaskBit(EventType::LeftMouseDown) |
                               eventMaskBit(EventType::RightMouseDown) | eventMaskBit(EventType::OtherMouseDown);
constexpr double kPermissionRetryDelay = 5.0;
constexpr QStringView kConsolePrefix = u"[Engine] ";

// The breadcrumb of a key down the engine takes, and its console line.
struct KeyDownText {
    QString message;
    QString consoleLine;
};

KeyDownText makeKeyDownText(quint16 code, quint64 flags, bool inSequence) {
    const auto flag = [flags](quint64 bit) { return (flags & bit) != 0 ? u"true"_s : u"false"_s; };
    const QString message = u"keyDown keyCode="_s + QString::number(code) + u" ⌥"_s + flag(EventFlags::Option) +
                            u" ⌘"_s + flag(EventFlags::Command) + u" ⇧"_s + flag(EventFlags::Shift) + u" ⌃"_s +
                            flag(EventFlags::Control) + (inSequence ? u" state=.inAltSequence"_s : u" state=.idle"_s);
    return {message, kConsolePrefix.toString() + message};
}

// It comes on every key the engine takes, and the key, its four modifiers and the state make the whole
// text: each text of a real key (codes below 128) is made once.
KeyDownText keyDownText(quint16 code, quint64 flags, bool inSequence) {
    constexpr quint16 kCachedCodes = 128;
    if (code >= kCachedCodes) {
        return makeKeyDownText(code, flags, inSequence);
    }
    static std::vector<KeyDownText> cache(kCachedCodes * 32);
    const auto bit = [flags](quint64 mask, int shift) { return (flags & mask) != 0 ? 1 << shift : 0; };
    const int modifiers = bit(EventFlags::Option, 0) | bit(EventFlags::Command, 1) | bit(EventFlags::Shift, 2) |
                          bit(EventFlags::Control, 3);
    KeyDownText& text = cache[code * 32 + modifiers * 2 + (inSequence ? 1 : 0)];
    if (text.message.isNull()) {
        text = makeKeyDownText(code, flags, inSequence);
    }
    return text;
}

}  // namespace

// What the core reads of the moment: asked for only when a decision needs it.
class ShortcutEngine::Moment final : public Surroundings {
public:
    explicit Moment(ShortcutEngine& engine) : m_engine(engine) {}
    bool excelFrontmost() const override { return m_engine.isExcelFrontmost(); }
    double now() const override { return m_engine.m_deps.scheduler.elapsed(); }

private:
    ShortcutEngine& m_engine;
};

ShortcutEngine::ShortcutEngine(AppSettings& settings, const ShortcutEngineDependencies& dependencies, QObject* parent)
    : QObject(parent), m_settings(settings), m_deps(dependencies), m_runner(ActionRunner::create(dependencies)) {
    m_runner->setBusyHandler([this](bool) { m_core.setHolding(commandsPending()); });
    m_frontmostObservation = m_deps.workspace.observeFrontmost([this] {
        m_excelFrontmost.reset();
        m_core.focusLost();
    });
}

ShortcutEngine::~ShortcutEngine() {
    for (const auto& timer : {m_deadlineTimer, m_deferredTimer}) {
        if (timer) {
            timer->invalidate();
        }
    }
    m_runner->setBusyHandler({});
    m_runner->release();
    if (m_eventTap) {
        m_deps.events.tapEnable(m_eventTap, false);
        if (m_runLoopSource) {
            m_deps.events.removeRunLoopSource(m_runLoopSource);
        }
    }
}

void ShortcutEngine::setIsActive(bool value) {
    if (m_isActive == value) {
        return;
    }
    m_isActive = value;
    emit isActiveChanged(value);
}

void ShortcutEngine::start() {
    if (m_settings.isPaused()) {
        return;
    }
    if (m_eventTap) {
        return;
    }
    if (!m_deps.accessibility.isProcessTrusted()) {
        m_deps.console.print(u"[Engine] Accessibility not granted — retrying in 5s"_s);
        retryStartLater();
        return;
    }
    if (!m_deps.events.preflightListenEventAccess()) {
        m_deps.console.print(u"[Engine] Input Monitoring not granted — retrying in 5s"_s);
        retryStartLater();
        return;
    }
    addBreadcrumb(u"start() — Accessibility ✓  Input Monitoring ✓  creating CGEvent tap"_s);
    m_core.forgetModifiers();
    m_eventTap = m_deps.events.tapCreate(EventTapLocation::Session, EventTapPlacement::HeadInsert,
                                         EventTapOptions::Default, kEventMask, &ShortcutEngine::tapCallback, this);
    if (!m_eventTap) {
        m_deps.console.print(u"[Engine] CGEvent tap creation failed"_s);
        m_deps.reports.message(u"[ShortcutEngine] start() failed: CGEvent.tapCreate returned nil"_s);
        return;
    }
    m_runLoopSource = m_deps.events.createRunLoopSource(m_eventTap);
    if (m_runLoopSource) {
        m_deps.events.addRunLoopSource(m_runLoopSource);
    }
    m_deps.events.tapEnable(m_eventTap, true);
    m_deps.scheduler.post([self = QPointer<ShortcutEngine>(this)] {
        if (self) {
            self->setIsActive(true);
        }
    });
    m_deps.console.print(u"[Engine] Active — listening for Alt sequences and direct shortcuts in Excel"_s);
    m_deps.reports.message(u"[ShortcutEngine] CGEvent tap active — engine running"_s);
}

void ShortcutEngine::retryStartLater() {
    m_deps.scheduler.postAfter(kPermissionRetryDelay, [self = QPointer<ShortcutEngine>(this)] {
        if (self) {
            self->start();
        }
    });
}

void ShortcutEngine::stop() {
    addBreadcrumb(u"stop() called"_s);
    if (m_eventTap) {
        m_deps.events.tapEnable(m_eventTap, false);
        if (m_runLoopSource) {
            m_deps.events.removeRunLoopSource(m_runLoopSource);
        }
    }
    m_eventTap.reset();
    m_runLoopSource.reset();
    // Key ups that come while no tap exists are never seen: a code left marked would eat a later key up.
    m_core.reset();
    m_deps.scheduler.post([self = QPointer<ShortcutEngine>(this)] {
        if (self) {
            self->setIsActive(false);
        }
    });
    m_deps.console.print(u"[Engine] Stopped"_s);
}

bool ShortcutEngine::injectKey(quint16 code, quint64 flags) {
    if (m_runner->keys().injectKey(code, flags)) {
        return true;
    }
    m_deps.console.print(u"[Engine] Excel is not frontmost — dropped the rest of the action"_s);
    return false;
}

void ShortcutEngine::axMenu(const QStringList& path, Action fallback) {
    m_runner->run(CommandStep::menu(path), std::move(fallback));
}

void ShortcutEngine::axRibbonButton(const QString& title, Action fallback) {
    m_runner->run(CommandStep::ribbonButton(title), std::move(fallback));
}

// --- The tap ---

bool ShortcutEngine::isExcelFrontmost() {
    if (!m_excelFrontmost) {
        m_excelFrontmost = m_runner->keys().isExcelFrontmost();
    }
    return *m_excelFrontmost;
}

KeyboardEvent* ShortcutEngine::tapCallback(EventType type, KeyboardEvent* event, void* userInfo) {
    if (userInfo == nullptr) {
        return event;
    }
    auto* engine = static_cast<ShortcutEngine*>(userInfo);
    if (type == EventType::TapDisabledByTimeout || type == EventType::TapDisabledByUserInput) {
        if (engine->m_eventTap) {
            engine->m_deps.events.tapEnable(engine->m_eventTap, true);
        }
        engine->m_core.forgetModifiers();
        const QString cause = type == EventType::TapDisabledByTimeout ? u"timeout"_s : u"userInput"_s;
        engine->defer(Deferred::text(u"[ShortcutEngine] Tap disabled by macOS ("_s + cause + u") — re-enabled"_s));
        return nullptr;
    }
    return engine->handle(type, event);
}

KeyboardEvent* ShortcutEngine::handle(EventType type, KeyboardEvent* event) {
    if (event == nullptr) {
        return event;
    }
    const Decision decision = m_core.decide(type, *event, Moment(*this));
    if (type == EventType::KeyDown && m_diagnosticKeyCount < kDiagnosticLimit) {
        // Shows that the tap sees keys and which application is in front.
        reportDiagnosticKeyDown(decision.trace, *event);
    }
    // Keys the engine lets pass while no sequence runs are typed in any application and may be
    // passwords: their decision carries no trace, so they leave none (no breadcrumb, console line or key code).
    if (decision.trace.kind != Trace::Kind::none || decision.command || decision.rewrite || decision.hold) {
        apply(decision, *event);
    }
    if (decision.deadline && !(m_deadlineTimer && m_deadlineTimer->isValid())) {
        armDeadlineTimer(m_deps.scheduler.elapsed());
    }
    return decision.swallow ? nullptr : event;
}

void ShortcutEngine::apply(const Decision& decision, const KeyboardEvent& event) {
    trace(decision.trace, event);
    if (decision.command) {
        defer({Deferred::Kind::command, {}, {}, decision.command, 0, 0});
    }
    if (decision.hold) {
        // It waits for the commands typed before it; its key up is swallowed as it comes.
        const ChordRewrite* chord = decision.rewrite;
        defer({Deferred::Kind::heldKey,
               {},
               {},
               nullptr,
               chord ? chord->code : event.keyCode(),
               chord ? chord->flags : event.flags()});
    } else if (const ChordRewrite* chord = decision.rewrite) {
        if (chord->toExcelProcess) {
            m_runner->keys().injectToPid(chord->code, chord->flags);
        } else {
            injectKey(chord->code, chord->flags);
        }
    }
}

void ShortcutEngine::trace(const Trace& trace, const KeyboardEvent& event) {
    switch (trace.kind) {
        case Trace::Kind::none:
            return;
        case Trace::Kind::optionDown: {
            static const QString message = u"⌥ down → entering Alt sequence mode"_s;
            static const QString consoleLine = kConsolePrefix.toString() + message;
            m_deps.reports.breadcrumb(message);
            m_deps.console.print(consoleLine);
            return;
        }
        case Trace::Kind::timedOut:
            m_deps.reports.message(u"[ShortcutEngine] Sequence timed out at ["_s + trace.keys.key() + u']');
            return;
        case Trace::Kind::keyDown:
        case Trace::Kind::broken: {
            const KeyDownText text = keyDownText(event.keyCode(), event.flags(), trace.inSequence);
            m_deps.reports.breadcrumb(text.message);
            m_deps.console.print(text.consoleLine);
            if (trace.kind == Trace::Kind::broken) {
                defer({Deferred::Kind::brokenSequence, {}, trace.keys, nullptr, 0, 0});
            }
            return;
        }
    }
}

void ShortcutEngine::reportDiagnosticKeyDown(const Trace& trace, const KeyboardEvent& event) {
    const int n = ++m_diagnosticKeyCount;
    const auto front = m_deps.workspace.frontmostApplication();
    const QString app = front && front->localizedName ? *front->localizedName : u"nil"_s;
    const QString bundle = front && front->bundleIdentifier ? *front->bundleIdentifier : u"nil"_s;
    const bool told = trace.kind == Trace::Kind::keyDown || trace.kind == Trace::Kind::broken;
    const QString key = told ? u" keyCode="_s + QString::number(event.keyCode()) : QString();
    defer(Deferred::text(u"[ShortcutEngine][diag "_s + QString::number(n) + u'/' + QString::number(kDiagnosticLimit) +
                         u"] keyDown"_s + key + u" app='"_s + app + u"' bundle='"_s + bundle + u'\''));
}

// --- The deadline ---

void ShortcutEngine::armDeadlineTimer(double now) {
    // One timer, armed for the deadline it sees; a later deadline (every accepted key moves it on) is
    // found when it fires, and the timer is armed again for the rest.
    const auto deadline = m_core.deadline();
    if (!deadline) {
        return;
    }
    m_deadlineTimer =
        m_deps.scheduler.scheduleTimer(std::max(0.0, *deadline - now), false, [self = QPointer<ShortcutEngine>(this)] {
            if (self) {
                self->deadlineReached();
            }
        });
}

void ShortcutEngine::deadlineReached() {
    const double now = m_deps.scheduler.elapsed();
    trace(m_core.expire(now).trace, KeyboardEvent());
    armDeadlineTimer(now);
}

// --- Later turns ---

void ShortcutEngine::runMatchStep(const Command& command) {
    m_deps.reports.message(u"[ShortcutEngine] Sequence matched: ["_s + command.sequence + u']');
    m_deps.reports.sequenceTriggered(command.sequence);
    // The keys were swallowed; while an update is required the command neither runs nor counts.
    if (!m_deps.reports.updateRequired()) {
        m_runner->enqueue(command);
    }
}

void ShortcutEngine::defer(Deferred work) {
    // A zero-delay timer, not post(): the main loop is running the tap callback already, and posting
    // wakes it again with a system call, which would cost more than the whole decision.
    m_deferred.append(std::move(work));
    if (!m_deferredTimer || !m_deferredTimer->isValid()) {
        m_deferredTimer = m_deps.scheduler.scheduleTimer(0, false, [self = QPointer<ShortcutEngine>(this)] {
            if (self) {
                self->runDeferred();
            }
        });
    }
}

void ShortcutEngine::runDeferred() {
    const QList<Deferred> work = std::exchange(m_deferred, {});
    for (const Deferred& item : work) {
        switch (item.kind) {
            case Deferred::Kind::message:
                m_deps.reports.message(item.message);
                break;
            case Deferred::Kind::brokenSequence:
                m_deps.reports.message(u"[ShortcutEngine] Sequence broken: ["_s + item.keys.key() + u']');
                break;
            case Deferred::Kind::command:
                runMatchStep(*item.command);
                break;
            case Deferred::Kind::heldKey:
                m_runner->enqueueKey(item.code, item.flags);
                break;
        }
    }
    // The core holds keys from a completing key on; they wait only while commands do.
    m_core.setHolding(commandsPending());
}

bool ShortcutEngine::commandsPending() const {
    return m_runner->busy() || std::any_of(m_deferred.begin(), m_deferred.end(), [](const Deferred& item) {
               return item.kind == Deferred::Kind::command || item.kind == Deferred::Kind::heldKey;
           });
}

void ShortcutEngine::addBreadcrumb(const QString& message) {
    m_deps.reports.breadcrumb(message);
    m_deps.console.print(kConsolePrefix.toString() + message);
}
