#include "varios1/varios1.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "varios1/allocation.h"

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
constexpr int kTemporaryAttempts = 100;

// The data files not written completely, joined by ", ".
std::string unwritten_names;

// The five-line block: dashes, the message about `name`, the writer's source
// file, the line of the call and the build's date and time.
void write_failure_block(std::FILE* out, const char* what, const char* name, int line) {
  std::fprintf(out, "-----------------------------------------------------------------------\n");
  std::fprintf(out, "ERROR: el archivo '%s' no se logro %s.\n\n", name, what);
  std::fprintf(out, "en '%s' , linea = %d,  %s , %s\n\n", plain_file_name(__FILE__), line, __DATE__,
               __TIME__);
}

void log_failure(const char* what, const char* name, int line) {
  std::FILE* log = std::fopen(kLogName, "a+");
  if (log == nullptr) {
    std::fprintf(stderr, "ERROR: el archivo '%s' no se logro abrir.\n", kLogName);
    write_failure_block(stderr, what, name, line);
    return;
  }
  write_failure_block(log, what, name, line);
  if (std::fclose(log) != 0) {
    std::fprintf(stderr, "ERROR: el archivo '%s' no se logro escribir.\n", kLogName);
    write_failure_block(stderr, what, name, line);
  }
}

// A new file beside `name`, "name.<pid>.<k>.tmp" with the first k that no
// other file has, opened as mode "w+" would (permissions 0666 less the umask).
std::FILE* open_temporary(const char* name, std::string* temporary) {
  for (int k = 0; k < kTemporaryAttempts; ++k) {
    *temporary =
        std::string(name) + "." + std::to_string(getpid()) + "." + std::to_string(k) + ".tmp";
    const int fd = open(temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::FILE* file = fdopen(fd, "w+");
      if (file == nullptr) {
        close(fd);
        unlink(temporary->c_str());
      }
      return file;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// A device, pipe or socket is written in place: renaming a file over it
// would replace it (/dev/null, /dev/full, a named pipe).
bool is_special_file(const char* name) {
  struct stat info {};
  return lstat(name, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) &&
         !S_ISLNK(info.st_mode);
}

// Logs the failure and records the name for take_unwritten_data_files.
void record_failure(const char* what, const char* name, int line) {
  log_failure(what, name, line);
  if (!unwritten_names.empty()) unwritten_names += ", ";
  unwritten_names += name;
}

}  // namespace

void save_gnu_solucion(const char* name, const double* x, const double* y, const double* value,
                       int count) {
  const bool in_place = is_special_file(name);
  std::string temporary;
  std::FILE* file = in_place ? std::fopen(name, "w+") : open_temporary(name, &temporary);
  if (file == nullptr) {
    record_failure("abrir", name, __LINE__);
    return;
  }
  bool written = true;
  for (int k = 0; k < count && written; ++k) {
    written = std::fprintf(file, "%f %f %e\n", x[k], y[k], value[k]) >= 0;
  }
  written = written && std::ferror(file) == 0;
  // A full disk may show only when the buffer is flushed at close.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    if (!in_place) unlink(temporary.c_str());
    record_failure("escribir", name, __LINE__);
    return;
  }
  if (!in_place && std::rename(temporary.c_str(), name) != 0) {
    unlink(temporary.c_str());
    record_failure("abrir", name, __LINE__);
  }
}

std::string take_unwritten_data_files() {
  std::string names;
  names.swap(unwritten_names);
  return names;
}
