// Push buttons, scroll bars and the pick list: their cells, their zones and
// what a click or a key does to them.

#include "tui/controls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/script_host.h"
#include "tests/support/screen.h"
#include "tests/support/start_up.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/text.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

using testing_support::Cells;

// Black on light grey. Restart() fills the screen with it, so a cell that shows another attribute
// afterwards was drawn by the control under test.
constexpr uint8_t kBackground = 0x70;

using testing_support::Snapshot;

using testing_support::Attrs;
using testing_support::Differences;

// The pointer as the host draws it over the cell.
uint16_t PointerCell(int row, int col) { return pc::CurrentFrame().cells[size_t((row - 1) * 80 + col - 1)]; }

// How a GetKey run ended and what it returned. The key means something only when outcome is
// Returned.
struct KeyRun {
    script::RunEnd outcome;
    uint16_t key;
};
// Plays the scripted input queued so far into one GetKey call. Events that call does not use stay
// queued, so a second RunGetKey() goes on from there, as the drag test after an earlier click
// does.
KeyRun RunGetKey() {
    // Stays 0xFFFF when the run ends before GetKey returns. Zero would not do as the mark, because
    // a finished thumb drag returns 0.
    uint16_t key = 0xFFFF;
    script::RunEnd outcome = script::Run([&] { key = tui::GetKey(-1); }).outcome;
    return {outcome, key};
}

// The toolkit keeps its zones, colours and limits in global state, so the fixture holds no
// members. Tests that go through a table call Restart() again for each row, which gives zone
// numbers and screen cells a known start.
class Controls : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }
    // The floor is global and would outlast the test: a later one that does not use this fixture
    // could find its buttons under the floor and dead.
    void TearDown() override { tui::SetButtonFloor(0); }
    // Static because it touches nothing but global state. The toolkit is started first; the limits
    // and the background are set on top of it.
    static void Restart() {
        testing_support::StartToolkit();
        tui::SetTextMemorySize(SIZE_MAX);
        tui::SetButtonFloor(0);
        tui::FillRect(1, 1, 25, 80, ' ', kBackground);
    }
};

// ---- scroll bars ----

TEST_F(Controls, ScrollBarDrawsArrowsTrackAndThreeZones) {
    // One description serves both directions: the bar is walked from its first arrow by (stepRow,
    // stepCol), so the checks below need no branch for the direction.
    struct Case {
        int16_t row, col, length, horizontal;
        int firstRow, firstCol, stepRow, stepCol;  // direction along the bar
        uint8_t firstChar, lastChar;
        uint16_t firstKey, lastKey;
    };
    // length counts the track without its arrows. The vertical bar has arrows in rows 3 and 22
    // around track rows 4 to 21, the horizontal one in columns 2 and 13 around track columns 3 to
    // 12.
    const Case cases[] = {
        {3, 79, 18, 0, 3, 79, 1, 0, 0x1E, 0x1F, key::Up, key::Down},
        {24, 2, 10, 1, 24, 2, 0, 1, 0x11, 0x10, key::Left, key::Right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horizontal);
        Restart();
        const int16_t zonesBefore = tui::MouseZoneCount();
        const int16_t track = tui::DrawScrollBar(c.row, c.col, c.length, c.horizontal);
        ASSERT_EQ(tui::MouseZoneCount(), zonesBefore + 3);
        // The returned number is that of the track, the middle one of the three zones: first arrow
        // +1, track +2, second arrow +3. Callers reach the arrows as track - 1 and track + 1.
        EXPECT_EQ(track, zonesBefore + 2);

        // Cell i along the bar: 0 is the first arrow, 1 to length the track, length + 1 the second
        // arrow. For the vertical bar at(19) is row 22 and at(20), row 23, lies beyond it.
        auto at = [&](int i) { return std::pair{c.firstRow + i * c.stepRow, c.firstCol + i * c.stepCol}; };
        auto [r0, c0] = at(0);
        EXPECT_EQ(script::CharAt(r0, c0), c.firstChar);
        EXPECT_EQ(script::AttrAt(r0, c0), 0x1E);
        for (int i = 1; i <= c.length; ++i) {
            auto [r, col] = at(i);
            EXPECT_EQ(script::CharAt(r, col), 0xB1) << i;
            EXPECT_EQ(script::AttrAt(r, col), 0x08) << i;
        }
        auto [rn, cn] = at(c.length + 1);
        EXPECT_EQ(script::CharAt(rn, cn), c.lastChar);
        EXPECT_EQ(script::AttrAt(rn, cn), 0x1E);
        auto [ra, ca] = at(c.length + 2);
        EXPECT_EQ(script::AttrAt(ra, ca), kBackground);  // nothing beyond the second arrow

        const tui::MouseZone* first = tui::ZoneAt(int16_t(track - 1));
        const tui::MouseZone* t = tui::ZoneAt(track);
        const tui::MouseZone* last = tui::ZoneAt(int16_t(track + 1));
        EXPECT_EQ(first->key, c.firstKey);
        EXPECT_EQ(first->type, tui::PlainZone);
        EXPECT_EQ(last->key, c.lastKey);
        EXPECT_EQ(last->type, tui::PlainZone);
        EXPECT_EQ(std::pair(int(last->row), int(last->col)), std::pair(rn, cn));
        auto [r1, c1] = at(1);
        EXPECT_EQ(t->type, tui::ScrollTrackZone);
        // The track has no key of its own. A drag therefore makes GetKey return 0, and the caller
        // learns what happened from LastHitZone() and ScrollThumbPercent().
        EXPECT_EQ(t->key, 0);
        EXPECT_EQ(std::vector<int>({t->row, t->col, t->height, t->width}),
                  std::vector<int>({r1, c1, c.horizontal ? 1 : c.length, c.horizontal ? c.length : 1}));

        // An arrow is a plain zone that gives its key.
        script::Click(r0, c0);
        EXPECT_EQ(RunGetKey().key, c.firstKey);
    }
}

// The thumb's cell is the first track cell plus length * percent / 100, rounded down and held
// inside the track. For 18 cells, 50 gives 4 + 9 = 13, 99 gives 4 + 17 = 21, and 100 would give 22
// and is held at 21.
TEST_F(Controls, ThumbStandsWherePercentPointsAlongTheTrack) {
    struct Case {
        int16_t horizontal, percent;
        int cell;  // thumb row (vertical, track rows 4..21) or column (horizontal, track columns 3..12)
    };
    // Percentages outside 0 to 100 are held to the ends: -20 stands where 0 does, 300 where 100
    // does. In the horizontal bar 25 gives 3 + 2 = 5, as 2.5 is rounded down.
    const Case cases[] = {
        {0, 0, 4},    {0, 100, 21}, {0, 50, 13},  {0, 99, 21}, {0, -20, 4},
        {0, 300, 21}, {1, 0, 3},    {1, 100, 12}, {1, 50, 8},  {1, 25, 5},
    };
    // Both bars are drawn once and there is no Restart() between the rows, so each thumb moves on
    // from where the row before left it. That is what makes the count of thumbs below show that
    // the old one was erased.
    const int16_t vertical = tui::DrawScrollBar(3, 79, 18, 0);
    const int16_t horizontal = tui::DrawScrollBar(24, 2, 10, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.horizontal << " " << c.percent);
        tui::SetScrollThumb(c.horizontal ? horizontal : vertical, c.percent);
        const int length = c.horizontal ? 10 : 18;
        int thumbs = 0;
        for (int i = 0; i < length; ++i) {
            const int row = c.horizontal ? 24 : 4 + i, col = c.horizontal ? 3 + i : 79;
            // A cell with the track character is checked for the track's colour and passed over;
            // what is left must be the thumb.
            if (script::CharAt(row, col) == 0xB1) {
                EXPECT_EQ(script::AttrAt(row, col), 0x08);
                continue;
            }
            ++thumbs;
            EXPECT_EQ(c.horizontal ? col : row, c.cell);
            EXPECT_EQ(script::CharAt(row, col), c.horizontal ? 0x1D : 0x12);
            EXPECT_EQ(script::AttrAt(row, col), 0x1E);
        }
        EXPECT_EQ(thumbs, 1);  // the old thumb is gone
    }
}

TEST_F(Controls, ADragAfterAnEarlierClickEndsOnItsRelease) {
    // The earlier click's release was counted and never read; the drag waits
    // for a release that comes later, which reaches it only if its wait lets
    // the host block.
    const int16_t button = tui::AddMouseZone(10, 10, 1, 5, key::Enter);
    const int16_t track = tui::DrawScrollBar(3, 79, 18, 0);
    tui::SetScrollThumb(track, 0);
    script::Click(10, 12);
    // The waits spread the events over time, so the click is over before the press on the track
    // arrives, and the release comes well after the drag has begun.
    script::WaitTicks(8);
    script::MousePress(8, 79);
    script::WaitTicks(10);
    script::MouseMove(13, 79);
    script::WaitTicks(10);
    script::MouseRelease(13, 79);
    // The first GetKey delivers the earlier click, the second one below the drag.
    EXPECT_EQ(RunGetKey().key, key::Enter);
    EXPECT_EQ(tui::LastHitZone(), button);
    KeyRun drag = RunGetKey();
    ASSERT_EQ(drag.outcome, script::RunEnd::Returned);
    EXPECT_EQ(drag.key, 0);
    EXPECT_EQ(tui::LastHitZone(), track);
    // Row 13 is the tenth of the 18 track cells, nine steps from the first of 17 possible: 9 * 100
    // / 17 = 52, rounded down.
    EXPECT_EQ(tui::ScrollThumbPercent(), 52);
    EXPECT_TRUE(script::ScriptDone());
}

// The percentage is the release cell's distance from the first track cell over the greatest
// possible distance, times 100 and rounded down. Column 7 in the horizontal track is 4 steps of 9,
// so 44. Only the position along the bar counts, which is why a release beside the track in row 13
// still gives 52.
TEST_F(Controls, DraggedThumbGivesThePercentOfTheReleaseCell) {
    struct Case {
        const char* name;
        int16_t horizontal;
        int releaseRow, releaseCol;
        int16_t percent;
    };
    const Case cases[] = {
        {"tenth cell of 18", 0, 13, 79, 52},
        {"first cell", 0, 4, 79, 0},
        {"last cell", 0, 21, 79, 100},
        {"above the track: held to its first cell", 0, 1, 79, 0},
        {"below the track: held to its last cell", 0, 25, 79, 100},
        {"beside the track", 0, 13, 10, 52},
        {"horizontal, fifth cell of 10", 1, 24, 7, 44},
        {"horizontal, right of the track", 1, 20, 60, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const int16_t track = c.horizontal ? tui::DrawScrollBar(24, 2, 10, 1) : tui::DrawScrollBar(3, 79, 18, 0);
        tui::SetScrollThumb(track, 0);
        // The press falls on a track cell away from the thumb, which stands at the start: a drag
        // need not begin on the thumb. No row releases on the pressed cell, so a percentage taken
        // from the press would show up.
        if (c.horizontal)
            script::MousePress(24, 5);
        else
            script::MousePress(8, 79);
        script::MouseMove(c.releaseRow, c.releaseCol);
        script::MouseRelease(c.releaseRow, c.releaseCol);
        KeyRun run = RunGetKey();
        ASSERT_EQ(run.outcome, script::RunEnd::Returned);
        EXPECT_EQ(run.key, 0);
        EXPECT_EQ(tui::LastHitZone(), track);
        EXPECT_EQ(tui::ScrollThumbPercent(), c.percent);
        // The way back from percentage to cell, as in SetScrollThumb: 52 gives 4 + 936 / 100 = 13,
        // the cell of the release. For 100 it gives 22 or 13, one past the track, hence the
        // std::min below.
        const int expected = c.horizontal ? 3 + 10 * c.percent / 100 : 4 + 18 * c.percent / 100;
        const int thumbRow = c.horizontal ? 24 : std::min(expected, 21);
        const int thumbCol = c.horizontal ? std::min(expected, 12) : 79;
        EXPECT_EQ(script::CharAt(thumbRow, thumbCol), c.horizontal ? 0x1D : 0x12);

        // Afterwards the pointer roams the whole screen again and looks as usual.
        script::MouseMove(1, 1);
        pc::Pause(0.01);
        int16_t row = 0, col = 0;
        tui::MousePosition(row, col);
        EXPECT_EQ(row, 1);
        EXPECT_EQ(col, 1);
        tui::ShowMouse();
        // The pointer shows the cell under it with its attribute XORed with 0xF7, here 0x70 ^ 0xF7
        // = 0x87. The thumb character must be gone from it once the drag is over.
        EXPECT_EQ(PointerCell(1, 1), pc::MakeCell(' ', kBackground ^ 0xF7));
    }
}

TEST_F(Controls, WhileDraggingThePointerIsTheThumbHeldInTheTrack) {
    const int16_t track = tui::DrawScrollBar(3, 79, 18, 0);
    tui::SetScrollThumb(track, 50);
    script::MousePress(13, 79);
    script::MouseMove(10, 79);
    EXPECT_EQ(RunGetKey().outcome, script::RunEnd::WaitedForInput);  // still held

    for (int r = 4; r <= 21; ++r) EXPECT_EQ(script::CharAt(r, 79), 0xB1) << r;  // no thumb in the track
    // While dragged, the thumb is not in the screen cells but in the pointer, which takes the
    // thumb's character over the track's colour: 0x08 ^ 0xF7 = 0xFF. Reading the screen alone
    // would miss it.
    EXPECT_EQ(PointerCell(10, 79), pc::MakeCell(0x12, 0x08 ^ 0xF7));
    script::MouseMove(2, 40);
    pc::Pause(0.01);
    int16_t row = 0, col = 0;
    tui::MousePosition(row, col);
    // The move went to row 2, column 40. The row is held at the first track row and the column at
    // the bar's own.
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 79);
}

// ---- shadow buttons ----

TEST_F(Controls, ShadowButtonCellsAndZone) {
    struct Case {
        uint8_t background;  // under the button's right-hand shadow
        uint8_t shadow;
    };
    // The shadow keeps the background half of the attribute and sets the foreground to black: 0x1F
    // gives 0x10, 0xCE gives 0xC0. On a black background that would be invisible, so 0x07 and 0x0E
    // both give 0x07.
    const Case cases[] = {{0x70, 0x70}, {0x1F, 0x10}, {0x07, 0x07}, {0x0E, 0x07}, {0xCE, 0xC0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.background));
        Restart();
        // Just the one cell right of the face gets the case's background. The row below still
        // stands on 0x70 and yet must come out in c.shadow, so this cell decides the colour of the
        // whole shadow.
        tui::FillRect(10, 34, 1, 1, ' ', c.background);
        const Cells before = Snapshot();
        const int16_t id = tui::AddShadowButton(10, 30, "^OK", key::Enter);
        ASSERT_NE(id, 0);
        EXPECT_EQ(script::Text(10, 30, 5), " OK \xDC");
        // The caret is not printed; it gives the letter after it the hot colour, here the O with
        // 0x2E.
        EXPECT_EQ(Attrs(10, 30, 5), std::vector<int>({0x20, 0x2E, 0x20, 0x20, c.shadow}));
        EXPECT_EQ(script::Text(11, 31, 4), "\xDF\xDF\xDF\xDF");
        EXPECT_EQ(Attrs(11, 31, 4), std::vector<int>(4, c.shadow));
        EXPECT_EQ(Differences(before, Snapshot()).size(), 9u);  // 5 on row 10, 4 on row 11

        const tui::MouseZone* zone = tui::ZoneAt(id);
        // The zone is the four columns of the face over two rows. It takes in the lower shadow row
        // but not the shadow column 34, which matters for where a release counts.
        EXPECT_EQ(std::vector<int>({zone->row, zone->col, zone->height, zone->width}),
                  std::vector<int>({10, 30, 2, 4}));
        EXPECT_EQ(zone->type, tui::ShadowButtonZone);
        EXPECT_EQ(zone->key, key::Enter);
    }
}

// Zero is the number for "no button": nothing is drawn and no zone is used up, so callers can
// place a button off the screen to leave it out.
TEST_F(Controls, ButtonsOnRowZeroOrAboveAreNotAdded) {
    const Cells before = Snapshot();
    EXPECT_EQ(tui::AddShadowButton(0, 30, "^OK", key::Enter), 0);
    EXPECT_EQ(tui::AddFrameButton(-1, 30, "^OK", key::Enter), 0);
    EXPECT_EQ(tui::MouseZoneCount(), 0);
    EXPECT_EQ(Differences(before, Snapshot()), std::vector<std::string>{});
}

// The colours are globals looked up when a button is added. Changing them back afterwards leaves
// the drawn button as it is.
TEST_F(Controls, ButtonsReadTheirColoursAtEachAdd) {
    tui::ButtonAttr = 0x4F;
    tui::ButtonHotAttr = 0x4E;
    tui::AddShadowButton(5, 5, "A^b", key::Enter);
    // Put back before the checks, since a failed ASSERT or a later test would otherwise meet the
    // changed globals. ShadowButtonCellsAndZone expects 0x20 and 0x2E.
    tui::ButtonAttr = 0x20;
    tui::ButtonHotAttr = 0x2E;
    EXPECT_EQ(script::Text(5, 5, 5), " Ab \xDC");
    EXPECT_EQ(Attrs(5, 5, 4), std::vector<int>({0x4F, 0x4F, 0x4E, 0x4F}));
}

// Button presses: each script ends with an Esc key so that a press that
// delivers nothing still ends GetKey.
struct PressCase {
    const char* name;
    std::function<void()> mouse;
    // Whether the press gives the button's key; otherwise the Esc behind it is what GetKey
    // returns.
    bool delivered;
    int16_t floorAbove = 0;  // the button floor is set this far above the button's id
};

// The release decides, not the path: the pointer may leave the button and come back. The zone is
// rows 10 and 11, columns 30 to 33, so a release in column 34, on the shadow, is already outside.
TEST_F(Controls, ShadowButtonGivesItsKeyOnlyWhenReleasedOnIt) {
    const PressCase cases[] = {
        {"click", [] { script::Click(10, 31); }, true},
        {"click on the lower row", [] { script::Click(11, 33); }, true},
        {"slid off before the release",
         [] {
             script::MousePress(10, 31);
             script::MouseMove(10, 40);
             script::MouseRelease(10, 40);
         },
         false},
        {"released on the shadow, outside the zone",
         [] {
             script::MousePress(10, 31);
             script::MouseRelease(10, 34);
         },
         false},
        {"slid off and back",
         [] {
             script::MousePress(10, 31);
             script::MouseMove(12, 31);
             script::MouseMove(11, 32);
             script::MouseRelease(11, 32);
         },
         true},
        {"below the button floor", [] { script::Click(10, 31); }, false, 1},
        {"at the button floor", [] { script::Click(10, 31); }, true, 0},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const Cells empty = Snapshot();
        const int16_t id = tui::AddShadowButton(10, 30, "^OK", key::F10);
        // A button is dead when its number is less than the floor. With floorAbove 1 the floor is
        // id + 1 and the click is ignored; with 0 the two are equal and the button still works.
        tui::SetButtonFloor(int16_t(id + c.floorAbove));
        const Cells drawn = Snapshot();
        c.mouse();
        script::Key(key::Esc);
        KeyRun run = RunGetKey();
        ASSERT_EQ(run.outcome, script::RunEnd::Returned);
        EXPECT_EQ(run.key, c.delivered ? key::F10 : key::Esc);
        // Zero after the Esc: a press that was not delivered must not leave its button behind as
        // the last hit zone.
        EXPECT_EQ(tui::LastHitZone(), c.delivered ? id : 0);
        EXPECT_EQ(Differences(drawn, Snapshot()), std::vector<std::string>{});  // drawn released
        // Guards the comparison above, which would also hold if the button had not been drawn at
        // all.
        EXPECT_NE(Differences(empty, drawn), std::vector<std::string>{});
    }
}

TEST_F(Controls, EveryClickOfAQuickSeriesOnAButtonGivesItsKey) {
    // A terminal hands over what it read at once: a quick series may reach
    // the program in one piece, and each click still counts once.
    struct Case {
        const char* name;
        bool frame;
        bool allTogether;
        int ticksBetween;
    };
    const Case cases[] = {
        {"shadow button, all in one piece", false, true, 0},
        {"shadow button, each click in one piece, two ticks apart", false, false, 2},
        {"frame button, all in one piece", true, true, 0},
    };
    constexpr int kClicks = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const int16_t id =
            c.frame ? tui::AddFrameButton(10, 30, "^OK", key::F10) : tui::AddShadowButton(10, 30, "^OK", key::F10);
        const Cells drawn = Snapshot();
        auto clicks = [&] {
            for (int i = 0; i < kClicks; ++i) {
                // Press and release of a click are handed over together, so the release is already
                // there when the press is handled. Inside the outer Together the five clicks join
                // into one piece.
                script::Together([] { script::Click(11, 32); });
                if (c.ticksBetween) script::WaitTicks(c.ticksBetween);
            }
        };
        if (c.allTogether)
            script::Together(clicks);
        else
            clicks();
        int keys = 0;
        // The loop has no exit of its own. Run() ends it when GetKey asks for input and the script
        // has none left, so WaitedForInput is the expected outcome and keys holds the number of
        // clicks delivered.
        auto run = script::Run([&] {
            for (;;) {
                EXPECT_EQ(tui::GetKey(-1), key::F10);
                EXPECT_EQ(tui::LastHitZone(), id);
                ++keys;
            }
        });
        EXPECT_EQ(run.outcome, script::RunEnd::WaitedForInput);
        EXPECT_EQ(keys, kClicks);
        EXPECT_EQ(Differences(drawn, Snapshot()), std::vector<std::string>{});
    }
}

// The script holds the button and ends there, so the run stops inside the press and the screen can
// be looked at in its pressed state.
TEST_F(Controls, HeldShadowButtonShowsItsFaceMovedOntoTheShadow) {
    tui::FillRect(10, 29, 1, 1, 'x', 0x4A);  // the cell left of the button
    tui::FillRect(10, 34, 2, 1, ' ', 0x1F);  // the shadow's background
    tui::AddShadowButton(10, 30, "^OK", key::F10);
    script::MousePress(10, 32);
    ASSERT_EQ(RunGetKey().outcome, script::RunEnd::WaitedForInput);

    EXPECT_EQ(script::Text(10, 29, 6), "x  OK ");
    // The face has moved from columns 30-33 to 31-34, over the shadow. The vacated column 30
    // becomes a blank in the colour of the cell to its left, which is why that cell was given the
    // unusual 0x4A.
    EXPECT_EQ(Attrs(10, 29, 6), std::vector<int>({0x4A, 0x4A, 0x20, 0x2E, 0x20, 0x20}));
    EXPECT_EQ(script::Text(11, 31, 4), "    ");
    // The lower shadow's characters are gone, but its cells keep the shadow colour 0x10, made from
    // the 0x1F under the right-hand side.
    EXPECT_EQ(Attrs(11, 31, 4), std::vector<int>(4, 0x10));
}

// ---- framed buttons ----

TEST_F(Controls, FrameButtonTakesItsColoursFromTheBackground) {
    struct Case {
        uint8_t background;
        int text, light, dark;
    };
    // The background half stays the same throughout. The light colour's foreground is the
    // background digit with its intensity bit flipped: 7 gives F, 1 gives 9, F gives 7 and 0 gives
    // 8. The dark colour's foreground is 8 in each row.
    const Case cases[] = {
        {0x70, 0x70, 0x7F, 0x78},  // light grey: white and dark grey
        {0x1E, 0x10, 0x19, 0x18},  // blue: light blue
        {0xF0, 0xF0, 0xF7, 0xF8},  // white: light grey
        {0x0F, 0x00, 0x08, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.background));
        Restart();
        tui::FillRect(5, 10, 3, 12, ' ', c.background);
        const int16_t id = tui::AddFrameButton(5, 10, "^Hilfe", key::F1);  // 5 letters: 9 wide
        ASSERT_NE(id, 0);
        const int L = c.light, D = c.dark, T = c.text, B = c.background;
        EXPECT_EQ(script::Text(5, 10, 9), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
        EXPECT_EQ(Attrs(5, 10, 9), std::vector<int>({L, L, L, L, L, L, L, L, D}));
        EXPECT_EQ(script::Text(6, 10, 9), "\xB3 Hilfe \xB3");
        // The hot letter takes the light colour of the frame, the other letters the text colour.
        // The blanks beside the text keep the full old attribute, which shows in the 0x1E case:
        // 0x1E there, 0x10 for the letters.
        EXPECT_EQ(Attrs(6, 10, 9), std::vector<int>({L, B, L, T, T, T, T, B, D}));
        EXPECT_EQ(script::Text(7, 10, 9), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
        EXPECT_EQ(Attrs(7, 10, 9), std::vector<int>({L, D, D, D, D, D, D, D, D}));
        const tui::MouseZone* zone = tui::ZoneAt(id);
        EXPECT_EQ(std::vector<int>({zone->row, zone->col, zone->height, zone->width}), std::vector<int>({5, 10, 3, 9}));
        EXPECT_EQ(zone->type, tui::FrameButtonZone);
        EXPECT_EQ(zone->key, key::F1);
    }
}

// The zone covers columns 10 to 18, but the held button is drawn one column further right, up to
// column 19. A release there therefore counts, and one in column 20 does not.
TEST_F(Controls, FrameButtonGivesItsKeyWhenReleasedOnItOrJustRightOfIt) {
    const PressCase cases[] = {
        {"click", [] { script::Click(6, 12); }, true},
        {"released one column right of the button",
         [] {
             script::MousePress(6, 12);
             script::MouseMove(7, 19);
             script::MouseRelease(7, 19);
         },
         true},
        {"released two columns right",
         [] {
             script::MousePress(6, 12);
             script::MouseRelease(6, 20);
         },
         false},
        {"released below",
         [] {
             script::MousePress(7, 12);
             script::MouseRelease(8, 12);
         },
         false},
        {"below the button floor", [] { script::Click(6, 12); }, false, 3},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const int16_t id = tui::AddFrameButton(5, 10, "^Hilfe", key::F1);
        tui::SetButtonFloor(int16_t(id + c.floorAbove));
        const Cells drawn = Snapshot();
        c.mouse();
        script::Key(key::Esc);
        KeyRun run = RunGetKey();
        ASSERT_EQ(run.outcome, script::RunEnd::Returned);
        EXPECT_EQ(run.key, c.delivered ? key::F1 : key::Esc);
        EXPECT_EQ(Differences(drawn, Snapshot()), std::vector<std::string>{});
    }
}

TEST_F(Controls, HeldFrameButtonLooksSunken) {
    tui::FillRect(5, 10, 3, 12, ' ', 0x70);
    tui::AddFrameButton(5, 10, "^Hilfe", key::F1);
    script::MousePress(6, 12);
    ASSERT_EQ(RunGetKey().outcome, script::RunEnd::WaitedForInput);

    // Everything one column right, the left column and the bottom line blank.
    EXPECT_EQ(script::Text(5, 10, 10), " \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4 ");
    EXPECT_EQ(script::Text(6, 10, 10), " \xB3 Hilfe  ");
    EXPECT_EQ(script::Text(7, 10, 10), " \xC0        ");
    // The hot letter moves along with its colour, from column 12 to 13. The right-hand line is not
    // drawn while held, so column 19 is a blank in the text colour 0x70.
    EXPECT_EQ(Attrs(6, 10, 10), std::vector<int>({0x7F, 0x7F, 0x70, 0x7F, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70}));
    EXPECT_EQ(script::AttrAt(7, 11), 0x7F);
    EXPECT_EQ(script::AttrAt(7, 15), 0x78);  // blanks keep the line's colour
}

// ---- pick list ----

// Five rows at row 5, column 10, 8 wide; the third is a separator.
constexpr int16_t kTop = 5, kLeft = 10, kWidth = 8, kCount = 5;
const char* const kRows[kCount] = {"Apfel", "Birne", "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4", "Banane", "Kiwi"};
// One character for each row, by position; b stands twice, for Birne and Banane. The separator's
// place is filled by \033, written in octal because a hex escape would swallow the b behind it.
const std::string kHotkeys = "ab\033bk";
constexpr uint8_t kBar = 0x1F;

// The list is given only a place, a size and hot letters, no texts. The rows have to be on the
// screen before RunList() is called.
void DrawList() {
    for (int i = 0; i < kCount; ++i) tui::PrintAttrAt(int16_t(kTop + i), kLeft, kRows[i], kBackground);
}

// One run of the pick list: the chosen row, counted from 1, and the key that ended it. result
// stays -1 when the list was still waiting as the script ran out.
struct PickRun {
    script::RunEnd outcome;
    int16_t result;
    uint16_t lastKey;
};
// Callers queue their input first. keepBar defaults to 1 so that a test can read the final
// position from the screen as well.
PickRun RunList(int16_t start, int16_t keepBar = 1) {
    int16_t result = -1;
    script::RunEnd outcome = script::Run([&] {
                                 result =
                                     tui::RunPickList(kTop, kLeft, kCount, kWidth, 1, start, kBar, kHotkeys, keepBar);
                             }).outcome;
    return {outcome, result, tui::LastKey()};
}

TEST_F(Controls, PickListKeys) {
    struct Case {
        const char* name;
        int16_t start;
        std::vector<uint16_t> keys;
        int16_t result;
        uint16_t lastKey;
    };
    const uint16_t a = key::KeyForChar('a'), b = key::KeyForChar('b'), B = key::KeyForChar('B'),
                   k = key::KeyForChar('k'), x = key::KeyForChar('x');
    // Keys the list does not use itself, such as Tab, Right or F1, end it with the bar's row as
    // the result, and the caller tells them apart by the last key. A hot letter chooses at once
    // and is reported as Enter, so those rows queue no Enter.
    const Case cases[] = {
        {"Enter on the start", 2, {key::Enter}, 2, key::Enter},
        {"Down steps over the separator", 2, {key::Down, key::Enter}, 4, key::Enter},
        {"Up steps over the separator", 4, {key::Up, key::Enter}, 2, key::Enter},
        {"Down on the last wraps", 5, {key::Down, key::Enter}, 1, key::Enter},
        {"Up on the first wraps", 1, {key::Up, key::Enter}, 5, key::Enter},
        {"Home", 4, {key::Home, key::Enter}, 1, key::Enter},
        {"End", 1, {key::End, key::Enter}, 5, key::Enter},
        {"start on the separator goes on downwards", 3, {key::Enter}, 4, key::Enter},
        {"start out of range", 0, {key::Enter}, 1, key::Enter},
        {"start past the end", 6, {key::Enter}, 1, key::Enter},
        {"hot letter: the first item with it", 5, {b}, 2, key::Enter},
        {"hot letter upper case", 1, {B}, 2, key::Enter},
        {"hot letter of the last", 1, {k}, 5, key::Enter},
        {"hot letter of the start", 1, {a}, 1, key::Enter},
        {"unknown letter is ignored", 4, {x, key::Enter}, 4, key::Enter},
        {"Esc", 2, {key::Down, key::Esc}, 4, key::Esc},
        {"Tab", 2, {key::Tab}, 2, key::Tab},
        {"Right", 2, {key::Right}, 2, key::Right},
        {"function key", 2, {key::F1}, 2, key::F1},
        {"PgDn", 2, {key::PgDn}, 2, key::PgDn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        DrawList();
        for (uint16_t key : c.keys) script::Key(key);
        PickRun run = RunList(c.start);
        ASSERT_EQ(run.outcome, script::RunEnd::Returned);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.lastKey, c.lastKey);
        // Nothing may be left over: a list that returned too early would leave keys unread.
        EXPECT_TRUE(script::ScriptDone());
    }
}

TEST_F(Controls, PickListBarStaysOnlyWithKeepBar) {
    for (int16_t keepBar : {0, 1}) {
        SCOPED_TRACE(keepBar);
        Restart();
        DrawList();
        const int16_t zones = tui::MouseZoneCount();
        const Cells before = Snapshot();
        // From row 1 the bar goes to 2 and then, over the separator, to 4, which is screen row 5 +
        // 4 - 1 = 8.
        script::Keys({key::Down, key::Down, key::Enter});
        PickRun run = RunList(1, keepBar);
        ASSERT_EQ(run.result, 4);
        EXPECT_EQ(tui::MouseZoneCount(), zones);  // the list's zone is gone
        EXPECT_EQ(tui::CursorRow(), 8);
        // The cursor is left one column inside the bar, whether or not the bar stays.
        EXPECT_EQ(tui::CursorColumn(), 11);
        std::vector<std::string> changed = Differences(before, Snapshot());
        if (!keepBar) {
            EXPECT_EQ(changed, std::vector<std::string>{});
            continue;
        }
        // Exactly the bar's eight cells differ from the list as drawn, so the rows the bar passed
        // through have their colours back.
        EXPECT_EQ(changed.size(), size_t(kWidth));
        EXPECT_EQ(Attrs(8, kLeft, kWidth), std::vector<int>(kWidth, kBar));
        EXPECT_EQ(script::Text(8, kLeft, 6), "Banane");
    }
}

TEST_F(Controls, PickListWithTheMouse) {
    struct Case {
        const char* name;
        std::function<void()> input;
        int16_t result;
        uint16_t lastKey;
    };
    // Result and screen row go together as row = 4 + result. A release on the separator in row 7
    // gives 2, where the bar stopped. When the pointer leaves the list, the bar stays on the last
    // row it reached and the release is not a choice, so the queued key is needed to end the run.
    const Case cases[] = {
        {"click on a row", [] { script::Click(8, 12); }, 4, key::Enter},
        {"press, follow, release",
         [] {
             script::MousePress(5, 12);
             script::MouseMove(6, 12);
             script::MouseMove(9, 15);
             script::MouseRelease(9, 15);
         },
         5, key::Enter},
        {"the bar does not take the separator",
         [] {
             script::MousePress(6, 12);
             script::MouseMove(7, 12);
             script::MouseRelease(7, 12);
         },
         2, key::Enter},
        {"leaving the list ends the tracking, the list waits",
         [] {
             script::MousePress(5, 12);
             script::MouseMove(8, 12);
             script::MouseMove(8, 30);
             script::MouseRelease(8, 30);
             script::Key(key::Esc);
         },
         4, key::Esc},
        {"released outside the list",
         [] {
             script::MousePress(5, 12);
             script::MouseRelease(12, 12);
             script::Key(key::Tab);
         },
         1, key::Tab},
        {"click on another zone", [] { script::Click(20, 3); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        DrawList();
        // A zone outside the list with key 0. A click on it ends the list with the bar where it
        // was and last key 0, which leaves it to the caller to act on the other zone.
        tui::AddMouseZone(20, 1, 1, 10, 0);
        c.input();
        PickRun run = RunList(1);
        ASSERT_EQ(run.outcome, script::RunEnd::Returned);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.lastKey, c.lastKey);
        EXPECT_EQ(Attrs(kTop + c.result - 1, kLeft, kWidth), std::vector<int>(kWidth, kBar));
        // The zone added above is still there, while the one the list made for itself is gone.
        EXPECT_EQ(tui::MouseZoneCount(), 1);
    }
}

TEST_F(Controls, PickListWithoutMemoryForTheBarReturnsAtOnce) {
    DrawList();
    const Cells before = Snapshot();
    // The bar needs a copy of the cells under it, 8 cells of 2 bytes; the limit of 15 is one byte
    // short of that.
    tui::SetTextMemorySize(kWidth * 2 - 1);
    script::Key(key::Down);
    PickRun run = RunList(2);
    tui::SetTextMemorySize(SIZE_MAX);
    EXPECT_EQ(run.outcome, script::RunEnd::Returned);
    // The queued Down is still there, so the list gave up before waiting for input. The checks
    // below show that it also left no bar and no zone.
    EXPECT_FALSE(script::ScriptDone());  // no key read
    EXPECT_EQ(Differences(before, Snapshot()), std::vector<std::string>{});
    EXPECT_EQ(tui::MouseZoneCount(), 0);
}

}  // namespace
