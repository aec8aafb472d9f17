// A fresh script host and the program as after its start-up.
#pragma once

#include "platform/script_host.h"
#include "shell/addrman.h"

namespace testing_support {

inline void StartProgram() {
    script::Start();
    shell::StartUp();
}

}  // namespace testing_support
