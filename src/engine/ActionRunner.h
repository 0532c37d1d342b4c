#pragma once

#include <QStringList>
#include <coroutine>
#include <functional>
#include <memory>

#include "engine/CommandTable.h"
#include "engine/ExcelElements.h"
#include "engine/KeyInjector.h"
#include "engine/RunnerTask.h"
#include "engine/ShortcutEngineDependencies.h"

// Carries out commands of the command table in Excel: injected keys, the paste-special macro, menu
// paths, ribbon buttons and menus, and the Format Cells border presets. Each run is a coroutine on the
// scheduler: it presses something, waits a fixed delay for Excel to open what the press opens, and
// looks for the next element; a step that fails hands over to the command's next way, if any.
//
// Commands typed back to back wait in order, with the keys typed into Excel meanwhile: each command
// runs to its end before the next starts, and a key waiting behind it is posted once it is done. A
// command is counted when it starts; one whose turn comes while Excel is not frontmost is dropped.
//
// Shared: a run in flight keeps the runner (not its owner) alive. Once release()d, every run ends at
// its next step, quietly; only the fallback due after a failed menu step or ribbon item search still
// runs. A run whose key could not reach Excel (another application came to the front) ends there.
// Main thread only.
class ActionRunner : public std::enable_shared_from_this<ActionRunner> {
public:
    using Callback = std::function<void()>;

    static std::shared_ptr<ActionRunner> create(const ShortcutEngineDependencies& dependencies);
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    // Carries out the command's steps in turn until one is done, after everything waiting. False, and
    // the command dropped, when too much is waiting already.
    bool enqueue(const Command& command);
    // Posts a key press to Excel's process after everything waiting; false when too much is waiting.
    bool enqueueKey(quint16 code, quint64 flags);
    // A command runs or something waits.
    bool busy() const { return m_commandRunning || !m_waiting.isEmpty(); }
    // Told when the runner becomes busy or idle.
    void setBusyHandler(std::function<void(bool busy)> handler) { m_busyHandler = std::move(handler); }
    // How many commands and keys may wait: the keys of several seconds of fast typing behind slow commands.
    static constexpr qsizetype kMaxWaiting = 256;

    // Carries out one step at once, and calls `fallback` when it fails.
    void run(const CommandStep& step, Callback fallback = {});
    // The owner is gone; nothing waiting starts any more.
    void release();

    KeyInjector& keys() { return m_keys; }
    ExcelElements& elements() { return m_elements; }

private:
    struct Run;
    // Resumes the run on the scheduler `seconds` from now.
    struct Delay {
        Run& run;
        double seconds;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };
    // A command, or a key press (code and flags) when there is none.
    struct Waiting {
        const Command* command = nullptr;
        quint16 code = 0;
        quint64 flags = 0;
    };
    explicit ActionRunner(const ShortcutEngineDependencies& dependencies);

    bool wait(const Waiting& item);
    void startWaiting();
    void updateBusy();
    void start(const std::shared_ptr<Run>& run);
    RunnerTask carryOutWaiting(Run& run, const Command* command);
    RunnerTask carryOut(Run& run, const Command* command);
    RunnerTask carryOut(Run& run, CommandStep step, Callback fallback);
    RunnerTask runStep(Run& run, const CommandStep& step);
    RunnerTask pasteSpecial(Run& run, qint64 optionKey);
    RunnerTask menu(Run& run, const QStringList& path);
    // Looks for a ribbon control in Excel's main window a moment after reading the window: done with
    // `found` set (null when there is none), failed without a window.
    RunnerTask findRibbonControl(Run& run, const QString& title, bool (*roleFits)(const QString&), AXElement& found);
    RunnerTask ribbonButton(Run& run, const QString& title);
    RunnerTask ribbonMenu(Run& run, const QString& title, const QStringList& itemTitles);
    RunnerTask borders(Run& run, const QStringList& presets);

    Delay after(Run& run, double seconds);
    // Posts a key for the run; false (said once per run) when Excel is not frontmost.
    bool inject(Run& run, quint16 code, quint64 flags);
    void logOnly(const QString& text);

    ShortcutEngineDependencies m_deps;
    KeyInjector m_keys;
    ExcelElements m_elements;
    bool m_released = false;
    QList<Waiting> m_waiting;
    bool m_commandRunning = false;
    bool m_startingWaiting = false;
    bool m_toldBusy = false;
    bool m_toldOverflow = false;  // since the queue was last empty
    std::function<void(bool)> m_busyHandler;
};
