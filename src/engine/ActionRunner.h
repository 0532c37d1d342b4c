#pragma once

#include <QStringList>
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

    // Carries out the command's steps in turn until one is done.
    void run(const Command& command);
    // Carries out one step, and calls `fallback` when it fails.
    void run(const CommandStep& step, Callback fallback = {});
    // The owner is gone.
    void release() { m_released = true; }

    KeyInjector& keys() { return m_keys; }
    ExcelElements& elements() { return m_elements; }

private:
    struct Run;
    struct Delay;
    explicit ActionRunner(const ShortcutEngineDependencies& dependencies);

    void start(const std::shared_ptr<Run>& run);
    RunnerTask carryOut(Run& run, const Command* command);
    RunnerTask carryOut(Run& run, CommandStep step, Callback fallback);
    RunnerTask runStep(Run& run, const CommandStep& step);
    RunnerTask pasteSpecial(Run& run, qint64 optionKey);
    RunnerTask menu(Run& run, const QStringList& path);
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
};
