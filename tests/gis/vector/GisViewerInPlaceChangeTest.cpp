// A viewer whose projection, units or rotation is changed in place, between
// paints or inside one (in OnBeforePaint or a layer's PaintHook), or whose
// full extent is asked right after the change: whatever reaches the viewer
// next (a paint, Extent, the visible extent, Locate, FindFirst) leads to one
// state, and the picture of that state is a fresh viewer's at the visible
// extent the viewer reports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/GdiGuards.h"
#include "platform/rtl/Format.h"

namespace followtest {

constexpr double kDeg = M_PI / 180;
constexpr int kSize = 200;

enum class TKind { Datum, Parameters, ViewerUnits, LayerUnits, Rotation };
enum class TWhere {
  BetweenPaints,
  BeforeExtent, // between paints, and Extent is asked first
  BeforeRender, // in OnBeforePaint of a rendering into a bitmap
  BeforeWindowPaint,
  HookRender, // in the layer's PaintHook
  HookWindowPaint,
};
enum class TNext { Render, WindowPaint, Extent, VisibleExtent, Locate, FindFirst };

const char* KindName(TKind k) {
  switch (k) {
  case TKind::Datum:
    return "datum";
  case TKind::Parameters:
    return "central meridian";
  case TKind::ViewerUnits:
    return "viewer units";
  case TKind::LayerUnits:
    return "layer units";
  case TKind::Rotation:
    return "rotation";
  }
  return "";
}

const char* WhereName(TWhere w) {
  switch (w) {
  case TWhere::BetweenPaints:
    return "between paints";
  case TWhere::BeforeExtent:
    return "before Extent";
  case TWhere::BeforeRender:
    return "in a rendering's OnBeforePaint";
  case TWhere::BeforeWindowPaint:
    return "in a window paint's OnBeforePaint";
  case TWhere::HookRender:
    return "in a rendering's PaintHook";
  case TWhere::HookWindowPaint:
    return "in a window paint's PaintHook";
  }
  return "";
}

const char* NextName(TNext n) {
  switch (n) {
  case TNext::Render:
    return "a rendering";
  case TNext::WindowPaint:
    return "a window paint";
  case TNext::Extent:
    return "Extent";
  case TNext::VisibleExtent:
    return "the visible extent";
  case TNext::Locate:
    return "Locate";
  case TNext::FindFirst:
    return "FindFirst";
  }
  return "";
}

/// What a viewer is set up with: before a change, after it, or from the
/// start (a fresh viewer).
struct TSetup {
  const char* Datum = "WGE";
  double Meridian = -96; // degrees
  TGIS_UnitsType ViewerUnits = gisUnitsMeter;
  TGIS_UnitsType LayerUnits = gisUnitsDegreeDecimal;
  double Rotation = 0; // radians
};

TSetup Before(TKind k) {
  TSetup s;
  if (k == TKind::LayerUnits) s.LayerUnits = gisUnitsGrad;
  return s;
}

TSetup After(TKind k) {
  TSetup s = Before(k);
  switch (k) {
  case TKind::Datum:
    s.Datum = "NAS-C";
    break;
  case TKind::Parameters:
    s.Meridian = -80;
    break;
  case TKind::ViewerUnits:
    s.ViewerUnits = gisUnitsFoot;
    break;
  case TKind::LayerUnits:
    s.LayerUnits = gisUnitsDegreeDecimal;
    break;
  case TKind::Rotation:
    s.Rotation = 0.3;
    break;
  }
  return s;
}

TGIS_ProjectionSetUp ParametersOf(const TGIS_ProjectionAbstract& p, const std::string& code,
                                  double meridian) {
  TGIS_ProjectionSetUp s = p.Parameters();
  s.FalseEasting = 0;
  s.FalseNorthing = 0;
  s.CentralMeridian = meridian * kDeg;
  if (code == "ORT") {
    s.OriginLatitude = 45 * kDeg;
  } else if (code == "LAM") {
    s.OriginLatitude = 23 * kDeg;
    s.StandardParallel1 = 33 * kDeg;
    s.StandardParallel2 = 45 * kDeg;
  } else {
    s.OriginLatitude = 0;
  }
  return s;
}

/// A 200 x 200 viewer in projection `code` showing a vector layer of red
/// rectangles over North America (in the layer's units), opened as a user
/// opens one: the shapes are in the layer before the viewer's Add.
struct TViewer {
  TViewer(const std::string& code, const TSetup& s)
      : d(kSize, kSize), code(code),
        projection(GisProjectionList().FindProjection(code)->Create()) {
    delete d.layer; // the fixture's own layer leaves the viewer
    d.layer = nullptr;
    projection->SetDatum(GisDatumList().FindDatum(s.Datum));
    projection->SetUp(ParametersOf(*projection, code, s.Meridian));
    d.viewer->Units().SetType(s.ViewerUnits);
    d.viewer->SetProjection(projection.get());
    layer = new TGIS_LayerVector();
    layer->SetName("data");
    layer->Units().SetType(s.LayerUnits);
    layer->Open();
    for (double x = -130; x < -60; x += 12)
      for (double y = 22; y < 70; y += 10) {
        TGIS_Shape* shape = layer->CreateShape(gisShapeTypePolygon);
        shape->AddPart();
        for (const TGIS_Point& p :
             std::vector<TGIS_Point>{{x, y}, {x, y + 7}, {x + 8, y + 7}, {x + 8, y}, {x, y}})
          shape->AddPoint(p);
      }
    // Rings that an orthographic viewer cuts at its horizon, and one
    // beyond it.
    for (const TGIS_Extent& e : {TGIS_Extent{-40, 10, -12, 70}, TGIS_Extent{150, 30, 175, 60},
                                 TGIS_Extent{-175, 10, -150, 40}}) {
      TGIS_Shape* shape = layer->CreateShape(gisShapeTypePolygon);
      shape->AddPart();
      for (double x = e.XMin; x <= e.XMax; x += 1)
        shape->AddPoint({x, e.YMin});
      for (double x = e.XMax; x >= e.XMin; x -= 1)
        shape->AddPoint({x, e.YMax});
      shape->AddPoint({e.XMin, e.YMin});
    }
    layer->RecalcExtent();
    layer->GetParamsSection().GetArea().SetColor(kRed);
    layer->GetParamsSection().GetArea().SetOutlineWidth(0);
    d.viewer->Add(layer);
    d.viewer->SetRestrictedDrag(false);
    if (s.Rotation != 0) d.viewer->SetRotationAngle(s.Rotation);
    d.viewer->SetVisibleExtent(d.viewer->Extent());
  }

  /// Makes the change of `kind` in place.
  void Change(TKind kind) {
    const TSetup s = After(kind);
    switch (kind) {
    case TKind::Datum:
      d.viewer->Projection()->SetDatum(GisDatumList().FindDatum(s.Datum));
      break;
    case TKind::Parameters:
      d.viewer->Projection()->SetUp(ParametersOf(*d.viewer->Projection(), code, s.Meridian));
      break;
    case TKind::ViewerUnits:
      d.viewer->Units().SetType(s.ViewerUnits);
      break;
    case TKind::LayerUnits:
      layer->Units().SetType(s.LayerUnits);
      break;
    case TKind::Rotation:
      d.viewer->SetRotationAngle(s.Rotation);
      break;
    }
  }

  /// The window paints what the system asks it to (as when it is
  /// uncovered).
  void WindowPaint() {
    InvalidateRect(d.viewer->Handle(), nullptr, FALSE);
    UpdateWindow(d.viewer->Handle());
  }

  /// The window's picture, copied from its device context.
  std::vector<COLORREF> WindowPicture() {
    TBitmap copy;
    copy.SetPixelFormat(pf24bit);
    copy.SetSize(kSize, kSize);
    {
      TCanvasLock lock(*copy.Canvas());
      HWND h = d.viewer->Handle();
      HDC dc = GetDC(h);
      BitBlt(copy.Canvas()->Handle(), 0, 0, kSize, kSize, dc, 0, 0, SRCCOPY);
      ReleaseDC(h, dc);
    }
    std::vector<COLORREF> r(std::size_t(kSize) * kSize);
    COLORREF* out = r.data();
    for (int y = 0; y < kSize; ++y) {
      const std::uint8_t* p = copy.ScanLine(y);
      for (int x = 0; x < kSize; ++x, p += 3)
        *out++ = RGB(p[2], p[1], p[0]);
    }
    return r;
  }

  TDrawViewer d;
  std::string code;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  TGIS_LayerVector* layer = nullptr;
};

/// The UIDs of the shapes FindFirst and FindNext give over `e`.
std::vector<std::int32_t> Found(TGIS_LayerVector& layer, const TGIS_Extent& e) {
  std::vector<std::int32_t> uids;
  for (TGIS_Shape* s = layer.FindFirst(e); s != nullptr; s = layer.FindNext())
    uids.push_back(s->Uid());
  return uids;
}

template <class V> std::int32_t Located(V& v, const TGIS_Point& p, double precision) {
  TGIS_ShapeAbstract* s = v.d.viewer->Locate(p, precision, true);
  return s == nullptr ? -1 : static_cast<TGIS_Shape*>(s)->Uid();
}

/// Two extents alike within `tol` on each side.
void ExpectNearExtent(const TGIS_Extent& got, const TGIS_Extent& want, double tol) {
  EXPECT_NEAR(got.XMin, want.XMin, tol);
  EXPECT_NEAR(got.YMin, want.YMin, tol);
  EXPECT_NEAR(got.XMax, want.XMax, tol);
  EXPECT_NEAR(got.YMax, want.YMax, tol);
}

/// Pixels of `picture` that differ from the fresh viewer's rendering: on an
/// edge of the fresh picture (a pixel with a 4-neighbour of another colour)
/// and off the edges.
struct TDifference {
  int OnEdges = 0, Elsewhere = 0;
};

TDifference Compare(const std::vector<COLORREF>& picture, const TDrawViewer& fresh) {
  TDifference r;
  const std::vector<COLORREF> want = fresh.Picture();
  if (picture.size() != want.size() || want.size() != std::size_t(kSize * kSize)) {
    ADD_FAILURE() << "pictures of " << picture.size() << " and " << want.size() << " pixels";
    return r;
  }
  const COLORREF* f = want.data();
  const COLORREF* got = picture.data();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const COLORREF c = f[y * kSize + x];
      if (got[y * kSize + x] == c) continue;
      const bool edge = (x + 1 < kSize && f[y * kSize + x + 1] != c) ||
                        (x > 0 && f[y * kSize + x - 1] != c) ||
                        (y + 1 < kSize && f[(y + 1) * kSize + x] != c) ||
                        (y > 0 && f[(y - 1) * kSize + x] != c);
      ++(edge ? r.OnEdges : r.Elsewhere);
    }
  return r;
}

// A change is followed as a fresh viewer set up so from the start would
// show it, keeping the view's top-left map point and zoom: the visible
// extent stays what it was before the change. A pixel may differ only by
// the rounding of a shape's edge (the tolerance below); the full extent,
// the shape Locate finds and the shapes FindFirst gives are the fresh
// viewer's.
TEST(GisViewerInPlaceChange, EveryWayToTheViewerLeadsToOneStateDrawnAsAFreshViewer) {
  constexpr int kEdgeTolerance = 8; // pixels, of about 2,000 on the shapes' edges
  for (const char* code : {"MER", "LAM", "ORT"}) {
    for (const TKind kind : {TKind::Datum, TKind::Parameters, TKind::ViewerUnits, TKind::LayerUnits,
                             TKind::Rotation}) {
      for (const TWhere where :
           {TWhere::BetweenPaints, TWhere::BeforeExtent, TWhere::BeforeRender,
            TWhere::BeforeWindowPaint, TWhere::HookRender, TWhere::HookWindowPaint}) {
        for (const TNext next : {TNext::Render, TNext::WindowPaint, TNext::Extent,
                                 TNext::VisibleExtent, TNext::Locate, TNext::FindFirst}) {
          const std::string name = std::string(code) + ", " + KindName(kind) + " changed " +
                                   WhereName(where) + ", then " + NextName(next);
          SCOPED_TRACE(name);
          TViewer v(code, Before(kind));
          v.WindowPaint();
          v.d.Render();
          const TGIS_Extent seen = v.d.viewer->GetVisibleExtent();
          const double tol = 1e-9 * (seen.XMax - seen.XMin);
          const TGIS_Point probe = GisExtentCenter(seen);
          const double precision = (seen.XMax - seen.XMin) / 4;

          int changes = 0;
          const auto changeOnce = [&] {
            if (changes++ == 0) v.Change(kind);
          };
          const bool inWindow =
              where == TWhere::BeforeWindowPaint || where == TWhere::HookWindowPaint;
          switch (where) {
          case TWhere::BetweenPaints:
            changeOnce();
            break;
          case TWhere::BeforeExtent:
            changeOnce();
            v.d.viewer->Extent();
            break;
          case TWhere::BeforeRender:
          case TWhere::BeforeWindowPaint:
            v.d.viewer->OnBeforePaint = [&](void*) { changeOnce(); };
            break;
          case TWhere::HookRender:
          case TWhere::HookWindowPaint:
            v.layer->PaintHook = [&](TGIS_Viewer*, TGIS_LayerAbstract* l) {
              changeOnce();
              static_cast<TGIS_LayerVector*>(l)->DrawDefault();
            };
            break;
          }
          if (changes == 0) {
            if (inWindow)
              v.d.viewer->Update(); // the window's picture drawn again
            else
              v.d.Render();
            v.d.viewer->OnBeforePaint = nullptr;
            v.layer->PaintHook = nullptr;
          }
          ASSERT_GE(changes, 1); // the hook runs again when the paint is made again

          std::int32_t locatedFirst = -2;
          std::vector<std::int32_t> foundFirst;
          switch (next) {
          case TNext::Render:
            v.d.Render();
            break;
          case TNext::WindowPaint:
            v.WindowPaint();
            break;
          case TNext::Extent:
            v.d.viewer->Extent();
            break;
          case TNext::VisibleExtent:
            v.d.viewer->GetVisibleExtent();
            break;
          case TNext::Locate:
            locatedFirst = Located(v, probe, precision);
            break;
          case TNext::FindFirst:
            foundFirst = Found(*v.layer, seen);
            break;
          }

          // The state reached: the visible extent reported, a rendering
          // and a window paint, and the extent reported after each.
          const TGIS_Extent reported = v.d.viewer->GetVisibleExtent();
          v.d.Render();
          const TGIS_Extent afterRender = v.d.viewer->GetVisibleExtent();
          v.WindowPaint();
          const std::vector<COLORREF> window = v.WindowPicture();
          const TGIS_Extent afterPaint = v.d.viewer->GetVisibleExtent();
          for (const TGIS_Extent& x : {reported, afterRender, afterPaint}) {
            EXPECT_NEAR(x.XMin, seen.XMin, tol);
            EXPECT_NEAR(x.YMax, seen.YMax, tol);
            EXPECT_NEAR(x.XMax, seen.XMax, tol);
            EXPECT_NEAR(x.YMin, seen.YMin, tol);
          }

          TViewer fresh(code, After(kind));
          fresh.d.viewer->SetVisibleExtent(afterPaint);
          fresh.d.Render();
          const TGIS_Extent full = v.d.viewer->Extent(), freshFull = fresh.d.viewer->Extent();
          ExpectNearExtent(full, freshFull, 1e-9 * (freshFull.XMax - freshFull.XMin));
          // Neither all red nor all white: a shift of the shapes shows.
          if (fresh.d.Count(kRed) <= 2000 || fresh.d.Count(kWhite) <= 2000) {
            ADD_FAILURE() << name << ": a fresh viewer shows hardly any shape or background"
                          << " at the reported extent";
            continue;
          }

          const TDifference rendered =
              Compare(v.d.Picture(), fresh.d);
          const TDifference painted = Compare(window, fresh.d);
          EXPECT_EQ(rendered.Elsewhere, 0) << name;
          EXPECT_LE(rendered.OnEdges, kEdgeTolerance) << name;
          EXPECT_EQ(painted.Elsewhere, 0) << name;
          EXPECT_LE(painted.OnEdges, kEdgeTolerance) << name;

          const std::int32_t located = Located(fresh, probe, precision);
          EXPECT_EQ(Located(v, probe, precision), located);
          if (next == TNext::Locate) {
            EXPECT_EQ(locatedFirst, located);
          }
          const std::vector<std::int32_t> found = Found(*fresh.layer, seen);
          EXPECT_EQ(Found(*v.layer, seen), found);
          if (next == TNext::FindFirst) {
            EXPECT_EQ(foundFirst, found);
          }
        }
      }
    }
  }
}

} // namespace followtest

namespace followtest {

/// An orthographic viewer with the R-tree over a layer of small squares
/// and points all round the globe (in the layer's units: the same numbers
/// read as grads or degrees), opened through Add. The layer's extent is
/// taken again inside the viewer, as a user does after an edit.
struct THemisphere {
  THemisphere(double lon, double lat, TGIS_UnitsType units, const char* code = "ORT",
              const std::function<void(TGIS_LayerVector&)>& beforeAdd = {})
      : d(kSize, kSize) {
    delete d.layer; // the fixture's own layer leaves the viewer
    d.layer = nullptr;
    projection = GisProjectionList().FindProjection(code)->Create();
    projection->SetDatum(GisDatumList().FindDatum("WGE"));
    projection->SetUp(Centred(lon, lat));
    d.viewer->SetUseRTree(true);
    d.viewer->Units().SetType(gisUnitsMeter);
    d.viewer->SetProjection(projection.get());
    layer = new TGIS_LayerVector();
    layer->SetName("globe");
    layer->Units().SetType(units);
    layer->Open();
    for (double x = -180; x < 180; x += 7.5)
      for (double y = -60; y <= 60; y += 15) {
        TGIS_Shape* shape =
            layer->CreateShape(int(x / 7.5 + y / 15) % 2 == 0 ? gisShapeTypePoint : gisShapeTypePolygon);
        shape->AddPart();
        if (shape->ShapeType() == gisShapeTypePoint) {
          shape->AddPoint({x, y});
          continue;
        }
        for (const TGIS_Point& p : std::vector<TGIS_Point>{
                 {x - 1, y - 1}, {x - 1, y + 1}, {x + 1, y + 1}, {x + 1, y - 1}, {x - 1, y - 1}})
          shape->AddPoint(p);
      }
    TGIS_ParamsSectionVector& style = layer->GetParamsSection();
    style.GetArea().SetColor(kRed);
    style.GetArea().SetOutlineWidth(0);
    style.GetMarker().SetColor(kRed);
    style.GetMarker().SetOutlineColor(kRed);
    if (beforeAdd) beforeAdd(*layer);
    d.viewer->Add(layer);
    layer->RecalcExtent();
    d.viewer->SetRestrictedDrag(false);
    d.viewer->SetVisibleExtent(d.viewer->Extent());
  }

  TGIS_ProjectionSetUp Centred(double lon, double lat) const {
    TGIS_ProjectionSetUp s = projection->Parameters();
    s.FalseEasting = s.FalseNorthing = 0;
    s.CentralMeridian = lon * kDeg;
    s.OriginLatitude = lat * kDeg;
    return s;
  }

  TDrawViewer d;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  TGIS_LayerVector* layer = nullptr;
};

// Shapes wholly beyond the horizon of an orthographic viewer when the
// layer is opened (or its extent taken) come into view when the layer's
// units or the viewer's centre change in place: the layer's index, extent
// and whole-layer walks hold them all the same, so the viewer draws and
// finds each of them as a fresh viewer does. Centres by the antimeridian
// and at three latitudes; each shape is looked for where the fresh viewer
// draws it, through Locate, FindFirst of a small square and a paint of a
// small view about it.
TEST(GisViewerInPlaceChange, ShapesBeyondTheHorizonWhenTheLayerWasOpenedComeIntoView) {
  struct TRow {
    const char* Change;
    double Lon, Lat;             // the viewer's centre after the change
    double FromLon;              // and before it
    TGIS_UnitsType From, To;     // the layer's units
  };
  const TRow rows[] = {
      {"layer units", 179.9, 0, 179.9, gisUnitsGrad, gisUnitsDegreeDecimal},
      {"layer units", -179.9, 45, -179.9, gisUnitsGrad, gisUnitsDegreeDecimal},
      {"layer units", 180, 80, 180, gisUnitsDegreeDecimal, gisUnitsGrad},
      {"centre", 179.9, 0, 0, gisUnitsDegreeDecimal, gisUnitsDegreeDecimal},
      {"centre", -179.9, 45, 0, gisUnitsDegreeDecimal, gisUnitsDegreeDecimal},
      {"centre", 180, 80, 20, gisUnitsDegreeDecimal, gisUnitsDegreeDecimal},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(Format("%s changed, centre %.1f %.1f", {row.Change, row.Lon, row.Lat}));
    THemisphere v(row.FromLon, row.Lat, row.From);
    v.d.Render();
    if (row.From != row.To)
      v.layer->Units().SetType(row.To);
    else
      v.d.viewer->Projection()->SetUp(v.Centred(row.Lon, row.Lat));
    THemisphere fresh(row.Lon, row.Lat, row.To);

    // Every shape is in the layer's walks and extent, shown or not.
    const auto count = [](TGIS_LayerVector& l) {
      int n = 0;
      for (TGIS_Shape* s = l.FindFirst(GisWholeWorldExtent()); s != nullptr; s = l.FindNext())
        ++n;
      return n;
    };
    EXPECT_EQ(count(*v.layer), v.layer->ShapeCount());
    EXPECT_EQ(count(*fresh.layer), fresh.layer->ShapeCount());
    for (TGIS_LayerVector* l : {v.layer, fresh.layer}) {
      EXPECT_NEAR(l->Extent().XMin, -181, 1e-9);
      EXPECT_NEAR(l->Extent().XMax, 173.5, 1e-9);
      EXPECT_NEAR(l->Extent().YMin, -61, 1e-9);
      EXPECT_NEAR(l->Extent().YMax, 61, 1e-9);
      TGIS_LayerVector copy;
      copy.SetName("copy");
      copy.Open();
      copy.ImportLayer(l, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      EXPECT_EQ(copy.ShapeCount(), l->ShapeCount());
    }
    const TGIS_Extent full = v.d.viewer->Extent(), freshFull = fresh.d.viewer->Extent();
    EXPECT_NEAR(full.XMin, freshFull.XMin, 1e-3);
    EXPECT_NEAR(full.XMax, freshFull.XMax, 1e-3);
    EXPECT_NEAR(full.YMin, freshFull.YMin, 1e-3);
    EXPECT_NEAR(full.YMax, freshFull.YMax, 1e-3);

    int shown = 0, located = 0, found = 0, drawn = 0;
    for (int uid = 1; uid <= fresh.layer->GetLastUid(); ++uid) {
      TGIS_Shape* shape = fresh.layer->GetShape(uid);
      const TGIS_Extent e = shape->GetExtent();
      if (GisIsEmptyExtent(e)) continue;
      ++shown;
      const TGIS_Point at = GisExtentCenter(e);
      const double r = 20000; // metres; the shapes lie 700 km apart
      const TGIS_Extent square{at.X - r, at.Y - r, at.X + r, at.Y + r};
      const std::int32_t want = Located(fresh, at, r);
      EXPECT_EQ(want, uid);
      located += Located(v, at, r) == want;
      found += Found(*v.layer, square) == Found(*fresh.layer, square);
      // A view 200 km wide about it.
      const TGIS_Extent view{at.X - 1e5, at.Y - 1e5, at.X + 1e5, at.Y + 1e5};
      v.d.viewer->SetVisibleExtent(view);
      fresh.d.viewer->SetVisibleExtent(view);
      v.d.Render();
      fresh.d.Render();
      drawn += v.d.Count(kRed) == fresh.d.Count(kRed) && fresh.d.Count(kRed) > 0;
    }
    EXPECT_GT(shown, 100);
    EXPECT_EQ(located, shown);
    EXPECT_EQ(found, shown);
    EXPECT_EQ(drawn, shown);
  }
}

} // namespace followtest

namespace followtest {

// An orthographic viewer centred near the antimeridian over a layer whose
// extent was set explicitly, the whole disc in view and the drag kept to
// the map (as a viewer starts): the layer's units changed in place
// (degrees to grads) change the layer's extent on the map, and the view
// then lies where a fresh viewer of the same state, asked for the same
// visible extent, puts it (the drag's rule applied to the new extent): the
// same visible extent, picture, Locate and FindFirst.
TEST(GisViewerInPlaceChange, LayerUnitsChangedOverTheWholeDiscAreDrawnAsAFreshViewer) {
  constexpr int kEdgeTolerance = 8;
  const TGIS_Point centres[] = {{169.0, 60.6}, {-107.1, 60.4}};
  const TGIS_Extent set{-180, -90, 180, 90};
  for (const TGIS_Point& c : centres) {
    SCOPED_TRACE(Format("centre %.1f %.1f", {c.X, c.Y}));
    THemisphere v(c.X, c.Y, gisUnitsDegreeDecimal);
    v.d.viewer->SetRestrictedDrag(true);
    v.layer->SetExtent(set);
    v.d.viewer->SetVisibleExtent(v.d.viewer->Extent());
    v.d.Render();
    v.layer->Units().SetType(gisUnitsGrad);
    v.d.Render();
    const TGIS_Extent seen = v.d.viewer->GetVisibleExtent();
    THemisphere fresh(c.X, c.Y, gisUnitsGrad);
    fresh.d.viewer->SetRestrictedDrag(true);
    fresh.layer->SetExtent(set);
    fresh.d.viewer->SetVisibleExtent(seen);
    fresh.d.Render();
    const TGIS_Extent full = v.d.viewer->Extent(), freshFull = fresh.d.viewer->Extent();
    const double tol = 1e-6 * (freshFull.XMax - freshFull.XMin);
    ExpectNearExtent(full, freshFull, tol);
    ExpectNearExtent(seen, fresh.d.viewer->GetVisibleExtent(), tol);
    ASSERT_GT(fresh.d.Count(kRed), 1000);
    const TDifference d = Compare(v.d.Picture(), fresh.d);
    EXPECT_EQ(d.Elsewhere, 0);
    EXPECT_LE(d.OnEdges, kEdgeTolerance);
    for (const TGIS_Point& at : {GisExtentCenter(seen), TGIS_Point{seen.XMin / 2, seen.YMax / 2}}) {
      const double r = (seen.XMax - seen.XMin) / 20;
      EXPECT_EQ(Located(v, at, r), Located(fresh, at, r));
      const TGIS_Extent square{at.X - r, at.Y - r, at.X + r, at.Y + r};
      EXPECT_EQ(Found(*v.layer, square), Found(*fresh.layer, square));
    }
  }
}

} // namespace followtest

namespace followtest {

// A layer whose extent was set explicitly (the whole world) holds shapes
// reaching past it (a ring about 180°W spans 181°W to 179°W). A vertex
// moved in place (SetPoint at level 0, in orthographic and Mercator viewers
// centred by the antimeridian and over America) gives the layer the extent,
// the layer's extent on the map and the viewer's full extent of a fresh
// viewer of the same shapes and set extent: only what the move puts beyond
// the set extent widens it, never the unmoved rest of the shape.
TEST(GisViewerInPlaceChange, AVertexMovedInALayerWithASetExtentGivesAFreshViewersExtent) {
  struct TMove {
    TGIS_Point To;
    bool Back; // moved there, then back to where it was
  };
  const TGIS_Extent set{-180, -90, 180, 90};
  constexpr int kUid = 2; // the ring about (180°W, 45°S)
  for (const char* code : {"ORT", "MER"})
    for (const TGIS_Point c : {TGIS_Point{169.0, 60.6}, TGIS_Point{-107.1, 60.4}})
      for (const TMove& m : {TMove{{-170, -80}, false}, TMove{{-170, -80}, true},
                             TMove{{-185, -62}, false}}) {
        SCOPED_TRACE(Format("%s centre %.1f %.1f, vertex to %.0f %.0f%s",
                            {code, c.X, c.Y, m.To.X, m.To.Y, m.Back ? " and back" : ""}));
        const auto move = [&](TGIS_LayerVector& l) {
          TGIS_Shape* s = l.GetShape(kUid)->MakeEditable();
          ASSERT_EQ(s->ShapeType(), gisShapeTypePolygon);
          s->Lock(2);
          const TGIS_Point was = s->GetPoint(0, 1);
          s->Unlock();
          s->SetPoint(0, 1, m.To);
          if (m.Back) s->SetPoint(0, 1, was);
        };
        THemisphere v(c.X, c.Y, gisUnitsDegreeDecimal, code);
        v.layer->SetExtent(set);
        v.d.viewer->SetVisibleExtent(v.d.viewer->Extent());
        v.d.Render();
        move(*v.layer);
        v.d.Render();
        // The fresh viewer: the shapes as moved, the extent set, widened by
        // the moved vertex where it lies beyond.
        THemisphere fresh(c.X, c.Y, gisUnitsDegreeDecimal, code,
                          [&](TGIS_LayerVector& l) { move(l); });
        TGIS_Extent want = set;
        if (!m.Back) want = GisExtentUnion(want, {m.To.X, m.To.Y, m.To.X, m.To.Y});
        fresh.layer->SetExtent(want);
        fresh.d.Render();
        ExpectNearExtent(v.layer->Extent(), want, 0);
        const TGIS_Extent on = fresh.layer->ProjectedExtent();
        const double tol = 1e-6 * (on.XMax - on.XMin);
        ExpectNearExtent(v.layer->ProjectedExtent(), on, tol);
        ExpectNearExtent(v.d.viewer->Extent(), fresh.d.viewer->Extent(), tol);
        EXPECT_EQ(Found(*v.layer, GisWholeWorldExtent()), Found(*fresh.layer, GisWholeWorldExtent()));
      }
}

} // namespace followtest
