#pragma once

#include <QHash>
#include <QList>
#include <QSet>

#include "platform/KeyMonitor.h"

class QKeyEvent;

// Follows the keyboard through Qt's key events and reports it as a Mac would: key downs and ups by
// Mac key code, auto-repeats, and one flags-changed event per change of the modifiers held. Keys are
// known by their physical key (the native scan code; the Mac key code where Qt gives none), so that
//  - a modifier key is the same modifier at every level of the keymap, and its release clears what
//    its press set, whatever name either reported;
//  - a press of a key that is already down is an auto-repeat, however the window system sent it
//    (on X11 with detectable auto-repeat, a held key's repeats come as presses alone).
// Main thread only.
class MacKeyboardState {
public:
    // The events a Mac reports for one Qt key press or release, oldest first.
    QList<LocalKeyEvent> translate(const QKeyEvent& event);

    // The modifier flags held now, caps lock included.
    quint64 flags() const;

    // Every key counts as up and caps lock as off, as when the keyboard goes to another application.
    void reset();

private:
    QHash<quint64, quint64> m_modifierKeys;  // modifier keys down → the flag each press set
    QSet<quint64> m_keysDown;                // other keys down
    bool m_capsLock = false;
};
