#include "libs/eigen/dense_eigen.h"

#include <dlfcn.h>

#include <mutex>

#include "varios1/allocation.h"

namespace adv {

namespace {

// LAPACK's Fortran entry point (all arguments by reference).
using Dgeev = void (*)(const char* jobvl, const char* jobvr, const int* n, double* a,
                       const int* lda, double* wr, double* wi, double* vl, const int* ldvl,
                       double* vr, const int* ldvr, double* work, const int* lwork, int* info,
                       unsigned long jobvl_length, unsigned long jobvr_length);

// The system LAPACK, loaded on the first call only: an optimised build of it
// starts its own threads and maps buffers when it is loaded, which a run
// that never asks for eigenvalues must not pay for (nor its memory limits).
Dgeev dgeev_entry() {
  static Dgeev entry = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen(kLapackLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) entry = reinterpret_cast<Dgeev>(dlsym(library, "dgeev_"));
  });
  return entry;
}

}  // namespace

bool lapack_available() { return dgeev_entry() != nullptr; }

int dense_eigenvalues(double* a, int m, double* re, double* im, double* vectors) {
  const Dgeev dgeev_ = dgeev_entry();
  if (dgeev_ == nullptr) return kNoLapack;
  const char no = 'N';
  const char job = vectors != nullptr ? 'V' : 'N';
  const int one = 1;
  const int ldvr = vectors != nullptr ? m : 1;
  double unused = 0.0;
  double* vr = vectors != nullptr ? vectors : &unused;
  int info = 0;

  // Workspace query, then the work itself.
  double best = 0.0;
  int query = -1;
  dgeev_(&no, &job, &m, a, &m, re, im, &unused, &one, vr, &ldvr, &best, &query, &info, 1, 1);
  if (info != 0) return info;
  const double wanted = best > 4.0 * m ? best : 4.0 * m;
  if (!(wanted < 2147483647.0)) return -1;
  const int lwork = static_cast<int>(wanted);
  double* work = make_dvector_lf(lwork, ALLOC_HERE);
  dgeev_(&no, &job, &m, a, &m, re, im, &unused, &one, vr, &ldvr, work, &lwork, &info, 1, 1);
  free_dvector_lf(work);
  return info;
}

}  // namespace adv
