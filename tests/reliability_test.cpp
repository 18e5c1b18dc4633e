// The real program under a hostile machine and user: forced allocation
// failures, planted pipes and links, limits, signals, lost output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;
const char* const kDataFiles[] = {"numerica",  "real",  "realnumerica",
                                  "numericat", "realt", "realnumericat"};

// The program run in dir with args, after setup() has run in the child (a
// limit to set, a signal's disposition, privileges to give up).
ChildResult run_after(const std::function<void()>& setup, const std::vector<std::string>& args,
                      const std::string& dir, int timeout_seconds = 60) {
  return run_in_child(
      [&] {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setup();
        std::vector<char*> argv = {const_cast<char*>(kProgram.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
      },
      0, timeout_seconds);
}

void set_limit(decltype(RLIMIT_AS) resource, rlim_t bytes) {
  const rlimit limit{bytes, bytes};
  setrlimit(resource, &limit);
}

bool is_fifo(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

bool has_temporary(const std::string& dir) {
  for (const std::string& name : directory_entries(dir)) {
    if (name.find(".tmp") != std::string::npos) return true;
  }
  return false;
}

// A named pipe under a data file's name is refused, logged and left as it
// was; the run goes on and ends with status 2. (Opened for reading and
// writing, the pipe took a small file and threw it away with status 0, and
// blocked the run for good on a file over 64 KiB.)
TEST(Reliability, NamedPipeUnderADataFileNameIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* pipe;
  };
  const Case cases[] = {
      {"small file", {"4", "0.01", "0.1", "0.3"}, "realt"},
      {"file larger than the pipe", {"46", "0.01", "0.01", "0.01"}, "numerica"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file(c.pipe).c_str(), 0644), 0);
    const ChildResult r = run_program(kProgram, c.args, dir.path(), 60);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(without_inaccuracy_warning(r.err),
              std::string("ad_exp_tps: output not written completely: ") + c.pipe + "\n");
    EXPECT_TRUE(is_fifo(dir.file(c.pipe)));
    const std::vector<std::string> log = split_lines(read_file(dir.file("logs.txt")));
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1], std::string("ERROR: el archivo '") + c.pipe + "' no se logro abrir.");
    for (const char* file : kDataFiles) {
      if (std::string(file) != c.pipe) {
        EXPECT_TRUE(file_exists(dir.file(file))) << file;
      }
    }
    EXPECT_FALSE(has_temporary(dir.path()));
  }
}

// A symbolic link planted as "logs.txt" is not followed: what it points to
// stays as it was, a dangling one's target is not made, and stderr says why.
// (Followed, it took the five lines of the block.)
TEST(Reliability, LogIsNotAppendedThroughAPlantedLink) {
  const struct {
    const char* name;
    const char* target;
  } cases[] = {{"link to a file", "victim"}, {"dangling link", "made_by_the_run"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("victim"), "kept\n");
    ASSERT_EQ(symlink(c.target, dir.file("logs.txt").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("numericat").c_str(), 0755), 0);
    const ChildResult r = run_program(kProgram, {"10", "0.01", "0.001", "0.01"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "ad_exp_tps: numericat not written (not a regular file); logs.txt not written either "
              "(a symbolic link, not followed)\n"
              "ad_exp_tps: output not written completely: numericat\n");
    EXPECT_EQ(read_file(dir.file("victim")), "kept\n");
    EXPECT_FALSE(file_exists(dir.file("made_by_the_run")));
  }
}

// A read-only directory: one line on stderr per data file, each with the
// prefix and the reason, and the closing line.
TEST(Reliability, ReadOnlyDirectoryGivesOneLinePerFile) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const ChildResult r = run_after(
      [] {
        // root ignores permissions; the child gives its privileges up first.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
      },
      {"4", "0.01", "0.1", "0.3"}, dir.path());
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(r.status, 2) << r.err;
  const std::vector<std::string> lines = split_lines(without_inaccuracy_warning(r.err));
  ASSERT_EQ(lines.size(), 7u) << r.err;
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(lines[k], std::string("ad_exp_tps: ") + kDataFiles[k] +
                            " not written (permission denied); logs.txt not written either "
                            "(permission denied)");
  }
  EXPECT_EQ(lines[6].rfind("ad_exp_tps: output not written completely: numerica, ", 0), 0u);
}

// Under a file-size limit, with SIGXFSZ as the shell leaves it, a data file
// that passes the limit fails to be written: logged, no temporary left,
// status 2. (The signal killed the run, silently, leaving a torn temporary.)
TEST(Reliability, FileSizeLimitFailsTheWriteInsteadOfKillingTheRun) {
  TempDir dir;
  const ChildResult r = run_after(
      [] {
        signal(SIGXFSZ, SIG_DFL);
        set_limit(RLIMIT_FSIZE, 8192);
      },
      {"30", "0.01", "0.01", "0.02"}, dir.path());
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err,
            "ad_exp_tps: output not written completely: numerica, real, realnumerica, numericat, "
            "realt, realnumericat\n");
  EXPECT_NE(r.out.find("Advection - Explicit - TPS"), std::string::npos);
  EXPECT_FALSE(has_temporary(dir.path()));
  const std::vector<std::string> log = split_lines(read_file(dir.file("logs.txt")));
  ASSERT_EQ(log.size(), 30u);
  EXPECT_EQ(log[1], "ERROR: el archivo 'numerica' no se logro escribir.");
}

// An ending signal that arrives while a data file is being written: the
// temporary is removed and the run ends by that signal. The signal is sent
// as soon as the first temporary appears; a round counts as hit when
// "numerica" was not yet in place. (Without the handler the temporary stayed,
// and no later run removed it.)
TEST(Reliability, EndingSignalMidWriteLeavesNoTemporary) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    int hits = 0;
    for (int round = 0; round < 10 && hits < 2; ++round) {
      TempDir dir;
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
      std::fflush(nullptr);
      const pid_t pid = fork();
      if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        signal(signal_number, SIG_DFL);
        alarm(60);
        execl(kProgram.c_str(), kProgram.c_str(), "60", "0.01", "0.01", "0.01",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      bool sent = false;
      alignas(inotify_event) char events[4096];
      while (!sent) {
        const ssize_t got = read(watch, events, sizeof events);
        if (got <= 0) break;
        for (char* p = events; p < events + got && !sent;) {
          const auto* event = reinterpret_cast<const inotify_event*>(p);
          if (event->len > 0 && std::string(event->name).find(".tmp") != std::string::npos) {
            kill(pid, signal_number);
            sent = true;
          }
          p += sizeof(inotify_event) + event->len;
        }
      }
      close(watch);
      int wstatus = 0;
      waitpid(pid, &wstatus, 0);
      ASSERT_TRUE(sent);
      EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == signal_number) << wstatus;
      EXPECT_FALSE(has_temporary(dir.path())) << "round " << round;
      if (!file_exists(dir.file("numerica"))) ++hits;
    }
    EXPECT_GE(hits, 1) << "no signal arrived during a write";
  }
}

// Output that cannot be written is never reported as success: --help and
// --version end with status 2, and a refusal whose message is lost says so
// on stderr.
TEST(Reliability, LostHelpVersionOrRefusalIsReported) {
  const std::string lost = "ad_exp_tps: output not written completely: standard output\n";
  const std::string refusal_lost =
      "ad_exp_tps: the message ending the run could not be written to the standard output\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"help", {"--help"}, 2, lost},
      {"version", {"--version"}, 2, lost},
      {"wrong argument count", {"4", "0.01"}, 1, refusal_lost},
      {"n out of range, on stderr", {"2", "0.01", "0.1", "1"}, 1,
       "ad_exp_tps: <n> = 2 is out of range: 3 <= n <= 215 is needed\n"},
      {"unknown option, on stderr", {"--bogus"}, 1,
       "ad_exp_tps: unknown option '--bogus' (see ad_exp_tps --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Launch launch;
    launch.args = c.args;
    launch.dir = dir.path();
    launch.stdout_path = "/dev/full";
    const ChildResult r = launch_program(kProgram, launch);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

// "--" ends the options: the plain run after it is the four-argument run.
TEST(Reliability, DoubleDashBeforeTheNumbersGivesThePlainRun) {
  TempDir plain;
  TempDir dashed;
  const ChildResult a = run_program(kProgram, {"4", "0.01", "0.1", "0.3"}, plain.path());
  const ChildResult b = run_program(kProgram, {"--", "4", "0.01", "0.1", "0.3"}, dashed.path());
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(b.out, a.out);
  for (const char* file : kDataFiles) {
    EXPECT_EQ(read_file(dashed.file(file)), read_file(plain.file(file))) << file;
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A large stack limit and an address-space limit together: every run is
// either refused before anything is printed or written, or completes. (The
// check counted 8 MiB a thread while threads took the stack limit: the run
// printed its header, wrote the t = 0 files and ended in the allocator.)
TEST(Reliability, StackAndAddressSpaceLimitsRefuseUpFrontOrComplete) {
  int refused = 0;
  int completed = 0;
  for (const rlim_t stack : {64UL << 20, 256UL << 20}) {
    for (rlim_t space = 250UL << 20; space <= 700UL << 20; space += 75UL << 20) {
      SCOPED_TRACE("stack " + std::to_string(stack >> 20) + " MiB, address space " +
                   std::to_string(space >> 20) + " MiB");
      TempDir dir;
      const ChildResult r = run_after(
          [&] {
            set_limit(RLIMIT_STACK, stack);
            set_limit(RLIMIT_AS, space);
            setenv("OMP_NUM_THREADS", "3", 1);
          },
          {"60", "0.01", "0.001", "0.001"}, dir.path(), 120);
      if (r.status == 1) {
        ++refused;
        EXPECT_EQ(r.err.rfind("ad_exp_tps: not enough memory: ", 0), 0u) << r.out << r.err;
        EXPECT_EQ(split_lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(directory_entries(dir.path()).empty());
      } else {
        ++completed;
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Advection - Explicit - TPS"), std::string::npos);
        EXPECT_TRUE(file_exists(dir.file("realnumericat")));
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(completed, 0);
}

// Every malloc call of a small run made to fail in turn, on one thread and
// on three: each run either gets by (the same transcript, or one that says
// what it could not do) or ends with the allocator's diagnostic and status 1
// after a line naming the reason; never by a signal or an uncaught
// exception, and never with a temporary left behind.
TEST(Reliability, EveryAllocationFailureOfASmallRunEndsCleanly) {
  const std::vector<std::string> args = {"10", "0.01", "0.01", "0.05"};
  for (const char* threads : {"OMP_NUM_THREADS=1", "OMP_NUM_THREADS=3"}) {
    SCOPED_TRACE(threads);
    TempDir plain;
    const ChildResult reference = run_program(kProgram, args, plain.path(), 60, {threads});
    ASSERT_EQ(reference.status, 0);
    int met = 0;
    int without_estimate = 0;
    for (int call = 1;; ++call) {
      ASSERT_LT(call, 5000) << "the sweep does not end";
      SCOPED_TRACE("failing malloc call " + std::to_string(call));
      TempDir dir;
      const ChildResult r =
          run_program(kProgram, args, dir.path(), 60,
                      {threads, std::string("LD_PRELOAD=") + MALLOC_FAILURE_PRELOAD,
                       "MALLOC_FAILURE_AT=" + std::to_string(call)});
      std::vector<std::string> err = split_lines(without_inaccuracy_warning(r.err));
      const bool injected = !err.empty() && err.front() == "malloc failure injected";
      if (injected) err.erase(err.begin());
      if (!injected) {  // the run made fewer calls: the sweep is over
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, reference.out);
        break;
      }
      ++met;
      EXPECT_FALSE(has_temporary(dir.path()));
      ASSERT_GE(r.status, 0) << "ended by signal " << -r.status << "\n" << r.err;
      if (r.status == 1) {
        ASSERT_EQ(err.size(), 3u) << r.err;
        EXPECT_EQ(err[0].rfind("ad_exp_tps: ", 0), 0u) << r.err;
        EXPECT_EQ(err[1].rfind("?? ERROR ==> Archivo '", 0), 0u) << r.err;
        EXPECT_EQ(err[2], "             Memoria Dinamica no disponible.") << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      if (r.out != reference.out) {  // only the condition estimate can be missing
        EXPECT_NE(r.out.find("num.condi   = 0.000000e+00\n"), std::string::npos) << r.out;
        ASSERT_FALSE(err.empty()) << "a changed transcript and nothing on stderr\n" << r.out;
        EXPECT_EQ(err[0].rfind("ad_exp_tps: no memory to estimate the condition number", 0), 0u);
        ++without_estimate;
      }
      for (const std::string& line : err) EXPECT_EQ(line.rfind("ad_exp_tps: ", 0), 0u) << line;
    }
    EXPECT_GT(met, 100);
    EXPECT_GE(without_estimate, 1);
  }
}
#endif

}  // namespace
