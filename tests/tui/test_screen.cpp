/*
 * Checks the toolkit's screen layer and its start-up against a scripted PC whose BIOS data, video
 * memory and cursor can be read back. Most tests set some state first, call InitToolkit and then
 * look at what it changed or kept. Between them they cover the display adapter and its cell
 * addresses, the cursor with its hook, the settings, and the text memory budget that
 * InitWindowStack depends on. The adapter type is cached, so an adapter has to be set before
 * InitToolkit is called. Rows and columns count from 1 in the toolkit and from 0 in the BIOS data.
 */
#include "tui/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/host.h"
#include "platform/pc.h"
#include "platform/script_host.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/menu.h"
#include "tui/settings.h"
#include "tui/text.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { script::Start(); }
    // InitToolkit keeps the hooks, so a cursor hook left in place would reach the next test. The
    // text memory goes back to having no limit.
    void TearDown() override {
        tui::CursorHook = nullptr;
        tui::SetTextMemorySize(SIZE_MAX);
    }
};

TEST_F(ScreenTest, InitToolkitSetsPageStartInsertAndBrightBackgrounds) {
    // Page start and insert flag begin with values the start-up has to change, so the checks
    // cannot pass by themselves.
    pc::Bios().pageStart = 0x1000;
    pc::Bios().keyboardFlags = 0;
    ASSERT_TRUE(pc::BlinkOn());

    tui::InitToolkit();

    EXPECT_EQ(pc::Bios().pageStart, 0);
    // True is -1 in the toolkit's 16-bit flags, not 1.
    EXPECT_EQ(tui::InsertMode(), -1);
    EXPECT_FALSE(pc::BlinkOn());
    // Blinking can still be turned on later; the start-up only chooses bright backgrounds to begin
    // with.
    tui::SetBlink(1);
    EXPECT_TRUE(pc::BlinkOn());
}

struct AdapterCase {
    pc::Adapter adapter;
    int16_t type;
    int16_t rows;      // ScreenRows with the BIOS rows byte at 42 before
    uint8_t rowsByte;  // the byte afterwards
    uint16_t segment;
    uint16_t pointerCell;  // a blank 0x07 cell under the pointer
};

TEST_F(ScreenTest, AdapterDecidesRowsSegmentAndPointerMasks) {
    // The pointer inverts the cell under it with a mask. On colour adapters the blank 0x0720
    // becomes 0x0720 ^ 0xF700 = 0xF020, on the monochrome one 0x7020. Only EGA and VGA take the
    // row count from the BIOS byte; the others have 25 rows.
    const AdapterCase cases[] = {
        {pc::Adapter::None, tui::NoAdapter, 25, 24, pc::kColorSegment, 0x0720 ^ 0xF700},
        {pc::Adapter::Monochrome, tui::MonochromeAdapter, 25, 24, pc::kMonoSegment, (0x0720 & 0x7FFF) ^ 0x7700},
        {pc::Adapter::Cga, tui::CgaAdapter, 25, 24, pc::kColorSegment, 0x0720 ^ 0xF700},
        {pc::Adapter::Ega, tui::EgaAdapter, 43, 42, pc::kColorSegment, 0x0720 ^ 0xF700},
        {pc::Adapter::Vga, tui::VgaAdapter, 43, 42, pc::kColorSegment, 0x0720 ^ 0xF700},
    };
    for (const AdapterCase& c : cases) {
        SCOPED_TRACE(int(c.type));
        script::Start();
        pc::SetAdapter(c.adapter);
        tui::InitToolkit();

        EXPECT_EQ(tui::DisplayAdapter(), c.type);
        // 42 stands for 43 rows. ScreenRows must be called before the byte is checked, because on
        // the older adapters that call sets it to 24.
        pc::Bios().rowsMinusOne = 42;
        EXPECT_EQ(tui::ScreenRows(), c.rows);
        EXPECT_EQ(pc::Bios().rowsMinusOne, c.rowsByte);
        // Back to 25 rows for the cell and pointer checks that follow.
        pc::Bios().rowsMinusOne = 24;

        EXPECT_EQ(tui::VideoState().segment, c.segment);
        EXPECT_EQ(tui::MonoScreen(), c.segment == pc::kMonoSegment);
        // The segment the adapter does not use must stay blank, which shows that the write went to
        // one place only.
        uint16_t other = c.segment == pc::kMonoSegment ? pc::kColorSegment : pc::kMonoSegment;
        uint16_t cell = pc::MakeCell('X', 0x1E);
        tui::WriteScreenCell(2, 3, cell);
        // Row 2, column 3 is cell 1 * 80 + 2 = 82, and each cell takes two bytes, so the address
        // is 164.
        EXPECT_EQ(tui::CellAddress(2, 3), (80 + 2) * 2);
        EXPECT_EQ(pc::PeekVideo(c.segment, (80 + 2) * 2), cell);
        EXPECT_EQ(pc::PeekVideo(other, (80 + 2) * 2), pc::MakeCell(' ', 0x07));
        EXPECT_EQ(tui::ReadScreenCell(2, 3), cell);
        EXPECT_EQ(script::CharAt(2, 3), 'X');

        pc::PushMouse(0, 0, 0);  // the terminal tells: on the top-left cell
        tui::ShowMouse();
        EXPECT_EQ(pc::CurrentFrame().cells[0], c.pointerCell);
    }
}

TEST_F(ScreenTest, AdapterTypeIsCachedUntilTheToolkitStartsAgain) {
    tui::InitToolkit();
    EXPECT_EQ(tui::DisplayAdapter(), tui::VgaAdapter);
    pc::SetAdapter(pc::Adapter::Cga);
    // Still the old type: the change of adapter is not noticed until the next InitToolkit.
    EXPECT_EQ(tui::DisplayAdapter(), tui::VgaAdapter);
    tui::InitToolkit();
    EXPECT_EQ(tui::DisplayAdapter(), tui::CgaAdapter);
}

TEST_F(ScreenTest, CellsOffTheScreenAreNeitherWrittenNorRead) {
    tui::InitToolkit();
    uint16_t cell = pc::MakeCell('#', 0x70);
    tui::WriteScreenCell(1, 81, cell);  // would wrap onto row 2, column 1
    tui::WriteScreenCell(0, 1, cell);
    tui::WriteScreenCell(26, 1, cell);
    EXPECT_EQ(script::CharAt(2, 1), ' ');
    // A read outside the screen gives 0, which differs from a blank cell, 0x0720.
    EXPECT_EQ(tui::ReadScreenCell(1, 0), 0);
    EXPECT_EQ(tui::ReadScreenCell(1, 1), pc::MakeCell(' ', 0x07));
}

TEST_F(ScreenTest, CursorPositionsCountFromOne) {
    tui::InitToolkit();
    const struct { int16_t row, col; } cells[] = {{1, 1}, {11, 20}, {25, 80}};
    for (const auto& c : cells) {
        tui::Locate(c.row, c.col);
        // For row 11, column 20 the BIOS holds 10 and 19.
        EXPECT_EQ(pc::Bios().cursorRow, c.row - 1);
        EXPECT_EQ(pc::Bios().cursorCol, c.col - 1);
        EXPECT_EQ(tui::CursorRow(), c.row);
        EXPECT_EQ(tui::CursorColumn(), c.col);
    }
}

int16_t hookCalls[4];
int hookCallCount = 0;
// The remainder keeps the index within the four entries, however often the hook is called, while
// the counter goes on.
void RecordCursorHook(int16_t flag) { hookCalls[hookCallCount++ % 4] = flag; }

TEST_F(ScreenTest, CursorGoesThroughTheHookOrElseTheBiosShape) {
    tui::InitToolkit();
    tui::HideCursor();
    EXPECT_FALSE(pc::CursorVisible());
    tui::ShowCursor();
    EXPECT_TRUE(pc::CursorVisible());

    // With a hook the hook decides, not the toolkit: one that only records
    // leaves the cursor as it was, shown or hidden.
    hookCallCount = 0;
    tui::CursorHook = RecordCursorHook;
    tui::HideCursor();
    EXPECT_TRUE(pc::CursorVisible());
    // A start line with bit 5 set is the BIOS way to hide the cursor; ShowCursor then has to leave
    // it hidden.
    pc::SetCursorShape(0x2000);
    tui::ShowCursor();
    EXPECT_FALSE(pc::CursorVisible());
    ASSERT_EQ(hookCallCount, 2);
    // The hook gets 0 for hiding and 1 for showing.
    EXPECT_EQ(hookCalls[0], 0);
    EXPECT_EQ(hookCalls[1], 1);
}

void NoIdle() {}

TEST_F(ScreenTest, InitToolkitStartsFromTheStartUpSettingsAndKeepsTheHooks) {
    // One of each family, with its value at start-up.
    struct Case {
        int16_t* setting;
        int16_t startUp;
    };
    const Case cases[] = {
        {&tui::EditSelectAll, -1},     {&tui::LastZoneHit, 0},      {&tui::DoubleClickTicks, 6},
        {&tui::ScrollTrackAttr, 0x08}, {&tui::ButtonAttr, 0x20},    {&tui::FieldDoneAttr, 0x17},
        {&tui::MenuBarColor, 0x0F},    {&tui::MenuSubRight, 0},     {&tui::DlgFrameColor, 0x7F},
        {&tui::DlgLastKey, 0},         {&tui::WindowDragTopRow, 2}, {&tui::CloseBoxRight, 0},
    };
    // 0x31 is none of the start-up values in the table, so a setting that InitToolkit skips is
    // caught.
    for (const Case& c : cases) *c.setting = 0x31;
    tui::CursorHook = RecordCursorHook;
    tui::KeyIdleHook = NoIdle;
    tui::InitToolkit();
    for (const Case& c : cases) EXPECT_EQ(*c.setting, c.startUp) << &c - cases;
    EXPECT_EQ(tui::CursorHook, RecordCursorHook);
    EXPECT_EQ(tui::KeyIdleHook, NoIdle);
    // TearDown clears only the cursor hook, so this one is taken out here.
    tui::KeyIdleHook = nullptr;
}

TEST_F(ScreenTest, InitToolkitLeavesNothingOfAnEarlierRunBehind) {
    // A run that stopped in the middle of things: a menu level and a
    // dialog open under a window, text printed on, text memory taken.
    tui::InitToolkit();
    tui::InitWindowStack();
    int16_t words[4] = {};
    tui::MenuSetResultArea(words);
    std::string menu = "{dh[]^Eins:^Zwei:}";
    // With no input scripted the run stops inside MenuRun, which leaves the menu level open as an
    // interrupted program would.
    ASSERT_EQ(script::Run([&] { tui::MenuRun(3, 3, menu); }).outcome, script::RunEnd::WaitedForInput);
    int16_t top = 10, left = 10;
    ASSERT_TRUE(tui::DialogOpen(top, left, 6, 30, "Dialog", -1));
    tui::OpenWindow(2, 40, 5, 20, 0x1F, 1, 0);
    tui::PrintAt(20, 70, "abc");
    tui::SetTextMemorySize(10000);
    ASSERT_TRUE(tui::AllocateText(9000));

    tui::InitToolkit();

    EXPECT_FALSE(tui::WindowStackExists());
    EXPECT_EQ(tui::WindowCount(), 0);
    EXPECT_EQ(tui::DialogDepth(), 0);
    EXPECT_EQ(tui::MouseZoneCount(), 0);
    // 20000 is more than the old limit of 10000, so this succeeds only if the limit has gone as
    // well as the 9000 bytes taken.
    EXPECT_TRUE(tui::AllocateText(20000));  // nothing taken, and no limit
    tui::ReleaseText(20000);
    tui::PrintAt(0, 0, "X");  // at the output position, which starts at the top-left cell
    EXPECT_EQ(script::CharAt(1, 1), 'X');
    // The menu opens its top level where it is asked to, with no level to resume.
    tui::InitWindowStack();
    tui::MenuSetResultArea(words);
    ASSERT_EQ(script::Run([&] { tui::MenuRun(5, 40, menu); }).outcome, script::RunEnd::WaitedForInput);
    ASSERT_NE(tui::TopWindow(), nullptr);
    EXPECT_EQ(tui::TopWindow()->row, 5);
    EXPECT_EQ(tui::TopWindow()->col, 40);
    EXPECT_EQ(tui::WindowCount(), 1);
}

TEST_F(ScreenTest, TextMemoryIsABudget) {
    tui::InitToolkit();
    tui::SetTextMemorySize(4000);
    EXPECT_TRUE(tui::AllocateText(3000));
    // 3000 + 1001 is one byte over the limit. The refused request takes nothing, so the 1000 after
    // it still fit exactly.
    EXPECT_FALSE(tui::AllocateText(1001));
    EXPECT_TRUE(tui::AllocateText(1000));
    EXPECT_FALSE(tui::AllocateText(1));
    tui::ReleaseText(3000);
    EXPECT_TRUE(tui::AllocateText(3000));
    // Added to the 4000 taken, SIZE_MAX would wrap round to 3999 and seem to fit; it has to be
    // refused all the same.
    EXPECT_FALSE(tui::AllocateText(SIZE_MAX));
    tui::ReleaseText(4000);
}

TEST_F(ScreenTest, WindowStackNeedsOneFullScreenOfTextMemory) {
    tui::InitToolkit();
    // One full screen is 25 * 80 cells of two bytes, exactly 4000, so this is the smallest size
    // that works.
    tui::SetTextMemorySize(4000);
    int16_t result = 0;
    ASSERT_EQ(script::Run([&] { result = tui::InitWindowStack(); }).outcome, script::RunEnd::Returned);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(tui::WindowStackExists());
    EXPECT_EQ(tui::WindowCount(), 0);
    EXPECT_EQ(script::AttrAt(1, 1), 0x07);
    EXPECT_TRUE(tui::AllocateText(4000));  // the check gave its bytes back
}

// The expected 80 columns of a row, blank but for the text from the given column, counted from 1.
// The text must fit, or the row grows longer than 80.
std::string RowText(int col, const std::string& text) {
    std::string row(80, ' ');
    row.replace(size_t(col - 1), text.size(), text);
    return row;
}

TEST_F(ScreenTest, TooLittleTextMemoryEndsTheProgram) {
    tui::InitToolkit();
    // One byte less than a full screen needs.
    tui::SetTextMemorySize(3999);

    script::RunResult run = script::Run([] { tui::InitWindowStack(); });

    ASSERT_EQ(run.outcome, script::RunEnd::Exited);
    EXPECT_EQ(run.exitCode, 1);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) ASSERT_EQ(script::AttrAt(row, col), 0x4F) << row << "," << col;
    // The 41 characters are centred: 39 columns are left over, 19 of them before the text, so it
    // starts in column 20.
    EXPECT_EQ(script::Row(11), RowText(20, "Das Stringsegment ist zu klein definiert!"));
    EXPECT_EQ(script::Row(12), RowText(1, ""));
    EXPECT_EQ(script::Row(13),
              RowText(1, "Der Stringspeicher des Programms darf nicht kleiner als 4 eingestellt werden."));
    EXPECT_EQ(script::Row(14), RowText(1, ""));
    EXPECT_EQ(script::Row(15), RowText(1, "Programm wurde beendet."));
    EXPECT_EQ(script::Tones().size(), 4u);
    // The cursor is left at the start of the row below the last message.
    EXPECT_EQ(tui::CursorRow(), 16);
    EXPECT_EQ(tui::CursorColumn(), 1);
}

}  // namespace
