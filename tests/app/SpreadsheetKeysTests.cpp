#include <gtest/gtest.h>

#include "platform/Workspace.h"
#include "platform/qt/widgets/SimSessionWindows.h"
#include "platform/qt/widgets/SimSpreadsheetWindow.h"
#include "platform/sim/SimSession.h"
#include "platform/sim/SimSpreadsheet.h"
#include "support/X11KeyEvents.h"

using namespace Qt::StringLiterals;
using namespace X11Keys;

namespace {

constexpr quint64 S = EventFlags::Shift;
constexpr quint64 O = EventFlags::Option;

// Keys typed into the simulated spreadsheet's window as X11 delivers them.
class SpreadsheetKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        Workspace& workspace = session.workspace();
        const auto url = workspace.urlForApplication(QString::fromLatin1(SimSpreadsheet::bundleId));
        ASSERT_TRUE(url && workspace.openApplication(*url));
        window = windows.spreadsheetWindow();
        ASSERT_NE(window, nullptr);
    }

    QList<KeyboardEvent> received() const { return windows.spreadsheet()->receivedEvents(); }
    std::string lastLogged() const { return windows.spreadsheet()->log().last().toStdString(); }
    std::string typed(qsizetype from = 0) const { return window->typedLines().mid(from).join(u" | "_s).toStdString(); }

    SimSession session;
    SimSessionWindows windows{session};
    SimSpreadsheetWindow* window = nullptr;
};

}  // namespace

TEST_F(SpreadsheetKeysTest, ShiftWithEitherAltIsShiftAndOptionInEveryOrder) {
    struct Step {
        bool down;
        bool isShift;
        quint32 state;  // the X state before the event
    };
    struct Order {
        const char* name;
        QList<Step> steps;
        QList<quint64> held;  // after each step
    };
    const QList<Order> orders = {
        {"⇧↓ ⌥↓ ⇧↑ ⌥↑", {{true, true, 0}, {true, false, 1}, {false, true, 9}, {false, false, 8}}, {S, S | O, O, 0}},
        {"⇧↓ ⌥↓ ⌥↑ ⇧↑", {{true, true, 0}, {true, false, 1}, {false, false, 9}, {false, true, 1}}, {S, S | O, S, 0}},
        {"⌥↓ ⇧↓ ⌥↑ ⇧↑", {{true, false, 0}, {true, true, 8}, {false, false, 9}, {false, true, 1}}, {O, S | O, S, 0}},
        {"⌥↓ ⇧↓ ⇧↑ ⌥↑", {{true, false, 0}, {true, true, 8}, {false, true, 9}, {false, false, 8}}, {O, S | O, O, 0}},
    };
    for (const quint32 altKey : {kLeftAlt, kRightAlt}) {
        for (const Order& order : orders) {
            const std::string name = std::string(order.name) + (altKey == kLeftAlt ? " left Alt" : " right Alt");
            for (qsizetype i = 0; i < order.steps.size(); ++i) {
                const Step& step = order.steps[i];
                const Key key = step.isShift ? shift() : alt(altKey, step.state);
                send(window, step.down ? QEvent::KeyPress : QEvent::KeyRelease, key, step.state);
                EXPECT_EQ(window->heldFlags(), order.held[i]) << name << ", step " << i;
                EXPECT_EQ(received().last().flags(), order.held[i]) << name << ", step " << i;
                if (i == 1) {
                    // With both down, a letter carries both.
                    press(window, letter('c', 54, 9), 9);
                    release(window, letter('c', 54, 9), 9);
                    EXPECT_EQ(lastLogged(), "key ⌥⇧C") << name;
                }
            }
            // Nothing stays held: the next letter comes alone.
            press(window, letter('z', 52, 0), 0);
            release(window, letter('z', 52, 0), 0);
            EXPECT_EQ(lastLogged(), "key Z") << name;
        }
    }
    EXPECT_EQ(typed().find("⌘"), std::string::npos) << typed();
}

// A held key repeats. With detectable auto-repeat X11 sends its repeats as presses alone, which Qt
// does not mark as repeats, and one release when the key goes up.
TEST_F(SpreadsheetKeysTest, APressOfAKeyThatIsDownIsARepeat) {
    const Key h = letter('h', 43, 0);
    press(window, h, 0);
    press(window, h, 0);
    press(window, h, 0);
    release(window, h, 0);
    EXPECT_EQ(typed(), "H — passed | H (repeat) — passed | H (repeat) — passed");
    // Each press and the release reach the spreadsheet at once.
    const QList<KeyboardEvent> events = received();
    ASSERT_EQ(events.size(), 4);
    EXPECT_FALSE(events[0].isAutorepeat());
    EXPECT_TRUE(events[1].isAutorepeat() && events[2].isAutorepeat());
    EXPECT_EQ(events[3].type(), EventType::KeyUp);

    // Pressed again after its release, a key is pressed anew.
    press(window, h, 0);
    EXPECT_EQ(typed(3), "H — passed");
}
