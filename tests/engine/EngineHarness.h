#pragma once

#include <QStringList>
#include <functional>
#include <memory>

#include "engine/ActionRunner.h"
#include "engine/EngineReports.h"
#include "engine/ShortcutEngine.h"
#include "models/AppSettings.h"
#include "models/SequenceRecord.h"
#include "platform/Console.h"
#include "platform/KeyCodes.h"
#include "platform/UserDefaults.h"
#include "platform/sim/ManualScheduler.h"
#include "platform/sim/SimEventServices.h"
#include "platform/sim/SimSession.h"
#include "platform/sim/SimSpreadsheet.h"

// Everything the engine does, stamped with the virtual time: "0.35 post V", "0.18 press 'Column'",
// "0.00 message [ShortcutEngine] …", "0.00 console [Engine] …", "0.00 crumb …".
class Timeline {
public:
    explicit Timeline(const ManualScheduler& clock) : m_clock(clock) {}
    void add(const QString& kind, const QString& text);
    // Entries of these kinds, in order; with `withTimes` false, without the time stamps and kinds.
    QStringList of(const QStringList& kinds, bool withTimes = true) const;
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        double time;
        QString kind;
        QString text;
    };
    const ManualScheduler& m_clock;
    QList<Entry> m_entries;
};

struct ScenarioResult {
    std::string expected;
    std::string actual;
};

// The usage the engine reported: sequence key to name (of the first use) and count.
class RecordedUsage {
public:
    QHash<QString, SequenceRecord> records() const { return m_records; }
    // Counts one use; returns the sequence's total.
    qint64 add(const QString& sequence, const QString& name);

private:
    QHash<QString, SequenceRecord> m_records;
};

// A fresh simulated session with the spreadsheet launched and frontmost, both permissions granted,
// and an engine (not started) wired to recorders that write into one timeline. Reports and console
// lines also go to `alsoReportTo` and `alsoPrintTo` when given (they must outlive the harness).
class EngineHarness {
public:
    explicit EngineHarness(bool withSpreadsheet = true, EngineReports* alsoReportTo = nullptr,
                           Console* alsoPrintTo = nullptr);
    ~EngineHarness();

    ShortcutEngine& engine() { return *m_engine; }
    // An action runner of its own, on the same session and recorders, for runs outside the table.
    ActionRunner& runner() { return *m_runner; }
    // Releases the engine and the runner.
    void releaseEngine();
    void startEngine();  // start() and let isActive settle
    // The engine's tap callback, as the event services call it.
    KeyboardEvent* callback(EventType type, KeyboardEvent* event, void* userInfo);
    bool inSequence() const { return m_engine->core().inSequence(); }
    // Codes whose key up the engine will swallow.
    QSet<qint64> suppressed() const;

    // Types a key the way the hardware would, through the session's taps. True when it reached the app.
    bool down(quint16 code, quint64 flags = 0) { return session.keyDown(code, flags); }
    bool repeat(quint16 code, quint64 flags = 0) { return session.keyDown(code, flags, true); }
    bool up(quint16 code, quint64 flags = 0) { return session.keyUp(code, flags); }
    bool flags(quint64 flags) { return session.flagsChanged(flags); }
    // ⌥ down, each key down and up with ⌥ held, ⌥ up; then `settle` seconds of virtual time.
    void typeAltSequence(const QList<quint16>& keys, double settle = 3.0);
    void advance(double seconds) { scheduler.advance(seconds); }
    // The system turns the engine's tap off, `unseen` happens meanwhile, then the notice comes.
    void whileTapDisabledBySystem(const std::function<void()>& unseen);
    // The engine is stopped, `unseen` happens meanwhile, then it is started again.
    void whilePaused(const std::function<void()>& unseen);

    QStringList messages() const { return timeline.of({QStringLiteral("message")}, false); }
    QStringList console() const { return timeline.of({QStringLiteral("console")}, false); }
    QStringList crumbs() const { return timeline.of({QStringLiteral("crumb")}, false); }
    QStringList posts() const { return timeline.of({QStringLiteral("post")}, false); }
    // The `count` analytics events sent, each summed up, sorted:
    // "shortcut_triggered sequence=4,11,0", "shortcut_used shortcut_name=All Borders total_uses=1".
    QStringList analyticsEvents(int count) const;

    // Types a scenario on virtual time, one event per line: "<time> <down|repeat|up|flags> <chord> <pass|swallow>",
    // e.g. "0.10 down ⌥H swallow", "0.40 flags - pass" ("-" for no modifier, "⇪" for Caps Lock), "repeat"
    // for an auto-repeated key down; "#" starts a comment.
    // Gives the expected and the actual decisions in the same form, for EXPECT_EQ to show the diff.
    ScenarioResult runScenario(const QString& script);

    ManualScheduler scheduler;
    Timeline timeline{scheduler};
    SimSession session;
    std::shared_ptr<SimSpreadsheet> excel;
    UserDefaults defaults;
    AppSettings settings{defaults};
    RecordedUsage usage;
    // While set, completed sequences neither run nor count.
    bool updateRequired = false;

private:
    class TimedConsole;
    class TimedReports;
    class TimedEvents;
    class TimedAccessibility;
    std::unique_ptr<TimedConsole> m_console;
    std::unique_ptr<TimedReports> m_reports;
    std::unique_ptr<TimedEvents> m_events;
    std::unique_ptr<TimedAccessibility> m_accessibility;
    std::shared_ptr<ActionRunner> m_runner;
    std::unique_ptr<ShortcutEngine> m_engine;
};

// Key codes used by the tests.
namespace Keys = KeyCode;
inline constexpr quint64 kOpt = EventFlags::Option;
inline constexpr quint64 kCmd = EventFlags::Command;
inline constexpr quint64 kCtrl = EventFlags::Control;
inline constexpr quint64 kShift = EventFlags::Shift;
