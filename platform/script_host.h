// The script host: drives the PC core in tests.
//
// A test queues keys, text and mouse actions, runs the code under test and
// reads the screen back cell by cell. Time is virtual: pauses and tick waits
// cost no real time, and every run is the same. Screen positions here are
// 1-based, as the toolkit counts them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace script {

// Thrown by pc::ExitProgram under the script host.
struct ProgramExit {
    int code;
};
// Thrown when the program keeps waiting for input and the script is used up
// (after a minute of virtual idle time, so timeouts inside the program run out first).
struct ScriptExhausted {};
// Thrown when the program polls for input thousands of times without ever
// letting the host block: a busy loop that would freeze a real terminal,
// whose input is read only while the program waits. Not caught by Run, so
// it fails the test; what() tells the last polls and shows the screen.
struct Spin : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Installs the script host with the core in its power-on state.
void Start(bool mousePresent = true);

// ---- input, delivered in order as the program waits --------------------------

void Key(uint16_t key, bool alt = false);
void Keys(std::initializer_list<uint16_t> keys);
void Type(std::string_view text);  // code page 437 characters, typed on the German layout
void AltKey(char ch);              // Alt+letter/digit as the keyboard sends it
void MouseMove(int row, int col);
void MousePress(int row, int col, int16_t buttons = pc::kLeftButton);
void MouseRelease(int row, int col);
void Click(int row, int col);  // press and release on one cell
void WaitTicks(int ticks);     // virtual time that passes before the next input
// The keys and mouse actions queued by input arrive in one piece, as a
// terminal hands over what it read at once (a quick click, a fast drag):
// the core gets them all in one wait.
void Together(const std::function<void()>& input);
void WaitSeconds(double seconds);
bool ScriptDone();
// Called when the program waits and the script is used up, before time
// passes: it may add input. forInput tells that only input can end the
// wait (the program polls in a loop and nothing time-dependent is pending).
void OnScriptDone(std::function<void(bool forInput)> feeder);

// ---- running ------------------------------------------------------------------

// How the program under test came back: it returned, it ended, or it waited
// for input when the script was used up.
enum class RunEnd { Returned, Exited, WaitedForInput };
struct RunResult {
    RunEnd outcome;
    int exitCode;  // with RunEnd::Exited
};
RunResult Run(const std::function<void()>& program);

// ---- what the program did -------------------------------------------------------

std::string Row(int row);  // the row's characters as UTF-8, all 80 columns
std::string Screen();      // the 25 rows joined with '\n'
uint8_t CharAt(int row, int col);
std::string Text(int row, int col, int length);  // the code page 437 characters from (row, col) on
uint8_t AttrAt(int row, int col);
double Seconds();  // virtual time since Start
// How often the program let the host block, by what it waited for.
struct WaitCounts {
    int input = 0;  // for input alone (nothing time-dependent pending)
    int tick = 0;   // until the next tick or input
    int pause = 0;  // a pause or tone
};
WaitCounts Waits();
// Called whenever the program shows the screen, that is before every wait:
// lets a test see what stood on the screen during a pause.
void OnPresent(std::function<void()> observer);

struct ToneEvent {
    int hertz, ticks;
    double at;  // virtual seconds
};
const std::vector<ToneEvent>& Tones();

// Printer: every character the port accepted, as code page 437 bytes.
const std::string& Printed();
int PrinterJobsEnded();      // print-outs that got through at their end
int PrinterJobsCancelled();  // print-outs given up
// Decides the status returned for each character sent (default: ready).
// A character counts as printed only when its status has none of the
// time-out, I/O error and out-of-paper bits.
void SetPrinter(std::function<uint8_t(uint8_t ch)> respond);
// Decides the status returned each time the end of a print-out is passed
// on (default: ready); pc::kPrinterBusy keeps the job on its way.
void SetPrinterEnd(std::function<uint8_t()> respond);

}  // namespace script
