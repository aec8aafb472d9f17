// The PC core: a deterministic model of the machine. Time and input come
// from the installed host; nothing here touches a terminal.

#include "platform/pc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/errors.h"
#include "platform/host.h"

namespace pc {
namespace {

// A program that asks for input this many times in a row without anything
// changing is waiting; the core then lets the host block, so polling loops
// cost no CPU. Until input arrives when the program has asked one question
// twice (it is in a loop) and nothing time-dependent is pending; else until
// the next timer tick, which costs little should the polls have been a
// short sequence of different questions before the program goes on.
constexpr int kIdleQueriesBeforeWait = 4;
constexpr int kRecentPolls = 16;

constexpr int kQueueSlots = 16;  // the BIOS ring buffer: 15 keys fit
constexpr size_t kTypeAheadLimit = 4096;
constexpr size_t kMouseQueueLimit = 256;

struct KeyStroke {
    uint16_t key;
    bool alt;
};

struct MouseReport {
    int16_t x, y, buttons;
};

struct PollRecord {
    const char* call = nullptr;
    int16_t argument = -1;  // -1: the call has none
    int64_t result = 0;     // keys waiting, ticks, or the buttons held
    int16_t count = -1;     // press or release count; -1: not a counter query
};

// Who asks the mouse driver: the host handing over a report, or the
// program through function 3 (pointer and buttons) or the button queries.
enum class Asker : uint8_t { Host, Pointer, Buttons };

struct ButtonCounter {
    int16_t count = 0;
    int16_t x = 0, y = 0;
};

struct MouseDriver {
    bool installed = false;
    int16_t x = 0, y = 0, buttons = 0;
    int16_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    int pointerLevel = -1;  // the pointer shows while this is 0
    // A report has told where the mouse is. Before that the pointer's cell
    // is only the driver's guess (after a reset too), and a pointer drawn
    // there would stand on a cell the user has not pointed at.
    bool located = false;
    uint16_t screenMask = 0x77FF, cursorMask = 0x7700;
    ButtonCounter press[3], release[3];
    bool stateSeen = true;    // the program has looked at the current buttons
    bool pointerSeen = true;  // function 3 has told where the pointer is now
    // The buttons changed and the program has not yet come back with the
    // question that told it so (watcher): nothing behind the change may
    // come, so all its questions about it see the same state.
    bool fresh = false;
    Asker watcher = Asker::Host;
    MouseStatus reported{};  // what function 3 told last
    std::deque<MouseReport> reports;
};

struct Core {
    Host host{};
    bool hostInstalled = false;  // the file services wait through the host only when there is one
    int64_t startNs = 0;

    std::array<uint16_t, 16384> colorMemory{};  // 32 KiB at B800
    std::array<uint16_t, 2048> monoMemory{};    // 4 KiB at B000
    BiosData bios;
    Adapter adapter = Adapter::Vga;
    bool blink = true;

    std::array<KeyStroke, kQueueSlots> queue{};
    int head = 0, tail = 0;
    std::deque<KeyStroke> typeAhead;  // the keyboard's own buffer behind the BIOS queue

    MouseDriver mouse;
    int idleQueries = 0;                                       // polls in a row that saw nothing new
    std::array<PollRecord, kIdleQueriesBeforeWait> idleRun{};  // those polls
    bool clockWatched = false;  // the program read the tick count since the host last blocked
    int pollsWithoutWait = 0;   // every poll since the host last blocked or a key was taken
    std::array<PollRecord, kRecentPolls> recentPolls{};
    int nextPoll = 0;
};

Core core;
Printer printer;
int64_t noHostNow = 0;  // the clock of the host that is not there

int64_t Now() { return core.host.clockNs(); }

bool SettleMouse();

// The one place where the program's time passes: show the screen, block.
void WaitUntil(int64_t deadlineNs, WaitReason reason) {
    SettleMouse();  // the mouse goes on while the program waits
    core.idleQueries = 0;
    core.clockWatched = false;
    core.pollsWithoutWait = 0;
    core.host.present();
    core.host.wait(deadlineNs, reason);
}

// The timer ticks 1193182 / 65536 times a second; integer arithmetic keeps
// a tick boundary and the tick count computed from it in agreement.
constexpr unsigned __int128 kNsPerTickNumerator = 65536ull * 1'000'000'000ull;
constexpr unsigned __int128 kTickRate = 1193182;

int64_t TickToNs(uint64_t tick) {
    return core.startNs + int64_t((tick * kNsPerTickNumerator + kTickRate - 1) / kTickRate);
}

uint64_t TicksSinceStart() {
    int64_t elapsed = std::max<int64_t>(0, Now() - core.startNs);
    return uint64_t(elapsed * kTickRate / kNsPerTickNumerator);
}

int64_t NextTickNs() { return TickToNs(TicksSinceStart() + 1); }

// Until input when the program polls in a loop, unless time itself can
// change what it does next: it watches the clock (repeat delays,
// double-click windows) or it has seen a button held (auto-repeat). A
// press the program has not looked at, and mouse reports still queued
// behind it, wait for its next mouse query, not for time.
void IdleWait(bool looping) {
    bool timed = core.clockWatched || (core.mouse.buttons != 0 && core.mouse.stateSeen);
    WaitUntil(NextTickNs(), looping && !timed ? WaitReason::Input : WaitReason::Idle);
}

// Every input poll passes here. One that saw something new (a waiting key,
// a press, a move) is not idle; a run of idle ones lets the host block. A
// poll that keeps seeing something "new" and never lets the host block is
// a loop the idle path misses: after kSpinPolls the host blocks anyway.
void NotePoll(PollRecord record, bool sawNews) {
    core.recentPolls[size_t(core.nextPoll)] = record;
    core.nextPoll = (core.nextPoll + 1) % kRecentPolls;
    if (++core.pollsWithoutWait >= kSpinPolls) {
        WaitUntil(NextTickNs(), WaitReason::Spin);
        return;
    }
    if (sawNews) {
        core.idleQueries = 0;
        return;
    }
    core.idleRun[size_t(core.idleQueries++)] = record;
    if (core.idleQueries < kIdleQueriesBeforeWait) return;
    if (SettleMouse()) return;  // a report came instead of the wait
    bool looping = false;
    for (int i = 0; i < kIdleQueriesBeforeWait && !looping; ++i)
        for (int j = i + 1; j < kIdleQueriesBeforeWait && !looping; ++j)
            looping = core.idleRun[size_t(i)].call == core.idleRun[size_t(j)].call &&
                      core.idleRun[size_t(i)].argument == core.idleRun[size_t(j)].argument;
    IdleWait(looping);
}

// Visible work the core can see (a changed cell): polls around it are not idle.
void NoteVideoChange() { core.idleQueries = 0; }

// ---- video ----

uint16_t* VideoWord(uint16_t segment, uint16_t offset) {
    if (segment == kColorSegment) return &core.colorMemory[(offset / 2) % core.colorMemory.size()];
    if (segment == kMonoSegment) return &core.monoMemory[(offset / 2) % core.monoMemory.size()];
    return nullptr;
}

uint16_t VisibleSegment() { return core.bios.videoMode == 7 ? kMonoSegment : kColorSegment; }

uint16_t CellOffset(int row, int col) { return uint16_t(core.bios.pageStart + (row * core.bios.columns + col) * 2); }

void ScrollUpOneLine() {
    for (int row = 1; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) WriteCell(row - 1, col, ReadCell(row, col));
    for (int col = 0; col < kColumns; ++col) WriteCell(kRows - 1, col, MakeCell(' ', 0x07));
}

// ---- keyboard ----

bool QueueFull() { return (core.tail + 1) % kQueueSlots == core.head; }

void FillQueue() {
    while (!core.typeAhead.empty() && !QueueFull()) {
        core.queue[core.tail] = core.typeAhead.front();
        core.typeAhead.pop_front();
        core.tail = (core.tail + 1) % kQueueSlots;
    }
}

// ---- mouse ----

int16_t Clamp(int value, int16_t low, int16_t high) {
    return int16_t(std::clamp<int>(value, low, std::max(low, high)));
}

// Reports reach the program one state at a time, so that what a terminal
// hands over in one piece (a quick series of clicks, a press with the
// first moves of a drag, the last move with the release) is seen as the
// mouse went through it:
// - a change of the buttons, and anything behind it, waits until the
//   program has seen the new buttons and comes back with the question that
//   told it: the other questions it asks about a press in between (where
//   is the pointer) find the pointer where the button went down;
// - a release waits until function 3 has told the pointer where the button
//   was let go, so a program that follows the pointer until the release (a
//   drag) sees where it ends whichever it asks first.
// A program that goes idle or waits has done what it does with the state
// (SettleMouse): the next report comes whoever asks.
void ApplyMouseReports(Asker asker) {
    MouseDriver& m = core.mouse;
    if (m.fresh && m.stateSeen && asker != Asker::Host && asker == m.watcher) m.fresh = false;
    while (!m.reports.empty()) {
        const bool overflow = m.reports.size() >= kMouseQueueLimit;
        if (m.fresh && !overflow) break;
        MouseReport r = m.reports.front();
        bool buttonsChange = r.buttons != m.buttons;
        int16_t x = Clamp(r.x, m.minX, m.maxX), y = Clamp(r.y, m.minY, m.maxY);
        bool release = (m.buttons & ~r.buttons) != 0;
        if (release && !overflow) {
            if (!m.pointerSeen) break;
            if (x != m.x || y != m.y) {
                // Let go elsewhere: the pointer gets there first, when the
                // program asks about the buttons (between two questions
                // about the pointer it stays where it was).
                if (asker == Asker::Pointer) break;
                m.x = x;
                m.y = y;
                m.pointerSeen = false;
                NoteProgress();
                break;
            }
        }
        m.reports.pop_front();
        m.located = true;
        if (!buttonsChange && (x != m.x || y != m.y)) m.pointerSeen = false;
        m.x = x;
        m.y = y;
        if (buttonsChange) {
            for (int b = 0; b < 3; ++b) {
                int16_t bit = int16_t(1 << b);
                bool was = m.buttons & bit, is = r.buttons & bit;
                ButtonCounter* counter = !was && is ? &m.press[b] : was && !is ? &m.release[b] : nullptr;
                if (!counter) continue;
                counter->count++;
                counter->x = m.x;
                counter->y = m.y;
            }
            m.buttons = r.buttons;
            m.stateSeen = false;
            m.fresh = true;
        }
        NoteProgress();
    }
}

// A query has answered with the current buttons.
void NoteMouseSeen(Asker asker) {
    MouseDriver& m = core.mouse;
    if (m.stateSeen) return;
    m.stateSeen = true;
    m.watcher = asker;
}

// The program polls without news, or waits, after it looked at the mouse:
// it has done what it does with the current state, and the next report
// may come whoever asks. True when one came. A program that has not looked
// at the mouse leaves its reports waiting for its next mouse query.
bool SettleMouse() {
    MouseDriver& m = core.mouse;
    if (!m.installed || !m.stateSeen) return false;
    m.fresh = false;
    m.pointerSeen = true;  // had it wanted the pointer, it would have asked
    const size_t queued = m.reports.size();
    const MouseReport before{m.x, m.y, m.buttons};
    ApplyMouseReports(Asker::Host);
    return m.reports.size() != queued || m.x != before.x || m.y != before.y || m.buttons != before.buttons;
}

// Driver button numbers 0 left, 1 right, 2 middle are the bit positions.
MouseButtonInfo TakeCounter(ButtonCounter& counter) {
    MouseButtonInfo info{core.mouse.buttons, counter.count, counter.x, counter.y};
    counter.count = 0;
    return info;
}

MouseButtonInfo ButtonQuery(int16_t button, bool press) {
    ApplyMouseReports(Asker::Buttons);
    MouseDriver& m = core.mouse;
    if (!m.installed || button < 0 || button > 2) return {0, 0, 0, 0};
    // News is what this query reports for the first time: its own counter
    // (cleared by reading it) or buttons not looked at yet. A count the
    // other query holds stays unread for as long as nobody asks for it.
    ButtonCounter& counter = press ? m.press[button] : m.release[button];
    bool news = counter.count > 0 || !m.stateSeen;
    NotePoll({press ? "MousePressInfo" : "MouseReleaseInfo", button, m.buttons, counter.count}, news);
    // Answered after any wait, with what it brought.
    MouseButtonInfo info = TakeCounter(counter);
    NoteMouseSeen(Asker::Buttons);
    return info;
}

}  // namespace

// ---- host ----

namespace nohost {

void Present() {}
void Wait(int64_t deadlineNs, WaitReason) { noHostNow = std::max(noHostNow, deadlineNs); }
int64_t ClockNs() { return noHostNow; }
void Tone(int, int) {}
Date Today() { return {1, 1, 1980}; }
DiskSpace FreeDiskSpace() { return {0, 0, 0}; }
uint64_t FreeMemory() { return 0; }
void Exit(int code) { std::exit(code); }

}  // namespace nohost

namespace noprinter {

uint8_t Send(uint8_t) { return kPrinterIoError; }
uint8_t EndJob() { return kPrinterIoError; }
void CancelJob() {}
void EndNow() {}

}  // namespace noprinter

void AttachPrinter(const Printer& attached) { printer = attached; }

void NoteProgress() {
    core.idleQueries = 0;
    core.pollsWithoutWait = 0;
}

std::string RecentPolls() {
    std::string text;
    for (int i = 0; i < kRecentPolls; ++i) {
        const PollRecord& r = core.recentPolls[size_t((core.nextPoll + i) % kRecentPolls)];
        if (!r.call) continue;
        text += r.call;
        text += r.argument >= 0 ? "(" + std::to_string(r.argument) + ")" : "()";
        text += " -> " + std::to_string(r.result);
        if (r.count >= 0) text += ", count " + std::to_string(r.count);
        text += '\n';
    }
    return text;
}

void InstallHost(const Host& host) {
    core = Core{};
    core.host = host;
    core.hostInstalled = true;
    core.startNs = host.clockNs();
    core.mouse.installed = host.mousePresent;
    for (auto& cell : core.colorMemory) cell = MakeCell(' ', 0x07);
    for (auto& cell : core.monoMemory) cell = MakeCell(' ', 0x07);
}

void PushKey(uint16_t key, bool alt) {
    if (key == 0x5200 || key == 0x52E0) core.bios.keyboardFlags ^= kInsertFlag;
    if (core.typeAhead.size() < kTypeAheadLimit) core.typeAhead.push_back({key, alt});
    FillQueue();
    NoteProgress();
}

void PushMouse(int row, int col, int16_t buttons) {
    if (!core.mouse.installed) return;
    int16_t x = int16_t(std::clamp(col, 0, 4000) * kMouseUnitsPerCell);
    int16_t y = int16_t(std::clamp(row, 0, 4000) * kMouseUnitsPerCell);
    auto& reports = core.mouse.reports;
    // Consecutive moves with the same buttons fold into the last one.
    if (!reports.empty() && reports.back().buttons == buttons &&
        (reports.size() > 1 ? reports[reports.size() - 2].buttons : core.mouse.buttons) == buttons)
        reports.back() = {x, y, buttons};
    else
        reports.push_back({x, y, buttons});
    ApplyMouseReports(Asker::Host);
    NoteProgress();
}

void ReleaseMouseButtons() {
    const MouseDriver& m = core.mouse;
    const MouseReport last = m.reports.empty() ? MouseReport{m.x, m.y, m.buttons} : m.reports.back();
    if (last.buttons != 0) PushMouse(last.y / kMouseUnitsPerCell, last.x / kMouseUnitsPerCell, 0);
}

Frame CurrentFrame() {
    Frame frame{};
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) frame.cells[row * kColumns + col] = ReadCell(row, col);
    const MouseDriver& m = core.mouse;
    if (m.installed && m.located && m.pointerLevel >= 0) {
        int row = m.y / kMouseUnitsPerCell, col = m.x / kMouseUnitsPerCell;
        if (row >= 0 && row < kRows && col >= 0 && col < kColumns) {
            uint16_t& cell = frame.cells[row * kColumns + col];
            cell = uint16_t((cell & m.screenMask) ^ m.cursorMask);
        }
    }
    frame.cursorRow = core.bios.cursorRow;
    frame.cursorCol = core.bios.cursorCol;
    frame.cursorShape = core.bios.cursorShape;
    frame.cursorVisible = CursorVisible() && frame.cursorRow < kRows && frame.cursorCol < kColumns;
    frame.blink = core.blink;
    return frame;
}

// ---- video ----

uint16_t PeekVideo(uint16_t segment, uint16_t offset) {
    uint16_t* word = VideoWord(segment, offset);
    return word ? *word : 0;
}

void PokeVideo(uint16_t segment, uint16_t offset, uint16_t cell) {
    uint16_t* word = VideoWord(segment, offset);
    if (!word || *word == cell) return;
    *word = cell;
    NoteVideoChange();
}

uint16_t ReadCell(int row, int col) { return PeekVideo(VisibleSegment(), CellOffset(row, col)); }

void WriteCell(int row, int col, uint16_t cell) { PokeVideo(VisibleSegment(), CellOffset(row, col), cell); }

BiosData& Bios() { return core.bios; }

void SetAdapter(Adapter adapter) {
    core.adapter = adapter;
    BiosData& bios = core.bios;
    bios.videoMode = adapter == Adapter::Monochrome ? 7 : 3;
    switch (adapter) {
        case Adapter::None: bios.equipment = uint16_t(bios.equipment & ~0x30); break;
        case Adapter::Monochrome: bios.equipment = uint16_t(bios.equipment | 0x30); break;
        default: bios.equipment = uint16_t((bios.equipment & ~0x30) | 0x20); break;
    }
}

DisplayCombination QueryDisplayCombination() {
    // Only VGA and MCGA know the function; older BIOSes return AL unchanged.
    if (core.adapter == Adapter::Vga) return {0x1A, 0x08};
    return {0x00, 0x00};
}

uint8_t QueryEgaInfo() {
    // An EGA (or better) puts its memory size into BL; others leave 10h.
    if (core.adapter == Adapter::Ega || core.adapter == Adapter::Vga) return 0x03;
    return 0x10;
}

void SetBlink(bool on) { core.blink = on; }
bool BlinkOn() { return core.blink; }

void SetCursorPosition(int row, int col) {
    core.bios.cursorRow = uint8_t(row);
    core.bios.cursorCol = uint8_t(col);
}

void SetCursorShape(uint16_t shape) { core.bios.cursorShape = shape; }

bool CursorVisible() {
    uint8_t start = uint8_t(core.bios.cursorShape >> 8), end = uint8_t(core.bios.cursorShape & 0x1F);
    return !(start & 0x20) && (start & 0x1F) <= end;
}

void ClearScreen(uint8_t attr) {
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) WriteCell(row, col, MakeCell(' ', attr));
    SetCursorPosition(0, 0);
}

void ConsoleWrite(std::string_view text) {
    BiosData& bios = core.bios;
    for (unsigned char ch : text) {
        switch (ch) {
            case '\r': bios.cursorCol = 0; break;
            case '\n': bios.cursorRow++; break;
            case '\b':
                if (bios.cursorCol > 0) bios.cursorCol--;
                break;
            case '\a': core.host.tone(896, 0); break;  // the BIOS beep
            default: {
                // Teletype output keeps the attribute already on screen.
                uint16_t old = ReadCell(bios.cursorRow, bios.cursorCol);
                WriteCell(bios.cursorRow, bios.cursorCol, MakeCell(ch, CellAttr(old)));
                if (++bios.cursorCol >= kColumns) {
                    bios.cursorCol = 0;
                    bios.cursorRow++;
                }
            }
        }
        if (bios.cursorRow >= kRows) {
            ScrollUpOneLine();
            bios.cursorRow = kRows - 1;
        }
    }
}

// ---- keyboard and timer ----

bool KeyAvailable() {
    FillQueue();
    bool waiting = core.head != core.tail;
    NotePoll({"KeyAvailable", -1, waiting, -1}, waiting);
    FillQueue();
    return core.head != core.tail;
}

uint16_t ReadKey() {
    FillQueue();
    while (core.head == core.tail) {
        WaitUntil(NextTickNs(), WaitReason::Input);
        FillQueue();
    }
    KeyStroke stroke = core.queue[core.head];
    core.head = (core.head + 1) % kQueueSlots;
    if (stroke.alt)
        core.bios.keyboardFlags |= kAltFlag;
    else
        core.bios.keyboardFlags &= uint8_t(~kAltFlag);
    FillQueue();
    NoteProgress();  // a key taken: whatever polled before was not spinning
    return stroke.key;
}

void ReplaceKeyQueue(uint16_t key) {
    core.tail = core.head;
    core.queue[core.tail] = {key, false};
    core.tail = (core.tail + 1) % kQueueSlots;
    NoteProgress();
}

void PutKeyFirst(uint16_t key) {
    // The waiting keys go back into the keyboard's own buffer behind it;
    // the slot before the head (the last key taken) is left alone.
    while (core.tail != core.head) {
        core.tail = (core.tail + kQueueSlots - 1) % kQueueSlots;
        core.typeAhead.push_front(core.queue[core.tail]);
    }
    core.queue[core.tail] = {key, false};
    core.tail = (core.tail + 1) % kQueueSlots;
    FillQueue();
    NoteProgress();
}

uint16_t LastKeyTaken() { return core.queue[(core.head + kQueueSlots - 1) % kQueueSlots].key; }

void SetLastKeyTaken(uint16_t key) { core.queue[(core.head + kQueueSlots - 1) % kQueueSlots].key = key; }

uint32_t TickCount() {
    core.clockWatched = true;
    NotePoll({"TickCount", -1, int64_t(TicksSinceStart()), -1}, false);
    return uint32_t(TicksSinceStart());
}

void Pause(double seconds) {
    int64_t deadline = Now() + int64_t(std::max(0.0, seconds) * 1e9);
    while (Now() < deadline) WaitUntil(deadline, WaitReason::Pause);
}

bool HostInstalled() { return core.hostInstalled; }

Date CurrentDate() { return core.host.today(); }

void Tone(int hertz, int ticks) {
    core.host.tone(hertz, ticks);
    Pause(ticks / kTicksPerSecond);
}

// ---- mouse driver ----

int16_t MouseReset(int16_t& buttonCount) {
    MouseDriver& m = core.mouse;
    if (!m.installed) {
        buttonCount = 0;
        return 0;
    }
    std::deque<MouseReport> reports = std::move(m.reports);
    int16_t buttons = m.buttons;
    m = MouseDriver{};
    m.installed = true;
    m.reports = std::move(reports);
    m.buttons = buttons;  // the buttons stay as the hardware holds them
    m.maxX = int16_t((kColumns - 1) * kMouseUnitsPerCell);
    m.maxY = int16_t((kRows - 1) * kMouseUnitsPerCell);
    m.x = int16_t(kColumns / 2 * kMouseUnitsPerCell);
    m.y = int16_t(kRows / 2 * kMouseUnitsPerCell);
    buttonCount = 2;
    return -1;
}

void MouseShowPointer() {
    if (core.mouse.installed && core.mouse.pointerLevel < 0) core.mouse.pointerLevel++;
}

void MouseHidePointer() {
    if (core.mouse.installed) core.mouse.pointerLevel--;
}

MouseStatus MouseState() {
    ApplyMouseReports(Asker::Pointer);
    MouseDriver& m = core.mouse;
    if (!m.installed) return {0, 0, 0};
    bool news = m.buttons != m.reported.buttons || m.x != m.reported.x || m.y != m.reported.y;
    NotePoll({"MouseState", -1, m.buttons, -1}, news);
    // Answered after any wait, with what it brought.
    m.reported = {m.buttons, m.x, m.y};
    NoteMouseSeen(Asker::Pointer);
    m.pointerSeen = true;
    return m.reported;
}

void MouseSetPosition(int16_t x, int16_t y) {
    MouseDriver& m = core.mouse;
    if (!m.installed) return;
    m.x = Clamp(x, m.minX, m.maxX);
    m.y = Clamp(y, m.minY, m.maxY);
}

MouseButtonInfo MousePressInfo(int16_t button) { return ButtonQuery(button, true); }
MouseButtonInfo MouseReleaseInfo(int16_t button) { return ButtonQuery(button, false); }

void MouseSetHorizontalRange(int16_t min, int16_t max) {
    MouseDriver& m = core.mouse;
    m.minX = std::min(min, max);
    m.maxX = std::max(min, max);
    m.x = Clamp(m.x, m.minX, m.maxX);
}

void MouseSetVerticalRange(int16_t min, int16_t max) {
    MouseDriver& m = core.mouse;
    m.minY = std::min(min, max);
    m.maxY = std::max(min, max);
    m.y = Clamp(m.y, m.minY, m.maxY);
}

void MouseSetTextPointer(uint16_t screenMask, uint16_t cursorMask) {
    core.mouse.screenMask = screenMask;
    core.mouse.cursorMask = cursorMask;
}

// ---- printer ----

uint8_t PrinterSend(uint8_t ch) { return printer.send(ch); }

uint8_t PrinterEndJob() { return printer.endJob(); }

void PrinterCancelJob() { printer.cancelJob(); }

void PrinterEndNow() { printer.endNow(); }

int16_t PrinterErrorFor(uint8_t status) {
    if (status & kPrinterOutOfPaper) return OutOfPaper;
    if (status & kPrinterIoError) return DeviceIoError;
    if (status & kPrinterTimeout) return DeviceTimeout;
    return 0;
}

void PrinterWrite(std::string_view text) {
    for (unsigned char ch : text)
        if (int16_t error = PrinterErrorFor(PrinterSend(ch))) throw RunTimeError{error};
}

// ---- DOS ----

int DriveNumber() { return 2; }  // C:

DiskSpace FreeDiskSpace() { return core.host.freeDiskSpace(); }

// The PC's 640 KiB of conventional memory, less DOS loaded high and the
// program's own image: what a DOS program of this size has left to ask
// for. Only a machine that has less than that really free shows less.
constexpr uint64_t kConventionalMemory = 640 * 1024;
constexpr uint64_t kDosAndProgram = 134 * 1024;

uint64_t LargestFreeBlock() { return std::min(core.host.freeMemory(), kConventionalMemory - kDosAndProgram); }

void ExitProgram(int code) {
    core.host.exit(code);
    std::abort();  // a host's exit never returns; should one, the program still ends here
}

}  // namespace pc
