// The axis-order table of the EPSG codes (GisEpsgAxisOrder.h): its shape,
// known systems of every kind, the reference-system name forms, and every
// current geographic and projected system against GDAL's register.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "gis/coords/GisEpsgAxisOrder.h"
#include "tests/support/Oracles.h"
#include "tests/support/RunTool.h"

TEST(EpsgAxisOrder, TableRisesWithoutOverlaps) {
  ASSERT_GT(gis_coords::kNorthingFirstEpsgCount, 100u);
  for (std::size_t i = 0; i < gis_coords::kNorthingFirstEpsgCount; ++i) {
    const auto& r = gis_coords::kNorthingFirstEpsg[i];
    EXPECT_LE(r.First, r.Last) << i;
    // disjoint and not touching (touching ranges would have been one)
    if (i > 0) {
      EXPECT_GT(r.First, gis_coords::kNorthingFirstEpsg[i - 1].Last + 1) << i;
    }
    EXPECT_TRUE(GisEpsgNorthingFirst(r.First));
    EXPECT_TRUE(GisEpsgNorthingFirst(r.Last));
    EXPECT_FALSE(GisEpsgNorthingFirst(r.First - 1));
    EXPECT_FALSE(GisEpsgNorthingFirst(r.Last + 1));
  }
}

TEST(EpsgAxisOrder, KnownSystems) {
  const struct {
    long Code;
    bool NorthingFirst;
    const char* What;
  } cases[] = {
      {4326, true, "WGS 84"},
      {4258, true, "ETRS89"},
      {6318, true, "NAD83(2011), outside the 4000 block"},
      {7844, true, "GDA2020"},
      {4979, true, "WGS 84 3D"},
      {4619, true, "SWEREF99"},
      {3035, true, "ETRS89 / LAEA Europe, northing first"},
      {2193, true, "NZGD2000 / New Zealand TM"},
      {32661, true, "UPS North (N,E), polar axes"},
      {9518, true, "WGS 84 + EGM2008 height, compound"},
      {4093, false, "ETRS89 / DKTM1, easting first in the 4000 block"},
      {4082, false, "REGCAN95 / UTM 27N"},
      {4087, false, "World Equidistant Cylindrical"},
      {4978, false, "WGS 84 geocentric"},
      {3857, false, "Pseudo-Mercator"},
      {32633, false, "UTM 33N"},
      {5041, false, "UPS North (E,N)"},
      {5513, false, "Krovak, southing and westing"},
      {2218, false, "Greenland zone 5 east, northing and westing"},
      {4901, true, "ATF (Paris), grads"},
      {0, false, "no code"},
      {-4326, false, "negative"},
      {999999, false, "beyond the register"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GisEpsgNorthingFirst(c.Code), c.NorthingFirst) << c.Code << " " << c.What;
}

TEST(EpsgAxisOrder, ReferenceSystemNames) {
  const struct {
    const char* Name;
    bool NorthingFirst;
  } cases[] = {
      {"urn:ogc:def:crs:EPSG::4326", true},
      {"URN:OGC:DEF:CRS:EPSG::4326", true},
      {"urn:ogc:def:crs:EPSG:6.6:4258", true},
      {"urn:x-ogc:def:crs:EPSG:4269", true},
      {"urn:ogc:def:crs:EPSG::3035", true},
      {"http://www.opengis.net/def/crs/EPSG/0/4326", true},
      {"https://www.opengis.net/def/crs/EPSG/0/2193", true},
      {"http://www.opengis.net/def/crs/EPSG/0/7844", true},
      {"urn:ogc:def:crs:EPSG::4093", false},
      {"urn:ogc:def:crs:EPSG::32633", false},
      // older URN forms; a compound system by its first (horizontal) member
      {"urn:opengis:def:crs:epsg::4326", true},
      {"urn:EPSG:geographicCRS:4326", true},
      {"urn:ogc:def:crs,crs:EPSG::4326,crs:EPSG::5783", true},
      {"urn:ogc:def:crs,crs:EPSG::25832,crs:EPSG::7837", false},
      {"urn:ogc:def:crs,crs:EPSG::4326", true},
      {"urn:ogc:def:crs,", false},
      {"urn:ogc:def:crs,crs:", false},
      // the short and the older URL forms run longitude first
      {"EPSG:4326", false},
      {"http://www.opengis.net/gml/srs/epsg.xml#4326", false},
      {"urn:ogc:def:crs:OGC:1.3:CRS84", false},
      // no code, or not a code
      {"urn:ogc:def:crs:EPSG::", false},
      {"urn:ogc:def:crs:EPSG::4326x", false},
      {"urn:ogc:def:crs:EPSG::+4326", false},
      {"urn:ogc:def:crs:EPSG::43260000000000004326", false},
      {"http://www.opengis.net/def/crs/EPSG/0/", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GisSrsNameNorthingFirst(c.Name), c.NorthingFirst) << c.Name;
}

// Every current (not deprecated) geographic and projected system of PROJ's
// database, and every compound system over a geographic one, against GDAL's
// register: latitude first for the geographic ones, northing then easting
// for the projected ones. (GDAL reads a deprecated code as its replacement
// and never turns a compound system over a projected one; the table keeps
// the register's own axes for both.)
TEST(EpsgAxisOrder, AgreesWithGdalOnEveryCurrentSystem) {
  if (!std::filesystem::exists("/usr/share/proj/proj.db")) SK_ORACLE_MISSING("proj.db not installed");
  if (std::system("/usr/bin/python3 -c 'import osgeo.osr' >/dev/null 2>&1") != 0)
    SK_ORACLE_MISSING("GDAL's Python bindings not installed");
  const std::string answer = sktest::RunTool(
      "/usr/bin/python3 -c \"import sqlite3\n"
      "from osgeo import osr\n"
      "db = sqlite3.connect('file:/usr/share/proj/proj.db?mode=ro', uri=True)\n"
      "q = ('select code from geodetic_crs where auth_name = \\\"EPSG\\\" and deprecated = 0 and type like \\\"geographic%\\\"'\n"
      "     ' union select code from projected_crs where auth_name = \\\"EPSG\\\" and deprecated = 0'\n"
      "     ' union select c.code from compound_crs c join geodetic_crs g on g.code = c.horiz_crs_code'\n"
      "     ' and g.auth_name = c.horiz_crs_auth_name where c.auth_name = \\\"EPSG\\\" and c.deprecated = 0')\n"
      "for (c,) in db.execute(q):\n"
      "    s = osr.SpatialReference()\n"
      "    if s.ImportFromEPSGA(int(c)) == 0:\n"
      "        print(c, int(bool(s.EPSGTreatsAsLatLong() or s.EPSGTreatsAsNorthingEasting())))\n\"");
  std::istringstream in(answer);
  long code = 0;
  int flag = 0, compared = 0, northingFirst = 0;
  while (in >> code >> flag) {
    ++compared;
    northingFirst += flag;
    EXPECT_EQ(GisEpsgNorthingFirst(code), flag == 1) << "EPSG:" << code;
  }
  EXPECT_GT(compared, 5000) << answer.substr(0, 200);
  EXPECT_GT(northingFirst, 1500);
}
