// The projection classes against PROJ over grids of points on two
// ellipsoids: forward within each case's tolerance in metres, and PROJ's
// outputs unprojected to PROJ's own inverse of them within its tolerance in
// radians (of arc on the ground).
#include "CoordsTestSupport.h"
#include "ProjectionOracleData.h"

#include "gis/core/GisDefsNumbers.h"
#include "tests/support/Oracles.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

using namespace coords_test;

namespace {

class ProjectionOracleTest : public CoordsTest {
protected:
  void SetUp() override {
    CoordsTest::SetUp();
    // For the projections PROJ has only on the sphere: an ellipsoid of
    // inverse flattening 1e10 beside PROJ's sphere of the same axis.
    ASSERT_NE(GisEllipsoidList().AddEllipsoid("NS", "Near sphere", 1e10L, 6378137.0L), nullptr);
    GisDatumList().AddDatum(gisDatumWGS84, "NSPH", "Near sphere", "NS", {});
  }
};

std::unique_ptr<TGIS_ProjectionAbstract> MakeProjection(const projection_oracle::Case& c) {
  TGIS_ProjectionAbstract* registered = GisProjectionList().FindProjection(c.Code);
  if (!registered) return nullptr;
  std::unique_ptr<TGIS_ProjectionAbstract> p = registered->Create();
  p->SetDatum(GisDatumList().FindDatum(c.Datum));
  TGIS_ProjectionSetUp s = p->Parameters();
  s.CentralMeridian = c.CentralMeridian * kDeg;
  s.OriginLatitude = c.OriginLatitude * kDeg;
  s.FalseEasting = c.FalseEasting;
  s.FalseNorthing = c.FalseNorthing;
  s.StandardParallel1 = c.StandardParallel1 * kDeg;
  s.StandardParallel2 = c.StandardParallel2 * kDeg;
  s.ScaleFactor = c.ScaleFactor;
  s.Zone = c.Zone;
  s.Azimuth = c.Azimuth * kDeg;
  s.LongitudeOfPoint1 = c.LongitudeOfPoint1 * kDeg;
  s.LatitudeOfPoint1 = c.LatitudeOfPoint1 * kDeg;
  s.LongitudeOfPoint2 = c.LongitudeOfPoint2 * kDeg;
  s.LatitudeOfPoint2 = c.LatitudeOfPoint2 * kDeg;
  p->SetUp(s);
  return p;
}

/// The difference of two longitudes brought into [-π, π] and scaled to the
/// parallel of `latitude`, so that it measures a distance on the ground like
/// the latitude difference (a longitude near the pole is loosely defined).
double LongitudeDifference(double a, double b, double latitude) {
  return std::remainder(a - b, 2 * kPi) * std::cos(latitude);
}

TEST_F(ProjectionOracleTest, AgreesWithProjOverGrids) {
  for (const projection_oracle::Case& c : projection_oracle::kCases) {
    SCOPED_TRACE(std::string(c.Name) + ": " + c.Pipeline);
    std::unique_ptr<TGIS_ProjectionAbstract> p = MakeProjection(c);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(c.Count, 0);
    // The grid leaves Z alone; Robinson's forward does too.
    const bool keepsZ = std::string(c.Code) != "NZMG";
    const bool forwardKeepsZ = keepsZ && std::string(c.Code) != "ROB";
    double worstMetres = 0, worstRadians = 0;
    for (int i = c.First; i < c.First + c.Count; ++i) {
      const projection_oracle::Point& q = projection_oracle::kPoints[i];
      SCOPED_TRACE(Numbers({q.Lon, q.Lat}));
      TGIS_Point3D out = Pt(0, 0);
      ASSERT_NO_THROW(p->Project(Deg(q.Lon, q.Lat, 12.5), out));
      EXPECT_NEAR(out.X, q.X, c.ToleranceMetres);
      EXPECT_NEAR(out.Y, q.Y, c.ToleranceMetres);
      if (forwardKeepsZ) {
        EXPECT_EQ(out.Z, 12.5);
      }
      worstMetres = std::max({worstMetres, std::abs(out.X - q.X), std::abs(out.Y - q.Y)});

      if (!q.Inverse) continue;
      TGIS_Point3D back = Pt(0, 0);
      ASSERT_NO_THROW(p->Unproject(Pt(q.X, q.Y, 7.0), back));
      const double dLon = LongitudeDifference(back.X, q.InvLon * kDeg, q.InvLat * kDeg);
      EXPECT_NEAR(dLon, 0, c.ToleranceRadians);
      EXPECT_NEAR(back.Y, q.InvLat * kDeg, c.ToleranceRadians);
      if (keepsZ) {
        EXPECT_EQ(back.Z, 7.0);
      }
      worstRadians = std::max({worstRadians, std::abs(dLon), std::abs(back.Y - q.InvLat * kDeg)});
    }
    RecordProperty(std::string(c.Name) + " worst", Numbers({worstMetres, worstRadians}));
  }
}

// The orthographic projection shows one hemisphere: over a world grid it
// refuses exactly the points PROJ refuses (beyond the horizon, in every
// aspect) and puts the others where PROJ does, on the horizon included;
// TryProject tells the same refusals without an exception.
TEST_F(ProjectionOracleTest, OrthographicRefusesTheFarHemisphereAsProjDoes) {
  SK_REQUIRE_TOOL("proj", "proj-bin");
  struct TAspect {
    double CentralMeridian, OriginLatitude;
  };
  const TAspect aspects[] = {{0, 0}, {-150, 0}, {10, 90}, {10, -90}, {30, 45}, {-70, -30}};
  std::vector<std::pair<double, double>> grid;
  for (int lat = -90; lat <= 90; lat += 5)
    for (int lon = -180; lon <= 180; lon += 5)
      grid.emplace_back(lon, lat);
  sktest::TTempDir dir("ortho");
  std::string input;
  for (const auto& [lon, lat] : grid)
    input += GisFloatToStr(lon) + " " + GisFloatToStr(lat) + "\n";
  const std::string in = dir.Write("grid.txt", input);
  for (const TAspect& a : aspects) {
    SCOPED_TRACE(Numbers({a.CentralMeridian, a.OriginLatitude}));
    const std::string answer = sktest::RunTool(
        "proj +proj=ortho +ellps=WGS84 +R_A +lat_0=" + GisFloatToStr(a.OriginLatitude) +
        " +lon_0=" + GisFloatToStr(a.CentralMeridian) + " +x_0=1000 +y_0=-2000 -f %.6f '" + in +
        "'");
    std::istringstream lines(answer);
    std::unique_ptr<TGIS_ProjectionAbstract> p = GisProjectionList().FindProjection("ORT")->Create();
    TGIS_ProjectionSetUp setUp = p->Parameters();
    setUp.CentralMeridian = a.CentralMeridian * kDeg;
    setUp.OriginLatitude = a.OriginLatitude * kDeg;
    setUp.FalseEasting = 1000;
    setUp.FalseNorthing = -2000;
    p->SetUp(setUp);
    int refused = 0, shown = 0;
    for (const auto& point : grid) {
      const double lon = point.first, lat = point.second;
      SCOPED_TRACE(Numbers({lon, lat}));
      std::string x, y;
      ASSERT_TRUE(lines >> x >> y) << "PROJ answered " << answer.size() << " bytes";
      TGIS_Point3D out = Pt(0, 0);
      // TryProject answers the same without raising: false with the output
      // untouched where Project refuses, else the very same point.
      TGIS_Point3D tried = Pt(7, 8, 9, 10);
      const bool projected = p->TryProject(Deg(lon, lat), tried);
      if (x == "*") {
        ++refused;
        EXPECT_FALSE(projected);
        EXPECT_TRUE(SameBytes(tried, Pt(7, 8, 9, 10)));
        const EGIS_Exception e = ExpectGisError([&] { p->Project(Deg(lon, lat), out); });
        const std::string message = e.what();
        EXPECT_TRUE(message.rfind("0210 Latitude", 0) == 0 || message.rfind("0211 Longitude", 0) == 0)
            << message;
        continue;
      }
      ++shown;
      ASSERT_NO_THROW(p->Project(Deg(lon, lat), out));
      EXPECT_NEAR(out.X, GisStrToFloat(x), 0.001);
      EXPECT_NEAR(out.Y, GisStrToFloat(y), 0.001);
      EXPECT_TRUE(projected);
      EXPECT_TRUE(SameBytes({tried.X, tried.Y, tried.Z, 0}, out)); // M is not written
    }
    // Both sides of the horizon are on the grid.
    EXPECT_GT(refused, 500);
    EXPECT_GT(shown, 500);
  }
}

// Transverse Mercator against PROJ's default transverse Mercator on every
// ellipsoid the kernel knows, in a zone-like set-up, one across the
// antimeridian and a national grid with an origin latitude (in turn), and as
// UTM north and south: longitudes up to 80° from the meridian on both sides,
// latitudes from pole to pole (and 85° from it, where PROJ refuses the
// points nearest the equator). The forward within 1 mm of PROJ's, our
// inverse of PROJ's map point within 1 mm (on the ground) of PROJ's inverse,
// and our round trip within 1 mm of the point out to 60° from the meridian
// and, beyond, within 1 mm of where PROJ's own round trip brings it. Where
// PROJ refuses a point (beside the singular point 90° from the meridian on
// the equator), ours gives a finite point with the distortion warning.
TEST_F(ProjectionOracleTest, TransverseMercatorAgreesWithProjFarFromItsMeridian) {
  SK_REQUIRE_TOOL("proj", "proj-bin");
  struct TSetUp {
    const char* Code;
    double Cm, Lat0, K0, Fe, Fn;
    int Zone;
  };
  const TSetUp setUps[] = {{"TMR", 15, 0, 0.9996, 500000, 0, 0},
                           {"TMR", 170, 0, 0.9996, 500000, 10000000, 0},
                           {"TMR", -2, 49, 0.9996012717, 400000, -100000, 0}};
  const TSetUp utms[] = {{"UTM", 15, 0, 0.9996, 500000, 0, 33},
                         {"UTM", -75, 0, 0.9996, 500000, 10000000, -18}};
  const double farOffsets[] = {-80, -30, 0, 0.5, 3, 9, 15, 30, 45, 60, 70, 75, 80, 85};
  const double farLatitudes[] = {-89, -75, -60, -45, -30, -10, 0, 10, 30, 45, 60, 75, 89};
  const double zoneOffsets[] = {-3, -1.5, 0, 0.5, 2, 3};
  // (A UTM zone's hemisphere is its sign's.)
  const double northLatitudes[] = {0, 5, 30, 60, 84};
  const double southLatitudes[] = {-80, -60, -30, -5};

  struct TRun {
    TSetUp SetUp;
    TGIS_Ellipsoid* Ellipsoid;
    std::string Datum, Parameters;
    std::vector<std::pair<double, double>> Points; // offset from the meridian, latitude
  };
  std::vector<TRun> runs;
  const auto addRun = [&](const TSetUp& s, TGIS_Ellipsoid* e, bool zone) {
    TRun run{s, e, "TMR" + e->Code, "", {}};
    GisDatumList().AddDatum(gisDatumWGS84, run.Datum, e->Description, e->Code, {});
    // Numbers through the runtime: a dot and every digit a double needs,
    // whatever the locale.
    const auto exact = [](double v) { return GisFloatToStrExact(v); };
    const std::string ellipsoid = "+a=" + exact(static_cast<double>(e->SemiMajorAxis)) +
                                  " +rf=" + exact(static_cast<double>(1 / e->Flattening));
    const std::string grid =
        s.Zone != 0 ? "+proj=utm +zone=" + IntToStr(std::abs(s.Zone)) +
                          (s.Zone < 0 ? " +south" : "")
                    : "+proj=tmerc +lon_0=" + exact(s.Cm) + " +lat_0=" + exact(s.Lat0) +
                          " +k_0=" + exact(s.K0) + " +x_0=" + exact(s.Fe) + " +y_0=" + exact(s.Fn);
    run.Parameters = grid + " " + ellipsoid;
    std::vector<double> latitudes(std::begin(farLatitudes), std::end(farLatitudes));
    if (zone && s.Zone > 0) latitudes.assign(std::begin(northLatitudes), std::end(northLatitudes));
    if (zone && s.Zone < 0) latitudes.assign(std::begin(southLatitudes), std::end(southLatitudes));
    for (double lat : latitudes)
      for (double d : zone ? std::vector<double>(std::begin(zoneOffsets), std::end(zoneOffsets))
                           : std::vector<double>(std::begin(farOffsets), std::end(farOffsets)))
        run.Points.emplace_back(d, lat);
    runs.push_back(std::move(run));
  };
  TGIS_EllipsoidList& ellipsoids = GisEllipsoidList();
  ASSERT_GE(ellipsoids.Count(), 23);
  for (int i = 0; i < ellipsoids.Count(); ++i)
    addRun(setUps[i % 3], ellipsoids.GetEllipsoid(i), false);
  for (const char* code : {"WE", "IN", "CC"})
    for (const TSetUp& s : utms)
      addRun(s, ellipsoids.FindEllipsoid(code), true);

  // Every run's forward, then PROJ's inverse of what it gave: one shell for
  // each pass.
  sktest::TTempDir dir("tmerc");
  const auto longitude = [](const TRun& r, double offset) {
    return std::remainder(r.SetUp.Cm + offset, 360.0);
  };
  std::string script;
  for (size_t i = 0; i < runs.size(); ++i) {
    std::string input;
    for (const auto& [d, lat] : runs[i].Points)
      input += GisFloatToStr(longitude(runs[i], d)) + " " + GisFloatToStr(lat) + "\n";
    const std::string name = dir.Write("in" + std::to_string(i), input);
    script += "proj " + runs[i].Parameters + " -f %.6f '" + name + "' > '" + name + ".map'\n";
  }
  sktest::RunTool(script);
  std::vector<std::vector<std::string>> maps(runs.size());
  script.clear();
  for (size_t i = 0; i < runs.size(); ++i) {
    std::ifstream file(dir.Path() + "/in" + std::to_string(i) + ".map");
    std::string x, y, kept;
    while (file >> x >> y) {
      maps[i].push_back(x + " " + y);
      if (x != "*") kept += x + " " + y + "\n";
    }
    ASSERT_EQ(maps[i].size(), runs[i].Points.size()) << runs[i].Parameters;
    const std::string name = dir.Write("map" + std::to_string(i), kept);
    script += "proj -I " + runs[i].Parameters + " -f %.12f '" + name + "' > '" + name + ".back'\n";
  }
  sktest::RunTool(script);

  std::map<double, double> worstForward, worstInverse, worstRoundTrip;
  int refused = 0, compared = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const TRun& r = runs[i];
    SCOPED_TRACE(r.Parameters);
    std::unique_ptr<TGIS_ProjectionAbstract> p = GisProjectionList().FindProjection(r.SetUp.Code)->Create();
    p->SetDatum(GisDatumList().FindDatum(r.Datum));
    TGIS_ProjectionSetUp s = p->Parameters();
    s.CentralMeridian = r.SetUp.Cm * kDeg;
    s.OriginLatitude = r.SetUp.Lat0 * kDeg;
    s.ScaleFactor = r.SetUp.K0;
    s.FalseEasting = r.SetUp.Fe;
    s.FalseNorthing = r.SetUp.Fn;
    s.Zone = r.SetUp.Zone;
    p->SetUp(s);
    const double a = static_cast<double>(r.Ellipsoid->SemiMajorAxis);
    // A difference of two points in metres on the ground.
    const auto ground = [a](double lon1, double lat1, double lon2, double lat2) {
      const double dLon = std::remainder(lon1 - lon2, 2 * kPi) * std::cos(lat2);
      return a * std::max(std::abs(dLon), std::abs(lat1 - lat2));
    };
    std::ifstream backs(dir.Path() + "/map" + std::to_string(i) + ".back");
    for (size_t k = 0; k < r.Points.size(); ++k) {
      const double d = r.Points[k].first, lat = r.Points[k].second, lon = longitude(r, d);
      SCOPED_TRACE(Numbers({d, lat}));
      std::istringstream fields(maps[i][k]);
      std::string xText, yText;
      fields >> xText >> yText;
      TGIS_Point3D ours = Pt(0, 0);
      ASSERT_NO_THROW(p->Project(Deg(lon, lat), ours));
      if (xText == "*") {
        ++refused;
        EXPECT_GT(std::abs(d), 80);
        EXPECT_TRUE(std::isfinite(ours.X) && std::isfinite(ours.Y));
        EXPECT_NE(p->Warnings().find(GIS_RS_ERR_PRJ_DISTORTED), std::string::npos);
        continue;
      }
      ++compared;
      const double x = GisStrToFloat(xText), y = GisStrToFloat(yText);
      const double forward = std::max(std::abs(ours.X - x), std::abs(ours.Y - y));
      EXPECT_LT(forward, 0.001);
      worstForward[std::abs(d)] = std::max(worstForward[std::abs(d)], forward);

      std::string backLon, backLat;
      ASSERT_TRUE(backs >> backLon >> backLat);
      ASSERT_NE(backLon, "*");
      const double projLon = GisStrToFloat(backLon) * kDeg, projLat = GisStrToFloat(backLat) * kDeg;
      TGIS_Point3D back = Pt(0, 0);
      ASSERT_NO_THROW(p->Unproject(Pt(x, y), back));
      const double inverse = ground(back.X, back.Y, projLon, projLat);
      EXPECT_LT(inverse, 0.001);
      worstInverse[std::abs(d)] = std::max(worstInverse[std::abs(d)], inverse);

      TGIS_Point3D round = Pt(0, 0);
      ASSERT_NO_THROW(p->Unproject(ours, round));
      const double moved = ground(round.X, round.Y, lon * kDeg, lat * kDeg);
      const double projMoved = ground(projLon, projLat, lon * kDeg, lat * kDeg);
      EXPECT_LT(moved, std::abs(d) <= 60 ? 0.001 : projMoved + 0.001);
      worstRoundTrip[std::abs(d)] = std::max(worstRoundTrip[std::abs(d)], moved);
    }
  }
  EXPECT_GT(compared, 3500);
  EXPECT_GT(refused, 0);
  for (const auto& [d, worst] : worstForward)
    RecordProperty("worst at " + GisFloatToStr(d) + " degrees (forward, inverse, round trip)",
                   Numbers({worst, worstInverse[d], worstRoundTrip[d]}));
  RecordProperty("refused by PROJ", refused);
}

} // namespace
