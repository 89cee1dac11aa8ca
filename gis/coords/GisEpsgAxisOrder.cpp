/*
 * Answers whether an EPSG code, or a reference system name in URN or URL form, lists latitude or
 * northing first. GisSrsNameNorthingFirst lowercases the name, cuts a compound name down to its
 * first member, finds where the code starts, parses its digits and passes the number to
 * GisEpsgNorthingFirst, which binary-searches the generated table of rising, disjoint ranges.
 */
#include "gis/coords/GisEpsgAxisOrder.h"

#include <algorithm>
#include <string>

#include "platform/rtl/Strings.h"

bool GisEpsgNorthingFirst(long code) {
  using gis_coords::kNorthingFirstEpsg;
  using gis_coords::kNorthingFirstEpsgCount;
  const auto* end = kNorthingFirstEpsg + kNorthingFirstEpsgCount;
  // the first range that does not end before the code
  const auto* at = std::lower_bound(
      kNorthingFirstEpsg, end, code,
      [](const gis_coords::TEpsgCodeRange& r, long c) { return r.Last < c; });
  return at != end && at->First <= code;
}

bool GisSrsNameNorthingFirst(std::string_view srsName) {
  std::string name = LowerCase(srsName);
  // a compound system "urn:ogc:def:crs,crs:EPSG::4326,crs:EPSG::5783": its
  // first (horizontal) member
  constexpr std::string_view compound = "urn:ogc:def:crs,crs:";
  // "urn:ogc:def:crs,crs:epsg::4326,crs:epsg::5783" becomes "urn:ogc:def:crs:epsg::4326"; without
  // a comma, find gives npos and substr keeps the rest.
  if (name.rfind(compound, 0) == 0)
    name = "urn:ogc:def:crs:" + name.substr(compound.size(), name.find(',', compound.size()) -
                                                                 compound.size());
  std::size_t codeAt = std::string::npos;
  // "urn:ogc:def:crs:EPSG:[version]:code", the code after the last colon;
  // also the older "urn:opengis:def:crs:EPSG::code" and
  // "urn:EPSG:geographicCRS:code"
  for (const char* prefix : {"urn:ogc:def:crs:epsg:", "urn:x-ogc:def:crs:epsg:",
                             "urn:opengis:def:crs:epsg:", "urn:epsg:geographiccrs:"})
    if (name.rfind(prefix, 0) == 0) codeAt = name.rfind(':') + 1;
  // "http://www.opengis.net/def/crs/EPSG/version/code"
  for (const char* prefix :
       {"http://www.opengis.net/def/crs/epsg/", "https://www.opengis.net/def/crs/epsg/"})
    if (name.rfind(prefix, 0) == 0) codeAt = name.rfind('/') + 1;
  // An empty code gives false, and so does one of more than nine digits, which keeps the parsed
  // number within any long.
  if (codeAt == std::string::npos || codeAt >= name.size() || name.size() - codeAt > 9)
    return false;
  long code = 0;
  for (std::size_t i = codeAt; i < name.size(); ++i) {
    // Any non-digit in the code part, such as a sign, gives false.
    if (name[i] < '0' || name[i] > '9') return false;
    code = code * 10 + (name[i] - '0');
  }
  return GisEpsgNorthingFirst(code);
}
