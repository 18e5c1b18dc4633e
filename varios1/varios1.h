// The square node mesh with interior nodes first, and the plot data files.
#pragma once

#include <cstdio>
#include <string>

// An n × n grid of nodes. Entry k of x, y and boundary describes one node;
// after `make_mesh` the first n_interior nodes are interior (boundary 0) and
// the rest, up to n_total, lie on the boundary (boundary 1). The three arrays
// come from the checked allocators and belong to the caller, who gives them
// back with free_dvector_lf / free_ivector_lf.
struct Mesh {
  double* x;
  double* y;
  int* boundary;
  int n_interior;
  int n_side;
  int n_total;
};

// Lays n nodes per side over [xmin, xmax] × [ymin, ymax]: node k = i·n + j of
// the nested loops (outer i drives x, inner j drives y) sits at
// (xmin + i·hx, ymin + j·hy), then `quickSort` on the boundary flags moves the
// interior nodes to the front. The resulting order within each class is the
// one that sort yields and fixes the order of every matrix and data file.
//
// n < 2 has no spacing: n = 1 gives the single boundary node (xmin, ymin), and
// n <= 0 gives an empty mesh (n_side and n_total 0, empty arrays). n·n must
// fit in an int (n <= 46340); that is not checked.
[[nodiscard]] Mesh make_mesh(double xmin, double xmax, double ymin, double ymax, int n);

// Sorts positions lo … hi (inclusive) of keys ascending, moving first[] and
// second[] with each key: a quicksort with the middle element as pivot, moved
// to hi, and scans that pass over keys equal to it. Not stable; the node order
// of the mesh depends on exactly these steps. Recursion depth grows with the
// length of uneven partitions (about n levels for an n × n mesh).
template <typename Key, typename A, typename B>
void quickSort(Key* keys, A* first, B* second, int lo, int hi) {
  const auto swap_entries = [&](int p, int q) {
    const Key k = keys[p];
    keys[p] = keys[q];
    keys[q] = k;
    const A a = first[p];
    first[p] = first[q];
    first[q] = a;
    const B b = second[p];
    second[p] = second[q];
    second[q] = b;
  };
  if (lo >= hi) return;
  if (hi == lo + 1) {
    if (keys[lo] > keys[hi]) swap_entries(lo, hi);
    return;
  }
  swap_entries((lo + hi) / 2, hi);
  const Key pivot = keys[hi];
  int i = lo;
  int j = hi;
  while (i < j) {
    while (keys[i] <= pivot && i < j) ++i;
    while (keys[j] >= pivot && i < j) --j;
    if (i < j) swap_entries(i, j);
  }
  swap_entries(j, hi);
  quickSort(keys, first, second, lo, i - 1);
  quickSort(keys, first, second, j + 1, hi);
}

// Writes count lines "%f %f %e\n" (x[k], y[k], value[k]) to the file `name`:
// first to a new file beside it, "name.<pid>.<k>.tmp", then renamed to
// `name`, so a reader sees the old file or the complete new one, never a
// part, and two writers never mix their lines. Temporaries of `name` left by
// processes that have ended are removed first. A symbolic link under `name`
// is replaced, not followed; a pipe, device, socket or directory there is
// refused and never opened. A file that is refused, or cannot be created,
// written, closed or renamed into place, is not fatal: the temporary is
// removed, `name` stays as it was, a five-line block naming it as passed is
// appended to "logs.txt" in the working directory, the name is recorded, and
// the function returns. The log is not followed through a symbolic link and
// must be a regular file; when it cannot be opened or written, one line on
// the standard error stream names the file and both reasons instead.
void save_gnu_solucion(const char* name, const double* x, const double* y, const double* value,
                       int count);

namespace adv {

// Writes the file `name` as save_gnu_solucion writes a data file (a
// temporary beside it renamed into place, links replaced and not followed,
// pipes and devices refused, failures logged to "logs.txt" and recorded),
// with the contents write(file, context) puts into the open temporary;
// write returns false (errno set) when a write failed.
void save_text_file(const char* name, bool (*write)(std::FILE* file, const void* context),
                    const void* context);

// The directory `name` for data files: created (0777 less the umask), or
// kept when a directory is there. A symbolic link, or anything but a
// directory, under that name is refused, and a directory that cannot be
// created fails; both are logged and recorded as a data file's failure is,
// and false is returned.
[[nodiscard]] bool make_data_directory(const char* name);

// The names save_gnu_solucion recorded since the last call, in the order of
// the failures, joined by ", " ("" when every file was written); forgets them.
[[nodiscard]] std::string take_unwritten_data_files();

}  // namespace adv
