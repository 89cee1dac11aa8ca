#include "gis/coords/GisProjectionOrthographic.h"

#include "gis/coords/GisCoordsKernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

/// How far beyond the horizon (as the cosine of the angle from the centre)
/// a point still counts as on it.
constexpr double kHorizonSlack = 1e-10;

double ClampedAsin(double value) {
  return std::asin(std::clamp(value, -1.0, 1.0));
}

} // namespace

TGIS_ProjectionOrthographic::TGIS_ProjectionOrthographic() {
  UpdateConstants();
}

void TGIS_ProjectionOrthographic::SetUp(const TGIS_ProjectionSetUp& parameters) {
  BeginSetUp(parameters, true);
  UpdateConstants();
}

void TGIS_ProjectionOrthographic::UpdateConstants() {
  TGIS_ProjectionAbstract::UpdateConstants();
  r_ = EqualAreaRadius();
  cosPhi0_ = std::cos(static_cast<long double>(OriginLatitude));
  sinPhi0_ = std::sin(static_cast<long double>(OriginLatitude));
}

TGIS_ProjectionOrthographic::TForward TGIS_ProjectionOrthographic::Forward(
    const TGIS_Point3D& input, TGIS_Point3D& output) {
  const ForwardInput in = CheckForwardInput(input, std::numbers::pi / 2);
  const double r = static_cast<double>(r_);
  const double cosPhi = std::cos(in.Latitude);
  // Only the hemisphere facing the viewer has a place on the disc: a point
  // beyond the horizon (a little beyond it, for points computed on it) is
  // refused, not mirrored onto the front. Its latitude is named when no
  // longitude would bring it into view, else its longitude.
  const double sinPhi0 = static_cast<double>(sinPhi0_), cosPhi0 = static_cast<double>(cosPhi0_);
  const double sinPhi = std::sin(in.Latitude);
  if (sinPhi0 * sinPhi + cosPhi0 * cosPhi * std::cos(in.DeltaLongitude) < -kHorizonSlack)
    return sinPhi0 * sinPhi + cosPhi0 * cosPhi < -kHorizonSlack ? TForward::LatitudeBeyond
                                                                : TForward::LongitudeBeyond;
  output.X = FalseEasting + r * cosPhi * std::sin(in.DeltaLongitude);
  output.Y =
      FalseNorthing + r * (static_cast<double>(cosPhi0_) * std::sin(in.Latitude) -
                           static_cast<double>(sinPhi0_) * cosPhi * std::cos(in.DeltaLongitude));
  output.Z = in.Height;
  return TForward::Projected;
}

void TGIS_ProjectionOrthographic::Project(const TGIS_Point3D& input, TGIS_Point3D& output) {
  // The input is read before anything is written: it may be the output.
  const double longitude = input.X, latitude = input.Y;
  switch (Forward(input, output)) {
  case TForward::Projected:
    return;
  case TForward::LatitudeBeyond:
    gis_coords::RaiseGis(GIS_RS_ERR_LATITUDE_INVALID, gis_coords::FloatText(latitude));
  case TForward::LongitudeBeyond:
    gis_coords::RaiseGis(GIS_RS_ERR_LONGITUDE_INVALID, gis_coords::FloatText(longitude));
  }
}

bool TGIS_ProjectionOrthographic::TryProject(const TGIS_Point3D& input, TGIS_Point3D& output) {
  // A point beyond the horizon is an ordinary answer here, not a fault.
  return Forward(input, output) == TForward::Projected;
}

void TGIS_ProjectionOrthographic::Unproject(const TGIS_Point3D& input, TGIS_Point3D& output) {
  ClearWarningFlag();
  const double r = static_cast<double>(r_);
  const double x =
      ClampWithWarning(input.X, FalseEasting - r, FalseEasting + r, GIS_RS_ERR_EASTING_FIXED) -
      FalseEasting;
  const double y =
      ClampWithWarning(input.Y, FalseNorthing - r, FalseNorthing + r, GIS_RS_ERR_NORTHING_FIXED) -
      FalseNorthing;
  output.Z = input.Z;
  const double rho = std::sqrt(x * x + y * y);
  if (rho == 0) {
    output.X = CentralMeridian;
    output.Y = OriginLatitude;
    return;
  }
  const double sinPhi0 = static_cast<double>(sinPhi0_);
  const double cosPhi0 = static_cast<double>(cosPhi0_);
  const double c = ClampedAsin(rho / r);
  const double sinC = std::sin(c), cosC = std::cos(c);
  double phi = ClampedAsin(cosC * sinPhi0 + y * sinC * cosPhi0 / rho);
  // The quadrant comes from the signs of both terms, in every aspect.
  double lambda;
  if (OriginLatitude == std::numbers::pi / 2)
    lambda = CentralMeridian + std::atan2(x, -y);
  else if (OriginLatitude == -std::numbers::pi / 2)
    lambda = CentralMeridian + std::atan2(x, y);
  else
    lambda = CentralMeridian + std::atan2(x * sinC, rho * cosC * cosPhi0 - y * sinC * sinPhi0);
  NormalizeOutput(lambda, phi);
  output.X = lambda;
  output.Y = phi;
}

bool TGIS_ProjectionOrthographic::HorizonDisc(TGIS_Point& centre, double& radius) const {
  centre = {FalseEasting, FalseNorthing};
  radius = static_cast<double>(r_);
  return true;
}

bool TGIS_ProjectionOrthographic::ProjectOntoHorizon(const TGIS_Point3D& input,
                                                     TGIS_Point3D& output) {
  const ForwardInput in = CheckForwardInput(input, std::numbers::pi / 2);
  // The forward formulas without the hemisphere test give the point's
  // direction from the centre (its mirror image on the front).
  const double cosPhi = std::cos(in.Latitude), sinPhi = std::sin(in.Latitude);
  const double x = cosPhi * std::sin(in.DeltaLongitude);
  const double y = static_cast<double>(cosPhi0_) * sinPhi -
                   static_cast<double>(sinPhi0_) * cosPhi * std::cos(in.DeltaLongitude);
  const double length = std::hypot(x, y);
  if (!(length > 1e-12)) return false;
  const double r = static_cast<double>(r_);
  output.X = FalseEasting + r * x / length;
  output.Y = FalseNorthing + r * y / length;
  output.Z = in.Height;
  return true;
}
