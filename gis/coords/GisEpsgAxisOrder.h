// The axis order of the EPSG coordinate systems: which codes list latitude
// (geographic systems) or northing (projected systems) first. The table is
// generated from the EPSG tables of PROJ's database by
// gis/coords/gen/gen_axis_order.py (GisEpsgAxisOrderData.cpp).
//
// Readers of GML and of the GML boxes of JPEG 2000 files ask it whether the
// pairs they read are (latitude, longitude) or (northing, easting): a
// reference system named in the URN or URL form ("urn:ogc:def:crs:EPSG::4326",
// "http://www.opengis.net/def/crs/EPSG/0/4326", also the older
// "urn:opengis:def:crs:EPSG::4326" and "urn:EPSG:geographicCRS:4326", and a
// compound "urn:ogc:def:crs,crs:EPSG::4326,..." by its first member) runs in
// the register's axis order; the short form ("EPSG:4326") and the older
// ".../gml/srs/epsg.xml#4326" form run easting (longitude) first.
#pragma once

#include <cstddef>
#include <string_view>

namespace gis_coords {

/// A run of codes, both ends included.
struct TEpsgCodeRange {
  long First, Last;
};

/// The generated table: rising, disjoint ranges.
extern const TEpsgCodeRange kNorthingFirstEpsg[];
extern const std::size_t kNorthingFirstEpsgCount;

} // namespace gis_coords

/// Whether the EPSG system of this code lists latitude or northing first.
bool GisEpsgNorthingFirst(long code);

/// Whether a reference system name in the URN or URL form names an EPSG
/// system that lists latitude or northing first (so that a reader swaps the
/// pairs it reads into x, y). Every other form gives false.
bool GisSrsNameNorthingFirst(std::string_view srsName);
