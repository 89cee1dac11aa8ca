// Whether a table names its code page is read from its file alone: a layer
// reads its text the same on its own, from the layer factory and in a
// viewer (whose configuration fills in the system page); a user's edit of a
// table that names none goes in the page its text reads as.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "gis/core/GisIni.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerGML.h"
#include "gis/formats/GisLayerMIF.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/formats/GisLayerTAB.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/ByteShapefile.h"
#include "tests/gis/formats/ErrorText.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"


namespace cpnaming {

using sktest::TTempDir;

// Latin-1 bytes of the values, and what they read as.
const std::vector<std::string> LATIN1 = {"Z\xFCrich", "M\xFCller", "Gen\xE8ve", "S\xE3o Paulo",
                                         "R\xC9SERV\xC9\xA0! FERM\xC9\xA0!"};
const std::vector<std::string> READ = {"Zürich", "Müller", "Genève", "São Paulo",
                                       "RÉSERVÉ\u00a0! FERMÉ\u00a0!"};

std::vector<std::string> Texts(TGIS_LayerVector& layer, const std::string& field) {
  std::vector<std::string> out;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    const Variant v = layer.GetCurrentShape()->GetField(field);
    out.push_back(v.IsNull() || v.IsEmpty() ? std::string() : v.AsString());
  }
  return out;
}

/// The texts of a file read the three ways users open it: a bare layer of
/// the factory's kind, the same opened through EnsureOpen's road by the
/// factory, and a layer added to a viewer (its configuration loaded).
struct TThreeWays {
  std::vector<std::string> Bare, Factory, Viewer;
};

TThreeWays ReadThreeWays(const std::string& path, const std::string& field) {
  GisFormatsRegisterLayers();
  TThreeWays out;
  {
    auto made = GisCreateLayer("bare", path);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(made.get());
    EXPECT_NE(layer, nullptr);
    if (layer == nullptr) return out;
    layer->Open();
    out.Bare = Texts(*layer, field);
  }
  {
    auto made = GisCreateLayer("factory", path);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(made.get());
    layer->EnsureOpen();
    out.Factory = Texts(*layer, field);
  }
  TGIS_Viewer viewer(nullptr);
  auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
  viewer.Add(layer);
  out.Viewer = Texts(*layer, field);
  return out;
}

std::string MifPair(const TTempDir& dir, const std::string& stem, const std::string& charsetLine,
                    const std::vector<std::string>& values) {
  return fmttest::WriteMifPair(dir, stem, charsetLine, 60, values);
}

/// The DXF fixture of 1252 texts with its $DWGCODEPAGE replaced by `page`
/// ("" leaves the variable out).
std::string DxfWithPage(const TTempDir& dir, const std::string& stem, const std::string& page) {
  std::string text = TTempDir::Read(fmttest::DataFile("dxf/ansi1252_texts.dxf"));
  const std::string named = "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n";
  std::size_t at = text.find(named);
  std::string variable = named;
  if (at == std::string::npos) {
    variable = StringReplace(named, "\r\n", "\n", rfReplaceAll);
    at = text.find(variable);
  }
  EXPECT_NE(at, std::string::npos);
  const std::string eol = variable.find('\r') != std::string::npos ? "\r\n" : "\n";
  text.replace(at, variable.size(),
               page.empty() ? std::string() : "  9" + eol + "$DWGCODEPAGE" + eol + "  3" + eol + page + eol);
  dir.Write(stem + ".dxf", text);
  return dir / (stem + ".dxf");
}

std::string FileBytes(const std::string& path) {
  return TTempDir::Read(path);
}

} // namespace cpnaming

using namespace cpnaming;

TEST(VectorCodePageNaming, ATableNamingNoPageReadsAliveOnItsOwnFromTheFactoryAndInAViewer) {
  TTempDir dir("cp-naming");
  std::vector<std::vector<std::string>> rows;
  for (const std::string& v : LATIN1) rows.push_back({v});
  // Damaged or missing names of the page: none is named.
  cptest::WriteByteShapefile(dir, "none", {{"NAME", 40}}, rows, 0, "");
  cptest::WriteByteShapefile(dir, "ldid", {{"NAME", 40}}, rows, 0xEE, "");
  cptest::WriteByteShapefile(dir, "cpg", {{"NAME", 40}}, rows, 0, "UTF-9\r\n");
  const std::string mifNone = MifPair(dir, "mifnone", "", LATIN1);
  const std::string mifNeutral = MifPair(dir, "mifneutral", "Charset \"Neutral\"\r\n", LATIN1);
  const std::string mifUnknown = MifPair(dir, "mifunknown", "Charset \"WindowsLatin9\"\r\n", LATIN1);
  struct TCase {
    std::string path, field;
    std::vector<std::string> expected;
  };
  // A text valid in UTF-8 by itself reads so where no page is named.
  const std::vector<std::string> dxfExpected = {"FERMɠ!", "über", "Straße",
                                                "C:\\Projects\rNext", "D:\\Plans\\x"};
  const TCase cases[] = {
      {dir / "none.shp", "NAME", READ},
      {dir / "ldid.shp", "NAME", READ},
      {dir / "cpg.shp", "NAME", READ},
      {mifNone, "NAME", READ},
      {mifNeutral, "NAME", READ},
      {mifUnknown, "NAME", READ},
      {DxfWithPage(dir, "nopage", ""), "DXF_LABEL", dxfExpected},
      {DxfWithPage(dir, "badpage", "ANSI_9999"), "DXF_LABEL", dxfExpected},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    const TThreeWays read = ReadThreeWays(c.path, c.field);
    EXPECT_EQ(read.Bare, c.expected);
    EXPECT_EQ(read.Factory, c.expected);
    EXPECT_EQ(read.Viewer, c.expected);
  }
}

TEST(VectorCodePageNaming, ThePageAUserNamesWinsInTheConfigurationAndByTheApi) {
  TTempDir dir("cp-user");
  cptest::WriteByteShapefile(dir, "t", {{"NAME", 20}}, {{"\xA3\xF3" "d\x9F"}}, 0x57, "");
  // The file names 1252 (its bytes are "Łódź" in 1250).
  EXPECT_EQ(ReadThreeWays(dir / "t.shp", "NAME").Viewer, std::vector<std::string>{"£ódŸ"});
  dir.Write("t.shp.ini", "[Vornakel Layer]\nCodePage=1250\n");
  const TThreeWays read = ReadThreeWays(dir / "t.shp", "NAME");
  EXPECT_EQ(read.Viewer, std::vector<std::string>{"Łódź"});
  EXPECT_EQ(read.Factory, std::vector<std::string>{"Łódź"});
  TGIS_LayerSHP api;
  api.SetPath(dir / "t.shp");
  api.SetCodePage(1250);
  api.Open();
  EXPECT_TRUE(api.IsCodePageNamed());
  EXPECT_EQ(Texts(api, "NAME"), std::vector<std::string>{"Łódź"});
  // A configuration written back names no page it did not have.
  TGIS_Viewer viewer(nullptr);
  auto* plain = new TGIS_LayerSHP();
  cptest::WriteByteShapefile(dir, "u", {{"NAME", 20}}, {{"M\xFCller"}}, 0, "");
  plain->SetPath(dir / "u.shp");
  viewer.Add(plain);
  EXPECT_FALSE(plain->IsCodePageNamed());
  TGIS_Ini ini(plain, dir / "written.ini");
  ini.SelectSection(0);
  plain->WriteConfig(ini);
  ini.Save();
  const std::string written = FileBytes(dir / "written.ini");
  EXPECT_EQ(written.find("\nCodePage="), std::string::npos) << written;
  EXPECT_NE(written.find("OutCodePage="), std::string::npos) << written;
}

TEST(VectorCodePageNaming, ExportsOfAViewersLayerKeepTheLetters) {
  TTempDir dir("cp-export");
  std::vector<std::vector<std::string>> rows;
  for (const std::string& v : LATIN1) rows.push_back({v});
  cptest::WriteByteShapefile(dir, "src", {{"NAME", 40}}, rows, 0, "");
  const std::string mif = MifPair(dir, "srcmif", "", LATIN1);
  GisFormatsRegisterLayers();
  for (const std::string& source : {dir / "src.shp", mif}) {
    SCOPED_TRACE(source);
    TGIS_Viewer viewer(nullptr);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", source).release());
    viewer.Add(layer);
    const std::string gml = dir / (ExtractFileName(source) + ".gml");
    {
      TGIS_LayerGML out;
      out.SetPath(gml);
      out.ImportLayer(layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    }
    TGIS_LayerGML back;
    back.SetPath(gml);
    back.Open();
    EXPECT_EQ(Texts(back, "NAME"), READ);
    EXPECT_EQ(FileBytes(gml).find("\xEF\xBF\xBD"), std::string::npos);
  }
}

TEST(VectorCodePageNaming, ASaveInAViewerKeepsTheBytesAndPutsAnEditInTheTablesPage) {
  TTempDir dir("cp-save");
  std::vector<std::vector<std::string>> rows;
  for (const std::string& v : LATIN1) rows.push_back({v, "x"});
  cptest::WriteByteShapefile(dir, "t", {{"NAME", 40}, {"NOTE", 20}}, rows, 0, "");
  const std::string before = FileBytes(dir / "t.dbf");
  {
    TGIS_Viewer viewer(nullptr);
    auto* layer = new TGIS_LayerSHP();
    layer->SetPath(dir / "t.shp");
    viewer.Add(layer);
    layer->GetShape(2)->MakeEditable()->SetField("NOTE", "Straße Œuvre…");
    layer->SaveData();
  }
  EXPECT_FALSE(FileExists(dir / "t.cpg"));
  const std::string after = FileBytes(dir / "t.dbf");
  ASSERT_EQ(after.size(), before.size());
  // Every record byte for byte but the edited value, written in 1252.
  const std::size_t header = 32 + 2 * 32 + 1, record = 61;
  for (std::size_t r = 0; r < LATIN1.size(); ++r) {
    const std::string got = after.substr(header + r * record, record);
    std::string want = before.substr(header + r * record, record);
    if (r == 1) want.replace(41, 20, std::string("Stra\xDF" "e \x8C" "uvre\x85") + std::string(7, ' '));
    EXPECT_EQ(got, want) << r;
  }
  TThreeWays read = ReadThreeWays(dir / "t.shp", "NOTE");
  EXPECT_EQ(read.Viewer[1], "Straße Œuvre…");
  EXPECT_EQ(read.Bare[1], "Straße Œuvre…");
  EXPECT_EQ(ReadThreeWays(dir / "t.shp", "NAME").Viewer, READ);

  // A character 1252 lacks is refused, naming the field and the character;
  // the table stays as it was.
  {
    TGIS_Viewer viewer(nullptr);
    auto* layer = new TGIS_LayerSHP();
    layer->SetPath(dir / "t.shp");
    viewer.Add(layer);
    layer->GetShape(1)->MakeEditable()->SetField("NOTE", "Łódź");
    const std::string message = fmttest::ErrorText([&] { layer->SaveData(); });
    EXPECT_NE(message.find("NOTE = \"Łódź\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"Ł\" (U+0141)"), std::string::npos) << message;
  }
  EXPECT_EQ(FileBytes(dir / "t.dbf"), after);

  // A table whose text reads as UTF-8 keeps UTF-8.
  cptest::WriteByteShapefile(dir, "u", {{"NAME", 40}, {"NOTE", 20}},
                             {{"Zürich", "x"}, {"Kraków", "y"}}, 0, "");
  {
    TGIS_Viewer viewer(nullptr);
    auto* layer = new TGIS_LayerSHP();
    layer->SetPath(dir / "u.shp");
    viewer.Add(layer);
    layer->GetShape(1)->MakeEditable()->SetField("NOTE", "Łódź");
    layer->SaveData();
  }
  EXPECT_NE(FileBytes(dir / "u.dbf").find("Łódź"), std::string::npos);
  EXPECT_EQ(ReadThreeWays(dir / "u.shp", "NOTE").Viewer, (std::vector<std::string>{"Łódź", "y"}));
}

TEST(VectorCodePageNaming, AMifSavedInAViewerStaysInThePageItsTextReadsAs) {
  TTempDir dir("cp-mifsave");
  const std::string mif = MifPair(dir, "m", "", LATIN1);
  {
    TGIS_Viewer viewer(nullptr);
    auto* layer = new TGIS_LayerMIF();
    layer->SetPath(mif);
    viewer.Add(layer);
    layer->GetShape(2)->MakeEditable()->SetField("NAME", "Œuvre…");
    layer->SaveData();
  }
  const std::string mid = FileBytes(dir / "m.mid");
  EXPECT_NE(FileBytes(mif).find("Charset \"WindowsLatin1\""), std::string::npos);
  std::vector<std::string> expected = LATIN1;
  expected[1] = "\x8Cuvre\x85";
  std::string want;
  for (const std::string& v : expected) want += "\"" + v + "\"\r\n";
  EXPECT_EQ(mid, want);
  std::vector<std::string> read = READ;
  read[1] = "Œuvre…";
  EXPECT_EQ(ReadThreeWays(mif, "NAME").Viewer, read);
}

TEST(VectorCodePageNaming, Latin1CapitalsBeforeEverySignReadAsTheirTable) {
  // Latin-1 capitals before a Windows-1252 sign or a no-break space form a
  // valid UTF-8 pair by chance; a value that holds any other byte no UTF-8
  // writer makes reads as its table: 1252 here.
  std::vector<std::string> values, expected;
  for (int capital = 0xC0; capital <= 0xDE; ++capital) {
    if (capital == 0xD7) continue;
    for (int sign = 0x80; sign <= 0xBF; ++sign) {
      if (sign == 0x81 || sign == 0x8D || sign == 0x8F || sign == 0x90 || sign == 0x9D) continue;
      const std::string bytes = std::string("R") + char(capital) + "SERV" + char(capital) +
                                char(sign) + " FERM" + char(capital) + char(sign);
      values.push_back(bytes);
      expected.push_back(CodePageToUtf8(bytes, 1252));
    }
  }
  // Realistic values of one-byte tables read as before.
  const std::vector<std::string> realistic = {
      "Stra\xDF" "e", "Gr\xFCn\xE4" "cker", "K\xF6ln-M\xFClheim", "\xC9" "cole \xE0 l'\xE9glise",
      "C\xF4te d'Ivoire \xAB" "nord\xBB", "\xC6r\xF8" "sk\xF8" "bing", "\xC5lesund", "Ni\xF1" "o Espa\xF1" "a",
      "A\xE7\xE3o S\xE3o Jo\xE3o", "\xBF" "Qu\xE9?", "\xC1" "lvarez \xA1" "Ol\xE9!", "Na\xEFve Gar\xE7on"};
  for (const std::string& v : realistic) {
    values.push_back(v);
    expected.push_back(CodePageToUtf8(v, 1252));
  }
  TTempDir dir("cp-generator");
  std::vector<std::vector<std::string>> rows;
  for (const std::string& v : values) rows.push_back({v});
  cptest::WriteByteShapefile(dir, "g", {{"NAME", 40}}, rows, 0, "");
  const std::string mif = MifPair(dir, "g", "", values);
  for (const std::string& path : {dir / "g.shp", mif}) {
    SCOPED_TRACE(path);
    const TThreeWays read = ReadThreeWays(path, "NAME");
    int right = 0;
    for (std::size_t i = 0; i < values.size() && i < read.Viewer.size(); ++i)
      right += read.Viewer[i] == expected[i] ? 1 : 0;
    EXPECT_EQ(right, int(values.size()));
    EXPECT_EQ(read.Bare, read.Viewer);
  }
  // The same rule on its own: a value with a bad byte and a pair reads as
  // 1252 unless its table reads as UTF-8; a UTF-8 value cut at its end and
  // valid UTF-8 stay UTF-8; realistic UTF-8 values read as themselves.
  EXPECT_EQ(ToValidUtf8("R\xC9SERV\xC9\xA0! FERM\xC9\xA0!", false), "RÉSERVÉ\u00a0! FERMÉ\u00a0!");
  EXPECT_EQ(ToValidUtf8("Z\xC3\xBCrich M\xFC", true), "Zürich M\uFFFD");
  EXPECT_EQ(ToValidUtf8("Z\xC3\xBCrich M\xC3", false), "Zürich M\uFFFD");
  for (const std::string v : {"Zürich Müller", "Genève", "São Paulo", "Łódź Kraków", "Ærøskøbing"})
    EXPECT_EQ(ToValidUtf8(v, false), v);
}

TEST(VectorCodePageNaming, ASaveAfterAnEditOfAnotherRowWritesEveryUntouchedValueAsItWasRead) {
  // A table naming no page whose text reads as Windows-1252, holding values
  // 1252 cannot hold: one UTF-8 by itself, one UTF-8 with its last
  // character cut off (read with U+FFFD). Row 2 is edited, the rest left as
  // they were read: the save refuses nothing, every other row keeps its
  // bytes, and the table reads back as it did, with the edit.
  const std::vector<std::string> bytes = {"Z\xFCrich", "M\xFCller", "Gen\xE8ve", "S\xE3o Paulo",
                                          "Łódź", "Kraków Łó\xC5", "Stra\xDF" "e"};
  std::vector<std::string> read = {"Zürich", "Müller", "Genève", "São Paulo",
                                   "Łódź", "Kraków Łó\uFFFD", "Straße"};
  TTempDir dir("cp-untouched");
  std::vector<std::vector<std::string>> rows;
  for (const std::string& v : bytes) rows.push_back({v});
  cptest::WriteByteShapefile(dir, "t", {{"NAME", 40}}, rows, 0, "");
  const std::string mif = MifPair(dir, "m", "", bytes);
  const std::string edit = "Œuvre…", editBytes = "\x8Cuvre\x85";
  // Each file's text rows: the table's records, the pair's ".mid" lines.
  auto dbfRows = [&] {
    const std::string t = FileBytes(dir / "t.dbf");
    std::vector<std::string> out;
    for (std::size_t r = 0; r < bytes.size(); ++r)
      out.push_back(TrimRight(t.substr(32 + 32 + 1 + r * 41 + 1, 40)));
    return out;
  };
  auto midRows = [&] {
    std::vector<std::string> out;
    for (const std::string& line : fmttest::Split(FileBytes(dir / "m.mid"), '\n'))
      if (!line.empty()) out.push_back(line.substr(1, line.size() - 3));
    return out;
  };
  const struct {
    std::string path;
    std::function<std::vector<std::string>()> rows;
  } cases[] = {{dir / "t.shp", dbfRows}, {mif, midRows}};
  GisFormatsRegisterLayers();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(ReadThreeWays(c.path, "NAME").Viewer, read);
    {
      TGIS_Viewer viewer(nullptr);
      auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", c.path).release());
      ASSERT_NE(layer, nullptr);
      viewer.Add(layer);
      layer->GetShape(2)->MakeEditable()->SetField("NAME", edit);
      EXPECT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
    }
    std::vector<std::string> want = bytes;
    want[1] = editBytes;
    EXPECT_EQ(c.rows(), want);
    std::vector<std::string> again = read;
    again[1] = edit;
    const TThreeWays back = ReadThreeWays(c.path, "NAME");
    EXPECT_EQ(back.Viewer, again);
    EXPECT_EQ(back.Factory, again);

    // A user's text 1252 cannot hold is still refused, naming field and
    // character, and the file stays as it was.
    TGIS_Viewer viewer(nullptr);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", c.path).release());
    viewer.Add(layer);
    layer->GetShape(1)->MakeEditable()->SetField("NAME", "Łódź");
    const std::string message = fmttest::ErrorText([&] { layer->SaveData(); });
    EXPECT_NE(message.find("\"Ł\" (U+0141)"), std::string::npos) << message;
    EXPECT_EQ(c.rows(), want);
  }
}

namespace cpnaming {

/// How a user opens a layer to edit and save it.
enum class TWay { Bare, Factory, FactoryWithConfiguration, ViewerAdd };
const char* WayName(TWay way) {
  switch (way) {
  case TWay::Bare:
    return "bare";
  case TWay::Factory:
    return "factory";
  case TWay::FactoryWithConfiguration:
    return "factory with configuration";
  default:
    return "viewer Add";
  }
}

/// Opens the layer of `path` the given way, sets field NAME of shape `uid`
/// to `text` and saves: the error text ('' for none).
std::string EditAndSave(const std::string& path, TWay way, int uid, const std::string& text) {
  GisFormatsRegisterLayers();
  auto edit = [&](TGIS_LayerVector& layer) {
    layer.GetShape(uid)->MakeEditable()->SetField("NAME", text);
    return fmttest::ErrorText([&] { layer.SaveData(); });
  };
  if (way == TWay::ViewerAdd) {
    TGIS_Viewer viewer(nullptr);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
    viewer.Add(layer);
    return edit(*layer);
  }
  auto made = GisCreateLayer("layer", path);
  auto* layer = dynamic_cast<TGIS_LayerVector*>(made.get());
  if (layer == nullptr) return "no layer for " + path;
  if (way == TWay::Bare)
    layer->Open();
  else
    layer->EnsureOpen();
  return edit(*layer);
}

} // namespace cpnaming

TEST(VectorCodePageNaming, EveryTextAUserTypesSavesAndReadsBackAsTypedAllFourWays) {
  // Tables that name no code page, by the evidence of their values.
  struct TTable {
    std::string name;
    std::vector<std::string> bytes, read; // the values, and what they read as
    bool singleByte;                      // a Windows-1252 table by its values
    bool shpOnly = false; // a MIF counts a row's quote after the lead byte: bytes of 1252
  };
  const TTable tables[] = {
      {"ascii", {"Bern", "Basel", "Chur"}, {"Bern", "Basel", "Chur"}, false},
      {"blank", {"", "", ""}, {"", "", ""}, false},
      {"tie", {"Zürich", "M\xFCller", "Chur"}, {"Zürich", "Müller", "Chur"}, false},
      // A tie, and a value that says both ways (a lead byte at its end), read
      // as 1252 by the tie: a UTF-8 edit must not turn it.
      {"tie with a cut value", {"Bern", "Zürich", "M\xFCller", "JO\xC3"},
       {"Bern", "Zürich", "Müller", "JOÃ"}, false, true},
      {"latin1", {"Z\xFCrich", "M\xFCller", "Gen\xE8ve"}, {"Zürich", "Müller", "Genève"}, true},
      // 1252 by its values, with one value in UTF-8 (row 3).
      {"mixed", {"Z\xFCrich", "M\xFCller", "Łódź", "Gen\xE8ve"},
       {"Zürich", "Müller", "Łódź", "Genève"}, true},
      {"utf8", {"Zürich", "Kraków", "Chur"}, {"Zürich", "Kraków", "Chur"}, false},
  };
  // What a user types, what it reads back as (composed where a page holds
  // it so), and whether Windows-1252 holds every character.
  struct TText {
    std::string typed, composed;
    bool in1252;
  };
  const TText texts[] = {
      {"Main Street 12", "Main Street 12", true},
      {"Genève Straße Œuvre…", "Genève Straße Œuvre…", true},
      {"FERMÉ\u00a0!", "FERMÉ\u00a0!", true},
      {"CAFÉ\u00a0? Ö°C", "CAFÉ\u00a0? Ö°C", true},
      {"Łódź", "Łódź", false},
      {"Москва", "Москва", false},
      {"東京", "東京", false},
      {"Cafe\u0301 Zu\u0308rich", "Café Zürich", true},
  };
  const TWay ways[] = {TWay::Bare, TWay::Factory, TWay::FactoryWithConfiguration,
                       TWay::ViewerAdd};
  struct TSaved {
    std::string path, trace;
    std::vector<std::string> want, typed;
  };
  std::vector<TSaved> saved;
  TTempDir dir("usertext");
  int n = 0, refused = 0;
  for (const TTable& table : tables) {
    // Rows to edit: the first, and a value stored in UTF-8.
    std::vector<int> editRows = {1};
    for (std::size_t r = 0; r < table.bytes.size(); ++r)
      if (table.singleByte && Utf8EvidenceOf(table.bytes[r]) == TUtf8Evidence::Utf8)
        editRows.push_back(int(r) + 1);
    for (const bool mif : {false, true})
      for (const int row : mif && table.shpOnly ? std::vector<int>() : editRows)
        for (const TText& text : texts)
          for (const TWay way : ways) {
            // Each case in a folder of its own: a layer opened in a folder
            // lists the folder (its companions' names), and the folder of
            // every case before would make the cases a square.
            const std::string name = "t" + IntToStr(++n);
            std::filesystem::create_directory(dir / name);
            const std::string stem = name + "/" + name;
            const std::string trace = table.name + (mif ? " MIF" : " SHP") + ", row " +
                                      IntToStr(row) + ", \"" + text.typed + "\", " + WayName(way);
            SCOPED_TRACE(trace);
            std::string path;
            if (mif) {
              path = MifPair(dir, stem, "", table.bytes);
            } else {
              std::vector<std::vector<std::string>> rows;
              for (const std::string& v : table.bytes) rows.push_back({v});
              cptest::WriteByteShapefile(dir, stem, {{"NAME", 60}}, rows, 0, "");
              path = dir / (stem + ".shp");
            }
            // The page an earlier build filled in for every layer.
            if (way == TWay::FactoryWithConfiguration)
              dir.Write(name + "/" + ExtractFileName(path) + ".ini",
                        "[Vornakel Layer]\nCodePage=" + IntToStr(GetACP()) + "\n");
            const std::string companion = mif ? dir / (stem + ".mid") : dir / (stem + ".dbf");
            const std::string before = FileBytes(companion);
            const std::string error = EditAndSave(path, way, row, text.typed);
            const bool storedUtf8 =
                Utf8EvidenceOf(table.bytes[std::size_t(row - 1)]) == TUtf8Evidence::Utf8;
            if (table.singleByte && !text.in1252 && !storedUtf8) {
              // Only a 1252 table refuses a character 1252 lacks, naming it;
              // the file stays as it was.
              ++refused;
              EXPECT_NE(error.find("has no byte in code page 1252"), std::string::npos) << error;
              EXPECT_EQ(FileBytes(companion), before);
              continue;
            }
            EXPECT_EQ(error, "");
            std::vector<std::string> want = table.read;
            want[std::size_t(row - 1)] = text.composed;
            // A UTF-8 value keeps the letters as typed; a page composes them.
            std::vector<std::string> typed = want;
            typed[std::size_t(row - 1)] = text.typed;
            const TThreeWays back = ReadThreeWays(path, "NAME");
            for (const auto& [how, got] : {std::pair{"bare", back.Bare},
                                           std::pair{"factory", back.Factory},
                                           std::pair{"viewer", back.Viewer}}) {
              std::string shown;
              for (const std::string& v : got) shown += v + " | ";
              EXPECT_TRUE(got == want || got == typed) << how << ": " << shown;
            }
            saved.push_back({path, trace, want, typed});
          }
  }
  // Row 1 of the two 1252 tables in both formats, each way: Polish,
  // Cyrillic, CJK.
  EXPECT_EQ(refused, 2 * 2 * 4 * 3);
  // Each save read back by GDAL.
  SK_REQUIRE_ORACLE(sktest::HaveGdalPython(), "GDAL's Python bindings", "python3-gdal");
  std::vector<std::string> paths;
  for (const TSaved& s : saved) paths.push_back(s.path);
  const auto gdal = fmttest::GdalFirstColumnRows(paths);
  ASSERT_EQ(gdal.size(), saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(saved[i].trace);
    ASSERT_EQ(gdal[i].size(), saved[i].want.size());
    for (std::size_t r = 0; r < gdal[i].size(); ++r)
      EXPECT_TRUE(gdal[i][r] == fmttest::TextHex(saved[i].want[r]) ||
                  gdal[i][r] == fmttest::TextHex(saved[i].typed[r]))
          << r << ": " << gdal[i][r] << " for " << saved[i].want[r];
  }
}

TEST(VectorCodePageNaming, AConfigurationsSystemPageNamesNothingAndAPageThisBuildCannotConvertIsRefused) {
  TTempDir dir("cp-config");
  std::vector<std::vector<std::string>> rows;
  for (const std::string& v : LATIN1) rows.push_back({v});
  // Latin-1 tables that name no page, each with the configuration an
  // earlier build wrote: the page then in effect, the system's.
  cptest::WriteByteShapefile(dir, "t", {{"NAME", 40}}, rows, 0, "");
  const std::string mif = MifPair(dir, "m", "", LATIN1);
  const std::string config = "[Vornakel Layer]\nCodePage=" + IntToStr(GetACP()) + "\n";
  for (const std::string& path : {dir / "t.shp", mif}) {
    SCOPED_TRACE(path);
    dir.Write(ExtractFileName(path) + ".ini", config);
    const TThreeWays read = ReadThreeWays(path, "NAME");
    EXPECT_EQ(read.Factory, READ);
    EXPECT_EQ(read.Viewer, READ);
    // A save in a viewer names no page over the Latin-1 bytes, and the
    // table reads as before with the edit.
    {
      TGIS_Viewer viewer(nullptr);
      auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
      viewer.Add(layer);
      EXPECT_FALSE(layer->IsCodePageNamed());
      layer->GetShape(2)->MakeEditable()->SetField("NAME", "Genève");
      EXPECT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
    }
    EXPECT_FALSE(FileExists(dir / "t.cpg"));
    if (path == mif) {
      EXPECT_EQ(FileBytes(mif).find("UTF-8"), std::string::npos);
    }
    std::vector<std::string> want = READ;
    want[1] = "Genève";
    EXPECT_EQ(ReadThreeWays(path, "NAME").Viewer, want);
  }
  // Another page in a configuration is still the user's.
  dir.Write("t.shp.ini", "[Vornakel Layer]\nCodePage=1250\n");
  EXPECT_EQ(ReadThreeWays(dir / "t.shp", "NAME").Viewer[2], "Genčve");

  // A page this build cannot convert, by the API or in a configuration, is
  // refused naming it; the page in effect stays and every text reads.
  for (const int page : {1201, 1200, 12000, 99999}) {
    SCOPED_TRACE(page);
    ASSERT_FALSE(IsCodePageSupported(page));
    TGIS_LayerSHP api;
    api.SetPath(dir / "t.shp");
    api.SetCodePage(1252);
    api.Open();
    const std::string message = fmttest::ErrorText([&] { api.SetCodePage(page); });
    EXPECT_NE(message.find("CodePage = " + IntToStr(page)), std::string::npos) << message;
    EXPECT_EQ(api.GetCodePage(), 1252);
    EXPECT_EQ(Texts(api, "NAME")[0], "Zürich");
    dir.Write("t.shp.ini", "[Vornakel Layer]\nCodePage=" + IntToStr(page) + "\n");
    auto made = GisCreateLayer("configured", dir / "t.shp");
    const std::string opened = fmttest::ErrorText([&] { made->EnsureOpen(); });
    EXPECT_NE(opened.find("CodePage = " + IntToStr(page)), std::string::npos) << opened;
  }
}
