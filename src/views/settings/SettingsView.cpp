#include "views/settings/SettingsView.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleOptionTabWidgetFrame>

#include "views/settings/AboutView.h"
#include "views/settings/GeneralSettingsView.h"
#include "views/settings/ShortcutsSettingsView.h"
#include "views/shared/Style.h"
#include "views/shared/SymbolIcons.h"

namespace {

// Lays the tab bar, the pages and the corners out inside the contents rectangle, margins kept: the
// common styles put the tab bar at the widget's top-left corner whatever its margins.
class TabWidgetInsideMargins final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
        const bool part = element == SE_TabWidgetTabBar || element == SE_TabWidgetTabPane ||
                          element == SE_TabWidgetTabContents || element == SE_TabWidgetLeftCorner ||
                          element == SE_TabWidgetRightCorner;
        if (frame == nullptr || widget == nullptr || !part) {
            return QProxyStyle::subElementRect(element, option, widget);
        }
        const QRect contents = widget->contentsRect();
        QStyleOptionTabWidgetFrame inside = *frame;
        inside.rect = QRect(QPoint(), contents.size());
        return QProxyStyle::subElementRect(element, &inside, widget).translated(contents.topLeft());
    }
};

}  // namespace

SettingsView::SettingsView(AppSettings& settings, LaunchAtLoginService& launchAtLogin, UpdaterService& updater,
                           APIClient& api, Workspace& workspace, const BundleInfo& bundle, QWidget* parent)
    : QTabWidget(parent) {
    m_general = new GeneralSettingsView(settings, launchAtLogin, updater, api, workspace, this);
    m_shortcuts = new ShortcutsSettingsView(this);
    m_about = new AboutView(bundle, workspace, this);
    const QStringList symbols = tabSymbols();
    addTab(m_general, SymbolIcons::icon(symbols[0], Style::primary()), QStringLiteral("General"));
    addTab(m_shortcuts, SymbolIcons::icon(symbols[1], Style::primary()), QStringLiteral("Shortcuts"));
    addTab(m_about, SymbolIcons::icon(symbols[2], Style::primary()), QStringLiteral("About"));
    setDocumentMode(true);
    // Room between the window's edges and the tab bar, which would otherwise touch them. The style
    // applies to this widget only; the pages keep the application's.
    auto* style = new TabWidgetInsideMargins(QApplication::style()->name());
    style->setParent(this);
    setStyle(style);
    setContentsMargins(12, 10, 12, 0);
}

QStringList SettingsView::tabSymbols() {
    return {QStringLiteral("gearshape"), QStringLiteral("command"), QStringLiteral("info.circle")};
}
