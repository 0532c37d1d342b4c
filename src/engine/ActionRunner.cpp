#include "engine/ActionRunner.h"

#include <coroutine>

#include "engine/EngineReports.h"
#include "platform/Console.h"
#include "platform/EventServices.h"
#include "platform/KeyCodes.h"
#include "platform/Scheduler.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kMenuOpenDelay = 0.18;
constexpr double kSecondEscapeDelay = 0.1;
constexpr double kMenuFallbackDelay = 0.25;
constexpr double kRibbonSearchDelay = 0.05;
constexpr double kRibbonMenuOpenDelay = 0.2;
constexpr double kRibbonItemFallbackDelay = 0.1;
constexpr double kFormatCellsOpenDelay = 0.6;
constexpr double kBorderTabDelay = 0.25;
constexpr double kConfirmDelay = 0.1;
constexpr double kPasteOptionDelay = 0.35;
constexpr double kPasteConfirmDelay = 0.15;

constexpr int kRibbonSearchDepth = 12;
constexpr int kDialogSearchDepth = 8;

bool isRibbonMenuButtonRole(const QString& role) {
    return role == u"AXButton" || role == u"AXMenuButton" || role == u"AXCheckBox" || role == u"AXToggleButton";
}

bool isRibbonButtonRole(const QString& role) {
    return isRibbonMenuButtonRole(role) || role == u"AXMenuItem";
}

QString quotedList(const QStringList& titles) {
    QStringList quoted;
    for (const QString& title : titles) {
        quoted.append(u'"' + title + u'"');
    }
    return u'[' + quoted.join(u", "_s) + u']';
}

}  // namespace

// One run: its coroutine and whether a key of it was held back. Owned by whatever resumes it next
// (the scheduler's pending step), so a run the scheduler drops is destroyed with it.
struct ActionRunner::Run : std::enable_shared_from_this<Run> {
    explicit Run(std::shared_ptr<ActionRunner> owner) : runner(std::move(owner)) {}
    std::shared_ptr<ActionRunner> runner;
    RunnerTask task;
    bool dropped = false;
};

// Resumes the run on the scheduler `seconds` from now.
struct ActionRunner::Delay {
    Run& run;
    double seconds;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        run.runner->m_deps.scheduler.postAfter(seconds, [keep = run.shared_from_this(), handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

std::shared_ptr<ActionRunner> ActionRunner::create(const ShortcutEngineDependencies& dependencies) {
    return std::shared_ptr<ActionRunner>(new ActionRunner(dependencies));
}

ActionRunner::ActionRunner(const ShortcutEngineDependencies& dependencies)
    : m_deps(dependencies),
      m_keys(dependencies.events, dependencies.workspace, dependencies.reports),
      m_elements(dependencies.accessibility, dependencies.workspace, dependencies.console) {}

void ActionRunner::run(const Command& command) {
    auto run = std::make_shared<Run>(shared_from_this());
    run->task = carryOut(*run, &command);
    start(run);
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

// --- Menus ---

RunnerTask ActionRunner::menu(Run& run, const QStringList& path) {
    if (path.isEmpty()) {
        co_return StepOutcome::done;
    }
    const AXElement menuBar = m_elements.menuBar();
    if (!menuBar) {
        logOnly(u"AX: no Excel menu bar — accessibility permission required"_s);
        co_return StepOutcome::failed;
    }
    AXElement current;
    for (const AXElement& child : m_elements.children(menuBar)) {
        if (m_elements.title(child) == path.first()) {
            current = child;
            break;
        }
    }
    if (!current) {
        logOnly(u"AX: top-level menu '"_s + path.first() + u"' not found"_s);
        co_return StepOutcome::failed;
    }
    // Every level is pressed: the press is what opens its submenu.
    m_elements.press(current);
    for (qsizetype level = 1; level < path.size(); ++level) {
        co_await after(run, kMenuOpenDelay);
        if (m_released) {
            co_return StepOutcome::abandoned;
        }
        AXElement entry;
        for (const AXElement& candidate : m_elements.menuEntries(current)) {
            if (m_elements.title(candidate) == path[level]) {
                entry = candidate;
                break;
            }
        }
        if (!entry) {
            // Close whatever the earlier presses opened before the next way is tried.
            if (!inject(run, KeyCode::Escape, 0)) {
                co_return StepOutcome::abandoned;
            }
            m_deps.reports.message(u"[ShortcutEngine] AX menu: '"_s + path[level] + u"' not found"_s);
            co_await after(run, kSecondEscapeDelay);
            if (!m_released && !inject(run, KeyCode::Escape, 0)) {
                co_return StepOutcome::abandoned;
            }
            co_await after(run, kMenuFallbackDelay - kSecondEscapeDelay);
            co_return StepOutcome::failed;
        }
        m_elements.press(entry);
        current = entry;
    }
    co_return StepOutcome::done;
}

// --- Ribbon ---

RunnerTask ActionRunner::ribbonButton(Run& run, const QString& title) {
    const AXElement window = m_elements.mainWindow();
    if (!window) {
        co_return StepOutcome::failed;
    }
    co_await after(run, kRibbonSearchDelay);
    if (m_released) {
        co_return StepOutcome::abandoned;
    }
    const AXElement button = m_elements.find(window, kRibbonSearchDepth, [&](const AXElement& e) {
        const auto role = m_elements.role(e);
        return role && isRibbonButtonRole(*role) && m_elements.text(e) == title;
    });
    if (button) {
        m_elements.press(button);
        co_return StepOutcome::done;
    }
    m_deps.reports.message(u"[ShortcutEngine] Ribbon button '"_s + title + u"' not found — trying fallback"_s);
    co_return StepOutcome::failed;
}

RunnerTask ActionRunner::ribbonMenu(Run& run, const QString& title, const QStringList& itemTitles) {
    const AXElement window = m_elements.mainWindow();
    if (!window) {
        co_return StepOutcome::failed;
    }
    co_await after(run, kRibbonSearchDelay);
    if (m_released) {
        co_return StepOutcome::abandoned;
    }
    const AXElement button = m_elements.find(window, kRibbonSearchDepth, [&](const AXElement& e) {
        const auto role = m_elements.role(e);
        return role && isRibbonMenuButtonRole(*role) && m_elements.text(e) == title;
    });
    if (!button) {
        m_deps.reports.message(u"[ShortcutEngine] Ribbon menu button '"_s + title + u"' not found"_s);
        co_return StepOutcome::failed;
    }
    m_elements.press(button);
    co_await after(run, kRibbonMenuOpenDelay);
    if (m_released) {
        co_return StepOutcome::abandoned;
    }
    const QList<AXElement> entries = m_elements.menuEntries(button);
    // An earlier title wins over a later one wherever their entries sit in the menu.
    for (const QString& itemTitle : itemTitles) {
        for (const AXElement& entry : entries) {
            if (m_elements.text(entry) == itemTitle) {
                m_elements.press(entry);
                co_return StepOutcome::done;
            }
        }
    }
    if (!inject(run, KeyCode::Escape, 0)) {
        co_return StepOutcome::abandoned;
    }
    m_deps.reports.message(u"[ShortcutEngine] Ribbon menu item not found in '"_s + title + u"', tried: "_s +
                           quotedList(itemTitles));
    co_await after(run, kRibbonItemFallbackDelay);
    co_return StepOutcome::failed;
}

// --- Format Cells borders ---

RunnerTask ActionRunner::borders(Run& run, const QStringList& presets) {
    if (!inject(run, KeyCode::One, EventFlags::Command)) {
        co_return StepOutcome::abandoned;
    }
    co_await after(run, kFormatCellsOpenDelay);
    if (m_released) {
        co_return StepOutcome::abandoned;
    }
    const AXElement window = m_elements.focusedWindow();
    if (!window) {
        m_deps.reports.message(u"[ShortcutEngine] Format Cells dialog not found (no focused Excel window)"_s);
        co_return StepOutcome::done;
    }
    m_deps.console.print(u"[ShortcutEngine] === Format Cells AX tree ==="_s);
    m_elements.dump(window);
    m_deps.console.print(u"[ShortcutEngine] === end AX tree ==="_s);

    const auto textIs = [this](const QString& text) {
        return [this, text](const AXElement& e) { return m_elements.text(e) == text; };
    };
    const AXElement tab = m_elements.find(window, kDialogSearchDepth, textIs(u"Border"_s));
    if (!tab) {
        if (!inject(run, KeyCode::Escape, 0)) {
            co_return StepOutcome::abandoned;
        }
        m_deps.reports.message(u"[ShortcutEngine] Border tab not found in Format Cells dialog"_s);
        co_return StepOutcome::done;
    }
    m_elements.press(tab);
    co_await after(run, kBorderTabDelay);
    if (m_released) {
        co_return StepOutcome::abandoned;
    }
    for (const QString& preset : presets) {
        if (const AXElement button = m_elements.find(window, kDialogSearchDepth, textIs(preset))) {
            m_elements.press(button);
        } else {
            m_deps.reports.message(u"[ShortcutEngine] Border preset '"_s + preset +
                                   u"' not found — check AXDump in console"_s);
        }
    }
    co_await after(run, kConfirmDelay);
    if (m_released) {
        co_return StepOutcome::abandoned;
    }
    const AXElement ok = m_elements.find(window, kDialogSearchDepth,
                                         [this](const AXElement& e) { return m_elements.title(e) == u"OK"_s; });
    if (ok) {
        m_elements.press(ok);
    } else if (!inject(run, KeyCode::Return, 0)) {
        co_return StepOutcome::abandoned;
    }
    co_return StepOutcome::done;
}
