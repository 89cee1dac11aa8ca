// A SQL layer in viewers that bend its boxes (Lambert, polar stereographic,
// orthographic, transverse Mercator, a turned Mercator map, a layer with a
// projection of its own), opened through the layer factory and added to a
// viewer: a search of a small view and a Locate find the shapes a walk over
// the whole layer finds, and the query reads a small part of the layer; a
// shape larger than every stored one, saved after the first search, is
// still found; a shape whose own pen is far wider than the layer's is found
// where only its outline reaches.
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjectionPolarStereographic.h"
#include "gis/coords/GisProjections.h"
#include "gis/database/GisDatabaseLayers.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Format.h"
#include "tests/gis/database/SqlLayerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace sqlbentwindow_test {

constexpr double kDeg = M_PI / 180;

using TBentCase = sqltest_support::TStorageCase;

class SqlBentWindowTest : public sqltest_support::TSqlEngineTest<TBentCase> {
protected:
  /// The configuration file of layer `name` on the case's engine and storage.
  std::string ConfigFile(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sk-sqlbent-" + IntToStr(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".VRKLS")).string();
    std::ofstream out(path, std::ios::trunc);
    out << "[Vornakel Layer]\nStorage=" << GetParam().Storage << "\nLayer=" << name
        << "\nDialect=" << GetParam().Dialect << "\nADO=" << engine_.ConnectionString << "\n";
    return path;
  }

  /// The polygon layers `fill` makes (in degrees, or in the layer
  /// projection's units where its second argument is true), each stored on
  /// the case's engine and storage under `stem` and "DEG" or "OWN": their
  /// configuration files, by whether in the layer's own projection.
  std::map<bool, std::string> StoredLayers(
      const std::string& stem, const std::function<void(TGIS_LayerVector&, bool)>& fill) {
    std::map<bool, std::string> paths;
    for (const bool inOwn : {false, true}) {
      TGIS_LayerVector source;
      source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
      source.AddField("NUM", gisFieldTypeNumber, 9, 0);
      fill(source, inOwn);
      paths[inOwn] = ConfigFile(stem + (inOwn ? "OWN" : "DEG"));
      sqltest_support::SqlStorageLayer(GetParam().Storage, paths[inOwn])
          ->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypePolygon, "", false);
    }
    return paths;
  }
};

struct TViewerKind {
  const char* Name;
  const char* Code;
  double Meridian, Origin; // degrees
  double Rotation;         // radians
  bool OwnProjection;      // the layer in metres of a transverse Mercator of its own
};

/// The layer's own projection: transverse Mercator on 10°E.
std::unique_ptr<TGIS_ProjectionAbstract> LayerProjection() {
  auto p = GisProjectionList().FindProjection("TMR")->Create();
  p->SetDatum(GisDatumList().FindDatum("WGE"));
  TGIS_ProjectionSetUp s = p->Parameters();
  s.CentralMeridian = 10 * kDeg;
  s.ScaleFactor = 0.9996;
  s.FalseEasting = 500000;
  p->SetUp(s);
  return p;
}

/// 60 x 40 squares of 0.04 degrees a tenth of a degree apart from 5E 45N,
/// every sixtieth of 0.4 degrees (their field NUM numbers them): in degrees,
/// or in the units of `own` where given.
void FillSquares(TGIS_LayerVector& layer, TGIS_ProjectionAbstract* own) {
  const auto at = [&](double lon, double lat) {
    if (own == nullptr) return TGIS_Point{lon, lat};
    TGIS_Point3D v{lon * kDeg, lat * kDeg, 0, 0};
    own->Project(v, v);
    return TGIS_Point{v.X, v.Y};
  };
  int num = 0;
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j < 40; ++j, ++num) {
      const double lon = 5 + 0.1 * i, lat = 45 + 0.1 * j, w = num % 60 == 7 ? 0.4 : 0.04;
      TGIS_Shape* s = layer.CreateShape(gisShapeTypePolygon);
      s->Lock(2);
      s->AddPart();
      for (const TGIS_Point& p : {at(lon, lat), at(lon, lat + w), at(lon + w, lat + w), at(lon + w, lat),
                                  at(lon, lat)})
        s->AddPoint(p);
      s->Unlock();
      s->SetField("NUM", num);
    }
}

/// The viewer's projection of a kind.
std::unique_ptr<TGIS_ProjectionAbstract> ViewerProjection(const TViewerKind& kind) {
  auto projection = GisProjectionList().FindProjection(kind.Code)->Create();
  projection->SetDatum(GisDatumList().FindDatum("WGE"));
  TGIS_ProjectionSetUp setUp = projection->Parameters();
  setUp.CentralMeridian = kind.Meridian * kDeg;
  setUp.OriginLatitude = kind.Origin * kDeg;
  setUp.StandardParallel1 = 35 * kDeg;
  setUp.StandardParallel2 = 55 * kDeg;
  projection->SetUp(setUp);
  return projection;
}

/// Adds `layer` to a 200-pixel viewer of the kind, in metres of
/// `projection`; the layer's units and projection are set after `Add`,
/// which opens the layer.
void PlaceInViewer(TGIS_Viewer& viewer, TGIS_LayerVector* layer, const TViewerKind& kind,
                   TGIS_ProjectionAbstract* projection, TGIS_ProjectionAbstract* own) {
  viewer.SetBounds(0, 0, 200, 200);
  viewer.Units().SetType(gisUnitsMeter);
  viewer.SetProjection(projection);
  viewer.SetRotationAngle(kind.Rotation);
  viewer.Add(layer);
  if (kind.OwnProjection) {
    layer->Units().SetType(gisUnitsMeter);
    layer->SetProjection(own);
  } else {
    layer->Units().SetType(gisUnitsDegreeDecimal);
  }
}

// 40 x 30 small squares of half a degree (and of a fifth) over Europe, and one square of
// 3 x 2 degrees; after the first searches a square of 10 x 10 degrees is
// added, searched for in memory, and saved. In each viewer, views 30 km and 300 km wide over the squares:
// every search finds what the same shapes held in memory give (by the box
// each one's pen draws on the map) and reads a small part of the layer; Locate in
// each view finds a shape as near as the same shapes held in memory give.
TEST_P(SqlBentWindowTest, ASmallViewReadsAFewRowsAndFindsWhatTheWholeLayerGives) {
  GisDatabaseRegisterLayers();
  const TViewerKind kinds[] = {
      {"Lambert", "LAM", 10, 45, 0, false},
      {"north polar stereographic", "POL", 10, 90, 0, false},
      {"orthographic", "ORT", 10, 50, 0, false},
      {"transverse Mercator off its meridian", "TMR", 0, 0, 0, false},
      {"turned Mercator", "MER", 0, 0, 0.6, false},
      {"layer of its own projection in Lambert", "LAM", 10, 45, 0, true},
  };
  // Squares large and small against the grid the measure samples the
  // layer's extent with (a box measured whole, or by its points).
  for (const double side : {0.5, 0.2})
  for (const TViewerKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    SCOPED_TRACE("squares of " + FloatToStr(side) + " degrees");
    const std::unique_ptr<TGIS_ProjectionAbstract> own = LayerProjection();
    // The source in the layer's units: degrees, or metres of its own projection.
    TGIS_LayerVector source;
    source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
    source.AddField("NUM", gisFieldTypeNumber, 9, 0);
    const auto at = [&](double lon, double lat) {
      if (!kind.OwnProjection) return TGIS_Point{lon, lat};
      TGIS_Point3D v{lon * kDeg, lat * kDeg, 0, 0};
      own->Project(v, v);
      return TGIS_Point{v.X, v.Y};
    };
    const auto square = [&](TGIS_LayerVector& layer, double lon, double lat, double w, double h,
                            int num) {
      TGIS_Shape* s = layer.CreateShape(gisShapeTypePolygon);
      s->Lock(2);
      s->AddPart();
      for (const TGIS_Point& p : {at(lon, lat), at(lon, lat + h), at(lon + w, lat + h),
                                  at(lon + w, lat), at(lon, lat)})
        s->AddPoint(p);
      s->Unlock();
      s->SetField("NUM", num);
    };
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 30; ++j)
        square(source, -10 + i, 35 + j, side, side, 100 * i + j);
    square(source, 0.2, 50.2, 3, 2, 9000);
    const std::string layerName =
        std::string("BENT") + (kind.OwnProjection ? "OWN" : "DEG") + (side < 0.5 ? "S" : "");
    const std::string path = ConfigFile(layerName);
    {
      sqltest_support::SqlStorageLayer(GetParam().Storage, path)->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypePolygon, "", false);
    }

    const std::unique_ptr<TGIS_ProjectionAbstract> projection = ViewerProjection(kind);
    // The SQL layer's viewer, and one of the same shapes held in memory.
    TGIS_Viewer viewer(nullptr), memoryViewer(nullptr);
    const auto place = [&](TGIS_Viewer& v, TGIS_LayerVector* l) {
      PlaceInViewer(v, l, kind, projection.get(), own.get());
    };
    auto* memory = new TGIS_LayerVector();
    memory->SetName("memory");
    memory->Open();
    memory->AddField("NUM", gisFieldTypeNumber, 9, 0);
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 30; ++j)
        square(*memory, -10 + i, 35 + j, side, side, 100 * i + j);
    square(*memory, 0.2, 50.2, 3, 2, 9000);
    memory->RecalcExtent();
    place(memoryViewer, memory);
    std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer(layerName, path);
    auto* layer = dynamic_cast<TGIS_LayerSqlAbstract*>(made.get());
    ASSERT_NE(layer, nullptr);
    made.release();
    place(viewer, layer);
    ASSERT_FALSE(layer->ViewerKeepsLayerBoxes());

    // Each shape's box on the map, by a walk over the whole layer.
    std::vector<std::pair<std::int64_t, TGIS_Extent>> boxes;
    const auto walk = [&] {
      boxes.clear();
      for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext())
        boxes.push_back({layer->GetCurrentShape()->GetField("NUM").AsInt64(),
                         layer->GetCurrentShape()->GetExtent()});
    };
    walk();
    ASSERT_EQ(boxes.size(), 1201u);
    const auto viewAt = [&](double lon, double lat, double half) {
      const TGIS_Point c = layer->PointToViewer(at(lon, lat));
      return TGIS_Extent{c.X - half, c.Y - half, c.X + half, c.Y + half};
    };
    const auto check = [&](const TGIS_Extent& w, std::uint64_t mostRows) {
      SCOPED_TRACE(GisFloatToStr(w.XMin) + " " + GisFloatToStr(w.YMin) + " " + GisFloatToStr(w.XMax));
      std::set<std::int64_t> want, got;
      // What the same shapes held in memory give: each judged by the box
      // its pen draws on the map.
      for (memory->MoveFirst(w); !memory->Eof(); memory->MoveNext())
        want.insert(memory->GetCurrentShape()->GetField("NUM").AsInt64());
      const std::uint64_t before = layer->RowsRead();
      for (layer->MoveFirst(w); !layer->Eof(); layer->MoveNext())
        EXPECT_TRUE(got.insert(layer->GetCurrentShape()->GetField("NUM").AsInt64()).second);
      EXPECT_EQ(got, want);
      EXPECT_LE(layer->RowsRead() - before, mostRows);
      // Locate near the view's centre finds a shape as near as the layer
      // held in memory finds (shapes that overlap are equally near).
      for (const double f : {0.5, 0.3}) {
        const TGIS_Point c{w.XMin + (w.XMax - w.XMin) * f, w.YMin + (w.YMax - w.YMin) * f};
        const double precision = (w.XMax - w.XMin) / 4;
        double got = -1, want = -1;
        const bool found = layer->LocateShape(c, precision, false, got) != nullptr;
        ASSERT_EQ(found, memory->LocateShape(c, precision, false, want) != nullptr);
        if (found) {
          EXPECT_NEAR(got, want, 1e-9 * (1 + want));
        }
      }
    };
    // Views 30 km wide read at most a sixth of the layer, 300 km wide at
    // most a quarter (every row is widened by the largest stored box).
    for (const auto& [lon, lat] : {std::pair{1.0, 51.0}, {12.25, 40.1}, {24.9, 60.6}, {-9.9, 36.0}})
      for (const double half : {15000.0, 150000.0})
        check(viewAt(lon, lat, half), half < 100000 ? 200 : 300);

    // A square larger than any stored, saved: a view on its far corner
    // finds it, and reads no more than before.
    square(*layer, -8, 36, 10, 10, 9999);
    square(*memory, -8, 36, 10, 10, 9999);
    memory->RecalcExtent();
    // Held in memory, before the save.
    walk();
    ASSERT_EQ(boxes.size(), 1202u);
    check(viewAt(1.9, 45.9, 15000), 1202);
    layer->SaveData();
    walk();
    ASSERT_EQ(boxes.size(), 1202u);
    for (const auto& [lon, lat] : {std::pair{1.9, 45.9}, {-7.9, 36.1}, {-3.0, 41.0}})
      check(viewAt(lon, lat, 15000), 1202);
  }
}

// Small squares close together and a few dozen five times their size (too
// many to be taken apart from the rest): in each bending viewer a view of a
// few rows' size reads about as many rows as the same ground in a Mercator
// viewer, where the layer's boxes stay boxes, and finds what the same shapes
// held in memory find. The large squares widen the window of every row when
// each row is asked for the largest box's bend.
TEST_P(SqlBentWindowTest, ASmallViewReadsAboutTheRowsTheMercatorViewReads) {
  GisDatabaseRegisterLayers();
  const TViewerKind kinds[] = {
      {"Mercator", "MER", 0, 0, 0, false},
      {"Lambert", "LAM", 10, 45, 0, false},
      {"north polar stereographic", "POL", 10, 90, 0, false},
      {"orthographic", "ORT", 10, 50, 0, false},
      {"transverse Mercator off its meridian", "TMR", 0, 0, 0, false},
      {"layer of its own projection in Lambert", "LAM", 10, 45, 0, true},
  };
  const std::unique_ptr<TGIS_ProjectionAbstract> own = LayerProjection();
  const auto fill = [&](TGIS_LayerVector& layer, bool inOwn) {
    FillSquares(layer, inOwn ? own.get() : nullptr);
  };
  const std::map<bool, std::string> paths = StoredLayers("CLASS", fill);
  // Geographic squares of 0.2 degrees: in the middle, at an edge of the
  // data, on a large square.
  const std::pair<double, double> places[] = {{7.93, 46.52}, {5.02, 48.9}, {5.75, 45.72}};
  std::map<int, std::uint64_t> mercatorRows;
  for (const TViewerKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    const std::unique_ptr<TGIS_ProjectionAbstract> projection = ViewerProjection(kind);
    TGIS_Viewer viewer(nullptr), memoryViewer(nullptr);
    const auto place = [&](TGIS_Viewer& v, TGIS_LayerVector* l) {
      PlaceInViewer(v, l, kind, projection.get(), own.get());
    };
    auto* memory = new TGIS_LayerVector();
    memory->SetName("memory");
    memory->Open();
    memory->AddField("NUM", gisFieldTypeNumber, 9, 0);
    fill(*memory, kind.OwnProjection);
    memory->RecalcExtent();
    place(memoryViewer, memory);
    std::unique_ptr<TGIS_LayerAbstract> made =
        GisCreateLayer(kind.OwnProjection ? "CLASSOWN" : "CLASSDEG", paths.at(kind.OwnProjection));
    auto* layer = dynamic_cast<TGIS_LayerSqlAbstract*>(made.get());
    ASSERT_NE(layer, nullptr);
    made.release();
    place(viewer, layer);
    const bool mercator = std::string(kind.Code) == "MER" && !kind.OwnProjection;
    ASSERT_EQ(layer->ViewerKeepsLayerBoxes(), mercator);
    for (int k = 0; k < int(std::size(places)); ++k) {
      const auto [lon, lat] = places[k];
      SCOPED_TRACE(FloatToStr(lon) + " " + FloatToStr(lat));
      // The ground's box on the map, from its sides.
      TGIS_Extent w = GisEmptyExtent();
      for (int t = 0; t <= 8; ++t)
        for (const TGIS_Point& g : {TGIS_Point{lon - 0.1 + 0.025 * t, lat - 0.1}, {lon - 0.1 + 0.025 * t, lat + 0.1},
                                    {lon - 0.1, lat - 0.1 + 0.025 * t}, {lon + 0.1, lat - 0.1 + 0.025 * t}}) {
          TGIS_Point p = g;
          if (kind.OwnProjection) {
            TGIS_Point3D v{g.X * kDeg, g.Y * kDeg, 0, 0};
            own->Project(v, v);
            p = {v.X, v.Y};
          }
          const TGIS_Point q = layer->PointToViewer(p);
          w = GisIsEmptyExtent(w) ? TGIS_Extent{q.X, q.Y, q.X, q.Y} : w;
          GisGrowShapeBox(w, q);
        }
      std::set<std::int64_t> want, got;
      for (memory->MoveFirst(w); !memory->Eof(); memory->MoveNext())
        want.insert(memory->GetCurrentShape()->GetField("NUM").AsInt64());
      // The first search measures the layer; the second is the one counted.
      for (layer->MoveFirst(w); !layer->Eof(); layer->MoveNext()) {
      }
      const std::uint64_t before = layer->RowsRead();
      for (layer->MoveFirst(w); !layer->Eof(); layer->MoveNext())
        EXPECT_TRUE(got.insert(layer->GetCurrentShape()->GetField("NUM").AsInt64()).second);
      const std::uint64_t rows = layer->RowsRead() - before;
      EXPECT_EQ(got, want);
      EXPECT_FALSE(want.empty());
      if (mercator) {
        mercatorRows[k] = rows;
        continue;
      }
      ASSERT_GT(mercatorRows[k], 0u);
      EXPECT_LE(rows, 3 * mercatorRows[k]) << "Mercator's view read " << mercatorRows[k] << " rows";
    }
  }
}

// One square of a grid of small ones gets a style of its own whose pen is
// far wider than the layer's: in every viewer, bending or not, views beside
// it that only its wide outline reaches (well beyond the layer's pen) find
// it, and find what the same shapes held in memory, the one styled alike,
// find; so do views that reach it by the layer's pen alone.
TEST_P(SqlBentWindowTest, AShapeWhosePenIsWiderThanTheLayersIsFoundWhereOnlyItsOutlineReaches) {
  GisDatabaseRegisterLayers();
  const TViewerKind kinds[] = {
      {"Mercator", "MER", 0, 0, 0, false},
      {"Lambert", "LAM", 10, 45, 0, false},
      {"north polar stereographic", "POL", 10, 90, 0, false},
      {"orthographic", "ORT", 10, 50, 0, false},
      {"transverse Mercator off its meridian", "TMR", 0, 0, 0, false},
      {"turned Mercator", "MER", 0, 0, 0.6, false},
      {"layer of its own projection in Lambert", "LAM", 10, 45, 0, true},
  };
  const std::unique_ptr<TGIS_ProjectionAbstract> own = LayerProjection();
  const int kWide = 55;
  const auto fill = [&](TGIS_LayerVector& layer, bool inOwn) {
    const auto at = [&](double lon, double lat) {
      if (!inOwn) return TGIS_Point{lon, lat};
      TGIS_Point3D v{lon * kDeg, lat * kDeg, 0, 0};
      own->Project(v, v);
      return TGIS_Point{v.X, v.Y};
    };
    for (int num = 0; num < 100; ++num) {
      const double lon = 5 + 0.1 * (num % 10), lat = 45 + 0.1 * (num / 10);
      TGIS_Shape* s = layer.CreateShape(gisShapeTypePolygon);
      s->Lock(2);
      s->AddPart();
      for (const TGIS_Point& p : {at(lon, lat), at(lon, lat + 0.02), at(lon + 0.02, lat + 0.02),
                                  at(lon + 0.02, lat), at(lon, lat)})
        s->AddPoint(p);
      s->Unlock();
      s->SetField("NUM", num);
    }
  };
  const std::map<bool, std::string> paths = StoredLayers("PEN", fill);
  // The shape of NUM `num` of a layer, made a shape of the layer's edits
  // with a pen of 3000 twips (200 pixels) of its own.
  const auto widen = [](TGIS_LayerVector& layer, std::int64_t num) -> TGIS_Shape* {
    for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext())
      if (layer.GetCurrentShape()->GetField("NUM").AsInt64() == num) {
        TGIS_Shape* s = layer.GetCurrentShape()->MakeEditable();
        s->UseOwnParams(true);
        s->GetParamsSection().GetLine().SetWidth(3000);
        s->GetParamsSection().GetArea().SetOutlineWidth(3000);
        return s;
      }
    return nullptr;
  };
  for (const TViewerKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    const std::unique_ptr<TGIS_ProjectionAbstract> projection = ViewerProjection(kind);
    TGIS_Viewer viewer(nullptr), memoryViewer(nullptr);
    auto* memory = new TGIS_LayerVector();
    memory->SetName("memory");
    memory->Open();
    memory->AddField("NUM", gisFieldTypeNumber, 9, 0);
    fill(*memory, kind.OwnProjection);
    memory->RecalcExtent();
    PlaceInViewer(memoryViewer, memory, kind, projection.get(), own.get());
    std::unique_ptr<TGIS_LayerAbstract> made =
        GisCreateLayer(kind.OwnProjection ? "PENOWN" : "PENDEG", paths.at(kind.OwnProjection));
    auto* layer = dynamic_cast<TGIS_LayerSqlAbstract*>(made.get());
    ASSERT_NE(layer, nullptr);
    made.release();
    PlaceInViewer(viewer, layer, kind, projection.get(), own.get());
    // A pixel is 50 metres: the layer's pen reaches 4 pixels (200 m)
    // beyond a shape, the wide one 10 km.
    for (TGIS_Viewer* v : {&viewer, &memoryViewer}) {
      v->SetRestrictedDrag(false);
      v->SetZoom(0.02);
    }
    const auto found = [](TGIS_LayerVector& l, const TGIS_Extent& w) {
      std::set<std::int64_t> nums;
      for (l.MoveFirst(w); !l.Eof(); l.MoveNext())
        nums.insert(l.GetCurrentShape()->GetField("NUM").AsInt64());
      return nums;
    };
    // The first search measures the layer.
    found(*layer, {0, 0, 1, 1});
    TGIS_Shape* inMemory = nullptr;
    for (memory->MoveFirst(GisWholeWorldExtent()); !memory->Eof(); memory->MoveNext())
      if (memory->GetCurrentShape()->GetField("NUM").AsInt64() == kWide)
        inMemory = memory->GetCurrentShape();
    ASSERT_NE(inMemory, nullptr);
    const TGIS_Extent narrow = inMemory->GetPaintExtent();
    ASSERT_NE(widen(*memory, kWide), nullptr);
    ASSERT_NE(widen(*layer, kWide), nullptr);
    const TGIS_Extent wide = inMemory->GetPaintExtent();
    ASSERT_GT(wide.XMax - narrow.XMax, 5000);
    // Strips beside each side of the shape, a third and two thirds of the
    // way out to where the wide outline ends, and one on the narrow pen's
    // reach.
    const double cx = (narrow.XMin + narrow.XMax) / 2, cy = (narrow.YMin + narrow.YMax) / 2;
    const double gx = wide.XMax - narrow.XMax, gy = wide.YMax - narrow.YMax;
    std::vector<TGIS_Extent> views;
    for (const double f : {0.0, 0.33, 0.66}) {
      views.push_back({narrow.XMax + f * gx - 10, cy - 300, narrow.XMax + f * gx + 10, cy + 300});
      views.push_back({narrow.XMin - f * gx - 10, cy - 300, narrow.XMin - f * gx + 10, cy + 300});
      views.push_back({cx - 300, narrow.YMax + f * gy - 10, cx + 300, narrow.YMax + f * gy + 10});
      views.push_back({cx - 300, narrow.YMin - f * gy - 10, cx + 300, narrow.YMin - f * gy + 10});
    }
    for (const TGIS_Extent& w : views) {
      SCOPED_TRACE(GisFloatToStr(w.XMin) + " " + GisFloatToStr(w.YMin));
      const std::set<std::int64_t> want = found(*memory, w);
      EXPECT_EQ(want.count(kWide), 1u);
      EXPECT_EQ(found(*layer, w), want);
      // The search through the index's door gives the same.
      std::set<std::int64_t> viaFind;
      for (TGIS_Shape* s = layer->FindFirst(w); s != nullptr; s = layer->FindNext())
        viaFind.insert(s->GetField("NUM").AsInt64());
      EXPECT_EQ(viaFind, want);
    }
  }
}

/// A polar stereographic projection that counts the points it and its
/// copies (a viewer's) take back.
class TCountingPolar : public TGIS_ProjectionPolarStereographic {
public:
  static inline std::uint64_t Unprojected = 0;
  void Unproject(const TGIS_Point3D& input, TGIS_Point3D& output) override {
    ++Unprojected;
    TGIS_ProjectionPolarStereographic::Unproject(input, output);
  }
  std::unique_ptr<TGIS_ProjectionAbstract> Create() const override {
    return std::make_unique<TCountingPolar>();
  }
};

// Small squares and a few ten times their size, in a north polar
// stereographic viewer, the layer in degrees and in a projection of its
// own: a view panned a little before each search (no window kept for an
// earlier view serves it) takes the view's edges back to the layer's units
// no more than three times a walk (for the whole layer's bound, for the
// cursor's narrower bound and for the one size class that holds rows: the
// classes between the small and the large squares hold none, those below
// the small ones neither), and finds what the same shapes held in memory
// find.
TEST_P(SqlBentWindowTest, AWalkAfterAPanTakesBackTheViewsEdgesAFewTimes) {
  GisDatabaseRegisterLayers();
  const std::unique_ptr<TGIS_ProjectionAbstract> own = LayerProjection();
  const auto fill = [&](TGIS_LayerVector& layer, bool inOwn) {
    FillSquares(layer, inOwn ? own.get() : nullptr);
  };
  const std::map<bool, std::string> paths = StoredLayers("PAN", fill);
  for (const bool inOwn : {false, true}) {
    SCOPED_TRACE(inOwn ? "layer of its own projection" : "layer in degrees");
    const TViewerKind kind{"north polar stereographic", "POL", 10, 90, 0, inOwn};
    auto projection = std::make_unique<TCountingPolar>();
    projection->SetDatum(GisDatumList().FindDatum("WGE"));
    TGIS_ProjectionSetUp setUp = projection->Parameters();
    setUp.CentralMeridian = 10 * kDeg;
    setUp.OriginLatitude = 90 * kDeg;
    projection->SetUp(setUp);
    TGIS_Viewer viewer(nullptr), memoryViewer(nullptr);
    auto* memory = new TGIS_LayerVector();
    memory->SetName("memory");
    memory->Open();
    memory->AddField("NUM", gisFieldTypeNumber, 9, 0);
    fill(*memory, inOwn);
    memory->RecalcExtent();
    PlaceInViewer(memoryViewer, memory, kind, projection.get(), own.get());
    std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer(inOwn ? "PANOWN" : "PANDEG", paths.at(inOwn));
    auto* layer = dynamic_cast<TGIS_LayerSqlAbstract*>(made.get());
    ASSERT_NE(layer, nullptr);
    made.release();
    PlaceInViewer(viewer, layer, kind, projection.get(), own.get());
    ASSERT_FALSE(layer->ViewerKeepsLayerBoxes());
    const auto found = [](TGIS_LayerVector& l, const TGIS_Extent& w) {
      std::set<std::int64_t> nums;
      for (l.MoveFirst(w); !l.Eof(); l.MoveNext())
        nums.insert(l.GetCurrentShape()->GetField("NUM").AsInt64());
      return nums;
    };
    // Views of 20 km in the middle of the squares and on a large one.
    for (const auto& [lon, lat] : {std::pair{7.93, 46.52}, {5.75, 45.72}}) {
      SCOPED_TRACE(FloatToStr(lon) + " " + FloatToStr(lat));
      TGIS_Point c{lon, lat};
      if (inOwn) {
        TGIS_Point3D v{lon * kDeg, lat * kDeg, 0, 0};
        own->Project(v, v);
        c = {v.X, v.Y};
      }
      c = layer->PointToViewer(c);
      TGIS_Extent view{c.X - 10000, c.Y - 10000, c.X + 10000, c.Y + 10000};
      // The first search measures the layer.
      found(*layer, view);
      // What one window of a view never asked costs.
      const std::uint64_t before = TCountingPolar::Unprojected;
      layer->ExtentFromViewer({view.XMin - 0.5, view.YMin, view.XMax - 0.5, view.YMax});
      const std::uint64_t window = TCountingPolar::Unprojected - before;
      ASSERT_GT(window, 0u);
      for (int pan = 1; pan <= 4; ++pan) {
        view = {view.XMin + 1, view.YMin, view.XMax + 1, view.YMax};
        const std::set<std::int64_t> want = found(*memory, view);
        EXPECT_FALSE(want.empty());
        const std::uint64_t at = TCountingPolar::Unprojected;
        EXPECT_EQ(found(*layer, view), want);
        EXPECT_LE(TCountingPolar::Unprojected - at, 3 * window) << "a window takes back " << window;
      }
    }
  }
}

/// A north polar stereographic projection that gives no place east of
/// 40E (a point it cannot convert).
class TRefusingPolar : public TGIS_ProjectionPolarStereographic {
public:
  void Project(const TGIS_Point3D& input, TGIS_Point3D& output) override {
    if (input.X > 40 * kDeg) {
      output = {std::nan(""), std::nan(""), 0, 0};
      return;
    }
    TGIS_ProjectionPolarStereographic::Project(input, output);
  }
  std::unique_ptr<TGIS_ProjectionAbstract> Create() const override {
    return std::make_unique<TRefusingPolar>();
  }
};

// Small squares from 5E to 45E in a viewer that cannot convert the places
// east of 40E: the cells of the layer it cannot measure cost their own
// rows, not the whole layer's. A view far from them reads the window's
// rows and theirs, and finds what the same shapes held in memory find; so
// does Locate.
TEST_P(SqlBentWindowTest, ACellTheViewerCannotMeasureCostsOnlyItsOwnRows) {
  GisDatabaseRegisterLayers();
  const auto fill = [](TGIS_LayerVector& layer) {
    int num = 0;
    for (int i = 0; i < 80; ++i)
      for (int j = 0; j < 20; ++j, ++num) {
        const double lon = 5 + 0.5 * i, lat = 45 + 0.5 * j;
        TGIS_Shape* s = layer.CreateShape(gisShapeTypePolygon);
        s->Lock(2);
        s->AddPart();
        for (const TGIS_Point& p : {TGIS_Point{lon, lat}, {lon, lat + 0.04}, {lon + 0.04, lat + 0.04},
                                    {lon + 0.04, lat}, {lon, lat}})
          s->AddPoint(p);
        s->Unlock();
        s->SetField("NUM", num);
      }
  };
  const std::map<bool, std::string> paths =
      StoredLayers("REFUSE", [&](TGIS_LayerVector& layer, bool) { fill(layer); });
  const TViewerKind kind{"north polar stereographic", "POL", 10, 90, 0, false};
  auto projection = std::make_unique<TRefusingPolar>();
  projection->SetDatum(GisDatumList().FindDatum("WGE"));
  TGIS_ProjectionSetUp setUp = projection->Parameters();
  setUp.CentralMeridian = 10 * kDeg;
  setUp.OriginLatitude = 90 * kDeg;
  projection->SetUp(setUp);
  TGIS_Viewer viewer(nullptr), memoryViewer(nullptr);
  auto* memory = new TGIS_LayerVector();
  memory->SetName("memory");
  memory->Open();
  memory->AddField("NUM", gisFieldTypeNumber, 9, 0);
  fill(*memory);
  memory->RecalcExtent();
  PlaceInViewer(memoryViewer, memory, kind, projection.get(), nullptr);
  std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("REFUSEDEG", paths.at(false));
  auto* layer = dynamic_cast<TGIS_LayerSqlAbstract*>(made.get());
  ASSERT_NE(layer, nullptr);
  made.release();
  PlaceInViewer(viewer, layer, kind, projection.get(), nullptr);
  ASSERT_FALSE(layer->ViewerKeepsLayerBoxes());
  for (const auto& [lon, lat] : {std::pair{10.02, 50.02}, {20.52, 46.02}, {39.52, 54.52}}) {
    SCOPED_TRACE(FloatToStr(lon) + " " + FloatToStr(lat));
    const TGIS_Point c = layer->PointToViewer({lon, lat});
    const TGIS_Extent view{c.X - 20000, c.Y - 20000, c.X + 20000, c.Y + 20000};
    std::set<std::int64_t> want, got;
    for (memory->MoveFirst(view); !memory->Eof(); memory->MoveNext())
      want.insert(memory->GetCurrentShape()->GetField("NUM").AsInt64());
    // The first search measures the layer; the second is the one counted.
    for (layer->MoveFirst(view); !layer->Eof(); layer->MoveNext()) {
    }
    const std::uint64_t before = layer->RowsRead();
    for (layer->MoveFirst(view); !layer->Eof(); layer->MoveNext())
      got.insert(layer->GetCurrentShape()->GetField("NUM").AsInt64());
    EXPECT_EQ(got, want);
    EXPECT_FALSE(want.empty());
    // 1600 rows; about 200 east of 39E.
    EXPECT_LE(layer->RowsRead() - before, 300u);
    double near = -1, far = -1;
    auto* hit = dynamic_cast<TGIS_Shape*>(layer->LocateShape(c, 5000, false, near));
    auto* wanted = dynamic_cast<TGIS_Shape*>(memory->LocateShape(c, 5000, false, far));
    ASSERT_EQ(hit != nullptr, wanted != nullptr);
    if (hit != nullptr) {
      EXPECT_EQ(hit->GetField("NUM").AsInt64(), wanted->GetField("NUM").AsInt64());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, SqlBentWindowTest,
                         ::testing::Values(TBentCase{"sqlite", "MSJET", "Native"},
                                           TBentCase{"sqlite", "MSJET", "OpenGisBlob"},
                                           TBentCase{"postgres", "POSTGRES", "Native"},
                                           TBentCase{"postgres", "POSTGRES", "OpenGisBlob"}),
                         [](const auto& info) {
                           return std::string(info.param.Engine) + "_" + info.param.Storage;
                         });

} // namespace sqlbentwindow_test
