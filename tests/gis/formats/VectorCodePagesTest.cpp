// Code pages across the vector formats: Latin-1 shapefiles (language driver
// byte, ".cpg"), MIF and TAB files read as UTF-8 text, and each exported to
// SHP, MIF and GML and read back, here and by GDAL, with the same text.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "gis/formats/GisLayerGML.h"
#include "gis/formats/GisLayerMIF.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/formats/GisLayerTAB.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/ErrorText.h"
#include "tests/gis/formats/FormatsTestSupport.h"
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
  EXPECT_NE(message.find("NAME = \"Łódź\" (a character has no byte in code page 1252)"),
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
  EXPECT_NE(mifMessage.find("NAME = \"Łódź\" (a character has no byte in code page 1252)"),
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
       "NAME = \"東京 Tōkyō\" (a character has no byte in code page 1252)"},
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
