/*
 * Writes states as VTK XML text: an unstructured grid for one state, and a collection that ties
 * state files to their times. save_vtu asks grid_cells whether the nodes form the regular grid and
 * passes fields and corners to write_vtu in a VtuContents. The writers carry a success flag that
 * stops output at the first failed write and is returned to save_text_file.
 */
#include "advection/vtk_output.h"

#include <cmath>
#include <cstdio>

namespace adv {

namespace {

constexpr int kVtkVertex = 1;
constexpr int kVtkQuad = 9;

struct VtuContents {
  const Mesh* mesh;
  // In the order of kFieldNames, each with one value per node; the arrays are borrowed, not owned.
  const double* fields[3];
  const std::vector<int>* corners;  // empty: vertex cells
};

// The first name also appears as the Scalars attribute in write_vtu, so the two must change
// together.
constexpr const char* kFieldNames[3] = {"numerical", "exact", "error"};

bool write_numbers(std::FILE* file, const double* values, int count) {
  bool written = true;
  for (int k = 0; k < count && written; ++k)
    written = std::fprintf(file, "%.17g\n", values[k]) >= 0;
  return written;
}

bool write_vtu(std::FILE* file, const void* context) {
  const VtuContents& c = *static_cast<const VtuContents*>(context);
  const Mesh& mesh = *c.mesh;
  const int N = mesh.n_total;
  const bool quads = !c.corners->empty();
  const int corners_per_cell = quads ? 4 : 1;
  // Four corner entries make one quad: a 3 × 3 grid has 9 points, 16 entries and 4 cells. Without
  // quads each node is its own cell.
  const long long cells = quads ? static_cast<long long>(c.corners->size()) / 4 : N;
  bool w = std::fprintf(file,
                        "<?xml version=\"1.0\"?>\n"
                        "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" "
                        "byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
                        "<UnstructuredGrid>\n"
                        "<Piece NumberOfPoints=\"%d\" NumberOfCells=\"%lld\">\n"
                        "<PointData Scalars=\"numerical\">\n",
                        N, cells) >= 0;
  for (int f = 0; f < 3 && w; ++f) {
    w = std::fprintf(file, "<DataArray type=\"Float64\" Name=\"%s\" format=\"ascii\">\n",
                     kFieldNames[f]) >= 0 &&
        write_numbers(file, c.fields[f], N) && std::fputs("</DataArray>\n", file) >= 0;
  }
  // VTK points have three coordinates, so the plane nodes are written with z = 0.
  w = w && std::fputs(
               "</PointData>\n<Points>\n"
               "<DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n",
               file) >= 0;
  for (int k = 0; k < N && w; ++k)
    w = std::fprintf(file, "%.17g %.17g 0\n", mesh.x[k], mesh.y[k]) >= 0;
  w = w && std::fputs(
               "</DataArray>\n</Points>\n<Cells>\n"
               "<DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n",
               file) >= 0;
  for (long long cell = 0; cell < cells && w; ++cell) {
    // A quad lists its four node indices; vertex cell k refers to point k.
    w = quads ? std::fprintf(file, "%d %d %d %d\n", (*c.corners)[4 * cell],
                             (*c.corners)[4 * cell + 1], (*c.corners)[4 * cell + 2],
                             (*c.corners)[4 * cell + 3]) >= 0
              : std::fprintf(file, "%lld\n", cell) >= 0;
  }
  w = w &&
      std::fputs("</DataArray>\n<DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n",
                 file) >= 0;
  // An offset is where a cell ends in the connectivity list: 4, 8, 12 for quads, 1, 2, 3 for
  // vertices.
  for (long long cell = 0; cell < cells && w; ++cell)
    w = std::fprintf(file, "%lld\n", (cell + 1) * corners_per_cell) >= 0;
  w = w && std::fputs("</DataArray>\n<DataArray type=\"UInt8\" Name=\"types\" format=\"ascii\">\n",
                      file) >= 0;
  for (long long cell = 0; cell < cells && w; ++cell)
    w = std::fprintf(file, "%d\n", quads ? kVtkQuad : kVtkVertex) >= 0;
  return w && std::fputs("</DataArray>\n</Cells>\n</Piece>\n</UnstructuredGrid>\n</VTKFile>\n",
                         file) >= 0;
}

// A file name in an XML attribute: the characters XML gives a meaning to escaped.
bool write_attribute(std::FILE* file, const std::string& text) {
  bool w = true;
  for (const char ch : text) {
    // A break inside the switch leaves just the switch, so a failed write ends the loop here.
    if (!w) break;
    // The attribute is written in double quotes, so an apostrophe needs no escape.
    switch (ch) {
      case '&': w = std::fputs("&amp;", file) >= 0; break;
      case '<': w = std::fputs("&lt;", file) >= 0; break;
      case '>': w = std::fputs("&gt;", file) >= 0; break;
      case '"': w = std::fputs("&quot;", file) >= 0; break;
      default: w = std::fputc(ch, file) != EOF;
    }
  }
  return w;
}

bool write_pvd(std::FILE* file, const void* context) {
  const std::vector<VtkState>& states = *static_cast<const std::vector<VtkState>*>(context);
  bool w = std::fputs(
               "<?xml version=\"1.0\"?>\n"
               "<VTKFile type=\"Collection\" version=\"0.1\">\n<Collection>\n",
               file) >= 0;
  for (const VtkState& s : states) {
    if (!w) break;
    w = std::fprintf(file, "<DataSet timestep=\"%.17g\" part=\"0\" file=\"", s.t) >= 0 &&
        write_attribute(file, s.file) && std::fputs("\"/>\n", file) >= 0;
  }
  return w && std::fputs("</Collection>\n</VTKFile>\n", file) >= 0;
}

}  // namespace

// Succeeds when the nodes, in whatever order, fill the n × n grid exactly once. corners is cleared
// first and filled after all checks, so a false return leaves it empty.
bool grid_cells(const Mesh& mesh, std::vector<int>* corners) {
  corners->clear();
  const int n = mesh.n_side;
  // The lower bound on n also keeps the spacing below from dividing by zero.
  if (n < 2 || mesh.n_total != n * n) return false;
  // Node k at (i·h, j·h), h = 1/(n-1), as make_mesh lays the grid.
  const double h = 1.0 / (n - 1);
  // Maps grid position i·n + j to the index of the node there, -1 while none is found.
  std::vector<int> at(static_cast<std::size_t>(mesh.n_total), -1);
  for (int k = 0; k < mesh.n_total; ++k) {
    const long i = std::lround(mesh.x[k] / h);
    const long j = std::lround(mesh.y[k] / h);
    // Rounding finds the nearest grid line, then the coordinate must equal it exactly. With n = 5
    // and h = 0.25, x = 0.5 gives i = 2 and passes; x = 0.51 also rounds to 2 but is refused, so
    // slightly moved nodes are not taken for the grid.
    if (i < 0 || j < 0 || i >= n || j >= n || mesh.x[k] != i * h || mesh.y[k] != j * h)
      return false;
    int& slot = at[static_cast<std::size_t>(i * n + j)];
    // A position taken twice is refused. With n² nodes and no repeats every slot is filled, so no
    // -1 can reach the corners below.
    if (slot >= 0) return false;
    slot = k;
  }
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = 0; j + 1 < n; ++j) {
      // The corners go round the cell counterclockwise, as a VTK quad needs; row order would make
      // its edges cross. For n = 3 the first cell reads slots 0, 3, 4, 1.
      const int corner[4] = {at[i * n + j], at[(i + 1) * n + j], at[(i + 1) * n + j + 1],
                             at[i * n + j + 1]};
      corners->insert(corners->end(), corner, corner + 4);
    }
  }
  return true;
}

void save_vtu(const char* name, const Mesh& mesh, const double* numerical, const double* exact,
              const double* error) {
  std::vector<int> corners;
  // Any other node set is still written, as separate points with the same three fields.
  if (!grid_cells(mesh, &corners)) corners.clear();
  const VtuContents contents{&mesh, {numerical, exact, error}, &corners};
  save_text_file(name, write_vtu, &contents);
}

void save_pvd(const char* name, const std::vector<VtkState>& states) {
  save_text_file(name, write_pvd, &states);
}

}  // namespace adv
