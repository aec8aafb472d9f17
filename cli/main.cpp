// korventa: the command-line companion of addrman for the list file.

#include <unistd.h>

#include <iostream>

#include "cli/commands.h"
#include "cli/messages.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    cli::SetLanguage(cli::LanguageFromEnvironment());
    cli::Io io{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, isatty(STDOUT_FILENO) == 1};
    int status = cli::Run(argc, argv, io);
    std::cout.flush();
    return status;
}
