/*
 * Runs code or a program in a forked child and hands back its status and output, and supplies the
 * files, directories and switches tests need around that. Both launchers point the child's streams
 * at nameless temporary files, set limits and an alarm in the child, then let the parent wait and
 * read the files back. The remaining helpers compare text, files and doubles exactly. The owner
 * classes undo in their destructors what their constructors changed or allocated, so an early
 * return leaves nothing behind for the next test.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ad_exp_tps/blow_up_warning.h"
#include "libs/kernels/simd_form.h"
#include "libs/nup_cond/nup_cond_internal.h"
#include "libs/parallel/parallel.h"
#include "varios1/allocation.h"

using namespace adv;

namespace {

std::string read_fd(int fd) {
  std::string text;
  char buffer[65536];
  // Descriptors copied by fork and dup2 share one file offset, so after the child's writes it
  // stands at the end; without the rewind nothing would be read.
  lseek(fd, 0, SEEK_SET);
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}

// The name is removed at once and the file lives until its last descriptor closes. Being a file
// and not a pipe, it takes any amount of output while the parent only waits.
int temp_fd() {
  char name[] = "/tmp/advtest_XXXXXX";
  const int fd = mkstemp(name);
  unlink(name);
  return fd;
}

// An exit with 3 gives 3 and a death by SIGKILL gives -9, so the sign tells the two apart; -1000
// stands for neither.
int decode_status(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return -WTERMSIG(wstatus);
  return -1000;
}

// Waits for the child, then reads what it wrote to the two files.
ChildResult collect(pid_t pid, int out_fd, int err_fd) {
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ChildResult result{decode_status(wstatus), read_fd(out_fd), read_fd(err_fd)};
  close(out_fd);
  close(err_fd);
  return result;
}

// Sets the soft and hard limit together, so an unprivileged child cannot raise it again.
void set_limit(decltype(RLIMIT_AS) resource, unsigned long bytes) {
  const rlimit limit{bytes, bytes};
  setrlimit(resource, &limit);
}

}  // namespace

ChildResult run_in_child(const std::function<void()>& body, unsigned long address_space_limit,
                         int timeout_seconds) {
  const int out_fd = temp_fd();
  const int err_fd = temp_fd();
  // Text still buffered here would be copied into the child and flushed a second time, into the
  // captured output.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (address_space_limit != 0) set_limit(RLIMIT_AS, address_space_limit);
    alarm(static_cast<unsigned>(timeout_seconds));
    body();
    std::fflush(nullptr);
    // Skips the exit handlers and static destructors inherited from the test process. It flushes
    // no stdio buffers either, hence the flush before it.
    _exit(0);
  }
  return collect(pid, out_fd, err_fd);
}

// A relative stdout_path is opened in the parent's directory, but a relative program path is
// looked up after the chdir, from launch.dir. Status 127 means that the chdir or the exec failed.
ChildResult launch_program(const std::string& path, const Launch& launch) {
  const int out_fd = launch.stdout_path.empty()
                         ? temp_fd()
                         : open(launch.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = temp_fd();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (chdir(launch.dir.c_str()) != 0) _exit(127);
    // putenv keeps the pointer it is given, so each setting gets a copy that lasts until the exec.
    for (const std::string& setting : launch.environment) putenv(strdup(setting.c_str()));
    if (launch.address_space_limit != 0) set_limit(RLIMIT_AS, launch.address_space_limit);
    if (launch.stack_limit != 0) set_limit(RLIMIT_STACK, launch.stack_limit);
    // The limit also covers captured stdout and stderr, since those are regular files.
    if (launch.file_size_limit != 0) {
      signal(SIGXFSZ, SIG_IGN);  // kept across exec
      set_limit(RLIMIT_FSIZE, launch.file_size_limit);
    }
    // A pending alarm survives exec, so it times the program itself.
    alarm(static_cast<unsigned>(launch.timeout_seconds));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  if (!launch.stdout_path.empty()) {
    // Nothing to read back: stdout went to the file.
    close(out_fd);
    // An empty file takes the place of stdout, so the result's out is empty.
    return collect(pid, temp_fd(), err_fd);
  }
  return collect(pid, out_fd, err_fd);
}

ChildResult run_program(const std::string& path, const std::vector<std::string>& args,
                        const std::string& dir, int timeout_seconds,
                        const std::vector<std::string>& environment) {
  Launch launch;
  launch.args = args;
  launch.dir = dir;
  launch.timeout_seconds = timeout_seconds;
  launch.environment = environment;
  return launch_program(path, launch);
}

TempDir::TempDir() {
  char name[] = "/tmp/advdir_XXXXXX";
  path_ = mkdtemp(name);
}

// Owner permissions are added back first, so a directory a test made read-only can still be
// emptied. Errors go to a code because a destructor must not throw.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

ScopedChdir::ScopedChdir(const std::string& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}
ScopedChdir::~ScopedChdir() { std::filesystem::current_path(previous_); }

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has no parent, and there is then no directory to create.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> directory_entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give a and b, while "a\n\nb" keeps
// its empty middle line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Drops only lines that begin with the prefix. Each kept line ends in a newline, even if the last
// one had none.
std::string without_inaccuracy_warning(const std::string& err) {
  std::string kept;
  for (const std::string& line : split_lines(err))
    if (line.rfind(adv::kInaccuratePrefix, 0) != 0) kept += line + "\n";
  return kept;
}

// Unlike ==, this tells 0.0 from -0.0 and finds a NaN equal to itself when the bits agree.
unsigned long long bits_of(double x) {
  unsigned long long bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The old count is read in the initialiser, before the body replaces it.
TestSwitches::TestSwitches(int count) : threads_before_(thread_count()) {
  threads(count);
  hooks_off();
}

TestSwitches::~TestSwitches() {
  hooks_off();
  threads(threads_before_);
}

void TestSwitches::hooks_off() {
  split_every_loop(false).helpers_at_every_order(false).pending_rows(0).stall_helpers(false);
  portable_kernels(false);
  count_kernel_forms_for_tests(false);
}

TestSwitches& TestSwitches::threads(int count) {
  set_thread_count(count);
  return *this;
}

TestSwitches& TestSwitches::split_every_loop(bool on) {
  set_split_for_tests(on);
  return *this;
}

TestSwitches& TestSwitches::helpers_at_every_order(bool on) {
  help_every_order_for_tests(on);
  return *this;
}

TestSwitches& TestSwitches::pending_rows(int room) {
  limit_pending_rows_for_tests(room);
  return *this;
}

TestSwitches& TestSwitches::stall_helpers(bool on) {
  stall_prefix_helpers_for_tests(on);
  return *this;
}

// golden is joined to the file names as it stands, so it must end in a slash. data_files must stay
// sorted, because it is compared with a sorted listing.
void expect_recorded_run(const std::string& path, const std::vector<std::string>& args,
                         const std::string& golden, const char* threads) {
  const std::vector<std::string> data_files = {"numerica",     "numericat",     "real",
                                               "realnumerica", "realnumericat", "realt"};
  TempDir dir;
  const ChildResult r =
      run_program(path, args, dir.path(), 120, {std::string("OMP_NUM_THREADS=") + threads});
  EXPECT_EQ(r.status, 0);
  // The inaccuracy warning came after these were recorded.
  EXPECT_EQ(without_inaccuracy_warning(r.err), read_file(golden + "stderr"));
  EXPECT_EQ(r.out, read_file(golden + "transcript"));
  EXPECT_EQ(directory_entries(dir.path()), data_files);
  for (const std::string& file : data_files)
    EXPECT_EQ(read_file(dir.file(file)), read_file(golden + file)) << file;
}

void use_portable_kernels(bool portable) {
  (void)force_simd_form(portable ? SimdForm::kPortable : best_simd_form());
}

TestSwitches& TestSwitches::portable_kernels(bool on) {
  use_portable_kernels(on);
  return *this;
}

DMatrix::DMatrix(int r, int c) : rows(r), cols(c), data(make_dmatrix_lf(r, c, ALLOC_HERE)) {}
// Freeing needs the row count, so rows must keep its constructed value.
DMatrix::~DMatrix() { free_dmatrix_lf(data, rows); }
MeshOwner::MeshOwner(int n) : mesh(make_mesh(0.0, 1.0, 0.0, 1.0, n)) {}
// Frees the arrays of a mesh passed in ready-made too, so the caller must not free them again.
MeshOwner::~MeshOwner() {
  free_dvector_lf(mesh.x);
  free_dvector_lf(mesh.y);
  free_ivector_lf(mesh.boundary);
}
