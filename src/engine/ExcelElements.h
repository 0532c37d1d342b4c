#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "platform/Accessibility.h"

class Console;
class Workspace;

// Reads and presses Excel's accessibility elements for the action runner. Excel's own elements
// (menu bar, main and focused window) are read only while Excel is frontmost; any error or missing
// value reads as nothing. Main thread only.
class ExcelElements {
public:
    using Predicate = std::function<bool(const AXElement&)>;

    ExcelElements(Accessibility& accessibility, Workspace& workspace, Console& console)
        : m_accessibility(accessibility), m_workspace(workspace), m_console(console) {}

    AXElement menuBar() const;
    AXElement mainWindow() const;
    AXElement focusedWindow() const;

    QList<AXElement> children(const AXElement& element) const;
    std::optional<QString> title(const AXElement& element) const;
    std::optional<QString> role(const AXElement& element) const;
    std::optional<QString> description(const AXElement& element) const;
    // The title when it is present and not empty, else the description as read.
    std::optional<QString> text(const AXElement& element) const;
    // The entries of a menu: the children, with "AXMenu" children unwrapped one level.
    QList<AXElement> menuEntries(const AXElement& element) const;
    // Depth first, the start element itself first; `maxDepth` levels below it at most.
    AXElement find(const AXElement& start, int maxDepth, const Predicate& matching) const;
    // Prints the tree, one "[AXDump]" line per element down to depth 6.
    void dump(const AXElement& element, int depth = 0) const;
    // The result is ignored: a press Excel ignores shows up as the next step not finding its target.
    void press(const AXElement& element);

private:
    AXElement excelAttribute(const QString& attribute) const;
    std::optional<QString> string(const AXElement& element, const QString& attribute) const;

    Accessibility& m_accessibility;
    Workspace& m_workspace;
    Console& m_console;
};
