// What a search, a Locate and a paint meet over shapefiles in degrees is
// the same whether the layers keep an R-tree or not, in viewers with and
// without a projection: Mercator, Lambert, orthographic with the pole in
// view, Mercator across the antimeridian and Mercator on North American
// 1927 at the border of its area. The layers hold a world-wide grid and
// small shapes just inside and just outside the edges of each view (where
// a projection bends them), views zoomed in tight (tens of metres) and to
// tens of kilometres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FormatsTestSupport.h"
#include "ProjectedViewerSupport.h"
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "gis/formats/GisFormatsLayers.h"
#include "ErrorText.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/vector/GisShapeDraw.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/graphics/Bitmap.h"
#include "tests/gis/viewer/GdiTarget.h"
#include "tests/gis/viewer/ViewerTestSupport.h"

namespace {

struct TIndexViewer {
  const char* Name;
  const char* Code;  // "" for a viewer without a projection (in degrees)
  const char* Datum; // the viewer projection's datum
  TGIS_Point Centre; // of the projection, degrees
  std::vector<TGIS_Point> Spots; // view centres, degrees
};

const std::vector<TIndexViewer>& IndexViewers() {
  static const std::vector<TIndexViewer> viewers = {
      {"none", "", "", {0, 0}, {{10, 45}, {179.9999, 0}}},
      // The top of the map, where Mercator clamps what lies nearer the pole.
      {"Mercator", "MER", "WGE", {10, 45}, {{10, 45}, {40, 70}, {95.5, 89.9}}},
      {"Lambert", "LAM", "WGE", {-100, 45}, {{-100, 45}, {-60, 70}}},
      {"orthographic over the pole", "ORT", "WGE", {0, 90}, {{0, 90}, {45, 80}}},
      {"Mercator across the antimeridian", "MER", "WGE", {180, 0}, {{180, 10}, {-179.99, -20}}},
      // North American 1927 shifts inside 15..60°N, 135..60°W only.
      {"Mercator on NAD 27", "MER", "NAS-C", {-125, 50}, {{-135, 55}, {-125, 60}}},
  };
  return viewers;
}

std::unique_ptr<TGIS_ProjectionAbstract> IndexProjection(const TIndexViewer& v) {
  return fmttest::CentredProjection(v.Code, v.Datum, v.Centre);
}

/// Half the sides of the views: tens of metres and tens of kilometres (in
/// degrees for the viewer without a projection).
double HalfSide(const TIndexViewer& v, bool tight) {
  return *v.Code == 0 ? (tight ? 3e-4 : 0.4) : (tight ? 30 : 40000);
}

/// A layer in degrees in a viewer, for turning places into views and back.
struct TScratchViewer {
  explicit TScratchViewer(const TIndexViewer& v) : viewer(nullptr) {
    viewer.SetBounds(0, 0, 200, 200);
    if (*v.Code != 0) {
      projection = IndexProjection(v);
      viewer.Units().SetType(gisUnitsMeter);
      viewer.SetProjection(projection.get());
    } else {
      viewer.Units().SetType(gisUnitsDegreeDecimal);
    }
    layer = new TGIS_LayerVector();
    layer->SetName("scratch");
    layer->Units().SetType(gisUnitsDegreeDecimal);
    layer->Open();
    viewer.Add(layer);
  }
  TGIS_Viewer viewer;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  TGIS_LayerVector* layer = nullptr;
};

/// The views of a viewer: around each spot, tight and wide.
std::vector<TGIS_Extent> ViewsOf(const TIndexViewer& v) {
  TScratchViewer s(v);
  std::vector<TGIS_Extent> views;
  for (const TGIS_Point& spot : v.Spots)
    for (const bool tight : {true, false}) {
      const TGIS_Point c = s.layer->PointToViewer(spot);
      const double h = HalfSide(v, tight);
      views.push_back({c.X - h, c.Y - h, c.X + h, c.Y + h});
    }
  return views;
}

bool Finite(const TGIS_Point& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

/// The three layers' shapes in degrees: a grid over the world (lines and
/// polygons a degree across, a row a tenth of a degree high and a ring of
/// small shapes by each pole) and, for every view of every viewer, small
/// shapes along its edges, a hundredth of its side inside and outside.
std::vector<std::vector<TGIS_Point>> ShapesOf(TGIS_ShapeType type) {
  std::vector<std::vector<TGIS_Point>> shapes;
  const auto add = [&](const TGIS_Point& p, double dx, double dy) {
    if (type == gisShapeTypePoint)
      shapes.push_back({p});
    else if (type == gisShapeTypeArc)
      shapes.push_back({p, {p.X + dx, p.Y + dy}});
    else
      shapes.push_back({p, {p.X, p.Y + dy}, {p.X + dx, p.Y + dy}, {p.X + dx, p.Y}, p});
  };
  for (double x = -175; x < 180; x += 10) {
    for (double y = -85; y < 90; y += 10)
      add({x, y}, 1, 1);
    add({x, 89.8}, 1, 0.1);
    add({x, -89.9}, 1, 0.1);
  }
  // A ring ten metres from each pole.
  for (double x = -180; x < 180; x += 15)
    for (const double y : {89.9999, -89.9999})
      add({x, y}, 1e-6, 1e-6);
  for (const TIndexViewer& v : IndexViewers()) {
    TScratchViewer s(v);
    for (const TGIS_Extent& e : ViewsOf(v)) {
      const double side = e.XMax - e.XMin, small = side / 1000;
      for (const double inset : {0.01, -0.01})
        for (int k = 0; k <= 12; ++k) {
          const double t = k / 12.0;
          const TGIS_Point along[4] = {{e.XMin + side * t, e.YMin + side * inset},
                                       {e.XMax - side * inset, e.YMin + side * t},
                                       {e.XMin + side * t, e.YMax - side * inset},
                                       {e.XMin + side * inset, e.YMin + side * t}};
          for (const TGIS_Point& q : along) {
            const TGIS_Point p = s.layer->PointFromViewer(q);
            const TGIS_Point n = s.layer->PointFromViewer({q.X + small, q.Y + small});
            if (!Finite(p) || !Finite(n) || std::fabs(p.X) > 180 || std::fabs(p.Y) > 90) continue;
            // A step no larger than the view's thousandth, across the
            // antimeridian none.
            const double dx = std::fabs(n.X - p.X) < 1 ? n.X - p.X : 1e-6;
            add(p, dx == 0 ? 1e-9 : dx, n.Y - p.Y == 0 ? 1e-9 : n.Y - p.Y);
          }
        }
    }
  }
  return shapes;
}

struct TIndexLayers {
  std::string Point, Arc, Polygon;
};

/// The three layers written as shapefiles into `dir`.
TIndexLayers WriteLayers(const sktest::TTempDir& dir) {
  TIndexLayers files{dir / "points.shp", dir / "lines.shp",
                     dir / "polygons.shp"};
  for (const auto& [type, path] :
       {std::pair{gisShapeTypePoint, files.Point}, std::pair{gisShapeTypeArc, files.Arc},
        std::pair{gisShapeTypePolygon, files.Polygon}}) {
    TGIS_LayerVector source;
    source.SetName("source");
    source.Units().SetType(gisUnitsDegreeDecimal);
    source.Open();
    for (const auto& points : ShapesOf(type)) {
      TGIS_Shape* shape = source.CreateShape(type);
      shape->AddPart();
      for (const TGIS_Point& p : points)
        shape->AddPoint(p);
    }
    source.RecalcExtent();
    TGIS_LayerSHP copy;
    copy.SetPath(path);
    EXPECT_EQ(fmttest::ErrorText([&] {
                copy.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
              }),
              "");
  }
  return files;
}

// The pixels of a 120 x 120 rendering of the viewer at an extent.
std::vector<std::uint8_t> PaintedPixels(TViewerForm& form, const TGIS_Extent& e) {
  form.viewer->SetVisibleExtent(e);
  TViewerForm::Pump();
  TBitmap bitmap(120, 120, pf24bit);
  form.viewer->RenderToBitmap(&bitmap);
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < 120; ++y)
    pixels.insert(pixels.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * 120);
  return pixels;
}

/// A viewer of the three layers as the factory opens them, with the R-tree
/// or without.
struct TIndexForm {
  TIndexForm(const TIndexViewer& v, const TIndexLayers& files, bool indexed) : form(120, 120) {
    form.viewer->SetUseRTree(indexed);
    form.viewer->SetBigExtentMargin(0);
    if (*v.Code != 0) {
      projection = IndexProjection(v);
      form.viewer->Units().SetType(gisUnitsMeter);
      form.viewer->SetProjection(projection.get());
    } else {
      form.viewer->Units().SetType(gisUnitsDegreeDecimal);
    }
    const std::pair<const std::string*, COLORREF> made[] = {
        {&files.Point, RGB(255, 0, 0)}, {&files.Arc, RGB(0, 160, 0)},
        {&files.Polygon, RGB(0, 0, 255)}};
    for (const auto& [path, colour] : made) {
      std::unique_ptr<TGIS_LayerAbstract> opened = GisCreateLayer(*path, *path);
      auto* layer = dynamic_cast<TGIS_LayerVector*>(opened.get());
      if (layer == nullptr) return;
      opened.release();
      layer->Units().SetType(gisUnitsDegreeDecimal);
      form.viewer->Add(layer);
      // One colour for all a layer draws: the tree hands its shapes out in
      // another order than the scan.
      TGIS_ParamsSectionVector& style = layer->GetParamsSection();
      for (TGIS_ParamsFeature* feature :
           {static_cast<TGIS_ParamsFeature*>(&style.GetLine()),
            static_cast<TGIS_ParamsFeature*>(&style.GetArea()),
            static_cast<TGIS_ParamsFeature*>(&style.GetMarker())}) {
        feature->SetColor(colour);
        feature->SetOutlineColor(colour);
      }
      layers.push_back(layer);
    }
  }
  /// What a search of `e` meets, layer by layer.
  std::vector<std::set<int>> Found(const TGIS_Extent& e) {
    std::vector<std::set<int>> found;
    for (TGIS_LayerVector* layer : layers) {
      found.emplace_back();
      for (TGIS_Shape* s = layer->FindFirst(e); s != nullptr; s = layer->FindNext())
        found.back().insert(s->Uid());
    }
    return found;
  }
  /// What Locate finds at `p`: its layer, UID and distance.
  struct TLocated {
    std::string Layer;
    int Uid = -1;
    double Distance = -1;
  };
  TLocated Located(const TGIS_Point& p, double precision) {
    auto* shape = dynamic_cast<TGIS_Shape*>(form.viewer->Locate(p, precision, true));
    if (shape == nullptr) return {};
    return {shape->Layer()->Name(), shape->Uid(), shape->Distance(p, precision)};
  }
  std::vector<std::uint8_t> Painted(const TGIS_Extent& e) { return PaintedPixels(form, e); }
  TViewerForm form;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  std::vector<TGIS_LayerVector*> layers;
};

} // namespace

// Searches of each view and of the viewer's whole extent, Locate at the
// view's middle and its small shapes, and the painted view: the layers with
// an R-tree meet what those without meet.
TEST(ViewerIndexProjected, TheIndexMeetsWhatTheFullScanMeets) {
  GisFormatsRegisterLayers();
  sktest::TTempDir dir("index-projected");
  const TIndexLayers files = WriteLayers(dir);
  for (const TIndexViewer& v : IndexViewers()) {
    SCOPED_TRACE(v.Name);
    TIndexForm indexed(v, files, true), scanned(v, files, false);
    ASSERT_EQ(indexed.layers.size(), 3u);
    ASSERT_EQ(scanned.layers.size(), 3u);
    for (TGIS_LayerVector* layer : indexed.layers)
      ASSERT_TRUE(layer->IsIndexed());
    for (TGIS_LayerVector* layer : scanned.layers)
      ASSERT_FALSE(layer->IsIndexed());
    std::vector<TGIS_Extent> views = ViewsOf(v);
    views.push_back(indexed.form.viewer->Extent());
    for (const TGIS_Extent& e : views) {
      SCOPED_TRACE(FloatToStr(e.XMin) + " " + FloatToStr(e.YMin) + " " + FloatToStr(e.XMax) +
                   " " + FloatToStr(e.YMax));
      const std::vector<std::set<int>> want = scanned.Found(e);
      EXPECT_EQ(indexed.Found(e), want);
      std::size_t small = 0;
      for (const auto& s : want)
        small += s.size();
      // Each layer has its shapes inside the edges (the whole extent meets
      // the grid).
      EXPECT_GT(small, 3u * 12);
      const double side = e.XMax - e.XMin;
      const TGIS_Point at[] = {{(e.XMin + e.XMax) / 2, (e.YMin + e.YMax) / 2},
                               {e.XMin + side * 0.01, e.YMin + side / 2},
                               {e.XMax - side * 0.01, e.YMin + side / 2},
                               {e.XMin + side / 2, e.YMax - side * 0.01},
                               {e.XMin + side / 2, e.YMin + side * 0.01}};
      indexed.form.viewer->SetVisibleExtent(e);
      scanned.form.viewer->SetVisibleExtent(e);
      // Shapes at the same distance (polygons holding the point) tie: the
      // tree hands them out in another order than the scan.
      for (const TGIS_Point& p : at) {
        const TIndexForm::TLocated got = indexed.Located(p, side / 200),
                                   want = scanned.Located(p, side / 200);
        EXPECT_EQ(got.Uid < 0, want.Uid < 0);
        if (got.Layer != want.Layer || got.Uid != want.Uid) {
          EXPECT_NEAR(got.Distance, want.Distance, side * 1e-9);
        }
      }
      EXPECT_TRUE(indexed.Painted(e) == scanned.Painted(e));
    }
  }
}

namespace {

/// A shape of a generated layer, in the layer's units.
struct TDrawnShape {
  TGIS_ShapeType Type;
  std::vector<TGIS_Point> Points;
};

/// A generated layer: in degrees, or in metres of a transverse Mercator
/// zone of its own (central meridian 15°E) as a UTM shapefile is.
struct TDrawnLayer {
  const char* Name;
  bool Zone;
  std::vector<TDrawnShape> Shapes;
};

std::vector<TDrawnLayer> DrawnLayers() {
  const auto arc = [](std::vector<TGIS_Point> p) { return TDrawnShape{gisShapeTypeArc, p}; };
  const auto ring = [](std::vector<TGIS_Point> p) {
    p.push_back(p.front());
    return TDrawnShape{gisShapeTypePolygon, p};
  };
  const auto point = [](TGIS_Point p) { return TDrawnShape{gisShapeTypePoint, {p}}; };
  TDrawnLayer degrees{"degrees", false, {}}, zone{"zone", true, {}};
  // Lines with edges thousands of kilometres long, near the poles and
  // across the antimeridian; polygons a quarter of the world across, a cap
  // round the pole and one across the antimeridian; points between them.
  for (const auto& s :
       {arc({{-30, 40}, {30, 50}}), arc({{-100, 60}, {-60, 62}, {-20, 58}}),
        arc({{10, 70}, {100, 75}, {170, 72}}), arc({{0, 84}, {90, 85}, {180, 86}, {-90, 85}}),
        arc({{170, -10}, {-170, 10}}), arc({{-120, -40}, {-80, 10}, {-40, -30}}),
        arc({{40, 10}, {41, 45}, {-5, 60}}), ring({{-60, -30}, {-60, 60}, {60, 60}, {60, -30}}),
        ring({{0, 75}, {90, 75}, {180, 75}, {-90, 75}}),
        ring({{150, -20}, {150, 20}, {-150, 20}, {-150, -20}}),
        ring({{-170, -80}, {-10, -70}, {170, -80}}),
        // Along a parallel and a meridian: boxes without height or width.
        arc({{-40, 50}, {40, 50}}), arc({{-150, 80}, {-30, 80}, {90, 80}}), arc({{20, -60}, {20, 60}}),
        point({5, 45}), point({-100, 61}),
        point({100, 80}), point({179.5, 0}), point({20, -75})})
    degrees.Shapes.push_back(s);
  // Lines with 100 km edges and polygons 100 to 300 km across, in the
  // zone's metres (false easting 500 km, false northing 1000 km).
  for (int k = 0; k < 4; ++k) {
    const double y = 5.9e6 + 3e5 * k;
    std::vector<TGIS_Point> line;
    for (int i = 0; i <= 6; ++i)
      line.push_back({1e5 + 1e5 * i + 1e4 * k, y + 2.5e4 * i});
    zone.Shapes.push_back(arc(line));
    zone.Shapes.push_back(arc({{8e5 - 2e4 * k, y - 1e5}, {8.2e5 - 2e4 * k, y + 2e5}}));
    zone.Shapes.push_back(ring({{2e5 + 2e5 * k, y - 1.5e5}, {2e5 + 2e5 * k, y - 5e4},
                                {3e5 + 2e5 * k + 1e5 * (k % 2), y - 5e4},
                                {3e5 + 2e5 * k, y - 1.5e5}}));
    zone.Shapes.push_back(point({4.5e5 + 5e4 * k, y + 1e5}));
    // 100 km edges along the grid's axes, drawn bent by any other viewer.
    zone.Shapes.push_back(arc({{-2e5, y + 1.2e5}, {-1e5, y + 1.2e5}, {0, y + 1.2e5}, {1e5, y + 1.2e5}}));
    zone.Shapes.push_back(arc({{1.5e5 + 3e5 * k, y - 1e5}, {1.5e5 + 3e5 * k, y}}));
  }
  return {degrees, zone};
}

/// A viewer of the issue: its projection (none: in the layer's units)
/// about a centre, and a rotation.
struct TDrawnViewer {
  const char* Name;
  const char* Code;
  TGIS_Point Centre;
  double Rotation; // radians
};

const TDrawnViewer kDrawnViewers[] = {
    {"none", "", {0, 0}, 0},
    {"none, rotated", "", {0, 0}, 0.5},
    {"Mercator", "MER", {0, 0}, 0},
    {"Mercator, rotated", "MER", {0, 0}, -0.7},
    {"Lambert", "LAM", {10, 50}, 0},
    {"transverse Mercator on 15°E", "TMR", {15, 0}, 0},
    {"transverse Mercator on 40°E", "TMR", {40, 0}, 0},
    {"orthographic over the pole", "ORT", {0, 90}, 0},
    {"orthographic over Europe", "ORT", {15, 50}, 0},
    {"polar stereographic", "POL", {0, 90}, 0},
};

std::unique_ptr<TGIS_ProjectionAbstract> ZoneProjection() {
  return fmttest::CentredProjection("TMR", "WGE", {15, 0});
}

/// Where a generated shape went: its file (one a shape type) and UID.
struct TWrittenShape {
  std::size_t File = 0;
  int Uid = 0;
};

/// The generated layer written as shapefiles into `dir`, one a shape type
/// (points, lines, polygons); where each of its shapes went in `written`.
std::vector<std::string> WriteDrawnLayer(const sktest::TTempDir& dir, const TDrawnLayer& made,
                                         std::vector<TWrittenShape>& written) {
  std::vector<std::string> files;
  written.assign(made.Shapes.size(), {});
  for (const TGIS_ShapeType type : {gisShapeTypePoint, gisShapeTypeArc, gisShapeTypePolygon}) {
    TGIS_LayerVector source;
    source.SetName("source");
    source.Open();
    int uid = 0;
    for (std::size_t k = 0; k < made.Shapes.size(); ++k) {
      if (made.Shapes[k].Type != type) continue;
      TGIS_Shape* shape = source.CreateShape(type);
      shape->AddPart();
      for (const TGIS_Point& p : made.Shapes[k].Points)
        shape->AddPoint(p);
      written[k] = {files.size(), ++uid};
    }
    if (uid == 0) continue;
    source.RecalcExtent();
    const std::string path = dir / (std::string(made.Name) + IntToStr(int(type)) + ".shp");
    TGIS_LayerSHP copy;
    copy.SetPath(path);
    EXPECT_EQ(fmttest::ErrorText([&] {
                copy.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
              }),
              "");
    files.push_back(path);
  }
  return files;
}

/// A viewer of one generated layer, with its R-tree or without, the layer
/// opened by the factory and added as a user adds it.
struct TDrawnForm {
  TDrawnForm(const TDrawnViewer& v, const TDrawnLayer& made, const std::vector<std::string>& files,
             bool indexed, bool falseOrigin = true)
      : form(120, 120) {
    form.viewer->SetUseRTree(indexed);
    form.viewer->SetBigExtentMargin(0);
    if (*v.Code != 0) {
      projection = fmttest::CentredProjection(v.Code, "WGE", v.Centre);
      if (!falseOrigin) {
        TGIS_ProjectionSetUp s = projection->Parameters();
        s.FalseEasting = s.FalseNorthing = 0;
        projection->SetUp(s);
      }
      form.viewer->Units().SetType(gisUnitsMeter);
      form.viewer->SetProjection(projection.get());
    } else {
      form.viewer->Units().SetType(made.Zone ? gisUnitsMeter : gisUnitsDegreeDecimal);
    }
    const std::unique_ptr<TGIS_ProjectionAbstract> zone = ZoneProjection();
    for (const std::string& path : files) {
      std::unique_ptr<TGIS_LayerAbstract> opened = GisCreateLayer(path, path);
      auto* layer = dynamic_cast<TGIS_LayerVector*>(opened.get());
      if (layer == nullptr) return;
      opened.release();
      layer->Units().SetType(made.Zone ? gisUnitsMeter : gisUnitsDegreeDecimal);
      form.viewer->Add(layer);
      // The zone as a user sets it on the layer in view.
      if (made.Zone) {
        layer->SetProjection(zone.get());
        layer->RecalcProjectedExtent();
      }
      TGIS_ParamsSectionVector& style = layer->GetParamsSection();
      for (TGIS_ParamsFeature* feature :
           {static_cast<TGIS_ParamsFeature*>(&style.GetLine()),
            static_cast<TGIS_ParamsFeature*>(&style.GetArea()),
            static_cast<TGIS_ParamsFeature*>(&style.GetMarker())}) {
        feature->SetColor(RGB(0, 0, 200));
        feature->SetOutlineColor(RGB(0, 0, 200));
      }
      layers.push_back(layer);
    }
    if (v.Rotation != 0) {
      const TGIS_Extent e = form.viewer->Extent();
      form.viewer->SetRotationPoint({(e.XMin + e.XMax) / 2, (e.YMin + e.YMax) / 2});
      form.viewer->SetRotationAngle(v.Rotation);
    }
  }
  std::vector<std::set<int>> Found(const TGIS_Extent& e) {
    std::vector<std::set<int>> found;
    for (TGIS_LayerVector* layer : layers) {
      found.emplace_back();
      for (TGIS_Shape* s = layer->FindFirst(e); s != nullptr; s = layer->FindNext())
        found.back().insert(s->Uid());
    }
    return found;
  }
  std::pair<std::string, int> Located(const TGIS_Point& p, double precision) {
    auto* shape = dynamic_cast<TGIS_Shape*>(form.viewer->Locate(p, precision, true));
    if (shape == nullptr) return {"", -1};
    return {shape->Layer()->Name(), shape->Uid()};
  }
  std::vector<std::uint8_t> Painted(const TGIS_Extent& e) { return PaintedPixels(form, e); }
  TViewerForm form;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  std::vector<TGIS_LayerVector*> layers;
};

} // namespace

// Views a few hundred metres wide placed on the lines as the viewer draws
// them (the middle of each edge's chord on the map, where it lies farthest
// from the edge in the layer's units), inside huge polygons and on points,
// over a layer in degrees and one in a transverse Mercator zone of its own,
// in viewers with and without a projection, rotated or not: the layers with
// an R-tree meet, locate and paint what those without do, and the scan
// meets the shape the view was placed on.
TEST(ViewerIndexProjected, ViewsOnTheDrawnLinesMeetWhatTheFullScanMeets) {
  GisFormatsRegisterLayers();
  sktest::TTempDir dir("index-drawn");
  for (const TDrawnLayer& made : DrawnLayers()) {
    std::vector<TWrittenShape> written;
    const std::vector<std::string> files = WriteDrawnLayer(dir, made, written);
    ASSERT_EQ(files.size(), 3u);
    for (const TDrawnViewer& v : kDrawnViewers) {
      SCOPED_TRACE(std::string(made.Name) + " in " + v.Name);
      TDrawnForm indexed(v, made, files, true), scanned(v, made, files, false);
      ASSERT_EQ(indexed.layers.size(), 3u);
      ASSERT_EQ(scanned.layers.size(), 3u);
      for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(indexed.layers[k]->IsIndexed());
        ASSERT_FALSE(scanned.layers[k]->IsIndexed());
      }
      const TGIS_LayerVector& convert = *scanned.layers[0];
      // Views 400 m and 40 m wide.
      const double unit = *v.Code == 0 && !made.Zone ? 1e-5 : 1;
      // Each view with the shape it was placed on.
      std::vector<std::pair<TGIS_Extent, std::size_t>> views;
      const auto shown = [&](const TGIS_Point& p, TGIS_Point& q) {
        return convert.PointToViewerOnDisc(p, q) == TGIS_LayerAbstract::TOnDisc::Visible &&
               Finite(q);
      };
      for (std::size_t k = 0; k < made.Shapes.size(); ++k) {
        const std::vector<TGIS_Point>& pts = made.Shapes[k].Points;
        std::vector<TGIS_Point> at;
        TGIS_Point a, b;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
          if (shown(pts[i], a) && shown(pts[i + 1], b))
            at.push_back({(a.X + b.X) / 2, (a.Y + b.Y) / 2});
        if (pts.size() == 1 && shown(pts[0], a)) at.push_back(a);
        for (const TGIS_Point& c : at)
          for (const double h : {200 * unit, 20 * unit})
            views.push_back({{c.X - h, c.Y - h, c.X + h, c.Y + h}, k});
      }
      ASSERT_GT(views.size(), 4u);
      std::size_t met = 0;
      for (const auto& [e, k] : views) {
        const double h = (e.XMax - e.XMin) / 2;
        SCOPED_TRACE("shape " + IntToStr(int(k)) + " at " + FloatToStr(e.XMin) + " " +
                     FloatToStr(e.YMin));
        const std::vector<std::set<int>> want = scanned.Found(e);
        // The filter's box of the shape holds all that is drawn of it, the
        // edge's middle too, and the scan meets the shape.
        const TGIS_Shape* placed = scanned.layers[written[k].File]->GetShape(written[k].Uid);
        ASSERT_NE(placed, nullptr);
        const TGIS_Extent box = GisShapeViewerExtent(*placed);
        const TGIS_Point c{(e.XMin + e.XMax) / 2, (e.YMin + e.YMax) / 2};
        EXPECT_TRUE(c.X >= box.XMin && c.X <= box.XMax && c.Y >= box.YMin && c.Y <= box.YMax);
        EXPECT_EQ(want[written[k].File].count(written[k].Uid), 1u);
        met += want[written[k].File].count(written[k].Uid);
        EXPECT_EQ(indexed.Found(e), want);
        indexed.form.viewer->SetVisibleExtent(e);
        scanned.form.viewer->SetVisibleExtent(e);
        EXPECT_EQ(indexed.Located(c, h / 2), scanned.Located(c, h / 2));
        EXPECT_TRUE(indexed.Painted(e) == scanned.Painted(e));
      }
      // Every view lies on what the scan meets.
      EXPECT_EQ(met, views.size());
    }
  }
}

namespace {

/// Shapes of the world that run along parallels, in degrees, one layer a
/// hemisphere: Antarctica's outline round the south pole (closed along the
/// antimeridian through the pole, as world outlines are), a graticule's
/// parallels and meridians about each pole, a coast along 75°N and a
/// border along 49°N with a vertex each degree.
std::vector<TDrawnLayer> ParallelLayers() {
  constexpr double deg = M_PI / 180;
  TDrawnLayer south{"south", false, {}}, north{"north", false, {}};
  std::vector<TGIS_Point> antarctica;
  for (double lon = -180; lon <= 180; lon += 5)
    antarctica.push_back({lon, -70 + 3 * std::sin(3 * lon * deg) + 2 * std::cos(7 * lon * deg)});
  antarctica.push_back({180, -90});
  antarctica.push_back({-180, -90});
  antarctica.push_back(antarctica.front());
  south.Shapes.push_back({gisShapeTypePolygon, antarctica});
  for (TDrawnLayer* layer : {&south, &north}) {
    const double sign = layer == &south ? -1 : 1;
    for (const double lat : {60.0, 70.0, 80.0}) {
      std::vector<TGIS_Point> parallel;
      for (double lon = -180; lon <= 180; lon += 10)
        parallel.push_back({lon, sign * lat});
      layer->Shapes.push_back({gisShapeTypeArc, parallel});
    }
    for (double lon = -150; lon < 180; lon += 60)
      layer->Shapes.push_back({gisShapeTypeArc, {{lon, sign * 55}, {lon, sign * 85}}});
  }
  std::vector<TGIS_Point> coast, border;
  for (double lon = -170; lon <= -60; lon += 2)
    coast.push_back({lon, 75 + 0.3 * std::sin(5 * lon * deg)});
  for (double lon = -123; lon <= -95; lon += 1)
    border.push_back({lon, 49});
  north.Shapes.push_back({gisShapeTypeArc, coast});
  north.Shapes.push_back({gisShapeTypeArc, border});
  return {south, north};
}

struct TParallelViewer {
  TDrawnViewer Viewer;
  const char* Layer; // the hemisphere's layer it shows
};

const TParallelViewer kParallelViewers[] = {
    {{"south polar stereographic", "POL", {0, -71}, 0}, "south"},
    {{"orthographic over the south pole", "ORT", {0, -90}, 0}, "south"},
    {{"Lambert about Antarctica", "LAM", {0, -70}, 0}, "south"},
    {{"north polar stereographic", "POL", {-45, 90}, 0}, "north"},
    {{"north polar stereographic, rotated", "POL", {-45, 90}, 0.4}, "north"},
    {{"Lambert", "LAM", {-96, 45}, 0}, "north"},
    {{"transverse Mercator off the lines' meridians", "TMR", {-100, 0}, 0}, "north"},
    {{"orthographic over North America", "ORT", {-100, 60}, 0}, "north"},
};

/// Whether the 120 x 120 pixels show anything (not white) within two
/// pixels of (x, y).
bool DrawnNear(const std::vector<std::uint8_t>& pixels, int px, int py) {
  for (int y = std::max(py - 2, 0); y <= std::min(py + 2, 119); ++y)
    for (int x = std::max(px - 2, 0); x <= std::min(px + 2, 119); ++x)
      for (int c = 0; c < 3; ++c)
        if (pixels[std::size_t((y * 120 + x) * 3 + c)] != 255) return true;
  return false;
}

} // namespace

// Shapes along parallels (Antarctica's outline, graticules, an Arctic
// coast, a border along 49°N) in polar stereographic, Lambert, transverse
// Mercator and orthographic viewers, in views 2 and 20 km wide placed on
// their drawn lines (the middle of each edge's chord on the map): the
// shape's box on the map holds its projected vertices and the chord, a
// search of the view meets the shape, Locate finds a shape there, and the
// paint shows the line, with the R-tree and without alike.
TEST(ViewerIndexProjected, ShapesAlongParallelsAreDrawnAndFoundWhereTheyAreDrawn) {
  GisFormatsRegisterLayers();
  sktest::TTempDir dir("index-parallels");
  for (const TDrawnLayer& made : ParallelLayers()) {
    std::vector<TWrittenShape> written;
    const std::vector<std::string> files = WriteDrawnLayer(dir, made, written);
    ASSERT_FALSE(files.empty());
    for (const TParallelViewer& pv : kParallelViewers) {
      if (std::string(pv.Layer) != made.Name) continue;
      const TDrawnViewer& v = pv.Viewer;
      SCOPED_TRACE(std::string(made.Name) + " in " + v.Name);
      TDrawnForm indexed(v, made, files, true), scanned(v, made, files, false);
      ASSERT_EQ(indexed.layers.size(), files.size());
      ASSERT_EQ(scanned.layers.size(), files.size());
      const TGIS_LayerVector& convert = *scanned.layers[0];
      const auto shown = [&](const TGIS_Point& p, TGIS_Point& q) {
        return convert.PointToViewerOnDisc(p, q) == TGIS_LayerAbstract::TOnDisc::Visible &&
               Finite(q) && std::fabs(q.X) < 4e7 && std::fabs(q.Y) < 4e7;
      };
      std::size_t views = 0;
      for (std::size_t k = 0; k < made.Shapes.size(); ++k) {
        const std::vector<TGIS_Point>& pts = made.Shapes[k].Points;
        const TGIS_Shape* placed = scanned.layers[written[k].File]->GetShape(written[k].Uid);
        ASSERT_NE(placed, nullptr);
        const TGIS_Extent box = GisShapeViewerExtent(*placed);
        const auto holds = [&](const TGIS_Point& q) {
          return q.X >= box.XMin && q.X <= box.XMax && q.Y >= box.YMin && q.Y <= box.YMax;
        };
        TGIS_Point a, b;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
          if (!shown(pts[i], a) || !shown(pts[i + 1], b)) continue;
          const TGIS_Point c{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
          SCOPED_TRACE("shape " + IntToStr(int(k)) + " edge " + IntToStr(int(i)));
          EXPECT_TRUE(holds(a));
          EXPECT_TRUE(holds(c));
          for (const double h : {1000.0, 10000.0}) {
            const TGIS_Extent e{c.X - h, c.Y - h, c.X + h, c.Y + h};
            ++views;
            const std::vector<std::set<int>> want = scanned.Found(e);
            EXPECT_EQ(want[written[k].File].count(written[k].Uid), 1u);
            EXPECT_EQ(indexed.Found(e), want);
            indexed.form.viewer->SetVisibleExtent(e);
            scanned.form.viewer->SetVisibleExtent(e);
            const std::pair<std::string, int> found = scanned.Located(c, h / 2);
            EXPECT_GE(found.second, 0);
            EXPECT_EQ(indexed.Located(c, h / 2), found);
            // A view that reaches beyond the viewer's extent is moved into it:
            // the chord's middle is then off the bitmap's middle.
            const std::vector<std::uint8_t> painted = scanned.Painted(e);
            const TPoint px = scanned.form.viewer->MapToScreen(c);
            EXPECT_TRUE(DrawnNear(painted, px.x, px.y));
            EXPECT_TRUE(indexed.Painted(e) == painted);
          }
        }
      }
      // Every shape of the hemisphere is in view somewhere.
      EXPECT_GT(views, 2 * made.Shapes.size());
    }
  }
}

// A viewer that shows one hemisphere gives a shape wholly beyond its
// horizon an empty box on the map, which meets no search: a 100 m square
// at the map's origin (the centre of the view without a false origin,
// 1,100 km from it with one), a 200 km view about the centre and an import
// of that view give the shapes seen there alone, with the R-tree and
// without.
TEST(ViewerIndexProjected, ShapesBeyondTheHorizonMeetNoSearch) {
  GisFormatsRegisterLayers();
  sktest::TTempDir dir("index-far-side");
  TDrawnLayer made{"far", false, {}};
  made.Shapes.push_back({gisShapeTypePoint, {{15, 50}}});
  for (const TGIS_Point& p :
       std::vector<TGIS_Point>{{-165, -50}, {-150, -40}, {-170, -60}, {-160, -45}, {179, -30}})
    made.Shapes.push_back({gisShapeTypePoint, {p}});
  made.Shapes.push_back({gisShapeTypeArc, {{-170, -40}, {-160, -50}, {-150, -45}}});
  made.Shapes.push_back(
      {gisShapeTypePolygon, {{-170, -55}, {-170, -45}, {-155, -45}, {-155, -55}, {-170, -55}}});
  std::vector<TWrittenShape> written;
  const std::vector<std::string> files = WriteDrawnLayer(dir, made, written);
  ASSERT_EQ(files.size(), 3u);
  const TDrawnViewer v{"orthographic over Europe", "ORT", {15, 50}, 0};
  for (const bool falseOrigin : {false, true})
    for (const bool indexed : {true, false}) {
      SCOPED_TRACE(std::string(falseOrigin ? "false origin" : "no false origin") +
                   (indexed ? ", indexed" : ", scanned"));
      TDrawnForm f(v, made, files, indexed, falseOrigin);
      ASSERT_EQ(f.layers.size(), 3u);
      const TGIS_Point c = f.layers[0]->PointToViewer({15, 50});
      EXPECT_NEAR(c.X, falseOrigin ? 5e5 : 0, 1e-3);
      EXPECT_NEAR(c.Y, falseOrigin ? 1e6 : 0, 1e-3);
      // Only the point at the centre is seen: in the first file, UID 1.
      const std::vector<std::set<int>> centreOnly = {{1}, {}, {}}, none = {{}, {}, {}};
      EXPECT_EQ(f.Found({-50, -50, 50, 50}), falseOrigin ? none : centreOnly);
      const TGIS_Extent view{c.X - 1e5, c.Y - 1e5, c.X + 1e5, c.Y + 1e5};
      EXPECT_EQ(f.Found(view), centreOnly);
      for (std::size_t k = 0; k < 3; ++k) {
        TGIS_LayerVector copy;
        copy.SetName("copy");
        copy.Open();
        copy.ImportLayer(f.layers[k], view, gisShapeTypeUnknown, "", false);
        int count = 0;
        for (TGIS_Shape* s = copy.FindFirst(GisWholeWorldExtent()); s != nullptr;
             s = copy.FindNext())
          ++count;
        EXPECT_EQ(count, k == 0 ? 1 : 0) << "file " << k;
      }
    }
}

// A file opened in a viewer that shows one hemisphere, its last records
// beyond the horizon: a walk of the whole layer still gives every record,
// and a new shape takes a UID after the last record's (not one a hidden
// record has), with the R-tree and without.
TEST(ViewerIndexProjected, AWalkOfTheWholeLayerTakesTheShapesBeyondTheHorizon) {
  GisFormatsRegisterLayers();
  sktest::TTempDir dir("index-whole-layer");
  TDrawnLayer made{"far", false, {}};
  made.Shapes.push_back({gisShapeTypePoint, {{15, 50}}});
  for (const TGIS_Point& p : std::vector<TGIS_Point>{{-165, -50}, {-150, -40}, {179, -30}})
    made.Shapes.push_back({gisShapeTypePoint, {p}});
  std::vector<TWrittenShape> written;
  const std::vector<std::string> files = WriteDrawnLayer(dir, made, written);
  ASSERT_FALSE(files.empty());
  const TDrawnViewer v{"orthographic over Europe", "ORT", {15, 50}, 0};
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "scanned");
    TDrawnForm f(v, made, files, indexed);
    ASSERT_FALSE(f.layers.empty());
    TGIS_LayerVector& layer = *f.layers[0];
    std::set<int> walked;
    for (TGIS_Shape* s = layer.FindFirst(GisWholeWorldExtent()); s != nullptr; s = layer.FindNext())
      walked.insert(s->Uid());
    EXPECT_EQ(walked, (std::set<int>{1, 2, 3, 4}));
    TGIS_Shape* added = layer.CreateShape(gisShapeTypePoint);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Uid(), 5);
  }
}
