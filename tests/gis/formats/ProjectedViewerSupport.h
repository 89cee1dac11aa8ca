// The projections the tests of projected viewers set up about a centre.
#pragma once

#include <memory>
#include <string>

#include "gis/core/GisDefsGeometry.h"
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"

namespace fmttest {

/// The projection of `code` on datum `datum` about `centre` (degrees), its
/// standard parallels ten degrees either side (short of the pole). Map
/// coordinates lie far from the layer's degrees: a test in the wrong units
/// meets nothing by chance.
inline std::unique_ptr<TGIS_ProjectionAbstract> CentredProjection(const char* code,
                                                                  const char* datum,
                                                                  const TGIS_Point& centre) {
  constexpr double deg = M_PI / 180;
  std::unique_ptr<TGIS_ProjectionAbstract> r = GisProjectionList().FindProjection(code)->Create();
  r->SetDatum(GisDatumList().FindDatum(datum));
  TGIS_ProjectionSetUp s = r->Parameters();
  s.FalseEasting = 500000;
  s.FalseNorthing = 1000000;
  s.CentralMeridian = centre.X * deg;
  s.OriginLatitude = std::string(code) == "MER" ? 0 : centre.Y * deg;
  s.StandardParallel1 = (centre.Y - 10) * deg;
  s.StandardParallel2 = (centre.Y + 10 < 89 ? centre.Y + 10 : 89) * deg;
  r->SetUp(s);
  return r;
}

} // namespace fmttest
