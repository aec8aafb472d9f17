/*
 * Runs a program against a virtual clock that moves only when a frame is presented or the core
 * waits. Both paths then push the keys that have come due, so input depends on frames and virtual
 * time and not on the speed of the machine. Exit and the frame limit are thrown as exceptions and
 * caught in Run, which turns them into a result.
 */
#include "gfx/record_host.h"

#include <algorithm>
#include <map>
#include <memory>

#include "gfx/png.h"
#include "platform/host.h"

namespace record {
namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kFrameNs = kSecond / 60;

struct TimedKey {
    int64_t at;
    uint16_t key;
};

struct State {
    int64_t now = 0;
    int frames = 0;
    int frameLimit = 0;
    std::multimap<int, uint16_t> keysAtFrame;
    std::vector<TimedKey> keysAtTime;  // in the order given
    std::function<void(int)> observer;
    std::map<int, std::string> pngs;
    std::vector<PauseShot> pauses;
};

// Frames are large; the state lives on the heap.
std::unique_ptr<State> state = std::make_unique<State>();

void PushDueTimedKeys() {
    auto& keys = state->keysAtTime;
    // The stable partition keeps due keys in the order they were given, even if their times are in
    // another order.
    auto due = std::stable_partition(keys.begin(), keys.end(), [](const TimedKey& k) { return k.at <= state->now; });
    for (auto it = keys.begin(); it != due; ++it) pc::PushKey(it->key);
    keys.erase(keys.begin(), due);
}

void KitPresent() {
    int frame = ++state->frames;
    // The frame beyond the limit is counted, but throws before it costs time, pushes keys or
    // reaches the PNG and the observer.
    if (frame > state->frameLimit) throw FrameLimitReached{};
    state->now += kFrameNs;
    PushDueTimedKeys();
    auto [first, last] = state->keysAtFrame.equal_range(frame);
    for (auto it = first; it != last; ++it) pc::PushKey(it->second);
    if (auto png = state->pngs.find(frame); png != state->pngs.end())
        gfx::WritePng(png->second, gfx::Screen(), gfx::CurrentPalette());
    if (state->observer) state->observer(frame);
}

void Wait(int64_t deadlineNs, pc::WaitReason reason) {
    int64_t until = deadlineNs;
    // Stops at the first timed key if that is before the deadline: at 2 s with a deadline of 5 s
    // and a key at 3 s, the clock moves to 3 s. An overdue key counts as now, so time never runs
    // backwards.
    for (const TimedKey& k : state->keysAtTime) until = std::min(until, std::max(k.at, state->now));
    if (reason == pc::WaitReason::Pause) {
        auto& pauses = state->pauses;
        double from = double(state->now) / kSecond, to = double(deadlineNs) / kSecond;
        // A pause that a key interrupted goes on to the same deadline: still one pause.
        if (pauses.empty() || pauses.back().to != to || pauses.back().frame != state->frames)
            pauses.push_back({from, to, state->frames, gfx::Screen()});
    }
    state->now = std::max(state->now, until);
    PushDueTimedKeys();
}

int64_t ClockNs() { return state->now; }

[[noreturn]] void Exit(int code) { throw ProgramExit{code}; }

}  // namespace

void Start(int frameLimit) {
    *state = State{};
    state->frameLimit = frameLimit;
    // Nothing to show when the core waits: the kit has presented every step
    // already. No sound, no mouse, no printer.
    pc::InstallHost({.wait = Wait, .clockNs = ClockNs, .exit = Exit});
    gfx::SetPresent(KitPresent);
}

void KeyAtFrame(int frame, uint16_t key) { state->keysAtFrame.emplace(frame, key); }

void KeyAtSecond(double seconds, uint16_t key) { state->keysAtTime.push_back({int64_t(seconds * kSecond), key}); }

void OnFrame(std::function<void(int)> observer) { state->observer = std::move(observer); }

void PngAtFrame(int frame, std::string path) { state->pngs[frame] = std::move(path); }

int Frames() { return state->frames; }

double Seconds() { return double(state->now) / kSecond; }

const std::vector<PauseShot>& Pauses() { return state->pauses; }

// Frames and clock carry on from an earlier Run, as only Start resets them. Other exceptions pass
// through to the caller.
RunResult Run(const std::function<void()>& program) {
    try {
        program();
    } catch (const ProgramExit& exit) {
        return {RecordingEnd::Exited, exit.code};
    } catch (const FrameLimitReached&) {
        return {RecordingEnd::FrameLimit, 0};
    }
    return {RecordingEnd::Returned, 0};
}

}  // namespace record
