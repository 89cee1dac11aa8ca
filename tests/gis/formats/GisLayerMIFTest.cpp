// MIF/MID: GDAL's files read as GDAL reads them, one row per object whatever
// the object, the header and rows we write, and our files read by GDAL.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisResource.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerMIF.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/formats/GisLayerVPF.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"

namespace {

using fmttest::CompareWithDump;
using fmttest::CopyFixture;
using fmttest::DataFile;
using sktest::TTempDir;

const std::vector<std::string> MIF_SET = {".mif", ".mid"};

std::unique_ptr<TGIS_LayerMIF> OpenMif(const std::string& path) {
  auto layer = std::make_unique<TGIS_LayerMIF>();
  layer->SetPath(path);
  layer->Open();
  return layer;
}

using fmttest::MessageOf;

/// Every part of a shape as "x y" points joined by ",", parts by "|".
std::string MifPartsText(TGIS_Shape& s) {
  std::string out;
  s.Lock(2);
  for (int p = 0; p < s.GetNumParts(); ++p) {
    if (p > 0) out += "|";
    for (int i = 0; i < s.GetPartSize(p); ++i) {
      const TGIS_Point pt = s.GetPoint(p, i);
      out += (i > 0 ? "," : "") + GisFloatToStr(pt.X) + " " + GisFloatToStr(pt.Y);
    }
  }
  s.Unlock();
  return out;
}

/// GDAL's values of a text field, feature by feature (live).
std::vector<std::string> GdalTexts(const std::string& path, const std::string& field) {
  const std::string hex = sktest::RunTool(
      "/usr/bin/python3 -c \"import sys\nfrom osgeo import ogr\n"
      "ds = ogr.Open(sys.argv[1])\nfor f in ds.GetLayer(0): print((f.GetField(sys.argv[2]) or '')"
      ".encode().hex())\" '" + path + "' '" + field + "'");
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::vector<std::string> out;
  for (const std::string& line : fmttest::Split(hex, '\n')) {
    std::string text;
    for (std::size_t i = 0; i + 1 < line.size(); i += 2)
      text += char(digit(line[i]) * 16 + digit(line[i + 1]));
    out.push_back(text);
  }
  out.pop_back(); // after the last line's end
  return out;
}

} // namespace

TEST(MifLayer, GdalsFileReadsAsGdalReadsIt) {
  auto layer = OpenMif(DataFile("mif/mixed.mif"));
  EXPECT_EQ(layer->InfoText(), "MapInfo Interchange Format (MIF/MID)");
  EXPECT_FALSE(layer->IsModified());
  // The Time column keeps its place as a deleted field: later values match.
  ASSERT_EQ(layer->FieldCount(), 6);
  EXPECT_TRUE(layer->GetFieldInfo(4)->Deleted);
  EXPECT_EQ(CompareWithDump(*layer, TTempDir::Read(DataFile("mif/mixed.dump")), 0), 6);
  EXPECT_EQ(layer->GetShape(4)->GetField("after").AsString(), "x4");
}

TEST(MifLayer, EveryObjectTakesItsOwnRow) {
  auto layer = OpenMif(DataFile("mif/objects.mif"));
  // The Text gives no shape but keeps its row; the Multipoint is read.
  TGIS_Shape* multi = layer->GetShape(2);
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->ShapeType(), gisShapeTypeMultiPoint);
  EXPECT_EQ(multi->GetNumPoints(), 2);
  EXPECT_EQ(multi->GetField("name").AsString(), "multi");
  EXPECT_EQ(multi->GetField("after").AsString(), "m1");
  const char* afters[] = {"x1", "m1", "x2", "x3", "x4", "x5", "x5"};
  for (int uid = 1; uid <= 7; ++uid)
    EXPECT_EQ(layer->GetShape(uid)->GetField("after").AsString(), afters[uid - 1]) << uid;
  EXPECT_EQ(layer->GetShape(8), nullptr);
}

TEST(MifLayer, RowsAndLinesInTheirForms) {
  TTempDir dir("mif-forms");
  // A semicolon delimiter, a bad date, a 2000-character row, a line that is
  // no coordinate ending an object early, and PLine Multiple.
  const std::string longText(2000, 'z');
  dir.Write("a.mif", "Version 300\nDelimiter \";\"\nColumns 3\n  s Char(2000)\n  d Date\n"
                     "  n Decimal(10,2)\nData\n\n"
                     "PLine Multiple 2\n  3\n0 0\n1 1\n2 2\n  2\n5 5\n6 6\n"
                     "Region 1\n  4\n0 0\n0 1\n1 1\nPoint 7 8\n");
  dir.Write("a.mid", "\"" + longText + "\";20010230;3.5\n\"two\";20010228;\n\"three\";;1\n");
  auto layer = OpenMif(dir / "a.mif");
  TGIS_Shape* arc = layer->GetShape(1);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->GetNumParts(), 2);
  EXPECT_EQ(arc->GetPartSize(0), 3);
  EXPECT_EQ(arc->GetPartSize(1), 2);
  EXPECT_EQ(arc->GetField("s").AsString(), longText);
  EXPECT_TRUE(arc->GetFieldEx("d").IsNull()); // 30 February is no date
  EXPECT_DOUBLE_EQ(arc->GetField("n").AsDouble(), 3.5);
  TGIS_Shape* region = layer->GetShape(2);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->GetNumParts(), 1);
  EXPECT_EQ(region->GetField("s").AsString(), "two");
  // The line that ended the region is read as the next object, with its row.
  TGIS_Shape* point = layer->GetShape(3);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetField("s").AsString(), "three");
  EXPECT_DOUBLE_EQ(layer->Extent().XMax, 7);
  EXPECT_DOUBLE_EQ(layer->Extent().YMax, 8);
}

TEST(MifLayer, RingsKeepEveryVertexTheFileGives) {
  // A ring whose closing vertex is repeated, one that passes through its
  // first vertex again, and an open ring (closed by the reader, as GDAL
  // does): each vertex of the file stays, as GDAL reads them.
  TTempDir dir("mif-rings");
  dir.Write("r.mif", "Version 300\nDelimiter \",\"\nColumns 1\n  n Integer\nData\n\n"
                     "Region 1\n  5\n0 0\n4 0\n4 4\n0 0\n0 0\n"
                     "Region 1\n  7\n0 0\n2 0\n2 2\n0 0\n-2 2\n-2 0\n0 0\n"
                     "Region 2\n  3\n0 0\n1 0\n1 1\n  4\n5 5\n6 5\n6 6\n6 6\n");
  dir.Write("r.mid", "1\n2\n3\n");
  auto layer = OpenMif(dir / "r.mif");
  const std::vector<std::string> expected = {"0 0,4 0,4 4,0 0,0 0",
                                             "0 0,2 0,2 2,0 0,-2 2,-2 0,0 0",
                                             "0 0,1 0,1 1,0 0|5 5,6 5,6 6,6 6,5 5"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    TGIS_Shape* shape = layer->GetShape(std::int32_t(i) + 1);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(MifPartsText(*shape), expected[i]) << i;
  }
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    EXPECT_EQ(CompareWithDump(*layer, fmttest::GdalDump(dir / "r.mif"), 0), 3);
  }
}

TEST(MifLayer, DoubledQuotesInARowAreOneQuote) {
  // GDAL writes a quote inside a quoted value as two quotes.
  TTempDir dir("mif-quotes");
  dir.Write("q.mif", "Version 300\nDelimiter \",\"\nColumns 2\n  name Char(254)\n  n Integer\n"
                     "Data\n\nPoint 1 2\nPoint 3 4\n");
  dir.Write("q.mid", "\"say \"\"hi\"\" now\",5\n\"\"\"\"\"\",6\n");
  auto layer = OpenMif(dir / "q.mif");
  ASSERT_NE(layer->GetShape(1), nullptr);
  EXPECT_EQ(layer->GetShape(1)->GetField("name").AsString(), "say \"hi\" now");
  EXPECT_EQ(layer->GetShape(1)->GetField("n").AsInteger(), 5);
  EXPECT_EQ(layer->GetShape(2)->GetField("name").AsString(), "\"\"");
  EXPECT_EQ(layer->GetShape(2)->GetField("n").AsInteger(), 6);
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    const std::string dump = fmttest::GdalDump(dir / "q.mif");
    EXPECT_NE(dump.find("\tsay \"hi\" now\t5"), std::string::npos) << dump;
  }
}

TEST(MifLayer, LineBreaksAndBackslashesInTextAsGdalWritesAndReadsThem) {
  // A break is written as itself inside the quotes and a backslash as it
  // stands, as GDAL reads them back; GDAL's own files (a break as "\n", a
  // backslash as it stands) read as GDAL reads them; the rows of our older
  // writer (a break as \n, a backslash before n or \ doubled) still read
  // as they were written.
  TTempDir dir("mif-breaks");
  const std::vector<std::string> texts = {"line1\nline2", "a\r\nb", "C:\\new\\x",
                                          "two\\\\slashes", "", "last\n"};
  const std::vector<std::string> read = {"line1\nline2", "a\nb", "C:\\new\\x",
                                         "two\\\\slashes", "", "last\n"};
  TGIS_LayerVector source;
  source.Open();
  source.AddField("T", gisFieldTypeString, 40, 0);
  source.AddField("N", gisFieldTypeNumber, 5, 0);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
    p->Lock(2);
    p->AddPoint({double(i), 0});
    p->Unlock();
    p->SetField("T", texts[i]);
    p->SetField("N", int(i) + 1);
  }
  TGIS_LayerMIF out;
  out.SetPath(dir / "b.mif");
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  const std::string mid = TTempDir::Read(dir / "b.mid");
  EXPECT_NE(mid.find("\"line1\r\nline2\",1\r\n\"a\r\nb\",2\r\n\"C:\\new\\x\",3\r\n"
                     "\"two\\\\slashes\",4\r\n"),
            std::string::npos)
      << mid;
  auto back = OpenMif(dir / "b.mif");
  ASSERT_EQ(back->GetLastUid(), int(texts.size()));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TGIS_Shape* s = back->GetShape(int(i) + 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(VarToStr(s->GetField("T")), read[i]) << i;
    EXPECT_EQ(s->GetField("N").AsInteger(), int(i) + 1) << i;
  }
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  if (gdal) {
    EXPECT_EQ(GdalTexts(dir / "b.mif", "T"), read);
  }

  // GDAL's file of the same texts and of a Windows path.
  if (gdal) {
    std::string csv = "WKT,N,T\n";
    std::vector<std::string> gdalTexts = texts;
    gdalTexts.push_back("C:\\photos\\north\\img.jpg");
    for (std::size_t i = 0; i < gdalTexts.size(); ++i)
      csv += "\"POINT (" + IntToStr(int(i)) + " 0)\"," + IntToStr(int(i) + 1) + ",\"" +
             gdalTexts[i] + "\"\n";
    dir.Write("g.csv", csv);
    sktest::RunTool("ogr2ogr -f 'MapInfo File' -dsco FORMAT=MIF '" + (dir / "g.mif") + "' '" +
                    (dir / "g.csv") + "' 2>&1");
    const std::vector<std::string> expected = GdalTexts(dir / "g.mif", "T");
    ASSERT_EQ(expected.size(), gdalTexts.size());
    EXPECT_EQ(expected.back(), "C:\\photos\\north\\img.jpg");
    auto g = OpenMif(dir / "g.mif");
    ASSERT_EQ(g->GetLastUid(), int(gdalTexts.size()));
    for (std::size_t i = 0; i < gdalTexts.size(); ++i)
      EXPECT_EQ(VarToStr(g->GetShape(int(i) + 1)->GetField("T")), expected[i]) << i;
  }

  // Our older writer's pair: escapes read as they were meant.
  dir.Write("old.mif", "Version 300\r\nCharset \"UTF-8\"\r\nDelimiter \",\"\r\n"
                       "CoordSys NonEarth Units \"m\" Bounds (0, 0) (5, 0)\r\nColumns 2\r\n"
                       " T Char(40)\r\n N Decimal (5,0)\r\nData\r\n\r\n"
                       "Point 0 0\r\nPoint 1 0\r\nPoint 2 0\r\nPoint 3 0\r\n");
  dir.Write("old.mid", "\"line1\\nline2\",1\r\n\"C:\\\\new\\x\",2\r\n\"two\\\\\\\\slashes\",3\r\n"
                       "\"C:\\photos\",4\r\n");
  auto old = OpenMif(dir / "old.mif");
  ASSERT_EQ(old->GetLastUid(), 4);
  const std::vector<std::string> oldTexts = {"line1\nline2", "C:\\new\\x", "two\\\\slashes",
                                             "C:\\photos"};
  for (std::size_t i = 0; i < oldTexts.size(); ++i)
    EXPECT_EQ(VarToStr(old->GetShape(int(i) + 1)->GetField("T")), oldTexts[i]) << i;

  // Raw breaks inside quotes, as GDAL reads them: every later row stays with its shape.
  dir.Write("raw.mif", "Version 300\nDelimiter \",\"\nColumns 2\n  t Char(40)\n  n Integer\n"
                       "Data\n\nPoint 1 2\nPoint 3 4\nPoint 5 6\n");
  dir.Write("raw.mid", "\"first\r\nsecond\n\"\"third\"\"\",1\r\n\"x\",2\r\n\"y\",3\r\n");
  auto raw = OpenMif(dir / "raw.mif");
  ASSERT_NE(raw->GetShape(3), nullptr);
  EXPECT_EQ(raw->GetShape(1)->GetField("t").AsString(), "first\nsecond\n\"third\"");
  for (int uid = 1; uid <= 3; ++uid)
    EXPECT_EQ(raw->GetShape(uid)->GetField("n").AsInteger(), uid);
  EXPECT_EQ(raw->GetShape(3)->GetField("t").AsString(), "y");
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) {
    const std::string dump = fmttest::GdalDump(dir / "raw.mif");
    EXPECT_NE(dump.find("\ty\t3"), std::string::npos) << dump;
  }
}

TEST(MifLayer, TextColumnsHoldAtMost254BytesAndLongerTextFailsTheSave) {
  TTempDir dir("mif-char");
  TGIS_LayerVector source;
  source.Open();
  source.AddField("T", gisFieldTypeString, 464, 0);
  TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
  p->Lock(2);
  p->AddPoint({1, 2});
  p->Unlock();
  p->SetField("T", std::string(254, 'x'));
  TGIS_LayerMIF out;
  out.SetPath(dir / "c.mif");
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  EXPECT_NE(TTempDir::Read(dir / "c.mif").find("\r\n  T Char(254)\r\n"), std::string::npos);
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) {
    EXPECT_EQ(GdalTexts(dir / "c.mif", "T"), std::vector<std::string>{std::string(254, 'x')});
  }

  // One byte more (a two-byte character at the end): the save fails naming
  // the value, and the old pair stays.
  const std::string mif = TTempDir::Read(dir / "c.mif"), mid = TTempDir::Read(dir / "c.mid");
  const std::string tooLong = std::string(253, 'x') + "é";
  p->SetField("T", tooLong);
  TGIS_LayerMIF again;
  again.SetPath(dir / "c.mif");
  const std::string message = MessageOf(
      [&] { again.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false); });
  EXPECT_NE(message.find("T = \"" + tooLong + "\" (longer than 254 bytes)"), std::string::npos)
      << message;
  EXPECT_EQ(TTempDir::Read(dir / "c.mif"), mif);
  EXPECT_EQ(TTempDir::Read(dir / "c.mid"), mid);
}

TEST(MifLayer, WritesTheHeaderAndRowsGdalReads) {
  TTempDir dir("mif-write");
  TGIS_LayerVector source;
  source.Open();
  source.AddField("A", gisFieldTypeString, 10, 0);
  source.AddField("B", gisFieldTypeNumber, 10, 2);
  source.AddField("C", gisFieldTypeNumber, 10, 2);
  source.AddField("D", gisFieldTypeDate, 8, 0);
  source.AddField("E", gisFieldTypeFloat, 20, 5);
  source.DeleteField("B");
  TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
  p->Lock(2);
  p->AddPoint({1.5, -2});
  p->Unlock();
  p->SetField("A", "say \"hi\"");
  p->SetField("C", 3.14159);
  p->SetField("D", Variant::FromDate(EncodeDate(2020, 2, 29)));
  p->SetField("E", 0.1);
  TGIS_Shape* poly = source.CreateShape(gisShapeTypePolygon);
  poly->Lock(2);
  poly->AddPart();
  for (TGIS_Point q : {TGIS_Point{0, 0}, TGIS_Point{0, 10}, TGIS_Point{10, 10}, TGIS_Point{0, 0}})
    poly->AddPoint(q);
  poly->Unlock();
  TGIS_Shape* multi = source.CreateShape(gisShapeTypeMultiPoint);
  multi->Lock(2);
  multi->AddPoint({5, 5});
  multi->AddPoint({6, 6});
  multi->Unlock();

  TGIS_LayerMIF out;
  out.SetPath(dir / "w.mif");
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  const std::string mif = TTempDir::Read(dir / "w.mif");
  // Written in the layer's code page (the system's, UTF-8), and saying so.
  EXPECT_EQ(mif.rfind("Version 300\r\nCharset \"UTF-8\"\r\nDelimiter \",\"\r\nCoordSys", 0), 0u);
  EXPECT_NE(mif.find("CoordSys NonEarth Units \"m\" Bounds (0, -2) (10, 10)\r\n"),
            std::string::npos);
  EXPECT_NE(mif.find("Columns 4\r\n  A Char(10)\r\n  C Decimal (10,2)\r\n  D Date\r\n  E Float\r\n"
                     "Data\r\n\r\nPoint 1.5 -2\r\n"),
            std::string::npos);
  EXPECT_NE(mif.find("Region 1\r\n4\r\n0 0\r\n"), std::string::npos);
  EXPECT_NE(mif.find("Multipoint 2\r\n5 5\r\n6 6\r\n"), std::string::npos);
  EXPECT_EQ(TTempDir::Read(dir / "w.mid"),
            "\"say \"\"hi\"\"\",3.14159,\"20200229\",0.1\r\n\"\",,,\r\n\"\",,,\r\n");

  // Read back here and by GDAL.
  auto back = OpenMif(dir / "w.mif");
  EXPECT_EQ(back->GetShape(1)->GetField("A").AsString(), "say \"hi\"");
  EXPECT_EQ(back->GetShape(3)->ShapeType(), gisShapeTypeMultiPoint);
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    const std::string gdal = fmttest::GdalDump(dir / "w.mif");
    EXPECT_NE(gdal.find("say \"hi\"\t3.14\t2020/02/29\t0.1"), std::string::npos) << gdal;
    // GDAL shows C at its column's two decimals; the number it holds is the
    // one written, more decimals than the column declares kept.
    const std::string held = sktest::RunTool(
        "/usr/bin/python3 -c \"import sys\nfrom osgeo import ogr\n"
        "ds = ogr.Open(sys.argv[1])\nf = ds.GetLayer(0).GetNextFeature()\n"
        "print(repr(f.GetFieldAsDouble('C')))\" '" + dir / "w.mif" + "'");
    EXPECT_EQ(held, "3.14159\n");
    EXPECT_EQ(back->GetShape(1)->GetField("C").AsDouble(), 3.14159);
    // The rest as GDAL shows it.
    back->GetShape(1)->SetField("C", 3.14);
    EXPECT_EQ(CompareWithDump(*back, gdal, 0), 3);
  }
}

TEST(MifLayer, SavingKeepsBackupsAndBuildRefusesExistingFiles) {
  TTempDir dir("mif-save");
  CopyFixture("mif/mixed", MIF_SET, dir, "roads");
  const std::string before = TTempDir::Read(dir / "roads.mif");
  auto layer = OpenMif(dir / "roads.mif");
  layer->GetShape(1)->MakeEditable()->SetField("name", "changed");
  layer->SaveData();
  EXPECT_EQ(TTempDir::Read(dir / "roads.~mif"), before);
  EXPECT_TRUE(FileExists(dir / "roads.~mid"));
  EXPECT_EQ(OpenMif(dir / "roads.mif")->GetShape(1)->GetField("name").AsString(), "changed");
  TGIS_LayerMIF fresh;
  EXPECT_EQ(MessageOf([&] { fresh.Build(dir / "roads.mif", GisExtent(0, 0, 1, 1)); }).substr(0, 4),
            "0033");
  TGIS_LayerMIF empty;
  empty.Build(dir / "new.mif", GisExtent(0, 0, 1, 1));
  EXPECT_NE(TTempDir::Read(dir / "new.mif").find("Columns 0\r\nData\r\n"), std::string::npos);
}

TEST(MifLayer, DamagedFilesRaiseAStructureErrorAndTheFactoryOpensMif) {
  const std::string message = MessageOf([] { OpenMif(DataFile("mif/damaged.mif")); });
  EXPECT_EQ(message.substr(0, 4), "") << "a region cut short keeps what it read";
  auto layer = OpenMif(DataFile("mif/damaged.mif"));
  EXPECT_EQ(layer->ShapeCount(), 1);
  TTempDir dir("mif-bad");
  dir.Write("b.mif", "Version 300\nColumns 1\n  a Decimal(x,2)\nData\n");
  EXPECT_EQ(MessageOf([&] { OpenMif(dir / "b.mif"); }).substr(0, 4), "0090");

  GisFormatsRegisterLayers();
  auto made = GisCreateLayer("m", DataFile("mif/mixed.MIF"));
  EXPECT_NE(dynamic_cast<TGIS_LayerMIF*>(made.get()), nullptr);
}

TEST(MifLayer, IntegerColumnsKeepEveryValueThroughADbaseTable) {
  // The widths hold the widest value of each type with its sign; a value
  // that does not fit a column is refused, never written as nines.
  TTempDir dir("mif-integers");
  dir.Write("i.mif", "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\nColumns 2\n"
                     "  small Smallint\n  big Integer\nData\n\nPoint 1 2\nPoint 3 4\n");
  dir.Write("i.mid", "-32768,-2147483648\n32767,2147483647\n");
  auto layer = OpenMif(dir / "i.mif");
  EXPECT_EQ(layer->GetFieldInfo(0)->Width, 6);
  EXPECT_EQ(layer->GetFieldInfo(1)->Width, 11);
  TGIS_LayerSHP shp;
  shp.SetPath(dir / "i.shp");
  shp.ImportLayer(layer.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  TGIS_LayerSHP back;
  back.SetPath(dir / "i.shp");
  back.Open();
  EXPECT_EQ(back.GetShape(1)->GetField("small").AsInt64(), -32768);
  EXPECT_EQ(back.GetShape(1)->GetField("big").AsInt64(), -2147483648LL);
  EXPECT_EQ(back.GetShape(2)->GetField("small").AsInt64(), 32767);
  EXPECT_EQ(back.GetShape(2)->GetField("big").AsInt64(), 2147483647);
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    EXPECT_NE(fmttest::GdalDump(dir / "i.shp").find("\t-32768\t-2147483648"), std::string::npos);
  }

  // A narrower column than its values: the export is refused, and the old
  // files stay as they were.
  layer->GetShape(2)->MakeEditable()->SetField("small", 1234567);
  const std::string before = TTempDir::Read(dir / "i.dbf");
  EXPECT_NE(MessageOf([&] {
              shp.ImportLayer(layer.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
            }).find("0110"),
            std::string::npos);
  EXPECT_EQ(TTempDir::Read(dir / "i.dbf"), before);
}

namespace {

/// The lines of a ".mif" header up to "Data" that say where and what the
/// pair is: its Version, its CoordSys and its Columns block.
std::string PlaceAndColumns(const std::string& mif) {
  std::string out;
  bool columns = false;
  for (const std::string& raw : fmttest::Split(mif.substr(0, mif.find("\nData")), '\n')) {
    const std::string line = raw.substr(0, raw.find_last_not_of('\r') + 1);
    const std::string key = UpperCase(line.substr(0, line.find(' ')));
    if (key == "COLUMNS") columns = true;
    if (key == "VERSION" || key == "COORDSYS" || columns) out += line + "\n";
  }
  return out;
}

/// What `ogrinfo -so` says of a layer's coordinate system.
std::string OgrSrs(const std::string& path) {
  const std::string info = sktest::RunTool("ogrinfo -so -al '" + path + "'");
  const std::size_t from = info.find("Layer SRS WKT:"), to = info.find("Data axis", from);
  return from == std::string::npos ? std::string() : info.substr(from, to - from);
}

} // namespace

// A save over a pair that ogr2ogr wrote keeps its CoordSys (geographic and
// projected), its Version and its Integer and SmallInt columns, where the
// values still fit them: OGR reads the same system and every value as
// before but the one edited. A save with nothing to write (no edit, or
// every edit undone) leaves the pair as it was, byte for byte.
TEST(MifLayer, ASaveOverAPairKeepsItsCoordinateSystemVersionAndColumnTypes) {
  if (!sktest::OracleAvailable(fmttest::HaveGdal() && sktest::HasTool("ogr2ogr"), "GDAL", "gdal-bin"))
    return;
  GisFormatsRegisterLayers();
  TTempDir dir("mif-coordsys");
  dir.Write("src.csv", "WKT,name,count,small,ratio\n"
                       "\"POINT (10.5 59.9)\",Oslo,697010,12,0.5\n"
                       "\"POINT (18.07 59.33)\",Stockholm,975551,-7,1.25\n"
                       "\"LINESTRING (12.5 55.7,13.4 52.5)\",Road,2147483647,32767,3.75\n");
  const struct {
    const char* Name;
    const char* Srs; // ogr2ogr's options
    bool Version450; // the header then says Version 450 and "small" is a SmallInt
  } pairs[] = {
      {"geographic WGS 84", "-a_srs EPSG:4326", false},
      {"UTM zone 32N, Version 450, a SmallInt", "-s_srs EPSG:4326 -t_srs EPSG:32632", true},
      {"Lambert conformal conic", "-s_srs EPSG:4326 -t_srs EPSG:2154", false},
      {"Transverse Mercator on ED50", "-s_srs EPSG:4326 -t_srs EPSG:23032", true},
  };
  const struct {
    const char* Name;
    std::function<void(TGIS_LayerVector&)> Edit;
    int Field = -1; // the field edited in the first row (-1: none left)
    const char* Value = "";
    bool Widened = false; // the whole column becomes a Decimal one
  } edits[] = {
      {"no edit", [](TGIS_LayerVector&) {}},
      {"an edit undone",
       [](TGIS_LayerVector& l) {
         l.GetShape(1)->MakeEditable()->SetField("count", 1);
         l.DeleteShape(2);
         l.RevertAll();
       }},
      {"a number edited", [](TGIS_LayerVector& l) { l.GetShape(1)->MakeEditable()->SetField("count", 697011); },
       1, "697011"},
      {"a whole number past the column's range",
       [](TGIS_LayerVector& l) { l.GetShape(1)->MakeEditable()->SetField("small", 3000000000.0); }, 2,
       "3000000000", true},
  };
  int n = 0;
  for (const auto& pair : pairs)
    for (const auto& edit : edits) {
      SCOPED_TRACE(std::string(pair.Name) + ", " + edit.Name);
      const std::string stem = "p" + IntToStr(++n), path = dir / (stem + ".mif");
      sktest::RunTool("ogr2ogr -f 'MapInfo File' '" + path + "' '" + dir / "src.csv" + "' " + pair.Srs +
                      " -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES");
      std::string mif = TTempDir::Read(path);
      ASSERT_NE(mif.find("CoordSys Earth Projection"), std::string::npos) << mif;
      if (pair.Version450) {
        mif.replace(mif.find("Version 300"), 11, "Version 450");
        mif.replace(mif.find("  small Integer"), 15, "  small SmallInt");
        dir.Write(stem + ".mif", mif);
      }
      const std::string mid = TTempDir::Read(dir / (stem + ".mid"));
      const std::string srs = OgrSrs(path), dump = fmttest::GdalDump(path);
      ASSERT_NE(srs.find("GEOGCRS"), std::string::npos) << srs;
      // read through the factory, values kept to compare
      auto made = GisCreateLayer("m", path);
      auto* layer = dynamic_cast<TGIS_LayerMIF*>(made.get());
      ASSERT_NE(layer, nullptr);
      layer->Open();
      std::vector<std::vector<std::string>> values;
      for (std::int32_t uid = 1; uid <= 3; ++uid) {
        values.emplace_back();
        for (int f = 0; f < layer->FieldCount(); ++f)
          values.back().push_back(layer->GetShape(uid)->GetField(layer->GetFieldInfo(f)->NewName).AsString());
      }
      edit.Edit(*layer);
      layer->SaveData();
      if (edit.Field < 0) {
        EXPECT_EQ(TTempDir::Read(path), mif);
        EXPECT_EQ(TTempDir::Read(dir / (stem + ".mid")), mid);
        continue;
      }
      // the header's place and columns as they were, a column widened
      // where a value no longer fits its type
      std::string header = PlaceAndColumns(mif);
      if (edit.Widened)
        header.replace(header.find("  small "), header.find('\n', header.find("  small ")) - header.find("  small "),
                       pair.Version450 ? "  small Decimal (6,0)" : "  small Decimal (11,0)");
      EXPECT_EQ(PlaceAndColumns(TTempDir::Read(path)), header);
      EXPECT_EQ(OgrSrs(path), srs);
      // every value as before but the one edited, as OGR and ours read them
      std::vector<std::string> lines = fmttest::Split(dump, '\n');
      std::vector<std::string> cells = fmttest::Split(lines[0], '\t');
      cells[std::size_t(edit.Field) + 1] = edit.Value;
      lines[0] = cells[0];
      for (std::size_t k = 1; k < cells.size(); ++k)
        lines[0] += "\t" + cells[k];
      std::string expected;
      for (std::size_t k = 0; k < lines.size(); ++k)
        expected += lines[k] + (k + 1 < lines.size() ? "\n" : "");
      EXPECT_EQ(fmttest::GdalDump(path), expected);
      values[0][std::size_t(edit.Field)] = edit.Value;
      auto back = GisCreateLayer("b", path);
      auto* read = dynamic_cast<TGIS_LayerMIF*>(back.get());
      ASSERT_NE(read, nullptr);
      read->Open();
      for (std::int32_t uid = 1; uid <= 3; ++uid)
        for (int f = 0; f < read->FieldCount(); ++f)
          EXPECT_EQ(read->GetShape(uid)->GetField(read->GetFieldInfo(f)->NewName).AsString(),
                    values[std::size_t(uid - 1)][std::size_t(f)])
              << "shape " << uid << ", field " << f;
    }
}

// A NonEarth pair keeps its clause while its shapes stay inside its bounds;
// a shape moved past them widens the bounds, the units kept.
TEST(MifLayer, ANonEarthPairKeepsItsUnitsAndTakesBoundsThatHoldItsShapes) {
  TTempDir dir("mif-nonearth");
  const std::string clause = "CoordSys NonEarth Units \"ft\" Bounds (-1000, -1000) (1000, 1000)";
  dir.Write("n.mif", "Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n" + clause +
                         "\r\nColumns 1\r\n  id Integer\r\nData\r\n\r\nPoint 1 1\r\nPoint 2 2\r\n");
  dir.Write("n.mid", "1\r\n2\r\n");
  struct TCase {
    const char* Name;
    TGIS_Point Moved;
    std::string Clause;
  } cases[] = {
      {"inside", {500, 1}, clause},
      {"past the bounds", {5000, 2}, "CoordSys NonEarth Units \"ft\" Bounds (1, 1) (5000, 2)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto layer = OpenMif(dir / "n.mif");
    TGIS_Shape* s = layer->GetShape(2)->MakeEditable();
    s->Lock(2);
    s->Reset();
    s->AddPart();
    s->AddPoint(c.Moved);
    s->Unlock();
    layer->SaveData();
    const std::string mif = TTempDir::Read(dir / "n.mif");
    EXPECT_NE(mif.find("\r\n" + c.Clause + "\r\n"), std::string::npos) << mif.substr(0, 200);
    EXPECT_NE(mif.find("  id Integer\r\n"), std::string::npos) << mif;
  }
}

// A new pair names the coordinate system of the layer written, where
// MapInfo's words can say it: each pair ogr2ogr wrote in a system, read
// through the factory, takes that system (projection, datum, units) and an
// export of it reads back in ours as the same system and in OGR as the
// system OGR read from the source. A layer given its system in code is
// written as OGR's pair of that system; a system MapInfo cannot say
// (Robinson here) stays NonEarth in metres, read back without one.
TEST(MifLayer, AnExportNamesTheCoordinateSystemOfTheLayerWritten) {
  if (!sktest::OracleAvailable(fmttest::HaveGdal() && sktest::HasTool("ogr2ogr"), "GDAL", "gdal-bin"))
    return;
  GisFormatsRegisterLayers();
  TTempDir dir("mif-export-coordsys");
  dir.Write("src.csv", "WKT,name\n\"POINT (10.5 59.9)\",Oslo\n\"POINT (-2.5 51.4)\",Bristol\n");
  const struct {
    const char* Name;
    const char* Srs;  // ogr2ogr's target system
    const char* Code; // our projection read ('' none)
    const char* Datum;
    TGIS_UnitsType Units;
  } pairs[] = {
      {"longitude and latitude, WGS 84", "EPSG:4326", "", "", gisUnitsDegreeDecimal},
      {"longitude and latitude, ED50", "EPSG:4230", "GED", "EUR-M", gisUnitsDegreeDecimal},
      {"longitude and latitude, NAD27", "EPSG:4267", "GED", "NAS-C", gisUnitsDegreeDecimal},
      {"longitude and latitude, NAD83", "EPSG:4269", "GED", "NAR-C", gisUnitsDegreeDecimal},
      {"UTM 32N", "EPSG:32632", "TMR", "WGE", gisUnitsMeter},
      {"UTM 33S", "EPSG:32733", "TMR", "WGE", gisUnitsMeter},
      {"UTM 32N in kilometres", "'+proj=utm +zone=32 +datum=WGS84 +units=km'", "TMR", "WGE",
       gisUnitsKilometer},
      {"ED50 / UTM 32N", "EPSG:23032", "TMR", "EUR-M", gisUnitsMeter},
      {"British National Grid", "EPSG:27700", "TMR", "OGB-M", gisUnitsMeter},
      {"Lambert conformal conic, NAD83",
       "'+proj=lcc +lat_1=33 +lat_2=45 +lat_0=39 +lon_0=-96 +x_0=100000 +y_0=200000 +datum=NAD83 "
       "+units=m'",
       "LAM", "NAR-C", gisUnitsMeter},
      {"Mercator", "EPSG:3395", "MER", "WGE", gisUnitsMeter},
  };
  std::map<std::string, std::string> srsOf; // OGR's reading of each source, by its system
  int n = 0;
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.Name);
    const std::string src = dir / ("s" + IntToStr(++n) + ".mif"), out = dir / ("e" + IntToStr(n) + ".mif");
    sktest::RunTool("ogr2ogr -f 'MapInfo File' '" + src + "' '" + dir / "src.csv" + "' -s_srs EPSG:4326 -t_srs " +
                    pair.Srs + " -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO");
    const std::string srs = OgrSrs(src);
    ASSERT_NE(srs.find("GEOGCRS"), std::string::npos) << srs;
    srsOf[pair.Srs] = srs;
    auto made = GisCreateLayer("s", src);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(made.get());
    ASSERT_NE(layer, nullptr);
    layer->Open();
    const TGIS_ProjectionAbstract* read = layer->Projection();
    ASSERT_EQ(read == nullptr ? std::string() : read->GetCode(), pair.Code);
    if (read != nullptr) {
      EXPECT_EQ(read->Datum()->Code, pair.Datum);
    }
    EXPECT_EQ(layer->Units().Type(), pair.Units);
    TGIS_LayerMIF exported;
    exported.SetPath(out);
    exported.ImportLayer(layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    EXPECT_EQ(OgrSrs(out), srs) << TTempDir::Read(out).substr(0, 200);
    // ours reads the export as the source
    auto back = OpenMif(out);
    const TGIS_ProjectionAbstract* again = back->Projection();
    ASSERT_EQ(again == nullptr, read == nullptr);
    EXPECT_EQ(back->Units().Type(), pair.Units);
    if (read == nullptr) continue;
    EXPECT_EQ(again->GetCode(), read->GetCode());
    EXPECT_EQ(again->Datum()->Code, read->Datum()->Code);
    const TGIS_ProjectionSetUp a = read->Parameters(), b = again->Parameters();
    for (const auto& [x, y] : {std::pair{a.CentralMeridian, b.CentralMeridian}, {a.OriginLatitude, b.OriginLatitude},
                               {a.StandardParallel1, b.StandardParallel1},
                               {a.StandardParallel2, b.StandardParallel2}, {a.ScaleFactor, b.ScaleFactor},
                               {a.FalseEasting, b.FalseEasting}, {a.FalseNorthing, b.FalseNorthing}})
      EXPECT_NEAR(x, y, 1e-12 * std::max(1.0, std::fabs(x)));
  }

  // systems given in code: a UTM zone, no projection in degrees, and one
  // MapInfo cannot say
  auto utm = GisProjectionList().FindProjection("UTM")->Create();
  utm->SetDatum(GisDatumList().FindDatum("WGE"));
  TGIS_ProjectionSetUp zone = utm->Parameters();
  zone.Zone = -33;
  utm->SetUp(zone);
  auto robinson = GisProjectionList().FindProjection("ROB")->Create();
  const struct {
    const char* Name;
    const TGIS_ProjectionAbstract* Projection;
    TGIS_UnitsType Units;
    const char* Srs; // the source system whose OGR reading the export's must be ('': NonEarth)
  } given[] = {
      {"UTM zone 33 south", utm.get(), gisUnitsMeter, "EPSG:32733"},
      {"degrees", nullptr, gisUnitsDegreeDecimal, "EPSG:4326"},
      {"Robinson", robinson.get(), gisUnitsMeter, ""},
      {"metres, no projection", nullptr, gisUnitsMeter, ""},
  };
  for (const auto& g : given) {
    SCOPED_TRACE(g.Name);
    TGIS_LayerVector source;
    source.Open();
    source.SetProjection(g.Projection);
    source.Units().SetType(g.Units);
    source.AddField("name", gisFieldTypeString, 10, 0);
    TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
    p->Lock(2);
    p->AddPoint({500000, 4000000});
    p->Unlock();
    const std::string out = dir / ("g" + IntToStr(++n) + ".mif");
    TGIS_LayerMIF exported;
    exported.SetPath(out);
    exported.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    const std::string mif = TTempDir::Read(out), srs = OgrSrs(out);
    auto back = OpenMif(out);
    if (*g.Srs == 0) {
      EXPECT_NE(mif.find("\r\nCoordSys NonEarth Units \"m\" Bounds ("), std::string::npos) << mif;
      EXPECT_NE(srs.find("ENGCRS"), std::string::npos) << srs;
      EXPECT_EQ(back->Projection(), nullptr);
      continue;
    }
    EXPECT_EQ(srs, srsOf.at(g.Srs)) << mif.substr(0, 200);
    EXPECT_EQ(back->Units().Type(), g.Units);
  }
}

// A narrow standard has no MapInfo Charset name, and OGR reads a pair that
// names one by its own name ("GB2312", "Shift_JIS", "TIS-620") as raw
// bytes: a pair exported in such a page is written in its Windows superset
// under that page's MapInfo name, and reads as typed in ours and in OGR,
// the superset's own characters too. (OGR knows no MapInfo name of a Thai
// page, MapInfo's own "WindowsThai" included: that pair is read back by
// ours only.)
TEST(MifLayer, AnExportInANarrowStandardNamesItsWindowsPageAsOgrReadsIt) {
  TTempDir dir("mif-narrow");
  const struct {
    int Page;
    const char* Charset;
    const char* Text;
    bool OgrReadsIt;
  } cases[] = {
      {20936, "WindowsSimpChinese", "北京 朱镕基", true},
      {100932, "WindowsJapanese", "髙橋～① 東京", true},
      {100874, "WindowsThai", "€ … ‘ก’", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Charset);
    TGIS_LayerVector source;
    source.Open();
    source.AddField("t", gisFieldTypeString, 40, 0);
    TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
    p->Lock(2);
    p->AddPoint({1, 2});
    p->Unlock();
    p->SetField("t", std::string(c.Text));
    const std::string path = dir / (IntToStr(c.Page) + ".mif");
    TGIS_LayerMIF out;
    out.SetPath(path);
    out.SetCodePage(c.Page);
    EXPECT_NO_THROW(out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false));
    const std::string mif = TTempDir::Read(path);
    EXPECT_NE(mif.find("\r\nCharset \"" + std::string(c.Charset) + "\"\r\n"), std::string::npos) << mif;
    auto back = OpenMif(path);
    ASSERT_EQ(back->GetLastUid(), 1);
    EXPECT_EQ(back->GetShape(1)->GetField("t").AsString(), c.Text);
    if (c.OgrReadsIt && sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
      const std::string dump = fmttest::GdalDump(path);
      EXPECT_NE(dump.find("\t" + std::string(c.Text)), std::string::npos) << dump;
    }
  }
}

// A pair whose Charset names a page its bytes are not in (UTF-8 Thai under
// "WindowsThai", as OGR leaves a pair it copied), read with nothing changed
// and saved, stays as it was: its bytes and its age.
TEST(MifLayer, AnUnchangedSaveOfAPairWhoseTextIsNotInItsNamedPageWritesNothing) {
  TTempDir dir("mif-thai");
  const std::string name = "\xe0\xb9\x80\xe0\xb8\x8a\xe0\xb8\xb5\xe0\xb8\xa2\xe0\xb8\x87"
                           "\xe0\xb9\x83\xe0\xb8\xab\xe0\xb8\xa1\xe0\xb9\x88"; // 27 bytes
  ASSERT_EQ(name.size(), 27u);
  const std::string mif = "Version 300\nCharset \"WindowsThai\"\nDelimiter \",\"\n"
                          "CoordSys Earth Projection 1, 104\nColumns 2\n  name Char(27)\n  n Integer\n"
                          "Data\n\nPoint 100.5 13.75\n    Symbol (35,0,12)\n"
                          "Point 98.98 18.79\n    Symbol (34,16711680,12)\n";
  const std::string mid = "\"" + name + "\",1\n\"\xe0\xb8\x81\xe0\xb8\xa3\",2\n";
  dir.Write("thai.mif", mif);
  dir.Write("thai.mid", mid);
  const std::string path = dir / "thai.mif", midPath = dir / "thai.mid";
  sktest::RunTool("touch -d '2001-02-03 04:05:06' '" + path + "' '" + midPath + "'");
  const double mifAge = FileAge(path), midAge = FileAge(midPath);
  GisFormatsRegisterLayers();
  auto made = GisCreateLayer("thai", path);
  ASSERT_NE(made, nullptr);
  auto* layer = dynamic_cast<TGIS_LayerMIF*>(made.get());
  ASSERT_NE(layer, nullptr);
  layer->Open();
  ASSERT_EQ(layer->GetLastUid(), 2);
  layer->SaveData();
  EXPECT_EQ(TTempDir::Read(path), mif);
  EXPECT_EQ(TTempDir::Read(midPath), mid);
  EXPECT_EQ(FileAge(path), mifAge);
  EXPECT_EQ(FileAge(midPath), midAge);
  // A number edited: the text column keeps its width, every object and
  // the other row their bytes.
  layer->GetShape(2)->MakeEditable()->SetField("n", 3);
  layer->SaveData();
  const std::string saved = TTempDir::Read(path);
  EXPECT_NE(saved.find("\n  name Char(27)\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.substr(saved.find("Point 100.5")), mif.substr(mif.find("Point 100.5")));
  EXPECT_EQ(TTempDir::Read(midPath), "\"" + name + "\",1\r\n\"\xe0\xb8\x81\xe0\xb8\xa3\",3\r\n");
}

namespace {

/// The objects of a ".mif" after its Data line, each as its lines stand
/// (its clauses with it, up to the next object).
std::vector<std::string> MifObjects(const std::string& mif) {
  static const char* const kinds[] = {"point", "line",   "pline", "region", "multipoint",
                                      "text",  "arc",    "none",  "rect",   "collection"};
  std::vector<std::string> out;
  std::size_t at = mif.find("\nData");
  if (at == std::string::npos) return out;
  at = mif.find('\n', at + 1) + 1;
  bool open = false;
  while (at < mif.size()) {
    const std::size_t end = std::min(mif.find('\n', at), mif.size() - 1) + 1;
    const std::string line = mif.substr(at, end - at);
    const std::size_t word = line.find_first_of(" \t\r\n");
    const std::string first = LowerCase(line.substr(0, word));
    if (std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return first == k; })) {
      out.push_back(line);
      open = true;
    } else if (open) {
      out.back() += line;
    }
    at = end;
  }
  return out;
}

/// OGR's style string and name of each feature (live).
std::string OgrStyles(const std::string& path) {
  return sktest::RunTool("/usr/bin/python3 -c \"import sys\nfrom osgeo import ogr\nds = ogr.Open(sys.argv[1])\n"
                         "for f in ds.GetLayer(0): print(f.GetStyleString(), f.GetField('name'))\" '" +
                         path + "'");
}

} // namespace

// A save over a pair writes each object whose geometry it did not change
// as the file held it, its style clauses (Symbol, Pen, Brush, Smooth, Font)
// with it, whatever value of its row changed; an object whose geometry
// changed keeps its clauses after the new geometry, but a region's Center.
TEST(MifLayer, ASaveOverAPairKeepsEveryObjectItDidNotChangeAndEveryStyle) {
  if (!sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) return;
  GisFormatsRegisterLayers();
  TTempDir dir("mif-style");
  // as OGR and MapInfo write them: line ends of one byte, clauses indented
  const std::string mif =
      "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nCoordSys Earth Projection 1, 104\n"
      "Columns 2\n  name Char(10)\n  n Integer\nData\n\n"
      "Point 10.5 59.5\n    Symbol (35,0,12)\n"
      "Line 10 59 11 60\n    Pen (1,2,0)\n"
      "Pline 3\n10 59\n10.5 59.5\n11 59\n    Pen (2,2,255)\n    Smooth\n"
      "Region  1\n  4\n10 59\n11 59\n11 60\n10 59\n    Pen (1,2,0)\n    Brush (2,16777215,0)\n"
      "    Center 10.6 59.3\n"
      "Text\n    \"label\"\n    10 59 11 60\n    Font (\"Arial\",0,0,0)\n"
      "Point 11.5 60.5\n    Symbol (34,16711680,18)\n";
  const std::string mid = "\"point\",1\n\"line\",2\n\"pline\",3\n\"region\",4\n\"text\",5\n\"last\",6\n";
  const std::vector<std::string> objects = MifObjects(mif);
  ASSERT_EQ(objects.size(), 6u);
  const struct {
    const char* Name;
    std::int32_t Uid; // of the shape edited
    int Object;       // its place among the objects
    bool Moved;       // its geometry edited, else its value
    const char* Clauses; // the clauses after its new geometry
  } cases[] = {
      {"point with Symbol", 1, 0, false, ""},
      {"line with Pen", 2, 1, false, ""},
      {"polyline with Pen and Smooth", 3, 2, false, ""},
      {"region with Pen and Brush", 4, 3, false, ""},
      {"text with Font, the point after it edited", 5, 5, false, ""},
      {"point with Symbol moved", 1, 0, true, "    Symbol (35,0,12)\n"},
      {"line with Pen moved", 2, 1, true, "    Pen (1,2,0)\n"},
      {"region with Pen and Brush moved", 4, 3, true, "    Pen (1,2,0)\n    Brush (2,16777215,0)\n"},
  };
  dir.Write("before.mif", mif);
  dir.Write("before.mid", mid);
  const std::string styles = OgrStyles(dir / "before.mif");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string stem = "s" + IntToStr(++n), path = dir / (stem + ".mif");
    dir.Write(stem + ".mif", mif);
    dir.Write(stem + ".mid", mid);
    auto made = GisCreateLayer("s", path);
    auto* layer = dynamic_cast<TGIS_LayerMIF*>(made.get());
    ASSERT_NE(layer, nullptr);
    layer->Open();
    TGIS_Shape* shape = layer->GetShape(c.Uid)->MakeEditable();
    if (c.Moved) {
      const TGIS_Point p = shape->GetPoint(0, 0);
      if (shape->ShapeType() == gisShapeTypePoint) { // a point is moved by making it anew
        shape->Reset();
        shape->Lock(2);
        shape->AddPart();
        shape->AddPoint({p.X + 0.25, p.Y});
        shape->Unlock();
      } else {
        shape->SetPoint(0, 0, {p.X + 0.25, p.Y});
      }
    } else {
      shape->SetField("n", 60 + c.Uid);
    }
    layer->SaveData();
    const std::string saved = TTempDir::Read(path);
    const std::vector<std::string> after = MifObjects(saved);
    ASSERT_EQ(after.size(), objects.size()) << saved;
    for (std::size_t k = 0; k < objects.size(); ++k) {
      if (c.Moved && int(k) == c.Object) {
        const std::string& o = after[k];
        EXPECT_EQ(o.substr(o.size() - std::min(o.size(), std::strlen(c.Clauses))), c.Clauses) << o;
        EXPECT_EQ(o.find("Center"), std::string::npos) << o;
        continue;
      }
      EXPECT_EQ(after[k], objects[k]) << "object " << k;
    }
    EXPECT_EQ(OgrStyles(path), styles);
    // the value as edited, read back by ours; a second save keeps it all
    auto back = OpenMif(path);
    EXPECT_EQ(back->GetShape(c.Uid)->GetField("n").AsString(),
              c.Moved ? IntToStr(c.Uid == 5 ? 6 : c.Uid) : IntToStr(60 + c.Uid));
    ASSERT_EQ(back->GetLastUid(), 5);
    back->GetShape(5)->MakeEditable()->SetField("name", std::string("end"));
    back->SaveData();
    EXPECT_EQ(MifObjects(TTempDir::Read(path)), after);
    EXPECT_EQ(OgrStyles(path), styles.substr(0, styles.rfind(' ') + 1) + "end\n");
  }
}

namespace {

/// The Char columns a ".mif" header declares, by column position: their
/// names and widths.
std::map<int, std::pair<std::string, int>> MifCharColumns(const std::string& mif) {
  std::map<int, std::pair<std::string, int>> out;
  const std::vector<std::string> lines = fmttest::Split(mif, '\n');
  int column = -1;
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (line.rfind("Columns", 0) == 0) {
      column = 0;
      continue;
    }
    if (column < 0) continue;
    if (line == "Data") break;
    const std::size_t at = line.find(" Char(");
    if (at != std::string::npos)
      out[column] = {line.substr(0, at),
                     StrToIntDef(line.substr(at + 6, line.find(')') - at - 6), 0)};
    ++column;
  }
  return out;
}

/// The rows of a ".mid" (delimiter ","): each cell as the row holds it
/// between its quotes, a doubled quote as one, a line break as its CR LF.
std::vector<std::vector<std::string>> MidCells(const std::string& mid) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < mid.size(); ++i) {
    const char c = mid[i];
    if (quoted) {
      if (c == '"' && i + 1 < mid.size() && mid[i + 1] == '"')
        rows.back().back() += mid[i++];
      else if (c == '"')
        quoted = false;
      else
        rows.back().back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else if (c != '\r') {
      rows.back().back() += c;
    }
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

} // namespace

// Every Char column a written pair declares is at least as wide as the
// bytes of each value the rows hold in it, whatever the export writes: the
// shapes of an export's query (not those of the source's own scope), the
// values of a source that declares its columns narrower than its values,
// a label whose line break the rows hold as CR LF, the cells of a row kept
// without a shape in the page a save writes. Read back by ours and by OGR.
TEST(MifLayer, ACharColumnIsAsWideAsTheValuesWrittenToIt) {
  TTempDir dir("mif-char-widths");
  const bool gdal =
      sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal");
  const std::string dxf =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\nANSI_1252\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n1\n20\n2\n30\n0\n40\n2.5\n1\nab\n"
      "0\nMTEXT\n8\n0\n10\n3\n20\n4\n30\n0\n40\n2.5\n1\nline one\\Pline two\n0\nENDSEC\n0\nEOF\n";
  dir.Write("label.dxf", dxf);
  // A pair in Windows-1251, each Char column as wide as its bytes there.
  const std::string far = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 "
                          "\xD0\xA1\xD0\xBE\xD1\x80\xD1\x82"; // "Москва Сорт"
  dir.Write("scoped.mif", "Version 300\r\nCharset \"WindowsCyrillic\"\r\nDelimiter \",\"\r\n"
                          "Columns 2\r\n  T Char(11)\r\n  N Integer\r\nData\r\n\r\n"
                          "Point 1 1\r\nPoint 2 2\r\n");
  dir.Write("scoped.mid", "\"" + GisConvertCodePage(far, CP_UTF8, 1251) + "\",0\r\n\"AB\",1\r\n");
  // A pair in Windows-1251 with a row kept under a Text object (no shape).
  const std::string city = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"; // "Москва"
  dir.Write("kept.mif", "Version 300\r\nCharset \"WindowsCyrillic\"\r\nDelimiter \",\"\r\n"
                        "Columns 1\r\n  T Char(6)\r\nData\r\n\r\nPoint 1 1\r\n"
                        "Text\r\n    \"x\"\r\n    2 2 4 3\r\n");
  dir.Write("kept.mid", "\"AB\"\r\n\"" + GisConvertCodePage(city, CP_UTF8, 1251) + "\"\r\n");
  const struct {
    const char* what;
    bool save;           // the pair saved over itself in `page`, else exported
    std::string source;  // the file exported
    int page;            // the page written
    std::string scope;   // the source's own scope
    std::string query;   // the export's query
    std::string column;  // the column checked ("": every one)
    std::string longest; // its longest value written, as the rows hold it
  } cases[] = {
      {"a query's shapes, not the source's scope", false, dir / "scoped.mif", CP_UTF8, "N = 1",
       "N = 0", "T", far},
      {"a source narrower than its values", false, DataFile("vpf/good/roads/roadl.lft"), CP_UTF8,
       "", "", "", ""},
      {"a label's line break held as CR LF", false, dir / "label.dxf", 1252, "", "", "DXF_LABEL",
       "line one\r\nline two"},
      {"a row kept without a shape, saved in another page", true, dir / "kept.mif", CP_UTF8, "", "",
       "T", city},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = c.save ? c.source : dir / ("o" + IntToStr(++n) + ".mif");
    const std::string ext = LowerCase(ExtractFileExt(c.source));
    std::unique_ptr<TGIS_LayerVector> source;
    if (ext == ".mif")
      source = std::make_unique<TGIS_LayerMIF>();
    else if (ext == ".dxf")
      source = std::make_unique<TGIS_LayerDXF>();
    else
      source = std::make_unique<TGIS_LayerVPF>();
    source->SetPath(c.source);
    source->Open();
    source->SetScope(c.scope);
    if (c.save) {
      source->SetCodePage(c.page);
      EXPECT_EQ(fmttest::MessageOf([&] { source->SaveData(); }), "");
      source.reset();
    } else {
      TGIS_LayerMIF exported;
      exported.SetPath(out);
      exported.SetCodePage(c.page);
      EXPECT_EQ(fmttest::MessageOf([&] {
                  exported.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown,
                                       c.query, false);
                }),
                "");
    }
    const auto chars = MifCharColumns(TTempDir::Read(out));
    const auto rows = MidCells(TTempDir::Read(ChangeFileExt(out, ".mid")));
    ASSERT_FALSE(chars.empty());
    ASSERT_FALSE(rows.empty());
    // The header against the rows: no value longer than its column.
    int longer = 0;
    std::map<std::string, int> widths;
    std::map<std::string, std::string> longest;
    for (const auto& [column, named] : chars) {
      widths[named.first] = named.second;
      for (const auto& row : rows) {
        ASSERT_LT(std::size_t(column), row.size());
        const std::string& v = row[std::size_t(column)];
        if (v.size() > longest[named.first].size()) longest[named.first] = v;
        if (int(v.size()) > named.second && ++longer <= 3)
          ADD_FAILURE() << named.first << " Char(" << named.second << ") holds " << v.size()
                        << " bytes: " << fmttest::TextHex(v);
      }
    }
    EXPECT_EQ(longer, 0);
    if (!c.column.empty()) {
      EXPECT_EQ(longest[c.column], c.longest);
      EXPECT_EQ(widths[c.column], int(c.longest.size()));
      EXPECT_EQ(rows.size(), c.query.empty() ? rows.size() : std::size_t(1));
    }
    // Ours: the widths declared, every value within its column.
    auto back = OpenMif(out);
    for (int i = 0; i < back->FieldCount(); ++i) {
      const TGIS_FieldInfo& f = *back->GetFieldInfo(i);
      if (f.FieldType != gisFieldTypeString) continue;
      EXPECT_EQ(f.Width, widths[f.Name]) << f.Name;
      for (std::int32_t uid = 1; uid <= back->GetLastUid(); ++uid)
        if (TGIS_Shape* s = back->GetShape(uid); s != nullptr)
          EXPECT_LE(
              int(GisConvertCodePage(VarToStr(s->GetField(f.Name)), back->GetOutCodePage(), c.page)
                      .size()),
              f.Width)
              << f.Name;
    }
    // OGR: the widths declared, and its values (a break read as LF) within them.
    if (gdal) {
      const std::string said = sktest::RunTool(
          "/usr/bin/python3 -c \"import sys; from osgeo import ogr; ds=ogr.Open(sys.argv[1]); "
          "l=ds.GetLayer(0); "
          "d=l.GetLayerDefn(); fs=[f for f in l]; "
          "[print(d.GetFieldDefn(i).GetName(), d.GetFieldDefn(i).GetWidth(), "
          "max([len(f.GetFieldAsString(i).encode(sys.argv[2])) for f in fs] + [0])) "
          "for i in range(d.GetFieldCount()) if d.GetFieldDefn(i).GetType() == ogr.OFTString]\" '" +
          out + "' " + (c.page == 1252 ? "cp1252" : "utf-8") + " 2>&1");
      int fields = 0;
      for (const std::string& line : fmttest::Split(said, '\n')) {
        const std::vector<std::string> w = fmttest::Split(line, ' ');
        if (w.size() != 3) continue;
        ++fields;
        EXPECT_EQ(StrToIntDef(w[1], -1), widths[w[0]]) << said;
        EXPECT_LE(StrToIntDef(w[2], -1), StrToIntDef(w[1], -1)) << said;
      }
      EXPECT_EQ(fields, int(chars.size())) << said;
    }
  }
}
