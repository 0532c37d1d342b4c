// The runners that carry out commands through Excel's accessibility tree: menu paths, ribbon
// buttons, ribbon menu items and the Format Cells border presets. Each presses something, waits a
// fixed delay for Excel to open what the press opens, and looks for the next element.

#include "engine/ActionRunner.h"
#include "engine/EngineReports.h"
#include "platform/Console.h"
#include "platform/EventServices.h"
#include "platform/KeyCodes.h"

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

RunnerTask ActionRunner::findRibbonControl(Run& run, const QString& title, bool (*roleFits)(const QString&),
                                           AXElement& found) {
    const AXElement window = m_elements.mainWindow();
    if (!window) {
        co_return StepOutcome::failed;  // at once, with no report
    }
    co_await after(run, kRibbonSearchDelay);
    if (m_released) {
        co_return StepOutcome::abandoned;
    }
    found = m_elements.find(window, kRibbonSearchDepth, [&](const AXElement& e) {
        const auto role = m_elements.role(e);
        return role && roleFits(*role) && m_elements.text(e) == title;
    });
    co_return StepOutcome::done;
}

RunnerTask ActionRunner::ribbonButton(Run& run, const QString& title) {
    AXElement button;
    if (const StepOutcome searched = co_await findRibbonControl(run, title, isRibbonButtonRole, button);
        searched != StepOutcome::done) {
        co_return searched;
    }
    if (button) {
        m_elements.press(button);
        co_return StepOutcome::done;
    }
    m_deps.reports.message(u"[ShortcutEngine] Ribbon button '"_s + title + u"' not found — trying fallback"_s);
    co_return StepOutcome::failed;
}

RunnerTask ActionRunner::ribbonMenu(Run& run, const QString& title, const QStringList& itemTitles) {
    AXElement button;
    if (const StepOutcome searched = co_await findRibbonControl(run, title, isRibbonMenuButtonRole, button);
        searched != StepOutcome::done) {
        co_return searched;
    }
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
