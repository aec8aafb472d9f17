// The start-up the toolkit fixtures share: a fresh script host, then the
// toolkit with an empty window stack, as before the program's first window;
// and the calls of the cursor hook, recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/script_host.h"
#include "tui/settings.h"
#include "tui/toolkit.h"

namespace testing_support {

inline void StartToolkit() {
    script::Start();
    tui::InitToolkit();
    tui::InitWindowStack();
}

// The flags the toolkit hands its cursor hook, from RecordCursorCalls() on.
inline std::vector<int16_t>& CursorCalls() {
    static std::vector<int16_t> calls;
    return calls;
}

inline void RecordCursorCalls() {
    CursorCalls().clear();
    tui::CursorHook = [](int16_t flag) { CursorCalls().push_back(flag); };
}

}  // namespace testing_support
