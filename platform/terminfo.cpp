#include "platform/terminfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace term {
namespace {

constexpr int kKeyMouseIndex = 355;  // position of key_mouse among the string capabilities

std::optional<std::vector<uint8_t>> ReadEntry(const std::string& dir, const std::string& name) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
    for (const std::string& sub : {std::string(1, name[0]), std::string(hex)}) {
        std::ifstream in(dir + "/" + sub + "/" + name, std::ios::binary);
        if (in) return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    return std::nullopt;
}

int Short(const std::vector<uint8_t>& data, size_t at) {
    return at + 1 < data.size() ? int16_t(data[at] | data[at + 1] << 8) : -1;
}

// Compiled terminfo: header of six shorts, names, booleans (padded to an
// even offset), numbers (2 or 4 bytes each), then the string offsets.
std::optional<bool> HasKeyMouse(const std::vector<uint8_t>& data) {
    int magic = Short(data, 0);
    int numberSize = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
    if (!numberSize) return std::nullopt;
    int namesSize = Short(data, 2), booleans = Short(data, 4), numbers = Short(data, 6), strings = Short(data, 8);
    if (namesSize < 0 || booleans < 0 || numbers < 0 || strings < 0) return std::nullopt;
    if (strings <= kKeyMouseIndex) return false;
    size_t at = 12 + size_t(namesSize) + size_t(booleans);
    if (at % 2) at++;
    at += size_t(numbers) * numberSize + size_t(kKeyMouseIndex) * 2;
    int offset = Short(data, at);
    return offset >= 0;
}

std::vector<std::string> SearchPath() {
    std::vector<std::string> dirs;
    if (const char* t = getenv("TERMINFO")) dirs.push_back(t);
    if (const char* home = getenv("HOME")) dirs.push_back(std::string(home) + "/.terminfo");
    if (const char* list = getenv("TERMINFO_DIRS")) {
        std::string all = list;
        size_t start = 0, end;
        while ((end = all.find(':', start)) != std::string::npos) {
            dirs.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        dirs.push_back(all.substr(start));
    }
    for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"}) dirs.push_back(d);
    return dirs;
}

bool KnownMouseTerminal(const std::string& name) {
    for (const char* prefix : {"xterm", "screen", "tmux", "rxvt", "alacritty", "kitty", "foot", "wezterm", "vte",
                               "gnome", "konsole", "st-", "putty", "mintty", "iterm", "contour"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

bool TerminalHasMouse(const char* term) {
    if (!term || !*term || std::strchr(term, '/') || std::strstr(term, "..")) return false;
    std::string name = term;
    for (const std::string& dir : SearchPath()) {
        if (dir.empty()) continue;
        if (auto entry = ReadEntry(dir, name))
            if (auto answer = HasKeyMouse(*entry)) return *answer;
    }
    return KnownMouseTerminal(name);
}

}  // namespace term
