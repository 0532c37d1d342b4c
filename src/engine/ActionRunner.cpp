#include "engine/ActionRunner.h"

#include <coroutine>
#include <utility>

#include "engine/EngineReports.h"
#include "platform/Console.h"
#include "platform/EventServices.h"
#include "platform/KeyCodes.h"
#include "platform/Scheduler.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kPasteOptionDelay = 0.35;
constexpr double kPasteConfirmDelay = 0.15;

}  // namespace

// One run: its coroutine and whether a key of it was held back. Owned by whatever resumes it next
// (the scheduler's pending step), so a run the scheduler drops is destroyed with it.
struct ActionRunner::Run : std::enable_shared_from_this<Run> {
    explicit Run(std::shared_ptr<ActionRunner> owner) : runner(std::move(owner)) {}
    std::shared_ptr<ActionRunner> runner;
    RunnerTask task;
    bool dropped = false;
};

void ActionRunner::Delay::await_suspend(std::coroutine_handle<> handle) {
    run.runner->m_deps.scheduler.postAfter(seconds, [keep = run.shared_from_this(), handle] { handle.resume(); });
}

std::shared_ptr<ActionRunner> ActionRunner::create(const ShortcutEngineDependencies& dependencies) {
    return std::shared_ptr<ActionRunner>(new ActionRunner(dependencies));
}

ActionRunner::ActionRunner(const ShortcutEngineDependencies& dependencies)
    : m_deps(dependencies),
      m_keys(dependencies.events, dependencies.workspace, dependencies.reports),
      m_elements(dependencies.accessibility, dependencies.workspace, dependencies.console) {}

bool ActionRunner::enqueue(const Command& command) {
    return wait(Waiting{&command, 0, 0});
}

bool ActionRunner::enqueueKey(quint16 code, quint64 flags) {
    return wait(Waiting{nullptr, code, flags});
}

bool ActionRunner::wait(const Waiting& item) {
    if (m_released) {
        return false;
    }
    if (m_waiting.size() >= kMaxWaiting) {
        if (!std::exchange(m_toldOverflow, true)) {
            m_deps.console.print(u"[Engine] Too much typed while commands run — dropped what came after"_s);
        }
        return false;
    }
    m_waiting.append(item);
    startWaiting();
    return true;
}

void ActionRunner::release() {
    m_released = true;
    m_waiting.clear();
}

void ActionRunner::startWaiting() {
    // A command that ends at once calls back in here; the loop below goes on with the next.
    if (m_startingWaiting) {
        return;
    }
    m_startingWaiting = true;
    while (!m_commandRunning && !m_waiting.isEmpty() && !m_released) {
        const Waiting next = m_waiting.takeFirst();
        if (!next.command) {
            // Typed into Excel while a command ran: Excel's, whichever application is in front now.
            m_keys.injectToPid(next.code, next.flags);
            continue;
        }
        if (!m_keys.isExcelFrontmost()) {
            m_deps.console.print(u"[Engine] Excel is not frontmost — dropped the command ["_s + next.command->sequence +
                                 u']');
            continue;
        }
        if (!next.command->name.isEmpty()) {
            m_deps.reports.commandUsed(next.command->sequence, next.command->name);
        }
        m_commandRunning = true;
        auto run = std::make_shared<Run>(shared_from_this());
        run->task = carryOutWaiting(*run, next.command);
        start(run);
    }
    m_startingWaiting = false;
    if (m_waiting.isEmpty()) {
        m_toldOverflow = false;
    }
    updateBusy();
}

void ActionRunner::updateBusy() {
    const bool nowBusy = busy() && !m_released;
    if (nowBusy != m_toldBusy) {
        m_toldBusy = nowBusy;
        if (m_busyHandler) {
            m_busyHandler(nowBusy);
        }
    }
}

RunnerTask ActionRunner::carryOutWaiting(Run& run, const Command* command) {
    const StepOutcome outcome = co_await carryOut(run, command);
    if (!m_released) {
        m_commandRunning = false;
        startWaiting();
    }
    co_return outcome;
}

void ActionRunner::run(const CommandStep& step, Callback fallback) {
    auto run = std::make_shared<Run>(shared_from_this());
    run->task = carryOut(*run, step, std::move(fallback));
    start(run);
}

void ActionRunner::start(const std::shared_ptr<Run>& run) {
    // Runs up to the first delay; from then on the pending step holds the run.
    run->task.start();
}

ActionRunner::Delay ActionRunner::after(Run& run, double seconds) {
    return Delay{run, seconds};
}

RunnerTask ActionRunner::carryOut(Run& run, const Command* command) {
    for (const CommandStep& step : command->steps) {
        if (m_released) {
            co_return StepOutcome::abandoned;
        }
        const StepOutcome outcome = co_await runStep(run, step);
        if (outcome != StepOutcome::failed) {
            co_return outcome;
        }
    }
    co_return StepOutcome::failed;
}

RunnerTask ActionRunner::carryOut(Run& run, CommandStep step, Callback fallback) {
    const StepOutcome outcome = co_await runStep(run, step);
    // A failure is found while the owner exists, or it is one whose fallback is due regardless.
    if (outcome == StepOutcome::failed && fallback) {
        fallback();
    }
    co_return outcome;
}

RunnerTask ActionRunner::runStep(Run& run, const CommandStep& step) {
    switch (step.kind) {
        case CommandStep::Kind::pasteSpecial:
            co_return co_await pasteSpecial(run, step.code);
        case CommandStep::Kind::key:
            if (step.code < 0 || step.code > 0xFFFF) {
                co_return StepOutcome::done;
            }
            co_return inject(run, static_cast<quint16>(step.code), step.flags) ? StepOutcome::done
                                                                               : StepOutcome::abandoned;
        case CommandStep::Kind::logOnly:
            logOnly(step.title);
            co_return StepOutcome::done;
        case CommandStep::Kind::menu:
            co_return co_await menu(run, step.titles);
        case CommandStep::Kind::ribbonButton:
            co_return co_await ribbonButton(run, step.title);
        case CommandStep::Kind::ribbonMenu:
            co_return co_await ribbonMenu(run, step.title, step.titles);
        case CommandStep::Kind::borders:
            co_return co_await borders(run, step.titles);
    }
    co_return StepOutcome::done;
}

bool ActionRunner::inject(Run& run, quint16 code, quint64 flags) {
    if (m_keys.injectKey(code, flags)) {
        return true;
    }
    // The key would land in whatever application is in front now.
    if (!run.dropped) {
        run.dropped = true;
        m_deps.console.print(u"[Engine] Excel is not frontmost — dropped the rest of the action"_s);
    }
    return false;
}

void ActionRunner::logOnly(const QString& text) {
    m_deps.reports.message(u"[ShortcutEngine] Triggered '"_s + text + u"' — Mac implementation pending"_s);
    m_deps.console.print(u"[Engine] '"_s + text + u"' triggered (Mac implementation pending)"_s);
}

// --- Key injection ---

RunnerTask ActionRunner::pasteSpecial(Run& run, qint64 optionKey) {
    if (optionKey < 0 || optionKey > 0xFFFF) {
        co_return StepOutcome::done;  // not a key code; the table never passes one
    }
    // The dialog is not awaited: the option and Return follow on fixed delays.
    if (!inject(run, KeyCode::V, EventFlags::Control | EventFlags::Command)) {
        co_return StepOutcome::abandoned;
    }
    co_await after(run, kPasteOptionDelay);
    if (m_released || !inject(run, static_cast<quint16>(optionKey), 0)) {
        co_return StepOutcome::abandoned;
    }
    co_await after(run, kPasteConfirmDelay);
    if (m_released || !inject(run, KeyCode::Return, 0)) {
        co_return StepOutcome::abandoned;
    }
    co_return StepOutcome::done;
}
