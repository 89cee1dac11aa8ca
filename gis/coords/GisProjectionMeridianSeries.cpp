/*
 * Holds ellipsoid series coefficients that Compute fills once per eccentricity and the evaluation
 * methods then read for each point. TGIS_MeridianSeries keeps the meridian distance terms E0–E3
 * and the footpoint terms J1–J4; double copies d0_–d3_ of E0–E3 serve the overloads that take sin
 * 2φ and cos 2φ. TGIS_ConformalSeries works the same way: Compute fills A2–A8, then Latitude sums
 * them by Clenshaw's recurrence. Calling an evaluation method before Compute uses the defaults,
 * which give the sphere's identities.
 */
#include "gis/coords/GisProjectionMeridianSeries.h"

#include <cmath>

void TGIS_MeridianSeries::Compute(long double e2) {
  const long double e4 = e2 * e2, e6 = e4 * e2;
  // Truncated at e⁶; for e² = 0 this gives E0 = 1 and the rest 0, so Distance returns the latitude
  // itself.
  E0 = 1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256;
  E1 = 3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024;
  E2 = 15 * e4 / 256 + 45 * e6 / 1024;
  E3 = 35 * e6 / 3072;
  // Read by the recurrence overloads; the single-argument Distance, Derivative and Footpoint cast
  // the long double members on each call.
  d0_ = static_cast<double>(E0);
  d1_ = static_cast<double>(E1);
  d2_ = static_cast<double>(E2);
  d3_ = static_cast<double>(E3);
  const long double root = std::sqrt(1 - e2);
  // ε = (1 − √(1−e²))/(1 + √(1−e²)); it is 0 on a sphere, where Footpoint returns mu unchanged.
  const long double eps = (1 - root) / (1 + root);
  const long double eps2 = eps * eps, eps3 = eps2 * eps, eps4 = eps3 * eps;
  J1 = 3 * eps / 2 - 27 * eps3 / 32;
  J2 = 21 * eps2 / 16 - 55 * eps4 / 32;
  J3 = 151 * eps3 / 96;
  J4 = 1097 * eps4 / 512;
}

double TGIS_MeridianSeries::Distance(double latitude) const {
  return static_cast<double>(E0) * latitude - static_cast<double>(E1) * std::sin(2 * latitude) +
         static_cast<double>(E2) * std::sin(4 * latitude) -
         static_cast<double>(E3) * std::sin(6 * latitude);
}

double TGIS_MeridianSeries::Derivative(double latitude) const {
  return static_cast<double>(E0) - 2 * static_cast<double>(E1) * std::cos(2 * latitude) +
         4 * static_cast<double>(E2) * std::cos(4 * latitude) -
         6 * static_cast<double>(E3) * std::cos(6 * latitude);
}

double TGIS_MeridianSeries::Distance(double latitude, double sin2, double cos2) const {
  // Multiple angles by the addition formulas: sin 4φ = 2 sin 2φ cos 2φ, cos 4φ = 2cos²2φ − 1, sin
  // 6φ = sin(4φ + 2φ).
  const double sin4 = 2 * sin2 * cos2, cos4 = 2 * cos2 * cos2 - 1;
  const double sin6 = sin4 * cos2 + cos4 * sin2;
  return d0_ * latitude - d1_ * sin2 + d2_ * sin4 - d3_ * sin6;
}

void TGIS_MeridianSeries::DistanceAndDerivative(double latitude, double sin2, double cos2,
                                                double& distance, double& derivative) const {
  const double sin4 = 2 * sin2 * cos2, cos4 = 2 * cos2 * cos2 - 1;
  const double sin6 = sin4 * cos2 + cos4 * sin2, cos6 = cos4 * cos2 - sin4 * sin2;
  distance = d0_ * latitude - d1_ * sin2 + d2_ * sin4 - d3_ * sin6;
  // The term-by-term derivative of the distance just above.
  derivative = d0_ - 2 * d1_ * cos2 + 4 * d2_ * cos4 - 6 * d3_ * cos6;
}

double TGIS_MeridianSeries::Footpoint(double mu) const {
  return mu + static_cast<double>(J1) * std::sin(2 * mu) +
         static_cast<double>(J2) * std::sin(4 * mu) + static_cast<double>(J3) * std::sin(6 * mu) +
         static_cast<double>(J4) * std::sin(8 * mu);
}

void TGIS_ConformalSeries::Compute(long double e2) {
  const long double e4 = e2 * e2, e6 = e4 * e2, e8 = e4 * e4;
  // Carried to e⁸, one order further than the meridian series.
  A2 = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
  A4 = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
  A6 = 7 * e6 / 120 + 81 * e8 / 1120;
  A8 = 4279 * e8 / 161280;
}

double TGIS_ConformalSeries::Latitude(double chi) const {
  // Clenshaw's sum of A2k sin 2kχ: one sine and cosine of 2χ.
  const double s = std::sin(2 * chi), c2 = 2 * std::cos(2 * chi);
  // b_k = A_2k + 2cos2χ·b_(k+1) − b_(k+2), starting from A8, so the sum equals b1·sin 2χ; with all
  // coefficients zero it returns χ.
  const double b4 = static_cast<double>(A8);
  const double b3 = static_cast<double>(A6) + c2 * b4;
  const double b2 = static_cast<double>(A4) + c2 * b3 - b4;
  const double b1 = static_cast<double>(A2) + c2 * b2 - b3;
  return chi + b1 * s;
}
