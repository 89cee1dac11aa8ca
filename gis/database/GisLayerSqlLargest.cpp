// The SQL layers' largest shape on the map: the largest box the bound
// columns hold (one aggregate query) converted as the viewer converts boxes
// of that size across the layer, for the search window of a viewer that
// bends the layer's boxes.
#include "gis/database/GisLayerSql.h"

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

bool TGIS_LayerSqlAbstract::BoundColumns(std::string& table, std::array<std::string, 4>& columns) const {
  table = GeometryTableName();
  columns = {Command(47), Command(48), Command(49), Command(50)};
  return true;
}

bool TGIS_LayerSqlAbstract::LargestShapeOnMap(TGIS_Point& size, TGIS_Point& roundTrip) const {
  if (!sqlOnMap_.Known || !(sqlOnMap_.State == ViewerStepsState())) return false;
  size = sqlOnMap_.Local;
  roundTrip = sqlOnMap_.RoundTrip;
  return true;
}

namespace {

/// What one box of the largest size placed at a node of the layer's extent
/// gives on the map.
struct TSqlNodeBox {
  bool Shown = false;
  // The viewer cannot convert the box here, or the way to the map and back
  // moves its points too far: the cells around are not measured.
  bool Unknown = false;
  TGIS_Point Size{0, 0};
  // How far the way to the map and back moves a shown point of the box.
  TGIS_Point Moved{0, 0};
};

} // namespace

void TGIS_LayerSqlAbstract::KeepOutsizedApart(TLargestStored& stored, const std::string& table,
                                              const std::array<std::string, 4>& c) {
  // With k = 32: a row wider than twice the (k+1)-th widest, or taller than
  // twice the (k+1)-th tallest, is kept apart (at most 2k rows); the rest
  // are no larger than those twice. An engine that cannot tell keeps none.
  constexpr int k = 32;
  const std::string valid = " WHERE " + c[1] + ">=" + c[0] + " AND " + c[3] + ">=" + c[2];
  const std::string width = "(" + c[1] + "-" + c[0] + ")", height = "(" + c[3] + "-" + c[2] + ")";
  try {
    double limit[2] = {stored.Size.X, stored.Size.Y};
    for (int axis = 0; axis < 2; ++axis) {
      const std::string side = axis == 0 ? width : height;
      QueryOpen("SELECT " + side + " FROM " + table + valid + " ORDER BY 1 DESC LIMIT 1 OFFSET " +
                IntToStr(k));
      auto close = ScopeExit([this] { QueryClose(); });
      if (QueryEof()) return; // fewer rows than that: none apart
      const Variant value = QueryFieldByIndex(0);
      if (value.IsNull() || value.IsEmpty()) return;
      limit[axis] = std::min(limit[axis], 2 * value.AsDouble());
    }
    if (!(limit[0] < stored.Size.X || limit[1] < stored.Size.Y)) return;
    // The limits as the query's text has them: a row the query leaves is no
    // larger than that text's number.
    const std::string lx = GisFloatToStr(limit[0]), ly = GisFloatToStr(limit[1]);
    QueryOpen("SELECT " + c[0] + ", " + c[1] + ", " + c[2] + ", " + c[3] + " FROM " + table + valid +
              " AND (" + width + ">" + lx + " OR " + height + ">" + ly + ")");
    auto close = ScopeExit([this] { QueryClose(); });
    std::vector<TGIS_Extent> apart;
    for (; !QueryEof(); QueryNext()) {
      if (apart.size() >= std::size_t(2 * k)) return; // not the few: none apart
      apart.push_back({QueryFieldByIndex(0).AsDouble(), QueryFieldByIndex(2).AsDouble(),
                       QueryFieldByIndex(1).AsDouble(), QueryFieldByIndex(3).AsDouble()});
    }
    constexpr double kRounding = 1 + 1e-9;
    stored.Size = {std::min(stored.Size.X, std::max(limit[0], GisStrToFloat(lx)) * kRounding),
                   std::min(stored.Size.Y, std::max(limit[1], GisStrToFloat(ly)) * kRounding)};
    stored.Outsized = std::move(apart);
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
    stored.Outsized.clear();
  }
}

void TGIS_LayerSqlAbstract::CountSizeClasses(TLargestStored& stored, const std::string& table,
                                             const std::array<std::string, 4>& c) {
  static_assert(std::tuple_size_v<decltype(stored.ClassHolds)> == kSizeTiers);
  // A row belongs to a class when its width and height, as the database
  // computes them, are no larger than the class's numbers as a search's
  // text has them. A class whose rows all belong to a smaller class too
  // narrows no row that the smaller one leaves: its window is not made.
  std::array<std::string, kSizeTiers> within;
  TGIS_Point tier = stored.Size;
  for (int k = 0; k < kSizeTiers; ++k) {
    tier = {tier.X / 2, tier.Y / 2};
    within[k] = "(" + c[1] + "-" + c[0] + ")<=" + GisFloatToStr(tier.X) + " AND (" + c[3] + "-" + c[2] +
                ")<=" + GisFloatToStr(tier.Y);
  }
  std::string sql = "SELECT ";
  for (int k = 0; k < kSizeTiers; ++k) {
    const std::string band = k + 1 < kSizeTiers ? within[k] + " AND NOT (" + within[k + 1] + ")" : within[k];
    sql += std::string(k > 0 ? ", " : "") + "SUM(CASE WHEN " + band + " THEN 1 ELSE 0 END)";
  }
  sql += " FROM " + table + " WHERE " + c[1] + ">=" + c[0] + " AND " + c[3] + ">=" + c[2];
  try {
    QueryOpen(sql);
    auto close = ScopeExit([this] { QueryClose(); });
    if (QueryEof()) return;
    std::array<bool, kSizeTiers> holds{};
    for (int k = 0; k < kSizeTiers; ++k) {
      const Variant value = QueryFieldByIndex(k);
      if (value.IsNull() || value.IsEmpty()) return;
      holds[k] = value.AsDouble() > 0;
    }
    stored.ClassHolds = holds;
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
    // An engine that cannot tell: every class is taken.
  }
}

void TGIS_LayerSqlAbstract::MeasureLargestOnMap() {
  if (Viewer() == nullptr || ViewerKeepsLayerBoxes()) return;
  // Another program (or another layer on this connection) may have stored
  // a larger row, or moved one, since the measure: it is kept only while
  // the database says nothing changed. The layer's own query is closed
  // first: a read left open would show the database as it began.
  std::string stamp;
  // The measure before the change: where the rows measure the same again,
  // what was measured on the map from it stays.
  TLargestStored before;
  if (!largestStored_.NoColumns) {
    QueryClose();
    stamp = DbChangeStamp();
    if (largestStored_.Known && (stamp.empty() || stamp != largestStored_.Stamp))
      before = std::exchange(largestStored_, {});
  }
  if (!largestStored_.Known) {
    TLargestStored stored;
    stored.Known = true;
    stored.Stamp = stamp;
    std::string table;
    std::array<std::string, 4> c;
    if (!BoundColumns(table, c)) {
      stored.None = stored.NoColumns = true;
    } else {
      // The rows reserving a uid hold an empty box (a minimum above the
      // maximum): they are left out, as every window leaves them out.
      const std::string most = ExpandMacros("<#MAX#>"), least = ExpandMacros("<#MIN#>");
      const std::string sql = "SELECT " + most + "(" + c[1] + "-" + c[0] + "), " + most + "(" + c[3] +
                              "-" + c[2] + "), " + least + "(" + c[0] + "), " + least + "(" + c[2] +
                              "), " + most + "(" + c[1] + "), " + most + "(" + c[3] + "), " + least + "(" +
                              c[1] + "-" + c[0] + "), " + least + "(" + c[3] + "-" + c[2] + ") FROM " +
                              table + " WHERE " + c[1] + ">=" + c[0] + " AND " + c[3] + ">=" + c[2];
      try {
        QueryOpen(sql);
        auto close = ScopeExit([this] { QueryClose(); });
        double v[8] = {0, 0, 1, 1, -1, -1, 0, 0};
        bool rows = !QueryEof();
        for (int i = 0; rows && i < 8; ++i) {
          const Variant value = QueryFieldByIndex(i);
          if (value.IsNull() || value.IsEmpty())
            rows = false;
          else
            v[i] = value.AsDouble();
        }
        if (rows) {
          stored.Size = {v[0], v[1]};
          stored.Extent = {v[2], v[3], v[4], v[5]};
          stored.Smallest = {v[6], v[7]};
        }
      } catch (const data::EDataUnavailable&) {
        throw;
      } catch (const Exception&) {
        // A database that cannot tell: every search takes the whole layer.
        stored.None = true;
      }
      if (!stored.None && !GisIsEmptyExtent(stored.Extent)) {
        KeepOutsizedApart(stored, table, c);
        CountSizeClasses(stored, table, c);
      }
    }
    const bool same = before.Known && stored.None == before.None && GisIsSamePoint(stored.Size, before.Size) &&
                      GisIsSameExtent(stored.Extent, before.Extent) && GisIsSamePoint(stored.Smallest, before.Smallest) &&
                      stored.ClassHolds == before.ClassHolds && stored.Outsized.size() == before.Outsized.size() &&
                      std::equal(stored.Outsized.begin(), stored.Outsized.end(), before.Outsized.begin(),
                                 [](const TGIS_Extent& a, const TGIS_Extent& b) { return GisIsSameExtent(a, b); });
    largestStored_ = stored;
    // The size classes follow the stored rows: measured again.
    if (!same) sqlOnMap_.Known = false;
  }
  if (largestStored_.None) {
    sqlOnMap_.Known = false;
    sqlTiers_.clear();
    return;
  }
  // The shapes held in memory count as well (an edited shape may be larger
  // than every stored one).
  TGIS_Point box = largestStored_.Size;
  TGIS_Extent ext = largestStored_.Extent;
  for (int i = 0; i < ShapeCount(); ++i) {
    const TGIS_Extent r = ShapeAt(i)->GetExtentRaw();
    if (GisIsEmptyExtent(r)) continue;
    box = {std::max(box.X, r.XMax - r.XMin), std::max(box.Y, r.YMax - r.YMin)};
    ext = GisIsEmptyExtent(ext) ? r
                                : TGIS_Extent{std::min(ext.XMin, r.XMin), std::min(ext.YMin, r.YMin),
                                              std::max(ext.XMax, r.XMax), std::max(ext.YMax, r.YMax)};
  }
  const TGIS_ViewerStepsState state = ViewerStepsState();
  if (sqlOnMap_.Known && sqlOnMap_.State == state && sqlOnMap_.Box.X == box.X &&
      sqlOnMap_.Box.Y == box.Y && GisIsSameExtent(sqlOnMap_.Extent, ext)) {
    LocalBound();
    return;
  }
  sqlOnMap_ = {};
  sqlTiers_.clear();
  TSqlLargestOnMap now;
  if (!MeasureBoxOnMap(box, ext, now)) return;
  for (const TGIS_Extent& r : largestStored_.Outsized)
    now.OutsizedOnMap.push_back(ExtentToViewer(r));
  sqlOnMap_ = std::move(now);
  // Smaller boxes bend less: each size class of the stored rows (a half,
  // a quarter ... of the largest box) has a bound of its own, and a row of
  // that class is asked only for the window its own bound gives.
  if (!GisIsEmptyExtent(ext) && sqlOnMap_.Cells.size() > 0) {
    TGIS_Point tier = largestStored_.Size;
    for (int k = 0; k < kSizeTiers; ++k) {
      tier = {tier.X / 2, tier.Y / 2};
      // The class as the query's text has it: a row whose width and height
      // the database computes no larger than those numbers is no larger
      // than the box measured here.
      const double tx = GisStrToFloat(GisFloatToStr(tier.X)), ty = GisStrToFloat(GisFloatToStr(tier.Y));
      constexpr double kRounding = 1 + 1e-9;
      // A class narrower than the narrowest stored row, or lower than the
      // lowest, holds no row: its window would leave out nothing (nor would
      // a smaller class's).
      if (std::max(tier.X, tx) * kRounding < largestStored_.Smallest.X ||
          std::max(tier.Y, ty) * kRounding < largestStored_.Smallest.Y)
        break;
      if (!largestStored_.ClassHolds[std::size_t(k)]) continue;
      TSqlLargestOnMap m;
      // A class with unmeasured cells is left to the coarser windows.
      if (!MeasureBoxOnMap({std::max(tier.X, tx) * kRounding, std::max(tier.Y, ty) * kRounding}, ext, m) ||
          !m.Known || m.Cells.empty() || !m.UnmeasuredAreas.empty())
        break;
      m.Box = tier;
      sqlTiers_.push_back(std::move(m));
    }
  }
  LocalBound();
}

bool TGIS_LayerSqlAbstract::MeasureBoxOnMap(const TGIS_Point& box, const TGIS_Extent& ext,
                                            TSqlLargestOnMap& now) const {
  now = {};
  now.State = ViewerStepsState();
  now.Box = box;
  now.Extent = ext;
  if (!(std::isfinite(box.X) && std::isfinite(box.Y) && box.X >= 0 && box.Y >= 0)) return false;
  if (GisIsEmptyExtent(ext)) {
    // Nothing stored or held: no shape to hold.
    now.Known = true;
    return true;
  }
  // Boxes of the largest size centred on a grid of nodes over the extent
  // of the boxes: a box's size on the map changes smoothly with its place,
  // so between nodes it is bounded from the nodes around, with what it
  // changes by from one node to the next (a conversion that changes faster
  // than its samples tell, near a place it cannot show, is not bounded).
  // Boxes small against the grid are measured by their corners, middles
  // and centre; larger ones by the layer's ExtentToViewer, as the filter
  // measures each shape.
  const double spanX = ext.XMax - ext.XMin, spanY = ext.YMax - ext.YMin;
  const bool large = box.X > spanX / 64 || box.Y > spanY / 64;
  const int most = large ? 16 : 64;
  const auto intervals = [most](double span, double side) {
    if (span <= 0) return 1;
    const double n = side > 0 ? std::ceil(2 * span / side) : most;
    return int(std::clamp(n, 2.0, double(most)));
  };
  const int nx = intervals(spanX, box.X), ny = intervals(spanY, box.Y);
  const bool horizon = ViewerHasHorizon();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // A way to the map and back that moves a point by more than a step of
  // the grid tells nothing of where a window taken back lies there.
  const double stepX = spanX / nx, stepY = spanY / ny;
  std::vector<TSqlNodeBox> nodes(std::size_t(nx + 1) * std::size_t(ny + 1));
  const auto moveOf = [&](const TGIS_Point& p, const TGIS_Point& q, TSqlNodeBox& node) {
    TGIS_Point back;
    if (!PointFromViewerChecked(q, true, back)) return false;
    node.Moved = {std::max(node.Moved.X, std::fabs(back.X - p.X)), std::max(node.Moved.Y, std::fabs(back.Y - p.Y))};
    return std::isfinite(node.Moved.X + node.Moved.Y) && !(node.Moved.X > stepX && node.Moved.X > 0) &&
           !(node.Moved.Y > stepY && node.Moved.Y > 0);
  };
  // A node the viewer cannot measure leaves the cells around it unmeasured
  // (their rows are read by every search), not the whole layer.
  const auto measureNode = [&](const TGIS_Point& c, TSqlNodeBox& node) {
    const TGIS_Extent r{c.X - box.X / 2, c.Y - box.Y / 2, c.X + box.X / 2, c.Y + box.Y / 2};
    TGIS_Extent e = GisEmptyExtent();
    const TGIS_Point points[9] = {c,           {r.XMin, r.YMin}, {r.XMax, r.YMin},
                                  {r.XMax, r.YMax}, {r.XMin, r.YMax}, {c.X, r.YMin},
                                  {r.XMax, c.Y}, {c.X, r.YMax},     {r.XMin, c.Y}};
    for (const TGIS_Point& p : points) {
      TGIS_Point q;
      const TOnDisc on = PointToViewerOnDisc(p, q);
      if (on == TOnDisc::Refused) {
        if (horizon) continue;
        return false; // a place the viewer cannot convert: not bounded
      }
      if (!std::isfinite(q.X) || !std::isfinite(q.Y)) return false;
      // How far the way to the map and back moves a shown vertex.
      if (on == TOnDisc::Visible && !moveOf(p, q, node)) return false;
      if (large) continue;
      // The first point starts the box: growing the empty extent would
      // take in its own corners.
      if (GisIsEmptyExtent(e))
        e = {q.X, q.Y, q.X, q.Y};
      else
        GisGrowShapeBox(e, q);
    }
    if (large) e = ExtentToViewer(r);
    if (GisIsEmptyExtent(e)) return true;
    if (!std::isfinite(e.XMax - e.XMin) || !std::isfinite(e.YMax - e.YMin)) return false;
    node.Shown = true;
    node.Size = {e.XMax - e.XMin, e.YMax - e.YMin};
    return true;
  };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      TSqlNodeBox& node = nodes[std::size_t(j) * std::size_t(nx + 1) + std::size_t(i)];
      if (!measureNode({ext.XMin + spanX * i / nx, ext.YMin + spanY * j / ny}, node)) node = {.Unknown = true};
    }
  double top[2] = {0, 0};
  for (const TSqlNodeBox& n : nodes)
    if (n.Shown) top[0] = std::max(top[0], n.Size.X), top[1] = std::max(top[1], n.Size.Y);
  double bound[2] = {0, 0}, moved[2] = {0, 0};
  // A little more for the rounding of the converted points.
  const double pad = 1e-9 * std::max(spanX, spanY);
  now.Nx = nx;
  now.Ny = ny;
  now.Cells.assign(std::size_t(nx) * std::size_t(ny), TGIS_Point{0, 0});
  now.Unmeasured.assign(std::size_t(nx) * std::size_t(ny), 0);
  bool measured = false;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int i1 = std::min(i + 1, nx), j1 = std::min(j + 1, ny);
      const TSqlNodeBox* corner[4] = {
          &nodes[std::size_t(j) * std::size_t(nx + 1) + std::size_t(i)],
          &nodes[std::size_t(j) * std::size_t(nx + 1) + std::size_t(i1)],
          &nodes[std::size_t(j1) * std::size_t(nx + 1) + std::size_t(i)],
          &nodes[std::size_t(j1) * std::size_t(nx + 1) + std::size_t(i1)]};
      const std::size_t at = std::size_t(j) * std::size_t(nx) + std::size_t(i);
      bool unknown = false;
      for (const TSqlNodeBox* n : corner) unknown = unknown || n->Unknown;
      double cell[2] = {0, 0};
      for (int axis = 0; axis < 2 && !unknown; ++axis) {
        double hi = 0, lo = inf;
        bool hidden = false, shown = false;
        for (const TSqlNodeBox* n : corner) {
          if (!n->Shown) {
            hidden = true;
            continue;
          }
          shown = true;
          const double v = axis == 0 ? n->Size.X : n->Size.Y;
          hi = std::max(hi, v);
          lo = std::min(lo, v);
        }
        if (!shown) continue;
        // A box that leaves the shown half of the map shrinks there.
        if (hidden) {
          cell[axis] = 2 * hi;
          continue;
        }
        // A change between neighbours of more than half the largest size:
        // the samples do not tell the size between them.
        if (hi - lo > 0.5 * top[axis] && top[axis] > 0 && nx > 1 && ny > 1) {
          unknown = true;
          break;
        }
        cell[axis] = hi + (hi - lo);
      }
      if (unknown) {
        now.Unmeasured[at] = 1;
        continue;
      }
      measured = true;
      const TGIS_Point b{cell[0] * 1.05 + 1e-9 * top[0], cell[1] * 1.05 + 1e-9 * top[1]};
      now.Cells[at] = b;
      bound[0] = std::max(bound[0], b.X);
      bound[1] = std::max(bound[1], b.Y);
      for (const TSqlNodeBox* n : corner) moved[0] = std::max(moved[0], n->Moved.X), moved[1] = std::max(moved[1], n->Moved.Y);
    }
  // No cell measured: nothing is bounded.
  if (!measured) return false;
  // The places of the centres of the unmeasured cells' boxes, a run of
  // cells of a grid row at a time, a little widened for the rounding of
  // the database's sums.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx;) {
      if (!now.Unmeasured[std::size_t(j) * std::size_t(nx) + std::size_t(i)]) {
        ++i;
        continue;
      }
      int k = i;
      while (k < nx && now.Unmeasured[std::size_t(j) * std::size_t(nx) + std::size_t(k)]) ++k;
      now.UnmeasuredAreas.push_back({ext.XMin + spanX * i / nx - pad, ext.YMin + spanY * j / ny - pad,
                                     ext.XMin + spanX * k / nx + pad, ext.YMin + spanY * (j + 1) / ny + pad});
      i = k;
    }
  now.Size = {bound[0], bound[1]};
  now.RoundTrip = {2 * moved[0] + pad, 2 * moved[1] + pad};
  now.Known = true;
  return true;
}

TGIS_Extent TGIS_LayerSqlAbstract::CursorSearchWindow(const TGIS_Extent& search) const {
  const TGIS_Extent w = SearchWindow(search);
  if (GisIsWholeWorld(w) || GisIsEmptyExtent(sqlOnMap_.Extra) || !sqlOnMap_.Known ||
      !(sqlOnMap_.State == ViewerStepsState()))
    return w;
  const TGIS_Extent& x = sqlOnMap_.Extra;
  if (GisIsEmptyExtent(w)) return x;
  return {std::min(w.XMin, x.XMin), std::min(w.YMin, x.YMin), std::max(w.XMax, x.XMax),
          std::max(w.YMax, x.YMax)};
}

TGIS_Point TGIS_LayerSqlAbstract::CellsBound(const TSqlLargestOnMap& m, const TGIS_Extent& window) {
  if (m.Cells.empty() || GisIsWholeWorld(window)) return m.Size;
  // The centres of the boxes that meet the window.
  const TGIS_Extent r{window.XMin - m.Box.X / 2, window.YMin - m.Box.Y / 2, window.XMax + m.Box.X / 2,
                      window.YMax + m.Box.Y / 2};
  const double spanX = m.Extent.XMax - m.Extent.XMin, spanY = m.Extent.YMax - m.Extent.YMin;
  const auto range = [](double lo, double hi, double from, double span, int n, int& first, int& last) {
    if (span <= 0) {
      first = 0, last = n - 1;
      return;
    }
    const double a = std::floor((lo - from) / span * n), b = std::floor((hi - from) / span * n);
    first = int(std::clamp(a, 0.0, double(n - 1)));
    last = int(std::clamp(b, 0.0, double(n - 1)));
  };
  if (r.XMax < m.Extent.XMin || r.XMin > m.Extent.XMax || r.YMax < m.Extent.YMin ||
      r.YMin > m.Extent.YMax)
    return {0, 0};
  int i0, i1, j0, j1;
  range(r.XMin, r.XMax, m.Extent.XMin, spanX, m.Nx, i0, i1);
  range(r.YMin, r.YMax, m.Extent.YMin, spanY, m.Ny, j0, j1);
  TGIS_Point b{0, 0};
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      // An unmeasured cell's rows are read whatever the window.
      const std::size_t at = std::size_t(j) * std::size_t(m.Nx) + std::size_t(i);
      if (at < m.Unmeasured.size() && m.Unmeasured[at]) continue;
      const TGIS_Point& c = m.Cells[at];
      b = {std::max(b.X, c.X), std::max(b.Y, c.Y)};
    }
  return b;
}

void TGIS_LayerSqlAbstract::LocalBound() {
  // The bound over the whole layer gives a window that holds every shape
  // whose box on the map meets the search; the boxes that meet that window
  // are no larger than the cells they lie in give, and so on: each narrower
  // window holds them all again.
  TSqlLargestOnMap& m = sqlOnMap_;
  m.Local = m.Size;
  m.Extra = GisEmptyExtent();
  const TGIS_Extent c = CursorExtent();
  if (!m.Known || GisIsEmptyExtent(c) || GisIsWholeWorld(c)) return;
  // The search the query's window is asked for: the cursor's, widened by
  // what the style's pens draw beyond a shape.
  const TGIS_Extent e = PaintSearchExtent();
  // The outsized shapes whose boxes on the map come near the search (an
  // eighth of its size around it, for what a pen adds): their stored boxes
  // join the query's window, a little widened so that a box without width
  // or height meets it.
  const double ax = (e.XMax - e.XMin) / 8, ay = (e.YMax - e.YMin) / 8;
  const TGIS_Extent near{e.XMin - ax, e.YMin - ay, e.XMax + ax, e.YMax + ay};
  for (std::size_t i = 0; i < m.OutsizedOnMap.size() && i < largestStored_.Outsized.size(); ++i) {
    const TGIS_Extent& q = m.OutsizedOnMap[i];
    if (GisIsEmptyExtent(q) || q.XMax < near.XMin || q.XMin > near.XMax || q.YMax < near.YMin ||
        q.YMin > near.YMax)
      continue;
    const TGIS_Extent& r = largestStored_.Outsized[i];
    const double px = 1e-9 * std::max(1.0, std::fabs(r.XMin) + std::fabs(r.XMax)),
                 py = 1e-9 * std::max(1.0, std::fabs(r.YMin) + std::fabs(r.YMax));
    const TGIS_Extent g{r.XMin - px, r.YMin - py, r.XMax + px, r.YMax + py};
    m.Extra = GisIsEmptyExtent(m.Extra)
                  ? g
                  : TGIS_Extent{std::min(m.Extra.XMin, g.XMin), std::min(m.Extra.YMin, g.YMin),
                                std::max(m.Extra.XMax, g.XMax), std::max(m.Extra.YMax, g.YMax)};
  }
  const TGIS_Extent window = NarrowBound(m, e);
  // A row of a size class whose box on the map meets the search is a row
  // of the layer that does: its box meets that window, and its class's
  // cells that window reaches bound it.
  for (TSqlLargestOnMap& tier : sqlTiers_) {
    tier.Local = tier.Size;
    if (GisIsWholeWorld(window)) continue;
    const TGIS_Point b = CellsBound(tier, window);
    tier.Local = {std::min(tier.Local.X, b.X), std::min(tier.Local.Y, b.Y)};
  }
}

TGIS_Extent TGIS_LayerSqlAbstract::NarrowBound(TSqlLargestOnMap& m, const TGIS_Extent& e) const {
  TGIS_Extent window = GisWholeWorldExtent();
  for (int round = 0; round < 2; ++round) {
    window = SearchWindowFor(e, m.Local, m.RoundTrip);
    if (GisIsWholeWorld(window)) return window;
    // The last window is the cursor's own (the same view and bound, kept by
    // ExtentFromViewer): a bound narrowed again would make it anew.
    if (round == 1) break;
    const TGIS_Point b = CellsBound(m, window);
    m.Local = {std::min(m.Local.X, b.X), std::min(m.Local.Y, b.Y)};
  }
  return window;
}

std::string TGIS_LayerSqlAbstract::SizeTiersCondition(const TGIS_Extent& top) {
  std::string table;
  std::array<std::string, 4> c;
  if (!sqlOnMap_.Known || !(sqlOnMap_.State == ViewerStepsState()) || !BoundColumns(table, c))
    return {};
  if (GisIsWholeWorld(top) || GisIsEmptyExtent(top)) return {};
  const TGIS_Extent e = PaintSearchExtent();
  // A row no wider than a class's width and no taller than its height has
  // a box on the map no larger than that class's bound, so its box meets
  // the window that bound gives, or its box on the map misses the search:
  // the same argument as the whole layer's window, for fewer rows. A larger
  // row (an outsized one too) is left to the coarser windows.
  std::string text;
  TGIS_Extent last = top;
  TGIS_Point lastBound = sqlOnMap_.Local;
  for (const TSqlLargestOnMap& tier : sqlTiers_) {
    if (!(tier.State == sqlOnMap_.State)) break;
    // A class whose bound is not much below the last one's narrows the
    // window little for the cost of taking it back to the layer's units.
    if (tier.Local.X > 0.8 * lastBound.X && tier.Local.Y > 0.8 * lastBound.Y) continue;
    lastBound = tier.Local;
    const TGIS_Extent w = SqlWindow(SearchWindowFor(e, tier.Local, tier.RoundTrip));
    if (GisIsWholeWorld(w) || GisIsEmptyExtent(w)) break;
    // A window no narrower than the last one's leaves out nothing more.
    if (!(w.XMin > last.XMin || w.XMax < last.XMax || w.YMin > last.YMin || w.YMax < last.YMax)) continue;
    last = w;
    if (!text.empty()) text += " AND ";
    text += "((" + c[1] + "-" + c[0] + ")>" + GisFloatToStr(tier.Box.X) + " OR (" + c[3] + "-" + c[2] +
            ")>" + GisFloatToStr(tier.Box.Y) + " OR (" + c[1] + ">" + GisFloatToStr(w.XMin) + " AND " +
            c[0] + "<" + GisFloatToStr(w.XMax) + " AND " + c[3] + ">" + GisFloatToStr(w.YMin) + " AND " +
            c[2] + "<" + GisFloatToStr(w.YMax) + "))";
  }
  return text;
}

bool TGIS_LayerSqlAbstract::ReadsUnmeasuredAreas() const {
  return sqlOnMap_.Known && sqlOnMap_.State == ViewerStepsState() && !sqlOnMap_.UnmeasuredAreas.empty();
}

TGIS_Extent TGIS_LayerSqlAbstract::WithUnmeasuredAreas(const TGIS_Extent& window) const {
  if (GisIsWholeWorld(window) || !ReadsUnmeasuredAreas()) return window;
  // A row whose centre lies in an area is no larger than the box measured.
  TGIS_Extent r = window;
  const TGIS_Point& b = sqlOnMap_.Box;
  for (const TGIS_Extent& a : sqlOnMap_.UnmeasuredAreas) {
    const TGIS_Extent g{a.XMin - b.X / 2, a.YMin - b.Y / 2, a.XMax + b.X / 2, a.YMax + b.Y / 2};
    r = GisIsEmptyExtent(r) ? g
                            : TGIS_Extent{std::min(r.XMin, g.XMin), std::min(r.YMin, g.YMin),
                                          std::max(r.XMax, g.XMax), std::max(r.YMax, g.YMax)};
  }
  return r;
}

std::string TGIS_LayerSqlAbstract::WithSizeTiers(const std::string& condition, const TGIS_Extent& window) {
  std::string table;
  std::array<std::string, 4> c;
  const bool areas = !GisIsWholeWorld(window) && ReadsUnmeasuredAreas() && BoundColumns(table, c);
  const TGIS_Extent& measured = areas ? measuredWindow_ : window;
  std::string rows = GisIsEmptyExtent(measured) ? std::string() : SizeTiersCondition(measured);
  if (areas) {
    // The query's window holds the unmeasured cells' rows too: a row is
    // taken when its centre lies in one of them, or when it meets the
    // measured cells' window (and its size class's).
    std::string cells;
    for (const TGIS_Extent& a : sqlOnMap_.UnmeasuredAreas)
      cells += std::string(cells.empty() ? "" : " OR ") + "((" + c[0] + "+" + c[1] + ")>=" +
               GisFloatToStr(2 * a.XMin) + " AND (" + c[0] + "+" + c[1] + ")<=" + GisFloatToStr(2 * a.XMax) +
               " AND (" + c[2] + "+" + c[3] + ")>=" + GisFloatToStr(2 * a.YMin) + " AND (" + c[2] + "+" + c[3] +
               ")<=" + GisFloatToStr(2 * a.YMax) + ")";
    if (GisIsEmptyExtent(measured)) {
      rows = cells;
    } else {
      const std::string inside = c[1] + ">" + GisFloatToStr(measured.XMin) + " AND " + c[0] + "<" +
                                 GisFloatToStr(measured.XMax) + " AND " + c[3] + ">" + GisFloatToStr(measured.YMin) +
                                 " AND " + c[2] + "<" + GisFloatToStr(measured.YMax);
      rows = cells + " OR (" + inside + (rows.empty() ? "" : " AND " + rows) + ")";
    }
  }
  if (rows.empty()) return condition;
  if (areas) rows = "(" + rows + ")";
  return condition.empty() ? rows : "(" + condition + ") AND " + rows;
}
