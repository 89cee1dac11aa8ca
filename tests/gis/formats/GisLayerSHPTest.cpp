// Shapefiles: the main and index files (type codes, headers, damaged
// records), the layer against GDAL's readings of its fixtures, writing read
// back by GDAL, the import rules and direct access by UID.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "gis/core/GisRTree.h"
#include "gis/core/GisResource.h"
#include "gis/formats/GisFileSHP.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/ErrorText.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"

namespace {

using fmttest::CompareWithDump;
using fmttest::CopyFixture;
using fmttest::DataFile;
using sktest::TTempDir;

// The three members of a shapefile set, used to copy each fixture under a new base name.
const std::vector<std::string> SHP_SET = {".shp", ".shx", ".dbf"};

std::string Bytes(const std::string& path) {
  return TTempDir::Read(path);
}

/// The message number an action raises ("0034"), '' when none.
template <class F> std::string ShpErrorOf(F&& action) {
  // Only EGIS_Exception is caught and turned into its number, the first four characters of what();
  // any other exception escapes to the test, and an action that throws nothing gives the empty
  // string.
  try {
    action();
  } catch (const EGIS_Exception& e) {
    return std::string(e.what()).substr(0, 4);
  }
  return "";
}

/// Reads every shape of a shapefile and every field of each.
int ShpFullPass(const std::string& path) {
  TGIS_LayerSHP layer;
  layer.SetPath(path);
  layer.Open();
  int n = 0;
  // The whole-world extent visits every record; each field is fetched as well, so a damaged table
  // row fails the pass just as damaged geometry does. The result is the number of shapes the
  // cursor stopped on.
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    for (int f = 0; f < layer.FieldCount(); ++f)
      layer.GetCurrentShape()->GetField(layer.GetFieldInfo(f)->NewName);
    ++n;
  }
  return n;
}

// ---- little-endian and big-endian builders of hand-made files ---------------------------

struct TRecordBytes {
  // The bytes built so far; each call appends and returns the builder, so calls chain.
  std::string b;
  // Most significant byte first: 9994 is 0x0000270A and appends 00 00 27 0A.
  TRecordBytes& BE(std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
      b += char(v >> (8 * i));
    return *this;
  }
  // Least significant byte first, whatever the host's own order, because the bytes come from
  // shifts.
  TRecordBytes& LE(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b += char(v >> (8 * i));
    return *this;
  }
  TRecordBytes& D(double d) {
    std::uint64_t v;
    // memcpy takes the IEEE bits without breaking aliasing rules; they are then appended least
    // significant byte first, like LE.
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i)
      b += char(v >> (8 * i));
    return *this;
  }
};

// Nine 4-byte words and eight doubles make the 100-byte header. Total is the whole file in bytes
// and is stored in 16-bit words: one point record (8 + 20 bytes) gives 128 bytes, stored as 64.
std::string Header(std::uint32_t typeCode, std::size_t total) {
  TRecordBytes h;
  h.BE(9994);
  for (int i = 0; i < 5; ++i)
    h.BE(0);
  // The length word is big-endian, while the next two words are little-endian, so the builder
  // switches order mid-chain.
  h.BE(std::uint32_t(total / 2)).LE(1000).LE(typeCode);
  // The eight zero doubles fill bytes 36 to 99, where the box and the Z and M ranges sit.
  for (int i = 0; i < 8; ++i)
    h.D(0);
  return h.b;
}

/// A main file with the given record bodies (type word included), its index
/// and a table of one field.
void WriteSet(const TTempDir& dir, const std::string& name, std::uint32_t typeCode,
              const std::vector<std::string>& bodies) {
  std::string records, index;
  // Records start right after the 100-byte header; the offset is kept in bytes and halved only
  // when stored.
  std::size_t offset = 100;
  int number = 1;
  for (const auto& body : bodies) {
    TRecordBytes r;
    // Each record header is its 1-based number and its content length in 16-bit words, so a
    // 20-byte point body is stored as 10.
    r.BE(std::uint32_t(number++)).BE(std::uint32_t(body.size() / 2));
    records += r.b + body;
    TRecordBytes e;
    // The index entry repeats the length and gives the record's offset in words: the first record
    // at byte 100 is stored as 50.
    e.BE(std::uint32_t(offset / 2)).BE(std::uint32_t(body.size() / 2));
    index += e.b;
    // The next record starts after this one's 8-byte header and its body: 100 + 8 + 20 = 128 for a
    // point.
    offset += 8 + body.size();
  }
  dir.Write(name + ".shp", Header(typeCode, 100 + records.size()) + records);
  dir.Write(name + ".shx", Header(typeCode, 100 + index.size()) + index);
  // A dBASE table with one character field and as many records.
  TRecordBytes dbf;
  // dBASE header of 32 bytes: byte 0 is the version, bytes 4 to 7 the row count, copied in host
  // order.
  std::string h(32, '\0');
  h[0] = 3;
  const std::uint32_t count = std::uint32_t(bodies.size());
  std::memcpy(&h[4], &count, 4);
  // Header length 65 = 32 header bytes + one 32-byte field descriptor + the 0x0D terminator.
  h[8] = 65;
  // Row length 3 = the one-byte deletion flag + the 2-character field.
  h[10] = 3;
  std::string field(32, '\0');
  std::memcpy(&field[0], "ID", 2);
  // Field "ID" of type C (character), width 2 at byte 16 of the descriptor.
  field[11] = 'C';
  field[16] = 2;
  std::string rows;
  for (std::size_t i = 0; i < bodies.size(); ++i)
    rows += " ok";
  // The 0x0D ends the descriptors and 0x1A ends the table.
  dir.Write(name + ".dbf", h + field + "\r" + rows + "\x1a");
}

std::string PointBody(double x, double y) {
  TRecordBytes b;
  // Type word 1, then X and Y: 20 bytes, 10 words.
  b.LE(1).D(x).D(y);
  return b.b;
}

std::string ArcBody(const std::vector<std::uint32_t>& starts, int points, int declaredPoints = -1) {
  TRecordBytes b;
  // Type word 3, a box of (0,0)-(1,1), the part count, then the point count; the body is 44 + 4
  // per part + 16 per point bytes.
  b.LE(3).D(0).D(0).D(1).D(1).LE(std::uint32_t(starts.size()));
  // declaredPoints lets the stated count disagree with the points actually written: ArcBody({0},
  // 2, 200) claims 200 points but holds 2.
  b.LE(std::uint32_t(declaredPoints < 0 ? points : declaredPoints));
  for (auto s : starts)
    b.LE(s);
  // Point i is (i, i), so only the counts and part starts make a body valid or damaged.
  for (int i = 0; i < points; ++i)
    b.D(i).D(i);
  return b.b;
}

struct RegisteredFormatRows {
  // Registering the format layers in the constructor makes the factory able to find the shapefile
  // layer for as long as the object lives.
  RegisteredFormatRows() { GisFormatsRegisterLayers(); }
};

/// A source layer of points, lines or polygons with fields of every type.
void FillSource(TGIS_LayerVector& layer, TGIS_ShapeType type, int count, std::mt19937& rng) {
  layer.Open();
  // String, integer and float fields, so the writer must handle each dBASE type.
  layer.AddField("NAME", gisFieldTypeString, 12, 0);
  layer.AddField("COUNT", gisFieldTypeNumber, 9, 0);
  layer.AddField("VALUE", gisFieldTypeFloat, 20, 5);
  std::uniform_real_distribution<double> coord(-1000, 1000);
  for (int i = 0; i < count; ++i) {
    TGIS_Shape* s = layer.CreateShape(type);
    s->Lock(2);
    // A point gets one part of one vertex; lines and polygons get 1 to 3 parts of 3 to 7 vertices.
    const int parts = type == gisShapeTypePoint ? 1 : 1 + int(rng() % 3);
    for (int p = 0; p < parts; ++p) {
      s->AddPart();
      const int n = type == gisShapeTypePoint ? 1 : 3 + int(rng() % 5);
      if (type == gisShapeTypePolygon) {
        // Disjoint clockwise rings: each is an outer ring in every reader.
        const double x = p * 3000.0 + coord(rng) / 2, y = coord(rng);
        s->AddPoint({x, y});
        s->AddPoint({x, y + 100 + p});
        s->AddPoint({x + 100 + p, y + 50});
        s->AddPoint({x, y});
        // Skips the random vertices; for polygons n is not used.
        continue;
      }
      for (int k = 0; k < n; ++k)
        s->AddPoint({coord(rng), coord(rng)});
    }
    s->Unlock();
    s->SetField("NAME", "n" + IntToStr(int(rng() % 1000)));
    // Values from -50000 to 49999, which fit the width of 9.
    s->SetField("COUNT", int(rng() % 100000) - 50000);
    // A whole number divided by 8 is exact in binary and in 5 decimals (12345 / 8 = 1543.125), so
    // the value survives the text of the table unchanged.
    s->SetField("VALUE", double(int(rng() % 100000)) / 8.0);
  }
}

} // namespace

// ---- the main and index files --------------------------------------------------------------

TEST(ShapefileFile, TypeCodesReadAsTheirPlaneKindsAndWriteTheirPlaneCodes) {
  struct Row {
    std::int32_t code;
    TGIS_ShapeType kind;
  };
  // Codes 1, 3, 5 and 8 and their variants ten and twenty higher map to the same plane kind; 0, 31
  // and 99 map to unknown.
  const Row rows[] = {{0, gisShapeTypeUnknown},     {1, gisShapeTypePoint},
                      {3, gisShapeTypeArc},         {5, gisShapeTypePolygon},
                      {8, gisShapeTypeMultiPoint},  {11, gisShapeTypePoint},
                      {13, gisShapeTypeArc},        {15, gisShapeTypePolygon},
                      {18, gisShapeTypeMultiPoint}, {21, gisShapeTypePoint},
                      {23, gisShapeTypeArc},        {25, gisShapeTypePolygon},
                      {28, gisShapeTypeMultiPoint}, {31, gisShapeTypeUnknown},
                      {99, gisShapeTypeUnknown}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(TGIS_FileSHPInternal::CodeToShapeType(r.code), r.kind);
  }
  EXPECT_EQ(TGIS_FileSHPInternal::ShapeTypeToCode(gisShapeTypePoint), 1);
  EXPECT_EQ(TGIS_FileSHPInternal::ShapeTypeToCode(gisShapeTypeMultiPoint), 8);
  EXPECT_EQ(TGIS_FileSHPInternal::ShapeTypeToCode(gisShapeTypeArc), 3);
  EXPECT_EQ(TGIS_FileSHPInternal::ShapeTypeToCode(gisShapeTypePolygon), 5);
  // Writing an unknown type falls back to the point code.
  EXPECT_EQ(TGIS_FileSHPInternal::ShapeTypeToCode(gisShapeTypeUnknown), 1);
}

TEST(ShapefileFile, BuildWritesTheHeaderGdalWritesAndAnEmptyIndex) {
  TTempDir dir("shp-build");
  TGIS_LayerSHP layer;
  // A zero extent, so the box bytes carry nothing worth comparing.
  layer.Build(dir / "new.shp", GisExtent(0, 0, 0, 0), gisShapeTypePoint);
  const std::string ours = Bytes(dir / "new.shp"), gdal = Bytes(DataFile("shp/empty.shp"));
  // Only the 100-byte header: no records.
  ASSERT_EQ(ours.size(), 100u);
  // The first 36 bytes hold the words up to and including the type code, and must match the empty
  // file GDAL wrote.
  EXPECT_EQ(ours.substr(0, 36), gdal.substr(0, 36));
  // Bytes 36 to 67 (the XY box) are skipped; the Z and M ranges after them are all zero.
  EXPECT_EQ(ours.substr(68), std::string(32, '\0'));
  // The index is made too (an old one would otherwise be used), 50 words long.
  const std::string shx = Bytes(dir / "new.shx");
  // An index of header only, with no entries.
  ASSERT_EQ(shx.size(), 100u);
  EXPECT_EQ(shx.substr(0, 36), Bytes(DataFile("shp/empty.shx")).substr(0, 36));
  EXPECT_TRUE(FileExists(dir / "new.dbf"));
  // Opened, it is an empty point layer.
  TGIS_LayerSHP back;
  back.SetPath(dir / "new.shp");
  back.Open();
  back.MoveFirst(GisWholeWorldExtent());
  EXPECT_TRUE(back.Eof());
  EXPECT_EQ(back.SupportedShapes(), GisShapeTypeBit(gisShapeTypePoint));
}

TEST(ShapefileFile, BuildRefusesEveryExistingMemberOfTheSet) {
  // Each member is tried alone in a fresh directory, so any one of them must stop Build.
  for (const std::string ext : {".shp", ".dbf", ".shx"}) {
    SCOPED_TRACE(ext);
    TTempDir dir("shp-build-exists");
    dir.Write("a" + ext, "old");
    TGIS_LayerSHP layer;
    // Build fails with 0033 and leaves the existing file untouched.
    EXPECT_EQ(ShpErrorOf([&] { layer.Build(dir / "a.shp", GisExtent(0, 0, 1, 1)); }), "0033");
    EXPECT_EQ(Bytes(dir / ("a" + ext)), "old");
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path()) ==
                  std::filesystem::directory_iterator(),
              false);
    // Exactly one file is left, so Build created none of the other members before refusing.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
      (void)e, ++files;
    EXPECT_EQ(files, 1);
  }
}

TEST(ShapefileFile, DamagedRecordsRaiseBadFormatWithThePath) {
  struct Row {
    const char* name;
    std::vector<std::string> bodies;
    std::uint32_t type;
    std::function<void(const TTempDir&)> edit;
  };
  const std::vector<Row> rows = {
      {"one word", {std::string("\x01\x00", 2)}, 1, nullptr},
      {"32 MiB",
       {PointBody(1, 2)},
       1,
       [](const TTempDir& d) {
         std::string s = Bytes(d / "t.shp");
         // Bytes 104 to 107 are record 1's content length, big-endian: 0x01000000 words is 16 Mi
         // words, 32 MiB, in a file of 128 bytes.
         s[104] = 0x01, s[105] = 0, s[106] = 0, s[107] = 0; // 16 Mi words
         d.Write("t.shp", s);
       }},
      {"short point", {std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8)}, 1, nullptr},
      {"counts beyond content", {ArcBody({0}, 2, 200)}, 3, nullptr},
      {"unordered parts", {ArcBody({0, 3, 2}, 5)}, 3, nullptr},
      {"first part not 0", {ArcBody({1}, 3)}, 3, nullptr},
      {"part start past the points", {ArcBody({0, 9}, 3)}, 3, nullptr},
      {"truncated",
       {PointBody(1, 2), PointBody(3, 4)},
       1,
       [](const TTempDir& d) {
         std::string s = Bytes(d / "t.shp");
         // Cutting 6 bytes leaves the second record's 20-byte body with only 14.
         d.Write("t.shp", s.substr(0, s.size() - 6));
       }},
      {"index past the end",
       {PointBody(1, 2)},
       1,
       [](const TTempDir& d) {
         std::string s = Bytes(d / "t.shx");
         // Changing byte 101 moves the first index entry's offset far past the end of the file.
         s[100] = 0x00, s[101] = 0x10; // offset 0x100000 words
         d.Write("t.shx", s);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TTempDir dir("shp-damaged");
    // A fresh directory per row, so each damage is seen alone.
    WriteSet(dir, "t", r.type, r.bodies);
    if (r.edit) r.edit(dir);
    try {
      ShpFullPass(dir / "t.shp");
      ADD_FAILURE() << "no error";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, 4), "0034");
      // The message also names the main file's path.
      EXPECT_NE(std::string(e.what()).find(dir / "t.shp"), std::string::npos);
    }
    // Without the index the same records fail the same way (the index row
    // is about the index itself).
    if (std::string(r.name) == "index past the end") continue;
    // With the index gone the records are reached by walking the main file, and the same damage
    // must still be found.
    DeleteFile(dir / "t.shx");
    EXPECT_EQ(ShpErrorOf([&] { ShpFullPass(dir / "t.shp"); }), "0034");
  }
}

TEST(ShapefileFile, IndexCountIgnoresAPartialEntryAndTheBufferGrowsInSteps) {
  TTempDir dir("shp-index");
  WriteSet(dir, "t", 1, {PointBody(1, 2), PointBody(3, 4), PointBody(5, 6)});
  // Five bytes are less than one 8-byte entry, so the count stays 3.
  dir.Write("t.shx", Bytes(dir / "t.shx") + "12345");
  TGIS_FileSHX shx(dir / "t.shx", nullptr, nullptr, false);
  shx.ReadHeader();
  EXPECT_EQ(shx.RecordCount(), 3);
  // ReadEntry is 1-based and gives offsets in bytes: the second record starts after the 100-byte
  // header and the first record's 8 + 20 bytes.
  EXPECT_EQ(shx.ReadEntry(2).Offset, 100 + 28);

  // Records of 10 KB and 100 KB: capacity 65536, then 131072.
  std::vector<std::string> bodies;
  // Multipoint bodies of 44 + 16 per point bytes: 640 points make 10280 bytes and 6400 points make
  // 102440 bytes.
  for (int points : {640, 6400}) {
    TRecordBytes b;
    // Type 8 has no part starts: box, point count, then the points.
    b.LE(8).D(0).D(0).D(1).D(1).LE(std::uint32_t(points));
    for (int i = 0; i < points; ++i)
      b.D(0.5).D(0.5);
    bodies.push_back(b.b);
  }
  WriteSet(dir, "m", 8, bodies);
  TGIS_FileSHP shp(dir / "m.shp", nullptr, nullptr, false);
  shp.ReadHeader();
  // Each record is read header first, then content; the capacity is checked after each content
  // read.
  shp.ReadRecordHeader();
  shp.ReadRecordContent();
  EXPECT_EQ(shp.BufferCapacity(), 65536);
  shp.ReadRecordHeader();
  shp.ReadRecordContent();
  EXPECT_EQ(shp.BufferCapacity(), 131072);
}

// ---- the layer against GDAL ----------------------------------------------------------------

TEST(ShapefileLayer, GdalFixturesReadBitExactWithAndWithoutTheIndex) {
  for (const std::string name :
       {"points", "lines", "polygons", "multipoints", "withnull", "zm", "linez", "pointm"}) {
    SCOPED_TRACE(name);
    TTempDir dir("shp-gdal");
    // Each fixture is copied so that deleting the index does not touch the shared data.
    CopyFixture("shp/" + name, SHP_SET, dir, "f");
    const std::string dump = Bytes(DataFile("shp/" + name + ".dump"));
    ASSERT_FALSE(dump.empty());
    // The index is deleted on the second round only, so the order of the two rounds matters.
    for (bool withIndex : {true, false}) {
      SCOPED_TRACE(withIndex);
      if (!withIndex) DeleteFile(dir / "f.shx");
      TGIS_LayerSHP layer;
      layer.SetPath(dir / "f.shp");
      layer.Open();
      EXPECT_EQ(layer.HasIndexFile(), withIndex);
      EXPECT_EQ(layer.InfoText(), "ArcView Shape Files (SHP)");
      // The dump holds GDAL's reading of the same fixture.
      EXPECT_GT(CompareWithDump(layer, dump), 0);
      // The pass gives the UIDs in file order; null records leave gaps.
      std::vector<std::int32_t> uids;
      for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext())
        uids.push_back(layer.GetCurrentShape()->Uid());
      std::vector<std::int32_t> expected;
      // Dump lines holding a '|' start with GDAL's 0-based feature number; adding 1 gives the UID,
      // so "4|..." expects 5, and records GDAL lists no line for leave gaps.
      for (const auto& line : fmttest::Split(dump, '\n'))
        if (!line.empty() && line.find('|') != std::string::npos)
          expected.push_back(StrToInt(line.substr(0, line.find('|'))) + 1);
      EXPECT_EQ(uids, expected);
    }
  }
}

TEST(ShapefileLayer, DamagedFixturesRaiseBadFormat) {
  for (const std::string name : {"truncated", "badcount"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ShpErrorOf([&] { ShpFullPass(DataFile("shp/" + name + ".shp")); }), "0034");
  }
}

TEST(ShapefileLayer, TheFactoryOpensShapefiles) {
  RegisteredFormatRows rows;
  EXPECT_TRUE(TGIS_RegistredLayers::IsRegistered("TGIS_LayerSHP"));
  // The extension is in capitals, so the factory must match it without regard to case.
  auto layer = GisCreateLayer("points", DataFile("shp/points.SHP"));
  ASSERT_NE(layer, nullptr);
  auto* shp = dynamic_cast<TGIS_LayerSHP*>(layer.get());
  ASSERT_NE(shp, nullptr);
}

TEST(ShapefileLayer, SavedLayersReadTheSameInGdalAndHere) {
  // A fixed seed keeps the shapes and fields the same on every run.
  std::mt19937 rng(20261211);
  for (TGIS_ShapeType type : {gisShapeTypePoint, gisShapeTypeArc, gisShapeTypePolygon}) {
    SCOPED_TRACE(int(type));
    TTempDir dir("shp-save");
    TGIS_LayerVector source;
    FillSource(source, type, 50, rng);
    TGIS_LayerSHP out;
    // Build creates the empty set with the source's extent before the import writes into it.
    out.Build(dir / "out.shp", source.Extent(), type);
    out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    // Lengths: the header's word count is the file's size.
    for (const std::string ext : {".shp", ".shx"}) {
      const std::string bytes = Bytes(dir / ("out" + ext));
      // Bytes 24 to 27 hold the file length in 16-bit words, big-endian: 64 words means 128 bytes.
      const std::uint32_t words = (std::uint8_t(bytes[24]) << 24) |
                                  (std::uint8_t(bytes[25]) << 16) |
                                  (std::uint8_t(bytes[26]) << 8) | std::uint8_t(bytes[27]);
      EXPECT_EQ(words * 2, bytes.size());
    }
    TGIS_LayerSHP back;
    back.SetPath(dir / "out.shp");
    back.Open();
    // UIDs 1 to 50 follow the source's creation order, so each source shape is compared with the
    // record at the same UID.
    for (int uid = 1; uid <= 50; ++uid) {
      TGIS_Shape* a = source.GetShape(uid);
      TGIS_Shape* b = back.GetShape(uid);
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(a->GetNumPoints(), b->GetNumPoints());
      EXPECT_EQ(a->GetGeometryBlob(), b->GetGeometryBlob());
      EXPECT_EQ(b->GetField("NAME").AsString(), a->GetField("NAME").AsString());
      EXPECT_EQ(b->GetField("COUNT").AsInteger(), a->GetField("COUNT").AsInteger());
      EXPECT_DOUBLE_EQ(b->GetField("VALUE").AsDouble(), a->GetField("VALUE").AsDouble());
    }
    // The GDAL comparison runs only where its Python bindings are installed; the checks above run
    // in any case.
    if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
      EXPECT_EQ(CompareWithDump(back, fmttest::GdalDump(dir / "out.shp")), 50);
    }
  }
}

TEST(ShapefileLayer, NewColumnNamesHoldTenCharactersAndStayUnique) {
  // A column name takes 10 characters and the zero after them; names cut to
  // 10 that meet (the first two differ only at the 11th) are told apart.
  TTempDir dir("shp-names");
  // The first two names both cut to "ELEVATION_", and the third cuts to "DXF_ELEVAT".
  const std::vector<std::string> names = {"ELEVATION_A", "ELEVATION_B", "DXF_ELEVATION", "NAME"};
  TGIS_LayerVector source;
  source.Open();
  for (const std::string& n : names)
    source.AddField(n, gisFieldTypeString, 8, 0);
  for (int i = 0; i < 2; ++i) {
    TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPart();
    s->AddPoint({double(i), 1});
    s->Unlock();
    for (std::size_t f = 0; f < names.size(); ++f)
      s->SetField(names[f], "v" + IntToStr(i) + "_" + IntToStr(int(f)));
  }
  TGIS_LayerSHP out;
  out.SetPath(dir / "n.shp");
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);

  // Each descriptor (32 bytes from offset 32 up to the 0x0D) ends its name
  // with a zero in the 11th byte.
  const std::string dbf = Bytes(dir / "n.dbf");
  int descriptors = 0;
  // Descriptors are read from offset 32 in steps of 32 until the 0x0D terminator; byte 10 of each
  // is the name's 11th byte.
  for (std::size_t at = 32; at + 32 <= dbf.size() && dbf[at] != '\x0D'; at += 32, ++descriptors)
    EXPECT_EQ(dbf[at + 10], '\0') << dbf.substr(at, 11);
  EXPECT_EQ(descriptors, int(names.size()));

  TGIS_LayerSHP back;
  back.SetPath(dir / "n.shp");
  back.Open();
  ASSERT_EQ(back.FieldCount(), int(names.size()));
  std::vector<std::string> written;
  for (int f = 0; f < back.FieldCount(); ++f) {
    const std::string n = back.GetFieldInfo(f)->NewName;
    EXPECT_LE(n.size(), 10u) << n;
    // SameText ignores case, so names that differ only in case also count as duplicates.
    for (const std::string& other : written)
      EXPECT_FALSE(SameText(n, other)) << n;
    written.push_back(n);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(back.GetShape(i + 1)->GetField(n).AsString(),
                "v" + IntToStr(i) + "_" + IntToStr(f))
          << n;
  }
  EXPECT_EQ(written[3], "NAME");
  EXPECT_EQ(written[2], "DXF_ELEVAT");

  if (!sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal"))
    return;
  // The summary's second line is "#fields" followed by the field names, and the next lines are one
  // row per shape, all separated by tabs.
  const auto lines = fmttest::Split(
      sktest::RunTool("/usr/bin/python3 " + DataFile("dump_ogr.py") + " --summary '" +
                      (dir / "n.shp") + "'"),
      '\n');
  ASSERT_GE(lines.size(), 4u);
  std::vector<std::string> gdalNames = fmttest::Split(lines[1], '\t');
  ASSERT_EQ(gdalNames.front(), "#fields");
  gdalNames.erase(gdalNames.begin());
  EXPECT_EQ(gdalNames, written);
  for (int i = 0; i < 2; ++i) {
    const auto cells = fmttest::Split(lines[2 + i], '\t');
    // The first cell of each row is not a field value, hence the extra one.
    ASSERT_EQ(cells.size(), names.size() + 1);
    for (std::size_t f = 0; f < names.size(); ++f)
      EXPECT_EQ(cells[f + 1], "v" + IntToStr(i) + "_" + IntToStr(int(f)));
  }
}

TEST(ShapefileLayer, ImportRules) {
  std::mt19937 rng(7);
  // Type 0: the first shape's type decides, and shapes of other types fail
  // the export with their counts (nothing is written); a type asked for
  // writes the shapes of that type.
  {
    TTempDir dir("shp-import");
    TGIS_LayerVector mixed;
    mixed.Open();
    // The first shape is a point, so points are the layer's type; the other four are 1 arc and 2
    // polygons, which the message counts by kind.
    for (TGIS_ShapeType t : {gisShapeTypePoint, gisShapeTypePolygon, gisShapeTypePoint,
                             gisShapeTypeArc, gisShapeTypePolygon}) {
      TGIS_Shape* s = mixed.CreateShape(t);
      s->Lock(2);
      s->AddPart();
      s->AddPoint({1, 1});
      s->AddPoint({1, 2});
      s->AddPoint({2, 2});
      s->AddPoint({1, 1});
      s->Unlock();
    }
    TGIS_LayerSHP out;
    out.SetPath(dir / "mix.shp");
    const std::string message = fmttest::ErrorText([&] {
      out.ImportLayer(&mixed, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    });
    EXPECT_NE(message.find("a shapefile of points cannot hold 1 arc, 2 polygons"),
              std::string::npos)
        << message;
    // The failure comes before any member is created.
    EXPECT_FALSE(FileExists(dir / "mix.shp"));
    EXPECT_FALSE(FileExists(dir / "mix.dbf"));
    // Asking for polygons writes the two polygons and skips the rest, so the pass finds 2.
    out.ImportLayer(&mixed, GisWholeWorldExtent(), gisShapeTypePolygon, "", false);
    EXPECT_EQ(ShpFullPass(dir / "mix.shp"), 2);
  }
  // Clipping writes the clipped geometry with the attributes of the whole shape.
  {
    TTempDir dir("shp-clip");
    TGIS_LayerVector lines;
    lines.Open();
    lines.AddField("ID", gisFieldTypeNumber, 5, 0);
    for (int i = 0; i < 2; ++i) {
      TGIS_Shape* s = lines.CreateShape(gisShapeTypeArc);
      s->Lock(2);
      s->AddPart();
      s->AddPoint({i * 100.0, 0});
      s->AddPoint({i * 100.0 + 10, 0});
      s->Unlock();
      s->SetField("ID", 7 + i);
    }
    TGIS_LayerSHP out;
    out.SetPath(dir / "clip.shp");
    // The window from -1 to 5 cuts the first line (0 to 10) at X = 5 and misses the second (100 to
    // 110), which is not written at all.
    out.ImportLayer(&lines, GisExtent(-1, -1, 5, 1), gisShapeTypeUnknown, "", true);
    TGIS_LayerSHP back;
    back.SetPath(dir / "clip.shp");
    back.Open();
    TGIS_Shape* s = back.GetShape(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetField("ID").AsInteger(), 7);
    EXPECT_DOUBLE_EQ(s->GetExtentRaw().XMax, 5);
    EXPECT_EQ(back.GetShape(2), nullptr);
  }
  // GetNewUid on a fresh layer of 3 records: 4, then 5. Deleting every shape
  // and saving keeps the old type and box and writes no records.
  {
    TTempDir dir("shp-uids");
    TGIS_LayerVector source;
    FillSource(source, gisShapeTypeArc, 3, rng);
    TGIS_LayerSHP out;
    out.SetPath(dir / "u.shp");
    out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    TGIS_LayerSHP layer;
    layer.SetPath(dir / "u.shp");
    layer.Open();
    // Three records give a next UID of 4, and each call takes one, so the second gives 5.
    EXPECT_EQ(layer.GetNewUid(), 4);
    EXPECT_EQ(layer.GetNewUid(), 5);
    // Bytes 32 to 67 hold the type code and the XY box.
    const std::string header = Bytes(dir / "u.shp").substr(32, 36);
    for (int uid = 1; uid <= 3; ++uid)
      layer.DeleteShape(uid);
    // Deleting every shape leaves a 100-byte main file, with the header of the old set in both
    // main and index files.
    layer.SaveData();
    const std::string after = Bytes(dir / "u.shp");
    EXPECT_EQ(after.size(), 100u);
    EXPECT_EQ(after.substr(32, 36), header);
    EXPECT_EQ(Bytes(dir / "u.shx").substr(32, 36), header);
    // The previous set stays as backups.
    EXPECT_TRUE(FileExists(dir / "u.~shp"));
    EXPECT_TRUE(FileExists(dir / "u.~shx"));
    EXPECT_TRUE(FileExists(dir / "u.~dbf"));
  }
  // An empty import from another layer leaves the files as they were.
  {
    TTempDir dir("shp-empty-import");
    CopyFixture("shp/points", SHP_SET, dir, "p");
    const std::string before = Bytes(dir / "p.shp");
    TGIS_LayerVector empty;
    empty.Open();
    TGIS_LayerSHP layer;
    layer.SetPath(dir / "p.shp");
    // The layer is pointed at the existing fixture, yet importing nothing must not rewrite it.
    layer.ImportLayer(&empty, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    EXPECT_EQ(Bytes(dir / "p.shp"), before);
    EXPECT_FALSE(FileExists(dir / "p.shp~tmp"));
    EXPECT_FALSE(FileExists(dir / "p.dbf~tmp"));
  }
}

// A save over the file keeps its type: the moved vertex keeps its height
// and measure, the shape nobody touched is the record it was.
TEST(ShapefileLayer, ZAndMAreKeptOnSaveOverTheFile) {
  TTempDir dir("shp-zm");
  CopyFixture("shp/zm", SHP_SET, dir, "z");
  const std::string before = Bytes(dir / "z.shp");
  TGIS_LayerSHP layer;
  layer.SetPath(dir / "z.shp");
  layer.Open();
  // Moves vertex 1 of part 0 of shape 1 to (0, 11).
  layer.GetShape(1)->MakeEditable()->SetPoint(0, 1, {0, 11});
  layer.SetModified(true); // a vertex move alone does not mark the layer
  layer.SaveData();
  const std::string bytes = Bytes(dir / "z.shp");
  // Byte 32 is the low byte of the type code; 15 is the polygon variant from the table above, so
  // the save kept the file's type.
  EXPECT_EQ(std::uint8_t(bytes[32]), 15);
  ASSERT_EQ(bytes.size(), before.size());
  // Record 1 (header at 100, content at 108): type, box, counts, one part
  // start and four X/Y pairs, then its heights and measures.
  const std::size_t zm = 108 + 4 + 32 + 8 + 4 + 4 * 16;
  // Bytes 106 and 107 are the low half of record 1's length in words; the second record starts
  // after its header and that many bytes.
  const std::size_t second = 100 + 8 + 2 * ((std::uint8_t(bytes[106]) << 8) | std::uint8_t(bytes[107]));
  // The heights and measures of record 1 are byte for byte the same, while its XY part changed,
  // and every later record is untouched.
  EXPECT_EQ(bytes.substr(zm, second - zm), before.substr(zm, second - zm));
  EXPECT_NE(bytes.substr(108, zm - 108), before.substr(108, zm - 108));
  EXPECT_EQ(bytes.substr(second), before.substr(second));
  TGIS_LayerSHP back;
  back.SetPath(dir / "z.shp");
  back.Open();
  EXPECT_DOUBLE_EQ(back.GetShape(1)->GetPoint(0, 1).Y, 11);
  EXPECT_EQ(back.GetShape(2)->GetNumPoints(), 4);
}

TEST(ShapefileLayer, SavingItselfKeepsShapesOutsideTheScopeAndTheScope) {
  TTempDir dir("shp-scope");
  CopyFixture("shp/points", SHP_SET, dir, "p");
  TGIS_LayerSHP layer;
  layer.SetPath(dir / "p.shp");
  layer.Open();
  // Scope and scope extent filter the layer while saving.
  layer.SetScope("COUNT > 0");
  layer.SetScopeExtent(GisExtent(0, 0, 5, 5));
  layer.GetShape(1)->MakeEditable()->SetField("NAME", "edited");
  layer.SaveData();
  EXPECT_EQ(layer.Scope(), "COUNT > 0");
  EXPECT_DOUBLE_EQ(layer.ScopeExtent().XMax, 5);
  EXPECT_FALSE(layer.IsModified());
  // All 4 records remain on disk, though the scope would hide some of them, and the layer keeps
  // its scope after the save.
  EXPECT_EQ(ShpFullPass(dir / "p.shp"), 4);
  EXPECT_EQ(layer.GetShape(1)->GetField("NAME").AsString(), "edited");
  EXPECT_FALSE(FileExists(dir / "p.shp~tmp"));
}

TEST(ShapefileLayer, WithoutTheIndexEachRecordIsReadOnceForRepeatedAccess) {
  TTempDir dir("shp-noindex");
  std::mt19937 rng(3);
  TGIS_LayerVector source;
  FillSource(source, gisShapeTypePoint, 300, rng);
  TGIS_LayerSHP out;
  out.SetPath(dir / "n.shp");
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  // The index is deleted after writing, so the layer must find the records by walking the main
  // file.
  DeleteFile(dir / "n.shx");
  TGIS_LayerSHP layer;
  layer.SetPath(dir / "n.shp");
  layer.Open();
  ASSERT_FALSE(layer.HasIndexFile());
  EXPECT_EQ(layer.GetShape(300)->Uid(), 300);
  // Only record 300's content is read; the walk there reads headers alone.
  EXPECT_EQ(layer.RecordsRead(), 1); // the way there reads record headers only
  const std::int64_t before = layer.RecordsRead();
  for (int uid : {17, 250, 3, 300, 299})
    EXPECT_EQ(layer.GetShape(uid)->Uid(), uid);
  // Each of the five fetches, in any order and including 300 again, reads one record.
  EXPECT_EQ(layer.RecordsRead() - before, 5);
  EXPECT_EQ(layer.GetShape(301), nullptr);
  // The running cursor goes on after the shape fetched last.
  layer.GetShape(10);
  layer.MoveNext();
  EXPECT_EQ(layer.GetCurrentShape()->Uid(), 11);
}

TEST(ShapefileLayer, TheIndexWrittenWithTheFileAnswersAsItsRecordsDo) {
  // An indexed layer saved as a shapefile gets the index of the records
  // written, packed at once: each window gives the records whose extent
  // meets it (deleted shapes are not written, empty ones not indexed), and
  // a viewer takes the index as it is.
  TTempDir dir("shp-written-index");
  std::mt19937 rng(29);
  auto* source = new TGIS_LayerVector();
  FillSource(*source, gisShapeTypeArc, 700, rng);
  // Of the 701 shapes, one deleted and one empty leave 699 records that carry an extent; the empty
  // one is written but not indexed.
  source->GetShape(5)->Delete();
  source->CreateShape(gisShapeTypeArc); // empty
  TGIS_Viewer sourceViewer(nullptr);
  sourceViewer.Add(source);
  // The source is indexed after it joins its viewer.
  source->SetIndexed(true);
  ASSERT_TRUE(source->IsIndexed());
  TGIS_LayerSHP out;
  out.SetPath(dir / "w.shp");
  out.ImportLayer(source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);

  std::vector<TGIS_RTreeEntry> records; // each record's extent and number
  {
    TGIS_LayerSHP written;
    written.SetPath(dir / "w.shp");
    written.Open();
    for (written.MoveFirst(GisWholeWorldExtent()); !written.Eof(); written.MoveNext()) {
      TGIS_Shape* s = written.GetCurrentShape();
      if (!s->IsEmpty()) records.push_back({s->GetExtentRaw(), s->Uid()});
    }
  }
  ASSERT_EQ(records.size(), 699u);
  // Windows start from -1100 to 1000 and are 1 to 400 wide, so some fall partly or wholly outside
  // the data's -1000 to 1000.
  std::uniform_real_distribution<double> at(-1100, 1000), side(1, 400);
  std::vector<TGIS_Extent> windows;
  for (int i = 0; i < 60; ++i) {
    const double x = at(rng), y = at(rng), w = side(rng);
    windows.push_back({x, y, x + w, y + w});
  }
  {
    TGIS_RTree index(dir / "w.shp.RTREE");
    EXPECT_EQ(index.EntryCount(), 699);
    // A tree built in one pass from the same records is the reference; equal page counts show the
    // written index was packed too.
    TGIS_RTree packed("");
    packed.InsertAll(records);
    EXPECT_EQ(index.PageCount(), packed.PageCount()) << "not packed";
    for (std::size_t i = 0; i < windows.size(); ++i) {
      SCOPED_TRACE("window " + IntToStr(int(i)));
      const TGIS_Extent& e = windows[i];
      std::vector<int> expected, found;
      for (const TGIS_RTreeEntry& r : records)
        if (GisIsExtentIntersecting(r.Extent, e)) expected.push_back(r.Ref);
      // The search starts with FindFirst and goes on until FindNext gives a negative UID.
      for (std::int32_t uid = index.FindFirst(e, -1); uid >= 0; uid = index.FindNext())
        found.push_back(uid);
      // The tree gives UIDs in its own order; expected follows the file order, which is ascending
      // UID.
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, expected);
    }
  }
  TGIS_Viewer viewer(nullptr);
  viewer.SetUseRTree(true);
  auto* layer = new TGIS_LayerSHP();
  layer->SetPath(dir / "w.shp");
  viewer.Add(layer);
  ASSERT_TRUE(layer->IsIndexed());
  // No record was read, so the written index was taken as it is.
  EXPECT_EQ(layer->RecordsRead(), 0) << "the index was built again";
}

TEST(ShapefileLayer, AFreshIndexIsCommittedAtOnceForTheNextOpenerAlongside) {
  // The first opener's new index is marked consistent when it is built, not
  // when the layer closes: a second viewer opening the same file meanwhile
  // takes it as it is (it waited for the first to close, then went without).
  TTempDir dir("shp-rtree-two");
  CopyFixture("shp/polygons", SHP_SET, dir, "p");
  // The index sits beside the main file under the same name with ".RTREE" added.
  const std::string index = dir / "p.shp.RTREE";
  TGIS_Viewer first(nullptr), second(nullptr);
  first.SetUseRTree(true);
  second.SetUseRTree(true);
  auto* a = new TGIS_LayerSHP();
  a->SetPath(dir / "p.shp");
  first.Add(a);
  ASSERT_TRUE(a->IsIndexed());
  // The first opener read records to build the index.
  EXPECT_GT(a->RecordsRead(), 0);
  const std::string bytes = Bytes(index);
  std::uint32_t consistent = 0;
  ASSERT_GE(bytes.size(), 272u);
  // The four bytes at offset 268 are the marker that the tests treat as consistent when non-zero.
  std::memcpy(&consistent, bytes.data() + 268, 4);
  EXPECT_NE(consistent, 0u) << "the fresh index waits for its layer to close";
  auto* b = new TGIS_LayerSHP();
  b->SetPath(dir / "p.shp");
  second.Add(b);
  ASSERT_TRUE(b->IsIndexed());
  // The second opener read no records, so it took the first opener's index.
  EXPECT_EQ(b->RecordsRead(), 0) << "the second opener built the index again";
  const auto count = [](TGIS_LayerSHP* layer, const TGIS_Extent& window) {
    int n = 0;
    for (layer->MoveFirst(window); !layer->Eof(); layer->MoveNext())
      ++n;
    return n;
  };
  const TGIS_Extent e = a->Extent();
  // The lower-left quarter of the extent checks a partial window as well as the full one.
  const TGIS_Extent half{e.XMin, e.YMin, (e.XMin + e.XMax) / 2, (e.YMin + e.YMax) / 2};
  EXPECT_GT(count(a, e), 0);
  EXPECT_EQ(count(b, e), count(a, e));
  EXPECT_EQ(count(b, half), count(a, half));
}

TEST(ShapefileLayer, TheSpatialIndexIsBuiltOnceAndReusedAtTheNextOpen) {
  // A viewer that reads and draws a shapefile changes nothing in it: the
  // index it built stays consistent when it closes, and the next open takes
  // it as it is instead of reading every record again.
  TTempDir dir("shp-rtree");
  CopyFixture("shp/polygons", SHP_SET, dir, "p");
  const std::string index = dir / "p.shp.RTREE";
  auto marker = [&] {
    const std::string bytes = Bytes(index);
    std::uint32_t v = 0;
    // A file shorter than 272 bytes reads as marker 0.
    if (bytes.size() >= 272) std::memcpy(&v, bytes.data() + 268, 4);
    return v;
  };
  // The first open builds the index and the second must reuse it, which is why the two rounds are
  // in this order.
  for (int open = 1; open <= 2; ++open) {
    SCOPED_TRACE(open);
    TGIS_Viewer viewer(nullptr);
    viewer.SetUseRTree(true);
    auto* layer = new TGIS_LayerSHP();
    layer->SetPath(dir / "p.shp");
    viewer.Add(layer);
    ASSERT_TRUE(layer->IsIndexed());
    if (open == 1) {
      EXPECT_GT(layer->RecordsRead(), 0);
    } else {
      EXPECT_EQ(layer->RecordsRead(), 0) << "the index was built again";
    }
    int shapes = 0;
    for (layer->MoveFirst(layer->Extent()); !layer->Eof(); layer->MoveNext()) {
      for (int f = 0; f < layer->FieldCount(); ++f)
        layer->GetCurrentShape()->GetField(layer->GetFieldInfo(f)->NewName);
      ++shapes;
    }
    EXPECT_GT(shapes, 0);
    EXPECT_FALSE(layer->IsModified());
    // The marker is read after the viewer closes, the moment a wrongly kept index would be left
    // marked inconsistent.
    viewer.Close();
    EXPECT_NE(marker(), 0u) << "the index was left marked inconsistent";
  }
}
