// For the module's tests: the program, every data file of which is also
// written at full precision, as "<name>.full" with the lines "%a %a %a"
// (x, y, value), so the module's arrays can be held against the program's
// to the last bit. Linked with --wrap on the data-file writer.
#include <cstdio>
#include <string>

extern "C" void __real__Z17save_gnu_solucionPKcPKdS2_S2_i(const char* name, const double* x,
                                                          const double* y, const double* value,
                                                          int count);

extern "C" void __wrap__Z17save_gnu_solucionPKcPKdS2_S2_i(const char* name, const double* x,
                                                          const double* y, const double* value,
                                                          int count) {
  __real__Z17save_gnu_solucionPKcPKdS2_S2_i(name, x, y, value, count);
  std::FILE* file = std::fopen((std::string(name) + ".full").c_str(), "w");
  if (file == nullptr) return;
  for (int k = 0; k < count; ++k) std::fprintf(file, "%a %a %a\n", x[k], y[k], value[k]);
  std::fclose(file);
}
