#pragma once

class Accessibility;
class Console;
class EngineReports;
class EventServices;
class Scheduler;
class Workspace;

// Everything the keyboard engine and its action runner talk to. All of them must outlive the engine.
struct ShortcutEngineDependencies {
    Scheduler& scheduler;
    Console& console;
    Workspace& workspace;
    Accessibility& accessibility;
    EventServices& events;
    EngineReports& reports;
};
