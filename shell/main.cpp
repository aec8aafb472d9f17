// addrman: the address-list manager in the user's terminal.

#include "platform/host.h"
#include "platform/printer.h"
#include "platform/terminal_host.h"
#include "shell/addrman.h"

int main(int, char** argv) {
    // Only the program that prints takes LPT1, and with it libcups.
    pc::AttachPrinter(
        {.send = lpt::Send, .endJob = lpt::EndJob, .cancelJob = lpt::CancelJob, .endNow = lpt::EndCommandNow});
    term::StartTerminalHost(argv[0]);
    shell::StartUp();
    shell::MainLoop();
}
