// addrman: the address-list manager in the user's terminal.

#include "platform/terminal_host.h"
#include "shell/addrman.h"

int main(int, char** argv) {
    term::StartTerminalHost(argv[0]);
    shell::StartUp();
    shell::MainLoop();
}
