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

// What a host leaves out, and the host the core has until one is
// installed: it shows nothing, has no input, no sound and no mouse; its
// clock jumps to each deadline, so a pause ends at once (a wait for a key
// lasts for good); its calendar stands at 1 January 1980, and the machine
// has no disk space or memory to offer; exit ends the process.
namespace nohost {
void Present();
void Wait(int64_t deadlineNs, WaitReason reason);
int64_t ClockNs();
void Tone(int hertz, int ticks);
Date Today();
DiskSpace FreeDiskSpace();
uint64_t FreeMemory();
[[noreturn]] void Exit(int code);
}  // namespace nohost

// A host names what it has: pc::InstallHost({.present = Present, .wait = Wait, ...}).
struct Host {
    // Shows the current screen (Frame below).
    void (*present)() = nohost::Present;
    // Blocks until input has been handed to the core or the monotonic
    // clock reaches deadline (nanoseconds), whichever comes first (see
    // WaitReason::Input for the one wait that may outlast its deadline).
    void (*wait)(int64_t deadlineNs, WaitReason reason) = nohost::Wait;
    int64_t (*clockNs)() = nohost::ClockNs;             // monotonic
    void (*tone)(int hertz, int ticks) = nohost::Tone;  // starts a tone; the core waits its duration
    bool mousePresent = false;
    // The machine's figures: the local date, what the current directory's
    // file system has free, and the bytes the program could still obtain.
    Date (*today)() = nohost::Today;
    DiskSpace (*freeDiskSpace)() = nohost::FreeDiskSpace;
    uint64_t (*freeMemory)() = nohost::FreeMemory;
    void (*exit)(int code) = nohost::Exit;  // never returns (an attribute on a pointer is not portable)
};

// Installs the host and puts the core into its power-on state.
void InstallHost(const Host& host);

// What is attached to LPT1: only a program that prints attaches something,
// and it stays attached when a host is installed. With nothing attached
// the port answers an I/O error, as for a printer switched off.
namespace noprinter {
uint8_t Send(uint8_t ch);
uint8_t EndJob();
void CancelJob();
void EndNow();
}  // namespace noprinter

struct Printer {
    uint8_t (*send)(uint8_t ch) = noprinter::Send;  // status after the character
    // Passes the finished job on without waiting; busy while it is on its way.
    uint8_t (*endJob)() = noprinter::EndJob;
    void (*cancelJob)() = noprinter::CancelJob;  // drops the job
    // For a program that is being killed (async-signal-safe): whatever
    // works on the job is ended, so that a part of it is not printed as all.
    void (*endNow)() = noprinter::EndNow;
};
void AttachPrinter(const Printer& printer);

// ---- Input from the host ----------------------------------------------------

// A key as the keyboard delivers it; alt tells whether Alt was held. The Ins
// key toggles the BIOS Insert flag here, as the keyboard interrupt does.
void PushKey(uint16_t key, bool alt = false);
// A mouse report: pointer cell (0-based) and the buttons held now
// (kLeftButton | kRightButton | kMiddleButton). Reports reach the program one
// state at a time, as it looks at them: a quick click is never folded away,
// and a press is seen where it happened even when the first moves of a drag
// came with it.
void PushMouse(int row, int col, int16_t buttons);
// The host lost sight of the mouse (the program was stopped): the buttons
// held count as let go, where the pointer is.
void ReleaseMouseButtons();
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
