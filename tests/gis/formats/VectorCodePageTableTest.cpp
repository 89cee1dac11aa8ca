// A code page is read by every name other programs write for it (".cpg"
// names and numbers, MapInfo charsets), a save of one edit keeps every
// untouched byte and the companion that names the page; a page this build
// cannot convert is refused at every door that sets one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "gis/core/GisIni.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerMIF.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/forms/Properties.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/ByteShapefile.h"
#include "tests/gis/formats/ErrorText.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"

namespace cptable {

using sktest::TTempDir;

// Reads column `field` of every shape in layer order, walking from MoveFirst over the whole-world
// extent until Eof; a null or empty value becomes "", so the result compares directly with a
// vector of expected UTF-8 texts, one per record.
std::vector<std::string> PageTexts(TGIS_LayerVector& layer, const std::string& field) {
  std::vector<std::string> out;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    const Variant v = layer.GetCurrentShape()->GetField(field);
    out.push_back(v.IsNull() || v.IsEmpty() ? std::string() : v.AsString());
  }
  return out;
}

// Lists the layer's fields by NewName, skipping field infos marked Deleted, so a test sees the
// columns as they stand after any drop or rename.
std::vector<std::string> PageFieldNames(TGIS_LayerVector& layer) {
  std::vector<std::string> out;
  for (int i = 0; i < layer.FieldCount(); ++i)
    if (!layer.GetFieldInfo(i)->Deleted) out.push_back(layer.GetFieldInfo(i)->NewName);
  return out;
}

// The three ways each test opens a file; OPEN_WAYS lets a loop run the same checks under all of
// them, and OpenWayName labels each SCOPED_TRACE.
enum class TOpenWay { Bare, Factory, Viewer };
constexpr TOpenWay OPEN_WAYS[] = {TOpenWay::Bare, TOpenWay::Factory, TOpenWay::Viewer};
const char* OpenWayName(TOpenWay way) {
  return way == TOpenWay::Bare ? "bare" : way == TOpenWay::Factory ? "factory" : "viewer";
}

/// Runs `action` on the file's layer opened one way: a bare layer of the
/// factory's kind, the factory's layer through EnsureOpen, or a layer added
/// to a viewer.
void WithOpenLayer(const std::string& path, TOpenWay way,
               const std::function<void(TGIS_LayerVector&)>& action) {
  // Registration comes first on every path, since GisCreateLayer chooses the layer class from the
  // path through the registered formats.
  GisFormatsRegisterLayers();
  // In the viewer branch the layer is released from the factory's pointer and handed to
  // viewer.Add; the viewer is a local, so `action` sees the layer only while that viewer lives.
  if (way == TOpenWay::Viewer) {
    TGIS_Viewer viewer(nullptr);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
    // ASSERT returns from this void helper on failure, so `action` never runs on a null layer; the
    // path is streamed so the failing file is named.
    ASSERT_NE(layer, nullptr) << path;
    viewer.Add(layer);
    action(*layer);
    return;
  }
  // Outside a viewer the factory's pointer keeps the layer, which is destroyed when this function
  // returns, after `action` has run.
  auto made = GisCreateLayer("layer", path);
  auto* layer = dynamic_cast<TGIS_LayerVector*>(made.get());
  ASSERT_NE(layer, nullptr) << path;
  // Bare calls Open directly on the factory's layer; Factory goes through EnsureOpen instead.
  if (way == TOpenWay::Bare)
    layer->Open();
  else
    layer->EnsureOpen();
  action(*layer);
}

/// The cells of a table: its records' bytes by record and column.
std::vector<std::vector<std::string>> TableCells(const std::string& bytes) {
  std::vector<std::vector<std::string>> out;
  // A buffer shorter than the 32-byte fixed dBase header yields no rows rather than reading past
  // its end.
  if (bytes.size() < 32) return out;
  // Little-endian 16-bit read at `at`: low byte first, each byte cast through uint8_t so bytes
  // above 0x7F do not sign-extend.
  const auto u16 = [&](std::size_t at) { return std::size_t(std::uint8_t(bytes[at])) | std::size_t(std::uint8_t(bytes[at + 1])) << 8; };
  // Header length is at bytes 8–9 and record length at 10–11; for a header of one 32-byte
  // descriptor per column plus a closing 0x0D, the two columns used here (20 and 4 wide) give
  // header 32 + 2×32 + 1 = 97 and record 1 + 20 + 4 = 25.
  const std::size_t header = u16(8), record = u16(10);
  const std::size_t count = std::size_t(std::uint8_t(bytes[4])) | std::size_t(std::uint8_t(bytes[5])) << 8;
  std::vector<std::size_t> widths;
  // Field descriptors follow the fixed header, 32 bytes each, until the 0x0D terminator or the
  // header's end; byte 16 of each descriptor is that column's width.
  for (std::size_t at = 32; at + 32 <= header && bytes[at] != '\x0D'; at += 32)
    widths.push_back(std::uint8_t(bytes[at + 16]));
  // Stops at `count` records or at the last whole record the buffer holds, whichever comes first,
  // so a short file yields fewer rows instead of substrings past its end.
  for (std::size_t r = 0; r < count && header + (r + 1) * record <= bytes.size(); ++r) {
    std::vector<std::string> row;
    // Each record begins with one deletion-flag byte, skipped by the +1; in the example, record 1
    // starts at 97 + 25 = 122 and its first cell at 123.
    std::size_t at = header + r * record + 1;
    for (const std::size_t w : widths) {
      // Cells keep their raw padded bytes, so two readings compare byte for byte; callers
      // TrimRight where they want the value itself.
      row.push_back(bytes.substr(at, w));
      at += w;
    }
    out.push_back(row);
  }
  return out;
}

/// OGR's reading of a column of a file, one UTF-8 text a record.
std::vector<std::string> OgrColumnTexts(const std::string& path, const std::string& field) {
  // Runs ogrinfo quietly over all layers with geometry left out; stderr is dropped, so a failed
  // run shows only as no matching lines and an empty result.
  const std::string printed = sktest::RunTool("ogrinfo -q -al -geom=NO '" + path + "' 2>/dev/null");
  std::vector<std::string> out;
  // Only lines for a String field named `field` match, in the order ogrinfo prints the features;
  // the trailing trim removes the cell's padding.
  const std::string marker = "  " + field + " (String) = ";
  for (const std::string& line : fmttest::Split(printed, '\n'))
    if (line.rfind(marker, 0) == 0) out.push_back(TrimRight(line.substr(marker.size())));
  return out;
}

/// A CSV of points with an integer "ID" and a text "NAME", made into a
/// shapefile (or MIF) by OGR in the page `encoding`.
std::string OgrMadeFile(const TTempDir& dir, const std::string& stem,
                       const std::vector<std::string>& names, const std::string& driver,
                       const std::string& encoding) {
  // The header names the WKT geometry column; the open options below make OGR take the points from
  // it, drop it as an attribute and detect ID as an integer.
  std::string csv = "WKT,ID,NAME\n";
  // Row i gets ID i + 1 and point (i + 1, 1); names go in unquoted, so each must hold no comma,
  // quote or line break.
  for (std::size_t i = 0; i < names.size(); ++i)
    csv += "\"POINT (" + IntToStr(int(i) + 1) + " 1)\"," + IntToStr(int(i) + 1) + "," + names[i] + "\n";
  dir.Write(stem + ".csv", csv);
  // Only "MIF" selects MapInfo in its MIF form; any other driver string writes an ESRI Shapefile.
  const std::string ext = driver == "MIF" ? ".mif" : ".shp";
  const std::string options = driver == "MIF" ? "-f \"MapInfo File\" -dsco FORMAT=MIF"
                                              : "-f \"ESRI Shapefile\"";
  // -lco ENCODING sets the page OGR writes the texts in; the tool's own output is not checked
  // here, so callers test that the returned file exists.
  sktest::RunTool("ogr2ogr " + options + " -lco ENCODING=" + encoding +
                  " -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES '" +
                  dir / (stem + ext) + "' '" + dir / (stem + ".csv") + "' 2>&1");
  return dir / (stem + ext);
}

// One spelling of a ".cpg" companion and the page its text stands for: the table's bytes are made
// in `page`, and whatever the spelling they must read back as `names`.
struct TCpgCase {
  std::string cpg; ///< the companion's text as other programs write it
  int page;        ///< the page the table's bytes are in
  // The UTF-8 texts the NAME column is written from and must read as, one per record.
  std::vector<std::string> names;
};

// PageTexts of each page, as typed.
const std::vector<std::string> PAGE_CHINESE = {"北京市", "上海市", "广州"};
const std::vector<std::string> PAGE_KOREAN = {"서울", "부산", "대구"};
const std::vector<std::string> PAGE_JAPANESE = {"東京", "大阪", "京都"};
const std::vector<std::string> PAGE_BALTIC = {"Šiauliai", "Kėdainiai", "Ūkmergė"};
const std::vector<std::string> PAGE_ROMANIAN = {"Ștefan", "Țară", "Brașov"};
const std::vector<std::string> PAGE_NORDIC = {"Ŋŋ", "Ānā", "Đorđe"};
const std::vector<std::string> PAGE_HONGKONG = {"香港", "九龍", "\u31C0"};

// Each page appears under several spellings (a name, a lowercase name with a trailing CRLF, a bare
// number, a name without separators); the cpg text is written and later compared verbatim, so
// trailing bytes count.
const std::vector<TCpgCase> CPG_CASES = {
    {"GB18030", 54936, PAGE_CHINESE},       {"gb18030\r\n", 54936, PAGE_CHINESE},
    {"54936", 54936, PAGE_CHINESE},         {"EUC-KR", 51949, PAGE_KOREAN},
    {"51949", 51949, PAGE_KOREAN},          {"EUC-JP", 51932, PAGE_JAPANESE},
    {"51932", 51932, PAGE_JAPANESE},        {"ISO-8859-13", 28603, PAGE_BALTIC},
    {"885913", 28603, PAGE_BALTIC},         {"28603", 28603, PAGE_BALTIC},
    {"ISO-8859-16", 28606, PAGE_ROMANIAN},  {"28606", 28606, PAGE_ROMANIAN},
    {"ISO-8859-10", 28600, {"Ŋŋ", "Ānā", "Đorđe"}},
    {"28600", 28600, {"Ŋŋ", "Ānā", "Đorđe"}},
    {"Big5-HKSCS", 951, PAGE_HONGKONG},     {"BIG5HKSCS", 951, PAGE_HONGKONG},
    {"US-ASCII", 20127, {"plain", "text", "only"}},
    {"20127", 20127, {"plain", "text", "only"}},
};

} // namespace cptable

using namespace cptable;

// Every spelling in CPG_CASES is opened each of the three ways, read, edited in one CODE cell and
// saved; the companion and every other cell must then come back unchanged, and a reopen must read
// the same texts.
TEST(VectorCodePageTable, ShapefilesWhoseCpgNamesAPageWeConvertReadRightAndASaveKeepsEveryUntouchedByte) {
  TTempDir dir("cp-table");
  int cases = 0;
  // Every case runs under every open way on its own files: `cases` counts across both loops to
  // give each run a fresh stem in the one temporary directory.
  for (const TCpgCase& c : CPG_CASES)
    for (const TOpenWay way : OPEN_WAYS) {
      SCOPED_TRACE(c.cpg + " " + OpenWayName(way));
      const std::string stem = "t" + IntToStr(cases++);
      std::vector<std::vector<std::string>> rows;
      for (std::size_t i = 0; i < c.names.size(); ++i)
        rows.push_back({Utf8ToCodePage(c.names[i], c.page), IntToStr(int(i) + 1)});
      // NAME is 20 wide and CODE 4 wide; 0 stands where the narrow-standard test passes its
      // language driver byte, and the case's cpg text becomes the companion's content.
      cptest::WriteByteShapefile(dir, stem, {{"NAME", 20}, {"CODE", 4}}, rows, 0, c.cpg);
      const std::string path = dir / (stem + ".shp");
      // The table's bytes before any open, the base for the cell-by-cell comparison after the
      // save.
      const std::string before = TTempDir::Read(dir / (stem + ".dbf"));
      WithOpenLayer(path, way, [&](TGIS_LayerVector& layer) {
        EXPECT_EQ(PageTexts(layer, "NAME"), c.names);
        // One edit of another column of one record, saved.
        layer.GetShape(2)->MakeEditable()->SetField("CODE", "42");
        // ErrorText gives "" when SaveData raises nothing; any message shows in the failure
        // output.
        EXPECT_EQ(fmttest::ErrorText([&] { layer.SaveData(); }), "");
      });
      // The companion must come back byte for byte, case and any CRLF included, so a save may not
      // rewrite it in a spelling of its own.
      EXPECT_EQ(TTempDir::Read(dir / (stem + ".cpg")), c.cpg);
      const auto was = TableCells(before), now = TableCells(TTempDir::Read(dir / (stem + ".dbf")));
      // ASSERT stops before indexing now[r] when a record was lost or added.
      ASSERT_EQ(now.size(), was.size());
      for (std::size_t r = 0; r < was.size(); ++r)
        for (std::size_t k = 0; k < was[r].size(); ++k)
          if (r != 1 || k != 1) {
            EXPECT_EQ(now[r][k], was[r][k]) << r << "," << k;
          }
      // The edited cell is padded to its width of 4, so it is trimmed before comparing.
      EXPECT_EQ(TrimRight(now[1][1]), "42");
      // Reopened the same way, the untouched texts still read as typed after the save.
      WithOpenLayer(path, way, [&](TGIS_LayerVector& layer) { EXPECT_EQ(PageTexts(layer, "NAME"), c.names); });
    }
}

TEST(VectorCodePageTable, ShapefilesAndMifsOgrWritesInEachPageReadAsOgrReadsThem) {
  // The test needs the ogr2ogr tool from the named package.
  SK_REQUIRE_TOOL("ogr2ogr", "gdal-bin");
  TTempDir dir("cp-table-ogr");
  // Each case is one file OGR writes in one encoding and format; CP949, CP1257, CP936 and
  // ISO-8859-2 appear only here, and MIF cases have no ".cpg", which is why the companion check
  // below applies to SHP only.
  const struct {
    std::string encoding, driver;
    std::vector<std::string> names;
  } cases[] = {
      {"GB18030", "SHP", PAGE_CHINESE},      {"EUC-KR", "SHP", PAGE_KOREAN},
      {"EUC-JP", "SHP", PAGE_JAPANESE},      {"ISO-8859-13", "SHP", PAGE_BALTIC},
      {"ISO-8859-16", "SHP", PAGE_ROMANIAN}, {"ISO-8859-10", "SHP", PAGE_NORDIC},
      {"Big5-HKSCS", "SHP", PAGE_HONGKONG},  {"CP949", "SHP", PAGE_KOREAN},
      {"EUC-JP", "MIF", PAGE_JAPANESE},      {"CP1257", "MIF", PAGE_BALTIC},
      {"CP936", "MIF", PAGE_CHINESE},        {"ISO-8859-2", "MIF", {"Łódź", "Kraków", "Gdańsk"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding + " " + c.driver);
    const std::string path = OgrMadeFile(dir, "o" + IntToStr(n++), c.names, c.driver, c.encoding);
    ASSERT_TRUE(FileExists(path));
    // OGR reading its own file as typed anchors the comparison, so ours must then agree with both
    // OGR and the typed texts.
    EXPECT_EQ(OgrColumnTexts(path, "NAME"), c.names);
    for (const TOpenWay way : OPEN_WAYS) {
      SCOPED_TRACE(OpenWayName(way));
      WithOpenLayer(path, way, [&](TGIS_LayerVector& layer) { EXPECT_EQ(PageTexts(layer, "NAME"), c.names); });
    }
    // One number edited and saved: OGR and ours read every text as before.
    const std::string cpg = ChangeFileExt(path, ".cpg");
    // A file with no companion is recorded as "".
    const std::string cpgBefore = FileExists(cpg) ? TTempDir::Read(cpg) : std::string();
    WithOpenLayer(path, TOpenWay::Viewer, [&](TGIS_LayerVector& layer) {
      // The edit goes through the viewer way only, and ID is set as a number here rather than as
      // text.
      layer.GetShape(2)->MakeEditable()->SetField("ID", 42);
      EXPECT_EQ(fmttest::ErrorText([&] { layer.SaveData(); }), "");
    });
    // Only shapefiles have a companion to keep.
    if (c.driver == "SHP") {
      EXPECT_EQ(TTempDir::Read(cpg), cpgBefore);
    }
    // After the save both OGR and a bare open of ours still see every text as typed.
    EXPECT_EQ(OgrColumnTexts(path, "NAME"), c.names);
    WithOpenLayer(path, TOpenWay::Bare, [&](TGIS_LayerVector& layer) { EXPECT_EQ(PageTexts(layer, "NAME"), c.names); });
  }
}

// Companions naming no page this build reads: the texts read as in a table naming none, the
// companion stays verbatim, and a one-cell save keeps every other cell.
TEST(VectorCodePageTable, ACpgThisBuildCannotReadIsKeptAndASaveKeepsEveryUntouchedByte) {
  TTempDir dir("cp-table-unread");
  // Latin-1 values under a companion that names no page we read: they read
  // as a table that names none.
  const std::vector<std::string> latin1 = {"Z\xFCrich", "Gen\xE8ve", "S\xE3o Paulo"};
  // The Latin-1 bytes above must read as these texts under any of the companions below.
  const std::vector<std::string> read = {"Zürich", "Genève", "São Paulo"};
  int n = 0;
  // None of these four texts names a page this build reads; the second also carries a CRLF that
  // must survive the save.
  for (const std::string cpg : {"UTF-9", "GB-18030x\r\n", "UTF-16", "99999"})
    for (const TOpenWay way : OPEN_WAYS) {
      SCOPED_TRACE(cpg + " " + OpenWayName(way));
      const std::string stem = "u" + IntToStr(n++);
      std::vector<std::vector<std::string>> rows;
      for (std::size_t i = 0; i < latin1.size(); ++i)
        rows.push_back({latin1[i], IntToStr(int(i) + 1)});
      cptest::WriteByteShapefile(dir, stem, {{"NAME", 20}, {"CODE", 4}}, rows, 0, cpg);
      const std::string path = dir / (stem + ".shp");
      const std::string before = TTempDir::Read(dir / (stem + ".dbf"));
      WithOpenLayer(path, way, [&](TGIS_LayerVector& layer) {
        EXPECT_EQ(PageTexts(layer, "NAME"), read);
        // Shape 3 is the third record, so only row 2, column 1 may differ in the comparison below.
        layer.GetShape(3)->MakeEditable()->SetField("CODE", "42");
        EXPECT_EQ(fmttest::ErrorText([&] { layer.SaveData(); }), "");
      });
      // The unread companion is kept verbatim rather than dropped or replaced by a page name.
      EXPECT_EQ(TTempDir::Read(dir / (stem + ".cpg")), cpg);
      const auto was = TableCells(before), now = TableCells(TTempDir::Read(dir / (stem + ".dbf")));
      ASSERT_EQ(now.size(), was.size());
      for (std::size_t r = 0; r < was.size(); ++r)
        for (std::size_t k = 0; k < was[r].size(); ++k)
          if (r != 2 || k != 1) {
            EXPECT_EQ(now[r][k], was[r][k]) << r << "," << k;
          }
      WithOpenLayer(path, way, [&](TGIS_LayerVector& layer) { EXPECT_EQ(PageTexts(layer, "NAME"), read); });
    }
}

// A MIF header's Charset spelling decides how its MID bytes read; a MIF layer told a page must
// then name it in the header it writes.
TEST(VectorCodePageTable, MifCharsetsOtherProgramsWriteReadAndAPageWithoutAMapInfoNameReadsBack) {
  TTempDir dir("cp-table-mif");
  // Each case is a MapInfo Charset spelling and the page the MID bytes are in; spellings vary in
  // case and separators, one is misspelt, and all must read the same texts.
  const struct {
    std::string charset;
    int page;
    std::vector<std::string> names;
  } cases[] = {
      {"WindowsLatin2", 1250, {"Łódź", "Kraków"}},
      {"windowsbalticrim", 1257, PAGE_BALTIC},
      {"PackedEUCJapaese", 51932, PAGE_JAPANESE}, // as OGR writes it
      {"PackedEUCJapanese", 51932, PAGE_JAPANESE},
      {"ISO8859_2", 28592, {"Łódź", "Kraków"}},
      {"CodePage850", 850, {"Zürich", "Genève"}},
      {"WindowsKorean", 949, PAGE_KOREAN},
      {"GB18030", 54936, PAGE_CHINESE},
      {"ISO-8859-13", 28603, PAGE_BALTIC},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    const std::string stem = "m" + IntToStr(n++);
    std::string mif = "Version 300\r\nCharset \"" + c.charset +
                      "\"\r\nDelimiter \",\"\r\nColumns 1\r\n  NAME Char(40)\r\nData\r\n\r\n";
    std::string mid;
    // Point i + 1 in the MIF pairs by position with row i of the MID, whose quoted value holds the
    // page bytes.
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      mif += "Point " + IntToStr(int(i) + 1) + " 1\r\n";
      mid += "\"" + Utf8ToCodePage(c.names[i], c.page) + "\"\r\n";
    }
    dir.Write(stem + ".mif", mif);
    dir.Write(stem + ".mid", mid);
    for (const TOpenWay way : OPEN_WAYS) {
      SCOPED_TRACE(OpenWayName(way));
      WithOpenLayer(dir / (stem + ".mif"), way,
                [&](TGIS_LayerVector& layer) { EXPECT_EQ(PageTexts(layer, "NAME"), c.names); });
    }
  }
  // A pair saved in a page MapInfo has no name for names the page so that
  // it reads back in it.
  const struct {
    // The page the MIF layer is told to save in, paired with the Charset spelling the saved header
    // must carry; for 51932 that is the spelling marked above as OGR's.
    int page;
    std::string charset;
    std::vector<std::string> names;
  } saved[] = {{54936, "GB18030", PAGE_CHINESE},
               {51949, "EUC-KR", PAGE_KOREAN},
               {28603, "ISO-8859-13", PAGE_BALTIC},
               {51932, "PackedEUCJapaese", PAGE_JAPANESE}};
  for (const auto& one : saved) {
    const int page = one.page;
    const std::string& charset = one.charset;
    const std::vector<std::string>& names = one.names;
    SCOPED_TRACE(page);
    // Each page gets its own file, named by its number.
    const std::string path = dir / ("p" + IntToStr(page) + ".mif");
    {
      // A memory layer holding the texts as UTF-8 strings is the source; the block ends both
      // layers' lifetimes before the saved file is read.
      TGIS_LayerVector memory;
      memory.Open();
      memory.AddField("NAME", gisFieldTypeString, 20, 0);
      for (std::size_t i = 0; i < names.size(); ++i) {
        TGIS_Shape* shape = memory.CreateShape(gisShapeTypePoint);
        shape->Lock(2);
        shape->AddPoint({double(i), 1});
        shape->Unlock();
        // The shape's geometry is complete before its NAME is set.
        shape->SetField("NAME", names[i]);
      }
      TGIS_LayerMIF out;
      out.SetPath(path);
      // The page is set before ImportLayer, so the import writes the texts in it and names it in
      // the header.
      out.SetCodePage(page);
      EXPECT_EQ(fmttest::ErrorText([&] {
                  out.ImportLayer(&memory, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
                }),
                "");
    }
    const std::string written = TTempDir::Read(path);
    // The header must carry exactly this spelling, and every way of opening must then read the
    // texts back.
    EXPECT_NE(written.find("Charset \"" + charset + "\""), std::string::npos) << written;
    for (const TOpenWay way : OPEN_WAYS) {
      SCOPED_TRACE(OpenWayName(way));
      WithOpenLayer(path, way, [&](TGIS_LayerVector& layer) { EXPECT_EQ(PageTexts(layer, "NAME"), names); });
    }
  }
}

// Each door tries pages 1200 and 99999; the refusal must name the key and page, the pages in
// effect must stay, and the table must stay readable and saveable.
TEST(VectorCodePageTable, APageThisBuildCannotConvertIsRefusedAtEveryDoorAndTheTableStaysWhole) {
  GisViewerRegisterClasses();
  TTempDir dir("cp-table-doors");
  const std::vector<std::string> latin1 = {"Z\xFCrich", "Gen\xE8ve", "S\xE3o Paulo"};
  const std::vector<std::string> read = {"Zürich", "Genève", "São Paulo"};
  // The two columns the test table has, in order; after a refused page the layer must still list
  // both.
  const std::vector<std::string> names = {"NAME", "CODE"};
  // Every door that sets a page: the layer's setters on the layer in its
  // viewer, the viewer's setters and published properties before the layer
  // is added (every layer that names no page of its own inherits them).
  struct TDoor {
    std::string what;
    std::string key; ///< the key or property the refusal names
    // True when the page is set on the layer after it is in the viewer; false when it is set on
    // the viewer before the layer is added.
    bool onLayer;
    // Sets the page through this door; layer doors get the added layer, viewer doors get nullptr.
    std::function<void(TGIS_Viewer&, TGIS_LayerVector*, int)> set;
  };
  const TDoor doors[] = {
      {"layer SetCodePage", "CodePage", true,
       [](TGIS_Viewer&, TGIS_LayerVector* l, int p) { l->SetCodePage(p); }},
      {"layer SetOutCodePage", "OutCodePage", true,
       [](TGIS_Viewer&, TGIS_LayerVector* l, int p) { l->SetOutCodePage(p); }},
      {"viewer SetViewerCodePage", "CodePage", false,
       [](TGIS_Viewer& v, TGIS_LayerVector*, int p) { v.SetViewerCodePage(p); }},
      {"viewer SetOutCodePage", "OutCodePage", false,
       [](TGIS_Viewer& v, TGIS_LayerVector*, int p) { v.SetOutCodePage(p); }},
      {"viewer property CodePage", "CodePage", false,
       [](TGIS_Viewer& v, TGIS_LayerVector*, int p) { SetComponentPropText(v, "CodePage", IntToStr(p)); }},
      {"viewer property OutCodePage", "OutCodePage", false,
       [](TGIS_Viewer& v, TGIS_LayerVector*, int p) {
         SetComponentPropText(v, "OutCodePage", IntToStr(p));
       }},
  };
  int n = 0;
  for (const int page : {1200, 99999}) {
    // Both pages are asserted unsupported first, so each refusal below is checked against a page
    // this build really cannot convert.
    ASSERT_FALSE(IsCodePageSupported(page));
    for (const TDoor& door : doors) {
      SCOPED_TRACE(door.what + " " + IntToStr(page));
      const std::string stem = "d" + IntToStr(n++);
      std::vector<std::vector<std::string>> rows;
      for (std::size_t i = 0; i < latin1.size(); ++i)
        rows.push_back({latin1[i], IntToStr(int(i) + 1)});
      // No companion and driver byte 0: the table names no page, so its Latin-1 bytes read as
      // `read`.
      cptest::WriteByteShapefile(dir, stem, {{"NAME", 20}, {"CODE", 4}}, rows, 0, "");
      const std::string path = dir / (stem + ".shp");
      GisFormatsRegisterLayers();
      TGIS_Viewer viewer(nullptr);
      // The viewer's pages before any door, to show that a refused viewer setter leaves them as
      // they were.
      const int viewerPage = viewer.ViewerCodePage(), viewerOut = viewer.OutCodePage();
      std::string message;
      if (!door.onLayer) {
        // A viewer door fires before the layer exists; the layer then takes whatever the viewer
        // kept.
        message = fmttest::ErrorText([&] { door.set(viewer, nullptr, page); });
        EXPECT_EQ(viewer.ViewerCodePage(), viewerPage);
        EXPECT_EQ(viewer.OutCodePage(), viewerOut);
      }
      auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
      ASSERT_NE(layer, nullptr);
      viewer.Add(layer);
      // The layer's pages once added, whether inherited or read from the file; a refused layer
      // setter must leave both.
      const int code = layer->GetCodePage(), out = layer->GetOutCodePage();
      if (door.onLayer) message = fmttest::ErrorText([&] { door.set(viewer, layer, page); });
      // The refusal must name the key, the page and the reason in exactly this wording; `message`
      // holds whichever door ran, so one check serves both kinds.
      EXPECT_NE(message.find(door.key + " = " + IntToStr(page) + " (a code page this build cannot convert)"),
                std::string::npos)
          << message;
      // The page in effect is kept: names and texts read, and a delete and
      // a save keep every other record whole.
      EXPECT_EQ(layer->GetCodePage(), code);
      EXPECT_EQ(layer->GetOutCodePage(), out);
      EXPECT_EQ(PageFieldNames(*layer), names);
      EXPECT_EQ(PageTexts(*layer, "NAME"), read);
      // Shape 1 is the first record; after the delete and save, a bare reopen must find only
      // read[1] and read[2].
      layer->GetShape(1)->MakeEditable()->Delete();
      EXPECT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
      WithOpenLayer(path, TOpenWay::Bare, [&](TGIS_LayerVector& back) {
        EXPECT_EQ(PageFieldNames(back), names);
        EXPECT_EQ(PageTexts(back, "NAME"), (std::vector<std::string>{read[1], read[2]}));
      });
    }
    // The keys of a layer's and of a project's configuration: the open
    // fails naming the page and the file, and the file stays as it was.
    for (const std::string key : {"CodePage", "OutCodePage"})
      for (const bool project : {false, true}) {
        SCOPED_TRACE(key + (project ? " in a project" : " in the layer's configuration") + " " +
                     IntToStr(page));
        const std::string stem = "c" + IntToStr(n++);
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = 0; i < latin1.size(); ++i)
          rows.push_back({latin1[i], IntToStr(int(i) + 1)});
        // This table carries a nonzero language driver byte and no companion; the configured page
        // must still stop the add before anything is written.
        cptest::WriteByteShapefile(dir, stem, {{"NAME", 20}, {"CODE", 4}}, rows, 0x57, "");
        const std::string path = dir / (stem + ".shp");
        // The key goes either into a project file set on the viewer or into a file beside the
        // shapefile, named after it with ".ini" appended.
        const std::string config = project ? dir / (stem + ".project.ini") : path + ".ini";
        dir.Write(ExtractFileName(config), "[Vornakel Layer]\n" + key + "=" + IntToStr(page) + "\n");
        // The table's bytes before the add, to show the refused add leaves the file as it was.
        const std::string dbf = TTempDir::Read(dir / (stem + ".dbf"));
        GisFormatsRegisterLayers();
        TGIS_Viewer viewer(nullptr);
        if (project) viewer.SetProjectConfig(std::make_unique<TGIS_Ini>(nullptr, config));
        std::unique_ptr<TGIS_LayerAbstract> layer = GisCreateLayer("", path);
        // The add is where the configured page is met, so the error text is taken from it.
        const std::string message = fmttest::ErrorText([&] { viewer.Add(layer.get()); });
        EXPECT_NE(message.find(key + " = " + IntToStr(page) + " (a code page this build cannot convert)"),
                  std::string::npos)
            << message;
        // The message must also name the configuration file the key came from.
        EXPECT_NE(message.find(config), std::string::npos) << message;
        // `layer` is declared after `viewer` and so is destroyed first; if the add left it in the
        // viewer, it is taken out before that.
        if (viewer.Get(layer->Name()) == layer.get()) viewer.RemoveLayer(layer.get());
        EXPECT_EQ(TTempDir::Read(dir / (stem + ".dbf")), dbf);
      }
  }
}

namespace cptable {

/// The converter's reading of bytes in a page it knows by `name` (the
/// command-line tool, as other programs read a file through it).
std::string IconvRead(const TTempDir& dir, const std::string& bytes, const std::string& name) {
  // Writes the bytes to one fixed file, overwritten by each call, and runs iconv from `name` to
  // UTF-8; stderr is dropped, so failures show only as missing output.
  dir.Write("iconv.in", bytes);
  return sktest::RunTool("iconv -f '" + name + "' -t UTF-8 '" + dir / "iconv.in" + "' 2>/dev/null");
}

/// A one-column MIF/MID pair of points, the rows' bytes as given, a
/// "Charset" line where one is given.
std::string WriteBytePair(const TTempDir& dir, const std::string& stem, const std::string& charset,
                          const std::vector<std::string>& rows) {
  // The Charset line is left out when charset is empty, so the pair then names no page at all.
  std::string mif = "Version 300\r\n" + (charset.empty() ? std::string() : "Charset \"" + charset + "\"\r\n") +
                    "Delimiter \",\"\r\nColumns 2\r\n  NAME Char(40)\r\n  CODE Integer\r\nData\r\n\r\n";
  std::string mid;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    mif += "Point " + IntToStr(int(i) + 1) + " 1\r\n";
    // Each MID row is the raw bytes in quotes followed by its record number as CODE.
    mid += "\"" + rows[i] + "\"," + IntToStr(int(i) + 1) + "\r\n";
  }
  dir.Write(stem + ".mif", mif);
  dir.Write(stem + ".mid", mid);
  return dir / (stem + ".mif");
}

} // namespace cptable

// A ".cpg" that names a narrow standard (Shift_JIS, GB2312, TIS-620) names
// the page its bytes are in: ours reads it as OGR and iconv do; a text with
// a character only the Windows page that extends the standard has is
// refused, naming field, value and character, the files unchanged; a text
// the standard holds is saved under its name, and every other reader reads
// it as typed, every other cell kept byte for byte.
TEST(VectorCodePageTable, ANarrowStandardACpgNamesHoldsOnlyItsOwnCodesThroughASave) {
  SK_REQUIRE_TOOL("ogrinfo", "gdal-bin");
  TTempDir dir("cp-narrow");
  const struct {
    std::string cpg;
    std::vector<std::string> bytes, names;
    std::string refused, lacking, typed;
    // Cases without a driver byte keep the default 0, and the final check then expects 0 at byte
    // 29.
    std::uint8_t driver = 0; ///< the Windows page's language driver byte, or none
  } cases[] = {
      {"SJIS", {"\x93\x8C\x8B\x9E", "\x8B\xB4", "\x91\xE5\x8D\xE3"}, {"東京", "橋", "大阪"},
       "髙橋～①", "\"髙\" (U+9AD9)", "京都", 0x13},
      {"Shift_JIS", {"\x93\x8C\x8B\x9E", "\x8B\xB4", "\x91\xE5\x8D\xE3"}, {"東京", "橋", "大阪"},
       "C:\\tmp", "\"\\\" (U+005C)", "京都"},
      {"GB2312", {"\xB1\xB1\xBE\xA9", "\xC9\xCF\xBA\xA3", "\xD6\xEC\xBB\xF9"}, {"北京", "上海", "朱基"},
       "朱镕基", "\"镕\" (U+9555)", "广州", 0x4D},
      {"EUC-CN", {"\xB1\xB1\xBE\xA9", "\xC9\xCF\xBA\xA3", "\xD6\xEC\xBB\xF9"}, {"北京", "上海", "朱基"},
       "朱镕基", "\"镕\" (U+9555)", "广州"},
      {"TIS-620", {"\xA1", "\xA2", "\xA4"}, {"ก", "ข", "ค"}, "€ … ‘ก’", "\"€\" (U+20AC)", "กข", 0x50},
  };
  int n = 0;
  // Only the Factory and Viewer ways edit here; a bare open is used for the read-back after the
  // save.
  for (const auto& c : cases)
    for (const TOpenWay way : {TOpenWay::Factory, TOpenWay::Viewer}) {
      SCOPED_TRACE(c.cpg + " " + OpenWayName(way));
      const std::string stem = "n" + IntToStr(n++);
      std::vector<std::vector<std::string>> rows;
      for (std::size_t i = 0; i < c.bytes.size(); ++i)
        rows.push_back({c.bytes[i], IntToStr(int(i) + 1)});
      cptest::WriteByteShapefile(dir, stem, {{"NAME", 20}, {"CODE", 4}}, rows, c.driver, c.cpg);
      const std::string path = dir / (stem + ".shp");
      const std::string dbf = TTempDir::Read(dir / (stem + ".dbf"));
      // OGR's reading under the companion name must equal `names` before ours is checked against
      // it.
      EXPECT_EQ(OgrColumnTexts(path, "NAME"), c.names);
      WithOpenLayer(path, way, [&](TGIS_LayerVector& layer) {
        EXPECT_EQ(PageTexts(layer, "NAME"), c.names);
        // The refused text holds a character the narrow standard lacks; the save must fail naming
        // the field, the whole value and that character with its code point.
        layer.GetShape(2)->MakeEditable()->SetField("NAME", c.refused);
        const std::string message = fmttest::ErrorText([&] { layer.SaveData(); });
        EXPECT_NE(message.find("NAME = \"" + c.refused + "\" (the character " + c.lacking +
                               " has no byte in code page"),
                  std::string::npos)
            << message;
      });
      // A refused save leaves table and companion byte for byte as they were.
      EXPECT_EQ(TTempDir::Read(dir / (stem + ".dbf")), dbf);
      EXPECT_EQ(TTempDir::Read(dir / (stem + ".cpg")), c.cpg);
      // A fresh open, so the refused edit is not carried over; the typed text uses only characters
      // the standard holds.
      WithOpenLayer(path, way, [&](TGIS_LayerVector& layer) {
        layer.GetShape(2)->MakeEditable()->SetField("NAME", c.typed);
        EXPECT_EQ(fmttest::ErrorText([&] { layer.SaveData(); }), "");
      });
      EXPECT_EQ(TTempDir::Read(dir / (stem + ".cpg")), c.cpg);
      std::vector<std::string> expected = c.names;
      // Shape 2's NAME is index 1 of the expected texts.
      expected[1] = c.typed;
      EXPECT_EQ(OgrColumnTexts(path, "NAME"), expected);
      WithOpenLayer(path, TOpenWay::Bare,
                    [&](TGIS_LayerVector& layer) { EXPECT_EQ(PageTexts(layer, "NAME"), expected); });
      const auto was = TableCells(dbf), now = TableCells(TTempDir::Read(dir / (stem + ".dbf")));
      ASSERT_EQ(now.size(), was.size());
      for (std::size_t r = 0; r < was.size(); ++r)
        for (std::size_t k = 0; k < was[r].size(); ++k)
          if (r != 1 || k != 0) {
            EXPECT_EQ(now[r][k], was[r][k]) << r << "," << k;
          }
      // iconv, given the companion's own name, must decode the saved cell to the typed text, so
      // the bytes written are that standard's.
      EXPECT_EQ(IconvRead(dir, TrimRight(now[1][0]), c.cpg), c.typed);
      // Byte 29 of the header, the language driver byte, must equal the case's value, 0 where none
      // is given.
      EXPECT_EQ(TTempDir::Read(dir / (stem + ".dbf"))[29], char(c.driver)); // language driver
    }
}

// A ".cpg" name the table does not hold is the page the converter reads it
// as (as other programs read it through the converter), and a page is
// judged by what it is: the Arabic DOS page gives '%' a sign of its own.
// Ours reads as OGR and iconv do, and a one-number save keeps the ".cpg"
// word for word and every other cell byte for byte.
TEST(VectorCodePageTable, ACpgNameOnlyTheConverterKnowsReadsAsOtherProgramsReadIt) {
  // The test needs ogrinfo from the named package, as OGR is one of the readers compared.
  SK_REQUIRE_TOOL("ogrinfo", "gdal-bin");
  TTempDir dir("cp-converter-names");
  const struct {
    std::string cpg;
    std::vector<std::string> bytes;
  } cases[] = {
      {"L2", {"\xB3\xF3" "d\xBC", "Krak\xF3w"}},
      {"CYRILLIC", {"\xBC\xDE\xE1\xDA\xD2\xD0", "\xBA\xD8\xD5\xD2"}},
      {"CP864", {"\xC7\xE4\xDE\xC7\xE7\xD1\xC9", "50%"}},
      {"CP10007", {"\xA2", "\x8C\xEE\xF1\xEA\xE2\xE0"}},
      {"EUC-TW", {"\xC4\xA1", "\xC4\xA2"}},
      {"UJIS", {"\xC5\xEC\xB5\xFE", "\xC2\xE7\xBA\xE5"}},
  };
  int n = 0;
  for (const auto& c : cases)
    for (const TOpenWay way : {TOpenWay::Factory, TOpenWay::Viewer}) {
      SCOPED_TRACE(c.cpg + " " + OpenWayName(way));
      const std::string stem = "c" + IntToStr(n++);
      std::vector<std::vector<std::string>> rows;
      std::vector<std::string> names;
      for (std::size_t i = 0; i < c.bytes.size(); ++i) {
        rows.push_back({c.bytes[i], IntToStr(int(i) + 1)});
        // Expected texts come from iconv itself under the companion name; an empty reading means
        // iconv does not know the name, and the ASSERT ends the test there.
        names.push_back(IconvRead(dir, c.bytes[i], c.cpg));
        ASSERT_FALSE(names.back().empty());
      }
      cptest::WriteByteShapefile(dir, stem, {{"NAME", 20}, {"CODE", 4}}, rows, 0, c.cpg);
      const std::string path = dir / (stem + ".shp");
      const std::string dbf = TTempDir::Read(dir / (stem + ".dbf"));
      // OGR must agree with iconv before ours is compared.
      EXPECT_EQ(OgrColumnTexts(path, "NAME"), names);
      WithOpenLayer(path, way, [&](TGIS_LayerVector& layer) {
        EXPECT_EQ(PageTexts(layer, "NAME"), names);
        layer.GetShape(2)->MakeEditable()->SetField("CODE", "42");
        EXPECT_EQ(fmttest::ErrorText([&] { layer.SaveData(); }), "");
      });
      // The companion name must survive the save word for word.
      EXPECT_EQ(TTempDir::Read(dir / (stem + ".cpg")), c.cpg);
      const auto was = TableCells(dbf), now = TableCells(TTempDir::Read(dir / (stem + ".dbf")));
      ASSERT_EQ(now.size(), was.size());
      for (std::size_t r = 0; r < was.size(); ++r)
        for (std::size_t k = 0; k < was[r].size(); ++k)
          if (r != 1 || k != 1) {
            EXPECT_EQ(now[r][k], was[r][k]) << r << "," << k;
          }
      // OGR still reads every text the same after the save.
      EXPECT_EQ(OgrColumnTexts(path, "NAME"), names);
    }
}

// A page only the reader was told (the viewer's page for every layer, a
// layer's SetCodePage(65001)) is how ours reads the file, never what a save
// says its bytes are: a table or pair that names none keeps naming none,
// its language driver byte as it was, and reads after the save, in ours
// opened bare and in OGR, as before it.
TEST(VectorCodePageTable, APageOnlyTheReaderWasToldIsNotWrittenIntoAFileThatNamesNone) {
  SK_REQUIRE_TOOL("ogrinfo", "gdal-bin");
  TTempDir dir("cp-readers-page");
  // Both tables name no page, and opened bare both must read as these texts, the UTF-8 bytes and
  // the Latin-1 bytes alike.
  const std::vector<std::string> read = {"Zürich", "Genève"};
  const std::vector<std::string> utf8 = {"Z\xC3\xBCrich", "Gen\xC3\xA8ve"};
  const std::vector<std::string> latin1 = {"Z\xFCrich", "Gen\xE8ve"};
  const struct {
    std::string what;
    bool mif;
    const std::vector<std::string>* bytes;
    // 0 means the page is not set; viewerPage goes to the viewer before the layer is added,
    // layerPage to the layer after.
    int viewerPage, layerPage;
  } cases[] = {
      {"viewer 1252 over a UTF-8 table", false, &utf8, 1252, 0},
      {"viewer 65001 over a Latin-1 table", false, &latin1, 65001, 0},
      {"SetCodePage(65001) over a Latin-1 table", false, &latin1, 0, 65001},
      {"viewer 1252 over a UTF-8 pair", true, &utf8, 1252, 0},
      {"viewer 1250 over a Latin-1 pair", true, &latin1, 1250, 0},
      {"SetCodePage(65001) over a Latin-1 pair", true, &latin1, 0, 65001},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stem = "r" + IntToStr(n++);
    std::string path;
    if (c.mif) {
      path = WriteBytePair(dir, stem, "", *c.bytes);
    } else {
      std::vector<std::vector<std::string>> rows;
      for (std::size_t i = 0; i < c.bytes->size(); ++i)
        rows.push_back({(*c.bytes)[i], IntToStr(int(i) + 1)});
      cptest::WriteByteShapefile(dir, stem, {{"NAME", 20}, {"CODE", 4}}, rows, 0, "");
      path = dir / (stem + ".shp");
    }
    const std::string table = dir / (stem + (c.mif ? ".mid" : ".dbf"));
    const std::string before = TTempDir::Read(table);
    std::vector<std::string> bare;
    // The bare reading, with no page told to anyone, is the base every later reading must match.
    WithOpenLayer(path, TOpenWay::Bare, [&](TGIS_LayerVector& layer) { bare = PageTexts(layer, "NAME"); });
    EXPECT_EQ(bare, read);
    GisFormatsRegisterLayers();
    {
      // The viewer lives only in this block, so the edit is saved and the viewer gone before the
      // file is reopened.
      TGIS_Viewer viewer(nullptr);
      if (c.viewerPage != 0) viewer.SetViewerCodePage(c.viewerPage);
      auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
      ASSERT_NE(layer, nullptr);
      viewer.Add(layer);
      // The layer page is set after Add, so it overrides whatever the layer took from the viewer.
      if (c.layerPage != 0) layer->SetCodePage(c.layerPage);
      layer->GetShape(2)->MakeEditable()->SetField("CODE", 42);
      EXPECT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
    }
    WithOpenLayer(path, TOpenWay::Bare,
                  [&](TGIS_LayerVector& layer) { EXPECT_EQ(PageTexts(layer, "NAME"), read); });
    if (c.mif) {
      const std::string mif = TTempDir::Read(dir / (stem + ".mif"));
      // A pair that named no page must still have no Charset line after the save.
      EXPECT_EQ(mif.find("Charset"), std::string::npos) << mif;
      const std::string mid = TTempDir::Read(table);
      // Every original value's bytes must still stand quoted in the MID, not converted.
      for (const std::string& value : *c.bytes)
        EXPECT_NE(mid.find("\"" + value + "\""), std::string::npos) << mid;
    } else {
      // No companion may appear for a table that had none.
      EXPECT_FALSE(FileExists(dir / (stem + ".cpg")));
      const std::string after = TTempDir::Read(table);
      // Guards the read of byte 29 and the header parsing below.
      ASSERT_GT(after.size(), 32U);
      EXPECT_EQ(after[29], before[29]); // the language driver byte
      const auto was = TableCells(before), now = TableCells(after);
      ASSERT_EQ(now.size(), was.size());
      // Only NAME is compared, as CODE of the edited record changed.
      for (std::size_t r = 0; r < was.size(); ++r)
        EXPECT_EQ(now[r][0], was[r][0]) << r;
      // Pointer identity picks the UTF-8 cases, and only those are checked against OGR.
      if (c.bytes == &utf8) {
        EXPECT_EQ(OgrColumnTexts(path, "NAME"), read);
      }
    }
  }
}

// A configuration's "CodePage=0" (a layer's or a project's) inherits: the
// page the file names stays, through the reading and a one-number save.
TEST(VectorCodePageTable, ConfigurationCodePageZeroKeepsThePageTheFileNames) {
  SK_REQUIRE_TOOL("ogrinfo", "gdal-bin");
  TTempDir dir("cp-inherit");
  // The page bytes of `names`, used alike by the pair and the table.
  const std::vector<std::string> names = {"Łódź", "Kraków"};
  const std::vector<std::string> bytes = {"\xA3\xF3" "d\x9F", "Krak\xF3w"};
  int n = 0;
  for (const bool mif : {false, true})
    for (const bool project : {false, true}) {
      SCOPED_TRACE(std::string(mif ? "MIF" : "shapefile") + (project ? " project" : " layer"));
      const std::string stem = "z" + IntToStr(n++);
      std::string path;
      if (mif) {
        path = WriteBytePair(dir, stem, "WindowsLatin2", bytes);
      } else {
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = 0; i < bytes.size(); ++i)
          rows.push_back({bytes[i], IntToStr(int(i) + 1)});
        // A table with no companion and a nonzero language driver byte, so that byte is the only
        // page the table names.
        cptest::WriteByteShapefile(dir, stem, {{"NAME", 20}, {"CODE", 4}}, rows, 0xC8, "");
        path = dir / (stem + ".shp");
      }
      const std::string config = project ? dir / (stem + ".project.ini") : path + ".ini";
      // CodePage=0 in the layer's or the project's configuration must not replace the page the
      // file names.
      dir.Write(ExtractFileName(config), "[Vornakel Layer]\nCodePage=0\n");
      GisFormatsRegisterLayers();
      {
        TGIS_Viewer viewer(nullptr);
        if (project) viewer.SetProjectConfig(std::make_unique<TGIS_Ini>(nullptr, config));
        auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
        ASSERT_NE(layer, nullptr);
        viewer.Add(layer);
        // 1250 is the page the test requires the file itself to give: the Charset line for the
        // pair, the driver byte for the table.
        EXPECT_EQ(layer->GetCodePage(), 1250);
        EXPECT_EQ(PageTexts(*layer, "NAME"), names);
        layer->GetShape(2)->MakeEditable()->SetField("CODE", 42);
        EXPECT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
      }
      // After the save a bare open still reads the texts.
      WithOpenLayer(path, TOpenWay::Bare,
                    [&](TGIS_LayerVector& layer) { EXPECT_EQ(PageTexts(layer, "NAME"), names); });
      if (mif) {
        // The pair's Charset line survives the save in its own spelling.
        EXPECT_NE(TTempDir::Read(path).find("Charset \"WindowsLatin2\""), std::string::npos);
      } else {
        // The driver byte survives the save, and OGR still reads the texts.
        EXPECT_EQ(TTempDir::Read(dir / (stem + ".dbf"))[29], '\xC8');
        EXPECT_EQ(OgrColumnTexts(path, "NAME"), names);
      }
    }
}
