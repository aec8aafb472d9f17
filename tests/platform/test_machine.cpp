// The machine's figures from given texts: the memory the program could
// still obtain, under the system's and the control groups' limits.

#include "platform/machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

// Made-up /proc/meminfo and control group texts go through machine::MemAvailable and
// machine::FreeMemory, so the results don't depend on the computer running the tests. FreeMemory
// gets a Files object as its reader and calls it with a path to obtain a group's limit and usage.
// Results are in bytes, and UINT64_MAX stands for no known bound.
constexpr char kMeminfo[] = "MemTotal:       16000000 kB\n"
                            "MemFree:         1000000 kB\n"
                            "MemAvailable:    8000000 kB\n"
                            "Buffers:          100000 kB\n";
// The ull suffix makes the product 64 bits wide: 8,192,000,000 doesn't fit a 32-bit int.
constexpr uint64_t kAvailable = 8000000ull * 1024;

struct Files {
    std::map<std::string, std::string> files;
    // A path not in the map reads as empty text, so a case simulates unreadable files by listing
    // none.
    std::string operator()(const std::string& path) const {
        auto it = files.find(path);
        return it == files.end() ? std::string() : it->second;
    }
};

TEST(Machine, MemAvailableIsReadInBytes) {
    EXPECT_EQ(machine::MemAvailable(kMeminfo), kAvailable);
    EXPECT_EQ(machine::MemAvailable("MemTotal: 16000000 kB\nMemFree: 1000000 kB\n"), UINT64_MAX);
    EXPECT_EQ(machine::MemAvailable(""), UINT64_MAX);
}

TEST(Machine, TheTightestControlGroupLimitWins) {
    // The group's path from its "0::" line follows the mount point directly; under v1 the "memory"
    // directory comes between.
    const std::string v2 = "/sys/fs/cgroup/user.slice/app.scope";
    const std::string v1 = "/sys/fs/cgroup/memory/docker/abc";
    const struct Case {
        const char* what;
        std::string cgroups;
        std::map<std::string, std::string> files;
        // The lesser of kAvailable and limit minus usage: 1000000 - 400000 leaves 600000. Usage
        // above the limit (5000 of 1000) gives 0, not a wrapped unsigned difference.
        uint64_t expected;
    } cases[] = {
        {"no control group", "", {}, kAvailable},
        {"v2 limit below what is available",
         "0::/user.slice/app.scope\n",
         {{v2 + "/memory.max", "1000000\n"}, {v2 + "/memory.current", "400000\n"}},
         600000},
        {"v2 without a limit",
         "0::/user.slice/app.scope\n",
         {{v2 + "/memory.max", "max\n"}, {v2 + "/memory.current", "400000\n"}},
         kAvailable},
        {"v2 over its limit",
         "0::/user.slice/app.scope\n",
         {{v2 + "/memory.max", "1000\n"}, {v2 + "/memory.current", "5000\n"}},
         0},
        {"v2 files unreadable", "0::/user.slice/app.scope\n", {}, kAvailable},
        {"v2 figure not a number",
         "0::/user.slice/app.scope\n",
         {{v2 + "/memory.max", "lots\n"}, {v2 + "/memory.current", "1\n"}},
         kAvailable},
        {"v1 memory controller",
         "12:pids:/docker/abc\n5:memory:/docker/abc\n",
         {{v1 + "/memory.limit_in_bytes", "2000000\n"}, {v1 + "/memory.usage_in_bytes", "500000\n"}},
         1500000},
        {"v1 and v2: the lesser room",
         "5:memory:/docker/abc\n0::/user.slice/app.scope\n",
         {{v1 + "/memory.limit_in_bytes", "2000000\n"},
          {v1 + "/memory.usage_in_bytes", "500000\n"},
          {v2 + "/memory.max", "1000000\n"},
          {v2 + "/memory.current", "400000\n"}},
         600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files files{c.files};
        EXPECT_EQ(machine::FreeMemory(kMeminfo, c.cgroups, files), c.expected);
    }
}

TEST(Machine, WithoutMemAvailableTheControlGroupAloneCounts) {
    // These figures have no trailing newline, unlike those above, and must still parse: 3000 -
    // 1000 = 2000.
    Files files{{{"/sys/fs/cgroup/a/memory.max", "3000"}, {"/sys/fs/cgroup/a/memory.current", "1000"}}};
    EXPECT_EQ(machine::FreeMemory("", "0::/a\n", files), 2000u);
    // The files still hold a limit, but no group is named, so it doesn't count.
    EXPECT_EQ(machine::FreeMemory("", "", files), UINT64_MAX);
}

}  // namespace
