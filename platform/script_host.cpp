/*
 * Stands in for the machine beneath the PC core so that a program can run against a script. The
 * input calls append events to one queue in the shared state. The core then calls back into Wait,
 * the only place where the virtual clock moves and where queued keys and mouse actions reach the
 * core. Tones, printed characters and wait counts pile up in the same state for the test to read
 * afterwards. Start must come first, since it clears that state and installs the callbacks; Run
 * then turns the exceptions that end a program into a result.
 */
#include "platform/script_host.h"

#include <deque>
#include <variant>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/machine.h"

namespace script {
namespace {

constexpr int64_t kSecond = 1'000'000'000;
// Counted from the last delivered input and compared with "greater than", so exactly 60 idle
// seconds still pass. Pauses are exempt: a long one moves the clock but cannot itself end the run.
constexpr int64_t kIdleLimitNs = 60 * kSecond;

struct KeyEvent {
    uint16_t key;
    bool alt;
};
struct MouseEvent {
    int row, col;  // 0-based
    int16_t buttons;
};
struct TimeEvent {
    // Time still to pass. Wait counts it down in place, so one scripted delay can stretch over
    // several waits.
    int64_t ns;
};
using Event = std::variant<KeyEvent, MouseEvent, TimeEvent>;
struct Queued {
    Event event;
    bool withPrevious = false;  // arrives in the same wait as the input before it
};

struct State {
    std::deque<Queued> events;
    int64_t now = 0;
    int64_t idleSince = 0;  // virtual time when the program last got input
    // Buttons held as of the last queued action, not the last delivered one.
    int16_t buttons = 0;
    std::vector<ToneEvent> tones;
    std::string printed;
    int jobsEnded = 0, jobsCancelled = 0;
    std::function<uint8_t(uint8_t)> printer;
    std::function<uint8_t()> printerEnd;
    std::function<void()> presentObserver;
    std::function<void(bool)> feeder;
    WaitCounts waits;
};

State state;

int64_t ClockNs() { return state.now; }

void Present() {
    if (state.presentObserver) state.presentObserver();
}

[[noreturn]] void ReportSpin() {
    throw Spin("the program polled " + std::to_string(pc::kSpinPolls) +
               " times without letting the host block (a busy loop; a terminal would never be read again)\n"
               "last polls:\n" +
               pc::RecentPolls() + "screen:\n" + Screen());
}

// Delivers at most one input, or one joined group, per call and may return before the deadline
// when input arrives. A spin is reported before the queue is touched.
void Wait(int64_t deadlineNs, pc::WaitReason reason) {
    switch (reason) {
        case pc::WaitReason::Input: state.waits.input++; break;
        case pc::WaitReason::Idle: state.waits.tick++; break;
        case pc::WaitReason::Pause: state.waits.pause++; break;
        case pc::WaitReason::Spin: ReportSpin();
    }
    // Waiting for input alone, the program sleeps through scripted time.
    const bool untilInput = reason == pc::WaitReason::Input;
    // Runs before the loop, so whatever the feeder adds is delivered in this same wait.
    if (state.events.empty() && state.feeder) state.feeder(untilInput);
    while (!state.events.empty()) {
        Event& event = state.events.front().event;
        if (auto* time = std::get_if<TimeEvent>(&event)) {
            // With 3 s scripted and a deadline 1 s away, a tick wait or pause moves the clock 1 s
            // and leaves 2 s queued. A wait for input alone takes all 3 s and goes on to the next
            // event.
            int64_t step = untilInput ? time->ns : std::min(time->ns, deadlineNs - state.now);
            // The deadline is already reached, so the delay stays queued untouched. A delay of
            // zero length falls through and is removed instead.
            if (step <= 0 && time->ns > 0) return;
            state.now += std::max<int64_t>(step, 0);
            time->ns -= std::max<int64_t>(step, 0);
            if (time->ns > 0) return;  // the deadline came first
            state.events.pop_front();
            continue;
        }
        if (auto* k = std::get_if<KeyEvent>(&event)) pc::PushKey(k->key, k->alt);
        if (auto* m = std::get_if<MouseEvent>(&event)) pc::PushMouse(m->row, m->col, m->buttons);
        state.events.pop_front();
        state.idleSince = state.now;
        if (!state.events.empty() && state.events.front().withPrevious) continue;
        return;
    }
    // The script is used up: time goes on tick by tick, as for a program
    // that polls on, until the idle minute is over.
    if (reason != pc::WaitReason::Pause && state.now - state.idleSince > kIdleLimitNs) throw ScriptExhausted{};
    // The clock must never run backwards, even when the deadline has already passed.
    state.now = std::max(state.now, deadlineNs);
}

void Tone(int hertz, int ticks) { state.tones.push_back({hertz, ticks, double(state.now) / kSecond}); }

// A refused character is left out of the record, but its status still goes back to the core
// unchanged.
uint8_t PrinterSend(uint8_t ch) {
    uint8_t status = state.printer ? state.printer(ch) : pc::kPrinterReady;
    if (!pc::PrinterErrorFor(status)) state.printed.push_back(char(ch));
    return status;
}

// Counts a job only once the not-busy bit is set without an error: answers of busy, busy, ready
// add one, not three.
uint8_t PrinterEndJob() {
    uint8_t status = state.printerEnd ? state.printerEnd() : pc::kPrinterReady;
    if (!pc::PrinterErrorFor(status) && (status & pc::kPrinterNotBusy)) state.jobsEnded++;
    return status;
}

void PrinterCancelJob() { state.jobsCancelled++; }

// Throwing unwinds the program's stack back to Run, so the test process lives on.
[[noreturn]] void Exit(int code) { throw ProgramExit{code}; }

void Push(Event event) { state.events.push_back({event}); }

}  // namespace

// Replaces the whole state, so the feeder, the observer and the printer responders must be set
// after this call.
void Start(bool mousePresent) {
    state = State{};
    // The machine's figures stay the real ones: the status line shows them.
    pc::InstallHost({.present = Present,
                     .wait = Wait,
                     .clockNs = ClockNs,
                     .tone = Tone,
                     .mousePresent = mousePresent,
                     .today = machine::Today,
                     .freeDiskSpace = machine::FreeDiskSpace,
                     .freeMemory = machine::FreeMemory,
                     .exit = Exit});
    pc::AttachPrinter({.send = PrinterSend, .endJob = PrinterEndJob, .cancelJob = PrinterCancelJob});
}

void Key(uint16_t key, bool alt) { Push(KeyEvent{key, alt}); }

void Keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) Key(k);
}

void Type(std::string_view text) {
    for (unsigned char ch : text) Key(key::KeyForChar(ch));
}

void AltKey(char ch) { Key(key::AltKey(uint8_t(ch)), true); }

// Carries the buttons held at this point of the script, so a move between press and release is a
// drag.
void MouseMove(int row, int col) { Push(MouseEvent{row - 1, col - 1, state.buttons}); }

// Adds to the buttons already held: left, then right, reports both on the second press.
void MousePress(int row, int col, int16_t buttons) {
    state.buttons = int16_t(state.buttons | buttons);
    Push(MouseEvent{row - 1, col - 1, state.buttons});
}

// Lets go of all buttons at once, whichever were pressed.
void MouseRelease(int row, int col) {
    state.buttons = 0;
    Push(MouseEvent{row - 1, col - 1, 0});
}

void Click(int row, int col) {
    MousePress(row, col);
    MouseRelease(row, col);
}

// The conversion drops fractions of a nanosecond; the extra one carries the wait past the tick
// boundary instead of just short of it.
void WaitTicks(int ticks) { Push(TimeEvent{int64_t(ticks * kSecond / pc::kTicksPerSecond) + 1}); }

// For key A, key B, a delay, key C, only B is joined to its predecessor; the delay keeps C apart.
void Together(const std::function<void()>& input) {
    const size_t first = state.events.size();
    input();
    // Starts at the second new event, so the group never joins input queued before it.
    for (size_t i = first + 1; i < state.events.size(); ++i)
        state.events[i].withPrevious = !std::holds_alternative<TimeEvent>(state.events[i].event) &&
                                       !std::holds_alternative<TimeEvent>(state.events[i - 1].event);
}

void WaitSeconds(double seconds) { Push(TimeEvent{int64_t(seconds * kSecond)}); }

bool ScriptDone() { return state.events.empty(); }

void OnScriptDone(std::function<void(bool)> feeder) { state.feeder = std::move(feeder); }

RunResult Run(const std::function<void()>& program) {
    try {
        program();
    } catch (const ProgramExit& exit) {
        return {RunEnd::Exited, exit.code};
    } catch (const ScriptExhausted&) {
        return {RunEnd::WaitedForInput, 0};
    }
    return {RunEnd::Returned, 0};
}

std::string Row(int row) {
    std::string text;
    for (int col = 1; col <= pc::kColumns; ++col) cp437::AppendUtf8(text, CharAt(row, col));
    return text;
}

std::string Screen() {
    std::string text;
    for (int row = 1; row <= pc::kRows; ++row) {
        if (row > 1) text += '\n';
        text += Row(row);
    }
    return text;
}

// One byte per cell, so index i is column col + i; in Row a character may take several bytes.
std::string Text(int row, int col, int length) {
    std::string text;
    for (int c = col; c < col + length; ++c) text += char(CharAt(row, c));
    return text;
}

uint8_t CharAt(int row, int col) { return pc::CellChar(pc::ReadCell(row - 1, col - 1)); }

uint8_t AttrAt(int row, int col) { return pc::CellAttr(pc::ReadCell(row - 1, col - 1)); }

double Seconds() { return double(state.now) / kSecond; }

WaitCounts Waits() { return state.waits; }

void OnPresent(std::function<void()> observer) { state.presentObserver = std::move(observer); }

// Refers to the live record, which grows as the program runs and is emptied by Start.
const std::vector<ToneEvent>& Tones() { return state.tones; }

const std::string& Printed() { return state.printed; }

int PrinterJobsEnded() { return state.jobsEnded; }

int PrinterJobsCancelled() { return state.jobsCancelled; }

void SetPrinter(std::function<uint8_t(uint8_t)> respond) { state.printer = std::move(respond); }

void SetPrinterEnd(std::function<uint8_t()> respond) { state.printerEnd = std::move(respond); }

}  // namespace script
