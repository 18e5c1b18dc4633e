#include "varios1/varios1.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"
#include "varios1/allocation.h"

using namespace adv;

namespace {

using GridIndex = std::pair<int, int>;

// Grid indices (i, j) of the nodes of a unit-square mesh, in mesh order.
std::vector<GridIndex> grid_order(const Mesh& m) {
  const double h = 1.0 / (m.n_side - 1);
  std::vector<GridIndex> order;
  for (int k = 0; k < m.n_total; ++k) {
    const int i = static_cast<int>(m.x[k] / h + 0.5);
    const int j = static_cast<int>(m.y[k] / h + 0.5);
    EXPECT_EQ(m.x[k], i * h);
    EXPECT_EQ(m.y[k], j * h);
    order.emplace_back(i, j);
  }
  return order;
}

struct OrderCase {
  int n;
  int n_interior;
  std::vector<GridIndex> order;
};

class MeshOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(MeshOrder, InteriorFirstInTheSortsOwnOrder) {
  const OrderCase& c = GetParam();
  MeshOwner owner(make_mesh(0.0, 1.0, 0.0, 1.0, c.n));
  const Mesh& m = owner.mesh;
  EXPECT_EQ(m.n_side, c.n);
  EXPECT_EQ(m.n_total, c.n * c.n);
  EXPECT_EQ(m.n_interior, c.n_interior);
  EXPECT_EQ(grid_order(m), c.order);
  for (int k = 0; k < m.n_total; ++k) EXPECT_EQ(m.boundary[k], k < c.n_interior ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    SmallGrids, MeshOrder,
    testing::Values(
        OrderCase{2, 0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        OrderCase{3, 1, {{1, 1}, {0, 1}, {1, 2}, {2, 1}, {0, 2}, {2, 0}, {1, 0}, {0, 0}, {2, 2}}},
        OrderCase{4,
                  4,
                  {{1, 2},
                   {1, 1},
                   {2, 2},
                   {2, 1},
                   {1, 0},
                   {0, 3},
                   {0, 0},
                   {2, 0},
                   {0, 2},
                   {0, 1},
                   {2, 3},
                   {3, 0},
                   {3, 1},
                   {3, 2},
                   {3, 3},
                   {1, 3}}}),
    [](const testing::TestParamInfo<OrderCase>& p) { return "N" + std::to_string(p.param.n); });

TEST(Mesh, CountsAndFullGridForLargerSizes) {
  for (int n : {5, 8, 13, 50, 100}) {
    SCOPED_TRACE(n);
    MeshOwner owner(make_mesh(0.0, 1.0, 0.0, 1.0, n));
    const Mesh& m = owner.mesh;
    EXPECT_EQ(m.n_interior, (n - 2) * (n - 2));
    EXPECT_TRUE(std::is_sorted(m.boundary, m.boundary + m.n_total));
    EXPECT_EQ(std::count(m.boundary, m.boundary + m.n_total, 1), 4 * (n - 1));
    std::vector<GridIndex> order = grid_order(m);
    const std::set<GridIndex> nodes(order.begin(), order.end());
    EXPECT_EQ(static_cast<int>(nodes.size()), n * n);
    for (int k = 0; k < m.n_total; ++k) {
      const auto [i, j] = order[k];
      const bool on_edge = i == 0 || j == 0 || i == n - 1 || j == n - 1;
      EXPECT_EQ(m.boundary[k], on_edge ? 1 : 0);
    }
  }
}

// Each coordinate is xmin + i·hx, one product and one sum, never a running sum.
TEST(Mesh, CoordinatesByOneMultiplicationAndOneAddition) {
  const int n = 11;
  const double xmin = 0.1;
  const double xmax = 2.3;
  const double ymin = -0.7;
  const double ymax = 1.0;
  MeshOwner owner(make_mesh(xmin, xmax, ymin, ymax, n));
  const Mesh& m = owner.mesh;
  const double hx = (xmax - xmin) / (n - 1);
  const double hy = (ymax - ymin) / (n - 1);
  std::set<double> xs;
  std::set<double> ys;
  for (int i = 0; i < n; ++i) xs.insert(xmin + i * hx);
  for (int j = 0; j < n; ++j) ys.insert(ymin + j * hy);
  double running = xmin;
  bool running_sum_differs = false;
  for (int i = 1; i < n; ++i) {
    running += hx;
    running_sum_differs = running_sum_differs || running != xmin + i * hx;
  }
  EXPECT_TRUE(running_sum_differs) << "pick a rectangle where the two forms differ";
  for (int k = 0; k < m.n_total; ++k) {
    EXPECT_EQ(xs.count(m.x[k]), 1u) << k;
    EXPECT_EQ(ys.count(m.y[k]), 1u) << k;
  }
}

TEST(Mesh, RectangleSpacing) {
  const int n = 5;
  MeshOwner owner(make_mesh(0.0, 2.0, 0.0, 1.0, n));
  const Mesh& m = owner.mesh;
  EXPECT_EQ(*std::max_element(m.x, m.x + m.n_total), 0.0 + 4 * (2.0 / 4));
  EXPECT_EQ(*std::max_element(m.y, m.y + m.n_total), 0.0 + 4 * (1.0 / 4));
}

TEST(Mesh, BelowTwoNodesPerSide) {
  {
    MeshOwner one(make_mesh(0.5, 1.0, -1.0, 1.0, 1));
    EXPECT_EQ(one.mesh.n_total, 1);
    EXPECT_EQ(one.mesh.n_side, 1);
    EXPECT_EQ(one.mesh.n_interior, 0);
    EXPECT_EQ(one.mesh.x[0], 0.5);
    EXPECT_EQ(one.mesh.y[0], -1.0);
    EXPECT_EQ(one.mesh.boundary[0], 1);
  }
  for (int n : {0, -3}) {
    MeshOwner none(make_mesh(0.0, 1.0, 0.0, 1.0, n));
    EXPECT_EQ(none.mesh.n_total, 0);
    EXPECT_EQ(none.mesh.n_side, 0);
    EXPECT_EQ(none.mesh.n_interior, 0);
  }
}

TEST(QuickSort, TwoEntryRanges) {
  struct Case {
    int keys[2];
    bool swapped;
  };
  for (const Case& c : {Case{{1, 0}, true}, Case{{0, 0}, false}, Case{{0, 1}, false}}) {
    int keys[2] = {c.keys[0], c.keys[1]};
    double a[2] = {10, 11};
    double b[2] = {20, 21};
    quickSort(keys, a, b, 0, 1);
    EXPECT_EQ(keys[0], c.swapped ? c.keys[1] : c.keys[0]);
    EXPECT_EQ(a[0], c.swapped ? 11 : 10);
    EXPECT_EQ(b[0], c.swapped ? 21 : 20);
    EXPECT_EQ(b[1], c.swapped ? 20 : 21);
  }
}

TEST(QuickSort, SortsAndCarriesEntriesAlong) {
  int keys[] = {5, 3, 9, 3, 0, 7, 1, 1, 8};
  double a[9];
  double b[9];
  for (int k = 0; k < 9; ++k) {
    a[k] = keys[k] * 10.0;
    b[k] = -keys[k];
  }
  quickSort(keys, a, b, 0, 8);
  EXPECT_TRUE(std::is_sorted(keys, keys + 9));
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(a[k], keys[k] * 10.0);
    EXPECT_EQ(b[k], -keys[k]);
  }
}

// --- plot data files and the error log ---------------------------------------

// Each test starts with no failure recorded by an earlier one.
class SaveGnuSolucion : public testing::Test {
 protected:
  void SetUp() override { (void)take_unwritten_data_files(); }
  TempDir dir;
  ScopedChdir here{dir.path()};
};

TEST_F(SaveGnuSolucion, WritesOneFormattedLinePerNode) {
  const double x[] = {0.5, 0.0};
  const double y[] = {1.0, 0.25};
  const double v[] = {0.25, -0.001234};
  save_gnu_solucion("field", x, y, v, 2);
  EXPECT_EQ(read_file("field"),
            "0.500000 1.000000 2.500000e-01\n0.000000 0.250000 -1.234000e-03\n");
  EXPECT_FALSE(file_exists("logs.txt"));

  save_gnu_solucion("field", y, x, v, 1);
  EXPECT_EQ(read_file("field"), "1.000000 0.500000 2.500000e-01\n");
  save_gnu_solucion("field", x, y, v, 0);
  EXPECT_TRUE(file_exists("field"));
  EXPECT_EQ(read_file("field"), "");
}

std::string expected_block(const std::string& name, const std::string& what) {
  return "-----------------------------------------------------------------------\n"
         "ERROR: el archivo '" +
         name + "' no se logro " + what + ".\n\n";
}

// Lines 3 and 4 of a block: source file, line, build date and time, empty line.
void expect_origin_line(const std::string& line) {
  // "en 'varios1.cpp' , linea = 123,  Dec 22 2026 , 01:02:03"
  EXPECT_EQ(line.rfind("en 'varios1.cpp' , linea = ", 0), 0u) << line;
  const std::string stamp = std::string(",  ") + __DATE__ + " , ";
  EXPECT_NE(line.find(stamp), std::string::npos) << line;
  EXPECT_EQ(line.size(), line.find(stamp) + stamp.size() + 8) << line;  // hh:mm:ss
}

TEST_F(SaveGnuSolucion, FailedOpensAppendBlocksToTheLog) {
  {
    std::FILE* log = std::fopen("logs.txt", "w");
    std::fputs("earlier content\n", log);
    std::fclose(log);
  }
  const double v[] = {1.0};
  save_gnu_solucion("missing/dir/numerica", v, v, v, 1);
  save_gnu_solucion("missing/realt", v, v, v, 1);
  const std::vector<std::string> lines = split_lines(read_file("logs.txt"));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "earlier content");
  const std::vector<std::string> names = {"missing/dir/numerica", "missing/realt"};
  for (int b = 0; b < 2; ++b) {
    const std::string head = expected_block(names[b], "abrir");
    EXPECT_EQ(lines[1 + 5 * b] + "\n" + lines[2 + 5 * b] + "\n" + lines[3 + 5 * b] + "\n", head);
    expect_origin_line(lines[4 + 5 * b]);
    EXPECT_EQ(lines[5 + 5 * b], "");
  }
}

// Only a regular file (or a link, which is replaced) takes a data file: a
// pipe, a device, a socket or a directory under the name is refused, logged
// and left as it was, and never opened. (A pipe opened for writing and
// reading took 64 KiB and then blocked the writer for good.)
TEST_F(SaveGnuSolucion, AnythingButARegularFileIsRefused) {
  struct Case {
    const char* name;
    std::function<bool()> make;  // false when it cannot be made here
    mode_t type;
  };
  const Case cases[] = {
      {"named pipe", [] { return mkfifo("field", 0644) == 0; }, S_IFIFO},
      {"full device", [] { return mknod("field", S_IFCHR | 0666, makedev(1, 7)) == 0; }, S_IFCHR},
      {"socket", [] { return mknod("field", S_IFSOCK | 0666, 0) == 0; }, S_IFSOCK},
      {"directory", [] { return mkdir("field", 0755) == 0; }, S_IFDIR},
  };
  // 3000 lines, about 93 kB: more than a pipe holds.
  const std::vector<double> v(3000, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir place;
    ScopedChdir in(place.path());
    if (!c.make()) continue;  // mknod of a device needs privileges
    const ChildResult r = run_in_child(
        [&] {
          save_gnu_solucion("field", v.data(), v.data(), v.data(), 3000);
          std::printf("%s", take_unwritten_data_files().c_str());
        },
        0, 20);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "field");
    EXPECT_EQ(r.err, "");
    struct stat info {};
    ASSERT_EQ(lstat("field", &info), 0);
    EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    const std::vector<std::string> lines = split_lines(read_file("logs.txt"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "ERROR: el archivo 'field' no se logro abrir.");
    expect_origin_line(lines[3]);
    EXPECT_EQ(directory_entries("."), (std::vector<std::string>{"field", "logs.txt"}));
  }
}

// The file is written beside its name and renamed into place: what stood
// under the name before is either replaced whole or, when the writing fails,
// left as it was, and no temporary stays behind.
TEST_F(SaveGnuSolucion, FileIsReplacedWholeOrNotAtAll) {
  // 20 lines of 31 bytes; a limit of 300 bytes cuts them short but holds a
  // log block.
  std::vector<double> v(20, 0.5);
  std::string written;
  for (int k = 0; k < 20; ++k) written += "0.500000 0.500000 5.000000e-01\n";
  struct Case {
    const char* name;
    std::function<void()> prepare;     // what stands under "field" before
    unsigned long file_size_limit;     // 0 for none; writes beyond it fail
    std::string field;                 // "field" afterwards
    const char* failure;               // the logged failure, or nullptr
    std::vector<std::string> entries;  // the directory afterwards
  };
  const std::vector<std::string> field_only = {"field"};
  const std::vector<std::string> field_and_log = {"field", "logs.txt"};
  const Case cases[] = {
      {"nothing there", [] {}, 0, written, nullptr, field_only},
      {"an older file", [] { write_file("field", "old\n"); }, 0, written, nullptr, field_only},
      {"an older file, writing fails", [] { write_file("field", "old\n"); }, 300, "old\n",
       "escribir", field_and_log},
      {"nothing there, writing fails", [] {}, 300, "", "escribir", {"logs.txt"}},
      {"a directory", [] { mkdir("field", 0755); }, 0, "", "abrir", field_and_log},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir place;
    ScopedChdir in(place.path());
    c.prepare();
    const ChildResult r = run_in_child([&] {
      if (c.file_size_limit != 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{c.file_size_limit, c.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      save_gnu_solucion("field", v.data(), v.data(), v.data(), 20);
      std::printf("%s", take_unwritten_data_files().c_str());
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file("field"), c.field);
    EXPECT_EQ(directory_entries("."), c.entries);
    if (c.failure == nullptr) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.out, "field");
      const std::vector<std::string> log = split_lines(read_file("logs.txt"));
      ASSERT_EQ(log.size(), 5u);
      EXPECT_EQ(log[1], std::string("ERROR: el archivo 'field' no se logro ") + c.failure + ".");
    }
  }
}

// A symbolic link under the name is replaced by the file; what it pointed to
// is not touched.
TEST_F(SaveGnuSolucion, LinkIsReplacedNotFollowed) {
  const double v[] = {1.0};
  write_file("target", "kept\n");
  ASSERT_EQ(symlink("target", "link"), 0);
  save_gnu_solucion("link", v, v, v, 1);
  struct stat info {};
  ASSERT_EQ(lstat("link", &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(read_file("link"), "1.000000 1.000000 1.000000e+00\n");
  EXPECT_EQ(read_file("target"), "kept\n");
  EXPECT_FALSE(file_exists("logs.txt"));
  EXPECT_EQ(take_unwritten_data_files(), "");
}

// The log is not followed through a symbolic link, dangling or not, nor
// written into anything but a regular file: the block is not written, what a
// link points to stays as it was (a dangling one's target is not created),
// and one line on stderr says why. (Followed, the link took the block.)
TEST_F(SaveGnuSolucion, LogIsNeverFollowedThroughALink) {
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* reason;
  };
  const Case cases[] = {
      {"link to a file", [] { (void)symlink("victim", "logs.txt"); }, "a symbolic link, not followed"},
      {"dangling link", [] { (void)symlink("nowhere", "logs.txt"); },
       "a symbolic link, not followed"},
      {"named pipe", [] { (void)mkfifo("logs.txt", 0644); }, "not a regular file"},
      {"directory", [] { (void)mkdir("logs.txt", 0755); }, "is a directory"},
  };
  const double v[] = {1.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir place;
    ScopedChdir in(place.path());
    write_file("victim", "kept\n");
    c.plant();
    const ChildResult r =
        run_in_child([&] { save_gnu_solucion("missing/field", v, v, v, 1); }, 0, 20);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, std::string("ad_exp_tps: missing/field not written (no such file or "
                                 "directory); logs.txt not written either (") +
                         c.reason + ")\n");
    EXPECT_EQ(read_file("victim"), "kept\n");
    EXPECT_FALSE(file_exists("nowhere"));
    EXPECT_EQ(directory_entries("."), (std::vector<std::string>{"logs.txt", "victim"}));
  }
}

// A process id that has just ended: a child that exits at once, reaped.
long ended_process_id() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Before a file is written, the temporaries of that name whose process has
// ended are removed, each with a note; a live process's, another name's, a
// name of another shape and anything but a regular file stay.
TEST_F(SaveGnuSolucion, AbandonedTemporariesOfTheNameAreRemoved) {
  const std::string dead = std::to_string(ended_process_id());
  const std::string live = std::to_string(getppid());
  const std::string abandoned = "field." + dead + ".0.tmp";
  const std::vector<std::string> kept = {
      "field." + live + ".0.tmp", "other." + dead + ".0.tmp", "field." + dead + ".0.tmp.old",
      "field." + dead + ".x.tmp", "field.-" + dead + ".0.tmp"};
  for (const std::string& name : kept) write_file(name, "kept\n");
  write_file(abandoned, "torn");
  ASSERT_EQ(mkdir(("field." + dead + ".1.tmp").c_str(), 0755), 0);
  const double v[] = {1.0};
  const ChildResult r = run_in_child([&] { save_gnu_solucion("field", v, v, v, 1); });
  EXPECT_EQ(r.err, "ad_exp_tps: removed " + abandoned + ", left by process " + dead +
                       ", which has ended\n");
  EXPECT_FALSE(file_exists(abandoned));
  for (const std::string& name : kept) EXPECT_EQ(read_file(name), "kept\n") << name;
  EXPECT_TRUE(file_exists("field." + dead + ".1.tmp"));
  EXPECT_EQ(read_file("field"), "1.000000 1.000000 1.000000e+00\n");
}

// Failures are recorded by name as passed, in order, until taken.
TEST_F(SaveGnuSolucion, FailuresAreRecordedUntilTaken) {
  const double v[] = {1.0};
  save_gnu_solucion("missing/a", v, v, v, 1);
  save_gnu_solucion("fine", v, v, v, 1);
  save_gnu_solucion("missing/b", v, v, v, 1);
  EXPECT_EQ(take_unwritten_data_files(), "missing/a, missing/b");
  EXPECT_EQ(take_unwritten_data_files(), "");
}

// In a read-only directory neither the data file nor the log can be opened:
// one line on the standard error stream names both reasons, and the writer
// returns.
TEST_F(SaveGnuSolucion, ReadOnlyDirectoryReportsOnStandardError) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const double v[] = {1.0};
  const ChildResult r = run_in_child([&] {
    // root ignores permissions; the child gives its privileges up first.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    save_gnu_solucion("field", v, v, v, 1);
  });
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(file_exists("field"));
  EXPECT_FALSE(file_exists("logs.txt"));
  EXPECT_EQ(r.err,
            "ad_exp_tps: field not written (permission denied); logs.txt not written either "
            "(permission denied)\n");
}

}  // namespace
