// The viewer's Locate over vector layers in degrees, in viewers with and
// without a projection (Mercator, Lambert, orthographic; on WGS 84 and on a
// datum with an area of validity, with shapes inside and outside that area):
// a point, a line and a polygon are found at their centre and near a vertex
// within the precision, and not beyond it, as the unprojected viewer finds
// them; the precision and the distance are the viewer's map units. Layers
// come from the factory (tests/data samples) and from shapes made in memory;
// a layer of tiles also draws in each of these viewers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FormatsTestSupport.h"
#include "ProjectedViewerSupport.h"
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/graphics/Bitmap.h"
#include "tests/gis/viewer/GdiTarget.h"
#include "tests/gis/viewer/ViewerTestSupport.h"

namespace {

struct TLocateProjection {
  const char* Name;
  const char* Code;  // "" for a viewer without a projection (in degrees)
  const char* Datum; // the viewer projection's datum
};

const TLocateProjection kLocateProjections[] = {
    {"none", "", ""},
    {"Mercator", "MER", "WGE"},
    {"Lambert", "LAM", "WGE"},
    {"orthographic", "ORT", "WGE"},
    // North American 1927: shifts inside 15..60°N, 135..60°W only.
    {"Mercator on NAD 27", "MER", "NAS-C"},
    {"Lambert on NAD 27", "LAM", "NAS-C"},
    {"orthographic on NAD 27", "ORT", "NAS-C"},
};

/// One shape to find: a point inside a polygon (a line is found at the
/// middle of its first segment, a point or multipoint at its first vertex),
/// one of its vertices and the way out of the shape from there (layer
/// degrees).
struct TLocateTarget {
  const char* Name;
  int Uid;
  TGIS_Point Inside;
  int Vertex; // of part 0
  TGIS_Point Outward;
};

/// Shapes in layer degrees, for the layer made in memory.
struct TMadeShape {
  TGIS_ShapeType Type;
  std::vector<TGIS_Point> Points;
};

struct TLocateSet {
  const char* Name;
  const char* File; // a tests/data sample as copied, or "" for the shapes below
  bool Indexes;     // the layer keeps an R-tree when the viewer asks for one
  std::vector<TMadeShape> Made;
  TGIS_Point Centre; // of the viewer's projection
  std::vector<TLocateTarget> Targets;
};

std::vector<TLocateSet> LocateSets() {
  return {
      {"sample polygons", "polygons.shp", true, {}, {20, 20},
       {{"square with a hole", 1, {5, 5}, 2, {1, 1}}, {"triangle and square", 2, {22, 27}, 2, {1, 1}}}},
      {"sample lines", "lines.shp", true, {}, {10, 10},
       {{"bent line", 1, {}, 2, {1, -1}}, {"two parts", 2, {}, 1, {1, 2}}}},
      {"sample multipoints", "multipoints.shp", true, {}, {3, 3},
       {{"three points", 1, {}, 2, {1, 1}}, {"one point", 2, {}, 0, {1, 0}}}},
      {"sample VPF lines", "vpf/roads/roadl.lft", false, {}, {8, 2},
       {{"North", 1, {}, 0, {-1, 0}}, {"East", 2, {}, 2, {1, -1}}}},
      {"made in memory",
       "",
       true,
       {// inside the NAD 27 area
        {gisShapeTypePolygon, {{-105, 35}, {-105, 45}, {-95, 45}, {-95, 35}, {-105, 35}}},
        {gisShapeTypeArc, {{-90, 35}, {-85, 40}}},
        {gisShapeTypePoint, {{-110, 30}}},
        // across its northern edge
        {gisShapeTypePolygon, {{-125, 52}, {-125, 66}, {-115, 66}, {-115, 52}, {-125, 52}}},
        // beyond it (Alaska)
        {gisShapeTypePolygon, {{-160, 62}, {-160, 68}, {-150, 68}, {-150, 62}, {-160, 62}}},
        {gisShapeTypeArc, {{-145, 58}, {-140, 62}}},
        {gisShapeTypePoint, {{-165, 56}}}},
       {-125, 50},
       {{"polygon inside", 1, {-100, 40}, 2, {1, 1}},
        {"line inside", 2, {}, 1, {1, 1}},
        {"point inside", 3, {}, 0, {-1, 0}},
        {"polygon across", 4, {-120, 59}, 2, {1, 1}},
        {"polygon outside", 5, {-155, 65}, 2, {1, 1}},
        {"line outside", 6, {}, 1, {1, 1}},
        {"point outside", 7, {}, 0, {-1, 0}}}},
  };
}

std::unique_ptr<TGIS_ProjectionAbstract> LocateProjection(const TLocateProjection& p,
                                                          const TGIS_Point& centre) {
  return fmttest::CentredProjection(p.Code, p.Datum, centre);
}

/// A viewer of 400 × 400 pixels showing the whole of one layer in degrees,
/// opened by the factory or made in memory, added as a user adds it.
struct TLocateViewer {
  TLocateViewer(const TLocateProjection& p, const TLocateSet& set, const std::string& folder,
                bool indexed)
      : viewer(nullptr) {
    viewer.SetBounds(0, 0, 400, 400);
    viewer.SetUseRTree(indexed);
    if (*p.Code != 0) {
      projection = LocateProjection(p, set.Centre);
      viewer.Units().SetType(gisUnitsMeter);
      viewer.SetProjection(projection.get());
    } else {
      viewer.Units().SetType(gisUnitsDegreeDecimal);
    }
    if (*set.File != 0) {
      std::unique_ptr<TGIS_LayerAbstract> made =
          GisCreateLayer("data", folder + "/" + set.File);
      layer = dynamic_cast<TGIS_LayerVector*>(made.get());
      if (layer == nullptr) return;
      made.release();
      layer->Units().SetType(gisUnitsDegreeDecimal);
      viewer.Add(layer);
    } else {
      layer = new TGIS_LayerVector();
      layer->SetName("data");
      layer->Units().SetType(gisUnitsDegreeDecimal);
      layer->Open();
      // Stored as they stand: no viewer converts them yet.
      for (const TMadeShape& m : set.Made) {
        TGIS_Shape* s = layer->CreateShape(m.Type);
        s->AddPart();
        for (const TGIS_Point& q : m.Points)
          s->AddPoint(q);
      }
      layer->RecalcExtent();
      viewer.Add(layer);
    }
    viewer.SetVisibleExtent(viewer.Extent());
  }
  TGIS_Viewer viewer;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  TGIS_LayerVector* layer = nullptr;
};

/// The shape of a UID, found by a walk over the whole layer (a layer of
/// tiles gives a shape by its UID only inside the last search's extent).
TGIS_Shape* ShapeByUid(TGIS_LayerVector& layer, int uid) {
  for (TGIS_Shape* s = layer.FindFirst(GisWholeWorldExtent()); s != nullptr; s = layer.FindNext())
    if (s->Uid() == uid) return s;
  return nullptr;
}

int UidOf(TGIS_ShapeAbstract* found) {
  const auto* shape = dynamic_cast<TGIS_Shape*>(found);
  return shape == nullptr ? -1 : shape->Uid();
}

} // namespace

// Each shape is found at its centre, near a vertex (half the precision out
// of the shape) at that distance in the viewer's units, and not at one and
// a half precisions out; in every viewer as in the unprojected one, with
// the whole layer in view or zoomed in on the vertex, the layer indexed or
// not.
TEST(ViewerLocateProjected, ShapesAreFoundWhereTheViewerShowsThem) {
  GisFormatsRegisterLayers();
  sktest::TTempDir dir("locate-projected");
  for (const char* stem : {"polygons", "lines", "multipoints"})
    fmttest::CopyFixture(std::string("shp/") + stem, {".shp", ".shx", ".dbf"}, dir, stem);
  std::filesystem::copy(fmttest::DataFile("vpf/good"), dir / "vpf",
                        std::filesystem::copy_options::recursive);
  constexpr double kPixels = 4;
  for (const TLocateSet& set : LocateSets()) {
    for (const TLocateProjection& p : kLocateProjections) {
      for (const bool indexed : {false, true}) {
        for (const bool zoomed : {false, true}) {
          SCOPED_TRACE(std::string(set.Name) + ", " + p.Name + (indexed ? ", indexed" : "") +
                       (zoomed ? ", zoomed in" : ""));
          TLocateViewer v(p, set, dir.Path(), indexed);
          ASSERT_NE(v.layer, nullptr);
          ASSERT_EQ(v.layer->IsIndexed(), indexed && set.Indexes);
          const TGIS_Extent whole = v.viewer.GetVisibleExtent();
          for (const TLocateTarget& t : set.Targets) {
            SCOPED_TRACE(t.Name);
            TGIS_Shape* shape = ShapeByUid(*v.layer, t.Uid);
            ASSERT_NE(shape, nullptr);
            ASSERT_GT(shape->GetPartSize(0), t.Vertex);
            // The vertex where the viewer shows it, and the way out of the
            // shape there on the viewer's map.
            const TGIS_Point vertex = shape->GetPoint(0, t.Vertex);
            const TGIS_Point raw = v.layer->PointFromViewer(vertex);
            const TGIS_Point ahead =
                v.layer->PointToViewer({raw.X + t.Outward.X * 1e-3, raw.Y + t.Outward.Y * 1e-3});
            const double length = std::hypot(ahead.X - vertex.X, ahead.Y - vertex.Y);
            ASSERT_GT(length, 0);
            const TGIS_Point out{(ahead.X - vertex.X) / length, (ahead.Y - vertex.Y) / length};
            if (zoomed) {
              const double r = (whole.XMax - whole.XMin) / 2000;
              v.viewer.SetVisibleExtent({vertex.X - r, vertex.Y - r, vertex.X + r, vertex.Y + r});
            } else {
              v.viewer.SetVisibleExtent(whole);
            }
            ASSERT_GT(v.viewer.Zoom(), 0);
            const double precision = kPixels / v.viewer.Zoom();
            TGIS_Point centre = shape->GetPoint(0, 0);
            if (shape->ShapeType() == gisShapeTypePolygon) {
              centre = v.layer->PointToViewer(t.Inside);
            } else if (shape->ShapeType() == gisShapeTypeArc) {
              const TGIS_Point next = shape->GetPoint(0, 1);
              centre = {(centre.X + next.X) / 2, (centre.Y + next.Y) / 2};
            }
            const struct {
              const char* Name;
              TGIS_Point At;
              bool Found;
            } queries[] = {
                {"centre", centre, true},
                {"near the vertex",
                 {vertex.X + out.X * precision / 2, vertex.Y + out.Y * precision / 2},
                 true},
                {"beyond the precision",
                 {vertex.X + out.X * precision * 1.5, vertex.Y + out.Y * precision * 1.5},
                 false},
            };
            for (const auto& q : queries) {
              SCOPED_TRACE(q.Name);
              EXPECT_EQ(UidOf(v.viewer.Locate(q.At, precision, true)), q.Found ? t.Uid : -1);
              double distance = 0;
              int part = -1;
              TGIS_Point nearest;
              TGIS_Shape* got = v.layer->LocateEx(q.At, precision, -1, distance, part, nearest);
              EXPECT_EQ(got != nullptr ? got->Uid() : -1, q.Found ? t.Uid : -1);
              if (got != nullptr && std::string(q.Name) == "near the vertex") {
                EXPECT_NEAR(distance, precision / 2, precision * 1e-3);
                EXPECT_NEAR(nearest.X, vertex.X, precision * 1e-3);
                EXPECT_NEAR(nearest.Y, vertex.Y, precision * 1e-3);
              }
            }
          }
        }
      }
    }
  }
}

// A layer of tiles picks the tiles a search meets in its own units: in every
// viewer its lines are drawn, as much of them as in the unprojected one.
TEST(ViewerLocateProjected, TiledLinesAreDrawnInEveryViewer) {
  GisFormatsRegisterLayers();
  sktest::TTempDir dir("draw-projected");
  std::filesystem::copy(fmttest::DataFile("vpf/good"), dir / "vpf",
                        std::filesystem::copy_options::recursive);
  const TLocateSet set{"sample VPF lines", "vpf/roads/roadl.lft", false, {}, {8, 2}, {}};
  int unprojected = -1;
  for (const TLocateProjection& p : kLocateProjections) {
    SCOPED_TRACE(p.Name);
    TViewerForm form(160, 160);
    std::unique_ptr<TGIS_ProjectionAbstract> projection;
    if (*p.Code != 0) {
      projection = LocateProjection(p, set.Centre);
      form.viewer->Units().SetType(gisUnitsMeter);
      form.viewer->SetProjection(projection.get());
    } else {
      form.viewer->Units().SetType(gisUnitsDegreeDecimal);
    }
    form.viewer->SetBigExtentMargin(0);
    std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("roads", dir / set.File);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(made.get());
    ASSERT_NE(layer, nullptr);
    made.release();
    layer->Units().SetType(gisUnitsDegreeDecimal);
    form.viewer->Add(layer);
    layer->GetParamsSection().GetLine().SetColor(kRed);
    form.viewer->SetVisibleExtent(form.viewer->Extent());
    TViewerForm::Pump();
    TBitmap bitmap(160, 160, pf24bit);
    form.viewer->RenderToBitmap(&bitmap);
    int red = 0;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 160; ++x) {
        const std::uint8_t* px = bitmap.ScanLine(y) + 3 * x;
        red += px[2] == 255 && px[1] == 0 && px[0] == 0;
      }
    // Three lines of two segments, each across a tenth of the width.
    if (unprojected < 0) {
      ASSERT_GT(red, 40);
      unprojected = red;
    }
    EXPECT_NEAR(red, unprojected, unprojected / 5);
  }
}
