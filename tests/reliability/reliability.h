// Shared by the reliability tests: the list file's bytes and the program
// state each test starts from.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/script_host.h"
#include "shell/addrman.h"
#include "tui/dialog.h"
#include "tui/menu.h"
#include "tests/support/files.h"
#include "tests/support/records.h"

namespace reliability {

using testing_support::Record;

using testing_support::ListFile;

using testing_support::WriteList;

// The program as after its start-up.
inline void StartProgram() {
    script::Start();
    shell::StartUp();
}

}  // namespace reliability
