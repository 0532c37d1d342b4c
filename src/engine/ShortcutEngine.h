#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "engine/DecisionCore.h"
#include "engine/ShortcutEngineDependencies.h"
#include "platform/EventServices.h"

class ActionRunner;
class AppSettings;
class Timer;

// The keyboard engine: one session event tap that decides for every key event whether it passes or
// is swallowed, the Windows Alt key-tip sequences and Ctrl chords while Excel is frontmost, and the
// commands carried out for the matched sequences.
//
// The decisions are the DecisionCore's; this class is the glue around it: the tap and its
// re-enabling, the permission retry, one timer for the core's deadline, the traces and reports, and
// the action runner. Main thread only. The tap callback decides synchronously; reports and commands
// run on later turns of the main queue and hold the engine weakly.
class ShortcutEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)

public:
    using Action = std::function<void()>;

    // Installs no tap.
    ShortcutEngine(AppSettings& settings, const ShortcutEngineDependencies& dependencies, QObject* parent = nullptr);
    // Removes a tap that is still installed: its callback must never see a dead engine.
    ~ShortcutEngine() override;

    bool isActive() const { return m_isActive; }
    // The state of the decisions, read-only.
    const DecisionCore& core() const { return m_core; }

    void start();
    void stop();

    // Posts one key press to the session. While Excel is not frontmost nothing is posted and false is
    // returned.
    bool injectKey(quint16 code, quint64 flags);
    void axMenu(const QStringList& path, Action fallback = {});
    void axRibbonButton(const QString& title, Action fallback = {});

    static constexpr const char* kExcelBundleIdentifier = "com.microsoft.Excel";

signals:
    void isActiveChanged(bool isActive);

private:
    class Moment;
    // Work the tap callback leaves for a later turn, in the order it came. Texts are made then too.
    struct Deferred {
        enum class Kind { message, brokenSequence, command, heldKey };
        Kind kind = Kind::message;
        QString message;
        KeySequence keys;                  // brokenSequence
        const Command* command = nullptr;  // command
        quint16 code = 0;                  // heldKey: what goes to Excel after the commands before it
        quint64 flags = 0;

        static Deferred text(QString message) { return {Kind::message, std::move(message), {}, nullptr, 0, 0}; }
    };

    void setIsActive(bool value);
    void retryStartLater();

    static KeyboardEvent* tapCallback(EventType type, KeyboardEvent* event, void* userInfo);
    KeyboardEvent* handle(EventType type, KeyboardEvent* event);
    // Known from the last change of the front application on.
    bool isExcelFrontmost();
    void apply(const Decision& decision, const KeyboardEvent& event);
    // Tells what a decision on `event` left to tell.
    void trace(const Trace& trace, const KeyboardEvent& event);
    // The first key downs are reported; the key code only of keys the engine acts on.
    void reportDiagnosticKeyDown(const Trace& trace, const KeyboardEvent& event);
    void armDeadlineTimer(double now);
    void deadlineReached();
    void runMatchStep(const Command& command);

    void defer(Deferred work);
    void runDeferred();
    // Commands run or wait, or a matched one is yet to be handed to the runner.
    bool commandsPending() const;
    void addBreadcrumb(const QString& message);

    bool m_isActive = false;
    AppSettings& m_settings;
    ShortcutEngineDependencies m_deps;
    EventTap m_eventTap;
    RunLoopSource m_runLoopSource;
    DecisionCore m_core;
    std::shared_ptr<Timer> m_deadlineTimer;  // armed while a deadline may be pending; re-armed when it fires early
    std::shared_ptr<ActionRunner> m_runner;
    std::shared_ptr<void> m_frontmostObservation;
    std::optional<bool> m_excelFrontmost;  // forgotten whenever the front changes
    QList<Deferred> m_deferred;
    std::shared_ptr<Timer> m_deferredTimer;
    int m_diagnosticKeyCount = 0;
    static constexpr int kDiagnosticLimit = 5;
};
