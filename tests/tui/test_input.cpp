/*
 * Exercises keyboard reading, the mouse pointer, button queries and clickable zones of the toolkit
 * against a scripted terminal, on emulated ticks. A test first queues keys, moves, clicks and
 * waits through script::, then calls the toolkit, mostly inside script::Run, which ends with
 * Returned when the body finishes or WaitedForInput when it waits with the script used up. Loops
 * without an exit rely on that second ending. Zones, handlers, the idle hook and the current zone
 * type are global state, so tables of cases that reuse them restart the toolkit for each case.
 * Flags read back from the toolkit are -1 for yes and 0 for no, and rows, columns and zone ids
 * count from 1.
 */
#include "tui/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/host.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/script_host.h"
#include "tui/settings.h"
#include "tui/toolkit.h"

namespace {

// Restarting gives each test a fresh script and toolkit. The globals tests write to directly are
// put back in TearDown, so a setting left behind by one test cannot depend on the next start-up to
// clear it.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(true); }
    void TearDown() override {
        tui::UppercaseInput = 0;
        tui::KeyIdleHook = nullptr;
        tui::SetCurrentZoneType(tui::PlainZone);
        // Handlers are registered per zone type and nullptr removes one; a typed zone without a
        // handler simply delivers its key.
        for (uint8_t type = 1; type <= 3; ++type) tui::SetZoneClickHandler(type, nullptr);
    }
    // Static so that tests can call it again inside their case loops. The script starts first
    // because it decides whether the toolkit finds a mouse when it initialises; with false,
    // MousePresent answers 0.
    static void Restart(bool mouse) {
        script::Start(mouse);
        tui::InitToolkit();
    }
};

// GetKey against the queued script; nothing when it waited with the script used up.
std::optional<uint16_t> RunGetKey(int16_t zones = 0) {
    uint16_t key = 0;
    // The empty optional is kept apart from the value 0, since a zone may carry key 0 and a click
    // on it must count as a key.
    if (script::Run([&] { key = tui::GetKey(zones); }).outcome != script::RunEnd::Returned) return std::nullopt;
    return key;
}

// The terminal's first report: the mouse is on the top-left cell. Until a
// report came no pointer is drawn.
void MouseOnTopLeft() { pc::PushMouse(0, 0, 0); }

// Tells whether the pointer is drawn by comparing the displayed frame with the stored screen cell
// at the pointer's position: the pointer changes only the former. It looks at that one cell alone,
// so it says nothing about a pointer drawn elsewhere.
bool PointerShown() {
    pc::Frame frame = pc::CurrentFrame();
    int16_t row = 0, col = 0;
    tui::MousePosition(row, col);
    // MousePosition counts from 1 while the frame and ReadCell count from 0. Row 5, column 10
    // gives 4 * 80 + 9 = 329.
    int index = (row - 1) * 80 + col - 1;
    return frame.cells[size_t(index)] != pc::ReadCell(row - 1, col - 1);
}

// Whole ticks elapsed on the script's clock. The small addition keeps a product such as
// 2.9999999999, meant to be tick 3, from being floored to 2.
int64_t TickNow() { return int64_t(std::floor(script::Seconds() * pc::kTicksPerSecond + 1e-6)); }

// ---- keys ----

struct KeyCase {
    const char* name;
    // The raw word put into the keyboard queue, scan code in the high byte and character in the
    // low byte.
    uint16_t typed;
    // Whether Alt is held while the word is typed; the same Alt+Space word reads differently from
    // LastKey depending on it.
    bool alt;
    int16_t uppercase;
    uint16_t got;   // from GetKey
    uint16_t last;  // from LastKey afterwards
};

// GetKey and LastKey are checked separately because they normalise differently. Both turn 0x53E0
// and 0xE053 into key::Del, but upper-casing shows only in GetKey's result: the umlaut comes back
// with low byte 0x8E while LastKey still reports 0x84. The paragraph sign goes the other way,
// unchanged from GetKey and with its scan byte cleared by LastKey.
TEST_F(InputTest, GetKeyAndLastKeyNormalise) {
    const KeyCase cases[] = {
        {"grey Delete", 0x53E0, false, 0, key::Del, key::Del},
        {"grey Delete, bytes swapped", 0xE053, false, 0, key::Del, key::Del},
        {"grey Ctrl+PgUp", 0x84E0, false, 0, key::CtrlPgUp, key::CtrlPgUp},
        {"keypad Enter", 0xE00D, false, 0, key::Enter, key::Enter},
        {"keypad slash is no grey-block key", 0xE02F, false, 0, 0xE02F, 0xE02F},
        {"Alt+Space", key::AltSpace, true, 0, key::AltSpace, 0x8600},
        {"plain space code without Alt", key::AltSpace, false, 0, key::AltSpace, key::AltSpace},
        {"paragraph sign", 0x0415, false, 0, 0x0415, 0x0015},
        {"a umlaut upper-cased", key::KeyForChar(0x84), false, 1, uint16_t((key::KeyForChar(0x84) & 0xFF00) | 0x8E),
         key::KeyForChar(0x84)},
        {"letter kept without the setting", key::KeyForChar('a'), false, 0, key::KeyForChar('a'), key::KeyForChar('a')},
        {"cursor key with the setting", key::Up, false, 1, key::Up, key::Up},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(true);
        tui::UppercaseInput = c.uppercase;
        script::Key(c.typed, c.alt);
        std::optional<uint16_t> got = RunGetKey();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.got);
        EXPECT_EQ(tui::LastKey(), c.last);
        // A typed key must leave no zone recorded, since callers can use this value to tell a key
        // from a click.
        EXPECT_EQ(tui::LastZoneHit, 0);
    }
}

// Only the low byte may change: 0x1261 becomes 0x1241. The characters '`' and '{' sit directly
// before 'a' and after 'z', so they catch a range check that is off by one; 0xE1 and 0 have no
// capital here and must pass through.
TEST_F(InputTest, UpperCaseKeyKeepsTheScanCode) {
    const struct {
        uint8_t from, to;
    } pairs[] = {{'a', 'A'},   {'m', 'M'},   {'z', 'Z'},   {0x87, 0x80}, {0x81, 0x9A}, {0x84, 0x8E}, {0x94, 0x99},
                 {0x82, 0x90}, {0x86, 0x8F}, {0xA4, 0xA5}, {0x91, 0x92}, {'A', 'A'},   {'`', '`'},   {'{', '{'},
                 {'@', '@'},   {'1', '1'},   {0xE1, 0xE1}, {0x8E, 0x8E}, {0x00, 0x00}};
    for (const auto& p : pairs) EXPECT_EQ(tui::UpperCaseKey(uint16_t(0x1200 | p.from)), 0x1200 | p.to) << int(p.from);
}

TEST_F(InputTest, LastKeyCanBeOverwritten) {
    tui::SetLastKey(0xE04B);
    EXPECT_EQ(tui::LastKey(), key::Left);
    EXPECT_EQ(pc::LastKeyTaken(), 0xE04B);  // read normalised, stored as given
}

// The steps form one sequence, each starting from the state the previous one left, so their order
// matters. Mode 2 turns -1 into 0 and then 0 back into -1, while repeating 0 or 1 changes nothing.
// The last step leaves insert mode off, which is why the Ins key afterwards must give -1.
TEST_F(InputTest, InsertModeSetClearAndToggle) {
    const struct {
        int16_t mode;
        int16_t after;
    } steps[] = {{0, 0}, {0, 0}, {1, -1}, {1, -1}, {2, 0}, {2, -1}, {3, 0}};
    EXPECT_EQ(tui::InsertMode(), -1);  // switched on at start-up
    for (const auto& s : steps) {
        tui::SetInsertMode(s.mode);
        EXPECT_EQ(tui::InsertMode(), s.after) << s.mode;
    }
    script::Key(key::Ins);  // the keyboard toggles it too
    ASSERT_TRUE(RunGetKey());
    EXPECT_EQ(tui::InsertMode(), -1);
}

// Kept outside the tests because the hook takes no arguments and so has nowhere else to count. A
// test zeroes it just before the stretch it wants to measure.
int idleCalls = 0;
void CountIdle() { ++idleCalls; }

TEST_F(InputTest, IdleHookRunsOncePerPoll) {
    tui::KeyIdleHook = CountIdle;
    idleCalls = 0;
    // With nothing queued PollInput returns 0 at once instead of waiting, so five calls give
    // exactly five runs of the hook.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tui::PollInput(0), 0);
    EXPECT_EQ(idleCalls, 5);

    script::Key(key::Esc);
    // Gives the key time to arrive, so GetKey finds it on its first poll and the hook runs once.
    // Without the pause the count could include polls made while waiting.
    pc::Pause(0.01);
    idleCalls = 0;
    EXPECT_EQ(RunGetKey(), key::Esc);
    EXPECT_EQ(idleCalls, 1);

    // ReadKey keeps calling it while it waits.
    script::WaitTicks(3);
    script::Key(key::Enter);
    idleCalls = 0;
    uint16_t read = 0;
    script::Run([&] { read = tui::ReadKey(); });
    EXPECT_EQ(read, key::Enter);
    // How many polls fit into three ticks is not fixed, so only more than one is required.
    EXPECT_GT(idleCalls, 1);
}

// PollInput leaves the pointer drawn when it returns, whereas GetKey takes it off before handing
// over a key, so the caller can redraw the screen without the pointer in the way.
TEST_F(InputTest, PointerShowsWhilePollingAndHidesForTheKey) {
    MouseOnTopLeft();
    EXPECT_FALSE(PointerShown());
    tui::PollInput(0);
    EXPECT_TRUE(PointerShown());
    script::Key(key::Esc);
    EXPECT_EQ(RunGetKey(), key::Esc);
    EXPECT_FALSE(PointerShown());
}

// ---- the pointer ----

TEST_F(InputTest, NoPointerIsDrawnBeforeTheTerminalHasToldWhereTheMouseIs) {
    // Searches the whole screen, unlike PointerShown, because a pointer drawn too early could be
    // on a cell other than the one MousePosition names.
    auto drawnAnywhere = [] {
        const pc::Frame frame = pc::CurrentFrame();
        // The running index is split into zero-based row and column: with 80 columns, index 85 is
        // row 1, column 5.
        for (int i = 0; i < pc::kCells; ++i)
            if (frame.cells[size_t(i)] != pc::ReadCell(i / pc::kColumns, i % pc::kColumns)) return true;
        return false;
    };
    tui::ShowMouse();
    EXPECT_FALSE(drawnAnywhere());  // not on the top-left cell where the driver starts it
    script::Key(key::Esc);
    EXPECT_EQ(RunGetKey(), key::Esc);
    tui::ShowMouse();
    EXPECT_FALSE(drawnAnywhere());  // a key tells nothing about the mouse

    script::MouseMove(5, 10);
    // GetKey needs a key to return on; on its way there it also takes in the mouse move queued
    // before it, which is the first report of a position.
    script::Key(key::Esc);
    EXPECT_EQ(RunGetKey(), key::Esc);
    EXPECT_FALSE(drawnAnywhere());  // hidden for the key, as always
    tui::ShowMouse();
    EXPECT_TRUE(PointerShown());
    int16_t row = 0, col = 0;
    tui::MousePosition(row, col);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 10);
}

// The driver keeps count of hides, so a second hide passed on to it would need a second show. The
// toolkit must therefore forward only real changes, and this is checked in both directions: two
// hides undone by one show, then two shows undone by one hide.
TEST_F(InputTest, DriverIsCalledOncePerChangeOfThePointer) {
    MouseOnTopLeft();
    tui::ShowMouse();
    tui::HideMouse();
    tui::HideMouse();
    tui::ShowMouse();  // would stay hidden had the second HideMouse reached the driver
    EXPECT_TRUE(PointerShown());
    tui::ShowMouse();
    tui::HideMouse();
    EXPECT_FALSE(PointerShown());

    tui::ShowMouse();
    // Disabling hides a visible pointer at once and makes later ShowMouse calls do nothing until
    // the mouse is enabled again.
    tui::EnableMouse(0);
    EXPECT_FALSE(PointerShown());
    tui::ShowMouse();
    EXPECT_FALSE(PointerShown());
    tui::EnableMouse(1);
    tui::ShowMouse();
    EXPECT_TRUE(PointerShown());
}

// Moves outside the permitted area end on its nearest edge. An area at row 5, column 10 with
// height 3 and width 4 spans rows 5 to 7 and columns 10 to 13, so a move to 20,70 lands on 7,13
// and one to 1,1 on 5,10.
TEST_F(InputTest, PointerMovesWithinTheArea) {
    int16_t row = 0, col = 0;
    tui::MousePosition(row, col);
    EXPECT_EQ(row, 1);  // start-up puts it on the top-left cell
    EXPECT_EQ(col, 1);

    const struct {
        int16_t top, left, height, width;  // 0: the whole screen
        int moveRow, moveCol;
        int16_t row, col;
    } cases[] = {
        {0, 0, 0, 0, 30, 100, 25, 80}, {0, 0, 0, 0, 12, 40, 12, 40}, {5, 10, 3, 4, 1, 1, 5, 10},
        {5, 10, 3, 4, 20, 70, 7, 13},  {5, 10, 3, 4, 6, 11, 6, 11},
    };
    for (const auto& c : cases) {
        // A top of 0 is no valid row and selects the reset to the full 25 by 80 screen.
        if (c.top)
            tui::SetMouseArea(c.top, c.left, c.height, c.width);
        else
            tui::ResetMouseArea();
        script::MouseMove(c.moveRow, c.moveCol);
        // The move is only queued at this point; the pause lets it arrive before the position is
        // read.
        pc::Pause(0.01);
        tui::MousePosition(row, col);
        EXPECT_EQ(row, c.row) << c.moveRow << "," << c.moveCol;
        EXPECT_EQ(col, c.col) << c.moveRow << "," << c.moveCol;
    }
}

// LeftButtonDown and RightButtonDown do more than answer: each query also stores what
// LastMousePress and LastPressRow report afterwards. The order of the calls is therefore part of
// what is tested, and an extra query in between would change the expected values.
TEST_F(InputTest, ButtonQueriesRecordTheLastPress) {
    script::Click(7, 12);
    pc::Pause(0.01);
    EXPECT_EQ(tui::LeftButtonDown(), -1);
    int16_t row = 0, col = 0, count = 0;
    tui::LastMousePress(row, col, count);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(col, 12);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(tui::LastPressRow(), 7);
    EXPECT_EQ(tui::LeftButtonDown(), 0);  // the release comes once the press was seen

    script::MousePress(9, 3, pc::kRightButton);
    pc::Pause(0.01);
    EXPECT_EQ(tui::RightButtonDown(), -1);
    EXPECT_EQ(tui::LeftButtonDown(), 0);
    tui::LastMousePress(row, col, count);
    EXPECT_EQ(count, 0);  // the left query came last and saw no new press
    // The right button went down on row 9, yet the row is 7 again: the left query that followed
    // brought back the left button's own last press.
    EXPECT_EQ(tui::LastPressRow(), 7);
}

// The release is scripted three ticks after the press, so a tick count of at least 3 proves the
// call really waited, and the finished script proves it took in the release. Had it returned
// early, the button queries at the end would still see a press.
TEST_F(InputTest, WaitMouseReleaseReturnsWhenBothButtonsAreUp) {
    script::MousePress(5, 5, pc::kLeftButton | pc::kRightButton);
    script::WaitTicks(3);
    script::MouseRelease(5, 5);
    pc::Pause(0.01);  // the buttons are down when the wait starts
    ASSERT_EQ(script::Run(tui::WaitMouseRelease).outcome, script::RunEnd::Returned);
    EXPECT_TRUE(script::ScriptDone());
    EXPECT_GE(TickNow(), 3);
    EXPECT_EQ(tui::LeftButtonDown(), 0);
    EXPECT_EQ(tui::RightButtonDown(), 0);
}

// ---- zones ----

struct ZoneDef {
    // Top-left cell and size; a zone covers rows row to row + height - 1 and columns col to col +
    // width - 1.
    int16_t row, col, height, width;
    uint16_t key;
    // Applied after the zone is added, because AddMouseZone has no parameter for it.
    bool disabled = false;
};

struct ClickCase {
    const char* name;
    std::vector<ZoneDef> zones;
    int row, col;
    // How many of the most recently added zones GetKey considers. 0, -1 and a number larger than
    // the count all mean every zone.
    int16_t zonesArg;
    std::optional<uint16_t> key;  // nothing: the click gives no key
    // Id of the zone that was hit, 0 for none. Ids keep counting from the first zone even when
    // only recent ones are considered.
    int16_t hit;
};

// Zones are searched from the newest back to the oldest, skipping disabled ones, and the first
// that contains the click supplies the key. A click that hits nothing leaves GetKey waiting, which
// shows up as an empty result.
TEST_F(InputTest, ClickOnAZoneBecomesItsKey) {
    // wide covers rows 5 to 7 and columns 10 to 19, inner only row 6, columns 12 to 14. A click at
    // 6,13 is in both, one at 7,10 in wide alone.
    const ZoneDef wide{5, 10, 3, 10, 0x1E61}, inner{6, 12, 1, 3, 0x3062};
    // Three neighbours on row 2 covering columns 1 to 5, 6 to 10 and 11 to 15. With the argument 2
    // only ids 2 and 3 count, so column 3 gives nothing and column 8 gives id 2.
    const std::vector<ZoneDef> row3 = {{2, 1, 1, 5, 0x3B00}, {2, 6, 1, 5, 0x3C00}, {2, 11, 1, 5, 0x3D00}};
    const ClickCase cases[] = {
        {"Esc zone", {{5, 10, 1, 3, key::Esc}}, 5, 12, 0, key::Esc, 1},
        {"right of the zone", {{5, 10, 1, 3, key::Esc}}, 5, 13, 0, std::nullopt, 0},
        {"below the zone", {{5, 10, 1, 3, key::Esc}}, 6, 10, 0, std::nullopt, 0},
        {"key 0 is a key", {{5, 10, 1, 3, 0}}, 5, 10, 0, 0, 1},
        {"newer overlapping zone wins", {wide, inner}, 6, 13, 0, inner.key, 2},
        {"older zone outside the newer", {wide, inner}, 7, 10, 0, wide.key, 1},
        {"disabled zone lets the one below take it", {wide, {6, 12, 1, 3, 0x3062, true}}, 6, 13, 0, wide.key, 1},
        {"disabled zone alone", {{5, 10, 1, 3, key::Esc, true}}, 5, 10, 0, std::nullopt, 0},
        {"two most recent: oldest ignored", row3, 2, 3, 2, std::nullopt, 0},
        {"two most recent: middle taken", row3, 2, 8, 2, 0x3C00, 2},
        {"-1 means all", row3, 2, 3, -1, 0x3B00, 1},
        {"more than exist means all", row3, 2, 3, 9, 0x3B00, 1},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the zone table, so the ids expected in hit start from 1 again.
        Restart(true);
        for (const ZoneDef& z : c.zones) {
            int16_t id = tui::AddMouseZone(z.row, z.col, z.height, z.width, z.key);
            if (z.disabled) tui::SetZoneDisabled(id, 1);
        }
        script::Click(c.row, c.col);
        std::optional<uint16_t> got = RunGetKey(c.zonesArg);
        EXPECT_EQ(got, c.key);
        EXPECT_EQ(tui::LastHitZone(), c.hit);
        EXPECT_EQ(tui::LastZoneHit, c.hit);
        // The remaining state is compared only when a key was delivered: the click's key is then
        // also the last key, and the pointer is hidden as it is for a typed key.
        if (got) {
            EXPECT_EQ(tui::LastKey(), *got);
            EXPECT_EQ(tui::ClickInPlace, -1);
            EXPECT_FALSE(PointerShown());
        }
    }
}

TEST_F(InputTest, ClickInPlaceTellsWhetherThePointerMovedSincePress) {
    // A move that came with the press, before the program looked, is taken
    // after it: the press is seen where the button went down.
    struct Case {
        const char* name;
        std::function<void()> input;
        // -1 when the pointer is still on the cell where the button went down, 0 when it has moved
        // since.
        int16_t inPlace;
    };
    const Case cases[] = {
        {"pressed on the zone", [] { script::MousePress(5, 10); }, -1},
        {"pressed on the zone, moved on in the same piece of input",
         [] { script::Together([] { script::MousePress(5, 10), script::MouseMove(5, 12); }); }, -1},
        {"pressed beside it and slid onto it",
         [] {
             script::MousePress(5, 8);
             // Separates the press from the move, so the press is seen outside the zone first and
             // the later move brings the held button onto it.
             script::WaitTicks(2);
             script::MouseMove(5, 12);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(true);
        // The zone spans columns 10 to 14 of row 5: a press at column 8 misses it, and column 12
        // is inside.
        tui::AddMouseZone(5, 10, 1, 5, key::Enter);
        c.input();
        EXPECT_EQ(RunGetKey(), key::Enter);
        EXPECT_EQ(tui::ClickInPlace, c.inPlace);
    }
}

// A held button gives its key at once, again after 5 ticks and then on each tick. With the first
// key at tick 0 the series is 0, 5, 6, 7 and so on up to the release at tick 20.
TEST_F(InputTest, HeldButtonRepeatsUntilReleased) {
    tui::AddMouseZone(3, 79, 1, 1, key::Up);
    script::MousePress(3, 79);
    script::WaitTicks(20);
    script::MouseRelease(3, 79);
    std::vector<int64_t> ticks;
    auto run = script::Run([&] {
        for (;;) {
            EXPECT_EQ(tui::GetKey(0), key::Up);
            ticks.push_back(TickNow());
        }
    });
    EXPECT_EQ(run.outcome, script::RunEnd::WaitedForInput);
    // Must stop the test when it fails, because the lines after it read the first two entries.
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_LE(ticks[0], 1);
    EXPECT_EQ(ticks[1] - ticks[0], 5);
    for (size_t i = 2; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 1) << i;
    // The release comes 20 ticks after the press: repeated up to it, none after.
    EXPECT_GE(ticks.back(), 19);
    EXPECT_LE(ticks.back(), 20);
}

TEST_F(InputTest, EveryClickOfAQuickSeriesGivesItsKey) {
    // A click is a key, however soon after the last one it comes: only a
    // button held down repeats. A terminal hands over what it read at once,
    // so a quick series may reach the program in one piece.
    struct Case {
        const char* name;
        bool allTogether;   // the whole series in one piece
        bool eachTogether;  // press and release of each click in one piece
        int ticksBetween;
    };
    constexpr int kClicks = 10;
    const Case cases[] = {
        {"all in one piece", true, false, 0},
        {"each click in one piece, a tick apart", false, true, 1},
        {"each click in one piece, three ticks apart (clicking fast by hand)", false, true, 3},
        {"each click in one piece, five ticks apart", false, true, 5},
        {"press and release apart, no time between", false, false, 0},
        {"press and release apart, three ticks between clicks", false, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(true);
        tui::AddMouseZone(22, 80, 1, 1, key::Down);
        // Queues the whole series before the program runs. A wait is added only for a positive
        // number, so 0 leaves no time at all between clicks.
        auto clicks = [&] {
            for (int i = 0; i < kClicks; ++i) {
                if (c.eachTogether)
                    script::Together([] { script::Click(22, 80); });
                else
                    script::Click(22, 80);
                if (c.ticksBetween > 0) script::WaitTicks(c.ticksBetween);
            }
        };
        if (c.allTogether)
            script::Together(clicks);
        else
            clicks();
        int keys = 0;
        auto run = script::Run([&] {
            for (;;) {
                EXPECT_EQ(tui::GetKey(0), key::Down);
                ++keys;
            }
        });
        EXPECT_EQ(run.outcome, script::RunEnd::WaitedForInput);
        // Fewer keys would mean that clicks were merged or swallowed by the repeat delay, more
        // that a short click was treated as a held button.
        EXPECT_EQ(keys, kClicks);
    }
}

TEST_F(InputTest, KeysTypedWhileAButtonIsHeldComeAfterTheClick) {
    // The click's key is read first; what was typed while the button was
    // held (a repeat delay, a push button followed until its release) is
    // not lost behind it.
    struct Case {
        const char* name;
        uint8_t type;
        // The letters come about 2 ticks after the press and the release about 6 ticks after it.
        // The repeat delay of 5 ticks ends in between, so the plain zone gives its key twice; the
        // push button's handler holds on until the release and gives it once.
        int clickKeys;  // how often the zone's key comes before the typed keys
    };
    const uint16_t a = key::KeyForChar('a'), b = key::KeyForChar('b');
    const Case cases[] = {
        {"held on a scroll arrow: at once and after the repeat delay", tui::PlainZone, 2},
        {"held on a push button", tui::ShadowButtonZone, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(true);
        // A push button's behaviour: followed until the release.
        tui::SetZoneClickHandler(tui::ShadowButtonZone, [](int16_t) {
            // The empty loop can end because each LeftButtonDown call looks at the button afresh
            // and takes in input as it arrives, including the letters that must not get lost.
            while (tui::LeftButtonDown()) {
            }
            return true;
        });
        // AddMouseZone has no type parameter and takes the current zone type, so it is set just
        // before the call and put back right after.
        tui::SetCurrentZoneType(c.type);
        tui::AddMouseZone(22, 80, 1, 1, key::Down);
        tui::SetCurrentZoneType(tui::PlainZone);
        script::MousePress(22, 80);
        script::WaitTicks(2);
        script::Type("ab");
        script::WaitTicks(4);
        script::MouseRelease(22, 80);
        std::vector<uint16_t> got;
        auto run = script::Run([&] {
            for (;;) got.push_back(tui::GetKey(0));
        });
        EXPECT_EQ(run.outcome, script::RunEnd::WaitedForInput);
        std::vector<uint16_t> expected(size_t(c.clickKeys), key::Down);
        expected.insert(expected.end(), {a, b});
        // Only the leading keys are compared. A result that is too short keeps its length and so
        // still fails the comparison.
        got.resize(std::min(got.size(), expected.size()));
        EXPECT_EQ(got, expected);
    }
}

// The table is full at 300 zones, and adding one more returns 0 instead of an id. SetMouseZone
// accepts 299 but refuses 0 and 300, returning 0 and leaving the zone as it was.
TEST_F(InputTest, ZoneTableHoldsThreeHundredZones) {
    for (int16_t i = 1; i <= 300; ++i) ASSERT_EQ(tui::AddMouseZone(1, 1, 1, 1, 0), i);
    EXPECT_EQ(tui::AddMouseZone(1, 1, 1, 1, 0), 0);
    EXPECT_EQ(tui::MouseZoneCount(), 300);
    EXPECT_EQ(tui::SetMouseZone(300, 2, 2, 1, 1, 0), 0);
    EXPECT_EQ(tui::SetMouseZone(0, 2, 2, 1, 1, 0), 0);
    EXPECT_EQ(tui::ZoneAt(300)->row, 1);

    // Disabled beforehand to show that SetMouseZone replaces the whole entry: it enables the zone
    // again and gives it the current zone type.
    tui::SetZoneDisabled(299, 1);
    tui::SetCurrentZoneType(tui::ShadowButtonZone);
    EXPECT_EQ(tui::SetMouseZone(299, 4, 5, 2, 3, key::Tab), 299);
    tui::SetCurrentZoneType(tui::PlainZone);
    const tui::MouseZone* z = tui::ZoneAt(299);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->row, 4);
    EXPECT_EQ(z->col, 5);
    EXPECT_EQ(z->height, 2);
    EXPECT_EQ(z->width, 3);
    EXPECT_EQ(z->key, key::Tab);
    EXPECT_EQ(z->type, tui::ShadowButtonZone);
    EXPECT_EQ(z->disabled, 0);
    EXPECT_EQ(tui::MouseZoneCount(), 300);

    // The argument is a number of zones, not an id. They are taken from the end, so 300 becomes
    // 200 and id 201 no longer exists.
    tui::RemoveMouseZones(100);
    EXPECT_EQ(tui::MouseZoneCount(), 200);
    EXPECT_EQ(tui::ZoneAt(201), nullptr);
    // Shortening the count drops the zones behind it, and the next one added gets the id that
    // follows, 4.
    tui::SetMouseZoneCount(3);
    EXPECT_EQ(tui::AddMouseZone(1, 1, 1, 1, 0), 4);
}

// The zone covers rows 5 and 6 and columns 10 to 12; the points are its two opposite corners and
// cells just outside each edge. An id that was not added answers 0 for the same cell.
TEST_F(InputTest, PointInZoneCoversHeightAndWidth) {
    int16_t id = tui::AddMouseZone(5, 10, 2, 3, 0);
    const struct {
        int16_t row, col, inside;
    } points[] = {{5, 10, -1}, {6, 12, -1}, {7, 10, 0}, {5, 13, 0}, {4, 10, 0}, {5, 9, 0}};
    for (const auto& p : points) EXPECT_EQ(tui::PointInZone(p.row, p.col, id), p.inside) << p.row << "," << p.col;
    EXPECT_EQ(tui::PointInZone(5, 10, int16_t(id + 1)), 0);
}

// Row and column are packed into the high and low byte, and each byte of the delta is added on its
// own. 0x0203 turns row 5, column 10 into 7 and 13, that is 0x070D; 0xFFFF subtracts one from
// both. Column 250 plus 16 is 266, which wraps to 10 while the row stays 5.
TEST_F(InputTest, ZoneOriginAddsTheDeltaBytewise) {
    int16_t id = tui::AddMouseZone(5, 10, 1, 1, 0);
    int16_t far = tui::AddMouseZone(5, 250, 1, 1, 0);
    EXPECT_EQ(tui::ZoneOrigin(id, 0), 0x050A);
    EXPECT_EQ(tui::ZoneOrigin(id, 0x0203), 0x070D);
    EXPECT_EQ(tui::ZoneOrigin(id, 0xFFFF), 0x0409);
    EXPECT_EQ(tui::ZoneOrigin(far, 0x0010), 0x050A);  // no carry into the row
}

TEST_F(InputTest, MoveMouseZonesMovesThoseStartingInTheRectangle) {
    // Rectangle rows 5..9, columns 10..30 (both ends included), delta +2 rows, -3 columns.
    const struct {
        int16_t row, col;
        bool moves;
    } zones[] = {
        {5, 10, false},  // inside, but below firstId
        {5, 10, true},  {9, 30, true}, {7, 20, true}, {10, 10, false}, {5, 31, false}, {4, 15, false}, {6, 9, false},
    };
    // Each zone is 2 by 2, so those starting at 4,15 and 6,9 reach into the rectangle. They must
    // stay put, since only the top-left cell decides.
    for (const auto& z : zones) tui::AddMouseZone(z.row, z.col, 2, 2, 0);
    // The 4 and 20 are distances to the last row and column, giving rows 5 to 9 and columns 10 to
    // 30. The delta bytes are 2 and 0xFD, the latter being -3 as a signed byte, so a zone at 5,10
    // goes to 7,7. The final 2 is the first id considered, which spares zone 1 on the same cell.
    tui::MoveMouseZones(5, 10, 4, 20, 0x02FD, 2);
    for (int16_t id = 1; id <= int16_t(std::size(zones)); ++id) {
        const auto& z = zones[id - 1];
        const tui::MouseZone* moved = tui::ZoneAt(id);
        EXPECT_EQ(moved->row, z.moves ? z.row + 2 : z.row) << id;
        EXPECT_EQ(moved->col, z.moves ? z.col - 3 : z.col) << id;
        EXPECT_EQ(moved->height, 2);
    }
}

int handlerCalls = 0;
int16_t handlerZone = 0;
int16_t buttonDownInHandler = 0;
bool handlerAnswer = false;
// Notes which zone it was called for and whether the button is still down at that moment, then
// returns whatever answer the test has prepared in handlerAnswer.
bool RecordClick(int16_t id) {
    ++handlerCalls;
    handlerZone = id;
    buttonDownInHandler = tui::LeftButtonDown();
    return handlerAnswer;
}

// The handler's answer decides delivery for push button and frame button zones: false swallows the
// click. For a scroll track the key is delivered even after false, and without a handler the key
// comes through in the cases of both kinds tested here.
TEST_F(InputTest, TypedZonesGoThroughTheirHandler) {
    const struct {
        uint8_t type;
        bool handler, answer, delivered;
    } cases[] = {
        {tui::ScrollTrackZone, true, false, true},  {tui::ScrollTrackZone, false, false, true},
        {tui::ShadowButtonZone, true, true, true},  {tui::ShadowButtonZone, true, false, false},
        {tui::FrameButtonZone, true, false, false}, {tui::FrameButtonZone, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " handler " << c.handler << " answer " << c.answer);
        Restart(true);
        tui::SetZoneClickHandler(c.type, c.handler ? RecordClick : nullptr);
        handlerCalls = 0;
        handlerAnswer = c.answer;
        // An unrelated zone takes id 1, so the typed zone gets 2 and a handler given a fixed or
        // wrong id would be noticed.
        tui::AddMouseZone(1, 1, 1, 1, key::Home);
        tui::SetCurrentZoneType(c.type);
        int16_t id = tui::AddMouseZone(10, 10, 2, 4, key::End);
        tui::SetCurrentZoneType(tui::PlainZone);
        EXPECT_EQ(tui::ZoneAt(id)->type, c.type);

        script::Click(11, 12);
        std::optional<uint16_t> got = RunGetKey();
        EXPECT_EQ(got, c.delivered ? std::optional<uint16_t>(key::End) : std::nullopt);
        // A click swallowed by its handler also counts as no hit.
        EXPECT_EQ(tui::LastHitZone(), c.delivered ? id : 0);
        EXPECT_EQ(handlerCalls, c.handler ? 1 : 0);
        if (c.handler) {
            EXPECT_EQ(handlerZone, id);
            // Press and release are queued together, yet the handler must still find the button
            // down, or it could not follow the button until its release.
            EXPECT_EQ(buttonDownInHandler, -1);
        }
    }
}

struct DoubleClickCase {
    const char* name;
    std::function<void()> input;
    int16_t expected;
};

// The cases vary one condition at a time: the gap between clicks (4 ticks pass, 8 do not), how
// long the first press is held, whether the pointer stays on its cell, and whether the first key
// came from a click at all.
TEST_F(InputTest, IsDoubleClickWantsAQuickSecondPressOnTheSameCell) {
    const DoubleClickCase cases[] = {
        {"two quick clicks", [] { script::Click(5, 11), script::Click(5, 11); }, -1},
        {"second press within the ticks", [] { script::Click(5, 11), script::WaitTicks(4), script::Click(5, 11); }, -1},
        {"second press too late", [] { script::Click(5, 11), script::WaitTicks(8), script::Click(5, 11); }, 0},
        {"first press held too long",
         [] {
             script::MousePress(5, 11);
             script::WaitTicks(6);
             script::MouseRelease(5, 11);
             script::Click(5, 11);
         },
         0},
        {"pointer left the cell while held",
         [] {
             script::MousePress(5, 11);
             script::MouseMove(5, 12);
             script::MouseRelease(5, 12);
             // The second click is on column 12, still in the same zone as the first press on
             // column 11. Being in one zone is therefore not enough; the cell has to match.
             script::Click(5, 12);
         },
         0},
        {"key from the keyboard", [] { script::Key(key::Enter), script::Click(5, 11); }, 0},
    };
    for (const DoubleClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(true);
        tui::AddMouseZone(5, 10, 1, 5, key::Enter);
        c.input();
        // Neither of the two possible answers, so a call that did not finish cannot pass for a
        // result.
        int16_t answer = 1;
        auto run = script::Run([&] {
            // The first click has to be consumed as a key before IsDoubleClick can look for the
            // second press, so both calls share one run.
            EXPECT_EQ(tui::GetKey(0), key::Enter);
            answer = tui::IsDoubleClick();
        });
        EXPECT_EQ(run.outcome, script::RunEnd::Returned);
        EXPECT_EQ(answer, c.expected);
        EXPECT_FALSE(PointerShown());
    }
}

// Zones can still be defined and get ids without a mouse, but no point counts as inside them, and
// the pointer and button calls may be made without effect.
TEST_F(InputTest, WithoutAMouseOnlyTheKeyboardCounts) {
    Restart(false);
    EXPECT_EQ(tui::MousePresent(), 0);
    int16_t id = tui::AddMouseZone(5, 10, 1, 3, key::Esc);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(tui::PointInZone(5, 10, id), 0);
    tui::ShowMouse();
    EXPECT_EQ(tui::LeftButtonDown(), 0);

    // The click is queued ahead of the key and lies on the zone, so GetKey would return key::Esc
    // if it took any notice of the mouse.
    script::Click(5, 10);
    script::Key(key::Enter);
    EXPECT_EQ(RunGetKey(), key::Enter);
    EXPECT_EQ(tui::LastHitZone(), 0);
}

}  // namespace
