#include "gis/coords/GisProjectionTransverseMercator.h"

#include "gis/coords/GisCoordsKernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using TSeries = TGIS_ProjectionTransverseMercator::TSeries;
constexpr int kOrder = TGIS_ProjectionTransverseMercator::kOrder;

constexpr double kDistortionLimit = 0.15707963267948966; // 9°
constexpr double kMinScale = 0.3;
constexpr double kMaxScale = 3.0;
// Where Krüger's series stops holding: |η| of the map (in units of the
// rectifying radius times the scale factor) up to 2.623395162778, the
// sphere's η of 81.7° of longitude on the equator. The sphere's η' is held
// to 3 before the series is summed, so that its hyperbolic terms stay far
// from overflowing where the point lies on or beside the singular point
// (90° from the meridian on the equator).
constexpr double kEtaLimit = 2.623395162778;
constexpr double kSphereEtaLimit = 3.0;

bool Within(double value, double centre, double range) {
  return value >= centre - range && value <= centre + range; // false for NaN
}

/// A polynomial in n with coefficients c[0] + c[1] n + ... (Horner).
double Polynomial(double n, std::initializer_list<double> c) {
  double sum = 0;
  for (auto it = c.end(); it != c.begin();)
    sum = sum * n + *--it;
  return sum;
}

/// sin x and cos x; for |x| < 0.1 (the longitude near the meridian, the
/// series' small corrections) by their Taylor series to x¹¹ and x¹⁰, within
/// 1e-21 there, which saves the library's call.
inline void SmallSinCos(double x, double& sinX, double& cosX) {
  if (std::abs(x) < 0.1) {
    // Estrin's scheme: three pairs in parallel.
    const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    sinX = x * ((1 - x2 * (1.0 / 6)) + x4 * (1.0 / 120 - x2 * (1.0 / 5040)) +
                x8 * (1.0 / 362880 - x2 * (1.0 / 39916800)));
    cosX = (1 - x2 * (1.0 / 2)) + x4 * (1.0 / 24 - x2 * (1.0 / 720)) +
           x8 * (1.0 / 40320 - x2 * (1.0 / 3628800));
  } else {
    sinX = std::sin(x);
    cosX = std::cos(x);
  }
}

/// sin(x + d) and cos(x + d) from sin x and cos x; a small d (the series'
/// corrections, a few thousandths) by a short Taylor series, within 1e-21
/// below 0.01, which saves the sine and cosine of a second angle.
inline void AddAngle(double sinX, double cosX, double d, double& sinSum, double& cosSum) {
  double sinD = 0, cosD = 0;
  if (std::abs(d) < 0.01) {
    const double d2 = d * d, d4 = d2 * d2;
    sinD = d * ((1 - d2 * (1.0 / 6)) + d4 * (1.0 / 120 - d2 * (1.0 / 5040)));
    cosD = (1 - d2 * (1.0 / 2)) + d4 * (1.0 / 24 - d2 * (1.0 / 720));
  } else {
    SmallSinCos(d, sinD, cosD);
  }
  sinSum = sinX * cosD + cosX * sinD;
  cosSum = cosX * cosD - sinX * sinD;
}

/// Σ (±t²)^k / (2k + 1) for k = 0 .. 8 (Estrin's scheme): the series of
/// atan t / t (sign −1) and atanh t / t (sign +1), within 1e-19 for |t| < 0.1.
inline double OddSeries(double t2, double sign) {
  const double u = sign * t2;
  // Below |t| = 0.001 (near the meridian) three terms hold to 1e-19.
  if (t2 < 1e-6) return 1 + u * (1.0 / 3 + u * (1.0 / 5));
  const double u2 = u * u, u4 = u2 * u2;
  return (1 + u * (1.0 / 3)) + u2 * (1.0 / 5 + u * (1.0 / 7)) +
         u4 * ((1.0 / 9 + u * (1.0 / 11)) + u2 * (1.0 / 13 + u * (1.0 / 15)) + u4 * (1.0 / 17));
}

/// atan2(y, x); by its series where x > 0 and |y| < x / 10 (near the
/// meridian), which saves the library's call.
inline double SmallAtan2(double y, double x) {
  if (x > 0 && std::abs(y) < 0.1 * x) {
    const double t = y / x;
    return t * OddSeries(t * t, -1);
  }
  return std::atan2(y, x);
}

/// atanh q; by its series for |q| < 0.1.
inline double SmallAtanh(double q) {
  if (std::abs(q) < 0.1) return q * OddSeries(q * q, 1);
  return std::atanh(q);
}

/// The series Σ c[j] sin 2(j+1)x written as sin 2x Σ p[k] cos^k 2x (sin
/// 2jx / sin 2x is the Chebyshev polynomial U(j−1) of cos 2x), so that it
/// sums as a polynomial whose terms are independent of each other.
TSeries InPowersOfCosine(const TSeries& c) {
  TSeries p{};
  std::array<double, kOrder> previous{}, current{}; // U(k−1) and U(k)
  current[0] = 1;
  for (int j = 0; j < kOrder; ++j) {
    for (int k = 0; k <= j; ++k)
      p[k] += c[j] * current[k];
    // U(k+1)(t) = 2t U(k)(t) − U(k−1)(t).
    std::array<double, kOrder> next{};
    for (int k = 0; k + 1 < kOrder; ++k)
      next[k + 1] = 2 * current[k];
    for (int k = 0; k < kOrder; ++k)
      next[k] -= previous[k];
    previous = current;
    current = next;
  }
  return p;
}

/// The product of two polynomials in t (coefficients from t⁰ up), cut
/// after t⁷.
TGIS_ProjectionTransverseMercator::TFactor Times(const TGIS_ProjectionTransverseMercator::TFactor& a,
                                                 const TGIS_ProjectionTransverseMercator::TFactor& b) {
  TGIS_ProjectionTransverseMercator::TFactor r{};
  for (std::size_t i = 0; i < r.size(); ++i)
    for (std::size_t j = 0; i + j < r.size(); ++j)
      r[i + j] += a[i] * b[j];
  return r;
}

/// For x + d with d = sin 2x P(cos 2x) (P in the power form above):
/// sin(x + d) = sin x F(t) and cos(x + d) = cos x G(t), t = cos 2x, where
/// F = cos d + (1 + t) P sin d / d and G = cos d − (1 − t) P sin d / d are
/// polynomials in t (d² = (1 − t²) P²; cos d and sin d / d by their series
/// to d⁴, d below 0.005). The terms past t⁷ are below 1e-19 for the Earth's
/// flattening.
void SineFactors(const TSeries& p, TGIS_ProjectionTransverseMercator::TFactor& sine,
                 TGIS_ProjectionTransverseMercator::TFactor& cosine) {
  using TFactor = TGIS_ProjectionTransverseMercator::TFactor;
  TFactor poly{};
  std::copy(p.begin(), p.end(), poly.begin());
  const TFactor d2 = Times({1, 0, -1}, Times(poly, poly));
  const TFactor d4 = Times(d2, d2);
  TFactor cosD{}, sinc{};
  for (std::size_t k = 0; k < cosD.size(); ++k) {
    cosD[k] = -d2[k] / 2 + d4[k] / 24;
    sinc[k] = -d2[k] / 6 + d4[k] / 120;
  }
  cosD[0] += 1;
  sinc[0] += 1;
  const TFactor ps = Times(poly, sinc);
  const TFactor up = Times({1, 1}, ps), down = Times({1, -1}, ps);
  for (std::size_t k = 0; k < cosD.size(); ++k) {
    sine[k] = cosD[k] + up[k];
    cosine[k] = cosD[k] - down[k];
  }
}

/// A polynomial of degree 7 in t by Estrin's scheme.
inline double Factor(const TGIS_ProjectionTransverseMercator::TFactor& c, double t, double t2,
                     double t4) {
  return ((c[0] + c[1] * t) + t2 * (c[2] + c[3] * t)) +
         t4 * ((c[4] + c[5] * t) + t2 * (c[6] + c[7] * t));
}

/// sin 2x Σ p[k] cos^k 2x (the power form above), given sin 2x and cos 2x;
/// the polynomial by Estrin's scheme (three pairs in parallel).
double SumOfSines(const TSeries& p, double sin2x, double cos2x) {
  static_assert(kOrder == 6);
  const double t = cos2x, t2 = t * t, t4 = t2 * t2;
  return sin2x * ((p[0] + p[1] * t) + t2 * (p[2] + p[3] * t) + t4 * (p[4] + p[5] * t));
}

/// The same for ζ = ξ + iη, given sin 2ξ, cos 2ξ, sinh 2η and cosh 2η: its
/// real part to `re` and its imaginary part to `im`.
inline void SumOfSines(const TSeries& p, double sin2xi, double cos2xi, double sinh2eta,
                       double cosh2eta, double& re, double& im) {
  static_assert(kOrder == 6);
  // t = cos 2ζ, s = sin 2ζ.
  const double tr = cos2xi * cosh2eta, ti = -sin2xi * sinh2eta;
  const double sr = sin2xi * cosh2eta, si = cos2xi * sinh2eta;
  const double t2r = (tr - ti) * (tr + ti), t2i = 2 * tr * ti;
  const double t4r = (t2r - t2i) * (t2r + t2i), t4i = 2 * t2r * t2i;
  const double ar = p[0] + p[1] * tr, ai = p[1] * ti;
  const double br = p[2] + p[3] * tr, bi = p[3] * ti;
  const double cr = p[4] + p[5] * tr, ci = p[5] * ti;
  const double yr = ar + (t2r * br - t2i * bi) + (t4r * cr - t4i * ci);
  const double yi = ai + (t2r * bi + t2i * br) + (t4r * ci + t4i * cr);
  re = yr * sr - yi * si;
  im = yr * si + yi * sr;
}

} // namespace

TGIS_ProjectionTransverseMercator::TGIS_ProjectionTransverseMercator() {
  UpdateConstants();
}

void TGIS_ProjectionTransverseMercator::SetUp(const TGIS_ProjectionSetUp& parameters) {
  ClearWarningFlag();
  TGIS_ProjectionAbstract::SetUp(parameters);
  keptOriginLatitude_ = FixOriginLatitude(parameters.OriginLatitude);
  keptCentralMeridian_ = FixCentralMeridian(parameters.CentralMeridian, -std::numbers::pi);
  keptScaleFactor_ =
      ClampWithWarning(parameters.ScaleFactor, kMinScale, kMaxScale, GIS_RS_ERR_SCALEFACTOR_FIXED);
  keptFalseEasting_ = parameters.FalseEasting;
  keptFalseNorthing_ = parameters.FalseNorthing;
  UpdateConstants();
}

void TGIS_ProjectionTransverseMercator::UpdateConstants() {
  TGIS_ProjectionAbstract::UpdateConstants();
  // The series in the third flattening n (Krüger's, to n⁶ as Karney gives
  // them, and the conformal latitude's).
  const double n = static_cast<double>((A - B) / (A + B));
  const double n2 = n * n;
  rectifyingRadius_ =
      static_cast<double>(A) / (1 + n) * Polynomial(n2, {1, 1.0 / 4, 1.0 / 64, 1.0 / 256});
  const auto series = [n](double power, std::initializer_list<double> c) {
    return std::pow(n, power) * Polynomial(n, c);
  };
  toConformal_ = InPowersOfCosine({
      series(1, {-2, 2.0 / 3, 4.0 / 3, -82.0 / 45, 32.0 / 45, 4642.0 / 4725}),
      series(2, {5.0 / 3, -16.0 / 15, -13.0 / 9, 904.0 / 315, -1522.0 / 945}),
      series(3, {-26.0 / 15, 34.0 / 21, 8.0 / 5, -12686.0 / 2835}),
      series(4, {1237.0 / 630, -12.0 / 5, -24832.0 / 14175}),
      series(5, {-734.0 / 315, 109598.0 / 31185}),
      series(6, {444337.0 / 155925}),
  });
  SineFactors(toConformal_, toConformalSine_, toConformalCosine_);
  fromConformal_ = InPowersOfCosine({
      series(1, {2, -2.0 / 3, -2, 116.0 / 45, 26.0 / 45, -2854.0 / 675}),
      series(2, {7.0 / 3, -8.0 / 5, -227.0 / 45, 2704.0 / 315, 2323.0 / 945}),
      series(3, {56.0 / 15, -136.0 / 35, -1262.0 / 105, 73814.0 / 2835}),
      series(4, {4279.0 / 630, -332.0 / 35, -399572.0 / 14175}),
      series(5, {4174.0 / 315, -144838.0 / 6237}),
      series(6, {601676.0 / 22275}),
  });
  alpha_ = InPowersOfCosine({
      series(1, {1.0 / 2, -2.0 / 3, 5.0 / 16, 41.0 / 180, -127.0 / 288, 7891.0 / 37800}),
      series(2, {13.0 / 48, -3.0 / 5, 557.0 / 1440, 281.0 / 630, -1983433.0 / 1935360}),
      series(3, {61.0 / 240, -103.0 / 140, 15061.0 / 26880, 167603.0 / 181440}),
      series(4, {49561.0 / 161280, -179.0 / 168, 6601661.0 / 7257600}),
      series(5, {34729.0 / 80640, -3418889.0 / 1995840}),
      series(6, {212378941.0 / 319334400}),
  });
  beta_ = InPowersOfCosine({
      series(1, {1.0 / 2, -2.0 / 3, 37.0 / 96, -1.0 / 360, -81.0 / 512, 96199.0 / 604800}),
      series(2, {1.0 / 48, 1.0 / 15, -437.0 / 1440, 46.0 / 105, -1118711.0 / 3870720}),
      series(3, {17.0 / 480, -37.0 / 840, -209.0 / 4480, 5569.0 / 90720}),
      series(4, {4397.0 / 161280, -11.0 / 504, -830251.0 / 7257600}),
      series(5, {4583.0 / 161280, -108847.0 / 3991680}),
      series(6, {20648693.0 / 638668800}),
  });
  CentralMeridian = keptCentralMeridian_ > std::numbers::pi
                        ? keptCentralMeridian_ - 2 * std::numbers::pi
                        : keptCentralMeridian_;
  OriginLatitude = keptOriginLatitude_;
  FalseEasting = keptFalseEasting_;
  FalseNorthing = keptFalseNorthing_;
  ScaleFactor = keptScaleFactor_;
  // On the meridian ξ' is the conformal latitude and ξ the rectifying one.
  const double s0 = std::sin(OriginLatitude), c0 = std::cos(OriginLatitude);
  const double chi0 = OriginLatitude + SumOfSines(toConformal_, 2 * s0 * c0, (c0 - s0) * (c0 + s0));
  originXi_ = chi0 + SumOfSines(alpha_, std::sin(2 * chi0), std::cos(2 * chi0));

  // The ranges hold every point the forward gives with these parameters:
  // both poles (the farther one from the origin latitude) and the easting
  // where the series ends, 90° from the meridian on the equator; and no less
  // than the quarter meridian and that easting at scale 1.
  TGIS_Point3D north{CentralMeridian, std::numbers::pi / 2, 0, 0};
  Project(north, north);
  TGIS_Point3D south{CentralMeridian, -std::numbers::pi / 2, 0, 0};
  Project(south, south);
  NorthingRange = std::max(
      {north.Y - FalseNorthing, FalseNorthing - south.Y, rectifyingRadius_ * std::numbers::pi / 2});
  TGIS_Point3D side{CentralMeridian + std::numbers::pi / 2, 0, 0, 0};
  Project(side, side);
  EastingRange = std::max(side.X - FalseEasting, rectifyingRadius_ * kEtaLimit);
}

inline double TGIS_ProjectionTransverseMercator::DeltaLongitude(double longitude) {
  // The unreduced difference decides the distortion warning, so a point just
  // across the antimeridian from a meridian near it still records it.
  double raw = longitude - CentralMeridian;
  const double reduced = WrapLongitude(raw);
  double delta = reduced;
  if (std::abs(reduced) > std::numbers::pi / 2) {
    AddWarning(GIS_RS_ERR_LONGITUDE_FIXED);
    delta = std::copysign(std::numbers::pi / 2, reduced);
    raw = delta;
  }
  if (std::abs(raw) > kDistortionLimit) AddWarning(GIS_RS_ERR_PRJ_DISTORTED);
  if (std::abs(delta) < 2e-10) delta = 0;
  return delta;
}

void TGIS_ProjectionTransverseMercator::Project(const TGIS_Point3D& input, TGIS_Point3D& output) {
  ClearWarningFlag();
  const double height = input.Z;
  const double phi = Within(input.Y, 0, std::numbers::pi / 2)
                         ? input.Y
                         : ClampWithWarning(input.Y, -std::numbers::pi / 2, std::numbers::pi / 2,
                                            GIS_RS_ERR_LATITUDE_FIXED);
  double lambda = input.X;
  if (lambda > std::numbers::pi) lambda -= 2 * std::numbers::pi;
  const double dl = DeltaLongitude(lambda);

  // The conformal latitude χ (its sine and cosine straight from sin φ and
  // cos φ as polynomials in cos 2φ, χ − φ beside them), then the sphere's
  // transverse Mercator: tan ξ' = tan χ / cos Δλ, tanh η' = cos χ sin Δλ.
  const double sphi = std::sin(phi), cphi = std::cos(phi);
  const double t = (cphi - sphi) * (cphi + sphi), t2 = t * t, t4 = t2 * t2;
  const double dchi = SumOfSines(toConformal_, 2 * sphi * cphi, t);
  const double schi = sphi * Factor(toConformalSine_, t, t2, t4);
  // (Held to 1, which its rounding may pass on the equator, so that
  // cos χ sin Δλ stays within the hyperbolic tangent's range.)
  const double cchi = std::min(cphi * Factor(toConformalCosine_, t, t2, t4), 1.0);
  double sdl = 0, cdl = 0;
  SmallSinCos(dl, sdl, cdl);
  const double q = cchi * sdl, p = cchi * cdl;
  const double r2 = schi * schi + p * p; // 1 − q² = 1 / cosh²η'
  // ξ' − χ, whose tangent is sin χ cos χ (1 − cos Δλ) / (cos²χ cos Δλ +
  // sin²χ): small near the meridian.
  const double along = schi * cchi * sdl * sdl, across = (1 + cdl) * (cchi * p + schi * schi);
  double etap = SmallAtanh(q);
  double xip = 0, inverse = 0; // inverse: 1 / r²
  if (across > 0 && std::abs(along) < 0.1 * across && std::abs(q) < 0.1) {
    // Near the meridian one division serves both quotients.
    const double both = 1 / (r2 * across);
    const double tangent = along * r2 * both;
    xip = phi + dchi + tangent * OddSeries(tangent * tangent, -1);
    inverse = across * both;
  } else {
    xip = phi + dchi + SmallAtan2(along, across);
    inverse = r2 > 0 ? 1 / r2 : 0; // (0 on the singular point, not used)
  }
  double sin2xi = 0, cos2xi = 0, sinh2eta = 0, cosh2eta = 0;
  if (!(std::abs(etap) > kSphereEtaLimit)) { // (NaN included)
    // sin ξ' = sin χ / r, cos ξ' = cos χ cos Δλ / r, sinh η' = q / r,
    // cosh η' = 1 / r.
    sin2xi = 2 * schi * p * inverse;
    cos2xi = (p - schi) * (p + schi) * inverse;
    sinh2eta = 2 * q * inverse;
    cosh2eta = (1 + q * q) * inverse;
  } else {
    etap = std::copysign(kSphereEtaLimit, etap);
    sin2xi = std::sin(2 * xip);
    cos2xi = std::cos(2 * xip);
    sinh2eta = std::sinh(2 * etap);
    cosh2eta = std::cosh(2 * etap);
  }
  double dxi = 0, deta = 0;
  SumOfSines(alpha_, sin2xi, cos2xi, sinh2eta, cosh2eta, dxi, deta);
  const double xi = xip + dxi;
  double eta = etap + deta;
  if (std::abs(eta) > kEtaLimit) {
    // Beside the singular point the series no longer holds (so far from
    // the meridian the distortion warning is recorded already). A NaN
    // stays what it is.
    eta = std::copysign(kEtaLimit, dl);
  }

  const double scale = ScaleFactor * rectifyingRadius_;
  output.X = FalseEasting + scale * eta;
  output.Y = FalseNorthing + scale * (xi - originXi_);
  output.Z = height;
}

void TGIS_ProjectionTransverseMercator::Unproject(const TGIS_Point3D& input, TGIS_Point3D& output) {
  ClearWarningFlag();
  if (!Within(input.X, FalseEasting, EastingRange))
    gis_coords::RaiseGis(GIS_RS_ERR_EASTING_INVALID, gis_coords::FloatText(input.X));
  if (!Within(input.Y, FalseNorthing, NorthingRange))
    gis_coords::RaiseGis(GIS_RS_ERR_NORTHING_INVALID, gis_coords::FloatText(input.Y));
  const double height = input.Z;

  const double scale = ScaleFactor * rectifyingRadius_;
  const double xi = (input.Y - FalseNorthing) / scale + originXi_;
  const double eta = std::clamp((input.X - FalseEasting) / scale, -kEtaLimit, kEtaLimit);
  // sin 2ξ and cos 2ξ from sin ξ and cos ξ, sinh 2η and cosh 2η from e^η.
  const double sxi0 = std::sin(xi), cxi0 = std::cos(xi);
  const double e = std::exp(eta), e2 = e * e;
  double dxi = 0, deta = 0;
  SumOfSines(beta_, 2 * sxi0 * cxi0, (cxi0 - sxi0) * (cxi0 + sxi0), (e2 - 1 / e2) / 2,
             (e2 + 1 / e2) / 2, dxi, deta);

  // The sphere's inverse at ξ' = ξ − dξ, η' = η − dη: sin χ = sin ξ' /
  // cosh η', tan Δλ = sinh η' / cos ξ'.
  double sxi = 0, cxi = 0;
  AddAngle(sxi0, cxi0, -dxi, sxi, cxi);
  const double ep =
      e * (std::abs(deta) < 0.01
               ? 1 - deta * (1 - deta * (1.0 / 2 -
                                         deta * (1.0 / 6 -
                                                 deta * (1.0 / 24 -
                                                         deta * (1.0 / 120 - deta * (1.0 / 720))))))
               : std::exp(-deta)); // e^η'
  const double sheta = (ep - 1 / ep) / 2;
  const double h = std::sqrt(sheta * sheta + cxi * cxi);
  // χ = atan2(sin ξ', h) by ξ' − χ where cos ξ' > 0: its tangent sin ξ'
  // sinh²η' / ((h + cos ξ') (h cos ξ' + sin²ξ')) is small near the meridian.
  const double chi =
      cxi > 0 ? xi - dxi - SmallAtan2(sxi * sheta * sheta, (h + cxi) * (h * cxi + sxi * sxi))
              : std::atan2(sxi, h);
  const double dl = SmallAtan2(sheta, cxi);
  const double ch2 = 1 + sheta * sheta; // cosh² η'
  double phi = chi + SumOfSines(fromConformal_, 2 * sxi * h / ch2, (h - sxi) * (h + sxi) / ch2);
  double lambda = CentralMeridian + dl;

  // Across the antimeridian from a meridian near it, the longitude goes
  // round (a clamp to ±π would move the point by as far as it lies beyond).
  if (lambda > std::numbers::pi) lambda -= 2 * std::numbers::pi;
  if (lambda < -std::numbers::pi) lambda += 2 * std::numbers::pi;
  if (phi > std::numbers::pi / 2) phi = std::numbers::pi / 2;
  if (phi < -std::numbers::pi / 2) phi = -std::numbers::pi / 2;
  if (std::abs(dl) > kDistortionLimit) AddWarning(GIS_RS_ERR_PRJ_DISTORTED);
  output.X = lambda;
  output.Y = phi;
  output.Z = height;
}
