#include "engine/ExcelElements.h"

#include "engine/KeyInjector.h"
#include "platform/Console.h"
#include "platform/Workspace.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kDumpMaxDepth = 6;

}  // namespace

AXElement ExcelElements::excelAttribute(const QString& attribute) const {
    const auto front = m_workspace.frontmostApplication();
    if (!front || !front->bundleIdentifier || !KeyInjector::isExcel(*front->bundleIdentifier)) {
        return nullptr;
    }
    const AXElement app = m_accessibility.createApplication(front->processIdentifier);
    const AXResult result = m_accessibility.copyAttributeValue(app, attribute);
    if (!result.ok() || result.value.kind != AXValue::Kind::Element) {
        return nullptr;
    }
    return result.value.element;
}

AXElement ExcelElements::menuBar() const {
    return excelAttribute(u"AXMenuBar"_s);
}

AXElement ExcelElements::mainWindow() const {
    return excelAttribute(u"AXMainWindow"_s);
}

AXElement ExcelElements::focusedWindow() const {
    return excelAttribute(u"AXFocusedWindow"_s);
}

QList<AXElement> ExcelElements::children(const AXElement& element) const {
    if (!element) {
        return {};
    }
    const AXResult result = m_accessibility.copyAttributeValue(element, u"AXChildren"_s);
    if (!result.ok() || result.value.kind != AXValue::Kind::ElementList) {
        return {};
    }
    QList<AXElement> out;
    out.reserve(result.value.elements.size());
    for (const AXElement& child : result.value.elements) {
        if (child) {
            out.append(child);
        }
    }
    return out;
}

std::optional<QString> ExcelElements::string(const AXElement& element, const QString& attribute) const {
    if (!element) {
        return std::nullopt;
    }
    const AXResult result = m_accessibility.copyAttributeValue(element, attribute);
    if (!result.ok() || result.value.kind != AXValue::Kind::String) {
        return std::nullopt;
    }
    return result.value.string;
}

std::optional<QString> ExcelElements::title(const AXElement& element) const {
    return string(element, u"AXTitle"_s);
}

std::optional<QString> ExcelElements::role(const AXElement& element) const {
    return string(element, u"AXRole"_s);
}

std::optional<QString> ExcelElements::description(const AXElement& element) const {
    return string(element, u"AXDescription"_s);
}

std::optional<QString> ExcelElements::text(const AXElement& element) const {
    const auto titleText = title(element);
    if (titleText && !titleText->isEmpty()) {
        return titleText;
    }
    return description(element);
}

QList<AXElement> ExcelElements::menuEntries(const AXElement& element) const {
    // Menu items sit inside an "AXMenu" child of the item that opened them.
    QList<AXElement> entries;
    for (const AXElement& child : children(element)) {
        if (role(child) == u"AXMenu"_s) {
            entries.append(children(child));
        } else {
            entries.append(child);
        }
    }
    return entries;
}

AXElement ExcelElements::find(const AXElement& start, int maxDepth, const Predicate& matching) const {
    if (!start) {
        return nullptr;
    }
    if (matching(start)) {
        return start;
    }
    if (maxDepth <= 0) {
        return nullptr;
    }
    for (const AXElement& child : children(start)) {
        if (AXElement found = find(child, maxDepth - 1, matching)) {
            return found;
        }
    }
    return nullptr;
}

void ExcelElements::dump(const AXElement& element, int depth) const {
    if (depth > kDumpMaxDepth) {
        return;
    }
    m_console.print(u"[AXDump]"_s + QString(depth * 2, u' ') + u' ' + role(element).value_or(u"?"_s) + u"  title='"_s +
                    title(element).value_or(QString()) + u"'  desc='"_s + description(element).value_or(QString()) +
                    u'\'');
    for (const AXElement& child : children(element)) {
        dump(child, depth + 1);
    }
}

void ExcelElements::press(const AXElement& element) {
    m_accessibility.performAction(element, u"AXPress"_s);
}
