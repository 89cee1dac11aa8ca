// A viewer whose projection's datum has an area of validity, over data
// inside, across and outside that area: the datum shifts what lies inside,
// takes what lies outside without the shift, and so draws, measures, labels
// and finds every shape where the same viewer on WGS 84 does, within the
// shift; and a viewer follows a change made in place to its projection's
// datum or to a layer's units as a fresh viewer would show it.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "tests/support/Oracles.h"
#include "tests/support/RunTool.h"

namespace {

constexpr double kDeg = M_PI / 180;

/// North American 1927 on Clarke 1866 (three shifts, 15..60°N, 135..60°W).
TGIS_Datum* GridDatum() {
  return GisDatumList().FindDatum("NAS-C");
}

/// A seven-parameter datum on Clarke 1866 with the same area.
TGIS_Datum* SevenParameterDatum() {
  static TGIS_Datum* d = [] {
    TGIS_Datum* r = GisDatumList().FindDatum("SKT-7AREA");
    if (r == nullptr)
      r = GisDatumList().AddDatum(gisDatumSevenParameter, "SKT-7AREA",
                                  "Seven parameters with an area", "CC",
                                  {-8, 160, 176, 0.2, -0.3, 0.4, 1.5e-6, 0, 0, 0});
    r->ValidityYMin = 15 * kDeg;
    r->ValidityYMax = 60 * kDeg;
    r->ValidityXMin = -135 * kDeg;
    r->ValidityXMax = -60 * kDeg;
    return r;
  }();
  return d;
}

/// The same shift as PROJ's +towgs84 (its rotations turn the other way).
std::string TowgsOf(const TGIS_Datum& d) {
  if (d.Kind == gisDatumThreeParameter)
    return "+towgs84=" + GisFloatToStr(d.DeltaX) + "," + GisFloatToStr(d.DeltaY) + "," +
           GisFloatToStr(d.DeltaZ);
  const double s = 206264.8062471;
  return "+towgs84=" + GisFloatToStr(d.DeltaX) + "," + GisFloatToStr(d.DeltaY) + "," +
         GisFloatToStr(d.DeltaZ) + "," + GisFloatToStr(-d.RotationX * s) + "," +
         GisFloatToStr(-d.RotationY * s) + "," + GisFloatToStr(-d.RotationZ * s) + "," +
         GisFloatToStr(d.Scale * 1e6);
}

struct TProjectionCase {
  const char* Code;  // this system's
  const char* Proj;  // PROJ's forward projection on the datum's ellipsoid ("" none)
  bool Angular;      // viewer units degrees
  double Tolerance;  // of a viewer coordinate against PROJ
  double Shift;      // how far the datum's shift may move a viewer coordinate
};

const TProjectionCase kProjections[] = {
    {"ORT", "+proj=ortho +lat_0=45 +lon_0=-100 +R_A", false, 2, 2000},
    {"LAM", "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96", false, 2, 2000},
    {"MER", "+proj=merc +lon_0=-96", false, 2, 2000},
    {"GED", "", true, 2e-5, 0.02},
};

std::unique_ptr<TGIS_ProjectionAbstract> MakeProjection(const char* code, TGIS_Datum* datum) {
  std::unique_ptr<TGIS_ProjectionAbstract> p = GisProjectionList().FindProjection(code)->Create();
  p->SetDatum(datum);
  TGIS_ProjectionSetUp s = p->Parameters();
  s.FalseEasting = 0;
  s.FalseNorthing = 0;
  const std::string c = code;
  if (c == "ORT") {
    s.CentralMeridian = -100 * kDeg;
    s.OriginLatitude = 45 * kDeg;
  } else if (c == "LAM") {
    s.CentralMeridian = -96 * kDeg;
    s.OriginLatitude = 23 * kDeg;
    s.StandardParallel1 = 33 * kDeg;
    s.StandardParallel2 = 45 * kDeg;
  } else if (c == "MER") {
    s.CentralMeridian = -96 * kDeg;
    s.OriginLatitude = 0;
  }
  p->SetUp(s);
  return p;
}

struct TAreaShape {
  const char* Name;
  std::vector<TGIS_Point> Ring; // degrees, WGS 84
};

// Inside the area, across its northern edge (60°N), and outside it (Alaska).
const TAreaShape kShapes[] = {
    {"inside", {{-105, 35}, {-105, 45}, {-95, 45}, {-95, 35}, {-105, 35}}},
    {"across", {{-110, 50}, {-110, 70}, {-90, 70}, {-90, 50}, {-110, 50}}},
    {"outside", {{-160, 62}, {-160, 70}, {-140, 70}, {-140, 62}, {-160, 62}}},
};

/// A viewer of 200 x 200 pixels in `code` on `datum` to which a layer in
/// degrees holding `shapes` (red areas, lime labels) is added.
struct TDatumViewer {
  TDatumViewer(const char* code, TGIS_Datum* datum, const std::vector<TAreaShape>& shapes,
               bool angular)
      : d(200, 200), projection(MakeProjection(code, datum)) {
    delete d.layer; // the fixture's own layer leaves the viewer
    d.viewer->Units().SetType(angular ? gisUnitsDegreeDecimal : gisUnitsMeter);
    d.viewer->SetProjection(projection.get());
    d.layer = new TDrawLayer();
    d.layer->SetName("data");
    d.layer->Units().SetType(gisUnitsDegreeDecimal);
    d.viewer->Add(d.layer);
    for (const TAreaShape& s : shapes)
      d.Add(gisShapeTypePolygon, {s.Ring});
    d.layer->RecalcExtent();
    d.viewer->RecalcExtent();
    d.Style().GetArea().SetColor(kRed);
    d.Style().GetArea().SetOutlineWidth(0);
    d.Style().GetLabel().SetValue("X");
    d.Style().GetLabel().SetColor(kLime);
    d.Style().GetLabel().SetPattern(bsSolid);
    d.Style().GetLabel().SetOutlineColor(kLime);
    d.Style().GetLabel().SetWidth(-8);
    d.Style().GetLabel().SetHeight(-6);
    d.Style().GetLabel().SetPosition(LabelPositionBit(gisLabelPositionMiddleCenter));
  }
  TDrawViewer d;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
};

/// Lon/lat lines of PROJ's answer.
std::vector<TGIS_Point> ReadPairs(const std::string& text) {
  std::vector<TGIS_Point> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string x, y;
    if (!(fields >> x >> y)) continue;
    out.push_back({x == "*" ? NAN : GisStrToFloat(x), y == "*" ? NAN : GisStrToFloat(y)});
  }
  return out;
}

/// The lines "x y 0" of `points`, for PROJ's standard input.
std::string ProjInput(const std::vector<TGIS_Point>& points) {
  std::string lines;
  for (const TGIS_Point& p : points)
    lines += GisFloatToStr(p.X) + " " + GisFloatToStr(p.Y) + " 0\n";
  return "printf '%s' '" + lines + "' | ";
}

/// `command` run once over all of `points`: one answer a point, or none
/// when PROJ answered a different number of lines.
std::vector<TGIS_Point> RunProj(const std::vector<TGIS_Point>& points, const std::string& command) {
  if (points.empty()) return {};
  std::vector<TGIS_Point> r = ReadPairs(sktest::RunTool(ProjInput(points) + command));
  if (r.size() != points.size()) r.clear();
  return r;
}

/// Where PROJ puts the WGS 84 `points` in a viewer on `datum`, for each of
/// kProjections: shifted into the datum inside its area, taken as they are
/// outside, then projected on the datum's ellipsoid (Clarke 1866). One run
/// of cs2cs for the datum and one of proj a projection: each start of
/// PROJ's tools reads its database anew, which on a busy machine costs far
/// more than the points. A point PROJ did not answer is NaN.
std::vector<std::vector<TGIS_Point>> ByProj(const TGIS_Datum& datum, const std::vector<TGIS_Point>& points) {
  std::vector<TGIS_Point> taken = points, inside;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double lon = points[i].X * kDeg, lat = points[i].Y * kDeg;
    if (lon >= datum.ValidityXMin && lon <= datum.ValidityXMax && lat >= datum.ValidityYMin &&
        lat <= datum.ValidityYMax) {
      inside.push_back(points[i]);
      at.push_back(i);
    }
  }
  const std::vector<TGIS_Point> shifted =
      RunProj(inside, "cs2cs -f %.10f +proj=longlat +datum=WGS84 +to +proj=longlat +ellps=clrk66 " +
                          TowgsOf(datum));
  for (std::size_t k = 0; k < at.size(); ++k)
    taken[at[k]] = shifted.empty() ? TGIS_Point{NAN, NAN} : shifted[k];
  std::vector<std::vector<TGIS_Point>> out;
  for (const TProjectionCase& c : kProjections) {
    if (*c.Proj == 0) {
      out.push_back(taken);
      continue;
    }
    std::vector<TGIS_Point> projected = RunProj(taken, "proj -f %.6f " + std::string(c.Proj) + " +ellps=clrk66");
    if (projected.empty()) projected.assign(taken.size(), TGIS_Point{NAN, NAN});
    out.push_back(projected);
  }
  return out;
}

TRect InkOf(TDrawViewer& d, COLORREF c) {
  return d.InkBox(c);
}

} // namespace

// The datum's area decides only whether a point is shifted: every shape is
// measured, drawn, labelled and found where the same viewer on WGS 84 has
// it (the shift is a few hundred metres), its vertices where PROJ puts them
// with the same shift inside the area and without it outside; a shape
// beyond the area is neither squeezed to the origin (geodetic radians read
// as metres) nor cut away as if it lay beyond a hemisphere's horizon.
TEST(GisShapeDatumArea, PointsBeyondTheDatumsAreaAreDrawnUnshiftedNotElsewhere) {
  const bool proj = sktest::OracleAvailable(sktest::HasTool("cs2cs") && sktest::HasTool("proj"),
                                            "PROJ's cs2cs and proj", "proj-bin");
  const struct {
    const char* Name;
    TGIS_Datum* Datum;
  } datums[] = {{"three shifts with an area", GridDatum()},
                {"seven parameters with an area", SevenParameterDatum()}};
  // Every vertex of kShapes, in order.
  std::vector<TGIS_Point> vertices;
  for (const TAreaShape& shape : kShapes)
    vertices.insert(vertices.end(), shape.Ring.begin(), shape.Ring.end());
  for (const auto& datum : datums) {
    ASSERT_NE(datum.Datum, nullptr);
    const std::vector<std::vector<TGIS_Point>> byProj =
        proj ? ByProj(*datum.Datum, vertices) : std::vector<std::vector<TGIS_Point>>{};
    for (std::size_t ci = 0; ci < std::size(kProjections); ++ci) {
      const TProjectionCase& c = kProjections[ci];
      std::size_t first = 0; // the shape's first vertex in `vertices`
      for (const TAreaShape& shape : kShapes) {
        const std::size_t from = first;
        first += shape.Ring.size();
        SCOPED_TRACE(std::string(datum.Name) + ", " + c.Code + ", " + shape.Name);
        TDatumViewer v(c.Code, datum.Datum, {shape}, c.Angular);
        TDatumViewer w(c.Code, GisDatumList().FindDatum("WGE"), {shape}, c.Angular);
        TGIS_Shape* s = v.d.layer->ShapeAt(0);
        TGIS_Shape* ws = w.d.layer->ShapeAt(0);
        // Extents: the layer's, the viewer's and the shape's.
        const TGIS_Extent pairs[][2] = {{v.d.layer->ProjectedExtent(), w.d.layer->ProjectedExtent()},
                                        {v.d.viewer->Extent(), w.d.viewer->Extent()},
                                        {s->GetExtent(), ws->GetExtent()}};
        for (const auto& e : pairs) {
          ASSERT_FALSE(GisIsEmptyExtent(e[0]));
          EXPECT_NEAR(e[0].XMin, e[1].XMin, c.Shift);
          EXPECT_NEAR(e[0].YMin, e[1].YMin, c.Shift);
          EXPECT_NEAR(e[0].XMax, e[1].XMax, c.Shift);
          EXPECT_NEAR(e[0].YMax, e[1].YMax, c.Shift);
        }
        // Every vertex where PROJ puts it.
        if (proj)
          for (std::size_t k = 0; k < shape.Ring.size(); ++k) {
            const TGIS_Point& p = shape.Ring[k];
            const TGIS_Point q = v.d.layer->PointToViewer(p);
            const TGIS_Point o = byProj[ci][from + k];
            SCOPED_TRACE(GisFloatToStr(p.X) + " " + GisFloatToStr(p.Y));
            ASSERT_TRUE(std::isfinite(o.X) && std::isfinite(o.Y)) << "PROJ answered";
            EXPECT_NEAR(q.X, o.X, c.Tolerance);
            EXPECT_NEAR(q.Y, o.Y, c.Tolerance);
          }
        // The same picture, the label at the same place.
        v.d.viewer->SetVisibleExtent(w.d.viewer->Extent());
        w.d.viewer->SetVisibleExtent(w.d.viewer->Extent());
        v.d.Render();
        w.d.Render();
        const TRect a = InkOf(v.d, kRed), b = InkOf(w.d, kRed);
        ASSERT_GT(w.d.Count(kRed), 100);
        EXPECT_NEAR(v.d.Count(kRed), w.d.Count(kRed), 0.03 * w.d.Count(kRed) + 20);
        EXPECT_NEAR(a.Left, b.Left, 1);
        EXPECT_NEAR(a.Top, b.Top, 1);
        EXPECT_NEAR(a.Right, b.Right, 1);
        EXPECT_NEAR(a.Bottom, b.Bottom, 1);
        v.d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { s->DrawLabel(); });
        w.d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { ws->DrawLabel(); });
        const TRect la = InkOf(v.d, kLime), lb = InkOf(w.d, kLime);
        ASSERT_GT(w.d.Count(kLime), 0);
        EXPECT_NEAR(la.Left, lb.Left, 1);
        EXPECT_NEAR(la.Top, lb.Top, 1);
        EXPECT_NEAR(la.Right, lb.Right, 1);
        EXPECT_NEAR(la.Bottom, lb.Bottom, 1);
        // Found where the WGS 84 viewer finds it.
        const TGIS_Point centre{(shape.Ring[0].X + shape.Ring[2].X) / 2,
                                (shape.Ring[0].Y + shape.Ring[2].Y) / 2};
        const TGIS_Point at = w.d.layer->PointToViewer(centre);
        const double precision = 2 / w.d.viewer->Zoom();
        EXPECT_EQ(v.d.viewer->Locate(at, precision, true) == s,
                  w.d.viewer->Locate(at, precision, true) == ws);
        // A mouse position goes back to the layer's point.
        const TGIS_Point back = v.d.layer->PointFromViewer(v.d.layer->PointToViewer(centre));
        EXPECT_NEAR(back.X, centre.X, 1e-6);
        EXPECT_NEAR(back.Y, centre.Y, 1e-6);
      }
    }
  }
}

// A layer whose own projection carries such a datum: its points outside the
// area are taken without the shift too, instead of failing the viewer's Add
// and every conversion of the layer.
TEST(GisShapeDatumArea, ALayerOnADatumWithAnAreaShowsItsDataBeyondIt) {
  for (TGIS_Datum* datum : {GridDatum(), SevenParameterDatum()}) {
    SCOPED_TRACE(datum->Code);
    std::unique_ptr<TGIS_ProjectionAbstract> layerGed = MakeProjection("GED", datum);
    TDatumViewer w("LAM", GisDatumList().FindDatum("WGE"), {kShapes[0], kShapes[2]}, false);
    TDrawViewer d(200, 200);
    delete d.layer;
    d.viewer->Units().SetType(gisUnitsMeter);
    d.viewer->SetProjection(w.projection.get());
    d.layer = new TDrawLayer();
    d.layer->SetName("data");
    d.layer->Units().SetType(gisUnitsDegreeDecimal);
    d.layer->SetProjection(layerGed.get());
    ASSERT_NO_THROW(d.viewer->Add(d.layer));
    ASSERT_NO_THROW(d.Add(gisShapeTypePolygon, {kShapes[0].Ring}));
    ASSERT_NO_THROW(d.Add(gisShapeTypePolygon, {kShapes[2].Ring}));
    const TGIS_Extent e = d.viewer->Extent(), we = w.d.viewer->Extent();
    EXPECT_NEAR(e.XMin, we.XMin, 2000);
    EXPECT_NEAR(e.YMin, we.YMin, 2000);
    EXPECT_NEAR(e.XMax, we.XMax, 2000);
    EXPECT_NEAR(e.YMax, we.YMax, 2000);
    for (const TGIS_Point& p : kShapes[2].Ring) {
      const TGIS_Point q = d.layer->PointToViewer(p), wq = w.d.layer->PointToViewer(p);
      EXPECT_EQ(q.X, wq.X);
      EXPECT_EQ(q.Y, wq.Y);
      const TGIS_Point back = d.layer->PointFromViewer(q);
      EXPECT_NEAR(back.X, p.X, 1e-6);
      EXPECT_NEAR(back.Y, p.Y, 1e-6);
    }
  }
}

namespace {

/// A viewer of 200 x 200 pixels in `code` on `datum` showing a layer opened
/// as a user opens one: the layer holds its shapes (red areas) in `units`
/// before the viewer's Add, which then computes the full extent.
struct TOpenedViewer {
  TOpenedViewer(const char* code, TGIS_Datum* datum, TGIS_UnitsType units, bool angular)
      : d(200, 200), projection(MakeProjection(code, datum)) {
    delete d.layer; // the fixture's own layer leaves the viewer
    d.viewer->Units().SetType(angular ? gisUnitsDegreeDecimal : gisUnitsMeter);
    d.viewer->SetProjection(projection.get());
    d.layer = new TDrawLayer();
    d.layer->SetName("data");
    d.layer->Units().SetType(units);
    d.layer->Open();
    for (const TAreaShape& s : kShapes)
      d.Add(gisShapeTypePolygon, {s.Ring});
    d.layer->RecalcExtent();
    d.Style().GetArea().SetColor(kRed);
    d.Style().GetArea().SetOutlineWidth(0);
    d.viewer->Add(d.layer);
    d.viewer->SetVisibleExtent(d.viewer->Extent());
  }
  TDrawViewer d;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
};

} // namespace

// A change made in place to the viewer projection's datum or to a layer's
// units after a paint is followed at the next paint: the extent and the
// picture are those of a fresh viewer set up so from the start.
TEST(GisShapeDatumArea, AViewerFollowsAChangeOfItsDatumOrALayersUnitsMadeInPlace) {
  for (const TProjectionCase& c : kProjections) {
    for (const bool datum : {true, false}) {
      SCOPED_TRACE(std::string(c.Code) + (datum ? ": datum" : ": units"));
      TOpenedViewer fresh(c.Code, GridDatum(), gisUnitsDegreeDecimal, c.Angular);
      TOpenedViewer v(c.Code, datum ? GisDatumList().FindDatum("WGE") : GridDatum(),
                      datum ? gisUnitsDegreeDecimal : gisUnitsGrad, c.Angular);
      v.d.Render();
      if (datum)
        v.d.viewer->Projection()->SetDatum(GridDatum());
      else
        v.d.layer->Units().SetType(gisUnitsDegreeDecimal);
      v.d.viewer->SetVisibleExtent(v.d.viewer->Extent()); // the user's full extent
      v.d.Render();
      fresh.d.Render();
      const TGIS_Extent e = v.d.viewer->Extent(), fe = fresh.d.viewer->Extent();
      const double tolerance = c.Angular ? 1e-9 : 1e-3;
      EXPECT_NEAR(e.XMin, fe.XMin, tolerance);
      EXPECT_NEAR(e.YMin, fe.YMin, tolerance);
      EXPECT_NEAR(e.XMax, fe.XMax, tolerance);
      EXPECT_NEAR(e.YMax, fe.YMax, tolerance);
      ASSERT_GT(fresh.d.Count(kRed), 1000);
      int differ = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
          differ += v.d.Pixel(x, y) != fresh.d.Pixel(x, y);
      EXPECT_EQ(differ, 0);
    }
  }
}
