/*
 * Drives a program in a tmux pane by starting the tmux client once per request and reading its
 * stdout. The constructor writes a shell script, starts a private server that runs it, and later
 * calls reach that server through the socket name kept in the object. Keys and text go in without
 * waiting for an effect, so the waiting methods poll fresh captures of the pane until the expected
 * state shows. The exit status travels the same way, as a line the script prints on the screen.
 * The destructor ends the server and removes the script.
 */
#include "tests/e2e/tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tests/support/files.h"
#include "tests/support/wait.h"

extern char** environ;

namespace e2e {
namespace {

// Runs a program without a shell and returns what it wrote to stdout. The
// command that starts the tmux server gets no pipe: the server would keep it.
std::string Capture(const std::vector<std::string>& argv, bool capture = true) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Spawn actions run in the order they were added, so the child closes the pipe's own
    // descriptors only after stdout has been duplicated from one of them.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end open, the read loop below would never see end of file.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    return text;
}

// Cuts blanks and newlines in any mix from the end only: "ab \n" becomes "ab", while leading
// blanks stay, so columns still count.
std::string Chomp(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

bool Poll(const std::function<bool()>& done) {
    return testing_support::WaitUntil(done, std::chrono::seconds(10), std::chrono::milliseconds(25));
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition) { return Poll(condition); }

std::string TerminalModes(TmuxSession& tmux) {
    return tmux.Format("alt=#{alternate_on} mouse=#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag} "
                       "cursor=#{cursor_flag} wrap=#{wrap_flag}");
}

std::string ListFileOnceItIs(const std::string& expected) {
    // The result is dropped on purpose: after a time-out the caller gets the actual bytes to
    // compare and print.
    WaitUntil([&] { return testing_support::ListFile() == expected; });
    return testing_support::ListFile();
}

TmuxSession::TmuxSession(const std::string& command, const std::string& dir, int width, int height,
                         const std::vector<std::string>& environment) {
    static int sessions = 0;
    // The process id keeps parallel test processes apart, the counter the sessions within one
    // process. The script's name below uses the same, already raised number.
    socket = "korventa-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    // The pane outlives the program, so the terminal state it left behind
    // can be read (tmux reports no cursor for a dead pane).
    script = dir + "/.e2e-run-" + std::to_string(sessions) + ".sh";
    std::ofstream run(script);
    // Written before the caller's entries, so that one such as "TERM=dumb" replaces it. The shell
    // reads those entries as they stand, so a value with blanks needs its own quotes.
    run << "export TERM=xterm-256color\n";
    for (const std::string& e : environment) run << "export " << e << "\n";
    // The echo must follow the command directly, or $? would belong to something else. exec puts
    // sleep in the shell's place, leaving the pane's process without a child.
    run << command << "\necho \"[exit $?]\"\nexec sleep 3600\n";
    run.close();
    std::vector<std::string> argv = {"tmux",
                                     "-L",
                                     socket,
                                     "-f",
                                     "/dev/null",
                                     "new-session",
                                     "-d",
                                     "-s",
                                     session,
                                     "-x",
                                     std::to_string(width),
                                     "-y",
                                     std::to_string(height),
                                     "-c",
                                     dir,
                                     "exec /bin/sh " + script};
    Capture(argv, false);
    // The status line would take one of the pane's rows, and row 25 of 25 would not belong to the
    // program.
    Tmux({"set-option", "-t", session, "status", "off"});
}

TmuxSession::~TmuxSession() {
    Tmux({"kill-server"});
    unlink(script.c_str());
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"tmux", "-L", socket, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Capture(argv);
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", session};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
}

// With -l a text like "Enter" is typed letter by letter instead of pressed as a key; "--" lets a
// text begin with a dash.
void TmuxSession::SendText(const std::string& utf8) { Tmux({"send-keys", "-t", session, "-l", "--", utf8}); }

void TmuxSession::Resize(int width, int height) {
    Tmux({"resize-window", "-t", session, "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::vector<std::string> TmuxSession::Lines() {
    std::stringstream text(Tmux({"capture-pane", "-t", session, "-p"}));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line)) lines.push_back(Chomp(line));
    return lines;
}

std::string TmuxSession::Line(int row) {
    std::vector<std::string> lines = Lines();
    // A row outside the screen reads as empty, so a wait on it simply goes on until time-out.
    return row >= 1 && size_t(row) <= lines.size() ? lines[size_t(row) - 1] : "";
}

std::string TmuxSession::LineWithColours(int row) {
    // tmux counts visible rows from 0: row 4 is asked for as 3, as both start and end.
    std::string r = std::to_string(row - 1);
    return Chomp(Tmux({"capture-pane", "-t", session, "-p", "-e", "-S", r, "-E", r}));
}

std::string TmuxSession::Format(const std::string& format) {
    return Chomp(Tmux({"display-message", "-t", session, "-p", format}));
}

bool TmuxSession::WaitFor(const std::string& text) {
    // Looks at one row at a time, so a text broken across two rows is not found.
    return Poll([&] {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    });
}

bool TmuxSession::WaitForLine(int row, const std::string& text) {
    return Poll([&] { return Line(row).find(text) != std::string::npos; });
}

bool TmuxSession::WaitForFormat(const std::string& format, const std::string& value) {
    return Poll([&] { return Format(format) == value; });
}

int TmuxSession::WaitForExit() {
    int status = -1;
    Poll([&] {
        for (const std::string& line : Lines())
            if (line.rfind("[exit ", 0) == 0) {
                // stoi stops at the bracket: "[exit 2]" leaves "2]" and gives 2. A shell status is
                // never negative, so -1 can only mean time-out.
                status = std::stoi(line.substr(6));
                return true;
            }
        return false;
    });
    return status;
}

int TmuxSession::Pid() {
    // The program is the child of the pane's shell.
    std::string shell = Format("#{pane_pid}");
    // Linux lists the child process ids here, separated by blanks; the first is taken. With an
    // interactive bash as the command, that is bash and not what it runs.
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    // Stays -1 when the list is empty or cannot be opened, since the extraction then fails before
    // storing anything.
    int pid = -1;
    children >> pid;
    return pid;
}

bool TmuxSession::Signal(int sig) {
    int pid = Pid();
    return pid > 0 && kill(pid, sig) == 0;
}

}  // namespace e2e
