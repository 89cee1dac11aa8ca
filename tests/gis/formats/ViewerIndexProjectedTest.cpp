// What a search, a Locate and a paint meet over shapefiles in degrees is
// the same whether the layers keep an R-tree or not, in viewers with and
// without a projection: Mercator, Lambert, orthographic with the pole in
// view, Mercator across the antimeridian and Mercator on North American
// 1927 at the border of its area. The layers hold a world-wide grid and
// small shapes just inside and just outside the edges of each view (where
// a projection bends them), views zoomed in tight (tens of metres) and to
// tens of kilometres.
#include <gtest/gtest.h>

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
  std::vector<std::uint8_t> Painted(const TGIS_Extent& e) {
    form.viewer->SetVisibleExtent(e);
    TViewerForm::Pump();
    TBitmap bitmap(120, 120, pf24bit);
    form.viewer->RenderToBitmap(&bitmap);
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 120; ++y)
      pixels.insert(pixels.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * 120);
    return pixels;
  }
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
        if (got.Layer != want.Layer || got.Uid != want.Uid)
          EXPECT_NEAR(got.Distance, want.Distance, side * 1e-9);
      }
      EXPECT_TRUE(indexed.Painted(e) == scanned.Painted(e));
    }
  }
}
