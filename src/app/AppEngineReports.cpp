#include "app/AppEngineReports.h"

#include <QVariantMap>

#include "platform/CrashReporting.h"
#include "services/PostHogService.h"
#include "services/SentryBridge.h"
#include "services/UpdaterService.h"
#include "services/UsageStore.h"

using namespace Qt::StringLiterals;

void AppEngineReports::message(const QString& text) {
    m_sentry.captureMessage(text);
}

void AppEngineReports::breadcrumb(const QString& text) {
    static const QString category = u"shortcut_engine"_s;
    static const QString type = u"debug"_s;
    m_crashReporting.addBreadcrumb(Breadcrumb{CrashReportingLevel::Info, category, text, type});
}

void AppEngineReports::sequenceTriggered(const QString& sequence) {
    m_analytics.capture(u"shortcut_triggered"_s, QVariantMap{{u"sequence"_s, sequence}});
}

bool AppEngineReports::updateRequired() const {
    return m_updater.updateRequired();
}

void AppEngineReports::commandUsed(const QString& sequence, const QString& name) {
    m_usage.record(sequence, name);
}
