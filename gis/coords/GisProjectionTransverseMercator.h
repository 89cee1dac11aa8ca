// TMR: the Transverse Mercator projection (part of the GisProjections module;
// see GisProjections.h for the map of the module).
#pragma once

#include "gis/coords/GisProjectionRegistered.h"

#include <array>

/// Krüger's series in the third flattening n to its sixth power, taken from
/// the conformal sphere: the latitude goes to the conformal latitude (a
/// series in n), the sphere's transverse Mercator gives ζ' = ξ' + iη', and
/// ζ = ζ' + Σ αj sin 2jζ' (summed as sin 2ζ' times a polynomial in
/// cos 2ζ' on complex numbers) is the map in units of the rectifying radius; the inverse goes
/// back the same way with the βj. Within a few nanometres of the exact
/// projection up to about 35° from the central meridian, within 0.1 mm to
/// 60°; beyond |η| = 2.6234 (about 81.7° of longitude on the equator) the
/// series no longer holds, and the forward sets η to that bound with the
/// distortion warning. The inverse raises for eastings and northings outside
/// the projection's range (all that the forward gives with the same
/// parameters) instead of correcting them, and brings a longitude across the
/// antimeridian round.
class TGIS_ProjectionTransverseMercator
    : public TGIS_RegisteredProjection<TGIS_ProjectionTransverseMercator> {
public:
  static constexpr const char* kCode = "TMR";
  /// The number of terms of each series (powers of n up to this one).
  static constexpr int kOrder = 6;
  using TSeries = std::array<double, kOrder>;
  /// A polynomial in cos 2x of degree 7 (coefficients from the constant up).
  using TFactor = std::array<double, 8>;

  TGIS_ProjectionTransverseMercator();
  void UpdateConstants() override;
  void SetUp(const TGIS_ProjectionSetUp& parameters) override;
  void Project(const TGIS_Point3D& input, TGIS_Point3D& output) override;
  void Unproject(const TGIS_Point3D& input, TGIS_Point3D& output) override;

private:
  /// The longitude difference from the central meridian, clamped to ±π/2
  /// with a warning; records the distortion warning beyond 9°.
  double DeltaLongitude(double longitude);

  // The parameters as given to SetUp (UpdateConstants copies them into the
  // base fields).
  double keptCentralMeridian_ = 0;
  double keptOriginLatitude_ = 0;
  double keptFalseEasting_ = 0;
  double keptFalseNorthing_ = 0;
  double keptScaleFactor_ = 1;

  double rectifyingRadius_ = 0; // A: the meridian's length over 2π
  // Each series Σ cj sin 2jx is kept as sin 2x times a polynomial in cos 2x
  // (its coefficients here).
  TSeries toConformal_{};   // χ − φ, x = φ
  TFactor toConformalSine_{};   // sin χ / sin φ, x = φ
  TFactor toConformalCosine_{}; // cos χ / cos φ, x = φ
  TSeries fromConformal_{}; // φ − χ, x = χ
  TSeries alpha_{};         // Krüger's αj: sphere to ellipsoid
  TSeries beta_{};          // Krüger's βj: ellipsoid to sphere
  double originXi_ = 0;     // ξ of the origin latitude on the meridian
};
