#pragma once

#include <QString>
#include <array>
#include <bitset>
#include <optional>

#include "platform/EventServices.h"

struct Command;

// What a decision may need to know of the moment. Read only when the decision needs it: on most
// keys of the session neither is asked for, and both cost more than the decision itself.
class Surroundings {
public:
    virtual ~Surroundings() = default;
    virtual bool excelFrontmost() const = 0;
    // Seconds on the clock that the deadlines are set on.
    virtual double now() const = 0;
};

// Key codes of a sequence, as typed after Option (at most four keys run at a time).
struct KeySequence {
    std::array<quint16, 4> codes{};
    quint8 count = 0;

    QString key() const;  // "4,11,0"
};

// A Ctrl chord in Excel and the Mac keys it stands for.
struct ChordRewrite {
    quint16 pressed;
    bool shift;  // ⇧ must be held (else it must not be)
    quint16 code;
    quint64 flags;
    bool toExcelProcess;  // posted straight to Excel's process
};

// What a decision leaves to be told. Keys passed while no sequence runs leave none.
struct Trace {
    enum class Kind : quint8 {
        none,
        keyDown,     // the engine acted on the key (told with its code and flags)
        optionDown,  // Option went down: a sequence began
        broken,      // the key, told as for keyDown, broke the sequence `keys` (it included)
        timedOut,    // the sequence `keys` timed out
    };
    Kind kind = Kind::none;
    bool inSequence = false;  // keyDown, broken: the state the key was decided in
    KeySequence keys;
};

struct Decision {
    const Command* command = nullptr;       // a sequence completed: carry this out
    const ChordRewrite* rewrite = nullptr;  // post this in place of the key
    std::optional<double> deadline;         // when the running sequence times out
    Trace trace;
    bool swallow = false;
    // Commands are pending: the key (or its rewrite) is swallowed now and goes to Excel after them.
    bool hold = false;
};

// The keyboard engine's decisions, free of any service: from a key event, whether Excel is in front
// and the time, to pass or swallow, the command matched, the chord rewrite, what to trace and the
// next deadline. Windows-style Alt key tips (Option, then the ribbon letters of the command table)
// and eight Ctrl chords are recognised while Excel is frontmost. While commands are pending, a key
// typed into Excel waits for them (it is held), so that it never lands in a dialog a command drives.
// Not thread-safe.
class DecisionCore {
public:
    static constexpr double kSequenceTimeout = 2.0;

    Decision decide(EventType type, const KeyboardEvent& event, const Surroundings& surroundings) {
        // Nearly every key of the session: typed while no sequence runs, without ⌥ or ⌃, and not held
        // from a press the engine took. It passes, and its decision is made here, inline.
        if (type == EventType::KeyDown && !m_inSequence && !m_holding &&
            (event.flags() & (EventFlags::Option | EventFlags::Control)) == 0 && !m_suppressed[event.keyCode()]) {
            return decision(false);
        }
        return decideTaken(type, event, surroundings);
    }
    // The deadline timer fired: at or past the deadline, the sequence ends with a time-out trace.
    Decision expire(double now);

    // Excel's window lost the keyboard (another application or window took it): a sequence ends.
    void focusLost() { endSequence(); }
    // Whether commands are pending (running or waiting): keys typed into Excel meanwhile are held.
    void setHolding(bool holding) { m_holding = holding; }

    // The tap is gone: keys and releases that come meanwhile are never seen.
    void reset();
    // A gap in the tap: what the modifiers did meanwhile is unknown.
    void forgetModifiers() { m_modifierFlags = 0; }

    bool inSequence() const { return m_inSequence; }
    std::optional<double> deadline() const { return m_deadline; }
    // Whether the key up of this code will be swallowed.
    bool isSuppressed(quint16 code) const { return m_suppressed[code]; }

private:
    Decision decideTaken(EventType type, const KeyboardEvent& event, const Surroundings& surroundings);
    Decision keyDown(const KeyboardEvent& event, const Surroundings& surroundings);
    Decision keyDownOutsideSequence(const KeyboardEvent& event, const Surroundings& surroundings);
    Decision passedOrHeld(quint16 code, bool repeat, const Surroundings& surroundings);
    // A key the decision lets pass is held instead while commands are pending.
    Decision holdIfPending(Decision decision, quint16 code, const Surroundings& surroundings);
    Decision flagsChanged(const KeyboardEvent& event, const Surroundings& surroundings);
    // Swallows or passes the key, leaving `trace`.
    Decision decision(bool swallow, const Trace& trace = {}) const {
        Decision out;
        out.deadline = m_deadline;
        out.trace = trace;
        out.swallow = swallow;
        return out;
    }
    Trace keyTrace() const;
    void begin(const Surroundings& surroundings);
    void endSequence();
    void forgetRewrittenChord(quint16 code);

    bool m_inSequence = false;
    bool m_startingOptionHeld = false;  // the Option press that began the sequence is not yet released
    bool m_holding = false;
    KeySequence m_keys;
    quint64 m_packed = 0;  // m_keys packed for the table's look-ups
    std::optional<double> m_deadline;
    quint64 m_modifierFlags = 0;      // of the last flags change: with Option down, the other Option key is no press
    std::bitset<65536> m_suppressed;  // codes whose next key up is swallowed
    std::bitset<65536> m_held;        // codes whose press was held: their repeats follow it
    quint32 m_rewrittenChords = 0;    // bit i: the held key's press was rewritten as chord i
};
