// The PC core under the script host: keyboard queue, timer, mouse driver,
// video memory and the printer port's error numbers.

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/script_host.h"

namespace {

class Core : public ::testing::Test {
protected:
    void SetUp() override { script::Start(); }
};

// A short pause: the host hands over every key and mouse report the script holds.
void Drain() { pc::Pause(0.01); }

TEST_F(Core, KeysComeOutInOrderAndTheLastKeySlotHoldsTheKeyJustTaken) {
    script::Keys({key::Enter, key::Esc});
    script::Type("a");
    Drain();
    EXPECT_EQ(pc::ReadKey(), key::Enter);
    EXPECT_EQ(pc::LastKeyTaken(), key::Enter);
    pc::SetLastKeyTaken(0x1234);
    EXPECT_EQ(pc::LastKeyTaken(), 0x1234);
    EXPECT_EQ(pc::ReadKey(), key::Esc);
    EXPECT_EQ(pc::LastKeyTaken(), key::Esc);
    EXPECT_TRUE(pc::KeyAvailable());
    EXPECT_EQ(pc::ReadKey(), 0x1E61);
}

TEST_F(Core, ReplacingTheQueueLeavesOneKeyAndKeepsTheLastKeySlot) {
    script::Keys({key::Up, key::Down, key::Left});
    Drain();
    EXPECT_EQ(pc::ReadKey(), key::Up);
    pc::ReplaceKeyQueue(key::Esc);
    EXPECT_EQ(pc::LastKeyTaken(), key::Up);
    EXPECT_EQ(pc::ReadKey(), key::Esc);
    EXPECT_FALSE(pc::KeyAvailable());
}

TEST_F(Core, AKeyPutFirstIsReadNextAndTheWaitingKeysFollowIt) {
    for (int waiting : {0, 2, 15, 40}) {  // none, a few, a full queue, more than it holds
        SCOPED_TRACE(waiting);
        script::Start();
        script::Key(key::Up);
        script::Type(std::string(size_t(waiting), 'x'));
        Drain();
        EXPECT_EQ(pc::ReadKey(), key::Up);
        pc::PutKeyFirst(key::Esc);
        EXPECT_EQ(pc::LastKeyTaken(), key::Up);
        EXPECT_EQ(pc::ReadKey(), key::Esc);
        int rest = 0;
        while (pc::KeyAvailable()) {
            EXPECT_EQ(pc::ReadKey() & 0xFF, 'x');
            ++rest;
        }
        EXPECT_EQ(rest, waiting);
    }
}

TEST_F(Core, MoreKeysThanTheBiosQueueHoldsAreNotLost) {
    std::string text(100, 'x');
    script::Type(text);
    Drain();
    int taken = 0;
    while (pc::KeyAvailable()) {
        EXPECT_EQ(pc::ReadKey() & 0xFF, 'x');
        ++taken;
    }
    EXPECT_EQ(taken, 100);
}

TEST_F(Core, AltFlagFollowsTheKeyTakenAndInsToggles) {
    uint8_t before = pc::Bios().keyboardFlags & pc::kInsertFlag;
    script::AltKey('o');
    script::Key(key::Ins);
    Drain();
    EXPECT_NE(pc::Bios().keyboardFlags & pc::kInsertFlag, before);
    EXPECT_EQ(pc::ReadKey(), 0x1800);
    EXPECT_TRUE(pc::Bios().keyboardFlags & pc::kAltFlag);
    EXPECT_EQ(pc::ReadKey(), key::Ins);
    EXPECT_FALSE(pc::Bios().keyboardFlags & pc::kAltFlag);
}

TEST_F(Core, PollingWithoutInputLetsTimePassInsteadOfSpinning) {
    // An idle program blocks in the host, so a poll loop sees the clock move
    // after a few calls rather than spinning (the script host, its script
    // used up, lets the time pass tick by tick).
    uint32_t start = pc::TickCount();
    for (int i = 0; i < 400; ++i) pc::KeyAvailable();
    EXPECT_GE(pc::TickCount() - start, 90u);
}

TEST_F(Core, PauseAndToneTakeTheirTime) {
    double start = script::Seconds();
    pc::Pause(2.0);
    EXPECT_NEAR(script::Seconds() - start, 2.0, 0.001);
    pc::Tone(400, 3);
    ASSERT_EQ(script::Tones().size(), 1u);
    EXPECT_EQ(script::Tones()[0].hertz, 400);
    EXPECT_EQ(script::Tones()[0].ticks, 3);
    EXPECT_NEAR(script::Seconds() - start, 2.0 + 3 / pc::kTicksPerSecond, 0.001);
}

TEST_F(Core, TicksRunAtAboutEighteenPerSecond) {
    uint32_t start = pc::TickCount();
    pc::Pause(10.0);
    EXPECT_EQ(pc::TickCount() - start, 182u);
}

TEST_F(Core, AnIdlePollLoopSleepsUntilInputAndTheTickCountFollowsTheClock) {
    // Nothing time-dependent pending: one wait for input, not one per tick,
    // and the tick counter, derived from the clock, is right afterwards. A
    // click the program never looks at changes nothing of that.
    struct Case {
        double seconds;
        bool click;
    };
    for (Case c : {Case{100, false}, Case{3600, false}, Case{86400, false}, Case{100, true}}) {
        const double seconds = c.seconds;
        SCOPED_TRACE(testing::Message() << seconds << (c.click ? " s after a click" : " s"));
        script::Start();
        int16_t buttons;
        pc::MouseReset(buttons);
        if (c.click) script::Click(5, 5);
        script::WaitSeconds(seconds);
        script::Key(key::Enter);
        while (!pc::KeyAvailable()) {
        }
        EXPECT_EQ(script::Waits().tick, 0);
        EXPECT_LE(script::Waits().input, c.click ? 4 : 2);
        EXPECT_EQ(pc::TickCount(), uint32_t(seconds * pc::kTicksPerSecond));
    }
}

TEST_F(Core, WhatDependsOnTimeIsWokenEveryTick) {
    int16_t buttons;
    struct Case {
        const char* name;
        std::function<void()> script;
        std::function<void()> program;
    };
    const Case cases[] = {
        {"the clock is watched (a double-click window)", [] {},
         [] {
             uint32_t start = pc::TickCount();
             while (!pc::KeyAvailable() && pc::TickCount() - start < 10) {
             }
         }},
        {"a button is held (auto-repeat)",
         [] {
             script::MousePress(5, 5);
             script::WaitTicks(10);
             script::MouseRelease(5, 5);
         },
         [] {
             while (!pc::MouseState().buttons) {
             }
             while (pc::MouseState().buttons) {
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script::Start();
        pc::MouseReset(buttons);
        c.script();
        c.program();
        EXPECT_GE(script::Waits().tick, 10);
        EXPECT_LE(script::Waits().tick, 11);
    }
}

TEST_F(Core, AButtonQueryLetsTheHostBlockWhileTheOtherCounterHoldsAnUnreadCount) {
    // Only the press counter is read, so the first click's release stays
    // counted. Waiting for the second release must still let the host
    // block: input reaches the program only then.
    int16_t buttons;
    pc::MouseReset(buttons);
    script::Click(5, 5);
    script::WaitTicks(3);
    script::MousePress(6, 6);
    script::WaitTicks(10);
    script::MouseRelease(6, 6);
    auto leftDown = [] { return (pc::MousePressInfo(0).buttons & pc::kLeftButton) != 0; };
    for (bool down : {true, false, true, false})
        while (leftDown() != down) {
        }
    EXPECT_GE(script::Seconds(), 13 / pc::kTicksPerSecond);
    EXPECT_EQ(pc::MouseReleaseInfo(0).count, 2);
}

TEST_F(Core, ASpinThatNeverLetsTheHostBlockFailsWithTheLastPollsAndTheScreen) {
    struct Case {
        const char* name;
        std::function<void()> loop;
        std::string poll;
    };
    const Case cases[] = {
        // Each pass changes the screen, so no poll of it looks idle.
        {"redrawing between polls",
         [] {
             for (uint8_t i = 0;; ++i) {
                 pc::WriteCell(1, 0, pc::MakeCell(uint8_t('0' + i % 2), 0x07));
                 pc::MousePressInfo(0);
             }
         },
         "MousePressInfo(0) -> 0, count 0"},
        // A key waits and is never taken.
        {"a key left waiting",
         [] {
             while (pc::KeyAvailable()) {
             }
         },
         "KeyAvailable() -> 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script::Start();
        int16_t buttons;
        pc::MouseReset(buttons);
        pc::ConsoleWrite("Hauptmen\x81");
        script::Key(key::Enter);
        pc::Pause(0.01);
        try {
            c.loop();
            ADD_FAILURE() << "the loop ended";
        } catch (const script::Spin& spin) {
            const std::string report = spin.what();
            EXPECT_NE(report.find(c.poll + "\n" + c.poll + "\n"), std::string::npos) << report;
            EXPECT_NE(report.find("Hauptmenü"), std::string::npos) << report;
        }
    }
}

TEST_F(Core, KeysTypedDuringAPauseAreKept) {
    script::Type("ab");
    pc::Pause(0.5);
    EXPECT_EQ(pc::ReadKey() & 0xFF, 'a');
    EXPECT_EQ(pc::ReadKey() & 0xFF, 'b');
}

// ---- mouse driver ----

TEST_F(Core, MouseResetReportsADriverAndConfinesThePointerToTheScreen) {
    int16_t buttons = 0;
    EXPECT_EQ(pc::MouseReset(buttons), -1);
    EXPECT_EQ(buttons, 2);
    script::MouseMove(200, 300);  // far outside: clamped to the last cell
    Drain();
    pc::MouseStatus s = pc::MouseState();
    EXPECT_EQ(s.x, 79 * 8);
    EXPECT_EQ(s.y, 24 * 8);
}

TEST(CoreWithoutMouse, DriverIsAbsentAndReportsNothing) {
    script::Start(false);
    int16_t buttons = 7;
    EXPECT_EQ(pc::MouseReset(buttons), 0);
    EXPECT_EQ(buttons, 0);
    script::Click(5, 5);
    script::Key(key::Enter);
    pc::Pause(0.01);
    EXPECT_EQ(pc::MouseState().buttons, 0);
    EXPECT_EQ(pc::MousePressInfo(0).count, 0);
}

TEST_F(Core, PressAndReleaseCountersRecordPositionsAndClearWhenRead) {
    int16_t buttons;
    pc::MouseReset(buttons);
    script::MousePress(3, 10);
    script::MouseRelease(4, 12);
    script::MousePress(5, 20, pc::kRightButton);
    script::MouseRelease(5, 20);
    Drain();
    for (int i = 0; i < 8; ++i) pc::MouseState();  // let every report through
    pc::MouseButtonInfo press = pc::MousePressInfo(0);
    EXPECT_EQ(press.count, 1);
    EXPECT_EQ(press.x, 9 * 8);
    EXPECT_EQ(press.y, 2 * 8);
    EXPECT_EQ(pc::MousePressInfo(0).count, 0);
    pc::MouseButtonInfo release = pc::MouseReleaseInfo(0);
    EXPECT_EQ(release.count, 1);
    EXPECT_EQ(release.x, 11 * 8);
    EXPECT_EQ(release.y, 3 * 8);
    EXPECT_EQ(pc::MousePressInfo(1).count, 1);
    EXPECT_EQ(pc::MouseReleaseInfo(1).count, 1);
}

TEST_F(Core, AQuickClickIsSeenDownByAtLeastOnePoll) {
    int16_t buttons;
    pc::MouseReset(buttons);
    script::Click(7, 7);
    Drain();  // press and release both reached the core before the program looked
    EXPECT_EQ(pc::MouseState().buttons, pc::kLeftButton);
    EXPECT_EQ(pc::MouseState().buttons, 0);
}

TEST_F(Core, ReportsThatArriveInOnePieceAreSeenOneStateAtATime) {
    // What a terminal read at once reaches the program as the mouse went
    // through it: each poll of a loop that asks for the buttons and then
    // twice for the pointer (a click check) finds the pointer where the
    // buttons it was told about went down or up, and every state in turn.
    int16_t buttons;
    struct Case {
        const char* name;
        std::function<void()> input;
        std::vector<std::string> seen;  // "buttons@row,col" per poll while something changes
    };
    const Case cases[] = {
        {"two quick clicks", [] { script::Click(5, 5), script::Click(5, 5); }, {"1@5,5", "0@5,5", "1@5,5", "0@5,5"}},
        {"a press with the first moves of a drag",
         [] { script::MousePress(5, 5), script::MouseMove(5, 6), script::MouseMove(6, 9); },
         {"1@5,5", "1@6,9"}},
        {"the last move with the release",
         [] { script::MousePress(5, 5), script::MouseMove(6, 9), script::MouseRelease(7, 12); },
         {"1@5,5", "1@6,9", "1@7,12", "0@7,12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script::Start();
        pc::MouseReset(buttons);
        script::Together(c.input);
        Drain();
        std::vector<std::string> seen;
        for (int poll = 0; poll < 12; ++poll) {
            const int16_t down = pc::MousePressInfo(0).buttons;
            const pc::MouseStatus first = pc::MouseState(), second = pc::MouseState();
            EXPECT_EQ(first.buttons, down) << poll;
            EXPECT_EQ(second.x, first.x) << poll;
            EXPECT_EQ(second.y, first.y) << poll;
            const std::string state =
                std::to_string(down) + "@" + std::to_string(first.y / 8 + 1) + "," + std::to_string(first.x / 8 + 1);
            if (seen.empty() || seen.back() != state) {
                seen.push_back(state);
                EXPECT_EQ(script::Waits().input + script::Waits().tick, 0) << "before " << state;
            }
        }
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(Core, ALoopOnTheButtonsAloneStillSeesTheReleaseAfterAMove) {
    // The release waits for the pointer to be seen where it happened; a
    // program that never asks for the pointer gets it once it polls idle,
    // without the host being asked to block.
    int16_t buttons;
    pc::MouseReset(buttons);
    script::MousePress(5, 5);
    Drain();
    EXPECT_EQ(pc::MousePressInfo(0).buttons, pc::kLeftButton);
    script::Together([] { script::MouseMove(9, 9), script::MouseRelease(9, 9); });
    Drain();
    int polls = 0;
    while (pc::MousePressInfo(0).buttons & pc::kLeftButton) ASSERT_LT(++polls, 100);
    EXPECT_EQ(pc::MouseReleaseInfo(0).y, 8 * 8);
    EXPECT_EQ(script::Waits().input + script::Waits().tick, 0);
}

TEST_F(Core, RangesConfineThePointer) {
    int16_t buttons;
    pc::MouseReset(buttons);
    pc::MouseSetHorizontalRange(10 * 8, 20 * 8);
    pc::MouseSetVerticalRange(3 * 8, 3 * 8);
    script::MouseMove(1, 1);
    Drain();
    pc::MouseStatus s = pc::MouseState();
    EXPECT_EQ(s.x, 10 * 8);
    EXPECT_EQ(s.y, 3 * 8);
    script::MouseMove(25, 80);
    Drain();
    s = pc::MouseState();
    EXPECT_EQ(s.x, 20 * 8);
    EXPECT_EQ(s.y, 3 * 8);
}

TEST_F(Core, ShownPointerIsDrawnWithItsMasksButNotIntoVideoMemory) {
    int16_t buttons;
    pc::MouseReset(buttons);
    pc::WriteCell(4, 9, pc::MakeCell('A', 0x17));
    pc::MouseSetTextPointer(0xFFFF, 0xF700);
    script::MouseMove(5, 10);
    Drain();
    EXPECT_EQ(pc::CurrentFrame().cells[4 * 80 + 9], pc::MakeCell('A', 0x17));  // hidden after reset
    pc::MouseShowPointer();
    EXPECT_EQ(pc::CurrentFrame().cells[4 * 80 + 9], pc::MakeCell('A', 0x17 ^ 0xF7));
    EXPECT_EQ(pc::ReadCell(4, 9), pc::MakeCell('A', 0x17));
    pc::MouseShowPointer();  // showing twice needs one hide, as with the driver
    pc::MouseHidePointer();
    EXPECT_EQ(pc::CurrentFrame().cells[4 * 80 + 9], pc::MakeCell('A', 0x17));
    pc::MouseShowPointer();
    pc::MouseSetTextPointer(0xFF00, 0x0012);  // a thumb character replacing the cell's, colour kept
    EXPECT_EQ(pc::CurrentFrame().cells[4 * 80 + 9], pc::MakeCell(0x12, 0x17));
}

// ---- video ----

TEST_F(Core, VisiblePageFollowsTheVideoModeAndPageStart) {
    pc::PokeVideo(pc::kColorSegment, 2 * 81, pc::MakeCell('C', 0x1F));
    EXPECT_EQ(pc::ReadCell(1, 1), pc::MakeCell('C', 0x1F));
    pc::SetAdapter(pc::Adapter::Monochrome);
    EXPECT_EQ(pc::Bios().videoMode, 7);
    pc::WriteCell(1, 1, pc::MakeCell('M', 0x07));
    EXPECT_EQ(pc::PeekVideo(pc::kMonoSegment, 2 * 81), pc::MakeCell('M', 0x07));
    EXPECT_EQ(pc::PeekVideo(pc::kColorSegment, 2 * 81), pc::MakeCell('C', 0x1F));
    pc::SetAdapter(pc::Adapter::Vga);
    pc::Bios().pageStart = 4096;
    pc::WriteCell(0, 0, pc::MakeCell('P', 0x07));
    EXPECT_EQ(pc::PeekVideo(pc::kColorSegment, 4096), pc::MakeCell('P', 0x07));
}

TEST_F(Core, AdapterQueriesAnswerAsTheChosenAdapter) {
    struct Case {
        pc::Adapter adapter;
        uint8_t combinationAl;
        uint8_t egaBl;
        int equipmentMode;  // bits 4-5
    };
    const Case cases[] = {
        {pc::Adapter::Vga, 0x1A, 0x03, 2},        {pc::Adapter::Ega, 0x00, 0x03, 2},  {pc::Adapter::Cga, 0x00, 0x10, 2},
        {pc::Adapter::Monochrome, 0x00, 0x10, 3}, {pc::Adapter::None, 0x00, 0x10, 0},
    };
    for (const Case& c : cases) {
        pc::SetAdapter(c.adapter);
        EXPECT_EQ(pc::QueryDisplayCombination().al, c.combinationAl) << int(c.adapter);
        EXPECT_EQ(pc::QueryEgaInfo(), c.egaBl) << int(c.adapter);
        EXPECT_EQ((pc::Bios().equipment >> 4) & 3, c.equipmentMode) << int(c.adapter);
    }
}

TEST_F(Core, ConsoleWriteIsTeletypeOutputAndClearScreenHomesTheCursor) {
    pc::ClearScreen(0x1E);
    EXPECT_EQ(pc::Bios().cursorRow, 0);
    pc::SetCursorPosition(24, 77);
    pc::ConsoleWrite("ab\r\nc");
    EXPECT_EQ(pc::ReadCell(23, 77), pc::MakeCell('a', 0x1E));  // scrolled up by one
    EXPECT_EQ(pc::ReadCell(23, 78), pc::MakeCell('b', 0x1E));
    EXPECT_EQ(pc::ReadCell(24, 0), pc::MakeCell('c', 0x07));
    EXPECT_EQ(pc::Bios().cursorRow, 24);
    EXPECT_EQ(pc::Bios().cursorCol, 1);
}

TEST_F(Core, CursorShapeDecidesVisibility) {
    pc::SetCursorShape(0x0607);
    EXPECT_TRUE(pc::CursorVisible());
    pc::SetCursorShape(0x2000);
    EXPECT_FALSE(pc::CursorVisible());
    pc::SetCursorShape(0x0607);
    pc::SetCursorPosition(25, 0);  // off the screen
    EXPECT_FALSE(pc::CurrentFrame().cursorVisible);
}

// ---- printer ----

TEST_F(Core, PrinterStatusBitsBecomeTheirErrorNumbers) {
    struct Case {
        uint8_t status;
        int16_t error;
    };
    const Case cases[] = {
        {pc::kPrinterReady, 0},
        {pc::kPrinterOutOfPaper | pc::kPrinterIoError, pc::OutOfPaper},
        {pc::kPrinterIoError | pc::kPrinterTimeout, pc::DeviceIoError},
        {pc::kPrinterTimeout, pc::DeviceTimeout},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::PrinterErrorFor(c.status), c.error) << int(c.status);
}

TEST_F(Core, PrinterWriteStopsAtTheRefusedCharacter) {
    int sent = 0;
    script::SetPrinter([&](uint8_t) { return ++sent == 4 ? pc::kPrinterOutOfPaper : pc::kPrinterReady; });
    try {
        pc::PrinterWrite("abcdef");
        FAIL() << "no error raised";
    } catch (const pc::RunTimeError& e) {
        EXPECT_EQ(e.number, pc::OutOfPaper);
    }
    EXPECT_EQ(script::Printed(), "abc");
    EXPECT_EQ(sent, 4);
}

TEST_F(Core, ExitEndsTheRunWithItsCode) {
    script::RunResult result = script::Run([] { pc::ExitProgram(3); });
    EXPECT_EQ(result.outcome, script::RunEnd::Exited);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(script::Run([] { pc::ReadKey(); }).outcome, script::RunEnd::WaitedForInput);
}

// The figure /proc/meminfo gives for a line, in bytes; 0 when missing.
uint64_t Meminfo(const std::string& label) {
    std::ifstream in("/proc/meminfo");
    std::string name, unit;
    uint64_t kib = 0;
    while (in >> name >> kib >> unit)
        if (name == label + ":") return kib * 1024;
    return 0;
}

TEST_F(Core, DiskAndMemoryFiguresAreReal) {
    EXPECT_EQ(pc::DriveNumber(), 2);
    // What the file system of the current directory has free (other tests
    // write meanwhile: within a margin).
    struct statvfs fs {};
    ASSERT_EQ(statvfs(".", &fs), 0);
    pc::DiskSpace space = pc::FreeDiskSpace();
    EXPECT_NEAR(double(space.bytesPerSector) * double(space.sectorsPerCluster) * double(space.freeClusters),
                double(fs.f_frsize) * double(fs.f_bavail), double(1ull << 30));
    // Never more memory than the system has available.
    const uint64_t available = Meminfo("MemAvailable");
    ASSERT_GT(available, 0u);
    EXPECT_LE(pc::LargestFreeBlock(), available);
}

// Memory the program could still get, as on a PC: below 640 KiB, and less
// only where the machine has less available (the host's real figure).
TEST(LargestFreeBlock, IsConventionalMemoryUnlessTheMachineHasLess) {
    struct Case {
        uint64_t available;
        bool conventional;  // the PC's figure, not the machine's
    };
    const Case cases[] = {{uint64_t(64) << 30, true}, {1 << 20, true}, {300'000, false}, {0, false}};
    uint64_t conventional = 0;
    for (const Case& c : cases) {
        static uint64_t available;
        available = c.available;
        pc::InstallHost({.freeMemory = [] { return available; }});
        const uint64_t block = pc::LargestFreeBlock();
        if (c.conventional) {
            EXPECT_LE(block, 640u * 1024u) << c.available;
            EXPECT_GE(block, 400u * 1024u) << c.available;
            if (conventional == 0) conventional = block;
            EXPECT_EQ(block, conventional) << c.available;
        } else {
            EXPECT_EQ(block, c.available);
        }
    }
}

// A core call made before any host is installed, or after a host that left
// parts of the table out, reaches the host that is not there, not a null
// call: time jumps to each deadline, nothing else happens.
TEST(NoHost, EveryCallHasSomethingToReach) {
    pc::InstallHost({});
    pc::AttachPrinter({});
    const uint32_t before = pc::TickCount();
    pc::Pause(2.0);
    EXPECT_GE(pc::TickCount() - before, 36u);
    pc::Tone(440, 2);
    pc::ConsoleWrite("\a");
    int16_t buttons = -1;
    EXPECT_EQ(pc::MouseReset(buttons), 0);
    EXPECT_EQ(pc::PrinterSend('x'), pc::kPrinterIoError);
    EXPECT_EQ(pc::PrinterEndJob(), pc::kPrinterIoError);
    pc::PrinterCancelJob();
    EXPECT_EQ(pc::CurrentDate().year, 1980);
    EXPECT_EQ(pc::FreeDiskSpace().freeClusters, 0u);
    EXPECT_EQ(pc::LargestFreeBlock(), 0u);
    EXPECT_EXIT(pc::ExitProgram(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
