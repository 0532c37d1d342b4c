#pragma once

#include <QtGlobal>

class EngineReports;
class EventServices;
class Workspace;

// Posts synthetic key presses for the engine and its actions. Main thread only.
class KeyInjector {
public:
    static constexpr const char* kExcelBundleIdentifier = "com.microsoft.Excel";

    KeyInjector(EventServices& events, Workspace& workspace, EngineReports& reports)
        : m_events(events), m_workspace(workspace), m_reports(reports) {}

    // Posts one key press (down, then up) into the session, past the engine's own tap, carrying exactly
    // `flags`. While Excel is not frontmost the key would land elsewhere: nothing is posted and false is
    // returned. A press that cannot be made is reported and not posted (true: Excel was in front).
    bool injectKey(quint16 code, quint64 flags);
    // Posts one key press straight to Excel's process; silent when Excel does not run.
    void injectToPid(quint16 code, quint64 flags);

    bool isExcelFrontmost() const;
    static bool isExcel(const QString& bundleIdentifier);

private:
    EventServices& m_events;
    Workspace& m_workspace;
    EngineReports& m_reports;
};
