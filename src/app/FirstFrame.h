#pragma once

#include <functional>

class QWidget;
class Scheduler;

// Work that must not delay what the user sees first: it runs once, on the turn after `window` drew
// its first frame, or `timeout` seconds from now if the window is never exposed (covered, on another
// desktop, closed at once). Main thread only.
class FirstFrame {
public:
    static void then(QWidget* window, Scheduler& scheduler, double timeout, std::function<void()> work);
};
