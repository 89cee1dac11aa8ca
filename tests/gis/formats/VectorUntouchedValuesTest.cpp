// A save writes back every value nobody touched with the bytes it had: a
// table in an East Asian page keeps its codes for compatibility ideographs,
// and a layer handing its text out in another page (its own output page, a
// configuration's, the viewer's) keeps every value that page cannot show.
// Each save is compared with the file before, row by row, and read back by
// ours and by GDAL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisIni.h"
#include "gis/formats/GisFileTAB.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerMIF.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/ByteShapefile.h"
#include "tests/gis/formats/ErrorText.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"

namespace untouched {

using sktest::TTempDir;

constexpr int WIDTH = 40;

/// The NAME values of a layer in cursor order, as the layer hands them out.
std::vector<std::string> Texts(TGIS_LayerVector& layer) {
  std::vector<std::string> out;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    const Variant v = layer.GetCurrentShape()->GetField("NAME");
    out.push_back(v.IsNull() || v.IsEmpty() ? std::string() : v.AsString());
  }
  return out;
}

/// The stored bytes of each row: a one-column table's records, a pair's
/// ".mid" lines between their quotes.
std::vector<std::string> StoredRows(const std::string& path) {
  std::vector<std::string> out;
  if (ExtractFileExt(path) == ".shp") {
    const std::string dbf = TTempDir::Read(ChangeFileExt(path, ".dbf"));
    const std::size_t first = 32 + 32 + 1;
    for (std::size_t at = first; at + 1 + WIDTH <= dbf.size(); at += 1 + WIDTH)
      out.push_back(TrimRight(dbf.substr(at + 1, WIDTH)));
    return out;
  }
  for (const std::string& line : fmttest::Split(TTempDir::Read(ChangeFileExt(path, ".mid")), '\n'))
    if (line.size() >= 2) out.push_back(line.substr(1, line.size() - (line.back() == '\r' ? 3 : 2)));
  return out;
}

/// A point pair of one text column NAME; `charset` "" names no page.
std::string WriteMif(const TTempDir& dir, const std::string& stem, const std::string& charset,
                     const std::vector<std::string>& values) {
  return fmttest::WriteMifPair(dir, stem, charset.empty() ? "" : "Charset \"" + charset + "\"\r\n",
                               WIDTH, values);
}

/// A one-column table of the values in `format` (".shp" or ".mif"), naming
/// `page` (0: none) by a ".cpg" or a Charset.
std::string WriteTable(const TTempDir& dir, const std::string& stem, const std::string& format,
                       int page, const std::vector<std::string>& values) {
  if (format == ".mif")
    return WriteMif(dir, stem, page == 0 ? "" : GisMapInfoCharsetName(page), values);
  std::vector<std::vector<std::string>> rows;
  for (const std::string& v : values) rows.push_back({v});
  cptest::WriteByteShapefile(dir, stem, {{"NAME", WIDTH}}, rows, 0,
                             page == 0 ? "" : IntToStr(page));
  return dir / (stem + ".shp");
}

/// How a user opens a layer: bare, through the factory (with the
/// configuration beside the file, where there is one), or added to a viewer.
enum class TWay { Bare, Factory, ViewerAdd };
const char* WayName(TWay way) {
  return way == TWay::Bare ? "bare" : way == TWay::Factory ? "factory" : "viewer Add";
}

/// A layer of `path` opened one way, and the viewer that owns it where
/// there is one.
struct TOpened {
  std::unique_ptr<TGIS_Viewer> Viewer;
  std::unique_ptr<TGIS_LayerAbstract> Own;
  TGIS_LayerVector* Layer = nullptr;
};

/// Opens `path` the given way. `layerOut` is set on the layer before it
/// opens (0: left alone); `viewerOut` on the viewer of a viewer's `Add`.
TOpened OpenWay(const std::string& path, TWay way, int layerOut = 0, int viewerOut = 0) {
  GisFormatsRegisterLayers();
  TOpened out;
  if (way == TWay::ViewerAdd) {
    out.Viewer = std::make_unique<TGIS_Viewer>(nullptr);
    if (viewerOut != 0) out.Viewer->SetOutCodePage(viewerOut);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
    if (layer == nullptr) return out;
    if (layerOut != 0) layer->SetOutCodePage(layerOut);
    out.Viewer->Add(layer);
    out.Layer = layer;
    return out;
  }
  out.Own = GisCreateLayer("layer", path);
  out.Layer = dynamic_cast<TGIS_LayerVector*>(out.Own.get());
  if (out.Layer == nullptr) return out;
  if (layerOut != 0) out.Layer->SetOutCodePage(layerOut);
  if (way == TWay::Bare)
    out.Layer->Open();
  else
    out.Layer->EnsureOpen();
  return out;
}

/// A save to check with GDAL: the file and the UTF-8 text of each row.
struct TSaved {
  std::string Path, Trace;
  std::vector<std::string> Want;
};

void ExpectGdalReads(const std::vector<TSaved>& saved) {
  SK_REQUIRE_ORACLE(sktest::HaveGdalPython(), "GDAL's Python bindings", "python3-gdal");
  std::vector<std::string> paths;
  for (const TSaved& s : saved) paths.push_back(s.Path);
  const auto gdal = fmttest::GdalFirstColumnRows(paths);
  ASSERT_EQ(gdal.size(), saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(saved[i].Trace);
    std::vector<std::string> want;
    for (const std::string& w : saved[i].Want) want.push_back(fmttest::TextHex(w));
    EXPECT_EQ(gdal[i], want);
  }
}

/// Whether bytes of a single-byte page are written back as they stand once
/// read: a byte the page leaves undefined reads as the character of its
/// number, which the page may hold under another byte.
bool WrittenBackAsRead(const std::string& bytes, int page) {
  return ConvertCodePage(ConvertCodePage(bytes, page, CP_UTF8), CP_UTF8, page) == bytes;
}

} // namespace untouched

using namespace untouched;

TEST(VectorUntouchedValues, AnEastAsianTableKeepsTheCodesOfEveryValueNobodyTouched) {
  // Values of 949, 932 and 950 tables whose codes read as compatibility
  // ideographs (three codes of one character in 949), beside the unified
  // ones; the last row is edited to a text with such an ideograph typed.
  // Every other row keeps its bytes, the edit goes as typed.
  const struct {
    int page;
    std::vector<std::string> bytes, read;
    std::string typed, typedBytes;
  } tables[] = {
      {949,
       {"\xCB\xD0", "\xD0\xDD \xD1\xD1", "\xD1\xE2 \xD5\xA5 \xE8\xF9", "\xBC\xAD\xBF\xEF", "x"},
       {"\uF900", "\uF90A \u91D1", "\uF914 \uF95C \uF9BF", "서울", "x"},
       "\uF900 서울",
       "\xCB\xD0 \xBC\xAD\xBF\xEF"},
      {932,
       {"\xFA\x9C", "\x92\xCB", "\x93\x8C\x8B\x9E", "x"},
       {"\uFA10", "\u585A", "東京", "x"},
       "\uFA10 東京",
       "\xFA\x9C \x93\x8C\x8B\x9E"},
      {950, {"\xC9\x4A", "\xA4\x61", "\xA5\x78\xA5\x5F", "x"}, {"\uFA0C", "\u5140", "台北", "x"},
       "\uFA0C",
       "\xC9\x4A"},
  };
  TTempDir dir("untouched-cjk");
  std::vector<TSaved> saved;
  int n = 0;
  for (const auto& table : tables)
    for (const std::string format : {".shp", ".mif"})
      for (const TWay way : {TWay::Bare, TWay::Factory, TWay::ViewerAdd}) {
        const std::string trace =
            IntToStr(table.page) + " " + format + " " + WayName(way);
        SCOPED_TRACE(trace);
        const std::string path =
            WriteTable(dir, "t" + IntToStr(++n), format, table.page, table.bytes);
        ASSERT_EQ(StoredRows(path), table.bytes);
        {
          TOpened opened = OpenWay(path, way);
          ASSERT_NE(opened.Layer, nullptr);
          ASSERT_EQ(Texts(*opened.Layer), table.read);
          const int last = int(table.bytes.size());
          opened.Layer->GetShape(last)->MakeEditable()->SetField("NAME", table.typed);
          EXPECT_EQ(fmttest::ErrorText([&] { opened.Layer->SaveData(); }), "");
        }
        std::vector<std::string> want = table.bytes, wantRead = table.read;
        want.back() = table.typedBytes;
        wantRead.back() = table.typed;
        EXPECT_EQ(StoredRows(path), want);
        TOpened back = OpenWay(path, TWay::Bare);
        ASSERT_NE(back.Layer, nullptr);
        EXPECT_EQ(Texts(*back.Layer), wantRead);
        saved.push_back({path, trace, wantRead});
      }
  ExpectGdalReads(saved);
}

TEST(VectorUntouchedValues, AnOutputPageLeavesEveryUntouchedValueItsBytesAtEveryDoor) {
  // A Latin-1 table naming no page, and a 1250 table naming its page, as
  // a shapefile and a MapInfo pair, each handed out in another page than
  // the table's, by each door that sets one: the layer's own, a
  // configuration's key, the viewer's. One record is deleted and the layer
  // saved: every other row keeps its bytes and reads as before, here and
  // by GDAL.
  const std::vector<std::string> latin1 = {"Z\xFCrich", "Gen\xE8ve", "S\xE3o Paulo", "Stra\xDF" "e"};
  const std::vector<std::string> latin1Read = {"Zürich", "Genève", "São Paulo", "Straße"};
  const std::vector<std::string> polish = {"\xA3\xF3" "d\x9F", "Gda\xF1sk", "Zurich", "Pozna\xF1"};
  const std::vector<std::string> polishRead = {"Łódź", "Gdańsk", "Zurich", "Poznań"};
  const struct {
    const char* what;
    int tablePage; // 0: names none
    const std::vector<std::string>& bytes;
    const std::vector<std::string>& read;
    int out;
  } tables[] = {
      {"Latin-1 naming none, out 1252", 0, latin1, latin1Read, 1252},
      {"Latin-1 naming none, out 1250", 0, latin1, latin1Read, 1250},
      {"1250 named, out 1252", 1250, polish, polishRead, 1252},
  };
  enum class TDoor { Layer, Configuration, ViewerConfiguration, Viewer };
  const struct {
    const char* name;
    TDoor door;
    TWay way;
  } doors[] = {
      {"the layer's OutCodePage, bare", TDoor::Layer, TWay::Bare},
      {"the layer's OutCodePage in a viewer", TDoor::Layer, TWay::ViewerAdd},
      {"a configuration's key, factory", TDoor::Configuration, TWay::Factory},
      {"a configuration's key, viewer Add", TDoor::ViewerConfiguration, TWay::ViewerAdd},
      {"the viewer's OutCodePage", TDoor::Viewer, TWay::ViewerAdd},
  };
  TTempDir dir("untouched-out");
  std::vector<TSaved> saved;
  int n = 0;
  for (const auto& table : tables)
    for (const std::string format : {".shp", ".mif"})
    for (const auto& door : doors) {
      const std::string trace = std::string(table.what) + ", " + format + ", " + door.name;
      SCOPED_TRACE(trace);
      const std::string path = WriteTable(dir, "t" + IntToStr(++n), format, table.tablePage, table.bytes);
      const bool configured =
          door.door == TDoor::Configuration || door.door == TDoor::ViewerConfiguration;
      if (configured)
        dir.Write(ExtractFileName(path) + ".ini",
                  "[Vornakel Layer]\nOutCodePage=" + IntToStr(table.out) + "\n");
      {
        TOpened opened = OpenWay(path, door.way, door.door == TDoor::Layer ? table.out : 0,
                                 door.door == TDoor::Viewer ? table.out : 0);
        ASSERT_NE(opened.Layer, nullptr);
        ASSERT_EQ(opened.Layer->GetOutCodePage(), table.out);
        ASSERT_EQ(Texts(*opened.Layer)[0], ConvertCodePage(table.read[0], CP_UTF8, table.out));
        opened.Layer->GetShape(3)->MakeEditable()->Delete();
        EXPECT_EQ(fmttest::ErrorText([&] { opened.Layer->SaveData(); }), "");
      }
      if (configured) DeleteFile(path + ".ini");
      std::vector<std::string> want = table.bytes, wantRead = table.read;
      want.erase(want.begin() + 2);
      wantRead.erase(wantRead.begin() + 2);
      EXPECT_EQ(StoredRows(path), want);
      if (format == ".shp") {
        EXPECT_EQ(FileExists(ChangeFileExt(path, ".cpg")), table.tablePage != 0);
      } else {
        // A pair naming none keeps naming none; a named one keeps its page.
        const std::string mif = TTempDir::Read(path);
        EXPECT_EQ(mif.find("Charset"), table.tablePage == 0 ? std::string::npos : mif.find("Charset \"WindowsLatin2\""));
      }
      TOpened back = OpenWay(path, TWay::Bare);
      ASSERT_NE(back.Layer, nullptr);
      EXPECT_EQ(Texts(*back.Layer), wantRead);
      saved.push_back({path, trace, wantRead});
    }
  ExpectGdalReads(saved);
}

TEST(VectorUntouchedValues, AnEditInAnOutputPageThatTheTableCannotHoldIsRefusedAndTheFileStays) {
  // A text typed in the output page with a letter the table's page lacks:
  // the save names field, value and letter, and changes no byte.
  const struct {
    const char* what;
    int tablePage, out;
    std::vector<std::string> bytes;
    std::string typed; // in the output page
    std::string named;
  } rows[] = {
      {"Latin-1 naming none, a Polish letter typed in 1250", 0, 1250,
       {"Z\xFCrich", "Gen\xE8ve", "x"}, "\xA3\xF3" "d\x9F", "\"Ł\" (U+0141)"},
      {"1250 named, a French letter typed in 1252", 1250, 1252,
       {"\xA3\xF3" "d\x9F", "Gda\xF1sk", "x"}, "Gen\xE8ve", "\"è\" (U+00E8)"},
  };
  TTempDir dir("untouched-refused");
  int n = 0;
  for (const auto& row : rows)
    for (const TWay way : {TWay::Bare, TWay::ViewerAdd}) {
      SCOPED_TRACE(std::string(row.what) + ", " + WayName(way));
      const std::string path = WriteTable(dir, "t" + IntToStr(++n), ".shp", row.tablePage, row.bytes);
      const std::string before = TTempDir::Read(ChangeFileExt(path, ".dbf"));
      TOpened opened = OpenWay(path, way, row.out);
      ASSERT_NE(opened.Layer, nullptr);
      opened.Layer->GetShape(3)->MakeEditable()->SetField("NAME", row.typed);
      const std::string message = fmttest::ErrorText([&] { opened.Layer->SaveData(); });
      EXPECT_NE(message.find("NAME = \""), std::string::npos) << message;
      EXPECT_NE(message.find(row.named), std::string::npos) << message;
      EXPECT_EQ(TTempDir::Read(ChangeFileExt(path, ".dbf")), before);
    }
}

TEST(VectorUntouchedValues, ATableNamingNoPageReadsAsBeforeWhateverASaveWritesOrDeletes) {
  // A Latin-1 table naming no page, as a shapefile and a MapInfo pair: two
  // 1252 values, a value whose bytes read both ways (Latin-1 capitals
  // before no-break spaces), read as 1252 by the table, and two UTF-8
  // values. A save that deletes the 1252 rows,
  // or writes more UTF-8 values than the table holds 1252 ones, leaves a
  // table whose majority is UTF-8: the value of both kinds still reads as
  // it did (it goes as the UTF-8 of that text), every other row keeps its
  // bytes, here and by GDAL.
  const std::string both = "R\xC9SERV\xC9\xA0! FERM\xC9\xA0!";
  const std::vector<std::string> bytes = {"Z\xFCrich", "Gen\xE8ve", both, "Łódź", "Kraków"};
  const std::vector<std::string> read = {"Zürich", "Genève", "RÉSERVÉ\u00a0! FERMÉ\u00a0!", "Łódź",
                                         "Kraków"};
  const std::string typed = "CAFÉ\u00a0!"; // its 1252 bytes would read as UTF-8: it goes so
  const struct {
    const char* what;
    std::function<void(TGIS_LayerVector&)> edit;
    std::vector<std::string> rows, reads; // the saved table
  } cases[] = {
      {"the 1252 rows deleted",
       [](TGIS_LayerVector& layer) {
         layer.GetShape(1)->MakeEditable()->Delete();
         layer.GetShape(2)->MakeEditable()->Delete();
       },
       {read[2], bytes[3], bytes[4]},
       {read[2], read[3], read[4]}},
      {"more UTF-8 values written",
       [&](TGIS_LayerVector& layer) {
         layer.GetShape(1)->MakeEditable()->SetField("NAME", typed);
         layer.GetShape(2)->MakeEditable()->SetField("NAME", typed);
       },
       {typed, typed, read[2], bytes[3], bytes[4]},
       {typed, typed, read[2], read[3], read[4]}},
      {"a 1252 value edited: the table stays a 1252 table",
       [](TGIS_LayerVector& layer) { layer.GetShape(1)->MakeEditable()->SetField("NAME", "Bern"); },
       {"Bern", bytes[1], both, bytes[3], bytes[4]},
       {"Bern", read[1], read[2], read[3], read[4]}},
  };
  TTempDir dir("untouched-reading");
  std::vector<TSaved> saved;
  int n = 0;
  for (const auto& c : cases)
    for (const std::string format : {".shp", ".mif"})
    for (const TWay way : {TWay::Bare, TWay::Factory, TWay::ViewerAdd}) {
      const std::string trace = std::string(c.what) + ", " + format + ", " + WayName(way);
      SCOPED_TRACE(trace);
      const std::string path = WriteTable(dir, "t" + IntToStr(++n), format, 0, bytes);
      {
        TOpened opened = OpenWay(path, way);
        ASSERT_NE(opened.Layer, nullptr);
        ASSERT_EQ(Texts(*opened.Layer), read);
        c.edit(*opened.Layer);
        EXPECT_EQ(fmttest::ErrorText([&] { opened.Layer->SaveData(); }), "");
      }
      EXPECT_EQ(StoredRows(path), c.rows);
      // The table keeps naming no page.
      if (format == ".shp")
        EXPECT_FALSE(FileExists(ChangeFileExt(path, ".cpg")));
      else
        EXPECT_EQ(TTempDir::Read(path).find("Charset"), std::string::npos);
      for (const TWay again : {TWay::Bare, TWay::Factory, TWay::ViewerAdd}) {
        TOpened back = OpenWay(path, again);
        ASSERT_NE(back.Layer, nullptr);
        EXPECT_EQ(Texts(*back.Layer), c.reads) << WayName(again);
      }
      saved.push_back({path, trace, c.reads});
    }
  ExpectGdalReads(saved);
}

TEST(VectorUntouchedValues, ABytePageLeavesUndefinedKeepsItsBytesInEverySave) {
  // Every single-byte page of the table that this build converts, swept for bytes that would not be
  // written back as they stand once read (a byte the page leaves undefined
  // reads as the character of its number, which the page may hold under
  // another byte). A table of the page holding each such byte, as a
  // shapefile and (where MapInfo names the page) a MapInfo pair, opened
  // each way; the last row is edited and the layer saved: every other row
  // keeps its bytes and reads as before, here and by GDAL.
  std::map<int, std::vector<std::string>> unfaithful;
  for (const int page : KnownCodePages()) {
    if (!IsSingleByteCodePage(page) || !IsCodePageSupported(page)) continue;
    for (int b = 0x80; b <= 0xFF; ++b)
      if (!WrittenBackAsRead(std::string(1, char(b)), page))
        unfaithful[page].push_back("a" + std::string(1, char(b)) + "z");
  }
  // Bytes known to be read so: the sweep finds them.
  const struct {
    int page;
    std::vector<unsigned char> bytes;
  } known[] = {{28598, {0xD7}}, {857, {0xD5, 0xE7, 0xF2}}, {10079, {0xF6, 0xF7}}};
  for (const auto& k : known)
    for (const unsigned char b : k.bytes) {
      const auto& found = unfaithful[k.page];
      EXPECT_NE(std::find(found.begin(), found.end(), "a" + std::string(1, char(b)) + "z"),
                found.end())
          << k.page << " " << int(b);
    }
  TTempDir dir("untouched-undefined");
  std::vector<std::string> paths;
  std::vector<std::vector<std::string>> wantGdal;
  std::vector<std::string> traces;
  int n = 0;
  for (const auto& [page, values] : unfaithful)
    for (const std::string format : {".shp", ".mif"}) {
      if (format == ".mif" && GisMapInfoCharsetName(page).empty()) continue;
      for (const TWay way : {TWay::Bare, TWay::Factory, TWay::ViewerAdd}) {
        const std::string trace = IntToStr(page) + " " + format + " " + WayName(way);
        SCOPED_TRACE(trace);
        std::vector<std::string> bytes = values;
        bytes.push_back("x");
        const std::string stem = "t" + IntToStr(++n);
        const std::string path = format == ".mif"
                                     ? WriteMif(dir, stem, GisMapInfoCharsetName(page), bytes)
                                     : dir / (stem + ".shp");
        if (format == ".shp") {
          std::vector<std::vector<std::string>> rows;
          for (const std::string& v : bytes) rows.push_back({v});
          cptest::WriteByteShapefile(dir, stem, {{"NAME", WIDTH}}, rows, 0, CodePageFileName(page));
        }
        ASSERT_EQ(StoredRows(path), bytes);
        std::vector<std::string> read;
        {
          TOpened opened = OpenWay(path, way);
          ASSERT_NE(opened.Layer, nullptr);
          read = Texts(*opened.Layer);
          ASSERT_EQ(read.size(), bytes.size());
          opened.Layer->GetShape(int(bytes.size()))->MakeEditable()->SetField("NAME", "y");
          EXPECT_EQ(fmttest::ErrorText([&] { opened.Layer->SaveData(); }), "");
        }
        std::vector<std::string> want = bytes;
        want.back() = "y";
        read.back() = "y";
        EXPECT_EQ(StoredRows(path), want);
        TOpened back = OpenWay(path, TWay::Bare);
        ASSERT_NE(back.Layer, nullptr);
        EXPECT_EQ(Texts(*back.Layer), read);
        paths.push_back(path);
        traces.push_back(trace);
        // GDAL reads the saved rows as it reads a copy of the table with
        // only the edit made to its bytes.
        const std::string copyStem = "c" + IntToStr(n);
        if (format == ".mif") {
          paths.push_back(WriteMif(dir, copyStem, GisMapInfoCharsetName(page), want));
        } else {
          std::vector<std::vector<std::string>> rows;
          for (const std::string& v : want) rows.push_back({v});
          cptest::WriteByteShapefile(dir, copyStem, {{"NAME", WIDTH}}, rows, 0,
                                     CodePageFileName(page));
          paths.push_back(dir / (copyStem + ".shp"));
        }
      }
    }
  ASSERT_FALSE(paths.empty());
  SK_REQUIRE_ORACLE(sktest::HaveGdalPython(), "GDAL's Python bindings", "python3-gdal");
  const auto gdal = fmttest::GdalFirstColumnRows(paths);
  ASSERT_EQ(gdal.size(), paths.size());
  for (std::size_t i = 0; i + 1 < gdal.size(); i += 2) {
    SCOPED_TRACE(traces[i / 2]);
    EXPECT_FALSE(gdal[i].empty());
    EXPECT_EQ(gdal[i], gdal[i + 1]);
  }
}

TEST(VectorUntouchedValues, AMifCharsetThisBuildCannotConvertIsKeptWithEveryUntouchedValueAtEveryDoor) {
  // Pairs whose Charset names a page this build cannot convert read as
  // naming none. A save over the pair (a shape moved, one value typed, a
  // row deleted), opened at each door that reaches the page, keeps the
  // Charset line word for word and every untouched row's bytes; the typed
  // value goes in the page the rows are in (Windows-1252 where they say
  // so, else UTF-8), or in the layer's own page where it is given one.
  // Each save reads back here as the file before with only the edit made,
  // and GDAL reads it as such a copy.
  const std::vector<std::string> charsets = {"Charset \"CP720\"", "Charset \"UTF-32\"",
                                             "CHARSET MACGREEK", "Charset \"WindowsKlingon\""};
  for (const char* name : {"CP720", "UTF-32", "MACGREEK", "WindowsKlingon"}) {
    const int page = GisMapInfoCharsetCodePage(name);
    ASSERT_TRUE(page == 0 || !IsCodePageSupported(page)) << name;
  }
  const std::string typed = "Bern-Süd";
  const struct {
    const char* what;
    int rowsPage; // the page the rows read in as a pair naming none
    std::vector<std::string> bytes;
    std::string typedBytes;
  } tables[] = {
      {"Latin-1 rows", 1252, {"Z\xFCrich", "Gen\xE8ve", "S\xE3o Paulo", "x"}, "Bern-S\xFC" "d"},
      {"UTF-8 rows", CP_UTF8, {"Łódź", "Kraków", "Gdańsk", "x"}, typed},
  };
  // A door sets the page a layer reads in (`page`, 0: none) or hands its
  // text out in (`out`): on the layer, in its configuration or on the
  // viewer (`viewerPage`). Both are pages of the Latin-1 rows only.
  struct TDoor {
    const char* name;
    TWay way;
    int page, out;
    std::string ini; // the layer's configuration beside the file (or the project's)
    bool viewerPage;
    bool project = false; // `ini` is the viewer's project configuration
  };
  const TDoor doors[] = {
      {"bare", TWay::Bare, 0, 0, "", false},
      {"factory", TWay::Factory, 0, 0, "", false},
      {"viewer Add", TWay::ViewerAdd, 0, 0, "", false},
      {"the layer's CodePage", TWay::Bare, 1250, 0, "", false},
      {"a configuration's CodePage", TWay::Factory, 1250, 0, "CodePage=1250", false},
      {"the viewer's CodePage", TWay::ViewerAdd, 1250, 0, "", true},
      {"a project's CodePage, viewer Add", TWay::ViewerAdd, 1250, 0, "CodePage=1250", false, true},
      {"the layer's OutCodePage", TWay::Bare, 0, 1252, "", false},
      {"a configuration's OutCodePage, viewer Add", TWay::ViewerAdd, 0, 1252, "OutCodePage=1252",
       false},
      {"the viewer's OutCodePage", TWay::ViewerAdd, 0, 1252, "", true},
  };
  enum class TEdit { Moved, Typed, Deleted };
  const std::pair<TEdit, const char*> edits[] = {
      {TEdit::Moved, "a shape moved"}, {TEdit::Typed, "a value typed"}, {TEdit::Deleted, "a row deleted"}};
  TTempDir dir("untouched-charset");
  std::vector<std::string> paths, traces;
  int n = 0;
  for (const auto& table : tables)
    for (const TDoor& door : doors) {
      if ((door.page != 0 || door.out != 0) && table.rowsPage != 1252) continue;
      for (const std::string& charset : charsets)
        for (const auto& [edit, editName] : edits) {
          const std::string trace = std::string(table.what) + ", " + charset + ", " + door.name +
                                    ", " + editName;
          SCOPED_TRACE(trace);
          const std::string stem = "t" + IntToStr(++n);
          const std::string path =
              fmttest::WriteMifPair(dir, stem, charset + "\r\n", WIDTH, table.bytes);
          const std::string config =
              door.project ? dir / (stem + ".project.ini") : path + ".ini";
          if (!door.ini.empty())
            dir.Write(ExtractFileName(config), "[Vornakel Layer]\n" + door.ini + "\n");
          const int readPage = door.page != 0 ? door.page : table.rowsPage;
          {
            TOpened opened;
            if (door.project) {
              GisFormatsRegisterLayers();
              opened.Viewer = std::make_unique<TGIS_Viewer>(nullptr);
              opened.Viewer->SetProjectConfig(std::make_unique<TGIS_Ini>(nullptr, config));
              auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
              ASSERT_NE(layer, nullptr);
              opened.Viewer->Add(layer);
              opened.Layer = layer;
              ASSERT_EQ(layer->GetCodePage(), door.page);
            } else if (door.viewerPage || (door.page != 0 && door.ini.empty())) {
              // The page set before the layer opens: on the viewer, or on the layer.
              GisFormatsRegisterLayers();
              opened.Viewer = std::make_unique<TGIS_Viewer>(nullptr);
              if (door.viewerPage && door.page != 0) opened.Viewer->SetViewerCodePage(door.page);
              if (door.viewerPage && door.out != 0) opened.Viewer->SetOutCodePage(door.out);
              auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
              ASSERT_NE(layer, nullptr);
              if (!door.viewerPage) {
                layer->SetCodePage(door.page);
                layer->Open();
                opened.Own.reset(layer);
              } else {
                opened.Viewer->Add(layer);
              }
              opened.Layer = layer;
            } else {
              opened = OpenWay(path, door.way, door.ini.empty() ? door.out : 0);
            }
            ASSERT_NE(opened.Layer, nullptr);
            TGIS_LayerVector& layer = *opened.Layer;
            const int out = layer.GetOutCodePage();
            if (door.out != 0) {
              ASSERT_EQ(out, door.out);
            }
            std::vector<std::string> read;
            for (const std::string& b : table.bytes)
              read.push_back(ConvertCodePage(ConvertCodePage(b, readPage, CP_UTF8), CP_UTF8, out));
            ASSERT_EQ(Texts(layer), read);
            if (edit == TEdit::Moved) {
              TGIS_Shape* moved = layer.GetShape(1)->MakeEditable();
              moved->Lock(2);
              moved->Reset();
              moved->AddPart();
              moved->AddPoint({7, 8});
              moved->Unlock();
            } else if (edit == TEdit::Typed)
              layer.GetShape(4)->MakeEditable()->SetField("NAME", ConvertCodePage(typed, CP_UTF8, out));
            else
              layer.GetShape(2)->MakeEditable()->Delete();
            EXPECT_EQ(fmttest::ErrorText([&] { layer.SaveData(); }), "");
          }
          if (!door.ini.empty()) DeleteFile(config);
          const std::string mif = TTempDir::Read(path);
          const std::vector<std::string> lines = fmttest::Split(mif, '\n');
          ASSERT_GE(lines.size(), 2u);
          EXPECT_EQ(lines[1], charset + "\r");
          const std::string upper = UpperCase(mif);
          EXPECT_EQ(upper.find("CHARSET", upper.find("CHARSET") + 1), std::string::npos) << mif;
          std::vector<std::string> want = table.bytes;
          if (edit == TEdit::Typed) want.back() = table.typedBytes;
          if (edit == TEdit::Deleted) want.erase(want.begin() + 1);
          EXPECT_EQ(StoredRows(path), want);
          std::vector<std::string> wantRead;
          for (const std::string& b : want) wantRead.push_back(ConvertCodePage(b, table.rowsPage, CP_UTF8));
          for (const TWay again : {TWay::Bare, TWay::ViewerAdd}) {
            TOpened back = OpenWay(path, again);
            ASSERT_NE(back.Layer, nullptr);
            EXPECT_EQ(Texts(*back.Layer), wantRead) << WayName(again);
          }
          paths.push_back(path);
          paths.push_back(fmttest::WriteMifPair(dir, "c" + IntToStr(n), charset + "\r\n", WIDTH, want));
          traces.push_back(trace);
        }
    }
  // An export to a new pair names the page asked for.
  {
    const std::string source = fmttest::WriteMifPair(dir, "export-source", "Charset \"CP720\"\r\n",
                                                     WIDTH, tables[0].bytes);
    TOpened opened = OpenWay(source, TWay::ViewerAdd);
    ASSERT_NE(opened.Layer, nullptr);
    TGIS_LayerMIF target;
    target.SetPath(dir / "export-target.mif");
    target.SetCodePage(1252);
    EXPECT_EQ(fmttest::ErrorText([&] {
                target.ImportLayer(opened.Layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
              }),
              "");
    const std::string mif = TTempDir::Read(dir / "export-target.mif");
    EXPECT_NE(mif.find("Charset \"WindowsLatin1\"\r\n"), std::string::npos) << mif;
    EXPECT_EQ(mif.find("CP720"), std::string::npos) << mif;
    TOpened back = OpenWay(dir / "export-target.mif", TWay::Bare);
    ASSERT_NE(back.Layer, nullptr);
    EXPECT_EQ(Texts(*back.Layer), Texts(*opened.Layer));
  }
  SK_REQUIRE_ORACLE(sktest::HaveGdalPython(), "GDAL's Python bindings", "python3-gdal");
  const auto gdal = fmttest::GdalFirstColumnRows(paths);
  ASSERT_EQ(gdal.size(), paths.size());
  for (std::size_t i = 0; i + 1 < gdal.size(); i += 2) {
    SCOPED_TRACE(traces[i / 2]);
    EXPECT_EQ(gdal[i].size(), gdal[i + 1].size());
    EXPECT_EQ(gdal[i], gdal[i + 1]);
  }
}

TEST(VectorUntouchedValues, AMifSaveKeepsItsObjectsAndColumnsWithoutAShapeOrAField) {
  // A pair holds objects that give no shape (Text, Arc, Ellipse, Rect,
  // RoundRect, a Collection) and Time and DateTime columns that add no
  // field. A save over it (a shape moved, a value typed, a row deleted, a
  // shape added), opened at each door, writes every such object's lines
  // word for word in its place with its row, and each column's line in its
  // place with every row's cell as it was; a new row's cells are empty.
  // The pair is in the writer's own form (or differs from it only in its
  // line ends or its delimiter), so the saved pair is the file before with
  // only the edit, byte for byte; it reads back here as the layer before
  // with only the edit, and GDAL reads it as that copy.
  struct TObject {
    std::vector<std::string> lines, cells;
    bool shape; // read as a shape (its uid: its place among the shapes)
    bool anew = false; // a shape the save writes anew (its geometry edited, or added)
  };
  const std::string columns = "Columns 5\r\n  NAME Char(40)\r\n  AT Time\r\n  N Decimal (6,0)\r\n"
                              "  STAMP DateTime\r\n  NOTE Char(20)\r\nData\r\n\r\n";
  // Line ends and delimiters: the writer's own, another program's bare
  // line feeds, and tabs (where a cell of an unread row with a comma must
  // be quoted once the rows are split at commas).
  const struct {
    const char* what;
    std::string eol;
    char delimiter;
  } forms[] = {{"CR LF, commas", "\r\n", ','}, {"LF, commas", "\n", ','}, {"CR LF, tabs", "\r\n", '\t'}};
  enum class TEdit { Moved, Typed, Deleted, Added };
  const std::pair<TEdit, const char*> edits[] = {{TEdit::Moved, "a shape moved"},
                                                 {TEdit::Typed, "a value typed"},
                                                 {TEdit::Deleted, "a row deleted"},
                                                 {TEdit::Added, "a shape added"}};
  // The shapes as ours reads them: type, points, and every field's value.
  auto shapes = [](TGIS_LayerVector& layer) {
    std::vector<std::string> out;
    for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
      TGIS_Shape& s = *layer.GetCurrentShape();
      std::string text = IntToStr(int(s.ShapeType()));
      s.Lock(2);
      for (int p = 0; p < s.GetNumParts(); ++p)
        for (int i = 0; i < s.GetPartSize(p); ++i)
          text += " " + GisFloatToStr(s.GetPoint(p, i).X) + " " + GisFloatToStr(s.GetPoint(p, i).Y);
      s.Unlock();
      for (int f = 0; f < layer.FieldCount(); ++f)
        if (!layer.GetFieldInfo(f)->Deleted)
          text += "|" + VarToStr(s.GetField(layer.GetFieldInfo(f)->NewName));
      out.push_back(text);
    }
    return out;
  };
  TTempDir dir("untouched-unread-objects");
  std::vector<std::string> gdalPaths, traces;
  int n = 0;
  for (const auto& form : forms) {
    const bool tabs = form.delimiter == '\t';
    const std::vector<TObject> objects = {
        {{"Point 0 0"}, {"\"Z\xFCrich\"", "120000000", "7", "20201215103000000", "\"a\""}, true},
        {{"Text", "    \"Z\xFCrich Hbf\"", "    2 2 4 3", "    Font (\"Arial\",0,12,0)", "    Angle 15"},
         {"\"label\"", "090000000", "", "20200101000000000", "\"b\""},
         false},
        {{"Point 2 2"}, {"\"Gen\xE8ve\"", "", "8", "", "\"c\""}, true},
        {{"Arc 1 1 3 3", "  0 90", "    Pen (1,2,0)"},
         {"\"arc\"", "235959999", "3", "20191231235959999", "\"\""},
         false},
        {{"Point 3 3"}, {"\"S\xE3o Paulo\"", "000000000", "-2", "20000229120000000", "\"e\""}, true},
        {{"Ellipse 5 5 7 6", "    Pen (1,2,0)", "    Brush (2,16777215,0)"},
         {"\"\"", "", "", "", tabs ? "x,y" : ""},
         false},
        {{"Rect 0 0 1 1"}, {"\"rect\"", "101010000", "1", "20210101010101000", "\"g\""}, false},
        {{"Roundrect 6 6 8 8", "  0.5"}, {"\"rr\"", "\"235900000\"", "", "\"20211231235900000\"", "\"h\""}, false},
        {{"Point 4 4"}, {"\"x\"", "111111000", "9", "20221111111111000", "\"i\""}, true},
        {{"Collection 2", "  Multipoint 2", "    4 4", "    5 5", "  Pline 2", "    4 5", "    5 4"},
         {"\"both\"", "121212000", "4", "20230101121212000", "\"j\""},
         false},
        {{"Point 10 10"}, {"\"last\"", "235959000", "5", "20241224235959000", "\"k\""}, true},
    };
    // The pair as written by another program (`saved` false) or as the
    // save writes it: its header and the shapes it writes anew in CR LF,
    // its rows at commas, and the lines of every other object as the file
    // held them.
    auto pair = [&](const std::vector<TObject>& list, bool saved, std::string& mif, std::string& mid) {
      const std::string eol = saved ? "\r\n" : form.eol;
      const std::string delimiter = saved ? "," : std::string(1, form.delimiter);
      mif = "Version 300" + eol + "Charset \"WindowsLatin1\"" + eol + "Delimiter \"" + delimiter +
            "\"" + eol + "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)" + eol;
      std::string head = columns;
      if (!saved && form.eol == "\n")
        head.erase(std::remove(head.begin(), head.end(), '\r'), head.end());
      mif += head;
      mid.clear();
      for (const TObject& o : list) {
        for (const std::string& line : o.lines)
          mif += line + (o.anew ? eol : form.eol);
        for (std::size_t k = 0; k < o.cells.size(); ++k) {
          const std::string& cell = o.cells[k];
          mid += (k == 0 ? "" : delimiter) +
                 (saved && cell.find(',') != std::string::npos ? "\"" + cell + "\"" : cell);
        }
        mid += eol;
      }
    };
    for (const TWay way : {TWay::Bare, TWay::Factory, TWay::ViewerAdd})
      for (const auto& [edit, editName] : edits) {
        const std::string trace = std::string(form.what) + ", " + WayName(way) + ", " + editName;
        SCOPED_TRACE(trace);
        const std::string stem = "u" + IntToStr(++n);
        std::string mif, mid;
        pair(objects, false, mif, mid);
        dir.Write(stem + ".mif", mif);
        dir.Write(stem + ".mid", mid);
        const std::string path = dir / (stem + ".mif");
        // The file before with only the edit, and the layer before with it.
        std::vector<TObject> want = objects;
        std::vector<std::string> wantRead;
        {
          TOpened opened = OpenWay(path, way);
          ASSERT_NE(opened.Layer, nullptr);
          TGIS_LayerVector& layer = *opened.Layer;
          ASSERT_EQ(layer.GetLastUid(), 5);
          if (edit == TEdit::Moved) {
            TGIS_Shape* moved = layer.GetShape(2)->MakeEditable();
            moved->Lock(2);
            moved->Reset();
            moved->AddPart();
            moved->AddPoint({7, 8});
            moved->Unlock();
            want[2].lines = {"Point 7 8"};
            want[2].anew = true;
          } else if (edit == TEdit::Typed) {
            layer.GetShape(1)->MakeEditable()->SetField("NAME", "Bern-S\xC3\xBC" "d");
            want[0].cells[0] = "\"Bern-S\xFC" "d\"";
          } else if (edit == TEdit::Deleted) {
            layer.GetShape(3)->MakeEditable()->Delete();
            want.erase(want.begin() + 4);
          } else {
            TGIS_Shape* added = layer.CreateShape(gisShapeTypePoint);
            added->Lock(2);
            added->AddPart();
            added->AddPoint({5, 5});
            added->Unlock();
            added->SetField("NAME", "neu");
            added->SetField("NOTE", "l");
            want.push_back({{"Point 5 5"}, {"\"neu\"", "", "", "", "\"l\""}, true, true});
          }
          wantRead = shapes(layer);
          EXPECT_EQ(fmttest::ErrorText([&] { layer.SaveData(); }), "");
        }
        std::string wantMif, wantMid;
        pair(want, true, wantMif, wantMid);
        EXPECT_EQ(TTempDir::Read(path), wantMif);
        EXPECT_EQ(TTempDir::Read(dir / (stem + ".mid")), wantMid);
        for (const TWay again : {TWay::Bare, TWay::ViewerAdd}) {
          TOpened back = OpenWay(path, again);
          ASSERT_NE(back.Layer, nullptr);
          EXPECT_EQ(shapes(*back.Layer), wantRead) << WayName(again);
          // A second save, a value set to what it was, writes the pair as it stands.
          if (again == TWay::Bare) {
            back.Layer->GetShape(1)->MakeEditable()->SetField("N", 7);
            EXPECT_EQ(fmttest::ErrorText([&] { back.Layer->SaveData(); }), "");
            EXPECT_EQ(TTempDir::Read(path), wantMif);
            EXPECT_EQ(TTempDir::Read(dir / (stem + ".mid")), wantMid);
          }
        }
        const std::string copy = "c" + IntToStr(n);
        dir.Write(copy + ".mif", wantMif);
        dir.Write(copy + ".mid", wantMid);
        gdalPaths.push_back(path);
        gdalPaths.push_back(dir / (copy + ".mif"));
        traces.push_back(trace);
      }
  }
  // GDAL reads each save as the hand-made copy: every object, geometry,
  // style and value (Time and DateTime among them).
  SK_REQUIRE_TOOL("ogrinfo", "gdal-bin");
  // Each feature's lines, without the layer's name.
  auto features = [](const std::string& path) {
    const std::string all = sktest::RunTool("ogrinfo -ro -al '" + path + "' 2>/dev/null");
    const std::string layer = "OGRFeature(" + ExtractFileName(ChangeFileExt(path, "")) + ")";
    std::vector<std::string> out;
    for (const std::string& line : fmttest::Split(all, '\n'))
      if (line.rfind(layer, 0) == 0)
        out.push_back("OGRFeature" + line.substr(layer.size()));
      else if (!out.empty())
        out.push_back(line);
    return out;
  };
  for (std::size_t i = 0; i + 1 < gdalPaths.size(); i += 2) {
    SCOPED_TRACE(traces[i / 2]);
    const std::vector<std::string> saved = features(gdalPaths[i]), copy = features(gdalPaths[i + 1]);
    const auto has = [&](const std::string& line) {
      return std::find(saved.begin(), saved.end(), line) != saved.end();
    };
    EXPECT_TRUE(has("  AT (Time) = 12:12:12"));
    EXPECT_TRUE(has("  STAMP (DateTime) = 2019/12/31 23:59:59.999"));
    EXPECT_TRUE(has("  GEOMETRYCOLLECTION (LINESTRING (4 5,5 4),MULTIPOINT ((4 4),(5 5)))"));
    EXPECT_EQ(saved.size(), copy.size());
    for (std::size_t k = 0; k < saved.size() && k < copy.size(); ++k)
      EXPECT_EQ(saved[k].substr(0, 200), copy[k].substr(0, 200)) << "line " << k;
  }
}

TEST(VectorUntouchedValues, AMifSavedInAnotherPageWritesTheTextOfItsKeptObjectsInThatPage) {
  // A pair with a Text object (its label, and its row's NAME, in letters
  // of the pair's page) between two points, and a Time column, read in one
  // page and saved in another through each door that sets the page a save
  // writes: the label and the row's cell are written in the page the pair
  // now names, as the text they read as; every other byte of the object
  // stays. Doors that leave the page (an output page, the viewer's page
  // after the layer read its own) write the object's bytes as they were.
  // Ours reads each save as before, a second save changes nothing, and
  // GDAL reads the label and the cell as they read before.
  const struct {
    const char* what;
    int page; // 0: names none (read as UTF-8)
    std::string label, cell; // UTF-8
    int target;
  } pages[] = {
      {"WindowsLatin1 saved in UTF-8", 1252, "Z\xC3\xBCrich Hbf", "Gen\xC3\xA8ve", CP_UTF8},
      {"UTF-8 saved in WindowsLatin2", CP_UTF8, "\xC5\x81\xC3\xB3" "d\xC5\xBA Fabryczna",
       "Krak\xC3\xB3w", 1250},
      {"WindowsCyrillic saved in UTF-8", 1251, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
       "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2", CP_UTF8},
      {"naming none saved in WindowsCyrillic", 0, "\xD0\x9C\xD0\xB8\xD0\xBD\xD1\x81\xD0\xBA",
       "\xD0\x9E\xD0\xBC\xD1\x81\xD0\xBA", 1251},
  };
  enum class TDoor { LayerPage, ConfigurationPage, LayerOut, ViewerOut, ViewerPage };
  const struct {
    const char* name;
    TDoor door;
    TWay way;
  } doors[] = {
      {"the layer's CodePage, bare", TDoor::LayerPage, TWay::Bare},
      {"the layer's CodePage, factory", TDoor::LayerPage, TWay::Factory},
      {"the layer's CodePage, viewer Add", TDoor::LayerPage, TWay::ViewerAdd},
      {"a configuration's CodePage read again", TDoor::ConfigurationPage, TWay::Factory},
      {"the layer's OutCodePage", TDoor::LayerOut, TWay::Bare},
      {"the viewer's OutCodePage", TDoor::ViewerOut, TWay::ViewerAdd},
      {"the viewer's CodePage after Add", TDoor::ViewerPage, TWay::ViewerAdd},
  };
  auto pair = [](int page, const std::string& label, const std::string& cell, std::string& mif,
                 std::string& mid) {
    const int in = page == 0 ? CP_UTF8 : page;
    mif = "Version 300\r\n" +
          (page == 0 ? std::string() : "Charset \"" + GisMapInfoCharsetName(page) + "\"\r\n") +
          "Delimiter \",\"\r\nCoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)\r\n"
          "Columns 2\r\n  NAME Char(40)\r\n  AT Time\r\nData\r\n\r\nPoint 1 1\r\n"
          "Text\r\n    \"" + ConvertCodePage(label, CP_UTF8, in) + "\"\r\n    2 2 4 3\r\n"
          "    Font (\"Arial\",0,12,0)\r\nPoint 3 3\r\n";
    mid = "\"a\",120000000\r\n\"" + ConvertCodePage(cell, CP_UTF8, in) + "\",090000000\r\n\"b\",235959000\r\n";
  };
  TTempDir dir("untouched-kept-page");
  std::vector<std::string> gdalPaths, traces;
  std::vector<std::pair<std::string, std::string>> gdalWant; // label, cell
  int n = 0;
  for (const auto& p : pages)
    for (const auto& door : doors) {
      const std::string trace = std::string(p.what) + ", " + door.name;
      SCOPED_TRACE(trace);
      const std::string stem = "k" + IntToStr(++n);
      std::string mif, mid;
      pair(p.page, p.label, p.cell, mif, mid);
      dir.Write(stem + ".mif", mif);
      dir.Write(stem + ".mid", mid);
      const std::string path = dir / (stem + ".mif");
      const int read = p.page == 0 ? CP_UTF8 : p.page;
      int saved = read;
      {
        TOpened opened = OpenWay(path, door.way, door.door == TDoor::LayerOut ? 1250 : 0,
                                 door.door == TDoor::ViewerOut ? 1250 : 0);
        ASSERT_NE(opened.Layer, nullptr);
        TGIS_LayerVector& layer = *opened.Layer;
        if (door.door == TDoor::LayerPage) {
          layer.SetCodePage(p.target);
          saved = p.target;
        } else if (door.door == TDoor::ConfigurationPage) {
          dir.Write(stem + ".mif.ini", "[Vornakel Layer]\nCodePage=" + IntToStr(p.target) + "\n");
          layer.ReloadConfig();
          // The system's page in a configuration names none.
          if (p.target != GisSystemCodePage()) saved = p.target;
        } else if (door.door == TDoor::ViewerPage) {
          opened.Viewer->SetViewerCodePage(p.target);
        }
        ASSERT_EQ(layer.GetCodePage(), saved);
        layer.GetShape(1)->MakeEditable()->SetField("NAME", "c");
        EXPECT_EQ(fmttest::ErrorText([&] { layer.SaveData(); }), "");
      }
      DeleteFile(path + ".ini");
      // The file before in the page written, with only the edit.
      std::string wantMif, wantMid;
      pair(saved, p.label, p.cell, wantMif, wantMid);
      wantMid.replace(0, 3, "\"c\"");
      const std::string gotMif = TTempDir::Read(path), gotMid = TTempDir::Read(dir / (stem + ".mid"));
      const std::string data = "Data\r\n\r\n";
      const std::size_t got = gotMif.find(data), want = wantMif.find(data);
      ASSERT_NE(got, std::string::npos);
      EXPECT_EQ(gotMif.substr(got), wantMif.substr(want));
      if (saved != read || p.page != 0)
        EXPECT_NE(gotMif.find("Charset \"" + GisMapInfoCharsetName(saved) + "\"\r\n"), std::string::npos)
            << gotMif;
      EXPECT_EQ(gotMid, wantMid);
      // Ours reads it as before; a second save writes it as it stands.
      for (const TWay again : {TWay::Bare, TWay::ViewerAdd}) {
        TOpened back = OpenWay(path, again);
        ASSERT_NE(back.Layer, nullptr);
        EXPECT_EQ(Texts(*back.Layer), (std::vector<std::string>{"c", "b"})) << WayName(again);
        if (again == TWay::Bare) {
          back.Layer->GetShape(2)->MakeEditable()->SetField("NAME", "b");
          EXPECT_EQ(fmttest::ErrorText([&] { back.Layer->SaveData(); }), "");
          EXPECT_EQ(TTempDir::Read(path), gotMif);
          EXPECT_EQ(TTempDir::Read(dir / (stem + ".mid")), gotMid);
        }
      }
      gdalPaths.push_back(path);
      gdalWant.push_back({p.label, p.cell});
      traces.push_back(trace);
    }
  // A letter the page written lacks, in a label or in the object's row,
  // fails the save, naming the object or the column and the text; the
  // pair stays as it was.
  const struct {
    const char* what;
    std::string label, cell, named;
  } lacking[] = {
      {"a label", "Z\xC3\xBCrich Hbf", "x",
       "Text object 2 = \"Z\xC3\xBCrich Hbf\" (the character \"\xC3\xBC\" (U+00FC) has no byte in code page 1251)"},
      {"the object's row", "Zurich Hbf", "Gen\xC3\xA8ve",
       "NAME = \"Gen\xC3\xA8ve\" (the character \"\xC3\xA8\" (U+00E8) has no byte in code page 1251)"},
  };
  for (const auto& l : lacking)
    for (const TWay way : {TWay::Bare, TWay::ViewerAdd}) {
      SCOPED_TRACE(std::string(l.what) + ", " + WayName(way));
      const std::string stem = "k" + IntToStr(++n);
      std::string mif, mid;
      pair(1252, l.label, l.cell, mif, mid);
      dir.Write(stem + ".mif", mif);
      dir.Write(stem + ".mid", mid);
      TOpened opened = OpenWay(dir / (stem + ".mif"), way);
      ASSERT_NE(opened.Layer, nullptr);
      opened.Layer->SetCodePage(1251);
      opened.Layer->GetShape(1)->MakeEditable()->SetField("NAME", "c");
      const std::string message = fmttest::ErrorText([&] { opened.Layer->SaveData(); });
      EXPECT_NE(message.find(l.named), std::string::npos) << message;
      EXPECT_EQ(TTempDir::Read(dir / (stem + ".mif")), mif);
      EXPECT_EQ(TTempDir::Read(dir / (stem + ".mid")), mid);
    }
  // A pair naming none whose text is Windows-1252 (a byte that page leaves
  // undefined in the label) is saved in that page: the label stays as it was.
  {
    const std::string label = "Z\xFCrich \x81", rows = "\"Gen\xE8ve\",1\r\n\"S\xE3o\",2\r\n";
    const std::string mif = "Version 300\r\nDelimiter \",\"\r\nCoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)\r\n"
                            "Columns 2\r\n  NAME Char(40)\r\n  AT Time\r\nData\r\n\r\nPoint 1 1\r\nText\r\n    \"" +
                            label + "\"\r\n    2 2 4 3\r\n";
    dir.Write("latin.mif", mif);
    dir.Write("latin.mid", rows);
    TOpened opened = OpenWay(dir / "latin.mif", TWay::Bare);
    ASSERT_NE(opened.Layer, nullptr);
    opened.Layer->GetShape(1)->MakeEditable()->SetField("NAME", "c");
    EXPECT_EQ(fmttest::ErrorText([&] { opened.Layer->SaveData(); }), "");
    const std::string saved = TTempDir::Read(dir / "latin.mif");
    EXPECT_NE(saved.find("Text\r\n    \"" + label + "\"\r\n    2 2 4 3\r\n"), std::string::npos) << saved;
    EXPECT_EQ(TTempDir::Read(dir / "latin.mid"), "\"c\",1\r\n\"S\xE3o\",2\r\n");
  }
  SK_REQUIRE_TOOL("ogrinfo", "gdal-bin");
  for (std::size_t i = 0; i < gdalPaths.size(); ++i) {
    SCOPED_TRACE(traces[i]);
    const std::string all = sktest::RunTool("ogrinfo -ro -al '" + gdalPaths[i] + "' 2>/dev/null");
    EXPECT_NE(all.find("LABEL(t:\"" + gdalWant[i].first + "\""), std::string::npos) << all;
    EXPECT_NE(all.find("  NAME (String) = " + gdalWant[i].second + "\n"), std::string::npos) << all;
    EXPECT_NE(all.find("  AT (Time) = 09:00:00\n"), std::string::npos) << all;
  }
}

namespace untouched {

/// A little-endian double of a shapefile.
double ShpDouble(const std::string& bytes, std::size_t at) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = (bits << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

std::uint32_t ShpWord(const std::string& bytes, std::size_t at, bool bigEndian) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t k = at + std::size_t(bigEndian ? i : 3 - i);
    v = (v << 8) | std::uint8_t(bytes[k]);
  }
  return v;
}

/// The records of a main file: each one's content (its type word first).
std::vector<std::string> ShpRecords(const std::string& shp) {
  std::vector<std::string> out;
  for (std::size_t at = 100; at + 8 <= shp.size();) {
    const std::size_t length = std::size_t(ShpWord(shp, at + 4, true)) * 2;
    out.push_back(shp.substr(at + 8, length));
    at += 8 + length;
  }
  return out;
}

/// The heights and measures of one record of a 3-D or measured type, as the
/// format lays them out after the X/Y block.
void RecordZM(const std::string& r, std::vector<double>& z, std::vector<double>& m) {
  const std::uint32_t code = ShpWord(r, 0, false);
  const bool hasZ = code >= 11 && code <= 18;
  std::size_t points = 1, at = 4 + 16, ranges = 0;
  if (code % 10 == 8) {
    points = ShpWord(r, 4 + 32, false);
    at = 4 + 36 + 16 * points;
    ranges = 16;
  } else if (code % 10 == 3 || code % 10 == 5) {
    points = ShpWord(r, 4 + 36, false);
    at = 4 + 40 + 4 * ShpWord(r, 4 + 32, false) + 16 * points;
    ranges = 16;
  }
  auto take = [&](std::vector<double>& v) {
    if (at + ranges + 8 * points > r.size()) return;
    at += ranges;
    for (std::size_t i = 0; i < points; ++i, at += 8)
      v.push_back(ShpDouble(r, at));
  };
  if (hasZ) take(z);
  take(m);
}

/// Per file, each feature's geometry as GDAL writes it (ISO WKT), read by
/// one process.
std::vector<std::vector<std::string>> GdalGeometries(const std::vector<std::string>& paths) {
  return fmttest::GdalFeatureLines(paths, "    g = f.GetGeometryRef()\n"
                                          "    line = g.ExportToIsoWkt() if g is not None else '-'\n");
}

/// The X/Y vertices and the name of each shape, as our reader gives them.
std::vector<std::string> OurShapes(TGIS_LayerVector& layer) {
  std::vector<std::string> out;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    std::string text = s->GetField("name").AsString() + ":";
    for (int p = 0; p < s->GetNumParts(); ++p) {
      text += "(";
      for (int i = 0; i < s->GetPartSize(p); ++i) {
        const TGIS_Point pt = s->GetPoint(p, i);
        text += " " + FloatToStr(pt.X) + "," + FloatToStr(pt.Y);
      }
      text += ")";
    }
    out.push_back(text);
  }
  return out;
}

} // namespace untouched

// A shape keeps only X and Y, but a save of a 3-D or measured file over
// itself keeps the file's type and writes every record it did not change
// as the file held it: heights and measures with it. A moved shape keeps
// its heights and measures; a new one has height 0 and no measures.
TEST(VectorUntouchedValues, A3DOrMeasuredShapefileKeepsTheZAndMOfEveryShapeASaveDidNotChange) {
  const bool gdal = sktest::OracleAvailable(sktest::HaveGdalPython(), "GDAL");
  struct TFixture {
    const char* Stem;
    TGIS_ShapeType Kind;
    std::vector<std::vector<TGIS_Point>> Added; // the parts of a new shape
    const char* Moved; // GDAL's text of the second shape moved by (100, 100)
    const char* New;   // GDAL's text of the new shape
  } fixtures[] = {
      {"keep-pointz", gisShapeTypePoint, {{{8, 9}}}, "POINT Z (103 104 -2.25)", "POINT Z (8 9 0)"},
      {"keep-linez", gisShapeTypeArc, {{{0, 5}, {1, 6}}}, "LINESTRING Z (110 110 100,111 112 -50)",
       "LINESTRING Z (0 5 0,1 6 0)"},
      {"keep-polygonm", gisShapeTypePolygon, {{{60, 60}, {60, 61}, {61, 61}, {60, 60}}},
       "POLYGON M ((120 120 0.5,120 130 -7,130 130 9,120 120 0.5))",
       "POLYGON M ((60 60 -1E+39,60 61 -1E+39,61 61 -1E+39,60 60 -1E+39))"},
      {"keep-multipointzm", gisShapeTypeMultiPoint, {{{3, 3}, {4, 4}}},
       "MULTIPOINT ZM ((105 105 -1 -10),(106 106 -2 -20),(107 107 -3 -30))",
       "MULTIPOINT ZM ((3 3 0 -1E+39),(4 4 0 -1E+39))"},
  };
  enum class TEdit { Typed, Moved, Deleted, Added };
  const std::pair<TEdit, const char*> edits[] = {{TEdit::Typed, "a value typed"},
                                                 {TEdit::Moved, "a shape moved"},
                                                 {TEdit::Deleted, "a row deleted"},
                                                 {TEdit::Added, "a shape added"}};
  TTempDir dir;
  int serial = 0;
  // Each save, and GDAL's reading of it to come.
  std::vector<std::string> saved, traces;
  std::vector<std::vector<std::string>> gdalWant;
  for (const TFixture& f : fixtures) {
    std::vector<std::string> gdalBefore;
    if (gdal)
      gdalBefore =
          GdalGeometries({fmttest::DataFile(std::string("shp/") + f.Stem + ".shp")}).at(0);
    for (const auto& [edit, editName] : edits)
      // The doors: SaveData of a layer opened bare, through the factory or
      // added to a viewer; ImportLayer of a layer into its own file, and
      // into a new layer of the same file.
      for (int door = 0; door < 5; ++door) {
        const TWay way = door >= 3 ? TWay::Bare : TWay(door);
        SCOPED_TRACE(std::string(f.Stem) + ", " + editName + ", " +
                     (door == 3   ? "ImportLayer over its own file"
                      : door == 4 ? "ImportLayer into a new layer of the file"
                                  : WayName(way)));
        const std::string stem = "s" + IntToStr(++serial);
        fmttest::CopyFixture(std::string("shp/") + f.Stem, {".shp", ".shx", ".dbf"}, dir, stem);
        const std::string path = dir / (stem + ".shp");
        const std::string before = TTempDir::Read(path);
        const std::vector<std::string> oldRecords = ShpRecords(before);
        ASSERT_EQ(oldRecords.size(), 3u);
        std::vector<std::string> oursWant;
        {
          TOpened opened = OpenWay(path, way);
          ASSERT_NE(opened.Layer, nullptr);
          TGIS_LayerVector& layer = *opened.Layer;
          oursWant = OurShapes(layer);
          switch (edit) {
          case TEdit::Typed:
            layer.GetShape(2)->MakeEditable()->SetField("name", "typed");
            oursWant[1] = "typed" + oursWant[1].substr(1);
            break;
          case TEdit::Moved: {
            TGIS_Shape* s = layer.GetShape(2)->MakeEditable();
            // Points are placed anew, the vertices of lines and polygons dragged.
            const bool placed = f.Kind == gisShapeTypePoint || f.Kind == gisShapeTypeMultiPoint;
            if (placed) {
              std::vector<TGIS_Point> points;
              for (int i = 0; i < s->GetPartSize(0); ++i)
                points.push_back(s->GetPoint(0, i));
              s->Reset();
              s->AddPart();
              for (const TGIS_Point& pt : points)
                s->AddPoint({pt.X + 100, pt.Y + 100});
            }
            for (int p = 0; !placed && p < s->GetNumParts(); ++p)
              for (int i = 0; i < s->GetPartSize(p); ++i) {
                const TGIS_Point pt = s->GetPoint(p, i);
                s->SetPoint(p, i, {pt.X + 100, pt.Y + 100});
              }
            oursWant[1] = OurShapes(layer)[1];
            break;
          }
          case TEdit::Deleted:
            layer.DeleteShape(2);
            oursWant.erase(oursWant.begin() + 1);
            break;
          case TEdit::Added: {
            TGIS_Shape* s = layer.CreateShape(f.Kind);
            ASSERT_NE(s, nullptr);
            for (const auto& part : f.Added) {
              s->AddPart();
              for (const TGIS_Point& pt : part)
                s->AddPoint(pt);
            }
            s->SetField("name", "new");
            oursWant.push_back(OurShapes(layer).back());
            break;
          }
          }
          if (door == 4) {
            TGIS_LayerSHP target;
            target.SetPath(path);
            target.ImportLayer(&layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
            EXPECT_EQ(OurShapes(target), oursWant);
          } else {
            if (door == 3)
              layer.ImportLayer(&layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
            else
              layer.SaveData();
            EXPECT_EQ(OurShapes(layer), oursWant);
          }
        }
        const std::string after = TTempDir::Read(path);
        // The type code is the file's.
        EXPECT_EQ(after.substr(32, 4), before.substr(32, 4));
        const std::vector<std::string> records = ShpRecords(after);
        // Old record k is record k, or k - 1 past a deleted second row.
        std::vector<int> kept = {0, 1, 2};
        if (edit == TEdit::Deleted) kept = {0, -1, 1};
        ASSERT_EQ(records.size(), edit == TEdit::Deleted ? 2u : edit == TEdit::Added ? 4u : 3u);
        for (int k = 0; k < 3; ++k) {
          if (kept[std::size_t(k)] < 0 || (edit == TEdit::Moved && k == 1)) continue;
          EXPECT_EQ(records[std::size_t(kept[std::size_t(k)])], oldRecords[std::size_t(k)])
              << "record " << k + 1 << " is not the one the file held";
        }
        // Every record is of the file's type; the header's ranges are those
        // of the records (measures below -1e38 say "no data").
        std::vector<double> zs, ms;
        for (const std::string& r : records) {
          EXPECT_EQ(r.substr(0, 4), before.substr(32, 4));
          std::vector<double> z, m;
          RecordZM(r, z, m);
          zs.insert(zs.end(), z.begin(), z.end());
          for (double v : m)
            if (v >= -1e38) ms.push_back(v);
        }
        const auto lo = [](const std::vector<double>& v) {
          return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
        };
        const auto hi = [](const std::vector<double>& v) {
          return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
        };
        EXPECT_EQ(ShpDouble(after, 68), lo(zs));
        EXPECT_EQ(ShpDouble(after, 76), hi(zs));
        EXPECT_EQ(ShpDouble(after, 84), lo(ms));
        EXPECT_EQ(ShpDouble(after, 92), hi(ms));
        // A value typed or a shape moved leaves every height and measure,
        // so the header's ranges are the ones the file had.
        if (edit == TEdit::Typed || edit == TEdit::Moved) {
          EXPECT_EQ(after.substr(68, 32), before.substr(68, 32));
        }
        // The index file describes the main file: its header and its entries.
        const std::string shx = TTempDir::Read(dir / (stem + ".shx"));
        EXPECT_EQ(shx.substr(32, 68), after.substr(32, 68));
        ASSERT_EQ(shx.size(), 100 + 8 * records.size());
        for (std::size_t k = 0, at = 100; k < records.size(); ++k) {
          EXPECT_EQ(ShpWord(shx, 100 + 8 * k, true) * 2, at);
          EXPECT_EQ(ShpWord(shx, 104 + 8 * k, true) * 2, records[k].size());
          at += 8 + records[k].size();
        }
        // Read back by ours, and by GDAL.
        {
          TOpened again = OpenWay(path, TWay::Bare);
          ASSERT_NE(again.Layer, nullptr);
          EXPECT_EQ(OurShapes(*again.Layer), oursWant);
        }
        std::vector<std::string> want = gdalBefore;
        ASSERT_TRUE(!gdal || want.size() == 3u);
        if (gdal && edit == TEdit::Moved) want[1] = f.Moved;
        if (gdal && edit == TEdit::Deleted) want.erase(want.begin() + 1);
        if (gdal && edit == TEdit::Added) want.push_back(f.New);
        saved.push_back(path);
        traces.push_back(std::string(f.Stem) + ", " + editName + ", door " + IntToStr(door));
        gdalWant.push_back(want);
      }
  }
  if (!gdal) return;
  const auto read = GdalGeometries(saved);
  ASSERT_EQ(read.size(), saved.size());
  for (std::size_t k = 0; k < saved.size(); ++k)
    EXPECT_EQ(read[k], gdalWant[k]) << traces[k];
}

// A record another program wrote again at the end of the file (its old
// bytes left where they were) is the one the index names: a save keeps it,
// and its heights when the shape moves.
TEST(VectorUntouchedValues, A3DRecordRewrittenAtTheEndOfTheFileIsTheOneTheIndexNames) {
  const bool gdal = sktest::OracleAvailable(sktest::HaveGdalPython(), "GDAL");
  const struct {
    const char* Name;
    bool Move; // the first line moved by (100, 0), else a value typed
    const char* First; // GDAL's text of the first line after the save
  } cases[] = {
      {"a value typed", false, "LINESTRING Z (0 0 1,1 1 2,2 0 3,3 1 4,4 0 5)"},
      {"a line moved", true, "LINESTRING Z (100 0 1,101 1 2,102 0 3,103 1 4,104 0 5)"},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string stem = c.Move ? "moved" : "typed";
    fmttest::CopyFixture("shp/keep-linez-relocated", {".shp", ".shx", ".dbf"}, dir, stem);
    const std::string path = dir / (stem + ".shp");
    const std::string before = TTempDir::Read(path);
    const std::string beforeShx = TTempDir::Read(dir / (stem + ".shx"));
    // The records the index names, in its order.
    std::vector<std::string> indexed;
    for (std::size_t at = 100; at + 8 <= beforeShx.size(); at += 8)
      indexed.push_back(before.substr(ShpWord(beforeShx, at, true) * 2 + 8,
                                      ShpWord(beforeShx, at + 4, true) * 2));
    ASSERT_EQ(indexed.size(), 3u);
    {
      TOpened opened = OpenWay(path, TWay::Bare);
      ASSERT_NE(opened.Layer, nullptr);
      TGIS_LayerVector& layer = *opened.Layer;
      if (c.Move) {
        TGIS_Shape* s = layer.GetShape(1)->MakeEditable();
        for (int i = 0; i < s->GetPartSize(0); ++i) {
          const TGIS_Point pt = s->GetPoint(0, i);
          s->SetPoint(0, i, {pt.X + 100, pt.Y});
        }
      }
      layer.GetShape(2)->MakeEditable()->SetField("name", "typed");
      layer.SaveData();
    }
    const std::vector<std::string> records = ShpRecords(TTempDir::Read(path));
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t k = c.Move ? 1 : 0; k < 3; ++k)
      EXPECT_EQ(records[k], indexed[k]) << "record " << k + 1;
    std::vector<double> z, m;
    RecordZM(records[0], z, m);
    EXPECT_EQ(z, (std::vector<double>{1, 2, 3, 4, 5}));
    if (gdal) {
      const auto read = GdalGeometries({path});
      ASSERT_EQ(read.size(), 1u);
      EXPECT_EQ(read[0], (std::vector<std::string>{c.First, "LINESTRING Z (10 10 100,11 12 -50)",
                                                   "LINESTRING Z (20 20 5,21 21 6,22 20 7,23 21 8)"}));
    }
  }
}

namespace untouched {

/// The kind word of a geometry text and its numbers in order ("POINT Z
/// (1 2 3)": "POINT Z", {1, 2, 3}).
std::pair<std::string, std::vector<double>> WktNumbers(const std::string& wkt) {
  const std::size_t open = wkt.find('(');
  std::pair<std::string, std::vector<double>> out{Trim(wkt.substr(0, open)), {}};
  for (const std::string& word : fmttest::Split(
           StringReplace(StringReplace(StringReplace(wkt.substr(std::min(open, wkt.size())), "(", " ",
                                                     rfReplaceAll),
                                       ")", " ", rfReplaceAll),
                         ",", " ", rfReplaceAll),
           ' '))
    if (!word.empty()) out.second.push_back(GisStrToFloat(word));
  return out;
}

/// The numbers of one record of a 3-D or measured type as its geometry
/// text gives them: each vertex's X, Y, then its height and measure.
std::vector<double> RecordNumbers(const std::string& r) {
  const std::uint32_t code = ShpWord(r, 0, false);
  std::size_t points = 1, at = 4;
  if (code % 10 == 8) {
    points = ShpWord(r, 4 + 32, false);
    at = 4 + 36;
  } else if (code % 10 == 3 || code % 10 == 5) {
    points = ShpWord(r, 4 + 36, false);
    at = 4 + 40 + 4 * ShpWord(r, 4 + 32, false);
  }
  std::vector<double> z, m, out;
  RecordZM(r, z, m);
  for (std::size_t i = 0; i < points; ++i) {
    out.push_back(ShpDouble(r, at + 16 * i));
    out.push_back(ShpDouble(r, at + 16 * i + 8));
    if (i < z.size()) out.push_back(z[i]);
    if (i < m.size()) out.push_back(m[i]);
  }
  return out;
}

} // namespace untouched

// A clipped save of a 3-D or measured file over itself keeps the file's
// type: a shape the extent leaves whole is written as the file held it, a
// shape it cuts keeps the height and measure of each vertex it keeps, and
// a vertex the cut makes takes them linearly along the segment it cut (a
// corner of the extent, between its neighbours along the ring). (The clip
// repeats a ring's last vertex, and a vertex where the ring leaves the
// extent at a corner; both are written as the clip gives them.)
TEST(VectorUntouchedValues, AClipped3DOrMeasuredShapefileSavedOverItselfKeepsItsZAndM) {
  const bool gdal = sktest::OracleAvailable(sktest::HaveGdalPython(), "GDAL");
  const struct {
    const char* Stem;
    TGIS_Extent Extent;
    std::vector<bool> Whole; // per old record: left whole (else cut or dropped)
    std::vector<std::string> Want; // each record written, as GDAL writes its geometry
  } cases[] = {
      {"keep-pointz", {0, 0, 4, 5}, {true, true, false}, {"POINT Z (1 2 10.5)", "POINT Z (3 4 -2.25)"}},
      {"keep-linez",
       {-1, -1, 10.5, 20},
       {true, false, false},
       {"LINESTRING Z (0 0 1,1 1 2,2 0 3)", "LINESTRING Z (10 10 100,10.5 11 25)"}},
      {"keep-polygonm",
       {-5, -5, 25, 25},
       {true, false, false},
       {"POLYGON M ((0 0 1,0 10 2,10 10 3,10 0 4,0 0 1))",
        "POLYGON M ((20 20 0.5,20 25 -3.25,25 25 4.75,25 25 4.75,20 20 0.5,20 20 0.5))"}},
      {"keep-polygonm",
       {-5, -5, 5, 5},
       {false, false, false},
       {"POLYGON M ((0 0 1,0 5 1.5,5 5 2,5 0 2.5,0 0 1,0 0 1))"}},
      {"keep-multipointzm",
       {0, 0, 5.5, 5.5},
       {true, false, false},
       {"MULTIPOINT ZM ((1 1 10 100),(2 2 20 200))", "MULTIPOINT ZM ((5 5 -1 -10))"}},
  };
  // The numbers of a geometry as wanted: equal kinds, and each number
  // within a little of the one wanted (cut vertices are computed).
  const auto near = [](const std::vector<double>& got, const std::vector<double>& want) {
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (!(std::fabs(got[i] - want[i]) <= 1e-9 * (1 + std::fabs(want[i])))) return false;
    return true;
  };
  TTempDir dir;
  int serial = 0;
  std::vector<std::string> saved, traces;
  std::vector<std::vector<std::string>> gdalWant;
  for (const auto& c : cases)
    // ImportLayer with the extent and the clip into the layer's own file,
    // opened bare, through the factory and added to a viewer, and into a
    // new layer of the same file.
    for (int door = 0; door < 4; ++door) {
      const std::string trace = std::string(c.Stem) + " clipped to " + GisFloatToStr(c.Extent.XMax) +
                                ", " + (door == 3 ? "into a new layer of the file" : WayName(TWay(door)));
      SCOPED_TRACE(trace);
      const std::string stem = "c" + IntToStr(++serial);
      fmttest::CopyFixture(std::string("shp/") + c.Stem, {".shp", ".shx", ".dbf"}, dir, stem);
      const std::string path = dir / (stem + ".shp");
      const std::string before = TTempDir::Read(path);
      const std::vector<std::string> oldRecords = ShpRecords(before);
      ASSERT_EQ(oldRecords.size(), 3u);
      {
        TOpened opened = OpenWay(path, door == 3 ? TWay::Bare : TWay(door));
        ASSERT_NE(opened.Layer, nullptr);
        TGIS_LayerVector& layer = *opened.Layer;
        std::string error;
        if (door == 3) {
          TGIS_LayerSHP target;
          target.SetPath(path);
          error = fmttest::ErrorText(
              [&] { target.ImportLayer(&layer, c.Extent, gisShapeTypeUnknown, "", true); });
        } else {
          error = fmttest::ErrorText(
              [&] { layer.ImportLayer(&layer, c.Extent, gisShapeTypeUnknown, "", true); });
        }
        EXPECT_EQ(error, "");
      }
      const std::string after = TTempDir::Read(path);
      EXPECT_EQ(after.substr(32, 4), before.substr(32, 4)) << "the file's type";
      const std::vector<std::string> records = ShpRecords(after);
      ASSERT_EQ(records.size(), c.Want.size());
      std::vector<double> zs, ms;
      for (std::size_t k = 0; k < records.size(); ++k) {
        EXPECT_EQ(records[k].substr(0, 4), before.substr(32, 4)) << "record " << k + 1;
        if (c.Whole[k]) {
          EXPECT_EQ(records[k], oldRecords[k]) << "record " << k + 1 << " is not the one the file held";
        }
        EXPECT_TRUE(near(RecordNumbers(records[k]), WktNumbers(c.Want[k]).second))
            << "record " << k + 1 << " wants " << c.Want[k];
        std::vector<double> z, m;
        RecordZM(records[k], z, m);
        zs.insert(zs.end(), z.begin(), z.end());
        ms.insert(ms.end(), m.begin(), m.end());
      }
      // The header's ranges are those of the records written.
      const auto lo = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
      };
      const auto hi = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
      };
      EXPECT_EQ(ShpDouble(after, 68), lo(zs));
      EXPECT_EQ(ShpDouble(after, 76), hi(zs));
      EXPECT_EQ(ShpDouble(after, 84), lo(ms));
      EXPECT_EQ(ShpDouble(after, 92), hi(ms));
      const std::string shx = TTempDir::Read(dir / (stem + ".shx"));
      EXPECT_EQ(shx.substr(32, 68), after.substr(32, 68));
      // Ours reads the shapes the records hold.
      {
        TOpened again = OpenWay(path, TWay::Bare);
        ASSERT_NE(again.Layer, nullptr);
        std::vector<std::vector<double>> xy;
        for (again.Layer->MoveFirst(GisWholeWorldExtent()); !again.Layer->Eof(); again.Layer->MoveNext()) {
          TGIS_Shape* s = again.Layer->GetCurrentShape();
          xy.emplace_back();
          for (int p = 0; p < s->GetNumParts(); ++p)
            for (int i = 0; i < s->GetPartSize(p); ++i)
              xy.back().insert(xy.back().end(), {s->GetPoint(p, i).X, s->GetPoint(p, i).Y});
        }
        ASSERT_EQ(xy.size(), c.Want.size());
        for (std::size_t k = 0; k < xy.size(); ++k) {
          const std::vector<double> all = WktNumbers(c.Want[k]).second;
          const std::size_t per = all.size() / (xy[k].size() / 2);
          std::vector<double> want;
          for (std::size_t i = 0; i + 1 < all.size(); i += per)
            want.insert(want.end(), {all[i], all[i + 1]});
          EXPECT_TRUE(near(xy[k], want)) << "shape " << k + 1;
        }
      }
      saved.push_back(path);
      traces.push_back(trace);
      gdalWant.push_back(c.Want);
    }
  if (!gdal) return;
  const auto read = GdalGeometries(saved);
  ASSERT_EQ(read.size(), saved.size());
  for (std::size_t k = 0; k < saved.size(); ++k) {
    SCOPED_TRACE(traces[k]);
    ASSERT_EQ(read[k].size(), gdalWant[k].size());
    for (std::size_t i = 0; i < read[k].size(); ++i) {
      const auto got = WktNumbers(read[k][i]), want = WktNumbers(gdalWant[k][i]);
      EXPECT_EQ(got.first, want.first);
      EXPECT_TRUE(near(got.second, want.second)) << read[k][i] << " wants " << gdalWant[k][i];
    }
  }
}
