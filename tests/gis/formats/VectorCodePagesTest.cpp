// Code pages across the vector formats: Latin-1 shapefiles (language driver
// byte, ".cpg"), MIF and TAB files read as UTF-8 text, and each exported to
// SHP, MIF and GML and read back, here and by GDAL, with the same text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerGML.h"
#include "gis/formats/GisLayerMIF.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/formats/GisLayerTAB.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "tests/gis/formats/ErrorText.h"
#include "tests/gis/formats/ByteShapefile.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/gis/viewer/ViewerTestSupport.h"
#include "tests/support/Oracles.h"

namespace cptest {

using fmttest::DataFile;
using sktest::TTempDir;

// The fixtures' names, in record order (the third record has none).
const std::vector<std::string> LATIN1_NAMES = {"Grünwald", "Café Zürich «ß»", ""};

template <class T> std::unique_ptr<TGIS_LayerVector> OpenAs(const std::string& path) {
  auto layer = std::make_unique<T>();
  layer->SetPath(path);
  layer->Open();
  return layer;
}

/// The NAME values of the layer in cursor order (missing ones as '').
std::vector<std::string> Names(TGIS_LayerVector& layer) {
  std::vector<std::string> out;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    const Variant v = layer.GetCurrentShape()->GetField("NAME");
    out.push_back(v.IsNull() || v.IsEmpty() ? std::string() : v.AsString());
  }
  return out;
}

/// The NAME column of GDAL's dump (missing ones as ''): the first field,
/// after the feature identifier GDAL gives a GML feature.
std::vector<std::string> GdalNames(const std::string& path) {
  std::vector<std::string> out;
  const std::size_t column = ExtractFileExt(path) == ".gml" ? 2 : 1;
  for (const std::string& line : fmttest::Split(fmttest::GdalDump(path), '\n')) {
    if (line.empty()) continue;
    const auto columns = fmttest::Split(line, '\t');
    const std::string name = columns.size() > column ? columns[column] : "?";
    out.push_back(name == "<null>" ? std::string() : name);
  }
  return out;
}

struct TCodePageSource {
  const char* name;
  const char* path;
  int codePage;
  std::function<std::unique_ptr<TGIS_LayerVector>(const std::string&)> open;
};

struct TExportTarget {
  const char* extension;
  std::function<std::unique_ptr<TGIS_LayerVector>()> make;
  std::function<std::unique_ptr<TGIS_LayerVector>(const std::string&)> open;
};

} // namespace cptest

using namespace cptest;

TEST(VectorCodePages, Latin1FilesReadAndExportAsTheSameText) {
  const TCodePageSource sources[] = {
      {"shapefile, language driver 0x57", "shp/latin1-ldid.shp", 1252, OpenAs<TGIS_LayerSHP>},
      {"shapefile, .cpg", "shp/latin1-cpg.shp", 28591, OpenAs<TGIS_LayerSHP>},
      {"MIF, Charset WindowsLatin1", "mif/latin1.mif", 1252, OpenAs<TGIS_LayerMIF>},
      {"TAB, Charset WindowsLatin1", "tab/latin1.tab", 1252, OpenAs<TGIS_LayerTAB>},
  };
  const TExportTarget targets[] = {
      {".shp", [] { return std::make_unique<TGIS_LayerSHP>(); }, OpenAs<TGIS_LayerSHP>},
      {".mif", [] { return std::make_unique<TGIS_LayerMIF>(); }, OpenAs<TGIS_LayerMIF>},
      {".gml", [] { return std::make_unique<TGIS_LayerGML>(); }, OpenAs<TGIS_LayerGML>},
  };
  for (const TCodePageSource& source : sources) {
    SCOPED_TRACE(source.name);
    auto layer = source.open(DataFile(source.path));
    EXPECT_EQ(layer->CodePage(), source.codePage);
    EXPECT_EQ(Names(*layer), LATIN1_NAMES);
    EXPECT_FALSE(layer->IsModified());
    for (const TExportTarget& target : targets) {
      SCOPED_TRACE(target.extension);
      TTempDir dir("codepages");
      const std::string path = dir / (std::string("out") + target.extension);
      auto out = target.make();
      out->SetPath(path);
      out->ImportLayer(layer.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      auto back = target.open(path);
      EXPECT_EQ(Names(*back), LATIN1_NAMES);
      if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
        EXPECT_EQ(GdalNames(path), LATIN1_NAMES);
      }
    }
  }
}

TEST(VectorCodePages, WritersSayTheCodePageTheyWriteIn) {
  // A new file is written in the system's code page (UTF-8 here); a file
  // saved over itself keeps its own.
  TTempDir dir("codepages-own");
  fmttest::CopyFixture("shp/latin1-ldid", {".shp", ".shx", ".dbf"}, dir, "own");
  fmttest::CopyFixture("mif/latin1", {".mif", ".mid"}, dir, "own");
  auto shp = OpenAs<TGIS_LayerSHP>(dir / "own.shp");
  const std::string old = TTempDir::Read(dir / "own.dbf");
  // "Ł" and "ź" have no byte in 1252: the save fails naming the field and
  // the value, and the table stays as it was.
  shp->GetShape(3)->MakeEditable()->SetField("NAME", "Łódź");
  const std::string message = fmttest::ErrorText([&] { shp->SaveData(); });
  EXPECT_NE(message.find("NAME = \"Łódź\" (the character \"Ł\" (U+0141) has no byte in code page 1252)"),
            std::string::npos)
      << message;
  EXPECT_EQ(TTempDir::Read(dir / "own.dbf"), old);
  shp->GetShape(3)->MakeEditable()->SetField("NAME", "Lódz");
  shp->SaveData();
  const std::string dbf = TTempDir::Read(dir / "own.dbf");
  EXPECT_EQ(std::uint8_t(dbf[29]), 0x57);
  EXPECT_EQ(TTempDir::Read(dir / "own.cpg"), "1252");
  EXPECT_NE(dbf.find("Gr\xFCnwald"), std::string::npos);
  auto shpBack = OpenAs<TGIS_LayerSHP>(dir / "own.shp");
  EXPECT_EQ(Names(*shpBack),
            (std::vector<std::string>{"Grünwald", "Café Zürich «ß»", "Lódz"}));

  auto mif = OpenAs<TGIS_LayerMIF>(dir / "own.mif");
  const std::string oldMid = TTempDir::Read(dir / "own.mid");
  mif->GetShape(2)->MakeEditable()->SetField("NAME", "Łódź");
  const std::string mifMessage = fmttest::ErrorText([&] { mif->SaveData(); });
  EXPECT_NE(mifMessage.find("NAME = \"Łódź\" (the character \"Ł\" (U+0141) has no byte in code page 1252)"),
            std::string::npos)
      << mifMessage;
  EXPECT_EQ(TTempDir::Read(dir / "own.mid"), oldMid);
  mif->GetShape(2)->MakeEditable()->SetField("NAME", "Café Zürich «ß»");
  mif->GetShape(1)->MakeEditable()->SetField("CODE", "7");
  mif->SaveData();
  EXPECT_NE(TTempDir::Read(dir / "own.mif").find("Charset \"WindowsLatin1\""), std::string::npos);
  EXPECT_NE(TTempDir::Read(dir / "own.mid").find("Gr\xFCnwald"), std::string::npos);

  TGIS_LayerSHP fresh;
  fresh.SetPath(dir / "fresh.shp");
  fresh.ImportLayer(shpBack.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  EXPECT_EQ(TTempDir::Read(dir / "fresh.cpg"), "UTF-8");
  EXPECT_EQ(std::uint8_t(TTempDir::Read(dir / "fresh.dbf")[29]), 0);
  EXPECT_NE(TTempDir::Read(dir / "fresh.dbf").find("Gr\xC3\xBCnwald"), std::string::npos);
}

TEST(VectorCodePages, GmlNeverHoldsBytesThatAreNoUtf8) {
  // A value that reaches the writer as Latin-1 bytes (a file that names no
  // code page, read on a UTF-8 system) still makes a well-formed document.
  TTempDir dir("codepages-gml");
  TGIS_LayerVector source;
  source.Open();
  source.AddField("NAME", gisFieldTypeString, 20, 0);
  TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
  s->Lock(2);
  s->AddPart();
  s->AddPoint({1, 2});
  s->Unlock();
  s->SetField("NAME", std::string("Gr\xFCnwald"));
  TGIS_LayerGML out;
  out.SetPath(dir / "raw.gml");
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  const std::string text = TTempDir::Read(dir / "raw.gml");
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_EQ(Names(*OpenAs<TGIS_LayerGML>(dir / "raw.gml")), std::vector<std::string>{"Grünwald"});
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    EXPECT_EQ(GdalNames(dir / "raw.gml"), std::vector<std::string>{"Grünwald"});
  }
}

TEST(VectorCodePages, ACpgThatNamesNothingLeavesTheLanguageDriver) {
  // A damaged or unknown companion says nothing: the table's own language
  // driver byte decides, and a long one is not read whole.
  const struct {
    const char* name;
    std::string cpg;
    int codePage;
  } rows[] = {
      {"unknown name", "nonsense", 1252},
      {"empty", "", 1252},
      {"binary junk", std::string("\x00\xFF\x80\x01", 4), 1252},
      {"long", std::string(1 << 16, '7'), 1252},
      {"a number on its first line", "1250\r\nrest", 1250},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir("codepages-cpg");
    fmttest::CopyFixture("shp/latin1-ldid", {".shp", ".shx", ".dbf"}, dir, "c");
    dir.Write("c.cpg", row.cpg);
    auto layer = OpenAs<TGIS_LayerSHP>(dir / "c.shp");
    EXPECT_EQ(layer->CodePage(), row.codePage);
    EXPECT_EQ(Names(*layer)[0], "Grünwald");
  }
}

TEST(VectorCodePages, ExportedTextKeepsEveryCharacterOrFailsNamingTheValue) {
  // Latin-1 columns of 10 and 8 bytes, full to the last byte: in UTF-8 the
  // values take up to twice as many, and every writer keeps them whole.
  auto latin1 = OpenAs<TGIS_LayerSHP>(DataFile("shp/latin1-full.shp"));
  const std::vector<std::string> full = {"ÄÖÜäöüßéèê", "Straße 12a"};
  ASSERT_EQ(Names(*latin1), full);
  const TExportTarget targets[] = {
      {".shp", [] { return std::make_unique<TGIS_LayerSHP>(); }, OpenAs<TGIS_LayerSHP>},
      {".mif", [] { return std::make_unique<TGIS_LayerMIF>(); }, OpenAs<TGIS_LayerMIF>},
      {".gml", [] { return std::make_unique<TGIS_LayerGML>(); }, OpenAs<TGIS_LayerGML>},
  };
  for (const TExportTarget& target : targets) {
    SCOPED_TRACE(target.extension);
    TTempDir dir("codepages-full");
    const std::string path = dir / (std::string("out") + target.extension);
    auto out = target.make();
    out->SetPath(path);
    out->ImportLayer(latin1.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    auto back = target.open(path);
    EXPECT_EQ(Names(*back), full);
    EXPECT_EQ(back->GetShape(1)->GetField("NOTE").AsString(), "Grünwald");
    if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) {
      EXPECT_EQ(GdalNames(path), full);
    }
  }

  auto Repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
      out += text;
    return out;
  };
  // What no column holds fails the export with the field and the value,
  // and leaves no file: a text over 254 bytes, a character the table's code
  // page lacks.
  const struct {
    const char* name;
    int codePage;
    std::string value;
    std::string message;
  } rows[] = {
      {"over 254 bytes in UTF-8", CP_UTF8, Repeat("ä", 130),
       "(longer than 254 bytes)"},
      {"no byte in Latin-1", 1252, "東京 Tōkyō",
       "NAME = \"東京 Tōkyō\" (the character \"東\" (U+6771) has no byte in code page 1252)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir("codepages-refused");
    TGIS_LayerVector source;
    source.Open();
    source.AddField("NAME", gisFieldTypeString, 10, 0);
    for (const std::string& v : {std::string("ok"), row.value}) {
      TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
      s->Lock(2);
      s->AddPart();
      s->AddPoint({1, 2});
      s->Unlock();
      s->SetField("NAME", v);
    }
    TGIS_LayerSHP out;
    out.SetPath(dir / "out.shp");
    out.SetCodePage(row.codePage);
    const std::string message = fmttest::ErrorText([&] {
      out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    });
    EXPECT_NE(message.find("NAME = \"" + row.value.substr(0, 20)), std::string::npos) << message;
    EXPECT_NE(message.find(row.message), std::string::npos) << message;
    EXPECT_FALSE(FileExists(dir / "out.shp"));
    EXPECT_FALSE(FileExists(dir / "out.dbf"));
  }
}

namespace cptest {

/// The names of a layer's stored fields (deleted ones left out).
std::vector<std::string> FieldNames(TGIS_LayerVector& layer) {
  std::vector<std::string> out;
  for (int i = 0; i < layer.FieldCount(); ++i)
    if (!layer.GetFieldInfo(i)->Deleted && layer.GetFieldInfo(i)->Stored)
      out.push_back(layer.GetFieldInfo(i)->NewName);
  return out;
}

/// The field names GDAL reads from a file.
std::vector<std::string> GdalFieldNames(const std::string& path) {
  const std::string script =
      "import sys; from osgeo import gdal\np = sys.argv[1]\n"
      "o = ['WRITE_GFS=NO'] if p.endswith('.gml') else []\n"
      "ds = gdal.OpenEx(p, gdal.OF_VECTOR, open_options=o)\n"
      "d = ds.GetLayer(0).GetLayerDefn()\n"
      "for i in range(d.GetFieldCount()): print(d.GetFieldDefn(i).GetName())\n";
  std::vector<std::string> out;
  for (const std::string& line :
       fmttest::Split(sktest::RunTool("/usr/bin/python3 -c \"" + script + "\" '" + path + "'"),
                      '\n'))
    if (!line.empty()) out.push_back(line);
  // GDAL gives a GML feature's identifier as a field of its own.
  if (ExtractFileExt(path) == ".gml" && !out.empty() && out.front() == "fid")
    out.erase(out.begin());
  return out;
}

} // namespace cptest

TEST(VectorCodePages, ACutLastCharacterReadsAsFarAsItGoesAndNeverBlocksASave) {
  // Tables written by tools that cut text by bytes hold a last character cut
  // in two. Every whole character reads; the cut bytes read as U+FFFD; a
  // save after an edit of another record writes the cut record's bytes as
  // they were; an edited value goes in the table's code page.
  const std::string bad = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    const char* cpg;
    int codePage;
    std::string cut;  // the bytes of the cut value (the column's width)
    std::string read; // how it reads
    std::string edit; // the value given to the other record
  } cases[] = {
      {"UTF-8", "UTF-8", CP_UTF8, "Gr\xC3\xBCnwald Stra\xC3", "Grünwald Stra" + bad, "Höhe"},
      {"Shift-JIS", "932", 932, Utf8ToCodePage("東京都港", 932) + "\x8D", "東京都港" + bad,
       "大阪"},
      {"GBK", "936", 936, Utf8ToCodePage("北京", 936) + "\xCA", "北京" + bad, "上海"},
      {"Korean", "949", 949, Utf8ToCodePage("서울", 949) + "\xC6", "서울" + bad, "부산"},
  };
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir("codepages-cut");
    const int width = int(c.cut.size());
    WriteByteShapefile(dir, "cut", {{"NAME", width}},
                       {{c.cut}, {Utf8ToCodePage("x", c.codePage)}}, 0, c.cpg);
    {
      auto layer = OpenAs<TGIS_LayerSHP>(dir / "cut.shp");
      EXPECT_EQ(Names(*layer), (std::vector<std::string>{c.read, "x"}));
      layer->GetShape(2)->MakeEditable()->SetField("NAME", c.edit);
      EXPECT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
    }
    const std::string after = TTempDir::Read(dir / "cut.dbf");
    // The column may have grown for the edit (its width counts UTF-8 bytes).
    const std::size_t first = 32 + 32 + 1 + 1; // header, one descriptor, end mark, flag
    ASSERT_GE(after.size(), first + 2);
    const std::size_t record = std::uint8_t(after[10]) + 256u * std::uint8_t(after[11]);
    ASSERT_GE(record, std::size_t(width) + 1);
    ASSERT_GE(after.size(), first + 2 * record);
    EXPECT_EQ(after.substr(first, record - 1),
              c.cut + std::string(record - 1 - std::size_t(width), ' '));
    const std::string edited = Utf8ToCodePage(c.edit, c.codePage);
    EXPECT_EQ(after.substr(first + record, edited.size()), edited);
    EXPECT_EQ(Names(*OpenAs<TGIS_LayerSHP>(dir / "cut.shp")),
              (std::vector<std::string>{c.read, c.edit}));
    // An export never fails on it: a table or a MIF pair of the same code
    // page gets the bytes, GML (UTF-8 text) U+FFFD.
    {
      auto source = OpenAs<TGIS_LayerSHP>(dir / "cut.shp");
      TGIS_LayerSHP copy;
      copy.SetPath(dir / "copy.shp");
      copy.SetCodePage(c.codePage);
      copy.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      EXPECT_NE(TTempDir::Read(dir / "copy.dbf").find(c.cut), std::string::npos);
      TGIS_LayerGML gml;
      gml.SetPath(dir / "cut.gml");
      gml.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      EXPECT_EQ(Names(*OpenAs<TGIS_LayerGML>(dir / "cut.gml")),
                (std::vector<std::string>{c.read, c.edit}));
      TGIS_LayerMIF mif;
      mif.SetPath(dir / "cut.mif");
      mif.SetCodePage(c.codePage);
      EXPECT_EQ(fmttest::ErrorText([&] {
                  mif.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "",
                                  false);
                }),
                "");
      EXPECT_NE(TTempDir::Read(dir / "cut.mid").find(c.cut), std::string::npos);
      EXPECT_EQ(Names(*OpenAs<TGIS_LayerMIF>(dir / "cut.mif")),
                (std::vector<std::string>{c.read, c.edit}));
    }
    // GDAL reads the whole characters the same (what it makes of the cut
    // bytes is its own).
    if (gdal) {
      const auto theirs = GdalNames(dir / "cut.shp");
      ASSERT_EQ(theirs.size(), 2u);
      const std::string whole = c.read.substr(0, c.read.size() - bad.size());
      EXPECT_EQ(theirs[0].substr(0, whole.size()), whole);
      EXPECT_EQ(theirs[1], c.edit);
    }
  }
}

TEST(VectorCodePages, ColumnNamesReadInTheFilesCodePageAndExportWithTheirLetters) {
  // Names of a Windows-1251 table (language driver 0xC9), of UTF-8 ones
  // (".cpg") and of a Thai one (0x50), read as text and exported to SHP (10
  // bytes of the table's code page, cut on a character boundary and never
  // between a letter and its combining marks, letters in their case), MIF
  // and GML (letters of any script with their marks), read back here and by
  // GDAL.
  const struct {
    const char* name;
    std::uint8_t driver;
    const char* cpg;
    int codePage;
    std::vector<std::string> names;
    std::vector<std::string> shp;     // into a UTF-8 table
    std::vector<std::string> shpPage; // into a table of the source's code page
    std::vector<std::string> mif;
    std::vector<std::string> gml;
    bool madeByGdal = true; // GDAL writes the names in SHP, MIF and TAB too
  } cases[] = {
      {"Windows-1251", 0xC9, "", 1251, {"Название", "Площадь", "Код"}, {"Назва", "Площа", "Код"},
       {"Название", "Площадь", "Код"}, {"Название", "Площадь", "Код"},
       {"Название", "Площадь", "Код"}},
      {"UTF-8", 0, "UTF-8", CP_UTF8, {"Größe", "Straße", "Höhe"}, {"Größe", "Straße", "Höhe"},
       {"Größe", "Straße", "Höhe"}, {"Größe", "Straße", "Höhe"}, {"Größe", "Straße", "Höhe"}},
      {"Thai", 0x50, "", 874, {"ชื่อ", "ที่ตั้ง", "รหัส"}, {"ชื่", "ที่", "รหั"},
       {"ชื่อ", "ที่ตั้ง", "รหัส"}, {"ชื่อ", "ที่ตั้ง", "รหัส"}, {"ชื่อ", "ที่ตั้ง", "รหัส"}, false},
      {"Hindi", 0, "UTF-8", CP_UTF8, {"नाम", "कोड", "abcdeनि"}, {"नाम", "कोड", "abcde"},
       {"नाम", "कोड", "abcde"}, {"नाम", "कोड", "abcdeनि"}, {"नाम", "कोड", "abcdeनि"}, false},
  };
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir("codepages-names");
    std::vector<std::pair<std::string, int>> columns;
    std::vector<std::string> row;
    for (const std::string& name : c.names) {
      columns.emplace_back(Utf8ToCodePage(name, c.codePage), 8);
      row.push_back("v");
    }
    WriteByteShapefile(dir, "src", columns, {row}, c.driver, c.cpg);
    auto source = OpenAs<TGIS_LayerSHP>(dir / "src.shp");
    EXPECT_EQ(FieldNames(*source), c.names);
    if (gdal) {
      EXPECT_EQ(GdalFieldNames(dir / "src.shp"), c.names);
    }
    // The same names in files GDAL writes in a code page.
    if (gdal && c.madeByGdal && sktest::HasTool("ogr2ogr")) {
      const std::string shpEncoding = c.codePage == CP_UTF8 ? "UTF-8" : "CP1251";
      const std::string mapEncoding = c.codePage == CP_UTF8 ? "CP1252" : "CP1251";
      const struct {
        const char* file;
        std::string options;
        std::function<std::unique_ptr<TGIS_LayerVector>(const std::string&)> open;
      } made[] = {
          {"ogr.shp", "-f 'ESRI Shapefile' -lco ENCODING=" + shpEncoding, OpenAs<TGIS_LayerSHP>},
          {"ogr.mif", "-f 'MapInfo File' -dsco FORMAT=MIF -lco ENCODING=" + mapEncoding,
           OpenAs<TGIS_LayerMIF>},
          {"ogr.tab", "-f 'MapInfo File' -lco ENCODING=" + mapEncoding, OpenAs<TGIS_LayerTAB>},
      };
      for (const auto& m : made) {
        SCOPED_TRACE(m.file);
        sktest::RunTool("ogr2ogr " + m.options + " '" + dir / m.file + "' '" + dir / "src.shp" +
                        "'");
        ASSERT_TRUE(FileExists(dir / m.file));
        EXPECT_EQ(FieldNames(*m.open(dir / m.file)), c.names);
      }
    }

    const struct {
      const char* extension;
      int codePage; // of the target (0: as it comes)
      std::function<std::unique_ptr<TGIS_LayerVector>()> make;
      std::function<std::unique_ptr<TGIS_LayerVector>(const std::string&)> open;
      std::vector<std::string> expected;
    } targets[] = {
        {".shp", CP_UTF8, [] { return std::make_unique<TGIS_LayerSHP>(); }, OpenAs<TGIS_LayerSHP>,
         c.shp},
        {".shp", c.codePage, [] { return std::make_unique<TGIS_LayerSHP>(); },
         OpenAs<TGIS_LayerSHP>, c.shpPage},
        {".mif", 0, [] { return std::make_unique<TGIS_LayerMIF>(); }, OpenAs<TGIS_LayerMIF>,
         c.mif},
        {".gml", 0, [] { return std::make_unique<TGIS_LayerGML>(); }, OpenAs<TGIS_LayerGML>,
         c.gml},
    };
    for (const auto& t : targets) {
      SCOPED_TRACE(std::string(t.extension) + " " + IntToStr(t.codePage));
      const std::string path = dir / ("out" + IntToStr(int(&t - targets)) + t.extension);
      auto out = t.make();
      out->SetPath(path);
      if (t.codePage != 0) out->SetCodePage(t.codePage);
      out->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      EXPECT_EQ(FieldNames(*t.open(path)), t.expected);
      if (gdal) {
        EXPECT_EQ(GdalFieldNames(path), t.expected);
      }
    }
  }
}

TEST(VectorCodePages, MapInfoTextsCutAtTheirEndReadAsTextAndSaveAsTheyWere) {
  // A MIF pair or a TAB label whose last character a tool cut by bytes:
  // every valid character reads and the cut bytes read as U+FFFD (never as
  // bytes that are no UTF-8); a save after an edit of another row, and an
  // export in the same code page, write the cut bytes back as they were.
  const std::string bad = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    const char* charset;
    int codePage;
    std::string cut;  // the bytes of the cut value
    std::string read; // how it reads
    std::string edit; // the value given to the other row
  } cases[] = {
      {"UTF-8", "UTF-8", CP_UTF8, "Gr\xC3\xBCnwald Stra\xC3", "Grünwald Stra" + bad, "Höhe"},
      {"UTF-8, three-byte character cut after two", "UTF-8", CP_UTF8, "東京\xE9\x83", "東京" + bad,
       "大阪"},
      {"Shift-JIS", "WindowsJapanese", 932, Utf8ToCodePage("東京都港", 932) + "\x8D",
       "東京都港" + bad, "大阪"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir("codepages-mif-cut");
    dir.Write("cut.mif", std::string("Version 300\r\nCharset \"") + c.charset +
                             "\"\r\nDelimiter \",\"\r\nColumns 1\r\n  NAME Char(40)\r\nData\r\n\r\n"
                             "Point 1 1\r\nPoint 2 2\r\n");
    dir.Write("cut.mid", "\"" + c.cut + "\"\r\n\"x\"\r\n");
    {
      auto layer = OpenAs<TGIS_LayerMIF>(dir / "cut.mif");
      EXPECT_EQ(Names(*layer), (std::vector<std::string>{c.read, "x"}));
      layer->GetShape(2)->MakeEditable()->SetField("NAME", c.edit);
      EXPECT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
    }
    EXPECT_NE(TTempDir::Read(dir / "cut.mid").find("\"" + c.cut + "\""), std::string::npos);
    auto source = OpenAs<TGIS_LayerMIF>(dir / "cut.mif");
    EXPECT_EQ(Names(*source), (std::vector<std::string>{c.read, c.edit}));
    // Exports in the pair's code page keep the bytes too.
    TGIS_LayerMIF mif;
    mif.SetPath(dir / "copy.mif");
    mif.SetCodePage(c.codePage);
    mif.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    EXPECT_NE(TTempDir::Read(dir / "copy.mid").find("\"" + c.cut + "\""), std::string::npos);
    TGIS_LayerSHP shp;
    shp.SetPath(dir / "copy.shp");
    shp.SetCodePage(c.codePage);
    shp.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    EXPECT_NE(TTempDir::Read(dir / "copy.dbf").find(c.cut), std::string::npos);
    EXPECT_EQ(Names(*OpenAs<TGIS_LayerSHP>(dir / "copy.shp")),
              (std::vector<std::string>{c.read, c.edit}));
  }

  // A TAB text label cut the same way (the fixture's "hello" made a UTF-8
  // "hél" and a cut "é").
  TTempDir dir("codepages-tab-cut");
  fmttest::CopyFixture("tab/text", {".tab", ".map", ".id", ".dat"}, dir, "t");
  std::string tab = TTempDir::Read(dir / "t.tab");
  tab = StringReplace(tab, "Charset \"Neutral\"", "Charset \"UTF-8\"", rfReplaceAll);
  dir.Write("t.tab", tab);
  std::string map = TTempDir::Read(dir / "t.map");
  const std::size_t at = map.find("hello");
  ASSERT_NE(at, std::string::npos);
  const std::string cutLabel = "h\xC3\xA9l\xC3";
  map.replace(at, 5, cutLabel);
  dir.Write("t.map", map);
  auto layer = OpenAs<TGIS_LayerTAB>(dir / "t.tab");
  EXPECT_EQ(layer->CodePage(), CP_UTF8);
  const std::string label = layer->GetShape(2)->GetField("TAB_LABEL").AsString();
  EXPECT_EQ(label, "hél" + bad);
  TGIS_LayerMIF mif;
  mif.SetPath(dir / "label.mif");
  mif.SetCodePage(CP_UTF8);
  mif.ImportLayer(layer.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  EXPECT_NE(TTempDir::Read(dir / "label.mid").find("\"" + cutLabel + "\""), std::string::npos);
  TGIS_LayerSHP shp;
  shp.SetPath(dir / "label.shp");
  shp.SetCodePage(CP_UTF8);
  shp.ImportLayer(layer.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  EXPECT_NE(TTempDir::Read(dir / "label.dbf").find(cutLabel), std::string::npos);
}

namespace cptest {

/// Hex of bytes (two digits a byte).
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes)
    out += {digits[std::uint8_t(c) >> 4], digits[std::uint8_t(c) & 15]};
  return out;
}

/// Per record of each table, GDAL's reading of its first column as UTF-8:
/// its bytes as GDAL hands them, decoded as a table that names UTF-8 is
/// read (each bad piece U+FFFD) and, for a table that names no code page,
/// decided by the value where it says one thing (UTF-8 where it is valid or
/// cut at its end after a multi-byte character, Windows-1252, which maps
/// every byte, where it holds bad bytes and no multi-byte character), else
/// by the table (UTF-8 where more of its values are UTF-8 than hold bad
/// bytes). Hex, one value a line.
std::vector<std::string> GdalTexts(const std::string& path, bool named) {
  const std::string script =
      "import sys\nfrom osgeo import ogr\n"
      "def w1252(b):\n"
      "  return ''.join(chr(x) if x in (0x81,0x8d,0x8f,0x90,0x9d) else bytes([x]).decode('cp1252')"
      " for x in b)\n"
      "def evidence(b):\n"
      "  s = b.decode('utf-8', 'surrogateescape')\n"
      "  bad = sum(1 for c in s if 0xdc80 <= ord(c) <= 0xdcff)\n"
      "  multi = sum(1 for c in s if ord(c) > 0x7f and not 0xdc80 <= ord(c) <= 0xdcff)\n"
      "  if bad == 0: return 'valid' if multi > 0 else 'ascii'\n"
      "  k = len(s.rstrip(''.join(chr(x) for x in range(0xdc80, 0xdd00))))\n"
      "  tail = b[len(s[:k].encode('utf-8', 'surrogateescape')):]\n"
      "  cut_end = False\n"
      "  if tail and k > 0:\n"
      "    try: tail.decode('utf-8')\n"
      "    except UnicodeDecodeError as e: cut_end = e.reason == 'unexpected end of data'\n"
      "  inner = bad - (len(tail) if cut_end else 0)\n"
      "  if multi > 0 and inner == 0: return 'utf-8'\n"
      "  if inner > 0: return 'single' if multi == 0 else 'both'\n"
      "  return 'either'\n"
      "def unnamed(b, table_utf8):\n"
      "  kind = evidence(b)\n"
      "  if kind in ('valid', 'utf-8'): return b.decode('utf-8', 'replace')\n"
      "  if kind == 'single' or not table_utf8: return w1252(b)\n"
      "  return b.decode('utf-8', 'replace')\n"
      "ds = ogr.Open(sys.argv[1])\nl = ds.GetLayer(0)\n"
      "values = [bytes(f.GetFieldAsBinary(0)) if f.IsFieldSetAndNotNull(0) else b'' for f in l]\n"
      "kinds = [evidence(b) for b in values]\n"
      "table_utf8 = kinds.count('valid') + kinds.count('utf-8') > kinds.count('single') + kinds.count('both')\n"
      "for b in values:\n"
      "  print((b.decode('utf-8', 'replace') if sys.argv[2] == '1' else unnamed(b, table_utf8))"
      ".encode('utf-8').hex())\n";
  TTempDir scratch("codepages-py");
  scratch.Write("read.py", script);
  std::vector<std::string> out;
  for (const std::string& line :
       fmttest::Split(sktest::RunTool("/usr/bin/python3 '" + scratch / "read.py" + "' '" + path +
                                      "' " + (named ? "1" : "0") + " 2>/dev/null"),
                      '\n'))
    if (!line.empty() || !out.empty()) out.push_back(line);
  while (!out.empty() && out.back().empty())
    out.pop_back();
  return out;
}

/// The bytes of each record of a table (after its deletion flag).
std::vector<std::string> RecordBytes(const std::string& dbf) {
  std::vector<std::string> out;
  const std::size_t header = std::uint8_t(dbf[8]) + 256u * std::uint8_t(dbf[9]);
  const std::size_t length = std::uint8_t(dbf[10]) + 256u * std::uint8_t(dbf[11]);
  for (std::size_t at = header; at + length <= dbf.size(); at += length)
    out.push_back(dbf.substr(at + 1, length - 1));
  return out;
}

} // namespace cptest

TEST(VectorCodePages, EveryValidCharacterReadsWhereverABadByteStands) {
  // Values of three texts cut at every byte (at their end, as a column cuts
  // them, and at their start, as the second column of a text split by
  // bytes), and with a stray byte at every character boundary; two records
  // that read the same but hold different bytes. In a table that names
  // UTF-8 each bad piece is U+FFFD and every valid character itself; in one
  // that names no code page a value is UTF-8 where it is by itself, else as
  // the table reads. Read as
  // GDAL reads the bytes; a save after an edit of another record writes
  // every value as it stood.
  std::vector<std::string> values;
  for (const std::string whole : {"Grünwald Straße 5", "東京都港区芝公園", "😀🌍 ok ü €"}) {
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
      values.push_back(whole.substr(0, cut));
      values.push_back(whole.substr(cut));
    }
    for (std::size_t at = 0; at <= whole.size(); ++at) {
      if (at < whole.size() && (std::uint8_t(whole[at]) & 0xC0) == 0x80) continue;
      for (const char stray : {'\x80', '\xBC', '\xE9', '\xFF', '\x96'})
        values.push_back(whole.substr(0, at) + stray + whole.substr(at));
    }
  }
  // The same text, then the first bytes of two different characters.
  values.push_back("東京都港区\xE6");
  values.push_back("東京都港区\xE5");
  std::size_t width = 0;
  for (const std::string& v : values)
    width = std::max(width, v.size());
  std::vector<std::vector<std::string>> rows;
  for (const std::string& v : values)
    rows.push_back({v, "1"});
  rows.push_back({"x", "1"});
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");

  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "names UTF-8" : "names no code page");
    TTempDir dir("codepages-bad-bytes");
    WriteByteShapefile(dir, "t", {{"NAME", int(width)}, {"OTHER", 4}}, rows, 0,
                       named ? "UTF-8" : "");
    const std::string before = TTempDir::Read(dir / "t.dbf");
    std::vector<std::string> read;
    {
      auto layer = OpenAs<TGIS_LayerSHP>(dir / "t.shp");
      read = Names(*layer);
      ASSERT_EQ(read.size(), rows.size());
      for (std::size_t r = 0; r < values.size(); ++r) {
        SCOPED_TRACE(Hex(values[r]));
        EXPECT_TRUE(IsValidUtf8(read[r]));
        // Valid text reads as itself; the two look-alikes read the same.
        const std::string stored = TrimRight(values[r]);
        if (IsValidUtf8(stored)) {
          EXPECT_EQ(read[r], stored);
        }
        // Where the table names UTF-8, as a decoder that replaces each bad
        // piece reads it.
        if (named) {
          EXPECT_EQ(read[r], RepairUtf8(stored));
        }
      }
      EXPECT_EQ(read[values.size() - 2], read[values.size() - 1]);
      if (gdal) {
        const auto theirs = GdalTexts(dir / "t.shp", named);
        ASSERT_EQ(theirs.size(), rows.size());
        for (std::size_t r = 0; r < values.size(); ++r)
          EXPECT_EQ(Hex(TrimLeft(read[r])), theirs[r]) << Hex(values[r]); // GDAL drops leading blanks
      }
      layer->GetShape(int(rows.size()))->MakeEditable()->SetField("OTHER", "ab");
      ASSERT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
    }
    const auto old = RecordBytes(before), now = RecordBytes(TTempDir::Read(dir / "t.dbf"));
    ASSERT_EQ(now.size(), old.size());
    // Every value keeps its bytes, those of its own record; a table that
    // named no code page still names none.
    for (std::size_t r = 0; r < values.size(); ++r)
      EXPECT_EQ(Hex(now[r]), Hex(old[r])) << Hex(values[r]);
    EXPECT_EQ(now.back().substr(now.back().size() - 4), "ab  ");
    EXPECT_EQ(FileExists(dir / "t.cpg"), named);
    // The saved table reads the same, here and by GDAL.
    auto back = OpenAs<TGIS_LayerSHP>(dir / "t.shp");
    const auto again = Names(*back);
    ASSERT_EQ(again.size(), read.size());
    for (std::size_t r = 0; r < values.size(); ++r)
      EXPECT_EQ(again[r], read[r]) << Hex(values[r]);
    if (gdal) {
      const auto theirs = GdalTexts(dir / "t.shp", named);
      ASSERT_EQ(theirs.size(), rows.size());
      for (std::size_t r = 0; r < values.size(); ++r)
        EXPECT_EQ(theirs[r], Hex(TrimLeft(read[r]))) << Hex(values[r]);
    }
  }
}

namespace cptest {

/// Values that read alike in a table that names UTF-8 (every bad piece is
/// one U+FFFD, as a valid U+FFFD is): bad bytes at the start, inside and at
/// the end, a character cut mid-way, a valid U+FFFD alone and beside a bad
/// byte.
std::vector<std::string> LookAlikes() {
  const std::string pieces[] = {"\x80", "\xF6", "\xE4", "\xFC", "\xFF", "\xC3", "\xE9\x83",
                                "\xF0\x9F\x98", "\xEF\xBF\xBD", "\xEF\xBF\xBD\x80",
                                "\x80\xEF\xBF\xBD", "\x80\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"};
  std::vector<std::string> out;
  for (const std::string stem : {"M\xC3\xBCller", "\xE6\x9D\xB1\xE4\xBA\xAC"})
    for (const std::size_t at : {std::size_t(0), std::size_t(1), stem.size()})
      for (const std::string& piece : pieces)
        out.push_back(stem.substr(0, at) + piece + stem.substr(at));
  return out;
}

/// The bytes of each record's first column of a table.
std::vector<std::string> FirstColumnBytes(const std::string& dbf) {
  std::vector<std::string> out = RecordBytes(dbf);
  const std::size_t width = dbf.size() > 48 ? std::uint8_t(dbf[48]) : 0;
  for (std::string& record : out)
    record.resize(std::min(record.size(), width));
  return out;
}

/// The text values of the rows of a ".mid" (the first quoted column).
std::vector<std::string> MidValues(const std::string& mid) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < mid.size()) {
    const std::size_t end = mid.find("\r\n", at);
    const std::string line = mid.substr(at, end == std::string::npos ? end : end - at);
    out.push_back(line.size() >= 2 ? line.substr(1, line.find("\",") == std::string::npos
                                                           ? line.size() - 2
                                                           : line.find("\",") - 1)
                                   : line);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return out;
}

/// A layer opened as users open one: bare, through the factory, or added to
/// a viewer (which owns it then).
TGIS_LayerVector* OpenThrough(int way, const std::string& path,
                              std::unique_ptr<TGIS_LayerVector>& owned, TViewerForm& form) {
  std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("src", path);
  auto* layer = dynamic_cast<TGIS_LayerVector*>(made.get());
  if (layer == nullptr) return nullptr;
  made.release();
  if (way == 2) {
    form.viewer->Add(layer); // opens it
    return layer;
  }
  owned.reset(layer);
  layer->Open();
  return layer;
}

} // namespace cptest

TEST(VectorCodePages, KeptBytesBelongToTheirOwnValueOnEveryPath) {
  // Values that differ only in their bad bytes read alike. Each keeps its
  // own bytes (those of its record and field, never those of another value
  // that reads the same) through every writer in the source's code page and
  // a save over itself after an edit of another row; GML holds UTF-8 only
  // and gets the text as read; a valid U+FFFD stays U+FFFD's bytes.
  GisFormatsRegisterLayers();
  const std::vector<std::string> values = LookAlikes();
  std::size_t width = 0;
  for (const std::string& v : values)
    width = std::max(width, v.size());
  const std::size_t rows = values.size() + 1; // and a row that is edited
  const char* ways[] = {"bare layer", "factory", "viewer"};
  for (const bool mifSource : {false, true}) {
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(std::string(mifSource ? "MIF" : "SHP") + " through the " + ways[way]);
      TTempDir dir("kept-bytes");
      std::string source;
      if (mifSource) {
        std::string mif = "Version 300\r\nCharset \"UTF-8\"\r\nDelimiter \",\"\r\nColumns 2\r\n"
                          "  NAME Char(60)\r\n  OTHER Char(4)\r\nData\r\n\r\n";
        std::string mid;
        for (std::size_t r = 0; r < rows; ++r) {
          mif += "Point " + IntToStr(int(r) + 1) + " 1\r\n";
          mid += "\"" + (r < values.size() ? values[r] : std::string("x")) + "\",\"1\"\r\n";
        }
        dir.Write("s.mif", mif);
        dir.Write("s.mid", mid);
        source = dir / "s.mif";
      } else {
        std::vector<std::vector<std::string>> table;
        for (const std::string& v : values)
          table.push_back({v, "1"});
        table.push_back({"x", "1"});
        WriteByteShapefile(dir, "s", {{"NAME", int(width)}, {"OTHER", 4}}, table, 0, "UTF-8");
        source = dir / "s.shp";
      }
      std::vector<std::string> read;
      {
        TViewerForm form(60, 40);
        std::unique_ptr<TGIS_LayerVector> owned;
        TGIS_LayerVector* layer = OpenThrough(way, source, owned, form);
        ASSERT_NE(layer, nullptr);
        read = Names(*layer);
        ASSERT_EQ(read.size(), rows);
        for (std::size_t r = 0; r < values.size(); ++r)
          ASSERT_EQ(read[r], RepairUtf8(values[r])) << Hex(values[r]);
        // Every writer in the source's code page, then a save over itself.
        for (const char* extension : {".shp", ".mif", ".gml", ".dxf"}) {
          SCOPED_TRACE(extension);
          const std::string path = dir / (std::string("out") + extension);
          auto made = GisCreateLayer("out", path);
          auto* out = dynamic_cast<TGIS_LayerVector*>(made.get());
          ASSERT_NE(out, nullptr);
          out->SetPath(path);
          out->SetCodePage(CP_UTF8);
          ASSERT_EQ(fmttest::ErrorText([&] {
                      out->ImportLayer(layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "",
                                       false);
                    }),
                    "");
        }
        layer->GetShape(int(rows))->MakeEditable()->SetField("OTHER", "ab");
        ASSERT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
      }
      // Byte for byte, each value in its own row.
      std::vector<std::pair<std::string, std::vector<std::string>>> written = {
          {"SHP export", FirstColumnBytes(TTempDir::Read(dir / "out.dbf"))},
          {"MIF export", MidValues(TTempDir::Read(dir / "out.mid"))},
          {"save over itself", mifSource ? MidValues(TTempDir::Read(dir / "s.mid"))
                                         : FirstColumnBytes(TTempDir::Read(dir / "s.dbf"))}};
      for (auto& [what, got] : written) {
        SCOPED_TRACE(what);
        ASSERT_GE(got.size(), values.size());
        int changed = 0;
        for (std::size_t r = 0; r < values.size(); ++r) {
          // A table's column pads the value with blanks; a row holds it alone.
          const std::string& g = got[r];
          const bool same = g.compare(0, values[r].size(), values[r]) == 0 &&
                            (g.size() == values[r].size() || g[values[r].size()] == ' ');
          if (!same && ++changed <= 3) ADD_FAILURE() << Hex(values[r]) << " written as " << Hex(g);
        }
        EXPECT_EQ(changed, 0);
      }
      // GML holds the texts as read; read back, each is its own row's.
      EXPECT_EQ(Names(*OpenAs<TGIS_LayerGML>(dir / "out.gml")), read);
      // A drawing in UTF-8 holds the texts as read (no byte of another
      // value), a valid U+FFFD as its own bytes.
      EXPECT_TRUE(IsValidUtf8(TTempDir::Read(dir / "out.dxf")));
    }
  }
}

// A text column is as wide as its values' bytes in the page the file is
// written in: a value given as UTF-8 that fits the table's own page keeps
// its column's width through an edit, a save and an export in that page;
// one that needs more bytes in the page written widens its column. Read
// back by ours and by OGR (values and widths).
TEST(VectorCodePages, ATextColumnKeepsItsWidthWhereItsValuesFitThePageWritten) {
  SK_REQUIRE_TOOL("ogrinfo", "gdal-bin");
  const struct {
    const char* what;
    bool pair; // the source is a MIF pair, else a shapefile
    int page;
    std::string name; // both records' NAME, the column as wide as its bytes
    std::string edit; // the second record's NAME given before the save ("": none)
    const char* into; // "": a save over the source; else the extension exported to
    int intoPage;
    int width;       // NAME's width written
    int outPage = 0; // the page values are handed out in (0: UTF-8)
    const char* cpg = nullptr; // the ".cpg" word (nullptr: the page's number)
  } cases[] = {
      {"1252 table, an edit that fits", false, 1252, "Zürich", "Genève", "", 0, 6},
      {"1251 table, an edit that fits", false, 1251, "Москва", "Казань", "", 0, 6},
      {"1252 table, an edit that needs more", false, 1252, "Zürich", "Zürich Ost", "", 0, 10},
      {"1251 pair, an edit that fits", true, 1251, "Москва", "Казань", "", 0, 6},
      {"1251 pair into a 1251 table", true, 1251, "Москва", "", ".shp", 1251, 6},
      {"1251 pair into a 1251 pair", true, 1251, "Москва", "", ".mif", 1251, 6},
      {"1251 pair into a UTF-8 pair", true, 1251, "Москва", "", ".mif", CP_UTF8, 12},
      {"1251 table into a UTF-8 pair", false, 1251, "Москва", "", ".mif", CP_UTF8, 12},
      {"1252 table into a UTF-8 table", false, 1252, "Zürich", "", ".shp", CP_UTF8, 7},
      {"UTF-8 table, an edit given in 1252", false, CP_UTF8, "Zurich", "Genève", "", 0, 7, 1252},
      // Pages that write a letter as a base and its marks: fewer characters
      // than the column's bytes may take more.
      {"1258 table, an edit of letters written with their marks", false, 1258, "Hà Nội",
       "Huế Huế", "", 0, 9},
      {"1255 table, an edit of letters written with their points", false, 1255, "שלום",
       "\uFB2A\uFB2A\uFB2A", "", 0, 6},
      // GB18030's four-byte codes: fewer bytes in UTF-8 than in the page.
      {"GB18030 table, an edit of four-byte codes", false, 54936, "北京", "ÀÀ", "", 0, 8, 0,
       "GB18030"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir dir("cp-text-widths");
    const std::string stem = "t" + IntToStr(++n);
    const std::string bytes = Utf8ToCodePage(c.name, c.page);
    const int width = int(bytes.size());
    std::string path;
    if (c.pair) {
      dir.Write(stem + ".mif", "Version 300\r\nCharset \"" + CodePageMapInfoCharset(c.page) +
                                   "\"\r\nDelimiter \",\"\r\nColumns 2\r\n  NAME Char(" +
                                   IntToStr(width) + ")\r\n  CODE Char(4)\r\nData\r\n\r\n" +
                                   "Point 1 1\r\nPoint 2 2\r\n");
      dir.Write(stem + ".mid", "\"" + bytes + "\",\"AB12\"\r\n\"" + bytes + "\",\"CD34\"\r\n");
      path = dir / (stem + ".mif");
    } else {
      WriteByteShapefile(dir, stem, {{"NAME", width}, {"CODE", 4}},
                         {{bytes, "AB12"}, {bytes, "CD34"}}, 0,
                         c.cpg != nullptr ? std::string(c.cpg) : IntToStr(c.page));
      path = dir / (stem + ".shp");
    }
    const std::vector<std::string> names = {c.name, c.edit.empty() ? c.name : c.edit};
    {
      auto layer = c.pair ? OpenAs<TGIS_LayerMIF>(path) : OpenAs<TGIS_LayerSHP>(path);
      if (c.outPage != 0) layer->SetOutCodePage(c.outPage);
      if (!c.edit.empty())
        layer->GetShape(2)->MakeEditable()->SetField(
            "NAME", c.outPage != 0 ? Utf8ToCodePage(c.edit, c.outPage) : c.edit);
      if (*c.into == '\0') {
        EXPECT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
      } else {
        path = dir / (std::string("out") + c.into);
        std::unique_ptr<TGIS_LayerVector> out;
        if (std::string(c.into) == ".mif")
          out = std::make_unique<TGIS_LayerMIF>();
        else
          out = std::make_unique<TGIS_LayerSHP>();
        out->SetPath(path);
        out->SetCodePage(c.intoPage);
        EXPECT_EQ(fmttest::ErrorText([&] {
                    out->ImportLayer(layer.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "",
                                     false);
                  }),
                  "");
      }
    }
    const bool mif = ExtractFileExt(path) == ".mif";
    auto back = mif ? OpenAs<TGIS_LayerMIF>(path) : OpenAs<TGIS_LayerSHP>(path);
    EXPECT_EQ(Names(*back), names);
    EXPECT_EQ(back->GetFieldInfo(0)->Width, c.width);
    EXPECT_EQ(back->GetFieldInfo(1)->Width, 4);
    // OGR: the values and the widths the file declares. Its reading of the
    // pages that write letters with their marks ends each text (a field's
    // name too) one letter short, so there only the widths are compared.
    const std::string printed = sktest::RunTool("ogrinfo -al -geom=NO '" + path + "' 2>/dev/null");
    if (c.page == 1255 || c.page == 1258) {
      EXPECT_NE(printed.find(": String (" + IntToStr(c.width) + ".0)"), std::string::npos)
          << printed;
      EXPECT_NE(printed.find(": String (4.0)"), std::string::npos) << printed;
      continue;
    }
    EXPECT_NE(printed.find("NAME: String (" + IntToStr(c.width) + ".0)"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("CODE: String (4.0)"), std::string::npos) << printed;
    std::vector<std::string> theirs;
    for (const std::string& line : fmttest::Split(printed, '\n'))
      if (line.rfind("  NAME (String) = ", 0) == 0) theirs.push_back(TrimRight(line.substr(18)));
    EXPECT_EQ(theirs, names);
  }
}
