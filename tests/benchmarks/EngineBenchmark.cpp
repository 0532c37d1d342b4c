// How long the engine's tap takes to decide a key down, next to a tap that only passes events
// through. Each measured batch is four key downs; whatever comes before and after them (the Option
// press, the key ups) is not timed.
//
// - pass_through: the least a tap does (read the key code and flags, hand the event back);
// - idle_other_app: text typed in another application while no sequence runs, nearly every key of
//   the session;
// - in_sequence: keys typed into a running sequence in Excel (H, O, C: prefixes; X: breaks it);
// - in_sequence_core: the same on the virtual-time scheduler, leaving mostly the engine's own work;
// - console_discarded, console_to_file: keys typed into a running sequence through the session with
//   the event loop turning after every batch, as it does between keys in the application, once with
//   a console that discards its lines and once with the application's own (standard output, here a
//   file), which writes on those turns.
// The engine is wired as the application wires it: the Qt scheduler (a one-shot timer re-armed per
// accepted key) and breadcrumbs kept with a time stamp, as the envelope reporter keeps them. Unless
// said otherwise the console discards its lines.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>

#include <unistd.h>

#include "app/AppEngineReports.h"
#include "engine/ShortcutEngine.h"
#include "models/AppSettings.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/CrashReporting.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtScheduler.h"
#include "platform/sim/ManualScheduler.h"
#include "platform/sim/SimSession.h"
#include "platform/sim/SimUpdater.h"
#include "services/PostHogService.h"
#include "services/SentryBridge.h"
#include "services/UpdaterService.h"
#include "services/UsageStore.h"
#include "support/ForwardingEventServices.h"

namespace {

class DiscardingConsole final : public Console {
public:
    void print(const QString&) override {}
};

// Where the keys go and which scheduler the engine runs on.
enum class Setup { Product, OtherApp, Core };

// Keeps the last hundred breadcrumbs with their time, as the envelope reporter does; sends nothing.
class BoundedCrashReporter final : public CrashReporting {
public:
    explicit BoundedCrashReporter(Clock& clock) : m_clock(clock) {}
    void start(const CrashReportingOptions&) override {}
    std::optional<QString> captureMessage(const QString&) override {
        ++m_messages;
        return QStringLiteral("0123456789abcdef0123456789abcdef");
    }
    void addBreadcrumb(const Breadcrumb& breadcrumb) override {
        m_breadcrumbs.push_back({breadcrumb, m_clock.now()});
        if (m_breadcrumbs.size() > 100) {
            m_breadcrumbs.pop_front();
        }
    }

private:
    Clock& m_clock;
    std::deque<std::pair<Breadcrumb, QDateTime>> m_breadcrumbs;
    int m_messages = 0;
};

// One simulated session with Excel frontmost and an engine wired as the application wires it.
struct World {
    explicit World(Setup setup, Console* output = nullptr)
        : scheduler(setup == Setup::Core ? static_cast<Scheduler&>(manualScheduler) : qtScheduler),
          console(output ? *output : discarding),
          crash(clock),
          sentry(crash),
          analytics(network, QUrl(QStringLiteral("about:blank"))),  // never sends
          usage(defaults, clock, analytics),
          updaterService(updater, defaults, scheduler, console),
          reports(crash, sentry, analytics, usage, updaterService),
          engine(settings, ShortcutEngineDependencies{scheduler, console, session.workspace(), session.accessibility(),
                                                      events, reports}) {
        session.setAccessibilityTrusted(true);
        session.setInputMonitoringGranted(true);
        session.launch(excel, true);
        if (setup == Setup::OtherApp) {
            session.launch(browser, true);
        }
        engine.start();
    }

    // Runs the deferred reports and frees the stopped timers, outside the measured time.
    void drain() {
        QCoreApplication::processEvents();
        manualScheduler.advance(10.0);  // also drops the stopped timers
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        excel->clearReceivedEvents();
        browser->clearReceivedEvents();
    }

    QtScheduler qtScheduler;
    ManualScheduler manualScheduler;
    Scheduler& scheduler;
    SystemClock clock;
    DiscardingConsole discarding;
    Console& console;
    SimSession session;
    std::shared_ptr<SimApplication> excel =
        std::make_shared<SimApplication>(QStringLiteral("com.microsoft.Excel"), QStringLiteral("Microsoft Excel"));
    std::shared_ptr<SimApplication> browser =
        std::make_shared<SimApplication>(QStringLiteral("com.example.browser"), QStringLiteral("Browser"));
    UserDefaults defaults;
    AppSettings settings{defaults};
    BoundedCrashReporter crash;
    SentryBridge sentry;
    QNetworkAccessManager network;
    PostHogService analytics;
    UsageStore usage;
    SimUpdater updater;
    UpdaterService updaterService;
    AppEngineReports reports;
    ForwardingEventServices events{session.events()};  // notes the engine's tap callback
    ShortcutEngine engine;
};

// The least a tap does: read what it decides on, hand the event back.
KeyboardEvent* passThrough(EventType, KeyboardEvent* event, void*) {
    benchmark::DoNotOptimize(event->integerValueField(EventField::KeyboardEventKeycode));
    benchmark::DoNotOptimize(event->flags());
    return event;
}

constexpr quint16 kKeys[] = {4, 31, 8, 7};  // H, O, C continue the sequence; X breaks it
constexpr int kKeysPerBatch = 4;
constexpr quint64 kOption = EventFlags::Option;
constexpr quint16 kOptionKey = 58;

using Clock = std::chrono::steady_clock;

void setBatchTime(benchmark::State& state, Clock::time_point start, Clock::time_point end) {
    // One iteration stands for one key down: the batch's time divided by its keys.
    state.SetIterationTime(std::chrono::duration<double>(end - start).count() / kKeysPerBatch);
}

// The tap callback called directly, as the event services call it.
void BM_TapCallback(benchmark::State& state, bool withEngine, Setup setup) {
    World world(setup);
    const EventTapCallback callback = withEngine ? world.events.tapCallback : &passThrough;
    void* userInfo = withEngine ? &world.engine : nullptr;
    // Text in another application: plain and shifted letters, no Option press.
    const bool typing = setup == Setup::OtherApp;
    KeyboardEvent option(EventType::FlagsChanged, kOptionKey, kOption);
    KeyboardEvent release(EventType::FlagsChanged, kOptionKey, 0);
    KeyboardEvent downs[kKeysPerBatch];
    KeyboardEvent ups[kKeysPerBatch];
    for (int i = 0; i < kKeysPerBatch; ++i) {
        const quint64 flags = typing ? (i == 2 ? EventFlags::Shift : 0) : kOption;
        downs[i] = KeyboardEvent(EventType::KeyDown, kKeys[i], flags);
        ups[i] = KeyboardEvent(EventType::KeyUp, kKeys[i], flags);
    }
    quint64 n = 0;
    for (auto _ : state) {
        if (!typing) {
            callback(EventType::FlagsChanged, &option, userInfo);
        }
        const auto start = Clock::now();
        for (KeyboardEvent& down : downs) {
            benchmark::DoNotOptimize(callback(EventType::KeyDown, &down, userInfo));
        }
        const auto end = Clock::now();
        setBatchTime(state, start, end);
        for (KeyboardEvent& up : ups) {
            callback(EventType::KeyUp, &up, userInfo);
        }
        if (!typing) {
            callback(EventType::FlagsChanged, &release, userInfo);
        }
        if (++n % 64 == 0) {
            world.drain();
        }
    }
}

// Standard output goes to a fresh file while the object lives.
class StdoutToFile {
public:
    StdoutToFile() : m_file(std::tmpfile()), m_saved(::dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        ::dup2(::fileno(m_file), STDOUT_FILENO);
    }
    ~StdoutToFile() {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        std::fclose(m_file);
    }

private:
    std::FILE* m_file;
    int m_saved;
};

// Where the console lines go in the session cases; with a console of its own, the event loop turns
// after every batch.
enum class Output { Discarded, DiscardedTurning, StdoutToFile };

// The same keys typed into the simulated session, through its event stream and the installed tap.
void BM_SessionTap(benchmark::State& state, bool withEngine, Output output = Output::Discarded) {
    std::optional<StdoutToFile> redirect;
    std::optional<StdoutConsole> stdoutConsole;
    if (output == Output::StdoutToFile) {
        redirect.emplace();
        stdoutConsole.emplace();
    }
    World world(Setup::Product, stdoutConsole ? &*stdoutConsole : nullptr);
    const int drainEvery = output == Output::Discarded ? 64 : 1;
    EventTap passThroughTap;
    if (!withEngine) {
        world.engine.stop();
        EventServices& events = world.session.events();
        passThroughTap = events.tapCreate(EventTapLocation::Session, EventTapPlacement::HeadInsert,
                                          EventTapOptions::Default, 0x1C00, &passThrough, nullptr);
        events.addRunLoopSource(events.createRunLoopSource(passThroughTap));
        events.tapEnable(passThroughTap, true);
    }
    world.drain();
    quint64 n = 0;
    for (auto _ : state) {
        world.session.flagsChanged(kOption);
        const auto start = Clock::now();
        for (const quint16 key : kKeys) {
            benchmark::DoNotOptimize(world.session.keyDown(key, kOption));
        }
        const auto end = Clock::now();
        setBatchTime(state, start, end);
        for (const quint16 key : kKeys) {
            world.session.keyUp(key, kOption);
        }
        world.session.flagsChanged(0);
        if (++n % drainEvery == 0) {
            world.drain();
        }
    }
}

// A fixed number of iterations per repetition, about a quarter of a second of work each. Running to a
// minimum of timed work would take minutes: the untimed part of an iteration (key ups, flags changes,
// draining) costs 5 to 20 times the timed part.
#define KEYLOOM_BENCH(iterations, ...) \
    BENCHMARK_CAPTURE(__VA_ARGS__)->UseManualTime()->Iterations(iterations)->Repetitions(10)->ReportAggregatesOnly(true)
KEYLOOM_BENCH(2'000'000, BM_TapCallback, pass_through, false, Setup::Product);
KEYLOOM_BENCH(2'000'000, BM_TapCallback, idle_other_app, true, Setup::OtherApp);
KEYLOOM_BENCH(100'000, BM_TapCallback, in_sequence, true, Setup::Product);
KEYLOOM_BENCH(100'000, BM_TapCallback, in_sequence_core, true, Setup::Core);
KEYLOOM_BENCH(500'000, BM_SessionTap, pass_through, false);
KEYLOOM_BENCH(100'000, BM_SessionTap, in_sequence, true);
KEYLOOM_BENCH(50'000, BM_SessionTap, console_discarded, true, Output::DiscardedTurning);
KEYLOOM_BENCH(50'000, BM_SessionTap, console_to_file, true, Output::StdoutToFile);

// Prints the usual table, then the medians side by side.
class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const std::string& args = run.run_name.args;
                m_medians[run.run_name.function_name + (args.empty() ? "" : "/" + args)] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        const auto find = [&](const std::string& name) {
            const auto it = m_medians.find(name);
            return it == m_medians.end() ? 0.0 : it->second;
        };
        std::printf("\nMedian per key down (ns), through the tap callback:\n");
        const double pass = find("BM_TapCallback/pass_through");
        const double idle = find("BM_TapCallback/idle_other_app");
        const double sequence = find("BM_TapCallback/in_sequence");
        const double core = find("BM_TapCallback/in_sequence_core");
        std::printf("  (a) idle, another application  %8.1f\n", idle);
        std::printf("  (b) inside a sequence in Excel %8.1f   (virtual-time scheduler: %.1f)\n", sequence, core);
        std::printf("  (c) pass-through               %8.1f\n", pass);
        if (pass > 0) {
            std::printf("ratio (a)/(c) %6.2f   target <= 2\n", idle / pass);
            std::printf("ratio (b)/(c) %6.2f   (b) target <= 300 ns\n", sequence / pass);
        }
        const double sessionPass = find("BM_SessionTap/pass_through");
        const double sessionSequence = find("BM_SessionTap/in_sequence");
        if (sessionPass > 0) {
            std::printf(
                "Through the simulated session's event stream: in a sequence %.1f, pass-through %.1f, "
                "ratio %.1f\n",
                sessionSequence, sessionPass, sessionSequence / sessionPass);
        }
        const double discarded = find("BM_SessionTap/console_discarded");
        const double toFile = find("BM_SessionTap/console_to_file");
        if (discarded > 0) {
            std::printf(
                "In a sequence, the loop turning after each batch: the application's console on a file "
                "%.1f, discarding %.1f, difference %+.1f   target <= 50 ns\n",
                toFile, discarded, toFile - discarded);
        }
    }

private:
    std::map<std::string, double> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
