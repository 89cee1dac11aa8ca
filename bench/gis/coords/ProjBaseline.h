// What the coordinate benchmarks share: a seeded spread of points over a box,
// and PROJ's C API run over arrays of our points (the baseline).
#pragma once

#include "gis/core/GisDefsGeometry.h"

#include <proj.h>

#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace coords_bench {

/// `count` points spread over a box (degrees) by a generator started at
/// `seed`, in radians; with `heights` their heights spread over -500..2500 m,
/// else 0.
inline std::vector<TGIS_Point3D> SpreadPoints(int count, std::uint32_t seed, double west,
                                              double east, double south, double north,
                                              bool heights) {
  constexpr double deg = std::numbers::pi / 180;
  std::vector<TGIS_Point3D> points(count);
  std::uint32_t state = seed;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  for (TGIS_Point3D& p : points) {
    p.X = (west + (east - west) * next()) * deg;
    p.Y = (south + (north - south) * next()) * deg;
    p.Z = heights ? -500 + 3000 * next() : 0;
  }
  return points;
}

/// PROJ over arrays of our points: x, y (and z) strided through the records.
class ProjOperation {
public:
  explicit ProjOperation(const std::string& definition) {
    ctx_ = proj_context_create();
    pj_ = proj_create(ctx_, definition.c_str());
    if (!pj_) throw std::runtime_error("PROJ refused " + definition);
  }
  ~ProjOperation() {
    proj_destroy(pj_);
    proj_context_destroy(ctx_);
  }
  ProjOperation(const ProjOperation&) = delete;
  ProjOperation& operator=(const ProjOperation&) = delete;

  /// Transforms the points in place; the heights go through PROJ too with
  /// `heights`, else they are left alone.
  void Run(PJ_DIRECTION direction, std::vector<TGIS_Point3D>& points, bool heights = false) {
    const size_t stride = sizeof(TGIS_Point3D);
    proj_trans_generic(pj_, direction, &points[0].X, stride, points.size(), &points[0].Y, stride,
                       points.size(), heights ? &points[0].Z : nullptr, heights ? stride : 0,
                       heights ? points.size() : 0, nullptr, 0, 0);
  }

private:
  PJ_CONTEXT* ctx_ = nullptr;
  PJ* pj_ = nullptr;
};

} // namespace coords_bench
