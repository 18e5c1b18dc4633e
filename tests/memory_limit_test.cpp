/*
 * Checks memory_room by giving it invented system files and comparing the room it reports with
 * figures worked out by hand. Each case writes its files under a fresh temporary root, and a
 * MemorySources made from that root tells memory_room where to look. The first test covers meminfo
 * and the cgroup tree with the process's own limits switched off. The second switches them on and
 * sets them in a child process, which hands its answer back as one printed line.
 */
#include "advection/memory_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

using namespace adv;

namespace {

// A fake system: the files under a temporary root, the process's own limits
// left out.
struct FakeSystem {
  TempDir root;
  MemorySources sources() const {
    MemorySources s;
    s.meminfo = root.file("meminfo");
    s.cgroup_membership = root.file("cgroup");
    s.cgroup_root = root.file("fs");
    s.process_status = root.file("status");
    // A real limit on the process running the tests could otherwise be the smallest bound and
    // change the expected answer.
    s.resource_limits = false;
    return s;
  }
};

// 3000 kB available is 3072000 bytes, more than any cgroup room expected below, so where both can
// be read the cgroup must win. The total and free figures differ from it, so picking the wrong
// line shows.
const char* const kMeminfo =
    "MemTotal:       4000 kB\nMemFree:         100 kB\nMemAvailable:    3000 kB\n";

TEST(MemoryRoom, SmallestBoundOfTheReadableSources) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path under the root, content
    // Separate from bytes because zero is also a real answer: a cgroup used beyond its limit gives
    // known with 0 bytes, while no usable source gives unknown with 0 bytes.
    bool known;
    unsigned long long bytes;
    std::string source;
  };
  // Room is the limit less the use, where inactive file cache does not count as use: 1000000 -
  // (600000 - 100000) = 500000. With nested cgroups the tightest level decides: the leaf's 800000
  // - 100000 = 700000 beats its ancestor's 2000000 - 500000 = 1500000.
  const Case cases[] = {
      {"nothing readable", {}, false, 0, ""},
      {"MemAvailable only, in kB", {{"meminfo", kMeminfo}}, true, 3000 * 1024, "MemAvailable"},
      {"meminfo without MemAvailable", {{"meminfo", "MemTotal: 4000 kB\n"}}, false, 0, ""},
      {"v2 limit minus use less inactive file cache",
       {{"meminfo", kMeminfo},
        {"cgroup", "0::/job\n"},
        {"fs/job/memory.max", "1000000\n"},
        {"fs/job/memory.current", "600000\n"},
        {"fs/job/memory.stat", "anon 5\nactive_file 7\ninactive_file 100000\n"}},
       true,
       1000000 - 500000,
       "cgroup"},
      {"v2 without a limit of its own: the ancestor's",
       {{"cgroup", "0::/a/b\n"},
        {"fs/a/b/memory.max", "max\n"},
        {"fs/a/b/memory.current", "10\n"},
        {"fs/a/memory.max", "2000000\n"},
        {"fs/a/memory.current", "500000\n"}},
       true,
       1500000,
       "cgroup"},
      {"v2 leaf tighter than its ancestor",
       {{"cgroup", "0::/a/b\n"},
        {"fs/a/b/memory.max", "800000\n"},
        {"fs/a/b/memory.current", "100000\n"},
        {"fs/a/memory.max", "2000000\n"},
        {"fs/a/memory.current", "500000\n"}},
       true,
       700000,
       "cgroup"},
      {"v2 under unified/ beside v1 controllers",
       {{"cgroup", "4:cpu:/\n0::/x\n"},
        {"fs/unified/x/memory.max", "300000\n"},
        {"fs/unified/x/memory.current", "100000\n"}},
       true,
       200000,
       "cgroup"},
      {"v1 memory controller among others, total_inactive_file",
       {{"cgroup", "5:devices:/\n3:cpu,memory:/job\n"},
        {"fs/memory/job/memory.limit_in_bytes", "3000000\n"},
        {"fs/memory/job/memory.usage_in_bytes", "1000000\n"},
        {"fs/memory/job/memory.stat", "inactive_file 900000\ntotal_inactive_file 400000\n"}},
       true,
       2400000,
       "cgroup"},
      {"v1 unlimited is no limit",
       {{"meminfo", kMeminfo},
        {"cgroup", "4:memory:/job\n"},
        {"fs/memory/job/memory.limit_in_bytes", "9223372036854771712\n"},
        {"fs/memory/job/memory.usage_in_bytes", "6328320\n"}},
       true,
       3000 * 1024,
       "MemAvailable"},
      {"use beyond the limit leaves no room",
       {{"meminfo", kMeminfo},
        {"cgroup", "0::/job\n"},
        {"fs/job/memory.max", "100\n"},
        {"fs/job/memory.current", "200\n"}},
       true,
       0,
       "cgroup"},
      {"a limit without its use is left out",
       {{"meminfo", kMeminfo}, {"cgroup", "0::/job\n"}, {"fs/job/memory.max", "100\n"}},
       true,
       3000 * 1024,
       "MemAvailable"},
      {"a path without a leading slash is left out",
       {{"cgroup", "0::job\n"}, {"fsjob/memory.max", "5000\n"}, {"fsjob/memory.current", "1\n"}},
       false,
       0,
       ""},
      {"a cgroup that is not mounted is left out",
       {{"meminfo", kMeminfo}, {"cgroup", "0::/elsewhere\n4:memory:/gone\n"}},
       true,
       3000 * 1024,
       "MemAvailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case, so a file left out of the list is truly absent and not left over
    // from the case before.
    FakeSystem fake;
    for (const auto& [path, content] : c.files) write_file(fake.root.file(path), content);
    const MemoryRoom room = memory_room(fake.sources());
    EXPECT_EQ(room.known, c.known);
    EXPECT_EQ(room.bytes, c.bytes);
    EXPECT_EQ(room.source, c.source);
  }
}

// The process's limits less what it uses of them (from its status). The
// limits are set in a child, far above what any process can map, so they
// bound nothing but are read as set.
TEST(MemoryRoom, ResourceLimitsLessWhatIsInUse) {
  struct Case {
    const char* name;
    // In C++ glibc declares the resource argument as an enumeration, to which a plain int would
    // not convert.
    decltype(RLIMIT_AS) resource;
    unsigned long long limit;
    // Null means no status file is written, so nothing is subtracted from the limit.
    const char* status;
    unsigned long long bytes;
    const char* source;
  };
  const unsigned long long huge = 1ULL << 52;
  // RLIMIT_AS is set against VmSize and RLIMIT_DATA against VmData: 102400 kB is 100 · 2^20 bytes.
  // The other Vm lines hold different amounts, so reading the wrong one changes the result.
  const Case cases[] = {
      {"address space", RLIMIT_AS, huge, "VmPeak:\t 9 kB\nVmSize:\t  102400 kB\nVmData: 7 kB\n",
       huge - (100ULL << 20), "RLIMIT_AS"},
      {"data", RLIMIT_DATA, huge - 4096, "VmSize:\t 1 kB\nVmData:\t   2048 kB\n",
       huge - 4096 - (2ULL << 20), "RLIMIT_DATA"},
      {"status unreadable: the whole limit", RLIMIT_AS, huge, nullptr, huge, "RLIMIT_AS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    if (c.status != nullptr) write_file(fake.root.file("status"), c.status);
    MemorySources sources = fake.sources();
    // No meminfo or cgroup file is written in this test, so neither can supply a smaller bound
    // than the limit.
    sources.resource_limits = true;
    // An unprivileged process cannot raise a hard limit again once lowered, so setting it here in
    // the parent would carry over into later cases and tests.
    const ChildResult r = run_in_child([&] {
      const rlimit limit{c.limit, c.limit};
      // _exit ends the child without running the exit handlers or flushing the stdio buffers
      // copied from the parent; the nonzero status then fails the assertion on r.status.
      if (setrlimit(c.resource, &limit) != 0) _exit(3);
      const MemoryRoom room = memory_room(sources);
      std::printf("%d %llu %s", room.known ? 1 : 0, static_cast<unsigned long long>(room.bytes),
                  room.source);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    // The leading 1 is the known flag. The address space case expects "1 4503599522512896
    // RLIMIT_AS", which is 2^52 - 104857600.
    EXPECT_EQ(r.out, "1 " + std::to_string(c.bytes) + " " + c.source);
  }
}

}  // namespace
