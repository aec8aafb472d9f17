/*
 * Separates terminal replies from keys typed meanwhile. ParseReplies keeps nothing between calls,
 * so each call needs all bytes received so far, and it stops at the first private CSI sequence
 * ending in c.
 */
#include "platform/term_facts.h"

#include <algorithm>

namespace term {

std::optional<std::vector<int>> ParseAttributeParameters(std::string_view text) {
    // The initial zero makes empty parameters count: "" gives {0}, "6;;4" gives {6, 0, 4}.
    std::vector<int> parameters{0};
    for (char c : text) {
        if (c == ';')
            parameters.push_back(0);
        else if (c >= '0' && c <= '9')
            parameters.back() = std::min(parameters.back() * 10 + (c - '0'), kParameterCap);
        else
            return std::nullopt;
    }
    return parameters;
}

Replies ParseReplies(std::string_view bytes) {
    Replies r;
    size_t i = 0;
    while (i < bytes.size() && !r.complete) {
        if (bytes[i] != '\x1b') {
            r.typed += bytes[i++];
            continue;
        }
        // A tail of one or two bytes from an Esc on is left out of typed, since it may still grow
        // into a reply.
        if (i + 2 >= bytes.size()) break;  // too little to tell yet
        if (bytes.compare(i, 3, "\x1b[?") == 0) {
            // A private CSI reply: parameters, then the final byte. No key starts so.
            size_t end = i + 3;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
            if (end == bytes.size()) break;
            if (bytes[end] == 'c') {
                r.complete = true;
                r.primary.answered = true;
                // Malformed parameters still complete the replies, leaving the list empty and
                // sixel false.
                if (auto parameters = ParseAttributeParameters(bytes.substr(i + 3, end - i - 3))) {
                    r.primary.parameters = std::move(*parameters);
                    r.sixel = std::find(r.primary.parameters.begin(), r.primary.parameters.end(), 4) !=
                              r.primary.parameters.end();
                }
            }
            i = end + 1;
            continue;
        }
        if (bytes.compare(i, 3, kKittyCommand) == 0) {
            size_t end = bytes.find(kStringEnd, i + 3);
            if (end == std::string_view::npos) break;
            std::string_view answer = bytes.substr(i + 3, end - i - 3);
            if (answer.find(";OK") != std::string_view::npos) r.kitty = true;
            i = end + 2;
            continue;
        }
        // Only the Esc is taken here; the rest of a key's sequence follows through the first
        // branch.
        r.typed += bytes[i++];
    }
    // Whatever follows the closing reply is typed input, escape sequences included.
    if (r.complete) r.typed.append(bytes.substr(i));
    return r;
}

}  // namespace term
