/*
 * Turns Linux's own reports into the figures a host hands to the core, keeping no state between
 * calls. Memory is worked out from texts and a file reader, and the overload without arguments
 * supplies the real /proc files. UINT64_MAX stands for unknown or unlimited throughout, so
 * std::min drops it as soon as one source gives a real figure.
 */
#include "platform/machine.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

namespace machine {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A control group's figure: its first word, a number; "max" or anything
// else is no limit.
uint64_t Number(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || word == "max") return UINT64_MAX;
    try {
        return std::stoull(word);
    } catch (const std::exception&) {
        // Reached for a word that is no number or overflows 64 bits.
        return UINT64_MAX;
    }
}

uint64_t Headroom(const FileReader& readFile, const std::string& limitFile, const std::string& usedFile) {
    uint64_t limit = Number(readFile(limitFile));
    uint64_t used = Number(readFile(usedFile));
    if (limit == UINT64_MAX || used == UINT64_MAX) return UINT64_MAX;
    // Usage can exceed the limit; the unsigned difference would then wrap to a huge figure.
    return limit > used ? limit - used : 0;
}

}  // namespace

uint64_t MemAvailable(std::string_view meminfo) {
    std::istringstream in{std::string(meminfo)};
    std::string label;
    uint64_t kib = 0;
    std::string unit;
    // Reads label, number and unit in threes, so a line without a unit ahead of MemAvailable would
    // end the search.
    while (in >> label >> kib >> unit)
        if (label == "MemAvailable:") return kib * 1024;
    return UINT64_MAX;
}

uint64_t CgroupHeadroom(std::string_view cgroups, const FileReader& readFile) {
    std::istringstream in{std::string(cgroups)};
    std::string line;
    uint64_t headroom = UINT64_MAX;
    while (std::getline(in, line)) {
        if (line.rfind("0::", 0) == 0) {  // cgroup v2
            // Dropping three characters keeps the path's slash: "0::/a" gives /sys/fs/cgroup/a.
            std::string dir = "/sys/fs/cgroup" + line.substr(3);
            headroom = std::min(headroom, Headroom(readFile, dir + "/memory.max", dir + "/memory.current"));
        } else if (line.find(":memory:") != std::string::npos) {  // cgroup v1
            std::string dir = "/sys/fs/cgroup/memory" + line.substr(line.find(":memory:") + 8);
            headroom =
                std::min(headroom, Headroom(readFile, dir + "/memory.limit_in_bytes", dir + "/memory.usage_in_bytes"));
        }
    }
    return headroom;
}

uint64_t FreeMemory(std::string_view meminfo, std::string_view cgroups, const FileReader& readFile) {
    return std::min(MemAvailable(meminfo), CgroupHeadroom(cgroups, readFile));
}

pc::Date Today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0 and tm_year from 1900: 0 and 80 become January 1980.
    return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

pc::DiskSpace FreeDiskSpace() {
    struct statvfs fs {};
    if (statvfs(".", &fs) != 0) return {0, 0, 0};
    // f_bavail counts blocks of f_frsize bytes, without those reserved for root.
    return {1, fs.f_frsize, fs.f_bavail};
}

uint64_t FreeMemory() { return FreeMemory(ReadFile("/proc/meminfo"), ReadFile("/proc/self/cgroup"), ReadFile); }

}  // namespace machine
