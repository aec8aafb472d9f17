// Shared by the reliability tests: the list file's bytes and the program
// state each test starts from.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/script_host.h"
#include "shell/addrman.h"
#include "tests/support/files.h"
#include "tests/support/records.h"
#include "tests/support/start_program.h"
#include "tui/dialog.h"
#include "tui/menu.h"

namespace reliability {

using testing_support::Record;

using testing_support::ListFile;

using testing_support::WriteList;

using testing_support::StartProgram;

}  // namespace reliability
