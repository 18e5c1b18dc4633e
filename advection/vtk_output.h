// --vtk: states of a run as VTK XML unstructured-grid files (.vtu) and the
// collection (.pvd) that lists them with their times, so that a VTK reader
// opens the run as a time series.
//
// The nodes are the grid's points (z = 0) in mesh order. Where they form the
// n × n grid of the unit square, each grid square is a quadrilateral cell;
// otherwise each node is a vertex cell. Point fields "numerical", "exact" and
// "error" (exact − numerical), written as ASCII numbers in %.17g, which read
// back as the same doubles.
#pragma once

#include <string>
#include <vector>

#include "varios1/varios1.h"

namespace adv {

// The quadrilaterals of the grid the nodes form, four node indices each
// (counter-clockwise from the lower left), into *corners; false (and no
// cells) when the nodes are not the n_side × n_side grid of the unit square.
[[nodiscard]] bool grid_cells(const Mesh& mesh, std::vector<int>* corners);

// Writes one state as a .vtu file, as a data file is written (save_text_file).
void save_vtu(const char* name, const Mesh& mesh, const double* numerical, const double* exact,
              const double* error);

struct VtkState {
  double t;
  std::string file;  // relative to the .pvd
};

// Writes the collection of the states, one data set per time, in order.
void save_pvd(const char* name, const std::vector<VtkState>& states);

}  // namespace adv
