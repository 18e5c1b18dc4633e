// How much memory a run may still take on this machine: the smallest of
//   - the kernel's estimate of available memory (MemAvailable);
//   - for the process's memory cgroup and each of its ancestors, the limit
//     minus the use, where the use leaves out inactive file cache that the
//     kernel reclaims first (cgroup v2 memory.max / memory.current, v1
//     memory.limit_in_bytes / memory.usage_in_bytes);
//   - the address-space limit (RLIMIT_AS) minus the address space in use,
//     and the data limit (RLIMIT_DATA) minus the data in use.
// A source that cannot be read, or has no limit, is left out; no memory for
// the stream that reads one ends the process as the checked allocators do,
// rather than skipping the check.
#pragma once

#include <cstdint>
#include <string>

namespace adv {

// Where the limits are read. The defaults are the running system's own files;
// tests point them at fake ones and leave the process's limits out.
struct MemorySources {
  std::string meminfo = "/proc/meminfo";
  std::string cgroup_membership = "/proc/self/cgroup";
  // The v2 hierarchy at the root or under unified/, v1's under memory/.
  std::string cgroup_root = "/sys/fs/cgroup";
  std::string process_status = "/proc/self/status";  // VmSize, VmData
  bool resource_limits = true;                       // RLIMIT_AS, RLIMIT_DATA
};

struct MemoryRoom {
  bool known;           // false when no source gave a bound
  std::uint64_t bytes;  // the smallest bound (0 when none is known)
  const char* source;   // the source of that bound: "MemAvailable", "cgroup",
                        // "RLIMIT_AS" or "RLIMIT_DATA"; "" when none
};

[[nodiscard]] MemoryRoom memory_room(const MemorySources& sources = MemorySources{});

}  // namespace adv
