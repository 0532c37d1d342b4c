#include "app/AppServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "platform/qt/AppcastUpdater.h"
#include "platform/qt/PlistUserDefaults.h"
#include "platform/qt/QtScheduler.h"
#include "platform/qt/SentryEnvelopeReporter.h"
#include "platform/qt/XdgAutostartLoginItem.h"
#include "platform/qt/widgets/QtKeyMonitor.h"
#include "platform/qt/widgets/SimSessionWindows.h"
#include "platform/qt/widgets/UpdateDialog.h"
#include "platform/sim/SimSession.h"
#include "services/APIClient.h"
#include "services/DiagnosticsService.h"
#include "services/LaunchAtLoginService.h"
#include "services/PostHogService.h"
#include "services/SentryBridge.h"
#include "services/UpdaterService.h"
#include "services/UsageStore.h"

#include "BuildConfig.h"

using namespace Qt::StringLiterals;

namespace {

// Links that leave the simulated session for the desktop: web pages and mail.
bool isExternalLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

// Where no browser or mail app is set up, the desktop opens nothing and says so only on the
// console: tell the user in the window they clicked in, naming the address so it can be copied.
void tellLinkNotOpened(const QUrl& url) {
    const bool mail = url.scheme().compare(u"mailto"_s, Qt::CaseInsensitive) == 0;
    auto* box = new QMessageBox(QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setTextFormat(Qt::PlainText);
    // The address stands on a line of its own in the text, which the user can select and copy.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (mail) {
        box->setWindowTitle(u"No Mail App"_s);
        box->setText(u"No mail app could be opened to write to\n%1"_s.arg(url.path()));
        box->setInformativeText(u"Copy the address to write from the mail service you use."_s);
    } else {
        box->setWindowTitle(u"No Web Browser"_s);
        box->setText(u"No web browser could be opened for the link\n%1"_s.arg(url.toDisplayString()));
        box->setInformativeText(u"Copy the address to open it in a browser."_s);
    }
    box->open();
}

}  // namespace

AppServices::AppServices(AppConfiguration config, Overrides overrides)
    : m_config(std::move(config)),
      m_bundle(BundleInfo::current()),
      m_openExternalLink(std::move(overrides.openExternalLink)) {
    if (!m_openExternalLink) {
        m_openExternalLink = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }

    if (overrides.scheduler) {
        m_scheduler = overrides.scheduler;
    } else {
        m_ownScheduler = std::make_unique<QtScheduler>();
        m_scheduler = m_ownScheduler.get();
    }
    m_clock = overrides.clock ? overrides.clock : &m_systemClock;
    m_console = overrides.console ? overrides.console : &m_stdoutConsole;
    if (overrides.defaults) {
        m_defaults = overrides.defaults;
    } else {
        m_ownDefaults = std::make_unique<PlistUserDefaults>(
            m_config.defaultsPath, m_config.defaultsInMemoryOnly ? PlistUserDefaults::Mode::InMemoryOnly
                                                                 : PlistUserDefaults::Mode::SavedToFile);
        m_defaults = m_ownDefaults.get();
    }

    // The embedded session: both permissions granted, the spreadsheet installed but not running.
    m_session = std::make_unique<SimSession>();
    m_session->setAccessibilityTrusted(true);
    m_session->setInputMonitoringGranted(true);
    m_sessionWindows = std::make_unique<SimSessionWindows>(*m_session);
    m_session->setLinkOpener([this](const QUrl& url) { return openExternalLink(url); });
    m_keyMonitor = std::make_unique<QtKeyMonitor>();

    // One network access (and one network thread) for every service that talks HTTP.
    m_network = std::make_unique<QNetworkAccessManager>();
    m_apiClient = std::make_unique<APIClient>(*m_network, m_config.apiBaseUrl, m_bundle);
    m_analytics = std::make_unique<PostHogService>(*m_network, m_config.analyticsUrl);
    const QString version = QString::fromLatin1(keyloom::build::version);
    m_crashReporting = std::make_unique<SentryEnvelopeReporter>(*m_network, version, *m_clock);
    m_sentry = std::make_unique<SentryBridge>(*m_crashReporting);
    m_usageStore = std::make_unique<UsageStore>(*m_defaults, *m_clock, *m_analytics);

    m_updater = std::make_unique<AppcastUpdater>(*m_network, m_config.appcastUrl, version);
    m_updater->setPresenter([this](const AppcastUpdater::InteractiveResult& result) {
        auto* dialog = new UpdateDialog(result, [this](const QUrl& url) { return openExternalLink(url); });
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });
    m_updaterService = std::make_unique<UpdaterService>(*m_updater, *m_defaults, *m_scheduler, *m_console);

    if (overrides.loginItem) {
        m_loginItem = overrides.loginItem;
    } else {
        m_ownLoginItem = std::make_unique<XdgAutostartLoginItem>();
        m_loginItem = m_ownLoginItem.get();
    }
    m_launchAtLogin = std::make_unique<LaunchAtLoginService>(*m_loginItem, *m_console);
    m_diagnostics =
        std::make_unique<DiagnosticsService>(m_bundle, *m_defaults, m_session->accessibility(), m_session->events(),
                                             m_session->workspace(), *m_usageStore, *m_clock);
}

AppServices::~AppServices() {
    abortNetworkRequests();
}

Workspace& AppServices::workspace() {
    return m_session->workspace();
}

Accessibility& AppServices::accessibility() {
    return m_session->accessibility();
}

EventServices& AppServices::events() {
    return m_session->events();
}

KeyMonitor& AppServices::keyMonitor() {
    return *m_keyMonitor;
}

CrashReporting& AppServices::crashReporting() {
    return *m_crashReporting;
}

void AppServices::abortNetworkRequests() {
    if (!m_network) {
        return;
    }
    for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>()) {
        if (reply->isRunning()) {
            reply->abort();
        }
    }
    m_apiClient->cancelDecoding();
}

bool AppServices::openExternalLink(const QUrl& url) {
    if (!isExternalLink(url)) {
        return false;
    }
    if (m_openExternalLink(url)) {
        return true;
    }
    tellLinkNotOpened(url);
    return false;
}
