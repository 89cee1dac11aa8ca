#include "gis/coords/GisProjectionPolyconic.h"

#include "gis/coords/GisCoordsKernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPolyconicLimitLatitude = 0.7155849933176751; // 41°
constexpr double kPolyconicFullLimit = 20037509;
constexpr double kPolyconicReducedLimit = 19926189;
// Points far from the meridian need more than a handful of Newton steps.
constexpr int kPolyconicMaxSteps = 20;
// Northings closer than this to the equator's (metres) are on it.
constexpr double kPolyconicOnEquator = 1e-9;

} // namespace

TGIS_ProjectionPolyconic::TGIS_ProjectionPolyconic() {
  UpdateConstants();
}

void TGIS_ProjectionPolyconic::SetUp(const TGIS_ProjectionSetUp& parameters) {
  BeginSetUp(parameters, true);
  UpdateConstants();
}

void TGIS_ProjectionPolyconic::UpdateConstants() {
  TGIS_ProjectionAbstract::UpdateConstants();
  series_.Compute(E2);
  ml0_ = A * series_.Distance(OriginLatitude);
  pointA_ = static_cast<double>(A);
  pointE2_ = static_cast<double>(E2);
  pointMl0_ = static_cast<double>(ml0_);
  // Northings measured from the false origin, so that every output is
  // accepted back.
  const TGIS_NorthingLimits northings = GisMeasureNorthingLimits(*this, kPolyconicLimitLatitude);
  northLimit_ = northings.North;
  southLimit_ = northings.South;
  limits_ = GisFixedEastingLimits(CentralMeridian, kPolyconicFullLimit, kPolyconicReducedLimit);
}

void TGIS_ProjectionPolyconic::Project(const TGIS_Point3D& input, TGIS_Point3D& output) {
  const ForwardInput in = CheckForwardInput(input, std::numbers::pi / 2);
  if (std::abs(in.Longitude - CentralMeridian) > std::numbers::pi / 2) AddWarning(GIS_RS_ERR_LONGITUDE_FIXED);
  const double a = static_cast<double>(A), ml0 = static_cast<double>(ml0_);
  const double phi = in.Latitude, dl = in.DeltaLongitude;
  output.Z = in.Height;
  if (phi == 0) {
    output.X = FalseEasting + a * dl;
    output.Y = FalseNorthing - ml0;
    return;
  }
  const double s = std::sin(phi), co = std::cos(phi);
  const double nu = a / std::sqrt(1 - static_cast<double>(E2) * s * s);
  const double nuCot = nu * co / s;
  // 1 - cos θ as 2 sin²(θ/2): near the equator θ is tiny and ν cot φ huge,
  // and 1 - cos θ would keep only a few digits of a term of metres.
  const double halfTheta = 0.5 * dl * s;
  const double sh = std::sin(halfTheta), ch = std::cos(halfTheta);
  const double meridian = a * series_.Distance(phi, 2 * s * co, (co - s) * (co + s));
  output.X = FalseEasting + nuCot * (2 * sh * ch);
  output.Y = FalseNorthing + meridian - ml0 + nuCot * (2 * sh * sh);
}

double TGIS_ProjectionPolyconic::InverseLatitude(double x, double y, double& c) const {
  const double a = pointA_, e2 = pointE2_;
  const double aa = (pointMl0_ + y) / a;
  double phi = aa;
  double step = 1;
  c = 0;
  // Newton's method on g(φ) = (A - Ma) - C (x²/a² + (A - Ma)²) / 2, the
  // circle of the parallel through the point, with g's own derivative.
  // (The usual closed form of the derivative puts the value of A - Ma at the
  // root into it: away from the root it is about -1 instead of
  // -1 - x²/2a², and from the start φ = A the steps overshot by that
  // factor, swinging without end or to another root beyond x/a = √2, 81°
  // from the meridian on the equator.)
  const double xx = x * x / (a * a);
  for (int i = 0; i < kPolyconicMaxSteps && std::abs(step) > 1e-12; ++i) {
    const double s = std::sin(phi), co = std::cos(phi);
    const double w = std::sqrt(1 - e2 * s * s);
    c = w * (s / co);
    // C' = sqrt(1 - e² sin²φ) / cos²φ - e² sin²φ / sqrt(1 - e² sin²φ)
    const double dc = w / (co * co) - e2 * s * s / w;
    const double s2 = 2 * s * co, c2 = (co - s) * (co + s);
    double ma, mp;
    series_.DistanceAndDerivative(phi, s2, c2, ma, mp);
    const double r = aa - ma;
    const double g = r - 0.5 * c * (xx + r * r);
    const double dg = -mp - 0.5 * dc * (xx + r * r) + c * r * mp;
    step = g / dg;
    phi -= step;
  }
  return phi;
}

void TGIS_ProjectionPolyconic::Unproject(const TGIS_Point3D& input, TGIS_Point3D& output) {
  ClearWarningFlag();
  const double x = GisCheckEastingLimits(*this, input.X, limits_) - FalseEasting;
  const double y = ClampWithWarning(input.Y, FalseNorthing + southLimit_,
                                    FalseNorthing + northLimit_, GIS_RS_ERR_NORTHING_FIXED) -
                   FalseNorthing;
  const double a = pointA_;
  output.Z = input.Z;
  // Only a point on the equator itself has no Newton iteration (its C is
  // 0): a northing within a metre of it is still a latitude of up to a
  // metre, and the longitude is found from it.
  if (std::abs(y + pointMl0_) < kPolyconicOnEquator) {
    output.X = x / a + CentralMeridian;
    output.Y = 0;
    return;
  }
  double c = 0;
  double phi = std::clamp(InverseLatitude(x, y, c), -std::numbers::pi / 2, std::numbers::pi / 2);
  double lambda = CentralMeridian;
  if (!(std::abs(std::abs(phi) - std::numbers::pi / 2) < 1e-5 || phi == 0)) {
    // C of the final latitude, not of the one before the last step: near
    // the equator C is about φ, and a step of 1e-12 rad left in it moved
    // the longitude by up to a metre.
    const double sp = std::sin(phi), cp = std::cos(phi);
    c = std::sqrt(1 - pointE2_ * sp * sp) * (sp / cp);
    const double s = std::clamp(x / a * c, -1.0, 1.0);
    lambda = std::asin(s) / sp + CentralMeridian;
  }
  NormalizeOutput(lambda, phi);
  output.X = lambda;
  output.Y = phi;
}
