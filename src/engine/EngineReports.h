#pragma once

#include <QString>

// Where the keyboard engine's reports go: matched sequences, traces of the keys it acts on, and the
// state of its tap. The application sends them on to crash reporting, analytics, the usage
// statistics and the updater; tests record them. Main thread only; must outlive the engine.
class EngineReports {
public:
    virtual ~EngineReports() = default;

    // A crash-reporting message ("[ShortcutEngine] …").
    virtual void message(const QString& text) = 0;
    // A crash-reporting breadcrumb of the engine (level info, category "shortcut_engine", type "debug").
    virtual void breadcrumb(const QString& text) = 0;
    // A sequence was completed (the analytics event "shortcut_triggered").
    virtual void sequenceTriggered(const QString& sequence) = 0;
    // While an update is required, completed sequences neither run nor count.
    virtual bool updateRequired() const = 0;
    // A named sequence's command is carried out (the usage statistics).
    virtual void commandUsed(const QString& sequence, const QString& name) = 0;
};
