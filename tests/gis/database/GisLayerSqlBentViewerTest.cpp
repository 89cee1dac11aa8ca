// A SQL layer shows and finds the same shapes as a shapefile of the same
// data, in viewers that keep the layer's boxes (Mercator) and in viewers
// that bend them (Lambert, polar stereographic, orthographic, transverse
// Mercator off its meridian, a turned map, a layer with a projection of its
// own). The data: per view, small polygons and lines just outside its edges,
// a fraction of a pixel to a few pixels away (where only the pen reaches
// into the view), and a few inside. Both layers are opened through the layer
// factory and added to their viewer as a user adds them; searches of the
// view, Locate along its edges and the painted pixels are compared.
#include "gis/database/GisDatabaseLayers.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Format.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/gis/formats/ProjectedViewerSupport.h"
#include "tests/gis/viewer/ViewerTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sqlbentviewer_test {

constexpr int kSide = 120;

using TBentCase = sqltest_support::TStorageCase;

struct TBentViewer {
  const char* Name;
  const char* Code;
  TGIS_Point Centre;  // of the projection, degrees
  double Rotation;    // of the map, radians
  bool Zone;          // the layer in metres of a transverse Mercator zone of its own
};

const TBentViewer kViewers[] = {
    {"Mercator", "MER", {10, 45}, 0, false},
    {"Lambert", "LAM", {10, 45}, 0, false},
    {"polar stereographic", "POL", {0, 90}, 0, false},
    {"orthographic", "ORT", {15, 50}, 0, false},
    {"transverse Mercator off its meridian", "TMR", {-5, 0}, 0, false},
    {"Mercator turned", "MER", {10, 45}, 0.5, false},
    {"Mercator, the layer in a zone of its own", "MER", {10, 45}, 0, true},
    {"Lambert, the layer in a zone of its own", "LAM", {10, 45}, 0, true},
};

/// The view centres (degrees) and half sides (metres) of each viewer.
struct TSpot {
  TGIS_Point At;
  double Half;
};
const TSpot kSpots[] = {{{10, 45}, 3000}, {{13, 48.5}, 40000}};

std::unique_ptr<TGIS_ProjectionAbstract> ZoneProjection() {
  return fmttest::CentredProjection("TMR", "WGE", {15, 0});
}

/// The viewer in metres of `projection`; the layer (already in the viewer)
/// in its units and projection; the map turned.
void SetUpViewer(TGIS_Viewer& viewer, TGIS_ProjectionAbstract& projection) {
  viewer.Units().SetType(gisUnitsMeter);
  viewer.SetProjection(&projection);
}
void SetUpLayer(TGIS_LayerVector& layer, const TBentViewer& v) {
  layer.Units().SetType(v.Zone ? gisUnitsMeter : gisUnitsDegreeDecimal);
  if (v.Zone) {
    const std::unique_ptr<TGIS_ProjectionAbstract> zone = ZoneProjection();
    layer.SetProjection(zone.get());
    layer.RecalcProjectedExtent();
  }
}
/// The map turned about the middle of the first view.
void Turn(TGIS_Viewer& viewer, const TBentViewer& v, TGIS_LayerVector& degrees) {
  if (v.Rotation == 0) return;
  viewer.SetRotationPoint(degrees.PointToViewer(kSpots[0].At));
  viewer.SetRotationAngle(v.Rotation);
}

/// The views of a viewer (map units) and the data of its layers (layer
/// units): polygons 5 pixels across and lines along each edge, `gap` pixels
/// outside it (a negative gap: inside), numbered from 0 in NUM.
struct TBentData {
  std::vector<TGIS_Extent> Views;
  std::vector<std::vector<TGIS_Point>> Polygons, Lines;
};

TBentData MakeData(const TBentViewer& v) {
  TGIS_Viewer viewer(nullptr);
  viewer.SetBounds(0, 0, 200, 200);
  const std::unique_ptr<TGIS_ProjectionAbstract> projection =
      fmttest::CentredProjection(v.Code, "WGE", v.Centre);
  SetUpViewer(viewer, *projection);
  auto* degrees = new TGIS_LayerVector();
  degrees->SetName("degrees");
  degrees->Units().SetType(gisUnitsDegreeDecimal);
  degrees->Open();
  viewer.Add(degrees);
  auto* layer = new TGIS_LayerVector();
  layer->SetName("layer");
  layer->Open();
  viewer.Add(layer);
  SetUpLayer(*layer, v);
  Turn(viewer, v, *degrees);
  TBentData data;
  for (const TSpot& spot : kSpots) {
    const TGIS_Point c = degrees->PointToViewer(spot.At);
    const TGIS_Extent e{c.X - spot.Half, c.Y - spot.Half, c.X + spot.Half, c.Y + spot.Half};
    data.Views.push_back(e);
    const double px = 2 * spot.Half / kSide;
    for (const double gap : {-3.0, 0.2, 0.6, 1.5, 3.0, 7.0, 12.0, 20.0})
      for (const double t : {0.3, 0.65}) {
        // Along each edge: where the shape starts, the way out of the view
        // and the way along the edge.
        const double ax = e.XMin + (e.XMax - e.XMin) * t, ay = e.YMin + (e.YMax - e.YMin) * t;
        const struct {
          TGIS_Point Edge, Out, Along;
        } sides[] = {{{ax, e.YMin}, {0, -1}, {1, 0}},
                     {{e.XMax, ay}, {1, 0}, {0, 1}},
                     {{ax, e.YMax}, {0, 1}, {1, 0}},
                     {{e.XMin, ay}, {-1, 0}, {0, 1}}};
        for (const auto& s : sides) {
          const auto at = [&](double out, double along) {
            return layer->PointFromViewer({s.Edge.X + (s.Out.X * out + s.Along.X * along) * px,
                                           s.Edge.Y + (s.Out.Y * out + s.Along.Y * along) * px});
          };
          data.Polygons.push_back(
              {at(gap, 0), at(gap + 5, 0), at(gap + 5, 5), at(gap, 5), at(gap, 0)});
          data.Lines.push_back({at(gap, 8), at(gap, 16)});
        }
      }
  }
  return data;
}

/// Writes the shapes as a shapefile at `shp` and imports them into the SQL
/// table `table` of `config`.
void WriteBoth(TGIS_ShapeType type, const std::vector<std::vector<TGIS_Point>>& shapes,
               const std::string& shp, const std::string& storage, const std::string& config) {
  TGIS_LayerVector source;
  source.SetName("source");
  source.AddField("NUM", gisFieldTypeNumber, 9, 0);
  source.Open();
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    TGIS_Shape* shape = source.CreateShape(type);
    shape->Lock(2);
    shape->AddPart();
    for (const TGIS_Point& p : shapes[k])
      shape->AddPoint(p);
    shape->Unlock();
    shape->SetField("NUM", int(k));
  }
  source.RecalcExtent();
  TGIS_LayerSHP copy;
  copy.SetPath(shp);
  copy.ImportLayer(&source, GisWholeWorldExtent(), type, "", false);
  sqltest_support::SqlStorageLayer(storage, config)
      ->ImportLayer(&source, GisWholeWorldExtent(), type, "", false);
}

/// A viewer of two layers (polygons, lines) opened by the factory.
struct TBentForm {
  TBentForm(const TBentViewer& v, const std::vector<std::string>& paths) : form(kSide, kSide) {
    form.viewer->SetBigExtentMargin(0);
    // A paint of the shapes in view (not every shape of the layers).
    form.viewer->SetFullPaint(false);
    projection = fmttest::CentredProjection(v.Code, "WGE", v.Centre);
    SetUpViewer(*form.viewer, *projection);
    const COLORREF colours[] = {RGB(0, 0, 200), RGB(0, 150, 0)};
    for (std::size_t k = 0; k < paths.size(); ++k) {
      std::unique_ptr<TGIS_LayerAbstract> opened = GisCreateLayer(IntToStr(int(k)), paths[k]);
      auto* layer = dynamic_cast<TGIS_LayerVector*>(opened.get());
      if (layer == nullptr) {
        ADD_FAILURE() << "the factory opens no vector layer from " << paths[k];
        return;
      }
      opened.release();
      form.viewer->Add(layer);
      SetUpLayer(*layer, v);
      TGIS_ParamsSectionVector& style = layer->GetParamsSection();
      for (TGIS_ParamsFeature* f : {static_cast<TGIS_ParamsFeature*>(&style.GetLine()),
                                    static_cast<TGIS_ParamsFeature*>(&style.GetArea())}) {
        f->SetColor(colours[k]);
        f->SetOutlineColor(colours[k]);
      }
      // Pens 16 pixels wide: a shape a few pixels outside reaches in.
      style.GetLine().SetWidth(240);
      style.GetArea().SetOutlineWidth(240);
      layers.push_back(layer);
    }
    auto* degrees = new TGIS_LayerVector();
    degrees->SetName("degrees");
    degrees->Units().SetType(gisUnitsDegreeDecimal);
    degrees->Open();
    form.viewer->Add(degrees);
    Turn(*form.viewer, v, *degrees);
  }
  /// What a search of `e` meets, layer by layer, by NUM.
  std::vector<std::set<std::int64_t>> Found(const TGIS_Extent& e) {
    std::vector<std::set<std::int64_t>> found;
    for (TGIS_LayerVector* layer : layers) {
      found.emplace_back();
      for (TGIS_Shape* s = layer->FindFirst(e); s != nullptr; s = layer->FindNext())
        found.back().insert(s->GetField("NUM").AsInt64());
    }
    return found;
  }
  /// What Locate finds at `p`: the layer's place in the viewer and NUM.
  std::pair<int, std::int64_t> Located(const TGIS_Point& p, double precision) {
    auto* s = dynamic_cast<TGIS_Shape*>(form.viewer->Locate(p, precision, true));
    if (s == nullptr) return {-1, -1};
    for (std::size_t k = 0; k < layers.size(); ++k)
      if (s->Layer() == layers[k]) return {int(k), s->GetField("NUM").AsInt64()};
    return {-2, -1};
  }
  /// The window's pixels once it has painted `e` (as a user sees it), and
  /// a rendering of it into a bitmap.
  std::vector<COLORREF> Painted(const TGIS_Extent& e) {
    form.viewer->SetVisibleExtent(e);
    form.viewer->Invalidate();
    TViewerForm::Pump();
    std::vector<COLORREF> pixels;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        pixels.push_back(form.Pixel(x, y));
    TBitmap bitmap(kSide, kSide, pf24bit);
    form.viewer->RenderToBitmap(&bitmap);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        pixels.push_back(BitmapPixel(bitmap, x, y));
    return pixels;
  }
  TViewerForm form;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  std::vector<TGIS_LayerVector*> layers;
};

class SqlBentViewerTest : public sqltest_support::TSqlEngineTest<TBentCase> {};

// In every viewer, each view's search, Locate beside its edges and its
// pixels are the same for the SQL layers as for the shapefiles; the
// shapefiles' searches meet shapes outside the view that only their pen
// brings in (what the comparison is about).
TEST_P(SqlBentViewerTest, ASqlLayerShowsAndFindsWhatTheShapefileOfItsDataDoes) {
  GisFormatsRegisterLayers();
  GisDatabaseRegisterLayers();
  sktest::TTempDir dir("sql-bent");
  int viewerNumber = 0;
  for (const TBentViewer& v : kViewers) {
    SCOPED_TRACE(v.Name);
    ++viewerNumber;
    const TBentData data = MakeData(v);
    std::vector<std::string> shp, sql;
    const std::pair<TGIS_ShapeType, const std::vector<std::vector<TGIS_Point>>*> kinds[] = {
        {gisShapeTypePolygon, &data.Polygons}, {gisShapeTypeArc, &data.Lines}};
    for (const auto& [type, shapes] : kinds) {
      const std::string name = "B" + IntToStr(viewerNumber) + "_" + IntToStr(int(type));
      shp.push_back(dir / (name + ".shp"));
      const std::string config = std::string("Storage=") + GetParam().Storage + "\\nLayer=" + name +
                                 "\\nDialect=" + GetParam().Dialect + "\\nADO=" + engine_.ConnectionString;
      WriteBoth(type, *shapes, shp.back(), GetParam().Storage, config);
      sql.push_back(dir.Write(name + ".VRKLS", std::string("[Vornakel Layer]\nStorage=") +
                                                   GetParam().Storage + "\nLayer=" + name +
                                                   "\nDialect=" + GetParam().Dialect +
                                                   "\nADO=" + engine_.ConnectionString + "\n"));
    }
    TBentForm files(v, shp), tables(v, sql);
    ASSERT_EQ(files.layers.size(), 2u);
    ASSERT_EQ(tables.layers.size(), 2u);
    for (const TGIS_Extent& e : data.Views) {
      const double side = e.XMax - e.XMin, px = side / kSide;
      SCOPED_TRACE("view " + FloatToStr(e.XMin) + " " + FloatToStr(e.YMin) + " " + FloatToStr(side));
      files.form.viewer->SetVisibleExtent(e);
      tables.form.viewer->SetVisibleExtent(e);
      const auto want = files.Found(e);
      EXPECT_EQ(tables.Found(e), want);
      // More than the shapes inside: the ones the pen brings in.
      EXPECT_GT(want[0].size() + want[1].size(), 2u * 16);
      for (const double t : {0.3, 0.65})
        for (const TGIS_Point& p : {TGIS_Point{e.XMin + side * t, e.YMin + px},
                                    TGIS_Point{e.XMax - px, e.YMin + side * t},
                                    TGIS_Point{e.XMin + side * t, e.YMax - px},
                                    TGIS_Point{e.XMin + px, e.YMin + side * t}}) {
          const auto got = tables.Located(p, 2 * px), located = files.Located(p, 2 * px);
          EXPECT_EQ(got, located) << p.X << " " << p.Y;
        }
      EXPECT_TRUE(tables.Painted(e) == files.Painted(e));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, SqlBentViewerTest,
                         ::testing::Values(TBentCase{"sqlite", "MSJET", "Native"},
                                           TBentCase{"sqlite", "MSJET", "Geomedia"},
                                           TBentCase{"sqlite", "MSJET", "OpenGisBlob"},
                                           TBentCase{"sqlite", "SQLITE", "OpenGisNormalized"},
                                           TBentCase{"postgres", "POSTGRES", "Native"},
                                           TBentCase{"postgres", "POSTGRES", "OpenGisBlob"},
                                           TBentCase{"postgres", "POSTGRES", "OpenGisNormalized"}),
                         [](const auto& info) {
                           return std::string(info.param.Engine) + "_" + info.param.Storage;
                         });

} // namespace sqlbentviewer_test
