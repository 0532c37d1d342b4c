// The decision core alone, on tables of events: no session, no scheduler, no services.

#include <gtest/gtest.h>

#include <QStringList>

#include "engine/CommandTable.h"
#include "engine/DecisionCore.h"
#include "platform/KeyCodes.h"

using namespace KeyCode;

namespace {

constexpr quint64 kOpt = EventFlags::Option;
constexpr quint64 kCmd = EventFlags::Command;
constexpr quint64 kCtrl = EventFlags::Control;
constexpr quint64 kShift = EventFlags::Shift;

// Fixed answers; counts how often the core asked.
class Fixed final : public Surroundings {
public:
    bool excelFrontmost() const override {
        ++asked;
        return frontmost;
    }
    double now() const override {
        ++asked;
        return time;
    }
    bool frontmost = true;
    double time = 0;
    mutable int asked = 0;
};

enum class Kind { down, repeat, up, flags, click, expire, focusLost, commandsDone };

struct Event {
    double at;
    Kind kind;
    quint16 code;  // for flags: the modifier key that changed
    quint64 flags;
    const char* expected;
    bool frontmost = true;
};

QString describe(const Decision& d) {
    QStringList out{d.swallow ? "swallow" : "pass"};
    if (d.hold) {
        out << "hold";
    }
    switch (d.trace.kind) {
        case Trace::Kind::none:
            break;
        case Trace::Kind::keyDown:
            out << (d.trace.inSequence ? "trace-in" : "trace-idle");
            break;
        case Trace::Kind::optionDown:
            out << "option";
            break;
        case Trace::Kind::broken:
            out << "broken[" + d.trace.keys.key() + "]";
            break;
        case Trace::Kind::timedOut:
            out << "timeout[" + d.trace.keys.key() + "]";
            break;
    }
    if (d.command) {
        out << "run " + d.command->sequence + " " + d.command->name;
    }
    if (d.rewrite) {
        out << QString("post %1/0x%2%3")
                   .arg(d.rewrite->code)
                   .arg(d.rewrite->flags, 0, 16)
                   .arg(d.rewrite->toExcelProcess ? " to Excel" : "");
    }
    if (d.deadline) {
        out << QString("until %1").arg(*d.deadline, 0, 'f', 2);
    }
    return out.join(' ');
}

// Feeds the events to a fresh core and compares each decision with the expected one.
void run(const QList<Event>& events) {
    DecisionCore core;
    Fixed world;
    QStringList expected;
    QStringList actual;
    for (const Event& e : events) {
        world.time = e.at;
        world.frontmost = e.frontmost;
        const KeyboardEvent key(e.kind == Kind::up      ? EventType::KeyUp
                                : e.kind == Kind::flags ? EventType::FlagsChanged
                                : e.kind == Kind::click ? EventType::LeftMouseDown
                                                        : EventType::KeyDown,
                                e.code, e.flags, e.kind == Kind::repeat);
        Decision d;
        if (e.kind == Kind::expire) {
            d = core.expire(e.at);
        } else if (e.kind == Kind::focusLost) {
            core.focusLost();
        } else if (e.kind == Kind::commandsDone) {
            core.setHolding(false);
        } else {
            d = core.decide(key.type(), key, world);
        }
        const QString label = QString("%1 #%2: ").arg(e.at, 0, 'f', 2).arg(expected.size());
        expected << label + e.expected;
        actual << label + describe(d);
    }
    EXPECT_EQ(expected.join('\n').toStdString(), actual.join('\n').toStdString());
}

TEST(DecisionCore, AltSequences) {
    run({
        {0.00, Kind::flags, OptionKey, kOpt, "swallow option until 2.00"},
        {0.10, Kind::down, H, kOpt, "swallow trace-in until 2.10"},
        {0.15, Kind::up, H, kOpt, "swallow until 2.10"},
        {0.20, Kind::down, B, kOpt, "swallow trace-in until 2.20"},
        {0.30, Kind::down, A, kOpt, "swallow trace-in run 4,11,0 All Borders"},
        {0.35, Kind::up, A, kOpt, "swallow"},
        {0.36, Kind::up, B, kOpt, "swallow"},
        {0.40, Kind::flags, OptionKey, 0, "pass"},
        // Until its command is done, keys typed into Excel wait for it, a broken sequence's key too.
        {0.50, Kind::down, Down, 0, "swallow hold"},
        {0.51, Kind::repeat, Down, 0, "swallow hold"},
        {0.52, Kind::up, Down, 0, "swallow"},
        {0.53, Kind::down, S, kCmd, "swallow hold"},
        {0.54, Kind::down, D, kCtrl, "swallow hold trace-idle post 2/0x100000"},
        {0.55, Kind::down, X, 0, "pass", false},
        {0.60, Kind::flags, OptionKey, kOpt, "swallow option until 2.60"},
        {0.61, Kind::down, X, kOpt, "swallow hold broken[7]"},
        {0.62, Kind::flags, OptionKey, 0, "pass"},
        {0.70, Kind::commandsDone, 0, 0, "pass"},
        {0.71, Kind::up, X, kOpt, "swallow"},
        {0.72, Kind::down, X, 0, "pass"},
        // Tapped and released, then letters alone; the time-out is the last accepted key's plus 2 s.
        {1.00, Kind::flags, OptionKey, kOpt, "swallow option until 3.00"},
        {1.10, Kind::flags, OptionKey, 0, "pass until 3.00"},
        {1.20, Kind::flags, OptionKey, kOpt, "pass until 3.00"},  // a second tap goes on with it
        {1.30, Kind::flags, OptionKey, 0, "pass until 3.00"},
        {2.90, Kind::expire, 0, 0, "pass until 3.00"},
        {2.95, Kind::down, W, 0, "swallow trace-in until 4.95"},
        {3.00, Kind::expire, 0, 0, "pass until 4.95"},
        {4.95, Kind::expire, 0, 0, "pass timeout[13]"},
        {5.00, Kind::down, A, 0, "pass"},
        // A key that is neither a prefix nor complete breaks the sequence and passes.
        {6.00, Kind::flags, OptionKey, kOpt, "swallow option until 8.00"},
        {6.10, Kind::down, H, kOpt, "swallow trace-in until 8.10"},
        {6.20, Kind::down, X, kOpt, "pass broken[4,7]"},
        // ⌥ still held: a prefix key starts a sequence, any other key passes untold.
        {6.30, Kind::down, E, kOpt, "swallow trace-idle until 8.30"},
        {6.40, Kind::repeat, E, kOpt, "swallow until 8.30"},
        {6.50, Kind::down, S, kOpt, "swallow trace-in until 8.50"},
        {6.60, Kind::down, Escape, kOpt, "pass broken[14,1,53]"},
        {6.70, Kind::down, X, kOpt, "pass"},
        {6.80, Kind::down, H, kOpt | kShift, "pass"},
    });
}

TEST(DecisionCore, ExcelAndMacShortcuts) {
    run({
        // Elsewhere nothing starts.
        {0.00, Kind::flags, OptionKey, kOpt, "pass", false},
        {0.10, Kind::down, H, kOpt, "pass", false},
        {0.20, Kind::flags, OptionKey, 0, "pass", false},
        {0.30, Kind::down, D, kCtrl, "pass", false},
        // Excel leaves the front during a sequence: the next key ends it and is decided afresh.
        {1.00, Kind::flags, OptionKey, kOpt, "swallow option until 3.00"},
        {1.10, Kind::down, H, kOpt, "swallow trace-in until 3.10"},
        {1.20, Kind::down, B, kOpt, "pass", false},
        {1.30, Kind::flags, OptionKey, 0, "pass"},
        // ⌘ ends a sequence: the key is a Mac shortcut.
        {2.00, Kind::flags, OptionKey, kOpt, "swallow option until 4.00"},
        {2.10, Kind::down, W, kOpt | kCmd, "pass"},
        {2.20, Kind::flags, OptionKey, 0, "pass"},
        // A click, or Excel's window losing the keyboard, ends a sequence.
        {2.50, Kind::flags, OptionKey, kOpt, "swallow option until 4.50"},
        {2.51, Kind::flags, OptionKey, 0, "pass until 4.50"},
        {2.52, Kind::click, 0, 0, "pass"},
        {2.53, Kind::down, H, 0, "pass"},
        {2.60, Kind::flags, OptionKey, kOpt, "swallow option until 4.60"},
        {2.61, Kind::focusLost, 0, 0, "pass"},
        {2.62, Kind::down, H, kOpt, "swallow trace-idle until 4.62"},
        {2.63, Kind::flags, OptionKey, 0, "pass until 4.62"},
        {2.64, Kind::focusLost, 0, 0, "pass"},
        // ⌃ added while the Option press that began the sequence is down: a ⌃⌥ chord. Released and
        // pressed again, ⌃ does not matter.
        {2.70, Kind::flags, OptionKey, kOpt, "swallow option until 4.70"},
        {2.71, Kind::flags, ControlKey, kOpt | kCtrl, "pass until 4.70"},
        {2.72, Kind::down, E, kOpt | kCtrl, "pass"},
        {2.73, Kind::down, S, kOpt | kCtrl, "pass"},
        {2.74, Kind::flags, OptionKey, 0, "pass"},
        {2.80, Kind::flags, OptionKey, kOpt, "swallow option until 4.80"},
        {2.81, Kind::flags, OptionKey, 0, "pass until 4.80"},
        {2.82, Kind::down, H, kCtrl, "swallow trace-in until 4.82"},
        {2.83, Kind::flags, OptionKey, kOpt, "pass until 4.82"},
        {2.84, Kind::down, B, kOpt | kCtrl, "swallow trace-in until 4.84"},
        {2.85, Kind::flags, OptionKey, 0, "pass until 4.84"},
        {2.86, Kind::focusLost, 0, 0, "pass"},
        // ⌥ together with ⌘ or ⌃ starts nothing.
        {3.00, Kind::flags, CommandKey, kCmd, "pass"},
        {3.10, Kind::flags, OptionKey, kOpt | kCmd, "pass"},
        {3.20, Kind::flags, CommandKey, kOpt, "pass"},
        {3.30, Kind::flags, OptionKey, 0, "pass"},
        // Ctrl chords in Excel, exactly their modifiers; a held chord repeats its replacement.
        {4.00, Kind::down, D, kCtrl, "swallow trace-idle post 2/0x100000"},
        {4.10, Kind::repeat, D, kCtrl, "swallow trace-idle post 2/0x100000"},
        {4.20, Kind::up, D, kCtrl, "swallow"},
        {4.30, Kind::down, L, kCtrl | kShift, "swallow trace-idle post 3/0x120000"},
        {4.40, Kind::down, Space, kCtrl, "swallow trace-idle post 49/0x40000 to Excel"},
        {4.50, Kind::down, D, kCtrl | kOpt, "pass"},
        {4.60, Kind::down, D, kCtrl | kShift, "pass"},
        {4.70, Kind::down, L, kCtrl, "pass"},
    });
}

TEST(DecisionCore, KeysThatPassWhileNoSequenceRunsAskNothing) {
    DecisionCore core;
    Fixed world;
    for (const auto& [code, flags] : {std::pair{A, quint64{0}}, {H, kShift}, {S, kCmd}, {Return, 0}}) {
        const KeyboardEvent down(EventType::KeyDown, code, flags);
        const KeyboardEvent up(EventType::KeyUp, code, flags);
        const Decision pressed = core.decide(EventType::KeyDown, down, world);
        const Decision released = core.decide(EventType::KeyUp, up, world);
        EXPECT_FALSE(pressed.swallow || released.swallow);
        EXPECT_EQ(pressed.trace.kind, Trace::Kind::none);
    }
    EXPECT_EQ(world.asked, 0);
}

TEST(DecisionCore, ResetForgetsWhatTheTapCannotSeeAnyMore) {
    DecisionCore core;
    Fixed world;
    const KeyboardEvent option(EventType::FlagsChanged, OptionKey, kOpt);
    EXPECT_TRUE(core.decide(option.type(), option, world).swallow);
    const KeyboardEvent h(EventType::KeyDown, H, kOpt);
    EXPECT_TRUE(core.decide(h.type(), h, world).swallow);
    core.reset();
    EXPECT_FALSE(core.inSequence());
    EXPECT_FALSE(core.deadline());
    EXPECT_FALSE(core.isSuppressed(H));
    // Option is still held as far as the core knew; after the reset its next press starts a sequence.
    EXPECT_TRUE(core.decide(option.type(), option, world).swallow);
}

}  // namespace
