// The terminal input decoder on arbitrary byte streams: fed whole, and fed
// in two pieces split at every position, it must give the same events, and
// after the timeout nothing (no sequence, no paste) may stay pending.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/term_input.h"

namespace {

bool Same(const std::vector<term::InputEvent>& a, const std::vector<term::InputEvent>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const term::InputEvent &x = a[i], &y = b[i];
        if (x.kind != y.kind || x.key != y.key || x.alt != y.alt || x.row != y.row || x.col != y.col ||
            x.buttons != y.buttons)
            return false;
    }
    return true;
}

std::vector<term::InputEvent> Decode(std::string_view first, std::string_view second) {
    term::InputDecoder decoder;
    std::vector<term::InputEvent> events;
    decoder.Feed(first, events);
    decoder.Feed(second, events);
    decoder.Expire(events);
    // After the timeout nothing may stay pending, or a key would hang; an
    // unfinished paste would swallow the keys typed after it.
    if (decoder.PendingTimeoutMs() != -1 || !decoder.pending.empty() || decoder.altPrefix || decoder.pasting)
        std::abort();
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<term::InputEvent> whole = Decode(bytes, {});
    if (whole.size() > size + 1) std::abort();
    for (const term::InputEvent& e : whole)
        if (e.kind == term::InputEvent::Kind::Key && e.key == 0) std::abort();  // 0 is no key
    // Each split costs a full decode; long inputs are split at a sample of positions.
    size_t step = size > 512 ? size / 512 : 1;
    for (size_t at = 0; at <= size; at += step)
        if (!Same(Decode(bytes.substr(0, at), bytes.substr(at)), whole)) std::abort();
    return 0;
}
