// The recording host: runs splash's code in tests.
//
// Every frame the kit presents is counted, handed to an observer that may
// read gfx::Screen(), and written as a PNG when a test asked for it. Time
// is virtual: a pause costs no real time, and each frame costs one frame
// of a 60 Hz display, as in a window, so the clock tells how long a run
// takes to watch. Keys arrive when a given number of frames has been
// presented, or at a virtual time, and are pushed into the PC core's
// keyboard queue.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/gfx.h"

namespace record {

// Thrown by pc::ExitProgram under the recording host.
struct ProgramExit {
    int code;
};
// Thrown when the program presents more frames than the frame limit allows.
struct FrameLimitReached {};

// Installs the host with the PC core in its power-on state and the kit's present hook.
void Start(int frameLimit = 200000);

void KeyAtFrame(int frame, uint16_t key);        // pushed once frame number `frame` (1-based) has been presented
void KeyAtSecond(double seconds, uint16_t key);  // pushed when the virtual clock reaches the time

// Called after every presented frame with its number (1-based).
void OnFrame(std::function<void(int frame)> observer);
// Writes frame number `frame` to path when it is presented.
void PngAtFrame(int frame, std::string path);

constexpr double kFrameSeconds = 1.0 / 60;  // what one presented frame costs

int Frames();
double Seconds();  // virtual time since Start

// What was shown while the program paused: one entry per pause, with the picture.
struct PauseShot {
    double from, to;  // virtual seconds
    int frame;        // frames presented before it
    gfx::Pixels pixels;
};
const std::vector<PauseShot>& Pauses();

// How the recorded program came back: it returned, it ended, or it presented
// more frames than the frame limit allows.
enum class RecordingEnd { Returned, Exited, FrameLimit };
struct RunResult {
    RecordingEnd outcome;
    int exitCode;  // with RecordingEnd::Exited
};
RunResult Run(const std::function<void()>& program);

}  // namespace record
