#include "engine/DecisionCore.h"

#include <iterator>

#include "engine/CommandTable.h"
#include "platform/KeyCodes.h"

namespace {

constexpr quint64 kCommandFlag = EventFlags::Command;
constexpr quint64 kOptionFlag = EventFlags::Option;
constexpr quint64 kShiftFlag = EventFlags::Shift;
constexpr quint64 kControlFlag = EventFlags::Control;

constexpr ChordRewrite kCtrlChords[] = {
    {KeyCode::D, false, KeyCode::D, kCommandFlag, false},                           // ⌃D fill down
    {KeyCode::R, false, KeyCode::R, kCommandFlag, false},                           // ⌃R fill right
    {KeyCode::Minus, false, KeyCode::Minus, kControlFlag, false},                   // ⌃- delete
    {KeyCode::PageUp, false, KeyCode::Left, kCommandFlag | kOptionFlag, false},     // ⌃PgUp previous sheet
    {KeyCode::PageDown, false, KeyCode::Right, kCommandFlag | kOptionFlag, false},  // ⌃PgDn next sheet
    {KeyCode::Space, false, KeyCode::Space, kControlFlag, true},                    // ⌃Space select column
    {KeyCode::Equal, true, KeyCode::Equal, kControlFlag | kShiftFlag, false},       // ⌃⇧= insert
    {KeyCode::L, true, KeyCode::F, kCommandFlag | kShiftFlag, false},               // ⌃⇧L filter
};
static_assert(std::size(kCtrlChords) <= 32, "one bit of m_rewrittenChords per chord");

// A timer may fire up to half a millisecond early (the Qt scheduler counts whole milliseconds).
constexpr double kDeadlineTolerance = 0.001;

}  // namespace

QString KeySequence::key() const {
    return CommandTable::sequenceKey(codes.data(), count);
}

Decision DecisionCore::decideTaken(EventType type, const KeyboardEvent& event, const Surroundings& surroundings) {
    switch (type) {
        case EventType::KeyDown:
            return keyDown(event, surroundings);
        case EventType::KeyUp: {
            // Every swallowed key down has its key up swallowed too, whatever the state is now.
            const quint16 code = event.keyCode();
            const bool swallow = m_suppressed[code];
            if (swallow) {
                m_suppressed[code] = false;
                m_held[code] = false;
                forgetRewrittenChord(code);
            }
            return decision(swallow);
        }
        case EventType::FlagsChanged:
            return flagsChanged(event, surroundings);
        case EventType::LeftMouseDown:
        case EventType::RightMouseDown:
        case EventType::OtherMouseDown:
            // A click moves on from the key tips: what is typed next is the user's own.
            endSequence();
            return decision(false);
        default:
            return decision(false);
    }
}

Decision DecisionCore::flagsChanged(const KeyboardEvent& event, const Surroundings& surroundings) {
    const quint64 flags = event.flags();
    const bool optionWasDown = (m_modifierFlags & kOptionFlag) != 0;
    m_modifierFlags = flags;
    if ((flags & kOptionFlag) == 0) {
        m_startingOptionHeld = false;
    }
    // Only an Option key going down, and not as part of a ⌘ or ⌃ shortcut. The event names the key that
    // changed: the flags alone cannot tell an Option press from ⇧, ⌘, ⌃ or Caps Lock changing while Option
    // is held, and after a gap in the tap what is held is unknown. Every other change must reach the
    // application, or it sees a key released that it never saw pressed.
    const bool optionKey = event.keyCode() == KeyCode::OptionKey || event.keyCode() == KeyCode::RightOptionKey;
    const bool optionPressed = optionKey && (flags & kOptionFlag) != 0 && !optionWasDown;
    if (optionPressed && (flags & (kCommandFlag | kControlFlag)) == 0 && !m_inSequence &&
        surroundings.excelFrontmost()) {
        begin(surroundings);
        Trace trace;
        trace.kind = Trace::Kind::optionDown;
        return decision(true, trace);
    }
    return decision(false);
}

Decision DecisionCore::keyDown(const KeyboardEvent& event, const Surroundings& surroundings) {
    const quint16 code = event.keyCode();
    const quint64 flags = event.flags();
    const bool repeat = event.isAutorepeat();
    if (!repeat && m_suppressed[code]) {
        // A new press of a key still marked swallowed: the tap missed its last key up (the system had
        // the tap off). That press decided nothing about this one, its repeats or its key up.
        m_suppressed[code] = false;
        m_held[code] = false;
        forgetRewrittenChord(code);
    }
    if (!m_inSequence) {
        return keyDownOutsideSequence(event, surroundings);
    }
    // The sequence belongs to Excel. A key with ⌘ is a Mac shortcut, and one with ⌃ while the Option
    // press that began the sequence is still down is a ⌃⌥ chord: either ends it, as Excel leaving the
    // front does, and the key is decided as if no sequence had run.
    const bool chord = (flags & kCommandFlag) != 0 ||
                       (m_startingOptionHeld && (flags & kOptionFlag) != 0 && (flags & kControlFlag) != 0);
    if (chord || !surroundings.excelFrontmost()) {
        endSequence();
        return keyDownOutsideSequence(event, surroundings);
    }
    if (repeat) {
        return passedOrHeld(code, repeat, surroundings);
    }
    // Other modifiers do not matter here: ⌃H after Option was released is H.
    const Trace trace = keyTrace();
    // No prefix is four keys long, so a running sequence holds at most three before this one.
    if (m_keys.count < m_keys.codes.size()) {
        m_keys.codes[m_keys.count++] = code;
    }
    m_packed = CommandTable::pack(m_packed, code);
    const CommandTable::Lookup found = CommandTable::find(m_packed);
    if (found.command) {
        m_suppressed[code] = true;
        endSequence();
        m_holding = true;  // its command is pending from now: keys typed after it wait for it
        Decision matched = decision(true, trace);
        matched.command = found.command;
        return matched;
    }
    if (found.isPrefix) {
        m_suppressed[code] = true;
        m_deadline = surroundings.now() + kSequenceTimeout;
        return decision(true, trace);
    }
    Trace broken = trace;
    broken.kind = Trace::Kind::broken;
    broken.keys = m_keys;
    endSequence();
    return holdIfPending(decision(false, broken), code, surroundings);
}

Decision DecisionCore::keyDownOutsideSequence(const KeyboardEvent& event, const Surroundings& surroundings) {
    const quint16 code = event.keyCode();
    const quint64 flags = event.flags();
    const bool repeat = event.isAutorepeat();
    const bool option = (flags & kOptionFlag) != 0;
    const bool command = (flags & kCommandFlag) != 0;
    const bool shift = (flags & kShiftFlag) != 0;
    const bool control = (flags & kControlFlag) != 0;
    if (option && !command && !shift && !control && !repeat) {
        // Option still held after the sequence state was left, or pressed before Excel came forward.
        const quint64 packed = CommandTable::pack(0, code);
        if (CommandTable::find(packed).isPrefix && surroundings.excelFrontmost()) {
            const Trace trace = keyTrace();
            begin(surroundings);
            m_keys.codes[0] = code;
            m_keys.count = 1;
            m_packed = packed;
            m_suppressed[code] = true;
            return decision(true, trace);
        }
    } else if (control && !option && !command) {
        for (size_t i = 0; i < std::size(kCtrlChords); ++i) {
            const ChordRewrite& chord = kCtrlChords[i];
            const quint32 bit = quint32{1} << i;
            // A held chord repeats its replacement, as the Mac keys would, but only when its press was
            // rewritten as this chord: a key held from a sequence must not fire the chord when ⌃ joins.
            if (chord.pressed == code && chord.shift == shift && (!repeat || (m_rewrittenChords & bit) != 0) &&
                surroundings.excelFrontmost()) {
                m_suppressed[code] = true;
                m_rewrittenChords |= bit;
                Decision rewritten = decision(true, keyTrace());
                rewritten.rewrite = &chord;
                rewritten.hold = m_holding;
                return rewritten;
            }
        }
    }
    return passedOrHeld(code, repeat, surroundings);
}

Decision DecisionCore::passedOrHeld(quint16 code, bool repeat, const Surroundings& surroundings) {
    // A key held down never moves a sequence; its repeats go where its first press went.
    if (repeat && m_suppressed[code] && !m_held[code]) {
        return decision(true);
    }
    return holdIfPending(decision(false), code, surroundings);
}

Decision DecisionCore::holdIfPending(Decision decision, quint16 code, const Surroundings& surroundings) {
    if (!m_holding || decision.swallow || !surroundings.excelFrontmost()) {
        return decision;
    }
    m_suppressed[code] = true;
    m_held[code] = true;
    decision.swallow = true;
    decision.hold = true;
    return decision;
}

Decision DecisionCore::expire(double now) {
    if (!m_inSequence || !m_deadline || now + kDeadlineTolerance < *m_deadline) {
        return decision(false);
    }
    Trace timedOut;
    timedOut.kind = Trace::Kind::timedOut;
    timedOut.keys = m_keys;
    endSequence();
    return decision(false, timedOut);
}

void DecisionCore::reset() {
    endSequence();
    forgetModifiers();
    m_suppressed.reset();
    m_held.reset();
    m_rewrittenChords = 0;
}

Trace DecisionCore::keyTrace() const {
    Trace trace;
    trace.kind = Trace::Kind::keyDown;
    trace.inSequence = m_inSequence;
    return trace;
}

void DecisionCore::begin(const Surroundings& surroundings) {
    m_inSequence = true;
    m_startingOptionHeld = true;
    m_keys = KeySequence();
    m_packed = 0;
    m_deadline = surroundings.now() + kSequenceTimeout;
}

void DecisionCore::endSequence() {
    // Swallowed keys stay marked: their key ups are still swallowed after the sequence ends.
    m_inSequence = false;
    m_startingOptionHeld = false;
    m_keys = KeySequence();
    m_packed = 0;
    m_deadline.reset();
}

void DecisionCore::forgetRewrittenChord(quint16 code) {
    if (m_rewrittenChords == 0) {
        return;
    }
    for (size_t i = 0; i < std::size(kCtrlChords); ++i) {
        if (kCtrlChords[i].pressed == code) {
            m_rewrittenChords &= ~(quint32{1} << i);
        }
    }
}
