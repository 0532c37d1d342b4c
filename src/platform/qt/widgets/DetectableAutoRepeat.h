#pragma once

// X11 sends a held key's auto-repeats as a release and a press of the same instant; Qt marks them as
// a repeat only when it finds the press already queued behind the release, which it often does not
// under load. With XKB's detectable auto-repeat, set per client, the server sends the repeats as
// presses alone and one release when the key really goes up, so "a press of a key that is down is a
// repeat" holds however busy the application is. Where it cannot be set (no XKB on the server, a
// platform other than X11) Qt's own pairing is all there is. Main thread only.
class DetectableAutoRepeat {
public:
    // Asks the X server for repeats as presses alone, once the application is connected to it.
    static void enable();
};
