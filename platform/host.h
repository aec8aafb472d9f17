// A host feeds the PC core with input and time, and shows its screen.
//
// One table of plain functions, chosen once at start-up: the terminal host
// (platform/terminal_host.h) for addrman, and for splash without a
// display; the window host (gfx/sdl_host.h) for splash on a display; and
// for tests the script host (platform/script_host.h) and the recording
// host of splash (gfx/record_host.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc.h"

namespace pc {

enum class WaitReason {
    // The program polls and nothing time-dependent is pending: only input
    // can end the wait. The deadline is the next timer tick, for hosts that
    // step their own time; a host with real input blocks without a timeout.
    Input,
    // The program polls while it watches the clock or a button is held
    // (auto-repeat, double clicks): until the next tick or input.
    Idle,
    Pause,  // a timed pause or tone
    // The program polled many times without anything changing and without
    // the core ever letting the host block: a polling loop that bypasses the
    // idle path. A host treats it as Idle; a test host reports it.
    Spin,
};

struct Host {
    // Shows the current screen (Frame below).
    void (*present)();
    // Blocks until input has been handed to the core or the monotonic
    // clock reaches deadline (nanoseconds), whichever comes first (see
    // WaitReason::Input for the one wait that may outlast its deadline).
    void (*wait)(int64_t deadlineNs, WaitReason reason);
    int64_t (*clockNs)();  // monotonic
    void (*tone)(int hertz, int ticks);  // starts a tone; the core waits its duration
    uint8_t (*printerSend)(uint8_t ch);
    // Passes the finished job on without waiting; busy while it is on its way.
    uint8_t (*printerEndJob)();
    void (*printerCancelJob)();  // may be null: nothing to drop
    bool mousePresent;
    void (*exit)(int code);  // never returns (an attribute on a pointer is not portable)
};

// Installs the host and puts the core into its power-on state.
void InstallHost(const Host& host);

// ---- Input from the host ----------------------------------------------------

// A key as the keyboard delivers it; alt tells whether Alt was held. The Ins
// key toggles the BIOS Insert flag here, as the keyboard interrupt does.
void PushKey(uint16_t key, bool alt = false);
// A mouse report: pointer cell (0-based) and the buttons held now
// (kLeftButton | kRightButton | kMiddleButton). Reports are applied one at a
// time; a change of the buttons is applied only after the program has seen
// the previous state, so a quick click is never folded away.
void PushMouse(int row, int col, int16_t buttons);
// The program did visible work the core cannot see (drawing a picture
// outside text video memory): its next input polls are not idle ones.
void NoteProgress();

// Input polls (keyboard test, timer, mouse driver queries) in a row that
// end with a Spin wait when the host has not been let block in between.
constexpr int kSpinPolls = 10000;
// The program's most recent input polls, oldest first, for a host's report
// of a spin: one "Name(argument) -> result" a line.
std::string RecentPolls();

// ---- What the host shows ------------------------------------------------------

struct Frame {
    std::array<uint16_t, kCells> cells;  // visible page with the mouse pointer drawn in
    int cursorRow, cursorCol;
    bool cursorVisible;
    uint16_t cursorShape;
    bool blink;  // attribute bit 7 blinks instead of brightening the background
};
Frame CurrentFrame();

}  // namespace pc
