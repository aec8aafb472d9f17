// The figures of the Linux machine the program runs on, as a host hands
// them to the core: today's date, the free space of the current
// directory's file system and the memory the program could still obtain.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace machine {

pc::Date Today();
pc::DiskSpace FreeDiskSpace();
// What the system has available, or less under a control group's limit.
uint64_t FreeMemory();

// The same from given texts. A file that cannot be read is an empty text.
using FileReader = std::function<std::string(const std::string& path)>;
// MemAvailable in bytes from /proc/meminfo's text; UINT64_MAX without it.
uint64_t MemAvailable(std::string_view meminfo);
// The least room left under the memory limits that /proc/self/cgroup's
// text names (cgroup v2 and v1 memory controller), their files read
// through readFile; UINT64_MAX when no limit applies.
uint64_t CgroupHeadroom(std::string_view cgroups, const FileReader& readFile);
uint64_t FreeMemory(std::string_view meminfo, std::string_view cgroups, const FileReader& readFile);

}  // namespace machine
