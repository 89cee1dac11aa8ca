/*
 * Converts between geodetic longitude and latitude (radians) and polar stereographic eastings and
 * northings on the ellipsoid. SetUp folds the south aspect into the north one by negating the
 * origin latitude and central meridian, Project and Unproject flip each point into and out of that
 * frame, and Parameters undoes the fold. UpdateConstants must run after any change to the origin
 * latitude or ellipsoid. It fills either e4_ (true scale at the pole) or mc_, tc_ and amc_ (true
 * scale on a parallel), and Radius and Unproject read these.
 */
#include "gis/coords/GisProjectionPolarStereographic.h"

#include "gis/coords/GisCoordsKernel.h"

#include <cmath>
#include <numbers>

namespace {

// Serves both as the test for true scale at the pole and for a point on the pole, and as the
// tolerance of the inverse's latitude iteration.
constexpr double kPolarStereographicTolerance = 1e-10;
constexpr int kPolarStereographicMaxIterations = 15;

} // namespace

TGIS_ProjectionPolarStereographic::TGIS_ProjectionPolarStereographic() {
  OriginLatitude = std::numbers::pi / 2;
  EastingRange = 12713601;
  NorthingRange = 12713601;
  UpdateConstants();
}

void TGIS_ProjectionPolarStereographic::SetUp(const TGIS_ProjectionSetUp& parameters) {
  ClearWarningFlag();
  TGIS_ProjectionAbstract::SetUp(parameters);
  const double latitude = FixOriginLatitude(parameters.OriginLatitude);
  const double meridian = FixCentralMeridian(parameters.CentralMeridian, std::numbers::pi);
  // Example: an origin latitude of -71° and a meridian of 10° are stored as 71° and -10°, with
  // south_ set, because Project negates every longitude of the south aspect.
  south_ = latitude < 0;
  OriginLatitude = south_ ? -latitude : latitude;
  CentralMeridian = south_ ? -meridian : meridian;
  FalseEasting = parameters.FalseEasting;
  FalseNorthing = parameters.FalseNorthing;
  UpdateConstants();
}

TGIS_ProjectionSetUp TGIS_ProjectionPolarStereographic::Parameters() const {
  TGIS_ProjectionSetUp p = TGIS_ProjectionAbstract::Parameters();
  if (south_) {
    p.OriginLatitude = -OriginLatitude;
    p.CentralMeridian = -CentralMeridian;
  }
  return p;
}

bool TGIS_ProjectionPolarStereographic::TrueScaleAtPole() const {
  return std::abs(std::abs(OriginLatitude) - std::numbers::pi / 2) <= kPolarStereographicTolerance;
}

void TGIS_ProjectionPolarStereographic::UpdateConstants() {
  TGIS_ProjectionAbstract::UpdateConstants();
  series_.Compute(E2);
  equatorT_ = ConformalT(0);
  if (!TrueScaleAtPole()) {
    const long double phic = OriginLatitude;
    mc_ = ParallelRadius(phic);
    amc_ = A * mc_;
    tc_ = ConformalT(phic);
  } else {
    // With true scale at the pole, Radius is 2 A t / e4_.
    e4_ = std::sqrt(std::pow(1 + E, 1 + E) * std::pow(1 - E, 1 - E));
  }
  // The distance from the pole to the equator (t = 1 there), measured from
  // the false origin in both aspects.
  const double range = std::abs(Radius(1)) + 0.01;
  EastingRange = range;
  NorthingRange = range;
}

double TGIS_ProjectionPolarStereographic::Radius(double t) const {
  if (TrueScaleAtPole()) return 2 * static_cast<double>(A) * t / static_cast<double>(e4_);
  return static_cast<double>(amc_) * t / static_cast<double>(tc_);
}

void TGIS_ProjectionPolarStereographic::Project(const TGIS_Point3D& input, TGIS_Point3D& output) {
  const ForwardInput in = CheckForwardInput(input, std::numbers::pi / 2);
  double phi = in.Latitude;
  double lambda = in.Longitude;
  // A point in the far hemisphere is warned about and moved onto the equator. After this, only the
  // near pole can pass the test below.
  if (south_ ? phi > 0 : phi < 0) {
    AddWarning(GIS_RS_ERR_LATITUDE_FIXED);
    phi = 0;
  }
  output.Z = in.Height;
  if (std::abs(std::abs(phi) - std::numbers::pi / 2) < kPolarStereographicTolerance) {
    output.X = FalseEasting;
    output.Y = FalseNorthing;
    return;
  }
  if (south_) {
    lambda = -lambda;
    phi = -phi;
  }
  const double dl = WrapLongitude(lambda - CentralMeridian);
  // Every point of the far hemisphere is moved to the equator: its value
  // is kept (the same number ConformalT gives there). Elsewhere the
  // per-point work is in double.
  const double rho =
      Radius(phi == 0 ? static_cast<double>(equatorT_) : ConformalTOf(phi, static_cast<double>(E)));
  const double x = rho * std::sin(dl);
  // Negating x for the south aspect, and adding rather than subtracting rho cos dl, undo the
  // negated longitude so the south map is not mirrored.
  output.X = FalseEasting + (south_ ? -x : x);
  output.Y = south_ ? FalseNorthing + rho * std::cos(dl) : FalseNorthing - rho * std::cos(dl);
}

void TGIS_ProjectionPolarStereographic::Unproject(const TGIS_Point3D& input, TGIS_Point3D& output) {
  const InverseInput in = CheckInverseInput(input);
  double x = in.Easting - FalseEasting;
  double y = in.Northing - FalseNorthing;
  double phi = std::numbers::pi / 2;
  double lambda = CentralMeridian;
  // The false origin stays at the pole and central meridian. The flip below turns that into the
  // south pole for the south aspect.
  if (x != 0 || y != 0) {
    if (south_) {
      x = -x;
      y = -y;
    }
    const double rho = std::sqrt(x * x + y * y);
    const double t = TrueScaleAtPole()
                         ? rho * static_cast<double>(e4_) / (2 * static_cast<double>(A))
                         : rho * static_cast<double>(tc_) / static_cast<double>(amc_);
    // The iteration starts from the series of the latitude of the conformal
    // latitude: it meets its tolerance after one step instead of five.
    bool settled;
    phi = LatitudeOfConformalT(t, series_.Latitude(std::numbers::pi / 2 - 2 * std::atan(t)),
                               kPolarStereographicTolerance, kPolarStereographicMaxIterations, settled);
    // In the north frame the northing falls away from the pole along the central meridian, hence
    // -y.
    lambda = WrapLongitude(CentralMeridian + std::atan2(x, -y));
    NormalizeOutput(lambda, phi);
  }
  // Restores the south aspect's signs, including those of the stored central meridian.
  if (south_) {
    phi = -phi;
    lambda = -lambda;
  }
  output.X = lambda;
  output.Y = phi;
  output.Z = in.Height;
}
