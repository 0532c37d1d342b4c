#pragma once

#include "engine/EngineReports.h"

class CrashReporting;
class PostHogService;
class SentryBridge;
class UpdaterService;
class UsageStore;

// The engine's reports as the application sends them: messages and breadcrumbs to crash reporting,
// triggered sequences to analytics, uses to the usage statistics, and the updater's verdict on
// whether commands may run. Main thread only; the services must outlive it.
class AppEngineReports final : public EngineReports {
public:
    AppEngineReports(CrashReporting& crashReporting, SentryBridge& sentry, PostHogService& analytics, UsageStore& usage,
                     UpdaterService& updater)
        : m_crashReporting(crashReporting),
          m_sentry(sentry),
          m_analytics(analytics),
          m_usage(usage),
          m_updater(updater) {}

    void message(const QString& text) override;
    void breadcrumb(const QString& text) override;
    void sequenceTriggered(const QString& sequence) override;
    bool updateRequired() const override;
    void commandUsed(const QString& sequence, const QString& name) override;

private:
    CrashReporting& m_crashReporting;
    SentryBridge& m_sentry;
    PostHogService& m_analytics;
    UsageStore& m_usage;
    UpdaterService& m_updater;
};
