#include "store/list_format.h"

namespace store {

void AppendQuotedLine(std::string& out, std::string_view value) {
    out += '"';
    out += value;
    out += '"';
    out += kLineEnd;
}

Item ScanItem(std::string_view bytes, size_t from) {
    Item item;
    bool kept = false;
    ItemScanner scanner;
    const auto* start = reinterpret_cast<const uint8_t*>(bytes.data());
    // The value's bytes run from its first run to its last, the TABs and LFs between them included.
    item.next = scanner.scan(start, from, bytes.size(), [&](const uint8_t* run, size_t count) {
        const size_t at = size_t(run - start);
        if (!kept) item.begin = at;
        item.end = at + count;
        kept = true;
    });
    scanner.finish();
    if (!kept) item.begin = item.end = item.next;
    item.pastEnd = scanner.pastEnd();
    item.quoted = scanner.quoted();
    item.unclosed = scanner.unclosed();
    item.terminated = scanner.terminated();
    return item;
}

}  // namespace store
