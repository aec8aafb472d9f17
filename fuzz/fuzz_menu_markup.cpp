// The menu engine on arbitrary markup: the first bytes (up to a zero byte,
// at most 12) pick keys from a table, the rest is the menu text. The menu
// is run until those keys are used up; the keys open submenus, move, pick
// and close, so nested levels and the state bytes get parsed too.
#include <cstdlib>
#include <string>

#include "platform/keys.h"
#include "platform/script_host.h"
#include "tui/menu.h"
#include "tui/toolkit.h"

namespace {

constexpr uint16_t kKeys[] = {key::Enter, key::Esc,   key::Down, key::Up,   key::Home,      key::End,
                              key::Tab,   key::Right, key::Left, key::PgDn, 0x1E61 /* a */, 0x3062 /* b */};
int16_t words[20];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    script::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    script::Start();
    tui::InitToolkit();
    tui::InitWindowStack();
    tui::MenuSetResultArea(words);
    for (; at < size && at < 12 && data[at] != 0; ++at) script::Key(kKeys[data[at] % std::size(kKeys)]);
    if (at < size) ++at;
    std::string menu(reinterpret_cast<const char*>(data) + at, size - at);
    const size_t length = menu.size();
    for (int round = 0; round < 16 && !script::ScriptDone(); ++round) {
        script::RunResult result = script::Run([&] { tui::MenuRun(3, 5, menu); });
        if (result.outcome == script::RunEnd::Exited) std::abort();
        if (result.outcome == script::RunEnd::WaitedForInput) break;
    }
    // The engine keeps its state in the text and never changes its length.
    if (menu.size() != length) std::abort();
    tui::MenuClose(-1);
    return 0;
}
