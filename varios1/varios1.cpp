#include "varios1/varios1.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "varios1/allocation.h"
#include "varios1/temporary_files.h"

Mesh make_mesh(double xmin, double xmax, double ymin, double ymax, int n) {
  if (n <= 0) {
    return Mesh{make_dvector_lf(0, ALLOC_HERE),
                make_dvector_lf(0, ALLOC_HERE),
                make_ivector_lf(0, ALLOC_HERE),
                0,
                0,
                0};
  }
  // With one node per side there is no spacing; the node sits at the corner.
  const double hx = n == 1 ? 0.0 : (xmax - xmin) / (n - 1);
  const double hy = n == 1 ? 0.0 : (ymax - ymin) / (n - 1);
  const int n_total = n * n;
  double* x = make_dvector_lf(n_total, ALLOC_HERE);
  double* y = make_dvector_lf(n_total, ALLOC_HERE);
  int* boundary = make_ivector_lf(n_total, ALLOC_HERE);

  int n_interior = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const int k = i * n + j;
      x[k] = xmin + i * hx;
      y[k] = ymin + j * hy;
      const bool on_edge = i == 0 || j == 0 || i == n - 1 || j == n - 1;
      boundary[k] = on_edge ? 1 : 0;
      if (!on_edge) ++n_interior;
    }
  }
  quickSort(boundary, x, y, 0, n_total - 1);
  return Mesh{x, y, boundary, n_interior, n, n_total};
}

namespace {

constexpr const char* kLogName = "logs.txt";

// The data files not written completely, joined by ", ".
std::string unwritten_names;

// An error number as a message in lower case ("permission denied").
void describe_error(int error, char* text, std::size_t size) {
  std::snprintf(text, size, "%s", std::strerror(error));
  text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
}

// The five-line block: dashes, the message about `name`, the writer's source
// file, the line of the call and the build's date and time.
void write_failure_block(std::FILE* out, const char* what, const char* name, int line) {
  std::fprintf(out, "-----------------------------------------------------------------------\n");
  std::fprintf(out, "ERROR: el archivo '%s' no se logro %s.\n\n", name, what);
  std::fprintf(out, "en '%s' , linea = %d,  %s , %s\n\n", adv::plain_file_name(__FILE__), line,
               __DATE__, __TIME__);
}

// "logs.txt" for appending, created as mode "a+" would create it. A symbolic
// link is not followed and anything but a regular file is refused: the block
// must not land in a file the link points to, nor block on a pipe. On
// failure returns null with the reason in `reason`.
std::FILE* open_log(char* reason, std::size_t size) {
  const int fd = open(kLogName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0666);
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (std::FILE* log = fdopen(fd, "a")) return log;
    if (errno == ENOMEM) adv::fail_no_memory_lf(ALLOC_HERE);
  }
  const int error = errno;
  if (fd >= 0) {
    close(fd);
    std::snprintf(reason, size, "not a regular file");
  } else if (error == ELOOP) {
    std::snprintf(reason, size, "a symbolic link, not followed");
  } else if (error == ENXIO) {  // a pipe without a reader
    std::snprintf(reason, size, "not a regular file");
  } else {
    describe_error(error, reason, size);
  }
  return nullptr;
}

// Appends the block about `name` to the log. When the log cannot be opened
// or written, one line on the standard error stream names both reasons.
void log_failure(const char* what, const char* name, const char* why, int line) {
  char reason[128];
  std::FILE* log = open_log(reason, sizeof reason);
  if (log != nullptr) {
    write_failure_block(log, what, name, line);
    if (std::fclose(log) == 0) return;
    describe_error(errno, reason, sizeof reason);
  }
  std::fprintf(stderr, "ad_exp_tps: %s not written (%s); %s not written either (%s)\n", name, why,
               kLogName, reason);
}

// What stands under a data file's name: nothing, a regular file, or a
// symbolic link, which the rename replaces without following it. A pipe, a
// device, a socket or a directory is refused and never opened.
bool takes_a_data_file(const char* name) {
  struct stat info {};
  return lstat(name, &info) != 0 || S_ISREG(info.st_mode) || S_ISLNK(info.st_mode);
}

// Logs the failure and records the name for take_unwritten_data_files.
void record_failure(const char* what, const char* name, const char* why, int line) {
  log_failure(what, name, why, line);
  if (!unwritten_names.empty()) unwritten_names += ", ";
  unwritten_names += name;
}

void record_error(const char* what, const char* name, int error, int line) {
  char why[128];
  describe_error(error, why, sizeof why);
  record_failure(what, name, why, line);
}

}  // namespace

namespace {

struct DataColumns {
  const double* x;
  const double* y;
  const double* value;
  int count;
};

bool write_data_lines(std::FILE* file, const void* context) {
  const DataColumns& c = *static_cast<const DataColumns*>(context);
  bool written = true;
  for (int k = 0; k < c.count && written; ++k) {
    written = std::fprintf(file, "%f %f %e\n", c.x[k], c.y[k], c.value[k]) >= 0;
  }
  return written;
}

}  // namespace

void save_gnu_solucion(const char* name, const double* x, const double* y, const double* value,
                       int count) {
  const DataColumns columns{x, y, value, count};
  adv::save_text_file(name, write_data_lines, &columns);
}

void adv::save_text_file(const char* name, bool (*write)(std::FILE* file, const void* context),
                         const void* context) {
  if (!takes_a_data_file(name)) {
    record_failure("abrir", name, "not a regular file", __LINE__);
    return;
  }
  adv::remove_abandoned_temporaries(name);
  char temporary[PATH_MAX];
  std::FILE* file = adv::create_temporary(name, temporary, sizeof temporary);
  if (file == nullptr && errno == ENOMEM) adv::fail_no_memory_lf(ALLOC_HERE);
  if (file == nullptr) {
    record_error("abrir", name, errno, __LINE__);
    return;
  }
  bool written = write(file, context);
  int error = errno;
  written = written && std::ferror(file) == 0;
  // A full disk may show only when the buffer is flushed at close.
  const bool closed = std::fclose(file) == 0;
  if (written && !closed) error = errno;
  if (!written || !closed) {
    adv::forget_temporary_in_writing();
    unlink(temporary);
    record_error("escribir", name, error, __LINE__);
    return;
  }
  const bool renamed = std::rename(temporary, name) == 0;
  error = errno;
  adv::forget_temporary_in_writing();
  if (!renamed) {
    unlink(temporary);
    record_error("abrir", name, error, __LINE__);
  }
}

bool adv::make_data_directory(const char* name) {
  if (mkdir(name, 0777) == 0) return true;
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && lstat(name, &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    record_failure("crear", name, S_ISLNK(info.st_mode) ? "a symbolic link, not followed"
                                                         : "not a directory",
                   __LINE__);
    return false;
  }
  record_error("crear", name, error, __LINE__);
  return false;
}

std::string adv::take_unwritten_data_files() {
  std::string names;
  names.swap(unwritten_names);
  return names;
}
