// Warehouse geometry blobs: layouts, round trips of every class, text points
// and the errors of bad blobs.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

#include "GeometryTestSupport.h"
#include "gis/core/GisResource.h"

namespace {

// Shared tail of every blob's 16-byte GUID: two tag bytes, then these 14 bytes, so only the tag
// tells one class from another.
const char* kGuidTail = "D20FBC8CCF11ABDE08003601B769";

/// Warehouse blobs by hand.
struct TBlob : TLittleEndianBytes<TBlob> {
  // Writes the tag low byte first and then the tail; tag 0x1234, for example, gives the bytes 34
  // 12 followed by the tail.
  TBlob& Guid(std::uint16_t tag) {
    TBytes g = BytesOfHex(kGuidTail);
    Byte(static_cast<std::uint8_t>(tag & 0xFF)).Byte(static_cast<std::uint8_t>(tag >> 8));
    bytes.insert(bytes.end(), g.begin(), g.end());
    return *this;
  }
  // A vertex is three 8-byte doubles with z always 0, so each vertex adds 24 bytes; the sizes
  // checked below count on that.
  TBlob& Xyz(double x, double y) { return F64(x).F64(y).F64(0); }
  /// A sub-geometry: its size, then the blob.
  TBlob& Member(const TBlob& blob) {
    // A member costs 4 bytes of length plus its own bytes, so a 40-byte point blob adds 44 bytes
    // to its container.
    U32(static_cast<std::uint32_t>(blob.bytes.size()));
    bytes.insert(bytes.end(), blob.bytes.begin(), blob.bytes.end());
    return *this;
  }
};

// GUID (16), vertex count (4), then 24 bytes per vertex: a two-vertex polyline is 68 bytes.
TBlob Polyline(const std::vector<TGIS_Point>& points) {
  TBlob b;
  b.Guid(gisGdoPolyline).U32(static_cast<std::uint32_t>(points.size()));
  for (const TGIS_Point& p : points)
    b.Xyz(p.X, p.Y);
  return b;
}

// GUID then a single vertex, with no count: 16 + 24 = 40 bytes.
TBlob PointBlob(double x, double y) {
  TBlob b;
  b.Guid(gisGdoPoint).Xyz(x, y);
  return b;
}

/// A text point with an alignment code and a label text.
TBlob TextPoint(double angle, int alignment, const std::string& text) {
  // Origin (3, 4, 0) and angle, then 26 zero bytes that fill the space before the alignment flag.
  TBlob b;
  b.Guid(gisGdoTextPoint).Xyz(3, 4).F64(angle);
  b.bytes.resize(b.bytes.size() + 26, 0);
  // A flag byte of 1 is followed by the alignment code; a negative alignment writes only a 0 flag
  // and no code.
  if (alignment >= 0)
    b.Byte(1).Byte(static_cast<std::uint8_t>(alignment));
  else
    b.Byte(0);
  // The text length counts bytes and no terminator follows the text, so a reader that trusts the
  // length reads the final text byte last.
  b.U32(static_cast<std::uint32_t>(text.size()));
  b.bytes.insert(b.bytes.end(), text.begin(), text.end());
  return b;
}

} // namespace

TEST(GisGeometryGdo, WritesTheWarehouseLayouts) {
  auto point = ShapeOf(gisShapeTypePoint, {{{1, 2}}});
  TBytes bytes;
  // The point's blob is its GUID followed directly by the vertex, and the hex comparison also pins
  // the byte order of the doubles.
  point->ExportToGDO(bytes);
  EXPECT_EQ(HexOf(bytes), "C0FF" + std::string(kGuidTail) + HexOf(TBlob().Xyz(1, 2).bytes));

  auto multi = ShapeOf(gisShapeTypeMultiPoint, {{{0, 0}, {1, 1}, {2, 0}}});
  bytes.clear();
  multi->ExportToGDO(bytes);
  TBlob expected;
  expected.Guid(gisGdoCollection)
      .U32(3)
      .Member(PointBlob(0, 0))
      .Member(PointBlob(1, 1))
      .Member(PointBlob(2, 0));
  // 20 bytes of GUID and member count, plus 3 members of 4 + 40 bytes: 20 + 132 = 152.
  EXPECT_EQ(bytes.size(), 152u);
  EXPECT_EQ(HexOf(bytes), HexOf(expected.bytes));

  // The parts of a line, the second starting where the first ends: a
  // collection of polylines, which reads back as two parts.
  auto arc = ShapeOf(gisShapeTypeArc, {{{0, 0}, {1, 1}}, {{1, 1}, {6, 6}, {7, 5}}});
  bytes.clear();
  arc->ExportToGDO(bytes);
  expected = TBlob();
  expected.Guid(gisGdoCollection)
      .U32(2)
      .Member(Polyline({{0, 0}, {1, 1}}))
      .Member(Polyline({{1, 1}, {6, 6}, {7, 5}}));
  // Each polyline member is its 4-byte size, 20 bytes of GUID and count, and 24 bytes per vertex.
  EXPECT_EQ(bytes.size(), 20u + (24 + 48) + (24 + 72));
  EXPECT_EQ(HexOf(bytes), HexOf(expected.bytes));
  // Reading back does not join the parts, although the second starts at (1, 1) where the first
  // ends.
  std::unique_ptr<TGIS_Shape> back = GisCreateShapeFromGDO(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->ShapeType(), gisShapeTypeArc);
  EXPECT_EQ(back->GetNumParts(), 2);

  auto polygon = ShapeOf(gisShapeTypePolygon, {{{0, 0}, {0, 4}, {4, 4}, {0, 0}}});
  bytes.clear();
  polygon->ExportToGDO(bytes);
  // A single ring is written as one polygon blob: GUID, count, and 4 vertices of 24 bytes.
  EXPECT_EQ(bytes.size(), 20u + 24 * 4);
  EXPECT_EQ(bytes[0], 0xC3);
  auto holed = ShapeOf(gisShapeTypePolygon,
                       {{{0, 0}, {0, 4}, {4, 4}, {0, 0}}, {{1, 2}, {1, 3}, {2, 3}, {1, 2}}});
  bytes.clear();
  holed->ExportToGDO(bytes);
  // A holed polygon is written under another first byte, as a member count followed by one member
  // per ring, each of 4 + 20 + 96 bytes.
  EXPECT_EQ(bytes.size(), 20u + 2 * (24 + 24 * 4));
  EXPECT_EQ(bytes[0], 0xCC);
}

// Each row goes out through all three writers, and each of the three readers must return the same
// class and the same parts.
TEST(GisGeometryGdo, EveryClassRoundTripsWithItsParts) {
  struct Row {
    const char* name;
    TGIS_ShapeType type;
    TParts parts;
  } rows[] = {
      {"point", gisShapeTypePoint, {{{1.25, -2}}}},
      {"multipoint", gisShapeTypeMultiPoint, {{{0, 0}, {1, 1}, {2, 0}}}},
      {"line", gisShapeTypeArc, {{{0, 0}, {1, 1}, {2, 0}}}},
      {"line of three parts",
       gisShapeTypeArc,
       {{{0, 0}, {1, 1}}, {{5, 5}, {6, 6}}, {{0, 9}, {1, 9}}}},
      {"polygon", gisShapeTypePolygon, {{{0, 0}, {0, 4}, {4, 4}, {0, 0}}}},
      {"polygon with two holes",
       gisShapeTypePolygon,
       {{{0, 0}, {0, 9}, {9, 9}, {9, 0}, {0, 0}},
        {{1, 1}, {2, 1}, {2, 2}, {1, 1}},
        {{5, 5}, {6, 5}, {6, 6}, {5, 5}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto shape = ShapeOf(row.type, row.parts);
    TBytes gdo, wkb;
    shape->ExportToGDO(gdo);
    shape->ExportToWKB(wkb);
    std::vector<std::unique_ptr<TGIS_Shape>> backs;
    backs.push_back(GisCreateShapeFromGDO(gdo));
    backs.push_back(GisCreateShapeFromWKB(wkb));
    backs.push_back(GisCreateShapeFromWKT(shape->ExportToWKT()));
    for (const auto& back : backs) {
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->ShapeType(), row.type);
      EXPECT_TRUE(SameParts(PartsOf(*back), row.parts));
    }
  }
}

TEST(GisGeometryGdo, ReadsEveryTag) {
  TBlob rectangle;
  // Origin (10, 20), then width 5 and height 3; the reader makes the closed ring traced in the
  // rectangle row below.
  rectangle.Guid(gisGdoRectangle).Xyz(10, 20).F64(5).F64(3);
  TBlob line;
  line.Guid(gisGdoLine).Xyz(0, 0).Xyz(1, 1);
  TBlob oriented;
  // Three doubles follow the origin; the reader keeps only the origin (7, 8) as a point.
  oriented.Guid(gisGdoOrientedPoint).Xyz(7, 8).F64(1).F64(2).F64(3);
  TBlob polygon;
  // An open three-vertex ring; the boundary row expects it closed with its first vertex repeated.
  polygon.Guid(gisGdoPolygon).U32(3).Xyz(0, 0).Xyz(4, 0).Xyz(4, 4);
  TBlob hole;
  hole.Guid(gisGdoPolygon).U32(3).Xyz(1, 1).Xyz(2, 1).Xyz(2, 2);
  TBlob boundary;
  // No member count here: the GUID is followed directly by the members, the first read as the
  // outer ring and the second as a hole.
  boundary.Guid(gisGdoBoundary).Member(polygon).Member(hole);
  // Connected pieces of a composite polyline join one part; a piece that
  // starts elsewhere opens the next.
  TBlob composite;
  // The first two pieces meet at (1, 0) and join one part that keeps both copies of (1, 0); the
  // third starts at (5, 5) and opens a second part.
  composite.Guid(gisGdoCompositePolyline)
      .U32(3)
      .Member(Polyline({{0, 0}, {1, 0}}))
      .Member(Polyline({{1, 0}, {1, 1}}))
      .Member(Polyline({{5, 5}, {6, 6}}));
  TBlob lines;
  // Unlike the composite, a plain collection keeps each member as its own part, although the
  // polyline starts where the line ends.
  lines.Guid(gisGdoCollection).U32(2).Member(line).Member(Polyline({{1, 1}, {2, 3}}));
  TBlob mixed;
  mixed.Guid(gisGdoCollection).U32(2).Member(PointBlob(9, 9)).Member(line);
  TBlob passedOver;
  // The member under the no-shape tag is passed over, and the one point left makes a multipoint.
  passedOver.Guid(gisGdoCollection)
      .U32(2)
      .Member(TBlob().Guid(gisGdoNoShape).Xyz(5, 5))
      .Member(PointBlob(1, 2));
  struct Row {
    const char* name;
    TBytes bytes;
    TGIS_ShapeType type;
    TParts parts;
  } rows[] = {
      {"point", PointBlob(1, 2).bytes, gisShapeTypePoint, {{{1, 2}}}},
      {"oriented point", oriented.bytes, gisShapeTypePoint, {{{7, 8}}}},
      {"line", line.bytes, gisShapeTypeArc, {{{0, 0}, {1, 1}}}},
      {"rectangle",
       rectangle.bytes,
       gisShapeTypePolygon,
       {{{10, 20}, {15, 20}, {15, 23}, {10, 23}, {10, 20}}}},
      {"boundary",
       boundary.bytes,
       gisShapeTypePolygon,
       {{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 1}}}},
      {"composite polyline",
       composite.bytes,
       gisShapeTypeArc,
       {{{0, 0}, {1, 0}, {1, 0}, {1, 1}}, {{5, 5}, {6, 6}}}},
      {"collection of lines", lines.bytes, gisShapeTypeArc, {{{0, 0}, {1, 1}}, {{1, 1}, {2, 3}}}},
      // A mixed collection stays a polygon: the point makes a ring of its
      // own, the line the next.
      {"mixed collection",
       mixed.bytes,
       gisShapeTypePolygon,
       {{{9, 9}, {9, 9}}, {{0, 0}, {1, 1}, {0, 0}}}},
      {"unknown member passed over", passedOver.bytes, gisShapeTypeMultiPoint, {{{1, 2}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto shape = GisCreateShapeFromGDO(row.bytes);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->ShapeType(), row.type);
    EXPECT_TRUE(SameParts(PartsOf(*shape), row.parts));
  }
}

TEST(GisGeometryGdo, NoShapeAndBadBlobs) {
  // A no-shape blob yields no shape rather than an error.
  EXPECT_EQ(GisCreateShapeFromGDO(TBlob().Guid(gisGdoNoShape).Xyz(1, 1).bytes), nullptr);
  // A collection without members holds no vertex.
  EXPECT_EQ(GisCreateShapeFromGDO(TBlob().Guid(gisGdoCollection).U32(0).bytes), nullptr);
  // An unknown tag raises an exception whose message gives the tag in decimal and whose ErrorValue
  // holds the same number.
  try {
    GisCreateShapeFromGDO(TBlob().Guid(gisGdoUnsupported).bytes);
    ADD_FAILURE();
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(std::string(e.what()), "0142 Unsupported GDO type 65476");
    EXPECT_EQ(e.ErrorValue(), 65476);
  }
  EXPECT_EQ(MessageOf([] { GisCreateShapeFromGDO(TBlob().Guid(0x1234).bytes); }),
            "0142 Unsupported GDO type 4660");

  // Nested collections: 32 levels are read, deeper ones are damage.
  auto nested = [](int depth) {
    // Each wrapping adds 24 bytes: member size, GUID and a count of 1.
    TBlob blob = PointBlob(1, 1);
    for (int i = 0; i < depth; ++i) {
      TBlob outer;
      outer.Guid(gisGdoCollection).U32(1).Member(blob);
      blob = outer;
    }
    return blob.bytes;
  };
  EXPECT_NE(GisCreateShapeFromGDO(nested(32)), nullptr);
  const std::string damaged = "0040 Error in geometry data";
  // Counts and sizes that point past the data, member sizes smaller than a GUID, nesting past 32,
  // and a member whose content runs beyond its declared 20 bytes (a GUID plus 4 bytes, short of a
  // point's 24) all give the same damaged-data message.
  struct Row {
    const char* name;
    TBytes bytes;
  } rows[] = {
      {"nested too deep", nested(33)},
      {"one byte", {0xC0}},
      {"short point", TBlob().Guid(gisGdoPoint).F64(1).bytes},
      {"negative member size", TBlob().Guid(gisGdoCollection).U32(1).U32(0xFFFFFFFCu).bytes},
      {"member size under a GUID", TBlob().Guid(gisGdoCollection).U32(1).U32(8).Xyz(1, 1).bytes},
      {"member past the end",
       TBlob().Guid(gisGdoCompositePolygon).U32(1).U32(1000).Guid(gisGdoPoint).Xyz(1, 1).bytes},
      {"huge member count", TBlob().Guid(gisGdoCollection).U32(0x7FFFFFFF).bytes},
      {"huge vertex count", TBlob().Guid(gisGdoPolyline).U32(0xFFFFFFFFu).Xyz(1, 1).bytes},
      {"member reads past its own blob", TBlob()
                                             .Guid(gisGdoCollection)
                                             .U32(2)
                                             .U32(20)
                                             .Guid(gisGdoPoint)
                                             .U32(0)
                                             .Member(PointBlob(1, 1))
                                             .bytes},
  };
  // MessageOf runs the call and returns the text of the error it raises.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MessageOf([&] { GisCreateShapeFromGDO(row.bytes); }), damaged);
  }
}

TEST(GisGeometryGdo, TextPointsTakeTheirLabelWhenTheLayerGivesNone) {
  TGIS_LayerVector layer;
  // The layer's own position, expected back for the codes that map to the Flow entries below.
  const TGIS_LabelPositions before = layer.GetParamsSection().GetLabel().Position();
  // Indexed by alignment code 0 to 11; Flow marks a code that leaves the position as it was.
  const TGIS_LabelPosition positions[] = {
      gisLabelPositionMiddleCenter, gisLabelPositionMiddleLeft, gisLabelPositionMiddleRight,
      gisLabelPositionFlow,         gisLabelPositionUpCenter,   gisLabelPositionUpLeft,
      gisLabelPositionUpRight,      gisLabelPositionFlow,       gisLabelPositionDownCenter,
      gisLabelPositionDownLeft,     gisLabelPositionDownRight,  gisLabelPositionFlow};
  for (int code = 0; code <= 11; ++code) {
    SCOPED_TRACE(code);
    auto shape =
        GisCreateShapeFromGDO(TextPoint(30, code, "abc").bytes, nullptr, {}, false, 1, &layer);
    ASSERT_NE(shape, nullptr);
    // The layer has no label text of its own, so the text point gives the shape its own label
    // parameters.
    ASSERT_TRUE(shape->HasOwnParams());
    TGIS_ParamsLabel& label = shape->GetParamsSection().GetLabel();
    EXPECT_EQ(label.Value(), "abc");
    EXPECT_EQ(label.Width(), -1000);
    // The blob's angle of 30 comes back as -30 * pi / 180, about -0.5236.
    EXPECT_NEAR(label.Rotate(), -30 * std::numbers::pi / 180, 1e-15);
    // Codes 3, 7 and above 10 leave the position as it was.
    const TGIS_LabelPositions expected =
        positions[code] == gisLabelPositionFlow ? before : LabelPositionBit(positions[code]);
    EXPECT_EQ(label.Position(), expected);
  }
  // Without an alignment code the position stays; the text is decoded from
  // the layer's code page.
  layer.SetCodePage(1252);
  auto plain =
      GisCreateShapeFromGDO(TextPoint(0, -1, "\xE9t\xE9").bytes, nullptr, {}, false, 1, &layer);
  // Each 0xE9 byte of code page 1252 becomes the two bytes C3 A9 in the label value.
  EXPECT_EQ(plain->GetParamsSection().GetLabel().Value(), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(plain->GetParamsSection().GetLabel().Position(), before);

  // A damaged label length drops the label, not the point.
  TBlob bad = TextPoint(0, 6, "abc");
  // Cutting the last byte leaves the length of 3 claiming more bytes than remain.
  bad.bytes.resize(bad.bytes.size() - 1);
  auto dropped = GisCreateShapeFromGDO(bad.bytes, nullptr, {}, false, 1, &layer);
  ASSERT_NE(dropped, nullptr);
  EXPECT_TRUE(SameParts(PartsOf(*dropped), {{{3, 4}}}));
  EXPECT_FALSE(dropped->HasOwnParams());

  // A layer with a label text of its own, and no layer at all: the text is ignored.
  layer.GetParamsSection().GetLabel().SetValue("NAME");
  EXPECT_FALSE(GisCreateShapeFromGDO(TextPoint(0, 6, "abc").bytes, nullptr, {}, false, 1, &layer)
                   ->HasOwnParams());
  EXPECT_FALSE(GisCreateShapeFromGDO(TextPoint(0, 6, "abc").bytes)->HasOwnParams());
}
