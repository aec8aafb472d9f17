// A real terminal for end-to-end tests: a program started in a detached
// tmux session of its own (own server socket), typed at with send-keys and
// read back with capture-pane, including colours and the pane's modes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace e2e {

// Waits (up to about 10 s) until condition holds; false on time-out.
bool WaitUntil(const std::function<bool()>& condition);

// The bytes of the list file in the working directory once they are
// expected, or what they are when waiting ends.
std::string ListFileOnceItIs(const std::string& expected);

struct TmuxSession {
    // Starts command (run by /bin/sh) in directory dir on a width x height
    // pane. When it ends, "[exit N]" is shown and the pane stays open.
    TmuxSession(const std::string& command, const std::string& dir, int width = 80, int height = 25,
                const std::vector<std::string>& environment = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    void SendKeys(const std::vector<std::string>& keys);  // tmux key names (Enter, Escape, C-z …)
    void SendText(const std::string& utf8);               // literal text, also raw escape sequences
    void Resize(int width, int height);

    std::vector<std::string> Lines();               // the visible lines, UTF-8, trailing blanks cut
    std::string Line(int row);                      // row 1-based
    std::string LineWithColours(int row);           // with the SGR sequences tmux reports
    std::string Format(const std::string& format);  // tmux display-message -p, e.g. "#{alternate_on}"

    // Waits (up to about 10 s) until the screen contains text; false on time-out.
    bool WaitFor(const std::string& text);
    // Waits until screen row `row` (1-based) contains text; false on time-out.
    bool WaitForLine(int row, const std::string& text);
    // Waits until Format(format) gives value; false on time-out.
    bool WaitForFormat(const std::string& format, const std::string& value);
    // Waits until the program has ended; its exit status, or -1 on time-out.
    int WaitForExit();
    int Pid();  // of the program in the pane; -1 when it has ended
    // Sends sig to the program in the pane. False, sending nothing, when it
    // has ended: kill(-1, …) as root would signal every process there is.
    bool Signal(int sig);

    std::string Tmux(const std::vector<std::string>& args);

    std::string socket;
    std::string script;  // runs the command in the pane
    std::string session = "e2e";
};

// The pane's modes a program may leave changed, as "alt=0 mouse=000
// cursor=1 wrap=1" (kRestoredModes: as a shell has them).
std::string TerminalModes(TmuxSession& tmux);
inline const std::string kRestoredModes = "alt=0 mouse=000 cursor=1 wrap=1";

// columns cells of the desktop's pattern, as the pane shows them.
inline std::string Desktop(int columns) {
    std::string row;
    for (int i = 0; i < columns; ++i) row += "▒";
    return row;
}

}  // namespace e2e
