#include "varios1/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace adv {

namespace {

constexpr int kTemporaryAttempts = 100;

// The temporary in writing. The name is complete before the flag is set, and
// the flag is cleared before the name changes, so a handler that sees the
// flag reads a whole name.
char in_writing[PATH_MAX];
volatile std::sig_atomic_t in_writing_set = 0;

void remember(const char* temporary, std::size_t length) {
  in_writing_set = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(in_writing, temporary, length + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  in_writing_set = 1;
}

// Reads the decimal digits at *text (at least one), moving past them.
bool read_digits(const char** text, long* value) {
  const char* start = *text;
  long number = 0;
  while (**text >= '0' && **text <= '9' && number <= INT_MAX) {
    number = number * 10 + (**text - '0');
    ++*text;
  }
  *value = number;
  return *text != start && number <= INT_MAX;
}

// Whether entry is "base.<pid>.<k>.tmp"; *pid is the process id in it.
bool is_temporary_of(const char* entry, const char* base, long* pid) {
  const std::size_t base_length = std::strlen(base);
  if (std::strncmp(entry, base, base_length) != 0 || entry[base_length] != '.') return false;
  const char* rest = entry + base_length + 1;
  long k = 0;
  if (!read_digits(&rest, pid) || *rest++ != '.' || !read_digits(&rest, &k)) return false;
  return std::strcmp(rest, ".tmp") == 0 && *pid > 0;
}

}  // namespace

std::FILE* create_temporary(const char* name, char* temporary, std::size_t size) {
  for (int k = 0; k < kTemporaryAttempts; ++k) {
    const int length = std::snprintf(temporary, size, "%s.%ld.%d.tmp", name,
                                     static_cast<long>(getpid()), k);
    if (length < 0 || static_cast<std::size_t>(length) >= size ||
        static_cast<std::size_t>(length) >= sizeof in_writing) {
      errno = ENAMETOOLONG;
      return nullptr;
    }
    // Remembered before it exists: no moment passes with the file there and
    // unknown to a handler.
    remember(temporary, static_cast<std::size_t>(length));
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::FILE* file = fdopen(fd, "w");
      if (file == nullptr) {
        const int error = errno;
        forget_temporary_in_writing();
        close(fd);
        unlink(temporary);
        errno = error;
      }
      return file;
    }
    const int error = errno;
    forget_temporary_in_writing();
    errno = error;
    if (error != EEXIST) return nullptr;
  }
  return nullptr;
}

void forget_temporary_in_writing() { in_writing_set = 0; }

void remove_temporary_in_writing() {
  if (in_writing_set != 0) unlink(in_writing);
}

void remove_abandoned_temporaries(const char* name) {
  const char* slash = std::strrchr(name, '/');
  const char* base = slash == nullptr ? name : slash + 1;
  char dir[PATH_MAX];
  if (slash == nullptr) {
    std::strcpy(dir, ".");
  } else {
    const std::size_t length = slash == name ? 1 : static_cast<std::size_t>(slash - name);
    if (length >= sizeof dir) return;
    std::memcpy(dir, name, length);
    dir[length] = '\0';
  }
  DIR* entries = opendir(dir);
  if (entries == nullptr) return;
  while (const dirent* entry = readdir(entries)) {
    long pid = 0;
    if (!is_temporary_of(entry->d_name, base, &pid) || pid == getpid()) continue;
    // EPERM: the process lives, under another user.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    char path[PATH_MAX];
    const int length = slash == nullptr
                           ? std::snprintf(path, sizeof path, "%s", entry->d_name)
                           : std::snprintf(path, sizeof path, "%s/%s", dir, entry->d_name);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) continue;
    struct stat info {};
    if (lstat(path, &info) != 0 || !S_ISREG(info.st_mode) || unlink(path) != 0) continue;
    std::fprintf(stderr, "ad_exp_tps: removed %s, left by process %ld, which has ended\n", path,
                 pid);
  }
  closedir(entries);
}

}  // namespace adv
