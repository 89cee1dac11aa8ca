// The projection classes: copies, configuration round trips and non-finite
// input for every class, then each class's own corrections, warnings and
// failures.
#include "CoordsTestSupport.h"
#include "TestProjection.h"

#include "gis/core/GisIni.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>
#include <vector>

using namespace coords_test;

namespace {

class ProjectionClassesTest : public CoordsTest {
protected:
  static std::unique_ptr<TGIS_ProjectionAbstract>
  Make(const char* code, const TGIS_ProjectionSetUp& s, const char* datum = "WGE") {
    TGIS_ProjectionAbstract* registered = GisProjectionList().FindProjection(code);
    EXPECT_NE(registered, nullptr) << code;
    if (!registered) return nullptr;
    std::unique_ptr<TGIS_ProjectionAbstract> p = registered->Create();
    p->SetDatum(GisDatumList().FindDatum(datum));
    p->SetUp(s);
    return p;
  }
  static std::unique_ptr<TGIS_ProjectionAbstract> Make(const char* code) {
    return Make(code, GisProjectionList().FindProjection(code)->Parameters());
  }
  static TGIS_Point3D Forward(TGIS_ProjectionAbstract& p, double lonDeg, double latDeg) {
    TGIS_Point3D out = Pt(0, 0);
    p.Project(Deg(lonDeg, latDeg), out);
    return out;
  }
  static TGIS_Point3D Inverse(TGIS_ProjectionAbstract& p, double x, double y) {
    TGIS_Point3D out = Pt(0, 0);
    p.Unproject(Pt(x, y), out);
    return out;
  }

  /// A point (radians) and where it projects to (metres), from an
  /// independent evaluation of the formula.
  struct Golden {
    double Lon, Lat, X, Y;
  };
  /// Each golden to the millimetre forward, and back within `inverseRadians`.
  static void ExpectGoldens(TGIS_ProjectionAbstract& p, std::initializer_list<Golden> goldens,
                            double inverseRadians) {
    for (const Golden& g : goldens) {
      SCOPED_TRACE(Numbers({g.Lon, g.Lat}));
      TGIS_Point3D out = Pt(0, 0);
      p.Project(Pt(g.Lon, g.Lat), out);
      EXPECT_NEAR(out.X, g.X, 1e-3);
      EXPECT_NEAR(out.Y, g.Y, 1e-3);
      const TGIS_Point3D back = Inverse(p, out.X, out.Y);
      EXPECT_NEAR(back.X, g.Lon, inverseRadians);
      EXPECT_NEAR(back.Y, g.Lat, inverseRadians);
    }
  }
};

/// A set-up of each class that no check corrects and a point inside it.
struct Sample {
  const char* Code;
  TGIS_ProjectionSetUp SetUp;
  double Lon, Lat; // degrees
};

TGIS_ProjectionSetUp Params(double cmDeg, double lat0Deg, double fe, double fn, double sp1Deg = 0,
                            double sp2Deg = 0, double k0 = 1, int32_t zone = 0) {
  TGIS_ProjectionSetUp s;
  s.CentralMeridian = cmDeg * kDeg;
  s.OriginLatitude = lat0Deg * kDeg;
  s.FalseEasting = fe;
  s.FalseNorthing = fn;
  s.StandardParallel1 = sp1Deg * kDeg;
  s.StandardParallel2 = sp2Deg * kDeg;
  s.ScaleFactor = k0;
  s.Zone = zone;
  s.LongitudeOfCenter = 0.125;
  s.LatitudeOfCenter = -0.25;
  return s;
}

TGIS_ProjectionSetUp WithAzimuth(TGIS_ProjectionSetUp s, double azimuthDeg) {
  s.Azimuth = azimuthDeg * kDeg;
  return s;
}

TGIS_ProjectionSetUp WithPoints(TGIS_ProjectionSetUp s, double lon1Deg, double lat1Deg,
                                double lon2Deg, double lat2Deg) {
  s.LongitudeOfPoint1 = lon1Deg * kDeg;
  s.LatitudeOfPoint1 = lat1Deg * kDeg;
  s.LongitudeOfPoint2 = lon2Deg * kDeg;
  s.LatitudeOfPoint2 = lat2Deg * kDeg;
  return s;
}

const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"TMR", Params(-3, 49, 400000, -100000, 0, 0, 0.9996012717), -5.5, 52.25},
      {"UTM", Params(0, 0, 0, 0, 0, 0, 1, -18), -74.5, -33.3},
      {"MER", Params(10, 30, 500000, -3000000), 123.4, -56.7},
      {"MIL", Params(-20, 0, 100000, 200000), -150.5, 80.5},
      {"CEA", Params(40, -30, -100000, 200000), 100.5, -70.5},
      {"EQC", Params(-120, 45, 300000, -400000), -10.5, 35.5},
      {"LAM", Params(130, -30, -200000, 0, -20, -40), 141.5, -25.25},
      {"ALB", Params(-96, 23, 0, 1000000, 29.5, 45.5), -80.125, 33.5},
      {"ORT", Params(10, 45, 100000, -200000), 30, 50},
      {"BON", Params(-60, -30, 100000, 200000), -20, -50},
      {"PLC", Params(100, 30, -100000, 400000), 150, 60},
      {"SIN", Params(25, 0, 1000000, -2000000), -100, 45},
      {"MOL", Params(30, 0, 1000000, -500000), -120, 65},
      {"NZMG", Params(0, 0, 0, 0), 174.776, -41.289},
      {"CAS", Params(-61, 10, 150000, -250000), -62.5, 14},
      {"TCE", Params(20, 40, 300000, 100000, 0, 0, 0.9996), 22.5, 55},
      {"EC4", Params(-60, 0, 0, 700000), 100, -35},
      {"EC6", Params(10, 0, 5000, 5000), -150, 10},
      {"WA4", Params(0, 0, -5000, 0), 170, 80},
      {"WA7", Params(-20, 0, 0, -5000), 100, -60},
      {"POL", Params(70, -71, 2000000, 2000000), 100, -75},
      {"ROB", Params(40, 0, 500000, 1000000), -100, 50},
      {"GRI", Params(100, 0, 500000, -300000), 60, -30},
      {"HOT", WithAzimuth(Params(10, 45, 500000, 200000, 0, 0, 0.9999), 30), 15, 50},
      {"HT2", WithPoints(Params(0, 40, 100000, -50000, 0, 0, 0.9996), -10, 30, 20, 50), 5, 42},
  };
  return samples;
}

TEST_F(ProjectionClassesTest, CopiesGiveBitIdenticalResults) {
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.Code);
    auto p = Make(s.Code, s.SetUp, "AIN-A");
    ASSERT_NE(p, nullptr);
    std::unique_ptr<TGIS_ProjectionAbstract> copy = p->CreateCopy();
    EXPECT_EQ(copy->Datum(), p->Datum());
    const TGIS_Point3D a = Forward(*p, s.Lon, s.Lat);
    const TGIS_Point3D b = Forward(*copy, s.Lon, s.Lat);
    // (UTM fills its grid fields at its first conversion.)
    ExpectSameParameters(copy->Parameters(), p->Parameters());
    EXPECT_TRUE(SameBytes(a, b)) << Numbers({a.X, a.Y, b.X, b.Y});
    const TGIS_Point3D c = Inverse(*p, a.X, a.Y);
    const TGIS_Point3D d = Inverse(*copy, a.X, a.Y);
    EXPECT_TRUE(SameBytes(c, d)) << Numbers({c.X, c.Y, d.X, d.Y});
  }
}

TEST_F(ProjectionClassesTest, ConfigurationRoundTripOnAFreshRegistry) {
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.Code);
    auto p = Make(s.Code, s.SetUp, "AIN-A");
    ASSERT_NE(p, nullptr);
    const TGIS_Point3D expected = Forward(*p, s.Lon, s.Lat);
    TGIS_Ini ini(nullptr, "");
    p->WriteParameters(ini);

    GisCoordsResetForTests();
    TGIS_ProjectionAbstract* loaded = GisProjectionList().LoadProjection(ini);
    ASSERT_NE(loaded, nullptr);
    std::unique_ptr<TGIS_ProjectionAbstract> copy = loaded->CreateCopy();
    EXPECT_EQ(copy->GetCode(), s.Code);
    EXPECT_EQ(copy->Datum()->Code, "AIN-A");
    const TGIS_Point3D got = Forward(*copy, s.Lon, s.Lat);
    ExpectSameParameters(copy->Parameters(), p->Parameters(), 1e-9);
    EXPECT_NEAR(got.X, expected.X, 1e-9 * std::abs(expected.X) + 1e-9);
    EXPECT_NEAR(got.Y, expected.Y, 1e-9 * std::abs(expected.Y) + 1e-9);
  }
}

// NaN passes every range check, infinities and huge values reach the loops
// and the integer conversions (the sanitizer build traps a conversion out of
// range): none may hang, and NaN must not pass silently. Only the operations
// that raise for input out of range may raise: the transverse Mercator
// inverse, UTM, the Robinson inverse, the Hotine latitude solver, the New
// Zealand grid's inverse, Lambert's forward at the pole opposite the apex
// (where an infinite latitude is clamped to), and the orthographic forward
// for a pole beyond the horizon.
TEST_F(ProjectionClassesTest, NonFiniteInputNeitherHangsNorPassesSilently) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::set<std::string> mayRaise = {"TMR inverse",  "UTM forward", "UTM inverse",
                                          "ROB inverse",  "HOT inverse", "HT2 inverse",
                                          "NZMG inverse", "LAM forward",  "ORT forward"};
  std::vector<Sample> samples = Samples();
  samples.push_back({"UTM", Params(0, 0, 0, 0), -74.5, -33.3}); // its zone from the point
  for (const Sample& s : samples) {
    for (double bad : {kNaN, kInf, -kInf, 1e300, -1e300}) {
      for (int axis = 0; axis < 2; ++axis) {
        for (bool forward : {true, false}) {
          const std::string operation = std::string(s.Code) + (forward ? " forward" : " inverse");
          SCOPED_TRACE(operation + " axis " + Numbers({double(axis), bad, double(s.SetUp.Zone)}));
          auto p = Make(s.Code, s.SetUp);
          ASSERT_NE(p, nullptr);
          TGIS_Point3D in = forward ? Deg(s.Lon, s.Lat) : Forward(*p, s.Lon, s.Lat);
          (axis == 0 ? in.X : in.Y) = bad;
          if (!forward && s.SetUp.Zone == 0) p = Make(s.Code, s.SetUp); // no zone yet
          TGIS_Point3D out = Pt(1, 2);
          try {
            forward ? p->Project(in, out) : p->Unproject(in, out);
          } catch (const EGIS_Exception&) {
            EXPECT_EQ(mayRaise.count(operation), 1u);
            EXPECT_TRUE(SameBytes(out, Pt(1, 2))); // a failure writes nothing
            continue;
          }
          if (std::isnan(bad)) {
            EXPECT_TRUE(std::isnan(out.X) || std::isnan(out.Y));
          }
        }
      }
    }
  }
}

// Every correction a set-up makes, with the warning it leaves. Where the
// constants are measured with the projection's own Project, that call's
// warnings replace the set-up's (TMR, PLC, ROB).
TEST_F(ProjectionClassesTest, SetUpClampsRecordTheirWarnings) {
  using Field = double TGIS_ProjectionSetUp::*;
  const Field cm = &TGIS_ProjectionSetUp::CentralMeridian;
  const Field lat0 = &TGIS_ProjectionSetUp::OriginLatitude;
  const Field sp1 = &TGIS_ProjectionSetUp::StandardParallel1;
  const Field sp2 = &TGIS_ProjectionSetUp::StandardParallel2;
  const Field k0 = &TGIS_ProjectionSetUp::ScaleFactor;
  const std::string meridian = GIS_RS_ERR_CENTRALMERIDIAN_FIXED;
  const std::string origin = GIS_RS_ERR_ORIGINLATITUDE_FIXED;
  const std::string distorted = GIS_RS_ERR_PRJ_DISTORTED;
  const std::string longitude = GIS_RS_ERR_LONGITUDE_FIXED;
  const std::string latitude = GIS_RS_ERR_LATITUDE_FIXED;
  const double mercatorLimit = 1.5664330036649108;
  struct Case {
    const char* Code;
    Field Parameter;
    double Given, Stored;
    std::string Warnings;
  } cases[] = {
      {"MER", cm, -4, -kPi, meridian},
      {"MER", cm, 7, 0, meridian},
      {"MER", lat0, 2, mercatorLimit, origin},
      {"MER", lat0, -2, -mercatorLimit, origin},
      {"MIL", cm, -4, kPi, meridian},
      {"MIL", cm, 7, 0, meridian},
      {"CEA", cm, -4, kPi, meridian},
      {"CEA", lat0, 2, kPi / 2, origin},
      {"EQC", cm, 7, 0, meridian},
      {"EQC", lat0, -2, -kPi / 2, origin},
      {"CAS", cm, -4, kPi, meridian},
      {"CAS", lat0, 2, kPi / 2, origin},
      {"TCE", cm, 7, 0, meridian},
      {"TCE", lat0, -2, -kPi / 2, origin},
      {"TCE", k0, 7, 7, ""}, // taken as it is
      {"TMR", cm, -4, -kPi, distorted},
      {"TMR", lat0, 2, kPi / 2, distorted},
      {"TMR", k0, 5, 3, distorted},
      {"TMR", k0, 0.1, 0.3, distorted},
      {"LAM", cm, -4, kPi, meridian},
      {"LAM", lat0, -2, -kPi / 2, origin},
      {"LAM", sp1, 89.5 * kDeg, 1.5533430342749532, GIS_RS_ERR_STANDARDPARALLEL_1_FIXED},
      {"LAM", sp2, -89.5 * kDeg, -1.5533430342749532, GIS_RS_ERR_STANDARDPARALLEL_2_FIXED},
      {"ALB", cm, 7, 0, meridian},
      {"ALB", lat0, 2, kPi / 2, origin},
      {"ALB", sp1, 2, kPi / 2, GIS_RS_ERR_STANDARDPARALLEL_1_FIXED},
      {"ALB", sp2, 2, kPi / 2, GIS_RS_ERR_STANDARDPARALLEL_2_FIXED},
      {"ORT", cm, -4, kPi, meridian},
      {"ORT", lat0, 2, kPi / 2, origin},
      {"POL", cm, -4, kPi, meridian}, // (stored reversed in the south aspect)
      {"POL", lat0, -2, -kPi / 2, origin},
      {"BON", cm, -4, kPi, meridian},
      {"BON", lat0, 2, kPi / 2, origin},
      {"PLC", cm, -4, kPi, longitude},
      {"PLC", lat0, -2, -kPi / 2, longitude},
      {"SIN", cm, -4, kPi, meridian},
      {"SIN", cm, 7, 0, meridian},
      {"MOL", cm, -4, kPi, meridian},
      {"EC4", cm, 7, 0, meridian},
      {"EC6", cm, -4, kPi, meridian},
      {"WA4", cm, -4, kPi, meridian},
      {"WA7", cm, 7, 0, meridian},
      {"ROB", cm, -4, -kPi, latitude},
      {"ROB", cm, 7, 2 * kPi, latitude}, // not reduced
      {"GRI", cm, -4, kPi, meridian},
      {"GRI", cm, 7, 0, meridian},
      {"HOT", cm, -4, kPi, meridian}, // not reduced
      {"HOT", cm, 7, 2 * kPi, meridian},
      {"HT2", cm, -4, kPi, meridian + "\r" + meridian}, // checked twice
      {"NZMG", cm, -4, 173 * 0.017453292519943295, ""}, // fixed
  };
  std::set<std::string> covered;
  for (const Case& c : cases) {
    const Sample& sample = *std::find_if(Samples().begin(), Samples().end(), [&](const Sample& s) {
      return std::string(s.Code) == c.Code;
    });
    TGIS_ProjectionSetUp s = sample.SetUp;
    s.*c.Parameter = c.Given;
    SCOPED_TRACE(std::string(c.Code) + " " + Numbers({c.Given}));
    auto p = Make(c.Code, s);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Parameters().*c.Parameter, c.Stored);
    EXPECT_EQ(p->Warnings(), c.Warnings);
    covered.insert(c.Code);
  }
  // UTM takes only its zone, which it refuses out of range (UtmFailures).
  EXPECT_EQ(covered.size(), 24u);
}

// --- Transverse Mercator and UTM ---

TEST_F(ProjectionClassesTest, TransverseMercatorWarningsAndClamps) {
  auto p = Make("TMR", Params(0, 0, 0, 0));
  Forward(*p, 10, 45);
  EXPECT_EQ(p->Warnings(), GIS_RS_ERR_PRJ_DISTORTED);
  EXPECT_EQ(GIS_RS_ERR_PRJ_DISTORTED, "0236 Result will be distorted for current parameters");
  Forward(*p, 3, 45);
  EXPECT_EQ(p->Warnings(), GIS_RS_ERR_PRJ_DISTORTED); // a clean call keeps them

  // Longitudes beyond 90° from the meridian are clamped to the nearer edge
  // (across the antimeridian too).
  struct Case {
    double Cm, Lon, ClampedLon;
  } cases[] = {{0, 100, 90},      {0, -100, -90},  {-10, 100, 80},
               {-10, -120, -100}, {170, -60, 260}, {-170, 60, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Numbers({c.Cm, c.Lon}));
    auto q = Make("TMR", Params(c.Cm, 0, 0, 0));
    const TGIS_Point3D got = Forward(*q, c.Lon, 30);
    EXPECT_NE(q->Warnings().find(GIS_RS_ERR_LONGITUDE_FIXED), std::string::npos);
    const TGIS_Point3D edge = Forward(*q, c.ClampedLon, 30);
    EXPECT_NEAR(got.X, edge.X, 1e-6);
    EXPECT_NEAR(got.Y, edge.Y, 1e-6);
  }
}

TEST_F(ProjectionClassesTest, TransverseMercatorSetUpAndInverseFailures) {
  auto p = Make("TMR", Params(0, 0, 0, 0, 0, 0, 5));
  EXPECT_EQ(p->ScaleFactor, 3);
  // The range measurement replaces the scale factor's warning.
  EXPECT_EQ(p->Warnings(), GIS_RS_ERR_PRJ_DISTORTED);
  auto q = Make("TMR", Params(0, 0, 0, 0, 0, 0, 0.1));
  EXPECT_EQ(q->ScaleFactor, 0.3);

  EGIS_Exception e = ExpectGisError([&] { Inverse(*p, p->EastingRange * 1.01, 0); });
  EXPECT_EQ(e.Message().substr(0, 4), "0215");
  e = ExpectGisError([&] { Inverse(*p, 0, -p->NorthingRange * 1.01); });
  EXPECT_EQ(e.Message().substr(0, 4), "0216");
  e = ExpectGisError([&] { Inverse(*p, std::numeric_limits<double>::quiet_NaN(), 0); });
  EXPECT_EQ(e.Message().substr(0, 4), "0215");
}

// On the central meridian the inverse is the footpoint latitude alone: it
// must undo the meridian distance of the forward to rounding.
TEST_F(ProjectionClassesTest, TransverseMercatorFootpointUndoesTheMeridianDistance) {
  for (const char* datum : {"WGE", "AIN-A"}) {
    auto p = Make("TMR", Params(15, 0, 500000, -100000, 0, 0, 0.9996), datum);
    for (double lat = -89.5; lat <= 89.5; lat += 0.25) {
      SCOPED_TRACE(std::string(datum) + " " + Numbers({lat}));
      const TGIS_Point3D out = Forward(*p, 15, lat);
      EXPECT_NEAR(out.X, 500000, 1e-9);
      const TGIS_Point3D back = Inverse(*p, out.X, out.Y);
      EXPECT_NEAR(back.Y, lat * kDeg, 3e-14);
      EXPECT_EQ(back.X, 15 * kDeg);
    }
  }
}

// The inverse takes back every point the forward gives: across the
// antimeridian from a meridian near it (the longitude goes round, it is not
// held at ±180°), at the far pole of a grid with an origin latitude, at a
// pole with a scale factor above 1, and far from the meridian; within
// 0.1 mm on the ground.
TEST_F(ProjectionClassesTest, TransverseMercatorInvertsEveryPointItGives) {
  struct Case {
    const char* Name;
    TGIS_ProjectionSetUp SetUp;
    double Lon, Lat;
  } cases[] = {
      {"east across the antimeridian", Params(170, 0, 500000, 0, 0, 0, 0.9996), -175, 40},
      {"west across the antimeridian", Params(-173, 0, 500000, 0, 0, 0, 0.9996), 176.5, -44},
      {"the far pole of a grid at 49N", Params(-2, 49, 400000, -100000, 0, 0, 0.9996012717), 10,
       -89.5},
      {"a pole at scale 1.5", Params(0, 0, 0, 0, 0, 0, 1.5), 20, 89.5},
      {"60 degrees from the meridian", Params(15, 0, 500000, 0, 0, 0, 0.9996), 75, 30},
      {"45 degrees from the meridian, south", Params(15, 0, 500000, 10000000, 0, 0, 0.9996), -30,
       -60},
  };
  for (const Case& c : cases)
    for (const char* datum : {"WGE", "AIN-A"}) {
      SCOPED_TRACE(std::string(c.Name) + " " + datum);
      auto p = Make("TMR", c.SetUp, datum);
      const TGIS_Point3D out = Forward(*p, c.Lon, c.Lat);
      TGIS_Point3D back = Pt(0, 0);
      ASSERT_NO_THROW(back = Inverse(*p, out.X, out.Y));
      EXPECT_GE(back.X, -kPi);
      EXPECT_LE(back.X, kPi);
      const double radians = 1e-4 / 6378137;
      EXPECT_NEAR(std::remainder(back.X - c.Lon * kDeg, 2 * kPi) * std::cos(c.Lat * kDeg), 0,
                  radians);
      EXPECT_NEAR(back.Y, c.Lat * kDeg, radians);
    }
}

TEST_F(ProjectionClassesTest, UtmZoneOfTheFirstPoint) {
  struct Case {
    double Lon, Lat;
    int32_t Zone;
  } cases[] = {{3, 60, 32}, {1, 60, 31},     {10, 78, 33},    {7, 78, 31},  {-75, -10, -18},
               {15, 0, 33}, {179.5, 10, 60}, {-179.5, 10, 1}, {25, 75, 35}, {40, 75, 37}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Numbers({c.Lon, c.Lat}));
    auto p = Make("UTM", Params(0, 0, 0, 0));
    Forward(*p, c.Lon, c.Lat);
    EXPECT_EQ(p->Zone, c.Zone);
  }
  auto p = Make("UTM", Params(0, 0, 0, 0));
  Forward(*p, 15, 45);
  const TGIS_Point3D next = Forward(*p, 19, 45); // in zone 34
  EXPECT_EQ(p->Zone, 33);
  EXPECT_GT(next.X, 800000);
  EXPECT_EQ(p->CreateCopy()->Zone, 33);
}

TEST_F(ProjectionClassesTest, UtmHemisphereFollowsTheZone) {
  auto north = Make("UTM", Params(0, 0, 0, 0, 0, 0, 1, 33));
  const TGIS_Point3D origin = Forward(*north, 15, 0);
  EXPECT_NEAR(origin.X, 500000, 1e-6);
  EXPECT_NEAR(origin.Y, 0, 1e-6);
  // A southern point in a northern zone is outside the grid (it used to be
  // given a southern northing that unprojected near the north pole).
  EGIS_Exception e = ExpectGisError([&] { Forward(*north, 15, -10); });
  EXPECT_EQ(e.Message().substr(0, 4), "0225");
  EXPECT_EQ(e.ErrorValue(), 33);
  ExpectGisError([&] { Forward(*north, 15, -0.000001); });

  auto south = Make("UTM", Params(0, 0, 0, 0, 0, 0, 1, -33));
  const TGIS_Point3D justSouth = Forward(*south, 15, -0.000001);
  EXPECT_LT(justSouth.Y, 10000000);
  EXPECT_GT(justSouth.Y, 10000000 - 1);
  const TGIS_Point3D back = Inverse(*south, justSouth.X, justSouth.Y);
  EXPECT_NEAR(back.Y, -0.000001 * kDeg, 1e-12);
}

TEST_F(ProjectionClassesTest, UtmInverseUsesTheExactZoneMeridian) {
  auto p = Make("UTM", Params(0, 0, 0, 0, 0, 0, 1, 33));
  const TGIS_Point3D back = Inverse(*p, 500000, 0);
  EXPECT_NEAR(back.X, 15 * kDeg, 1e-15);
  EXPECT_NEAR(back.Y, 0, 1e-15);
}

TEST_F(ProjectionClassesTest, UtmFailures) {
  struct Case {
    const char* Name;
    std::function<void()> Call;
    const char* Number;
    int Value;
  };
  auto p = Make("UTM", Params(0, 0, 0, 0, 0, 0, 1, 33));
  auto unset = Make("UTM", Params(0, 0, 0, 0));
  const Case cases[] = {
      {"zone -61", [&] { Make("UTM", Params(0, 0, 0, 0, 0, 0, 1, -61)); }, "0225", -61},
      {"zone 61", [&] { Make("UTM", Params(0, 0, 0, 0, 0, 0, 1, 61)); }, "0225", 61},
      {"smallest zone",
       [&] { Make("UTM", Params(0, 0, 0, 0, 0, 0, 1, std::numeric_limits<int32_t>::min())); },
       "0225", std::numeric_limits<int32_t>::min()},
      {"latitude 85", [&] { Forward(*p, 15, 85); }, "0210", 0},
      {"longitude -200", [&] { Forward(*p, -200, 10); }, "0211", 0},
      {"easting 99999", [&] { Inverse(*p, 99999, 10); }, "0215", 0},
      {"northing -1", [&] { Inverse(*p, 500000, -1); }, "0216", 0},
      {"inverse beyond 84.5°", [&] { Inverse(*p, 500000, 9999999); }, "0225", 33},
      {"inverse without a zone", [&] { Inverse(*unset, 500000, 10); }, "0225", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EGIS_Exception e = ExpectGisError(c.Call);
    EXPECT_EQ(e.Message().substr(0, 4), c.Number) << e.Message();
    EXPECT_EQ(e.ErrorValue(), c.Value);
  }
  EXPECT_EQ(Make("UTM", Params(0, 0, 0, 0, 0, 0, 1, 60))->Zone, 60);
  EXPECT_EQ(Make("UTM", Params(0, 0, 0, 0, 0, 0, 1, -60))->Zone, -60);
}

// --- Mercator ---

TEST_F(ProjectionClassesTest, MercatorScaleAndClamps) {
  auto p = Make("MER", Params(0, 0, 1000, 2000));
  EXPECT_EQ(p->ScaleFactor, 1);
  const TGIS_Point3D origin = Forward(*p, 0, 0);
  EXPECT_EQ(origin.X, 1000);
  EXPECT_NEAR(origin.Y, 2000, 1e-9);
  const TGIS_Point3D high = Forward(*p, 0, 89.9);
  EXPECT_EQ(p->Warnings(), "0240 Latitude out of scope - corrected.");
  EXPECT_TRUE(SameBytes(high, Forward(*p, 0, 89.75)));

  const TGIS_Point3D far = Inverse(*p, 1000, 2000 + 10 * p->NorthingRange);
  EXPECT_EQ(p->Warnings(), "0242 Northing out of scope - corrected.");
  EXPECT_GT(far.Y, 89.75 * kDeg);
  EXPECT_LT(far.Y, 90 * kDeg);

  auto q = Make("MER", Params(0, 45, 0, 0));
  const double e2 = 0.00669437999014;
  const double s = std::sin(45 * kDeg);
  EXPECT_NEAR(q->ScaleFactor, std::cos(45 * kDeg) / std::sqrt(1 - e2 * s * s), 1e-12);
  TGIS_Ini ini(nullptr, "");
  q->WriteParameters(ini);
  EXPECT_NEAR(ini.ReadFloat("Projection.ScaleFactor", 0), q->ScaleFactor, 1e-15);

  auto r = Make("MER", Params(0, 89.9, 0, 0));
  EXPECT_EQ(r->OriginLatitude, 1.5664330036649108);
  EXPECT_EQ(r->Warnings(), GIS_RS_ERR_ORIGINLATITUDE_FIXED);
  auto w = Make("MER", Params(-200, 0, 0, 0));
  EXPECT_EQ(w->CentralMeridian, -kPi);
  EXPECT_EQ(w->Warnings(), GIS_RS_ERR_CENTRALMERIDIAN_FIXED);
}

// The accepted ranges are measured from the false origin, so every forward
// output inverts without a correction whatever the false origin (the ranges
// used to count the false easting and northing twice).
TEST_F(ProjectionClassesTest, CylindricalOutputsInvertWithoutCorrection) {
  for (const char* code : {"MER", "CEA", "EQC", "MIL"}) {
    for (double cm : {-100.0, 0.0, 10.0, 100.0}) {
      for (double fe : {0.0, 5e5, -5e5}) {
        for (double fn : {0.0, 3e6, -3e6}) {
          SCOPED_TRACE(std::string(code) + " " + Numbers({cm, fe, fn}));
          auto p = Make(code, Params(cm, 20, fe, fn));
          for (double lon = -180; lon <= 180; lon += 15) {
            for (double lat = -89; lat <= 89; lat += 22.25) {
              const TGIS_Point3D out = Forward(*p, lon, lat);
              p->AddWarning("");
              const TGIS_Point3D back = Inverse(*p, out.X, out.Y);
              EXPECT_EQ(p->Warnings(), "") << Numbers({lon, lat});
              EXPECT_NEAR(std::remainder(back.X - lon * kDeg, 2 * kPi), 0, 1e-9);
              EXPECT_NEAR(back.Y, lat * kDeg, 1e-9);
            }
          }
        }
      }
    }
  }
}

// Cassini's and the polyconic's own limits are offsets from the false origin
// too: a false origin moves the accepted band with it and no further (the
// northing limits counted the false northing twice).
TEST_F(ProjectionClassesTest, OwnLimitsMoveWithTheFalseOrigin) {
  for (const char* code : {"CAS", "PLC"}) {
    for (double cm : {-100.0, 0.0, 10.0}) {
      auto reference = Make(code, Params(cm, 20, 0, 0));
      for (double fe : {0.0, 5e5, -5e5}) {
        for (double fn : {3e6, -3e6}) {
          SCOPED_TRACE(std::string(code) + " " + Numbers({cm, fe, fn}));
          auto p = Make(code, Params(cm, 20, fe, fn));
          for (auto [x, y] : {std::pair{1e3, 1e12}, std::pair{1e3, -1e12}, std::pair{1e12, 1e5},
                              std::pair{-1e12, -1e5}}) {
            const TGIS_Point3D got = Inverse(*p, fe + x, fn + y);
            const TGIS_Point3D expected = Inverse(*reference, x, y);
            EXPECT_NEAR(got.X, expected.X, 1e-12) << Numbers({x, y});
            EXPECT_NEAR(got.Y, expected.Y, 1e-12) << Numbers({x, y});
          }
          // A point near the meridian goes there and back without a correction.
          const TGIS_Point3D out = Forward(*p, cm + 1.5, 55);
          p->AddWarning("");
          const TGIS_Point3D back = Inverse(*p, out.X, out.Y);
          EXPECT_EQ(p->Warnings(), "");
          EXPECT_NEAR(back.Y, 55 * kDeg, 1e-9);
        }
      }
    }
  }
}

TEST_F(ProjectionClassesTest, CylindricalLimitsAndReplacedNorthings) {
  // MIL replaces a northing beyond its range by the false northing.
  auto mil = Make("MIL", Params(0, 0, 0, 1000));
  EXPECT_EQ(Inverse(*mil, 0, 1000 + 14675059).Y, 0);
  EXPECT_EQ(mil->Warnings(), GIS_RS_ERR_NORTHING_FIXED);
  auto milWest = Make("MIL", Params(-4 / kDeg, 0, 0, 0));
  EXPECT_EQ(milWest->CentralMeridian, kPi);
  EXPECT_EQ(milWest->Warnings(), "0245 Standard meridian out of scope - corrected.");

  for (const char* code : {"CEA", "EQC"}) {
    SCOPED_TRACE(code);
    // The accepted eastings: symmetric at meridian 0, one side 1° short of
    // the antimeridian otherwise.
    for (double cm : {0.0, 10.0, -10.0}) {
      auto p = Make(code, Params(cm, 20, 5000, 0));
      const double west = Inverse(*p, -1e9, 0).X - cm * kDeg;
      const double east = Inverse(*p, 1e9, 0).X - cm * kDeg;
      const double shortSide = cm == 0 ? 180 : 179;
      EXPECT_NEAR(std::remainder(east, 2 * kPi), (cm > 0 ? shortSide : 180) * kDeg, 1e-9);
      EXPECT_NEAR(std::remainder(west, 2 * kPi), -(cm < 0 ? shortSide : 180) * kDeg, 1e-9);
    }
    auto q = Make(code, Params(0, 0, 0, -3000000));
    const TGIS_Point3D far = Inverse(*q, 0, 1e9);
    EXPECT_EQ(q->Warnings(), GIS_RS_ERR_NORTHING_FIXED);
    EXPECT_NEAR(far.Y, 0, 1e-15);
  }
  // A standard parallel at the pole squeezes every meridian onto one line.
  auto eqc = Make("EQC", Params(30, 90, 0, 0));
  EXPECT_EQ(Inverse(*eqc, 12345, 1000).X, 0);
  EXPECT_EQ(Forward(*eqc, 100, 10).X, 0);
}

// --- Bonne, polyconic and sinusoidal ---

TEST_F(ProjectionClassesTest, BonneOriginAndPoles) {
  auto p = Make("BON", Params(0, 45, 1000, 2000));
  const TGIS_Point3D origin = Forward(*p, 0, 45);
  EXPECT_NEAR(origin.X, 1000, 1e-6);
  EXPECT_NEAR(origin.Y, 2000, 1e-6);
  const TGIS_Point3D back = Inverse(*p, 1000, 2000);
  EXPECT_NEAR(back.X, 0, 1e-12);
  EXPECT_NEAR(back.Y, 45 * kDeg, 1e-10);

  auto south = Make("BON", Params(-60, -30, 0, 0));
  for (double lon : {-100.0, -61.0, -59.0, 0.0}) {
    const TGIS_Point3D out = Forward(*south, lon, -40);
    const TGIS_Point3D in = Inverse(*south, out.X, out.Y);
    EXPECT_NEAR(in.X, lon * kDeg, 1e-10) << lon;
    EXPECT_NEAR(in.Y, -40 * kDeg, 1e-10) << lon;
  }
  auto polar = Make("BON", Params(0, 90, 10, 20));
  const TGIS_Point3D pole = Forward(*polar, 30, 90);
  EXPECT_EQ(pole.X, 10);
  EXPECT_EQ(pole.Y, 20);
}

TEST_F(ProjectionClassesTest, PolyconicFarFromTheMeridianAndOnTheEquator) {
  auto p = Make("PLC", Params(0, 0, 0, 0));
  const TGIS_Point3D out = Forward(*p, 0.3 / kDeg, 0.5 / kDeg);
  EXPECT_NEAR(Inverse(*p, out.X, out.Y).Y, 0.5, 1e-9);

  // Far from the meridian the inverse needs more Newton steps than it was
  // given (it used to return latitudes off by up to 0.1 rad).
  for (double dl : {45.0, 60.0, 75.0}) {
    for (double lat : {-75.0, -30.0, 20.0, 62.0}) {
      const TGIS_Point3D far = Forward(*p, dl, lat);
      const TGIS_Point3D back = Inverse(*p, far.X, far.Y);
      EXPECT_NEAR(back.X, dl * kDeg, 1e-9) << Numbers({dl, lat});
      EXPECT_NEAR(back.Y, lat * kDeg, 1e-9) << Numbers({dl, lat});
    }
  }

  const TGIS_Point3D wide = Forward(*p, 100, 30);
  EXPECT_EQ(p->Warnings(), GIS_RS_ERR_LONGITUDE_FIXED);
  EXPECT_GT(wide.X, Forward(*p, 90, 30).X); // projected, not clamped

  // A northing on the equator's is latitude 0 at λ = x/a + CM; half a
  // metre north of it is a latitude of half a metre, not the equator (a
  // northing within a metre of the equator's used to give latitude 0).
  auto q = Make("PLC", Params(20, 30, 1000, 2000));
  const double ml0 = 2000 - Forward(*q, 20, 0).Y; // the origin's meridian distance
  const TGIS_Point3D equator = Inverse(*q, 1000 + 500000, 2000 - ml0);
  EXPECT_EQ(equator.Y, 0);
  EXPECT_NEAR(equator.X, 500000 / 6378137.0 + 20 * kDeg, 1e-12);
  const TGIS_Point3D north = Inverse(*q, 1000 + 500000, 2000 - ml0 + 0.5);
  EXPECT_GT(north.Y, 0);
  const TGIS_Point3D again = Forward(*q, north.X / kDeg, north.Y / kDeg);
  EXPECT_NEAR(again.X, 1000 + 500000, 1e-4);
  EXPECT_NEAR(again.Y, 2000 - ml0 + 0.5, 1e-4);
}

// The round trip stays under 1 mm close to the equator and far from the
// central meridian, up to 90° from it. The inverse used to take the
// longitude from C of the latitude before its last Newton step (0.96 m off
// at 15.4° from the meridian, 0.0001° north), to put every northing within
// 1 m of the equator's on the equator, and to step with a derivative that
// is right only at the root (beyond 81° from the meridian near the equator
// it never settled, or settled on another root); the forward lost the
// digits of ν cot φ (1 - cos θ) when θ was tiny.
TEST_F(ProjectionClassesTest, PolyconicRoundTripNearTheEquator) {
  for (double cm : {-54.0, 0.0, 120.0}) {
    auto p = Make("PLC", Params(cm, 0, 500000, 0));
    double worst = 0;
    std::string where;
    for (double lat : {-80.0, -0.05, -0.003, -0.0001, -1e-6, -1e-8, 1e-9, 1e-7, 1e-5, 0.0001, 0.001,
                       0.02, 0.05, 1.0, 35.0, 89.0})
      for (double dl = -89.95; dl <= 89.95; dl += 0.35) {
        const double lon = cm + dl;
        const TGIS_Point3D there = Forward(*p, lon, lat);
        const TGIS_Point3D back = Inverse(*p, there.X, there.Y);
        const double error =
            std::hypot(std::remainder(back.X - lon * kDeg, 2 * kPi) * 6378137 * std::cos(lat * kDeg),
                       (back.Y - lat * kDeg) * 6378137);
        if (error > worst) {
          worst = error;
          where = Numbers({cm, lon, lat});
        }
      }
    EXPECT_LT(worst, 1e-3) << where;
  }
  auto p = Make("PLC", Params(-54, 0, 0, 0));
  const TGIS_Point3D there = Forward(*p, -38.60, 0.0001);
  const TGIS_Point3D back = Inverse(*p, there.X, there.Y);
  EXPECT_NEAR(back.X, -38.60 * kDeg, 1e-3 / 6378137);
  EXPECT_NEAR(back.Y, 0.0001 * kDeg, 1e-3 / 6378137);
}

TEST_F(ProjectionClassesTest, SinusoidLimits) {
  auto p = Make("SIN", Params(10, 0, 1000, 0));
  const TGIS_Point3D east = Inverse(*p, 1e9, 0);
  EXPECT_EQ(p->Warnings(), GIS_RS_ERR_EASTING_FIXED);
  EXPECT_TRUE(SameBytes(east, Inverse(*p, 1000 + 19926189, 0)));
  const TGIS_Point3D west = Inverse(*p, -1e9, 0);
  EXPECT_TRUE(SameBytes(west, Inverse(*p, 1000 - 20037509, 0)));
  const TGIS_Point3D top = Inverse(*p, 1000, p->NorthingRange + 1000);
  EXPECT_EQ(p->Warnings(), "0242 Northing out of scope - corrected.");
  EXPECT_TRUE(SameBytes(top, Inverse(*p, 1000, p->NorthingRange)));
}

// --- Cassini and transverse cylindrical equal-area ---

TEST_F(ProjectionClassesTest, CassiniOriginBandsAndWarnings) {
  auto p = Make("CAS", Params(10, 40, 1000, 2000));
  const TGIS_Point3D origin = Forward(*p, 10, 40);
  EXPECT_NEAR(origin.X, 1000, 1e-6);
  EXPECT_NEAR(origin.Y, 2000, 1e-6);
  const TGIS_Point3D back = Inverse(*p, 1000, 2000);
  EXPECT_NEAR(back.X, 10 * kDeg, 1e-12);
  EXPECT_NEAR(back.Y, 40 * kDeg, 1e-10);

  // The top of the band: 0.05 m beyond is accepted, 0.2 m is not.
  const double top = Forward(*p, 10 - 180, 31).Y;
  p->AddWarning("");
  const TGIS_Point3D inside = Inverse(*p, 1000, top + 0.05);
  EXPECT_EQ(p->Warnings(), "");
  const TGIS_Point3D beyond = Inverse(*p, 1000, top + 0.2);
  EXPECT_EQ(p->Warnings(), GIS_RS_ERR_NORTHING_FIXED);
  EXPECT_TRUE(SameBytes(beyond, Inverse(*p, 1000, top)));
  EXPECT_EQ(inside.Z, 0);

  const TGIS_Point3D five = Forward(*p, 15, 45);
  const TGIS_Point3D wide = Inverse(*p, five.X, five.Y);
  EXPECT_EQ(p->Warnings(), GIS_RS_ERR_LONGITUDE_FIXED);
  EXPECT_NEAR(wide.X, 15 * kDeg, 1e-8);
}

TEST_F(ProjectionClassesTest, TransverseEqualAreaCentralMeridianAndRoundTrips) {
  auto p = Make("TCE", Params(20, 40, 300000, 100000, 0, 0, 0.9996));
  auto cas = Make("CAS", Params(20, 40, 0, 0)); // the same meridian distance
  for (double lat : {-60.0, 0.0, 40.0, 75.0}) {
    const TGIS_Point3D onMeridian = Forward(*p, 20, lat);
    EXPECT_NEAR(onMeridian.X, 300000, 1e-6);
    // (through the authalic latitude and back: its series is good to 0.2 mm)
    EXPECT_NEAR(onMeridian.Y, 100000 + 0.9996 * Forward(*cas, 20, lat).Y, 1e-3) << lat;
  }
  for (double lon : {-40.0, 5.0, 19.0, 35.0, 70.0}) {
    for (double lat : {-70.0, -10.0, 30.0, 60.0}) {
      const TGIS_Point3D out = Forward(*p, lon, lat);
      const TGIS_Point3D back = Inverse(*p, out.X, out.Y);
      EXPECT_NEAR(back.X, lon * kDeg, 1e-9) << Numbers({lon, lat});
      EXPECT_NEAR(back.Y, lat * kDeg, 1e-9) << Numbers({lon, lat});
    }
  }
  Inverse(*p, 300000 + 7000000, 100000);
  EXPECT_EQ(p->Warnings(), "0243 Easting out of scope - corrected.");
  // A scale factor that is not positive is refused (it divided by zero).
  for (double k0 : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    EGIS_Exception e = ExpectGisError([&] { Make("TCE", Params(20, 40, 0, 0, 0, 0, k0)); });
    EXPECT_EQ(e.Message().substr(0, 4), "0235");
  }
}

// The projection keeps areas: the Jacobian of (x, y) by (λ, φ) equals the
// area element ρm ρn cos φ of the ellipsoid (the scale factor cancels), so
// it needs no oracle beyond its own derivatives.
TEST_F(ProjectionClassesTest, TransverseEqualAreaKeepsAreas) {
  struct Ellipsoid {
    const char* Datum;
    double A, InverseFlattening;
  } ellipsoids[] = {{"WGE", 6378137, 298.257223563}, {"AIN-A", 6378388, 297}};
  double worst = 0;
  for (const Ellipsoid& el : ellipsoids) {
    const double f = 1 / el.InverseFlattening, e2 = f * (2 - f);
    for (double k0 : {1.0, 0.9996}) {
      auto p = Make("TCE", Params(20, 40, 300000, 100000, 0, 0, k0), el.Datum);
      const double h = 1e-6; // radians
      auto at = [&](double lon, double lat) {
        TGIS_Point3D out = Pt(0, 0);
        p->Project(Pt(lon, lat), out);
        return out;
      };
      for (double dl = -60; dl <= 60; dl += 15) {
        for (double lat = -80; lat <= 80; lat += 16) {
          SCOPED_TRACE(std::string(el.Datum) + " " + Numbers({k0, dl, lat}));
          const double lon = (20 + dl) * kDeg, phi = lat * kDeg;
          const TGIS_Point3D east = at(lon + h, phi), west = at(lon - h, phi);
          const TGIS_Point3D north = at(lon, phi + h), south = at(lon, phi - h);
          const double xl = (east.X - west.X) / (2 * h), yl = (east.Y - west.Y) / (2 * h);
          const double xp = (north.X - south.X) / (2 * h), yp = (north.Y - south.Y) / (2 * h);
          const double s = std::sin(phi), w2 = 1 - e2 * s * s;
          const double rhoM = el.A * (1 - e2) / (w2 * std::sqrt(w2));
          const double rhoN = el.A / std::sqrt(w2);
          const double ratio = std::abs(xl * yp - xp * yl) / (rhoM * rhoN * std::cos(phi));
          EXPECT_NEAR(ratio, 1, 1e-7);
          worst = std::max(worst, std::abs(ratio - 1));
        }
      }
    }
  }
  RecordProperty("worst area scale", Numbers({worst}));
}

// --- Pseudocylindrical world projections ---

TEST_F(ProjectionClassesTest, WorldSphereOriginEdgeAndRoundTrips) {
  const double r = 6371007.180918474; // the sphere of equal area of WGS 84
  struct Case {
    const char* Code;
    double FullLimit;
  } cases[] = {{"MOL", 18019930},
               {"EC4", 16902288},
               {"EC6", 17653838},
               {"WA4", 17653838},
               {"WA7", 17653838}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    auto p = Make(c.Code, Params(0, 0, 1000, 2000));
    const TGIS_Point3D origin = Forward(*p, 0, 0);
    EXPECT_NEAR(origin.X, 1000, 1e-6);
    EXPECT_NEAR(origin.Y, 2000, 1e-6);
    const TGIS_Point3D edge = Forward(*p, 180, 0);
    EXPECT_LT(edge.X - 1000, c.FullLimit);
    EXPECT_GT(edge.X - 1000, 0.8 * c.FullLimit);
    for (double lon : {-179.0, -30.0, 45.0, 170.0}) {
      for (double lat : {-89.0, -60.0, -5.0, 30.0, 75.0}) {
        const TGIS_Point3D out = Forward(*p, lon, lat);
        // every map point lies inside the band of northings taken back
        EXPECT_LE(std::abs(out.Y - 2000), p->NorthingRange) << Numbers({lon, lat});
        const TGIS_Point3D back = Inverse(*p, out.X, out.Y);
        EXPECT_NEAR(back.X, lon * kDeg, 1e-9) << Numbers({lon, lat});
        EXPECT_NEAR(back.Y, lat * kDeg, 1e-9) << Numbers({lon, lat});
      }
    }
    // A northing beyond the band comes back on the equator.
    EXPECT_EQ(Inverse(*p, 1000, 2000 + 1e8).Y, 0);
    EXPECT_EQ(p->Warnings(), "0242 Northing out of scope - corrected.");
    auto east = Make(c.Code, Params(4 / kDeg, 0, 0, 0));
    EXPECT_EQ(east->CentralMeridian, 4 - 2 * kPi);
  }
  // The poles without creeping Newton steps.
  auto mol = Make("MOL", Params(0, 0, 1000, 2000));
  const TGIS_Point3D pole = Forward(*mol, 180, 90);
  EXPECT_NEAR(pole.X, 1000, 1e-6);
  EXPECT_NEAR(pole.Y, 2000 + r * std::sqrt(2.0), 1e-3);
  const TGIS_Point3D back = Inverse(*mol, 1000, 2000 + r * std::sqrt(2.0));
  EXPECT_NEAR(back.Y, kPi / 2, 1e-7);
  EXPECT_EQ(back.X, 0);
  // Eckert IV's pole is a line of half the equator's length.
  auto ec4 = Make("EC4", Params(0, 0, 1000, 2000));
  const TGIS_Point3D ec4Pole = Forward(*ec4, 180, -90);
  EXPECT_NEAR(ec4Pole.X, 1000 + 0.4222382 * r * kPi, 1e-3);
  EXPECT_NEAR(ec4Pole.Y, 2000 - 1.3265004 * r, 1e-3);

  auto ec6 = Make("EC6", Params(10, 0, 0, 0));
  EXPECT_TRUE(SameBytes(Inverse(*ec6, 17700000, 0), Inverse(*ec6, 17555761, 0)));
  EXPECT_EQ(ec6->Warnings(), "0243 Easting out of scope - corrected.");

  // Wagner VII's band is its own: its corners lie 9207857.4 m from the
  // equator, beyond Eckert VI's 8826919 m.
  auto wa7Corner = Make("WA7", Params(0, 0, 0, 0));
  for (double lon : {-180.0, -179.0, 179.0, 180.0}) {
    for (double lat : {-90.0, -89.0, 89.0, 90.0}) {
      const TGIS_Point3D out = Forward(*wa7Corner, lon, lat);
      EXPECT_GT(std::abs(out.Y), 8826919) << Numbers({lon, lat});
      // (the inverse's arcsine is flat at the poles: a looser tolerance)
      EXPECT_NEAR(Inverse(*wa7Corner, out.X, out.Y).Y, lat * kDeg, 1e-7) << Numbers({lon, lat});
      EXPECT_EQ(wa7Corner->Warnings(), "") << Numbers({lon, lat});
    }
  }
  EXPECT_NEAR(Forward(*wa7Corner, 180, 90).Y, 9207857.4, 0.5);
  EXPECT_EQ(wa7Corner->NorthingRange, 9207858);

  auto wa7 = Make("WA7", Params(-20, 0, 300, 400));
  EXPECT_LT(Inverse(*wa7, 1000000, -2000000).Y, 0);
  const TGIS_Point3D centre = Inverse(*wa7, 300, 400);
  EXPECT_EQ(centre.X, -20 * kDeg);
  EXPECT_EQ(centre.Y, 0);
}

// Wagner VII has no oracle to the millimetre (PROJ takes sin 65° where ours
// is 0.90631): the formula evaluated independently (gen_goldens.py) and the
// way back.
TEST_F(ProjectionClassesTest, WagnerSevenMatchesIndependentGoldens) {
  auto p = Make("WA7", Params(0, 0, 0, 0));
  ExpectGoldens(*p,
                {{0.3, 0.2, 1677676.7793110758, 1431270.9852752239},
                 {-1.7, 0.9, -7195836.641015336, 6287229.6376620615},
                 {3.1, -1.3, 8997988.354549926, -8735887.372383323},
                 {-3.14, -0.05, -16970599.550013527, -413558.4165677016},
                 {2.2, 1.5, 5990091.024568759, 8806619.350691972}},
                1e-9);
}

// --- New Zealand Map Grid ---

TEST_F(ProjectionClassesTest, NewZealandMapGridIsFixed) {
  std::unique_ptr<TGIS_ProjectionAbstract> p = GisProjectionList().FindProjection("NZMG")->Create();
  p->SetUp(Params(10, 20, 30, 40, 0, 0, 5));
  EXPECT_EQ(p->Datum()->Code, "GEO");
  EXPECT_EQ(p->FalseEasting, 2510000);
  EXPECT_EQ(p->FalseNorthing, 6023150);
  EXPECT_EQ(p->CentralMeridian, 173 * 0.017453292519943295);
  EXPECT_EQ(p->OriginLatitude, -41 * 0.017453292519943295);

  TGIS_Point3D out = Pt(0, 0, 7, 8);
  p->Project(Deg(173, -41, 100), out);
  EXPECT_NEAR(out.X, 2510000, 1e-6);
  EXPECT_NEAR(out.Y, 6023150, 1e-6);
  EXPECT_EQ(out.Z, 7); // the grid leaves Z alone
  const TGIS_Point3D origin = Inverse(*p, 2510000, 6023150);
  EXPECT_NEAR(origin.X, 173 * kDeg, 1e-12);
  EXPECT_NEAR(origin.Y, -41 * kDeg, 1e-12);
  const TGIS_Point3D wellington = Forward(*p, 174.776, -41.289);
  const TGIS_Point3D back = Inverse(*p, wellington.X, wellington.Y);
  EXPECT_NEAR(back.X, 174.776 * kDeg, 1e-9);
  EXPECT_NEAR(back.Y, -41.289 * kDeg, 1e-9);

  // An inverse that does not converge is a failure that writes nothing (it
  // used to return longitude and latitude 0).
  TGIS_Point3D untouched = Pt(1, 2, 3, 4);
  EGIS_Exception e = ExpectGisError([&] { p->Unproject(Pt(9e7, -9e7), untouched); });
  EXPECT_EQ(e.Message().substr(0, 4), "0235");
  EXPECT_TRUE(SameBytes(untouched, Pt(1, 2, 3, 4)));
}

// --- Conic projections ---

TEST_F(ProjectionClassesTest, ConicDefaultsAndCorrections) {
  for (const char* code : {"LAM", "ALB"}) {
    SCOPED_TRACE(code);
    auto p = Make(code);
    EXPECT_EQ(p->OriginLatitude, kPi / 4);
    EXPECT_EQ(p->StandardParallel1, 0.6981317007977318);
    EXPECT_EQ(p->StandardParallel2, 0.8726646259971648);
    const TGIS_Point3D origin = Forward(*p, 0, 45);
    EXPECT_NEAR(origin.X, 0, 1e-6);
    EXPECT_NEAR(origin.Y, 0, 1e-6);

    Inverse(*p, 5e10, 0);
    EXPECT_EQ(p->Warnings(), "0243 Easting out of scope - corrected.");
    EXPECT_EQ(p->EastingRange, 40000000);

    auto west = Make(code, Params(-4 / kDeg, 45, 0, 0, 40, 50));
    EXPECT_EQ(west->CentralMeridian, kPi);
    EXPECT_EQ(west->Warnings(), "0245 Standard meridian out of scope - corrected.");
    auto east = Make(code, Params(4 / kDeg, 45, 0, 0, 40, 50));
    EXPECT_EQ(east->CentralMeridian, 4 - 2 * kPi);
  }
  auto lam = Make("LAM", Params(0, 45, 0, 0, 89.5, 50));
  EXPECT_EQ(lam->StandardParallel1, 1.5533430342749532);
  EXPECT_EQ(lam->Warnings(), GIS_RS_ERR_STANDARDPARALLEL_1_FIXED);
  lam = Make("LAM", Params(0, 45, 0, 0, 40, -89.5));
  EXPECT_EQ(lam->StandardParallel2, -1.5533430342749532);
  EXPECT_EQ(lam->Warnings(), GIS_RS_ERR_STANDARDPARALLEL_2_FIXED);
  auto alb = Make("ALB", Params(0, 45, 0, 0, 95, 50));
  EXPECT_EQ(alb->StandardParallel1, kPi / 2);
}

// Parallels that give no cone (n = 0) are refused by both conics; Lambert
// used to divide by zero and give NaN for every point.
TEST_F(ProjectionClassesTest, ConicsWithoutAConeRaise) {
  for (const char* code : {"LAM", "ALB"}) {
    for (auto parallels : {std::pair{30.0, -30.0}, std::pair{0.0, 0.0}}) {
      SCOPED_TRACE(std::string(code) + " " + Numbers({parallels.first, parallels.second}));
      EGIS_Exception e = ExpectGisError(
          [&] { Make(code, Params(0, 0, 0, 0, parallels.first, parallels.second)); });
      EXPECT_EQ(e.Message(), "0235 Projection is not solvable for current parameters");
    }
  }
}

TEST_F(ProjectionClassesTest, LambertPoles) {
  auto p = Make("LAM");
  const TGIS_Point3D apex = Forward(*p, 20, 90);
  const TGIS_Point3D back = Inverse(*p, apex.X, apex.Y);
  EXPECT_EQ(back.Y, kPi / 2);
  EXPECT_EQ(back.X, 0); // the central meridian
  // The opposite pole lies at infinity: a failure that leaves the output as
  // it was (it used to be reported as a corrected latitude).
  TGIS_Point3D out = Pt(1, 2, 3, 4);
  EGIS_Exception e = ExpectGisError([&] { p->Project(Deg(20, -90), out); });
  EXPECT_EQ(e.Message().substr(0, 4), "0235");
  EXPECT_TRUE(SameBytes(out, Pt(1, 2, 3, 4)));
  // Only a hemisphere's far side is an answer of TryProject: this stays a failure.
  e = ExpectGisError([&] { p->TryProject(Deg(20, -90), out); });
  EXPECT_EQ(e.Message().substr(0, 4), "0235");
  EXPECT_TRUE(SameBytes(out, Pt(1, 2, 3, 4)));
}

// A pole a projection says it refuses is refused at every longitude, and a
// pole Project raises for at every longitude is one it says it refuses: a
// caller that asks about the poles asks this instead of catching a raise at
// each longitude. Every class in its sample set-up and its defaults, and
// cones with the apex at either pole.
TEST_F(ProjectionClassesTest, APoleRefusedAtEveryLongitudeIsToldWithoutRaising) {
  std::vector<std::pair<std::string, TGIS_ProjectionSetUp>> setUps;
  for (const Sample& s : Samples()) {
    setUps.emplace_back(s.Code, s.SetUp);
    setUps.emplace_back(s.Code, GisProjectionList().FindProjection(s.Code)->Parameters());
  }
  for (const double sp : {40.0, -40.0}) {
    setUps.emplace_back("LAM", Params(10, sp, 0, 0, sp - 10, sp + 10));
    setUps.emplace_back("LAM", Params(-170, sp, 0, 0, sp));
    setUps.emplace_back("ALB", Params(10, sp, 0, 0, sp - 10, sp + 10));
  }
  setUps.emplace_back("POL", Params(0, 90, 0, 0));
  setUps.emplace_back("UTM", Params(0, 0, 0, 0, 0, 0, 1, 33));
  int told = 0;
  for (const auto& [code, setUp] : setUps) {
    auto p = Make(code.c_str(), setUp);
    ASSERT_NE(p, nullptr);
    for (const bool north : {true, false}) {
      SCOPED_TRACE(code + (north ? " north" : " south") + " " +
                   Numbers({setUp.CentralMeridian, setUp.StandardParallel1}));
      int raised = 0, refused = 0, asked = 0;
      for (double lon = -180; lon <= 180; lon += 7.5, ++asked) {
        TGIS_Point3D out = Pt(0, 0);
        try {
          if (!p->TryProject(Deg(lon, north ? 90 : -90), out)) ++refused;
        } catch (const EGIS_Exception&) {
          ++raised;
        }
      }
      const bool says = p->RefusesPole(north);
      told += says;
      if (says) {
        EXPECT_EQ(raised + refused, asked);
      }
      if (raised == asked) {
        EXPECT_TRUE(says);
      }
    }
  }
  // The cones' far poles (four set-ups of the table, the sample and the
  // defaults among them) and the grid's two poles (three set-ups).
  EXPECT_EQ(told, 12);
}

TEST_F(ProjectionClassesTest, AlbersPoleWithoutIterating) {
  for (double pole : {90.0, -90.0}) {
    auto p = Make("ALB", Params(0, 0, 0, 0, pole > 0 ? 40 : -40, pole > 0 ? 50 : -50));
    const TGIS_Point3D out = Forward(*p, 10, pole);
    EXPECT_EQ(Inverse(*p, out.X, out.Y).Y, pole * kDeg);
  }
}

// --- Orthographic and polar stereographic ---

TEST_F(ProjectionClassesTest, OrthographicCentreAndEdge) {
  auto p = Make("ORT", Params(-30, 0, 1000, 2000));
  const double r = 6371007.180918474; // the sphere of equal area of WGS 84
  const TGIS_Point3D centre = Forward(*p, -30, 0);
  EXPECT_NEAR(centre.X, 1000, 1e-6);
  EXPECT_NEAR(centre.Y, 2000, 1e-6);
  const TGIS_Point3D edge = Forward(*p, 60, 0);
  EXPECT_NEAR(edge.X, 1000 + r, 1e-3);
  EXPECT_NEAR(edge.Y, 2000, 1e-6);
  const TGIS_Point3D back = Inverse(*p, 1000, 2000);
  EXPECT_EQ(back.X, -30 * kDeg);
  EXPECT_EQ(back.Y, 0);
  Inverse(*p, 1000 + 2 * r, 2000);
  EXPECT_EQ(p->Warnings(), GIS_RS_ERR_EASTING_FIXED);
}

// The inverse keeps the quadrant of the longitude in every aspect (it used
// to fold differences beyond 90° back towards the meridian).
TEST_F(ProjectionClassesTest, OrthographicInverseKeepsTheQuadrant) {
  for (double lat0 : {90.0, 45.0, 0.0, -45.0, -90.0}) {
    auto p = Make("ORT", Params(20, lat0, 0, 0));
    for (double dl : {0.0, 30.0, 90.0, 150.0, -150.0, -90.0, 179.0}) {
      const double lat = lat0 >= 0 ? 60 : -60;
      SCOPED_TRACE(Numbers({lat0, dl}));
      const double cosC = std::sin(lat0 * kDeg) * std::sin(lat * kDeg) +
                          std::cos(lat0 * kDeg) * std::cos(lat * kDeg) * std::cos(dl * kDeg);
      if (cosC <= 0) continue; // the far side cannot come back
      const TGIS_Point3D out = Forward(*p, 20 + dl, lat);
      const TGIS_Point3D back = Inverse(*p, out.X, out.Y);
      EXPECT_NEAR(std::remainder(back.X - (20 + dl) * kDeg, 2 * kPi), 0, 1e-9);
      EXPECT_NEAR(back.Y, lat * kDeg, 1e-9);
    }
  }
  auto polar = Make("ORT", Params(20, 90, 0, 0));
  EXPECT_NEAR(Inverse(*polar, 1000, 0).X, 110 * kDeg, 1e-12);
}

TEST_F(ProjectionClassesTest, PolarStereographicNorthAspect) {
  auto p = Make("POL", Params(0, 90, 1000, 2000));
  const TGIS_Point3D pole = Forward(*p, 45, 90);
  EXPECT_EQ(pole.X, 1000);
  EXPECT_EQ(pole.Y, 2000);
  const double e = 0.0818191908426215; // WGS 84
  const double e4 = std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e));
  const TGIS_Point3D equator = Forward(*p, 0, 0);
  EXPECT_NEAR(equator.X, 1000, 1e-6);
  EXPECT_NEAR(equator.Y, 2000 - 2 * 6378137.0 / e4, 1e-6);
  const TGIS_Point3D south = Forward(*p, 0, -10);
  EXPECT_EQ(p->Warnings(), GIS_RS_ERR_LATITUDE_FIXED);
  EXPECT_TRUE(SameBytes(south, equator));
}

TEST_F(ProjectionClassesTest, PolarStereographicSouthAspect) {
  auto p = Make("POL", Params(70, -71, 2000000, 2000000));
  // Stored reversed; given back as given.
  EXPECT_EQ(p->CentralMeridian, -70 * kDeg);
  EXPECT_EQ(p->OriginLatitude, 71 * kDeg);
  EXPECT_EQ(p->Parameters().CentralMeridian, 70 * kDeg);
  EXPECT_EQ(p->Parameters().OriginLatitude, -71 * kDeg);
  const TGIS_Point3D pole = Forward(*p, 30, -90);
  EXPECT_EQ(pole.X, 2000000);
  EXPECT_EQ(pole.Y, 2000000);
  const TGIS_Point3D east = Forward(*p, 80, -75);
  EXPECT_GT(east.X, 2000000);
  const TGIS_Point3D back = Inverse(*p, Forward(*p, 30, -75).X, Forward(*p, 30, -75).Y);
  EXPECT_NEAR(back.X, 30 * kDeg, 1e-10);
  EXPECT_NEAR(back.Y, -75 * kDeg, 1e-10);

  // A configuration file keeps the aspect (it used to come back north).
  TGIS_Ini ini(nullptr, "");
  p->WriteParameters(ini);
  EXPECT_NEAR(ini.ReadFloat("Projection.OriginLatitude", 0), -71 * kDeg, 1e-12);
  auto q = Make("POL");
  q->ReadParameters(ini);
  const TGIS_Point3D expected = Forward(*p, 30, -75);
  const TGIS_Point3D got = Forward(*q, 30, -75);
  EXPECT_NEAR(got.X, expected.X, 1e-6);
  EXPECT_NEAR(got.Y, expected.Y, 1e-6);
}

// The accepted band reaches the equator from the false origin in both
// aspects, whatever the central meridian (the south aspect used to measure
// it at a doubled meridian, leaving a band of 1 cm for some meridians).
TEST_F(ProjectionClassesTest, PolarStereographicInverseBandReachesTheEquator) {
  for (double cm : {0.0, 45.0, 70.0, 135.0, -100.0}) {
    for (double phic : {71.0, -71.0, 90.0, -90.0}) {
      SCOPED_TRACE(Numbers({cm, phic}));
      auto p = Make("POL", Params(cm, phic, 300000, -400000));
      const double lat = phic > 0 ? 0.5 : -0.5;
      for (double dl : {0.0, 60.0, 135.0, 180.0, -90.0}) {
        const TGIS_Point3D out = Forward(*p, std::remainder(cm + dl, 360.0), lat);
        p->AddWarning("");
        const TGIS_Point3D back = Inverse(*p, out.X, out.Y);
        EXPECT_EQ(p->Warnings(), "") << dl;
        EXPECT_NEAR(std::remainder(back.X - (cm + dl) * kDeg, 2 * kPi), 0, 1e-9) << dl;
        EXPECT_NEAR(back.Y, lat * kDeg, 1e-9) << dl;
      }
    }
  }
}

// The inverse gives back the latitude and longitude a point was made from
// to a small fraction of a millimetre, from the pole to the equator, in
// both aspects, true to scale at the pole or at a parallel.
TEST_F(ProjectionClassesTest, PolarStereographicInverseGivesBackThePointClosely) {
  for (const double phic : {90.0, 71.0, -90.0, -71.0}) {
    const double cm = phic > 0 ? 10 : -70;
    auto p = Make("POL", Params(cm, phic, 2000000, -1000000));
    const double sign = phic > 0 ? 1 : -1;
    for (const double lat : {89.9999, 88.0, 75.0, 60.0, 45.0, 30.0, 10.0, 1.0, 0.001})
      for (const double dl : {0.0, 37.0, -120.0, 180.0}) {
        SCOPED_TRACE(Numbers({phic, lat, dl}));
        const double lon = std::remainder(cm + dl, 360.0);
        const TGIS_Point3D out = Forward(*p, lon, sign * lat);
        const TGIS_Point3D back = Inverse(*p, out.X, out.Y);
        EXPECT_NEAR(back.Y, sign * lat * kDeg, 1e-13);
        // (A longitude near the pole as far along its parallel.)
        EXPECT_NEAR(std::remainder(back.X - lon * kDeg, 2 * kPi) * std::cos(lat * kDeg), 0, 1e-12);
      }
  }
}

// --- Robinson ---

// Robinson's published table (USGS PP 1453): parallel length (PLEN) and
// distance from the equator (PDFE) at 0°, 5° .. 90°.
constexpr double kPlen[19] = {1.0000, .9986, .9954, .9900, .9822, .9730, .9600, .9427, .9216, .8962,
                              .8679,  .8350, .7986, .7597, .7186, .6732, .6213, .5722, .5322};
constexpr double kPdfe[19] = {0,     .0620, .1240, .1860, .2480, .3100, .3720, .4340, .4958, .5571,
                              .6176, .6769, .7346, .7903, .8435, .8936, .9394, .9761, 1.0000};

TEST_F(ProjectionClassesTest, RobinsonNodesFollowThePublishedTable) {
  auto p = Make("ROB", Params(0, 0, 0, 0));
  const double a = 6378137;
  for (int k = 0; k <= 17; ++k) {
    for (double sign : {1.0, -1.0}) {
      SCOPED_TRACE(Numbers({double(k), sign}));
      const TGIS_Point3D got = Forward(*p, sign * 57.29577951308232, sign * 5 * k);
      EXPECT_NEAR(got.X, sign * a * kPlen[k] * 0.9858, 1e-3);
      EXPECT_NEAR(got.Y, sign * a * kPdfe[k] * kPi / 2, 1e-3);
    }
  }
  // Between the nodes: Stirling's interpolation of the table, evaluated
  // independently (λ, φ in radians; x, y in metres).
  ExpectGoldens(*p,
                {{1, 0.6, 5942306.57275163, 4270800.535186124},
                 {-2.5, -1.2, -11459722.594946228, -8320437.778600455},
                 {3, 1.55, 10202956.986366587, 9973330.565534566},
                 {0.25, 0.02, 1571776.2747983506, 142360.0178395375}},
                1e-10);
}

TEST_F(ProjectionClassesTest, RobinsonEdgesAndCorrections) {
  auto fresh = Make("ROB");
  EXPECT_EQ(fresh->Warnings(), GIS_RS_ERR_LATITUDE_FIXED); // left by the range measurement
  auto p = Make("ROB", Params(0, 0, 300000, -700000));
  const double a = 6378137;
  TGIS_Point3D origin = Forward(*p, 0, 0);
  EXPECT_EQ(origin.X, 300000);
  EXPECT_EQ(origin.Y, -700000);
  EXPECT_NEAR(Forward(*p, 180, 0).X, 300000 + a * 0.9858 * kPi, 1e-6);
  const TGIS_Point3D pole = Forward(*p, 0, 90);
  EXPECT_EQ(p->Warnings(), "0240 Latitude out of scope - corrected.");
  EXPECT_EQ(pole.Y, Forward(*p, 0, 89.75).Y);
  const TGIS_Point3D back = Inverse(*p, 300000, -700000);
  EXPECT_EQ(back.X, 0);
  EXPECT_NEAR(back.Y, 0, 1e-15);

  auto west = Make("ROB", Params(-4 / kDeg, 0, 0, 0));
  EXPECT_EQ(west->CentralMeridian, -kPi);
  // (Its correction is replaced by the one of the range measurement.)
  EXPECT_EQ(west->Warnings(), GIS_RS_ERR_LATITUDE_FIXED);
  auto east = Make("ROB", Params(4 / kDeg, 0, 0, 0));
  EXPECT_EQ(east->CentralMeridian, 4); // not reduced
  auto beyond = Make("ROB", Params(7 / kDeg, 0, 0, 0));
  EXPECT_EQ(beyond->CentralMeridian, 2 * kPi);
}

// A point outside the map's outline (east of the end of its parallel) comes
// back at the edge with the easting warning, not at a longitude beyond 180
// degrees.
TEST_F(ProjectionClassesTest, RobinsonPointsOutsideTheOutlineComeBackAtTheEdge) {
  for (double lat : {-89.0, -60.0, 0.5, 45.0, 85.0}) {
    for (double side : {-1.0, 1.0}) {
      SCOPED_TRACE(Numbers({lat, side}));
      auto p = Make("ROB", Params(0, 0, 5e5, 0)); // warnings stay until the next
      // the end of the parallel itself
      const TGIS_Point3D edge = Forward(*p, side * 180, lat);
      TGIS_Point3D back = Inverse(*p, edge.X, edge.Y);
      EXPECT_EQ(p->Warnings().find(GIS_RS_ERR_EASTING_FIXED), std::string::npos);
      EXPECT_NEAR(back.X, side * kPi, 1e-10);
      // east or west of it, as far as the equator reaches
      back = Inverse(*p, 5e5 + side * p->EastingRange, edge.Y);
      EXPECT_EQ(p->Warnings(), GIS_RS_ERR_EASTING_FIXED);
      EXPECT_EQ(back.X, side * kPi);
      EXPECT_NEAR(back.Y, lat * kDeg, 1e-9);
    }
  }
}

// Hotine and the New Zealand grid correct a latitude beyond a pole to the
// pole with the latitude warning, as the other classes' forward check does.
TEST_F(ProjectionClassesTest, LatitudesBeyondAPoleAreCorrectedToIt) {
  for (const Sample& s : Samples()) {
    const std::string code = s.Code;
    if (code != "HOT" && code != "HT2" && code != "NZMG") continue;
    for (double pole : {90.0, -90.0}) {
      SCOPED_TRACE(code + Numbers({pole}));
      auto p = Make(s.Code, s.SetUp);
      const TGIS_Point3D at = Forward(*p, s.Lon, pole);
      const TGIS_Point3D beyond = Forward(*p, s.Lon, pole * 1.000001);
      EXPECT_EQ(p->Warnings(), GIS_RS_ERR_LATITUDE_FIXED);
      EXPECT_TRUE(std::isfinite(beyond.X) && std::isfinite(beyond.Y));
      EXPECT_TRUE(SameBytes(beyond, at));
    }
  }
}

// The accepted ranges are measured from the false origin and the rows never
// run past the table: with a false northing of 1e6 the northings near the
// pole used to pick rows beyond the table's end.
TEST_F(ProjectionClassesTest, RobinsonOutputsInvertWithinTheTable) {
  for (double cmDeg : {-180.0, 0.0, 100.0, 229.0, 360.0}) {
    for (double fn : {-1e6, 0.0, 1e6}) {
      auto p = Make("ROB", Params(cmDeg, 0, 5e5, fn));
      for (double lon = -180; lon <= 180; lon += 45) {
        for (double lat : {-90.0, -89.75, -60.0, -2.5, 0.0, 37.5, 89.0, 89.75}) {
          SCOPED_TRACE(Numbers({cmDeg, fn, lon, lat}));
          const TGIS_Point3D out = Forward(*p, lon, lat);
          const TGIS_Point3D back = Inverse(*p, out.X, out.Y);
          EXPECT_EQ(p->Warnings().find(GIS_RS_ERR_EASTING_FIXED), std::string::npos);
          EXPECT_EQ(p->Warnings().find(GIS_RS_ERR_NORTHING_FIXED), std::string::npos);
          const double clamped = std::clamp(lat, -89.75, 89.75);
          EXPECT_NEAR(back.Y, clamped * kDeg, 1e-10);
          EXPECT_NEAR(std::remainder(back.X - lon * kDeg, 2 * kPi), 0, 1e-10);
        }
      }
      // Beyond the range the northing is clamped, and the row stays inside.
      const TGIS_Point3D far = Inverse(*p, 5e5, fn + 2 * p->NorthingRange);
      EXPECT_EQ(p->Warnings(), GIS_RS_ERR_NORTHING_FIXED);
      EXPECT_NEAR(far.Y, 89.75 * kDeg, 1e-9);
    }
  }
}

// --- Van der Grinten ---

using quad = __float128;

quad QuadSqrt(quad v) {
  if (v <= 0) return 0;
  quad g = std::sqrt(static_cast<double>(v));
  for (int i = 0; i < 3; ++i)
    g = (g + v / g) / 2;
  return g;
}

/// The textbook forward in 113-bit arithmetic, as (x, y) in units of πR'
/// for Δλ and φ of either sign (0 < |φ| < π/2, 0 < |Δλ| <= π).
std::pair<double, double> GrintenInQuad(double dLambda, double phi) {
  const quad pi = quad(3.141592653589793) + quad(1.2246467991473532e-16);
  const quad dl = dLambda < 0 ? -quad(dLambda) : quad(dLambda);
  const quad b = 2 * (phi < 0 ? -quad(phi) : quad(phi)) / pi; // sin θ
  const quad cosTheta = QuadSqrt(1 - b * b);
  quad a = (pi / dl - dl / pi) / 2;
  if (a < 0) a = -a;
  const quad g = cosTheta / (b + cosTheta - 1);
  const quad p = g * (2 / b - 1);
  const quad q = a * a + g;
  const quad p2 = p * p, a2 = a * a;
  const quad x =
      (a * (g - p2) + QuadSqrt(a2 * (g - p2) * (g - p2) - (p2 + a2) * (g * g - p2))) / (p2 + a2);
  // (A² + 1)(P² + A²) - Q² with its A⁴ terms taken out by hand: even 113
  // bits lose a millimetre to them next to the meridian near the poles.
  const quad radicand = a2 * (p2 - 2 * g + 1) + p2 - g * g;
  const quad y = (p * q - a * QuadSqrt(radicand)) / (p2 + a2);
  return {(dLambda < 0 ? -1 : 1) * static_cast<double>(x),
          (phi < 0 ? -1 : 1) * static_cast<double>(y)};
}

/// πR' on WGS 84, from the radius of equal area.
double GrintenPiR() {
  const double f = 1 / 298.257223563, e2 = f * (2 - f);
  const double ra = 6378137 * (1 - e2 / 6 - 17 * e2 * e2 / 360 - 67 * e2 * e2 * e2 / 3024);
  return kPi * ra / std::sqrt(2 + kPi);
}

// Close to the equator and the central meridian the textbook forward
// cancels its largest terms (hundreds of kilometres off at 1e-8 rad); ours
// stays within a micrometre of the same formula evaluated in 113 bits.
TEST_F(ProjectionClassesTest, GrintenForwardKeepsPrecisionNearTheAxes) {
  auto p = Make("GRI", Params(0, 0, 0, 0));
  const double piR = GrintenPiR();
  const double values[] = {1e-12, 1e-10, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3,
                           1e-2,  0.1,   0.5,  1.0,  1.5,  2.5,  3.1};
  double worst = 0;
  for (double dl : values) {
    for (double phi : values) {
      if (phi > 1.5) continue;
      for (auto [sl, sp] : {std::pair{1, 1}, std::pair{-1, -1}, std::pair{1, -1}}) {
        SCOPED_TRACE(Numbers({sl * dl, sp * phi}));
        TGIS_Point3D out = Pt(0, 0);
        p->Project(Pt(sl * dl, sp * phi), out);
        const auto [x, y] = GrintenInQuad(sl * dl, sp * phi);
        EXPECT_NEAR(out.X, x * piR, 1e-6);
        EXPECT_NEAR(out.Y, y * piR, 1e-6);
        worst = std::max({worst, std::abs(out.X - x * piR), std::abs(out.Y - y * piR)});
      }
    }
  }
  RecordProperty("worst metres", Numbers({worst}));
}

TEST_F(ProjectionClassesTest, GrintenEdgesAndCorrections) {
  auto p = Make("GRI", Params(0, 0, 500000, 1000000));
  const double piR = GrintenPiR();
  EXPECT_NEAR(piR / kPi, 2809695.5356, 1e-3);
  const TGIS_Point3D origin = Forward(*p, 0, 0);
  EXPECT_EQ(origin.X, 500000);
  EXPECT_EQ(origin.Y, 1000000);
  EXPECT_NEAR(Forward(*p, 90, 0).X, 500000 + piR / 2, 1e-6);
  EXPECT_NEAR(Forward(*p, 30, 90).Y, 1000000 + piR, 1e-6);
  EXPECT_NEAR(Forward(*p, 30, -90).Y, 1000000 - piR, 1e-6);
  const TGIS_Point3D sw = Forward(*p, -50, -40);
  EXPECT_LT(sw.X, 500000);
  EXPECT_LT(sw.Y, 1000000);
  const TGIS_Point3D back = Inverse(*p, sw.X, sw.Y);
  EXPECT_NEAR(back.X, -50 * kDeg, 1e-9);
  EXPECT_NEAR(back.Y, -40 * kDeg, 1e-9);
  const TGIS_Point3D centre = Inverse(*p, 500000, 1000000);
  EXPECT_EQ(centre.X, 0);
  EXPECT_EQ(centre.Y, 0);

  TGIS_Point3D out = Pt(0, 0);
  p->Unproject(Pt(500000 + piR + 0.005, 1000000), out);
  EXPECT_EQ(p->Warnings(), "");
  p->Unproject(Pt(500000 + piR + 0.02, 1000000), out);
  EXPECT_EQ(p->Warnings(), "0243 Easting out of scope - corrected.");
  EXPECT_NEAR(out.X, kPi, 1e-9);
  p->Unproject(Pt(500000, 1000000 - piR - 1), out);
  EXPECT_EQ(p->Warnings(), GIS_RS_ERR_NORTHING_FIXED);
  EXPECT_NEAR(out.Y, -kPi / 2, 1e-9);

  auto west = Make("GRI", Params(-4 / kDeg, 0, 0, 0));
  EXPECT_EQ(west->CentralMeridian, kPi); // the low clamp goes to +π
  EXPECT_EQ(west->Warnings(), "0245 Standard meridian out of scope - corrected.");
}

// On the boundary meridian the cubic's argument comes out a rounding error
// beyond ±1, which used to send every point there to the pole.
TEST_F(ProjectionClassesTest, GrintenInverseOnTheBoundaryMeridian) {
  for (double cm : {0.0, 100.0}) {
    auto p = Make("GRI", Params(cm, 0, -200000, 300000));
    for (double lat : {-80.0, -30.0, -1.0, 5.0, 30.0, 60.0, 85.0}) {
      for (double lon : {cm - 180, cm + 180}) {
        SCOPED_TRACE(Numbers({cm, lon, lat}));
        const TGIS_Point3D out = Forward(*p, lon, lat);
        const TGIS_Point3D back = Inverse(*p, out.X, out.Y);
        EXPECT_NEAR(back.Y, lat * kDeg, 1e-8);
        EXPECT_NEAR(std::abs(std::remainder(back.X - cm * kDeg, 2 * kPi)), kPi, 1e-8);
      }
    }
  }
}

// --- Hotine oblique Mercator ---

TEST_F(ProjectionClassesTest, HotineCentreAndRoundTrips) {
  TGIS_ProjectionSetUp s = WithAzimuth(Params(0, 45, 1000, 2000), 0);
  s.CentralMeridian = 0.2;
  s.Azimuth = 0.3;
  auto p = Make("HOT", s);
  TGIS_Point3D centre = Pt(0, 0, 5);
  p->Project(Pt(0.2, 45 * kDeg, 5), centre);
  EXPECT_NEAR(centre.X, 1000, 1e-6);
  EXPECT_NEAR(centre.Y, 2000, 1e-6);
  EXPECT_EQ(centre.Z, 5);
  for (double dLon = -10; dLon <= 10; dLon += 2.5) {
    for (double dLat = -10; dLat <= 10; dLat += 2.5) {
      SCOPED_TRACE(Numbers({dLon, dLat}));
      TGIS_Point3D out = Pt(0, 0), back = Pt(0, 0);
      const TGIS_Point3D in = Pt(0.2 + dLon * kDeg, (45 + dLat) * kDeg);
      p->Project(in, out);
      p->Unproject(out, back);
      EXPECT_NEAR(back.X, in.X, 1e-9);
      EXPECT_NEAR(back.Y, in.Y, 1e-9);
    }
  }
  EXPECT_EQ(p->Warnings(), ""); // nothing is checked, nothing corrected
  // The longitude of origin is derived; the centre stays as given through
  // datum changes.
  p->SetDatum(GisDatumList().FindDatum("AIN-A"));
  p->SetDatum(GisDatumList().FindDatum("WGE"));
  EXPECT_EQ(p->CentralMeridian, 0.2);
  TGIS_Point3D again = Pt(0, 0);
  p->Project(Pt(0.2, 45 * kDeg), again);
  EXPECT_EQ(again.X, centre.X);
  EXPECT_EQ(again.Y, centre.Y);
}

TEST_F(ProjectionClassesTest, HotineCentreCorrections) {
  struct Case {
    const char* Code;
    double CmDeg, StoredCm;
    const char* Warnings;
  } cases[] = {
      {"HOT", -4 / kDeg, kPi, "0245 Standard meridian out of scope - corrected."},
      {"HOT", 7 / kDeg, 2 * kPi, "0245 Standard meridian out of scope - corrected."},
      {"HOT", 4 / kDeg, 4, ""}, // kept unreduced
      // The two-point form checks the centre twice and says so twice.
      {"HT2", -4 / kDeg, kPi,
       "0245 Standard meridian out of scope - corrected.\r"
       "0245 Standard meridian out of scope - corrected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Code) + " " + Numbers({c.CmDeg}));
    auto p = Make(c.Code, WithPoints(Params(c.CmDeg, 40, 0, 0), -10, 30, 20, 50));
    EXPECT_EQ(p->CentralMeridian, c.StoredCm);
    EXPECT_EQ(p->Warnings(), c.Warnings);
  }
  // An origin latitude beyond the pole is clamped to it, where no central
  // line can be placed.
  EGIS_Exception e = ExpectGisError([&] { Make("HOT", Params(0, 100, 0, 0)); });
  EXPECT_EQ(e.Message(), "0220 Origin latitide  out of scope");
}

TEST_F(ProjectionClassesTest, HotineRefusedSetUps) {
  struct Case {
    const char* Code;
    TGIS_ProjectionSetUp SetUp;
    const char* Message;
  } cases[] = {
      {"HOT", Params(0, 0, 0, 0), "0220 Origin latitide  out of scope"},
      {"HOT", Params(0, 90, 0, 0), "0220 Origin latitide  out of scope"},
      {"HT2", WithPoints(Params(0, 40, 0, 0), -10, 30, 20, 30),
       "0223 Latitude of Point 1 & 2 to close"},
      {"HT2", WithPoints(Params(0, 40, 0, 0), -10, 0, 20, 30),
       "0220 Origin latitide  out of scope"},
      {"HT2", WithPoints(Params(0, 40, 0, 0), -10, 90, 20, 30),
       "0220 Origin latitide  out of scope"},
      {"HT2", WithPoints(Params(0, -90, 0, 0), -10, 30, 20, 50),
       "0220 Origin latitide  out of scope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Code) + " " + c.Message);
    EGIS_Exception e = ExpectGisError([&] { Make(c.Code, c.SetUp); });
    EXPECT_EQ(e.Message(), c.Message);
  }
  // A refused pair of points does not stay behind: the next set-up works.
  auto p = Make("HT2");
  ExpectGisError([&] { p->SetUp(WithPoints(Params(0, 40, 0, 0), -10, 30, 20, 30)); });
  EXPECT_NO_THROW(p->SetUp(WithPoints(Params(0, 40, 0, 0), -10, 30, 20, 50)));
}

// Both points lie on the central line, which the map shows as the line
// through the false origin in the direction of the derived azimuth.
TEST_F(ProjectionClassesTest, HotineTwoPointsLieOnTheCentralLine) {
  auto fresh = Make("HT2");
  EXPECT_NE(fresh->Azimuth, 0);
  struct Case {
    double Lat0, Lon1, Lat1, Lon2, Lat2;
  } cases[] = {{40, -10, 30, 20, 50},
               {-40, 150, -30, 175, -45},
               {45, -57.3, -57.3, 57.3, 57.3},
               {20, 170, 10, -170, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Numbers({c.Lat0, c.Lon1, c.Lat1, c.Lon2, c.Lat2}));
    auto p =
        Make("HT2", WithPoints(Params(0, c.Lat0, 1000, -2000), c.Lon1, c.Lat1, c.Lon2, c.Lat2));
    const double sinA = std::sin(p->Azimuth), cosA = std::cos(p->Azimuth);
    for (auto [lon, lat] : {std::pair{c.Lon1, c.Lat1}, std::pair{c.Lon2, c.Lat2}}) {
      const TGIS_Point3D out = Forward(*p, lon, lat);
      // The distance from the central line, across it.
      EXPECT_NEAR((out.X - 1000) * cosA - (out.Y + 2000) * sinA, 0, 1e-6);
      const TGIS_Point3D back = Inverse(*p, out.X, out.Y);
      EXPECT_NEAR(std::remainder(back.X - lon * kDeg, 2 * kPi), 0, 1e-10);
      EXPECT_NEAR(back.Y, lat * kDeg, 1e-10);
    }
  }
}

// Where cos BΔλ changes sign the forward switches to the limit of its
// general form; the switch used to be A·B·Δλ, a jump of tens of kilometres.
TEST_F(ProjectionClassesTest, HotineContinuousWhereTheCentralLineTurns) {
  for (double lat0 : {10.0, 45.0, -30.0}) {
    SCOPED_TRACE(Numbers({lat0}));
    // With azimuth 0 the longitude of origin is the centre's, and B follows
    // from the ellipsoid alone.
    auto p = Make("HOT", Params(0, lat0, 0, 0));
    const double f = 1 / 298.257223563, e2 = f * (2 - f);
    const double c = std::cos(lat0 * kDeg);
    const double b = std::sqrt(1 + e2 * c * c * c * c / (1 - e2));
    const double turn = kPi / 2 / b;
    // North of the centre, where the general form has no jump of its own.
    const double lat = lat0 + 40;
    TGIS_Point3D previous = Pt(0, 0);
    p->Project(Pt(turn - 3e-7, lat * kDeg), previous);
    for (double step : {-1.5e-7, -5e-8, 0.0, 5e-8, 1.5e-7, 3e-7}) {
      SCOPED_TRACE(Numbers({step}));
      TGIS_Point3D out = Pt(0, 0);
      p->Project(Pt(turn + step, lat * kDeg), out);
      EXPECT_LT(std::hypot(out.X - previous.X, out.Y - previous.Y), 10.0);
      previous = out;
    }
  }
}

TEST_F(ProjectionClassesTest, HotineFailuresWriteNothing) {
  // With azimuth 0 the point at infinity lies where B·Δλ = 90° and the
  // conformal function of the latitude is E^(1/B) = F^(1/B) t(φ0).
  const double f = 1 / 298.257223563, e2 = f * (2 - f), e = std::sqrt(e2);
  const double phi0 = 45 * kDeg, sin0 = std::sin(phi0), cos0 = std::cos(phi0);
  const double c = 1 - e2 * sin0 * sin0;
  const double b = std::sqrt(1 + e2 * cos0 * cos0 * cos0 * cos0 / (1 - e2));
  const double d = b * std::sqrt(1 - e2) / (cos0 * std::sqrt(c));
  auto conformal = [&](double phi) {
    const double es = e * std::sin(phi);
    return std::tan(kPi / 4 - phi / 2) / std::pow((1 - es) / (1 + es), e / 2);
  };
  const double target = std::pow(d + std::sqrt(d * d - 1), 1 / b) * conformal(phi0);
  double phi = kPi / 2 - 2 * std::atan(target);
  for (int i = 0; i < 20; ++i) {
    const double es = e * std::sin(phi);
    phi = kPi / 2 - 2 * std::atan(target * std::pow((1 - es) / (1 + es), e / 2));
  }
  auto atInfinity = Make("HOT", Params(10, 45, 0, 0));
  TGIS_Point3D kept = Pt(1, 2, 3, 4);
  EGIS_Exception infinite =
      ExpectGisError([&] { atInfinity->Project(Pt(10 * kDeg + kPi / 2 / b, phi), kept); });
  EXPECT_EQ(infinite.Message(), "0235 Projection is not solvable for current parameters");
  EXPECT_TRUE(SameBytes(kept, Pt(1, 2, 3, 4)));
  // A little away from it the point is finite.
  EXPECT_NO_THROW(atInfinity->Project(Pt(10 * kDeg + kPi / 2 / b, phi - 1e-3), kept));

  auto p = Make("HOT", WithAzimuth(Params(10, 45, 0, 0), 30));
  TGIS_Point3D untouched = Pt(1, 2, 3, 4);
  EGIS_Exception unsolved = ExpectGisError([&] { p->Unproject(Pt(1e300, 0), untouched); });
  EXPECT_EQ(unsolved.Message(), "0235 Projection is not solvable for current parameters");
  EXPECT_TRUE(SameBytes(untouched, Pt(1, 2, 3, 4)));
}

TEST_F(ProjectionClassesTest, SamplesCoverEveryClass) {
  std::set<std::string> sampled;
  for (const Sample& s : Samples())
    sampled.insert(s.Code);
  for (const TGIS_ProjectionRow& row : GisProjectionTableRows()) {
    const std::string code = row.Code;
    if (code != "GED" && code != "GEC") {
      EXPECT_EQ(sampled.count(code), 1u) << code;
    }
  }
  EXPECT_EQ(sampled.size(), 25u);
}

} // namespace
