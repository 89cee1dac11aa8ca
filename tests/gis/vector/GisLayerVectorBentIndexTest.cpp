// A layer's R-tree in viewers that bend its boxes (Lambert, polar
// stereographic, transverse Mercator far off its meridian), the map turned
// step by step, over a layer that holds, beside many small shapes, one line
// across most of the map and one line with a stray vertex on the other side
// of the world: searches, Locate and the paint meet what the same layer
// without a tree meets; the tree still leaves most of the layer out of a
// search of a small view; and turning the map measures no shape again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "platform/rtl/Format.h"

namespace bentindextest {

constexpr double kDeg = M_PI / 180;
constexpr int kSide = 120;

/// A vector layer that counts the shapes put to its filter and the shapes
/// asked for by UID (the tree's hits, and every shape a measure visits).
class TCountingLayer : public TGIS_LayerVector {
public:
  bool MatchesFilter(TGIS_Shape* shape) override {
    ++filtered;
    return TGIS_LayerVector::MatchesFilter(shape);
  }
  TGIS_Shape* GetShape(std::int32_t uid) override {
    ++fetched;
    return TGIS_LayerVector::GetShape(uid);
  }
  std::int64_t filtered = 0, fetched = 0;
};

struct TBentViewer {
  const char* Name;
  const char* Code;
  double Meridian, Origin; // degrees
};

/// A viewer of the layer in metres, with the tree or without, everything
/// the layer draws in one colour (the tree hands shapes out in another
/// order than the scan).
struct TIndexView {
  /// `points`: the small shapes are points alone (no squares); `circling`:
  /// a parallel drawn all round the north pole as well (the layer reaches
  /// every longitude).
  /// `more`: shapes the layer holds as well, added in the layer's units
  /// before the viewer's Add.
  TIndexView(const TBentViewer& v, bool indexed, bool points = false, bool circling = false,
             const std::function<void(TGIS_LayerVector&)>& more = {})
      : d(kSide, kSide) {
    delete d.layer; // the fixture's own layer leaves the viewer
    d.layer = nullptr;
    projection = GisProjectionList().FindProjection(v.Code)->Create();
    projection->SetDatum(GisDatumList().FindDatum("WGE"));
    TGIS_ProjectionSetUp s = projection->Parameters();
    s.CentralMeridian = v.Meridian * kDeg;
    s.OriginLatitude = v.Origin * kDeg;
    s.StandardParallel1 = 35 * kDeg;
    s.StandardParallel2 = 55 * kDeg;
    projection->SetUp(s);
    d.viewer->SetUseRTree(indexed);
    d.viewer->Units().SetType(gisUnitsMeter);
    d.viewer->SetProjection(projection.get());
    layer = new TCountingLayer();
    layer->SetName("bent");
    layer->Units().SetType(gisUnitsDegreeDecimal);
    layer->Open();
    const auto add = [&](TGIS_ShapeType type, const std::vector<TGIS_Point>& points) {
      TGIS_Shape* shape = layer->CreateShape(type);
      shape->AddPart();
      for (const TGIS_Point& p : points)
        shape->AddPoint(p);
    };
    for (double x = -20; x <= 40; x += 2)
      for (double y = 30; y <= 66; y += 2) {
        if (!points)
          add(gisShapeTypePolygon, {{x, y}, {x, y + 0.8}, {x + 0.8, y + 0.8}, {x + 0.8, y}, {x, y}});
        add(gisShapeTypePoint, {{x + 1.4, y + 1.4}});
      }
    // A line across most of the map, and a short line one of whose
    // vertices strayed to the other side of the world.
    std::vector<TGIS_Point> across;
    for (double x = -60; x <= 80; x += 5)
      across.push_back({x, 25 + (x + 60) * 0.35});
    add(gisShapeTypeArc, across);
    add(gisShapeTypeArc, {{9.9, 44.9}, {10.1, 45.05}, {150, -40}, {10.2, 44.95}});
    if (circling) {
      std::vector<TGIS_Point> round;
      for (double x = -180; x <= 180; x += 5)
        round.push_back({x, 72});
      add(gisShapeTypeArc, round);
    }
    if (more) more(*layer);
    layer->RecalcExtent();
    TGIS_ParamsSectionVector& style = layer->GetParamsSection();
    for (TGIS_ParamsFeature* feature : {static_cast<TGIS_ParamsFeature*>(&style.GetLine()),
                                        static_cast<TGIS_ParamsFeature*>(&style.GetArea()),
                                        static_cast<TGIS_ParamsFeature*>(&style.GetMarker())}) {
      feature->SetColor(kRed);
      feature->SetOutlineColor(kRed);
    }
    d.viewer->Add(layer);
    count = layer->ShapeCount();
  }

  /// The UIDs a search of `e` meets.
  std::set<std::int32_t> Found(const TGIS_Extent& e) {
    std::set<std::int32_t> uids;
    for (TGIS_Shape* s = layer->FindFirst(e); s != nullptr; s = layer->FindNext())
      uids.insert(s->Uid());
    return uids;
  }
  std::int32_t Located(const TGIS_Point& p, double precision) {
    auto* s = dynamic_cast<TGIS_Shape*>(d.viewer->Locate(p, precision, true));
    return s == nullptr ? -1 : s->Uid();
  }
  std::vector<COLORREF> Painted(const TGIS_Extent& e) {
    d.viewer->SetVisibleExtent(e);
    d.Render();
    std::vector<COLORREF> pixels;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        pixels.push_back(d.Pixel(x, y));
    return pixels;
  }

  TDrawViewer d;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  TCountingLayer* layer = nullptr;
  int count = 0;
};

} // namespace bentindextest

using namespace bentindextest;

// Views 10 km and 100 km wide on the small shapes, the long line and the
// line with the stray vertex, the map turned from 0 to 70 degrees. Every
// search of a view, the first of the layer included, puts only a small
// part of the layer to the filter, and asks for a small part of it by UID
// (no shape measured again at a turn).
TEST(GisLayerVectorBentIndex, OneFarShapeLeavesTheTreeToTheRestAndATurnMeasuresNothingAgain) {
  const TBentViewer viewers[] = {
      {"Lambert", "LAM", 10, 45},
      {"north polar stereographic", "POL", 10, 90},
      {"transverse Mercator off its meridian", "TMR", -5, 0},
  };
  const TGIS_Point spots[] = {{10, 45}, {0.4, 60.4}, {31.4, 41.4}, {-5, 25 + 55 * 0.35}};
  for (const TBentViewer& v : viewers) {
    SCOPED_TRACE(v.Name);
    TIndexView indexed(v, true), scanned(v, false);
    ASSERT_TRUE(indexed.layer->IsIndexed());
    ASSERT_FALSE(scanned.layer->IsIndexed());
    for (const double turn : {0.0, 0.3, 0.6, 1.2}) {
      SCOPED_TRACE("turned " + FloatToStr(turn));
      indexed.d.viewer->SetRotationAngle(turn);
      scanned.d.viewer->SetRotationAngle(turn);
      for (const TGIS_Point& spot : spots)
        for (const double half : {5000.0, 50000.0}) {
          const TGIS_Point c = scanned.layer->PointToViewer(spot);
          const TGIS_Extent e{c.X - half, c.Y - half, c.X + half, c.Y + half};
          SCOPED_TRACE(FloatToStr(spot.X) + " " + FloatToStr(spot.Y) + " " + FloatToStr(half));
          indexed.layer->filtered = indexed.layer->fetched = 0;
          const std::set<std::int32_t> got = indexed.Found(e), want = scanned.Found(e);
          EXPECT_EQ(got, want);
          // The first search as well: the tree's pages taken to the map
          // leave most of the layer out before any shape is measured.
          EXPECT_LT(indexed.layer->filtered, indexed.count / 4);
          EXPECT_LT(indexed.layer->fetched, indexed.count / 4);
          EXPECT_EQ(indexed.Located(c, half / 10), scanned.Located(c, half / 10));
          EXPECT_TRUE(indexed.Painted(e) == scanned.Painted(e));
        }
    }
  }
}


// The first search after each change of the viewer's conversions (the
// projection's meridian moved by a hair, with the map turned or not, and
// turned again before the next search) leaves most of the layer out (the
// tree's pages taken to the map tell which shapes may meet it), as does the
// next search. Points, small
// polygons, a long line and a line with a stray vertex, in every kind of
// viewer that bends boxes.
TEST(GisLayerVectorBentIndex, TheFirstSearchAfterAChangeCostsNoMoreThanTheScan) {
  const TBentViewer viewers[] = {
      {"Lambert", "LAM", 10, 45},
      {"north polar stereographic", "POL", 10, 90},
      {"transverse Mercator off its meridian", "TMR", -5, 0},
      {"orthographic", "ORT", 10, 45},
      {"north polar stereographic, a parallel all round the pole", "POL", 10, 90},
  };
  struct TStep {
    double TurnBefore, TurnAfter; // the map's rotation at the first search and the next
  };
  const TStep steps[] = {{0, 0}, {0.3, 0.3}, {0.3, 0.9}, {0, 0.5}};
  const TGIS_Point spots[] = {{10, 45}, {0.4, 60.4}, {-5, 25 + 55 * 0.35}};
  for (const TBentViewer& v : viewers) {
    SCOPED_TRACE(v.Name);
    const bool circling = std::string(v.Name).find("all round") != std::string::npos;
    TIndexView indexed(v, true, false, circling), scanned(v, false, false, circling);
    ASSERT_TRUE(indexed.layer->IsIndexed());
    ASSERT_EQ(indexed.layer->LayerReachesViewerAntimeridian(), circling);
    const bool horizon = std::string(v.Code) == "ORT";
    double hair = 0;
    for (const TStep& step : steps) {
      // A turn between the two searches on a hemisphere's disc measures
      // the shapes' boxes again (what the disc shows of a shape is no box
      // turned).
      if (horizon && step.TurnBefore != step.TurnAfter) continue;
      SCOPED_TRACE("turned " + FloatToStr(step.TurnBefore) + " then " +
                   FloatToStr(step.TurnAfter));
      hair += 1e-9;
      for (TIndexView* view : {&indexed, &scanned}) {
        TGIS_ProjectionAbstract* projection = view->d.viewer->Projection();
        TGIS_ProjectionSetUp s = projection->Parameters();
        s.CentralMeridian = v.Meridian * kDeg + hair;
        projection->SetUp(s);
        view->d.viewer->SetRotationAngle(step.TurnBefore);
      }
      for (const TGIS_Point& spot : spots) {
        SCOPED_TRACE(FloatToStr(spot.X) + " " + FloatToStr(spot.Y));
        const TGIS_Point c = scanned.layer->PointToViewer(spot);
        const TGIS_Extent e{c.X - 20000, c.Y - 20000, c.X + 20000, c.Y + 20000};
        indexed.layer->filtered = indexed.layer->fetched = 0;
        scanned.layer->filtered = scanned.layer->fetched = 0;
        EXPECT_EQ(indexed.Found(e), scanned.Found(e));
        // The first search after the change as well as the next, on a
        // hemisphere's disc too.
        EXPECT_LT(indexed.layer->filtered + indexed.layer->fetched, indexed.count / 4);
        if (&spot == &spots[0]) {
          indexed.d.viewer->SetRotationAngle(step.TurnAfter);
          scanned.d.viewer->SetRotationAngle(step.TurnAfter);
        }
      }
      const TGIS_Point c = scanned.layer->PointToViewer(spots[2]);
      const TGIS_Extent e{c.X - 5000, c.Y - 5000, c.X + 5000, c.Y + 5000};
      EXPECT_EQ(indexed.Located(c, 500), scanned.Located(c, 500));
      EXPECT_TRUE(indexed.Painted(e) == scanned.Painted(e));
    }
  }
}

// After a change of the viewer's conversions the first search goes through
// the shapes and notes each one's box on the map; the searches after it,
// of other windows, are answered from those notes (no measure of the
// layer is taken) and meet what the scan meets. An edit between two
// searches (a point moved from afar into a view, a point added there, a
// point deleted, a point beside a view given a marker of its own that
// reaches into it, the layer's marker made to reach into a view from a
// point beside it) is met as the scan meets it: no note of before the edit
// hides it. Inside a walk answered from the notes, a point moved out of the
// view is judged where it is now.
TEST(GisLayerVectorBentIndex, SearchesAfterTheFirstAreAnsweredFromItsNotesAndNoEditIsHidden) {
  const TBentViewer viewers[] = {
      {"Lambert", "LAM", 10, 45},
      {"north polar stereographic", "POL", 10, 90},
      {"transverse Mercator off its meridian", "TMR", -5, 0},
  };
  enum class TEdit { Move, Add, Delete, OwnMarker, LayerMarker };
  struct TCase {
    const char* Name;
    TEdit Edit;
    TGIS_Point Spot;  // the point edited (the one moved: where it goes)
    TGIS_Point View;  // the centre of the view searched after the edit
    bool Met;         // whether the edited point is in what the search meets
  };
  const TCase cases[] = {
      {"moved from afar into the view", TEdit::Move, {21.2, 51.2}, {21.2, 51.2}, true},
      {"added in the view", TEdit::Add, {23.2, 53.2}, {23.2, 53.2}, true},
      {"deleted in the view", TEdit::Delete, {25.4, 55.4}, {25.4, 55.4}, false},
      {"given a marker that reaches into the view", TEdit::OwnMarker, {27.4, 57.4},
       {27.4, 57.4 + 0.05}, true},
      {"beside the view, the layer's marker made to reach into it", TEdit::LayerMarker,
       {29.4, 59.4}, {29.4, 59.4 + 0.05}, true},
  };
  const TGIS_Point others[] = {{0.4, 60.4}, {31.4, 41.4}, {10, 45}};
  const auto pointAt = [](TIndexView& view, const TGIS_Point& p) {
    for (std::int32_t uid = 1; uid <= view.count; ++uid)
      if (TGIS_Shape* s = view.layer->GetShape(uid);
          s != nullptr && s->ShapeType() == gisShapeTypePoint &&
          std::fabs(s->GetExtentRaw().XMin - p.X) < 1e-9 &&
          std::fabs(s->GetExtentRaw().YMin - p.Y) < 1e-9)
        return uid;
    return -1;
  };
  for (const TBentViewer& v : viewers) {
    SCOPED_TRACE(v.Name);
    TIndexView indexed(v, true), scanned(v, false);
    ASSERT_TRUE(indexed.layer->IsIndexed());
    double hair = 0;
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      hair += 1e-9;
      for (TIndexView* view : {&indexed, &scanned}) {
        TGIS_ProjectionAbstract* projection = view->d.viewer->Projection();
        TGIS_ProjectionSetUp s = projection->Parameters();
        s.CentralMeridian = v.Meridian * kDeg + hair;
        projection->SetUp(s);
      }
      const auto window = [&](const TGIS_Point& spot, double half) {
        const TGIS_Point p = scanned.layer->PointToViewer(spot);
        return TGIS_Extent{p.X - half, p.Y - half, p.X + half, p.Y + half};
      };
      // The first search notes the layer; the next ones are answered from
      // the notes: no measure, few shapes put to the filter.
      EXPECT_EQ(indexed.Found(window({10, 45}, 20000)), scanned.Found(window({10, 45}, 20000)));
      for (const TGIS_Point& spot : others)
        for (const double half : {5000.0, 60000.0}) {
          SCOPED_TRACE(FloatToStr(spot.X) + " " + FloatToStr(spot.Y) + " " + FloatToStr(half));
          indexed.layer->filtered = indexed.layer->fetched = 0;
          EXPECT_EQ(indexed.Found(window(spot, half)), scanned.Found(window(spot, half)));
          EXPECT_LT(indexed.layer->filtered, indexed.count / 4);
          TGIS_Point size, roundTrip;
          EXPECT_FALSE(indexed.layer->LargestShapeOnMap(size, roundTrip));
        }
      // The edit, in both layers alike.
      std::int32_t edited = -1;
      for (TIndexView* view : {&indexed, &scanned}) {
        switch (c.Edit) {
          case TEdit::Move: {
            edited = pointAt(*view, {-18.6, 31.4});
            ASSERT_GT(edited, 0);
            // A point's new place is given in the viewer's units.
            TGIS_Shape* s = view->layer->GetShape(edited)->MakeEditable();
            s->AddPoint(view->layer->PointToViewer(c.Spot));
            break;
          }
          case TEdit::Add: {
            TGIS_Shape* s = view->layer->CreateShape(gisShapeTypePoint);
            s->AddPart();
            s->AddPoint(view->layer->PointToViewer(c.Spot));
            edited = s->Uid();
            break;
          }
          case TEdit::Delete:
            edited = pointAt(*view, c.Spot);
            ASSERT_GT(edited, 0);
            view->layer->GetShape(edited)->MakeEditable()->Delete();
            break;
          case TEdit::OwnMarker: {
            edited = pointAt(*view, c.Spot);
            ASSERT_GT(edited, 0);
            TGIS_Shape* s = view->layer->GetShape(edited)->MakeEditable();
            s->GetParamsSection().GetMarker().SetSize(3000); // about 200 pixels
            ASSERT_TRUE(s->HasOwnParams());
            break;
          }
          case TEdit::LayerMarker:
            edited = pointAt(*view, c.Spot);
            ASSERT_GT(edited, 0);
            view->layer->GetParamsSection().GetMarker().SetSize(3000);
            break;
        }
      }
      const TGIS_Extent e = window(c.View, 3000);
      for (TIndexView* view : {&indexed, &scanned}) view->d.viewer->SetVisibleExtent(e);
      const std::set<std::int32_t> want = scanned.Found(e);
      EXPECT_EQ(want.count(edited) == 1, c.Met);
      EXPECT_EQ(indexed.Found(e), want);
      const TGIS_Point centre = scanned.layer->PointToViewer(c.View);
      EXPECT_EQ(indexed.Located(centre, 3000), scanned.Located(centre, 3000));
      EXPECT_TRUE(indexed.Painted(e) == scanned.Painted(e));
      // The rest of the layer as before the edit.
      for (const TGIS_Point& spot : others)
        EXPECT_EQ(indexed.Found(window(spot, 60000)), scanned.Found(window(spot, 60000)));
    }
    // A point still to come moved out of the view inside a walk answered
    // from the notes (once the walk met its first shape): the walk meets
    // every other shape it met before and not the point, which it judges
    // where it is now. (It is judged against the search before the edit,
    // not against a walk of the scan: `GetShape` on the walking layer makes
    // the shape it gives the cursor's current one, so a `MoveNext` walk
    // would go on from the edited point.)
    SCOPED_TRACE("moved away inside a walk");
    const TGIS_Point c = scanned.layer->PointToViewer({10, 45});
    const TGIS_Extent e{c.X - 150000, c.Y - 150000, c.X + 150000, c.Y + 150000};
    std::set<std::int32_t> want = scanned.Found(e);
    EXPECT_EQ(indexed.Found(e), want); // notes the layer anew after the edits
    EXPECT_EQ(indexed.Found(e), want);
    std::int32_t away = -1;
    for (const std::int32_t uid : want)
      if (indexed.layer->GetShape(uid)->ShapeType() == gisShapeTypePoint) away = uid;
    ASSERT_GT(away, 0);
    want.erase(away);
    std::set<std::int32_t> got;
    for (TGIS_Shape* s = indexed.layer->FindFirst(e); s != nullptr; s = indexed.layer->FindNext()) {
      if (got.empty() && s->Uid() != away)
        indexed.layer->GetShape(away)->MakeEditable()->AddPoint(
            indexed.layer->PointToViewer({-10.3, 35.3}));
      got.insert(s->Uid());
    }
    EXPECT_EQ(got, want);
  }
}

// A map turned step by step after a change of the viewer's conversions
// (a hundredth of a radian at a time, then by wide turns both ways and
// back to where the first search was made): each search meets what the
// scan meets, in small views on the small shapes, on the line across the
// map and by the line with the stray vertex; none measures the layer or
// puts more than a small part of it to the filter (the notes of the first
// search serve through every turn, in transverse Mercator too, where a
// measure leaves nothing out); Locate and the paint agree with the scan.
TEST(GisLayerVectorBentIndex, AMapTurnedStepByStepIsAnsweredFromTheNotesAsTheScanAnswers) {
  const TBentViewer viewers[] = {
      {"Lambert", "LAM", 10, 45},
      {"north polar stereographic", "POL", 10, 90},
      {"transverse Mercator off its meridian", "TMR", -5, 0},
  };
  std::vector<double> turns;
  for (int k = 1; k <= 30; ++k)
    turns.push_back(0.01 * k);
  for (const double t : {1.2, M_PI / 2, 3.0, -0.7, -M_PI / 2, 0.2})
    turns.push_back(t);
  const TGIS_Point spots[] = {{10, 45}, {0.4, 60.4}, {31.4, 41.4}, {-5, 25 + 55 * 0.35}};
  for (const TBentViewer& v : viewers) {
    SCOPED_TRACE(v.Name);
    TIndexView indexed(v, true), scanned(v, false);
    ASSERT_TRUE(indexed.layer->IsIndexed());
    for (TIndexView* view : {&indexed, &scanned}) {
      TGIS_ProjectionAbstract* projection = view->d.viewer->Projection();
      TGIS_ProjectionSetUp s = projection->Parameters();
      s.CentralMeridian = v.Meridian * kDeg + 1e-9;
      projection->SetUp(s);
      view->d.viewer->SetRotationAngle(0.2);
    }
    const auto window = [&](const TGIS_Point& spot, double half) {
      const TGIS_Point p = scanned.layer->PointToViewer(spot);
      return TGIS_Extent{p.X - half, p.Y - half, p.X + half, p.Y + half};
    };
    // The first search after the change notes the layer.
    EXPECT_EQ(indexed.Found(window(spots[0], 20000)), scanned.Found(window(spots[0], 20000)));
    int step = 0;
    for (const double turn : turns) {
      SCOPED_TRACE("turned " + FloatToStr(turn));
      indexed.d.viewer->SetRotationAngle(turn);
      scanned.d.viewer->SetRotationAngle(turn);
      for (const TGIS_Point& spot : spots)
        for (const double half : {3000.0, 40000.0}) {
          SCOPED_TRACE(FloatToStr(spot.X) + " " + FloatToStr(spot.Y) + " " + FloatToStr(half));
          indexed.layer->filtered = indexed.layer->fetched = 0;
          EXPECT_EQ(indexed.Found(window(spot, half)), scanned.Found(window(spot, half)));
          EXPECT_LT(indexed.layer->filtered + indexed.layer->fetched, indexed.count / 4);
          TGIS_Point size, roundTrip;
          EXPECT_FALSE(indexed.layer->LargestShapeOnMap(size, roundTrip));
        }
      if (step++ % 6 == 0) {
        const TGIS_Point c = scanned.layer->PointToViewer(spots[step % 4]);
        const TGIS_Extent e{c.X - 4000, c.Y - 4000, c.X + 4000, c.Y + 4000};
        EXPECT_EQ(indexed.Located(c, 400), scanned.Located(c, 400));
        EXPECT_TRUE(indexed.Painted(e) == scanned.Painted(e));
      }
    }
  }
}

// On a hemisphere's disc, a layer of points (and the two lines): after a
// change of the viewer's conversions the searches, the map turned or not,
// are answered from the tree's pages or from the notes of a pass (no
// measure, a small part of the layer put to the filter) and meet
// what the scan meets; so do they after a point moved into a view, one
// deleted, and a vertex of a line moved within its stored box far beyond
// what the disc showed of it (the lines, whose boxes on the disc follow
// their vertices, go to the filter at every search).
TEST(GisLayerVectorBentIndex, PointsOnAHemispheresDiscAreAnsweredFromTheNotes) {
  const TBentViewer v{"orthographic", "ORT", 10, 45};
  TIndexView indexed(v, true, true), scanned(v, false, true);
  ASSERT_TRUE(indexed.layer->IsIndexed());
  for (TIndexView* view : {&indexed, &scanned}) {
    TGIS_ProjectionAbstract* projection = view->d.viewer->Projection();
    TGIS_ProjectionSetUp s = projection->Parameters();
    s.CentralMeridian = v.Meridian * kDeg + 1e-9;
    projection->SetUp(s);
  }
  const auto window = [&](const TGIS_Point& spot, double half) {
    const TGIS_Point p = scanned.layer->PointToViewer(spot);
    return TGIS_Extent{p.X - half, p.Y - half, p.X + half, p.Y + half};
  };
  const TGIS_Point spots[] = {{10, 45}, {0.4, 60.4}, {31.4, 41.4}, {-5, 25 + 55 * 0.35}};
  EXPECT_EQ(indexed.Found(window(spots[0], 20000)), scanned.Found(window(spots[0], 20000)));
  const auto searches = [&] {
    for (const TGIS_Point& spot : spots)
      for (const double half : {3000.0, 40000.0}) {
        SCOPED_TRACE(FloatToStr(spot.X) + " " + FloatToStr(spot.Y) + " " + FloatToStr(half));
        indexed.layer->filtered = indexed.layer->fetched = 0;
        EXPECT_EQ(indexed.Found(window(spot, half)), scanned.Found(window(spot, half)));
        EXPECT_LT(indexed.layer->filtered + indexed.layer->fetched, indexed.count / 4);
        TGIS_Point size, roundTrip;
        EXPECT_FALSE(indexed.layer->LargestShapeOnMap(size, roundTrip));
      }
  };
  for (const double turn : {0.0, 0.4, 1.3, 0.0}) {
    SCOPED_TRACE("turned " + FloatToStr(turn));
    for (TIndexView* view : {&indexed, &scanned}) view->d.viewer->SetRotationAngle(turn);
    searches();
  }
  // A point moved into the view about (21.25, 51.25), the one at (25.4,
  // 55.4) deleted; the first search after the edits takes the layer anew.
  std::int32_t moved = -1, deleted = -1;
  for (TIndexView* view : {&indexed, &scanned}) {
    for (std::int32_t uid = 1; uid <= view->count; ++uid) {
      TGIS_Shape* s = view->layer->GetShape(uid);
      if (s == nullptr || s->ShapeType() != gisShapeTypePoint) continue;
      const TGIS_Extent r = s->GetExtentRaw();
      if (std::fabs(r.XMin + 18.6) < 1e-9 && std::fabs(r.YMin - 31.4) < 1e-9) {
        s->MakeEditable()->AddPoint(view->layer->PointToViewer({21.25, 51.25}));
        moved = uid;
      }
      if (std::fabs(r.XMin - 25.4) < 1e-9 && std::fabs(r.YMin - 55.4) < 1e-9) {
        s->MakeEditable()->Delete();
        deleted = uid;
      }
    }
  }
  ASSERT_GT(moved, 0);
  ASSERT_GT(deleted, 0);
  const std::int32_t line = indexed.count - 1;
  const auto check = [&](const TGIS_Point& spot) {
    SCOPED_TRACE(FloatToStr(spot.X) + " " + FloatToStr(spot.Y));
    const std::set<std::int32_t> want = scanned.Found(window(spot, 3000));
    EXPECT_EQ(want.count(spot.X == 25.4 ? deleted : spot.X == 10 ? line : moved),
              spot.X == 25.4 ? 0u : 1u);
    for (int twice = 0; twice < 2; ++twice)
      EXPECT_EQ(indexed.Found(window(spot, 3000)), want);
    const TGIS_Point c = scanned.layer->PointToViewer(spot);
    EXPECT_EQ(indexed.Located(c, 300), scanned.Located(c, 300));
    EXPECT_TRUE(indexed.Painted(window(spot, 3000)) == scanned.Painted(window(spot, 3000)));
  };
  check({21.25, 51.25});
  check({25.4, 55.4});
  // Then, the notes taken, the vertex at (10, 49.5) of the line across
  // the map moved down to (10, 25.5): its stored box stays, what the disc
  // shows of it reaches far further down.
  for (TIndexView* view : {&indexed, &scanned}) {
    TGIS_Shape* s = view->layer->GetShape(line)->MakeEditable();
    ASSERT_EQ(s->ShapeType(), gisShapeTypeArc);
    const TGIS_Extent before = s->GetExtentRaw();
    s->SetPoint(0, 14, {10, 25.5}); // in the layer's units
    ASSERT_TRUE(GisIsSameExtent(s->GetExtentRaw(), before));
  }
  check({10, 25.5});
  for (TIndexView* view : {&indexed, &scanned}) view->d.viewer->SetRotationAngle(0.7);
  searches();
}

// The first search after each kind of change of the viewer's conversions
// (the projection's meridian, the viewer's units, the map's rotation, the
// point it turns about), over shapes whose box on the map is no image of a
// point of theirs near the view: a coast all round the south pole, a
// parallel drawn all round the north pole, a coast along 75°N, a border
// along 49°N, a graticule of parallels and meridians, beside points and a
// line with a far vertex; zoomed in to a few kilometres on the drawn lines,
// in polar, Lambert, transverse and orthographic viewers; on the disc also
// a line across the horizon, a polygon astride it and places beyond it,
// zoomed in by the horizon; in the polar viewers a parallel and a coast
// all round the pole, zoomed in by the antimeridian. What the first
// search meets, Locate and the paint are the scan's.
TEST(GisLayerVectorBentIndex, TheFirstSearchAfterEachChangeMeetsWhatTheScanMeetsOnShapesAlongParallels) {
  const TBentViewer viewers[] = {
      {"north polar stereographic", "POL", 10, 90},
      {"south polar stereographic", "POL", 10, -90},
      {"Lambert", "LAM", 10, 45},
      {"transverse Mercator off its meridian", "TMR", -5, 0},
      {"orthographic", "ORT", 10, 60},
  };
  const auto ring = [](double lat, double from, double to) {
    std::vector<TGIS_Point> points;
    for (double x = from; x <= to + 1e-9; x += 2.5)
      points.push_back({x, lat});
    return points;
  };
  bool horizon = false, polar = false;
  const auto build = [&](TIndexView& view) {
    TGIS_LayerVector& layer = *view.layer;
    const auto add = [&](TGIS_ShapeType type, const std::vector<TGIS_Point>& points) {
      TGIS_Shape* shape = layer.CreateShape(type);
      shape->AddPart();
      for (const TGIS_Point& p : points)
        shape->AddPoint(p);
    };
    // Round the poles short of the viewers' antimeridians (in other than
    // a polar viewer a layer that reaches one is searched through its
    // shapes).
    add(gisShapeTypePolygon, ring(-70, -150, 150)); // a coast round the south pole
    add(gisShapeTypeArc, ring(80, -150, 150));      // a parallel round the north pole
    add(gisShapeTypeArc, ring(75, -60, 60));        // an Arctic coast
    add(gisShapeTypeArc, ring(49, -30, 50));        // a border
    for (double lat = 30; lat <= 70; lat += 10)     // a graticule
      add(gisShapeTypeArc, ring(lat, -40, 60));
    for (double lon = -40; lon <= 60; lon += 10)
      add(gisShapeTypeArc, {{lon, 30}, {lon, 50}, {lon, 70}});
    if (polar) {
      // All round the pole, across the viewer's antimeridian (170W): a
      // parallel and a coast.
      add(gisShapeTypeArc, ring(72, -180, 180));
      add(gisShapeTypePolygon, ring(-75, -180, 180));
    }
    if (horizon) {
      // About the horizon of the disc about (10, 60), which meridian 100
      // passes at the equator: a line across it, a polygon astride it,
      // places beyond it and one just in front of it.
      add(gisShapeTypeArc, {{100, 30}, {100, 15}, {100, 5}, {100, -5}, {100, -15}, {100, -30}});
      add(gisShapeTypePolygon, {{95, -5}, {95, 5}, {105, 5}, {105, -5}, {95, -5}});
      for (const TGIS_Point& p : {TGIS_Point{100, -10}, TGIS_Point{130, -20}, TGIS_Point{100, 2}})
        add(gisShapeTypePoint, {p});
    }
    view.layer->RecalcExtent();
    view.count = view.layer->ShapeCount();
  };
  // Spots on the drawn lines (between their vertices) and off them.
  const TGIS_Point spots[] = {{31.25, -70}, {31.25, 80}, {21.25, 75}, {6.25, 49},
                              {15, 60},     {20, 55},    {10, 45},    {-141.25, 80},
                              // by the horizon (on the disc's shapes there)
                              {100, 2.5},   {100, 0.5},  {97.5, 4},   {104, 1},
                              {100, 2},     {100, -10},
                              // by the polar viewers' antimeridian
                              {-168.75, 72}, {-171.25, 72}, {178.75, 72}, {-171.25, -75}};
  for (const TBentViewer& v : viewers) {
    SCOPED_TRACE(v.Name);
    horizon = std::string(v.Code) == "ORT";
    polar = std::string(v.Code) == "POL";
    TIndexView indexed(v, true), scanned(v, false);
    build(indexed);
    build(scanned);
    ASSERT_TRUE(indexed.layer->IsIndexed());
    for (int change = 0; change < 5; ++change) {
      SCOPED_TRACE("change " + IntToStr(change));
      for (TIndexView* view : {&indexed, &scanned}) {
        TGIS_Viewer& viewer = *view->d.viewer;
        if (change == 0 || change == 4) {
          TGIS_ProjectionSetUp s = viewer.Projection()->Parameters();
          s.CentralMeridian += 1e-9 * (change + 1);
          viewer.Projection()->SetUp(s);
        } else if (change == 1) {
          viewer.Units().SetType(gisUnitsKilometer);
        } else if (change == 2) {
          viewer.SetRotationAngle(0.7);
        } else {
          viewer.SetRotationPoint(view->layer->PointToViewer({20, 60}));
        }
      }
      for (const TGIS_Point& spot : spots) {
        SCOPED_TRACE(FloatToStr(spot.X) + " " + FloatToStr(spot.Y));
        const TGIS_Point c = scanned.layer->PointToViewer(spot);
        const TGIS_Point n = scanned.layer->PointToViewer({spot.X, spot.Y + 0.02});
        const double half = std::hypot(n.X - c.X, n.Y - c.Y);
        if (!std::isfinite(half) || !(half > 0)) continue;
        const TGIS_Extent e{c.X - half, c.Y - half, c.X + half, c.Y + half};
        EXPECT_EQ(indexed.Found(e), scanned.Found(e));
        EXPECT_EQ(indexed.Located(c, half / 4), scanned.Located(c, half / 4));
        EXPECT_TRUE(indexed.Painted(e) == scanned.Painted(e));
        // A change between searches: each search is the first after one.
        for (TIndexView* view : {&indexed, &scanned}) {
          TGIS_ProjectionSetUp s = view->d.viewer->Projection()->Parameters();
          s.CentralMeridian += 1e-12;
          view->d.viewer->Projection()->SetUp(s);
        }
      }
    }
  }
}

// A layer in degrees with one shape whose vertex was written in metres by
// mistake (its longitude and latitude far out of range), beside a grid of
// small polygons and points near the pole the viewer bends most: in every
// kind of viewer that bends boxes (polar stereographic north and south,
// the latter turned, Lambert, Albers, transverse Mercator, orthographic),
// each search of a view and each Locate meets what the scan meets, on
// every search of a view, not only the first after a change; the tree's
// page that holds the stray shape leaves none of its other shapes out.
TEST(GisLayerVectorBentIndex, AShapeOutOfRangeLeavesNoOtherShapeOfItsPageOut) {
  struct TCase {
    TBentViewer Viewer;
    double Hemisphere; // +1: the grid in the north, -1: in the south
    double Turn;
  };
  const TCase cases[] = {
      {{"north polar stereographic", "POL", 10, 90}, 1, 0},
      {{"south polar stereographic", "POL", 10, -90}, -1, 0},
      {{"south polar stereographic, turned", "POL", 10, -90}, -1, 0.6},
      {{"north polar stereographic, turned", "POL", -40, 90}, 1, 2.1},
      {{"Lambert", "LAM", 10, 45}, 1, 0},
      {{"Albers", "ALB", 10, 45}, 1, 0.3},
      {{"transverse Mercator off its meridian", "TMR", -5, 0}, 1, 0},
      {{"orthographic", "ORT", 10, 60}, 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Viewer.Name);
    const double h = c.Hemisphere;
    std::vector<TGIS_Point> spots;
    const auto build = [&](TGIS_LayerVector& layer) {
      const auto add = [&](TGIS_ShapeType type, const std::vector<TGIS_Point>& points) {
        TGIS_Shape* shape = layer.CreateShape(type);
        shape->AddPart();
        for (const TGIS_Point& p : points)
          shape->AddPoint(p);
      };
      spots.clear();
      for (double x = -60; x <= 60; x += 3)
        for (double y = 50; y <= 86; y += 3) {
          const double y0 = h * y, y1 = h * (y + 0.5);
          add(gisShapeTypePolygon, {{x, y0}, {x, y1}, {x + 0.5, y1}, {x + 0.5, y0}, {x, y0}});
          add(gisShapeTypePoint, {{x + 1.5, h * (y + 1.5)}});
          spots.push_back({x + 0.25, h * (y + 0.25)});
        }
      // A line from among the grid's shapes to a vertex whose longitude
      // was written in metres.
      add(gisShapeTypeArc, {{12.2, h * 71.2}, {12.4, h * 71.4}, {545000, h * 71.4}});
    };
    TIndexView indexed(c.Viewer, true, false, false, build),
        scanned(c.Viewer, false, false, false, build);
    ASSERT_TRUE(indexed.layer->IsIndexed());
    for (TIndexView* view : {&indexed, &scanned}) view->d.viewer->SetRotationAngle(c.Turn);
    int views = 0, met = 0;
    for (std::size_t k = 0; k < spots.size(); k += 5) {
      const TGIS_Point& spot = spots[k];
      const TGIS_Point p = scanned.layer->PointToViewer(spot);
      const TGIS_Point q = scanned.layer->PointToViewer({spot.X, spot.Y + 0.25});
      const double half = std::hypot(q.X - p.X, q.Y - p.Y);
      if (!std::isfinite(half) || !(half > 0)) continue;
      SCOPED_TRACE(FloatToStr(spot.X) + " " + FloatToStr(spot.Y));
      for (const double side : {half, 8 * half}) {
        const TGIS_Extent e{p.X - side, p.Y - side, p.X + side, p.Y + side};
        const std::set<std::int32_t> want = scanned.Found(e);
        ++views;
        if (!want.empty()) ++met;
        // Twice: every search, not only the first after a change.
        EXPECT_EQ(indexed.Found(e), want);
        EXPECT_EQ(indexed.Found(e), want);
      }
      EXPECT_EQ(indexed.Located(p, half / 2), scanned.Located(p, half / 2));
    }
    // The views lie on the grid's shapes.
    EXPECT_GT(views, 100);
    EXPECT_GT(met, views * 3 / 4);
  }
}
