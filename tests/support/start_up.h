// The start-up the toolkit fixtures share: a fresh script host, then the
// toolkit with an empty window stack, as before the program's first window.
#pragma once

#include "platform/script_host.h"
#include "tui/toolkit.h"

namespace testing_support {

inline void StartToolkit() {
    script::Start();
    tui::InitToolkit();
    tui::InitWindowStack();
}

}  // namespace testing_support
