#include "advection/memory_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "varios1/allocation.h"

namespace adv {

namespace {

// The files of one cgroup version: the limit, the use, and the key in
// memory.stat of the inactive file cache counted in that use.
struct CgroupFiles {
  const char* limit;
  const char* usage;
  const char* inactive_key;
};
constexpr CgroupFiles kCgroupV2{"memory.max", "memory.current", "inactive_file "};
constexpr CgroupFiles kCgroupV1{"memory.limit_in_bytes", "memory.usage_in_bytes",
                                "total_inactive_file "};
// v1 shows "no limit" as the largest page-aligned count; v2 writes "max",
// which does not read as a number.
constexpr std::uint64_t kNoCgroupLimit = 1ULL << 62;

// A source for reading; null when it cannot be read. No memory for the
// stream ends the run as the checked allocators do: the check must not be
// skipped for that.
std::FILE* open_source(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr && errno == ENOMEM) fail_no_memory_lf(ALLOC_HERE);
  return file;
}

void keep_smaller_limit(MemoryRoom* room, std::uint64_t bytes, const char* source) {
  if (!room->known || bytes < room->bytes) *room = MemoryRoom{true, bytes, source};
}

std::uint64_t less(std::uint64_t total, std::uint64_t used) {
  return total > used ? total - used : 0;
}

// The number after `key` at the start of a line of the file, times scale.
bool read_keyed_value(const std::string& path, const char* key, std::uint64_t scale,
                      std::uint64_t* value) {
  std::FILE* file = open_source(path.c_str());
  if (file == nullptr) return false;
  char line[256];
  bool found = false;
  const std::size_t key_length = std::strlen(key);
  while (!found && std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, key, key_length) != 0) continue;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(line + key_length, &end, 10);
    found = end != line + key_length;
    *value = static_cast<std::uint64_t>(number) * scale;
  }
  std::fclose(file);
  return found;
}

// A file that holds one number (false for "max", an empty or missing file).
bool read_number(const std::string& path, std::uint64_t* value) {
  std::FILE* file = open_source(path.c_str());
  if (file == nullptr) return false;
  unsigned long long number = 0;
  const bool read = std::fscanf(file, "%llu", &number) == 1;
  std::fclose(file);
  *value = static_cast<std::uint64_t>(number);
  return read;
}

// Room under the limits of cgroup `path` and each of its ancestors, in the
// hierarchy mounted at `mount`.
void offer_cgroup_rooms(const std::string& mount, std::string path, const CgroupFiles& files,
                        MemoryRoom* room) {
  for (;;) {
    const std::string dir = mount + path + "/";
    std::uint64_t limit = 0;
    std::uint64_t usage = 0;
    if (read_number(dir + files.limit, &limit) && limit < kNoCgroupLimit &&
        read_number(dir + files.usage, &usage)) {
      std::uint64_t inactive = 0;
      if (!read_keyed_value(dir + "memory.stat", files.inactive_key, 1, &inactive)) inactive = 0;
      keep_smaller_limit(room, less(limit, less(usage, inactive)), "cgroup");
    }
    if (path.empty() || path == "/") return;
    path.erase(path.find_last_of('/'));
  }
}

// The cgroups of the process, from lines "id:controllers:path": the v2 one
// ("0::path") and the v1 one whose controllers include memory.
void offer_cgroup_limits(const MemorySources& sources, MemoryRoom* room) {
  std::FILE* file = open_source(sources.cgroup_membership.c_str());
  if (file == nullptr) return;
  char line[4096];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    line[std::strcspn(line, "\n")] = '\0';
    char* controllers = std::strchr(line, ':');
    char* path = controllers == nullptr ? nullptr : std::strchr(controllers + 1, ':');
    if (path == nullptr) continue;
    *controllers++ = '\0';
    *path++ = '\0';
    if (*path != '/') continue;  // the kernel writes absolute paths
    if (std::strcmp(line, "0") == 0 && *controllers == '\0') {
      offer_cgroup_rooms(sources.cgroup_root, path, kCgroupV2, room);
      offer_cgroup_rooms(sources.cgroup_root + "/unified", path, kCgroupV2, room);
      continue;
    }
    for (char* name = std::strtok(controllers, ","); name != nullptr;
         name = std::strtok(nullptr, ",")) {
      if (std::strcmp(name, "memory") == 0) {
        offer_cgroup_rooms(sources.cgroup_root + "/memory", path, kCgroupV1, room);
      }
    }
  }
  std::fclose(file);
}

// A resource limit minus what the process already uses of it (the `used_key`
// line of its status, in kB; taken as 0 when it cannot be read).
void offer_resource_limit(decltype(RLIMIT_AS) resource, const char* used_key, const char* name,
                          const MemorySources& sources, MemoryRoom* room) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  std::uint64_t used = 0;
  if (!read_keyed_value(sources.process_status, used_key, 1024, &used)) used = 0;
  keep_smaller_limit(room, less(limit.rlim_cur, used), name);
}

}  // namespace

MemoryRoom memory_room(const MemorySources& sources) {
  MemoryRoom room{false, 0, ""};
  std::uint64_t available = 0;
  if (read_keyed_value(sources.meminfo, "MemAvailable:", 1024, &available)) {
    keep_smaller_limit(&room, available, "MemAvailable");
  }
  offer_cgroup_limits(sources, &room);
  if (sources.resource_limits) {
    offer_resource_limit(RLIMIT_AS, "VmSize:", "RLIMIT_AS", sources, &room);
    offer_resource_limit(RLIMIT_DATA, "VmData:", "RLIMIT_DATA", sources, &room);
  }
  return room;
}

}  // namespace adv
