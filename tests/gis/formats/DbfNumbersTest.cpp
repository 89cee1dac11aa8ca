// Numbers of dBASE tables as other tools write them: every column shape
// (N(19,11), N(24,15), N(31,15), N(33,16), N(10,0), N(20,0), F columns)
// holding values of 0 to 15 integer digits, both signs, all the decimals that
// fit or a few. A table read, edited in another record, saved and exported
// to a new shapefile keeps every value (as GDAL reads it) and every column's
// width; nothing that fits is refused.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/core/GisDefsNumbers.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/ErrorText.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"

namespace dbfnumtest {

using sktest::TTempDir;

struct TColumn {
  std::string Name;
  char Type;
  int Width, Decimals;
};

const std::vector<TColumn> COLUMNS = {
    {"N19_11", 'N', 19, 11}, {"N24_15", 'N', 24, 15}, {"N31_15", 'N', 31, 15},
    {"N33_16", 'N', 33, 16}, {"N10_0", 'N', 10, 0},   {"N20_0", 'N', 20, 0},
    {"F19_11", 'F', 19, 11}, {"F13_11", 'F', 13, 11}, {"F24_15", 'F', 24, 15},
};

std::string BigEndian32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string LittleEndian32(std::uint32_t v) {
  return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string LittleEndian64(double d) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &d, 8);
  return out;
}

/// A point shapefile made byte by byte with the columns and the values'
/// texts as given (right-aligned; '' for a blank value).
void WriteNumberShapefile(const TTempDir& dir, const std::string& stem,
                          const std::vector<std::vector<std::string>>& rows,
                          const std::vector<TColumn>& columns = COLUMNS) {
  const auto n = std::uint32_t(rows.size());
  auto header = [&](std::uint32_t words) {
    std::string h = BigEndian32(9994) + std::string(20, '\0') + BigEndian32(words) +
                    LittleEndian32(1000) + LittleEndian32(1);
    h += LittleEndian64(1) + LittleEndian64(1) + LittleEndian64(double(n)) +
         LittleEndian64(double(n)) + std::string(32, '\0');
    return h;
  };
  std::string shp = header(50 + n * 14), shx = header(50 + n * 4);
  for (std::uint32_t i = 0; i < n; ++i) {
    shx += BigEndian32(50 + i * 14) + BigEndian32(10);
    shp += BigEndian32(i + 1) + BigEndian32(10) + LittleEndian32(1) + LittleEndian64(double(i + 1)) +
           LittleEndian64(double(i + 1));
  }
  int recordLength = 1;
  std::string fields;
  for (const TColumn& c : columns) {
    std::string d(32, '\0');
    std::memcpy(d.data(), c.Name.data(), c.Name.size());
    d[11] = c.Type;
    d[16] = char(c.Width);
    d[17] = char(c.Decimals);
    fields += d;
    recordLength += c.Width;
  }
  std::string dbf(32, '\0');
  dbf[0] = 3;
  dbf[1] = 124, dbf[2] = 1, dbf[3] = 1;
  std::memcpy(dbf.data() + 4, LittleEndian32(n).data(), 4);
  const auto headerLength = std::uint16_t(32 + fields.size() + 1);
  dbf[8] = char(headerLength & 0xFF), dbf[9] = char(headerLength >> 8);
  dbf[10] = char(recordLength & 0xFF), dbf[11] = char(recordLength >> 8);
  dbf += fields + '\x0D';
  for (const auto& row : rows) {
    dbf += ' ';
    for (std::size_t k = 0; k < columns.size(); ++k)
      dbf += std::string(std::size_t(columns[k].Width) - row[k].size(), ' ') + row[k];
  }
  dbf += '\x1A';
  dir.Write(stem + ".shp", shp);
  dir.Write(stem + ".shx", shx);
  dir.Write(stem + ".dbf", dbf);
}

/// The text another tool writes for a value of `digits` integer digits:
/// all the decimals that fit the column, or at most two; '' when the
/// integer part does not fit.
std::string ValueText(const TColumn& c, int digits, bool negative, bool full, std::mt19937& random) {
  std::string whole = digits == 0 ? "0" : "";
  for (int i = 0; i < digits; ++i)
    whole += char('0' + (i == 0 ? 1 + random() % 9 : random() % 10));
  if (negative) whole = "-" + whole;
  if (int(whole.size()) > c.Width) return "";
  int decimals = std::min(c.Decimals, c.Width - int(whole.size()) - 1);
  if (!full) decimals = std::min(decimals, 2);
  if (decimals <= 0) return whole == "-0" ? "0" : whole;
  std::string text = whole + ".";
  for (int i = 0; i < decimals; ++i)
    text += char('0' + random() % 10);
  // A last decimal of zero would be a shorter value of its own.
  if (text.back() == '0') text.back() = '7';
  return text;
}

/// The trimmed texts of a table's records by column, as the file holds them.
std::vector<std::vector<std::string>> StoredTexts(const std::string& dbf) {
  std::vector<std::vector<std::string>> out;
  if (dbf.size() < 32) return out;
  const std::size_t headerLength = std::uint8_t(dbf[8]) + 256u * std::uint8_t(dbf[9]);
  const std::size_t recordLength = std::uint8_t(dbf[10]) + 256u * std::uint8_t(dbf[11]);
  std::vector<std::size_t> widths;
  for (std::size_t at = 32; at + 32 <= headerLength && dbf[at] != '\x0D'; at += 32)
    widths.push_back(std::uint8_t(dbf[at + 16]));
  for (std::size_t at = headerLength; at + recordLength <= dbf.size(); at += recordLength) {
    std::vector<std::string> row;
    std::size_t field = at + 1;
    for (std::size_t w : widths) {
      row.push_back(Trim(dbf.substr(field, w)));
      field += w;
    }
    out.push_back(row);
  }
  return out;
}

/// Per file, GDAL's reading: the columns' "name width precision" and per
/// record every value (repr of the double, "None" for a blank).
struct TGdalTable {
  std::vector<std::string> Columns;
  std::vector<std::vector<std::string>> Values;
};

std::map<std::string, TGdalTable> GdalTables(const std::vector<std::string>& paths) {
  std::string command =
      "/usr/bin/python3 -c \"import sys\nfrom osgeo import ogr\n"
      "for p in sys.argv[1:]:\n  print('##', p)\n  ds = ogr.Open(p)\n  l = ds.GetLayer(0)\n"
      "  d = l.GetLayerDefn()\n"
      "  print('\\t'.join('%s %d %d' % (d.GetFieldDefn(i).GetName(), d.GetFieldDefn(i).GetWidth(),"
      " d.GetFieldDefn(i).GetPrecision()) for i in range(d.GetFieldCount())))\n"
      "  for f in l:\n"
      "    print('\\t'.join(repr(float(f.GetField(i))) if f.IsFieldSetAndNotNull(i) else 'None'"
      " for i in range(d.GetFieldCount())))\n\"";
  for (const std::string& p : paths)
    command += " '" + p + "'";
  std::map<std::string, TGdalTable> out;
  TGdalTable* table = nullptr;
  for (const std::string& line : fmttest::Split(sktest::RunTool(command), '\n')) {
    if (line.rfind("## ", 0) == 0) {
      table = &out[line.substr(3)];
      continue;
    }
    if (table == nullptr || line.empty()) continue;
    if (table->Columns.empty()) table->Columns = fmttest::Split(line, '\t');
    else table->Values.push_back(fmttest::Split(line, '\t'));
  }
  return out;
}

/// A new shapefile at `path` exported from `source`: the error text, '' when
/// none.
std::string ExportShapefile(TGIS_LayerVector& source, const std::string& path) {
  TGIS_LayerSHP copy;
  copy.SetPath(path);
  return fmttest::ErrorText([&] {
    copy.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  });
}

} // namespace dbfnumtest

using namespace dbfnumtest;

TEST(DbfNumbers, EveryNumberATableHoldsSavesAndExportsAsItWas) {
  // Rows: magnitudes 0-15 integer digits x both signs x all or two decimals,
  // one value per column where its integer part fits; the last row is the
  // one edited.
  std::mt19937 random(20261214);
  std::vector<std::vector<std::string>> rows;
  for (int digits = 0; digits <= 15; ++digits)
    for (const bool negative : {false, true})
      for (const bool full : {true, false}) {
        std::vector<std::string> row;
        for (const TColumn& c : COLUMNS)
          row.push_back(ValueText(c, digits, negative, full, random));
        rows.push_back(row);
      }
  rows.push_back(std::vector<std::string>(COLUMNS.size(), "1"));
  const int edited = int(rows.size()); // its UID
  // The edit: values of many digits, rounded to what the column holds.
  const double edits[] = {-6575663.10649596341, -12345678.123456789012345, 1.0 / 3,
                          -98765432109876.54,   -123456789,                 123456789012345,
                          -6575663.10649596341, 1234.56789012345678,       -1.0 / 3};

  TTempDir dir("dbf-numbers");
  WriteNumberShapefile(dir, "t", rows);
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  std::map<std::string, TGdalTable> before;
  if (gdal) before = GdalTables({dir / "t.shp"});

  {
    TGIS_LayerSHP layer;
    layer.SetPath(dir / "t.shp");
    layer.Open();
    TGIS_Shape* shape = layer.GetShape(edited)->MakeEditable();
    for (std::size_t k = 0; k < COLUMNS.size(); ++k)
      shape->SetField(COLUMNS[k].Name, edits[k]);
    ASSERT_EQ(fmttest::ErrorText([&] { layer.SaveData(); }), "");
  }
  {
    auto source = std::make_unique<TGIS_LayerSHP>();
    source->SetPath(dir / "t.shp");
    source->Open();
    ASSERT_EQ(ExportShapefile(*source, dir / "copy.shp"), "");
  }

  // Every value left as it was keeps its text.
  for (const std::string stem : {"t", "copy"}) {
    SCOPED_TRACE(stem);
    const auto texts = StoredTexts(TTempDir::Read(dir / (stem + ".dbf")));
    ASSERT_EQ(texts.size(), rows.size());
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
      EXPECT_EQ(texts[r], rows[r]) << "record " << r + 1;
  }

  // Every value as we read it back: the original within its column's
  // decimals, the edit rounded to what fits.
  for (const std::string stem : {"t", "copy"}) {
    SCOPED_TRACE(stem);
    TGIS_LayerSHP back;
    back.SetPath(dir / (stem + ".shp"));
    back.Open();
    for (std::size_t k = 0; k < COLUMNS.size(); ++k) {
      const TColumn& c = COLUMNS[k];
      SCOPED_TRACE(c.Name);
      const TGIS_FieldInfo* f = back.GetFieldInfo(back.FindField(c.Name));
      ASSERT_NE(f, nullptr);
      // Numbers keep their column's shape; float columns hold at least the
      // 20 characters of their scientific text.
      EXPECT_EQ(f->Width, c.Type == 'N' ? c.Width : std::max(c.Width, 20));
      if (c.Type == 'N') {
        EXPECT_EQ(f->Decimal, c.Decimals);
      }
      for (int uid = 1; uid <= edited; ++uid) {
        const std::string& text = uid == edited ? std::string() : rows[std::size_t(uid - 1)][k];
        const Variant v = back.GetShape(uid)->GetFieldEx(c.Name);
        if (uid < edited && text.empty()) {
          EXPECT_TRUE(VarIsClear(v)) << uid << " " << VarToStr(v);
          continue;
        }
        ASSERT_FALSE(v.IsNull() || v.IsEmpty()) << uid;
        const double expected = uid == edited ? edits[k] : GisStrToFloat(text);
        // An edit gets the decimals that fit beside its integer part.
        const double whole = std::floor(std::log10(std::max(std::fabs(expected), 1.0))) + 1;
        const int fit =
            std::min(c.Type == 'N' ? c.Decimals : 17, c.Width - int(whole) - 2);
        const double tolerance =
            uid == edited ? 0.5 * std::pow(10.0, -std::max(fit, 0)) + std::fabs(expected) * 4e-16
                          : 0.5 * std::pow(10.0, -c.Decimals) + std::fabs(expected) * 4e-16;
        EXPECT_NEAR(v.AsDouble(), expected, tolerance) << uid << " " << text;
      }
    }
  }

  if (!gdal) return;
  // GDAL reads the saved table and the export as it read the table, and
  // their columns as wide as they were.
  const auto after = GdalTables({dir / "t.shp", dir / "copy.shp"});
  const TGdalTable& original = before[dir / "t.shp"];
  ASSERT_EQ(original.Values.size(), rows.size());
  for (const std::string& path : {dir / "t.shp", dir / "copy.shp"}) {
    SCOPED_TRACE(path);
    const auto found = after.find(path);
    ASSERT_NE(found, after.end());
    const TGdalTable& table = found->second;
    ASSERT_EQ(table.Columns.size(), COLUMNS.size());
    for (std::size_t k = 0; k < COLUMNS.size(); ++k) {
      const TColumn& c = COLUMNS[k];
      if (c.Type == 'N') {
        EXPECT_EQ(table.Columns[k], original.Columns[k]);
      }
    }
    ASSERT_EQ(table.Values.size(), rows.size());
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
      for (std::size_t k = 0; k < COLUMNS.size(); ++k) {
        SCOPED_TRACE(COLUMNS[k].Name + " " + rows[r][k]);
        const std::string& theirs = original.Values[r][k];
        const std::string& ours = table.Values[r][k];
        if (theirs == "None" || ours == "None") {
          EXPECT_EQ(ours, theirs);
          continue;
        }
        const double a = GisStrToFloat(theirs), b = GisStrToFloat(ours);
        EXPECT_NEAR(b, a, 0.5 * std::pow(10.0, -COLUMNS[k].Decimals) + std::fabs(a) * 4e-16);
      }
  }
}

namespace dbfnumtest {

/// Per record, GDAL's reading of each column: "None" for a missing value,
/// else repr of the number.
std::vector<std::vector<std::string>> GdalValues(const std::string& path) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys\nfrom osgeo import ogr, gdal\ngdal.PushErrorHandler('CPLQuietErrorHandler')\n"
      "ds = ogr.Open(sys.argv[1])\nl = ds.GetLayer(0)\nn = l.GetLayerDefn().GetFieldCount()\n"
      "for f in l:\n"
      "  print('\\t'.join(repr(f.GetField(i)) if f.IsFieldSetAndNotNull(i) else 'None'"
      " for i in range(n)))\n\" '" +
      path + "'";
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : fmttest::Split(sktest::RunTool(command), '\n'))
    if (!line.empty()) out.push_back(fmttest::Split(line, '\t'));
  return out;
}

} // namespace dbfnumtest

TEST(DbfNumbers, EveryTextAnotherWriterLeavesReadsAsItsNumberAndSavesAsItStands) {
  // Texts other writers leave in number columns (decimals and exponents in
  // integer columns, more decimals than declared, signs, 20-digit values,
  // a number followed by other text, no number at all) in every column shape
  // they fit. Each reads as the number it holds, cut only to an integer
  // column's integer (beyond 64 bits a real), never 0 for a number; a save
  // after an edit of another record writes every one as it stands; an
  // export to a new table writes the number read (NewTablesGetTheNumber...).
  const std::vector<TColumn> columns = {
      {"N5_0", 'N', 5, 0},     {"N10_0", 'N', 10, 0},   {"N20_0", 'N', 20, 0},
      {"N8_3", 'N', 8, 3},     {"N10_2", 'N', 10, 2},   {"N19_11", 'N', 19, 11},
      {"F24_15", 'F', 24, 15}, {"F20_5", 'F', 20, 5},
  };
  const std::vector<std::string> texts = {
      "12.5",    "-0.75",    "1.5E+09", "1.5e9",    "-12.9",   "+5",
      "3.14159", "-3.14159", ".5",      "-.5",      "1.0E-3",  "2.5E+00",
      "7.",      "0.000",    "-0",      "12abc",    "abc",     "-",
      "1712345678901234567",  "-9223372036854775808", "12345678901234567890",
      "-1234567890123456789", "99999999999999999999", "1.5E+19",
  };
  std::vector<std::vector<std::string>> rows;
  for (const std::string& text : texts) {
    std::vector<std::string> row;
    for (const TColumn& c : columns)
      row.push_back(int(text.size()) <= c.Width ? text : "");
    rows.push_back(row);
  }
  rows.push_back(std::vector<std::string>(columns.size(), "1"));
  const int edited = int(rows.size());

  TTempDir dir("dbf-texts");
  WriteNumberShapefile(dir, "t", rows, columns);
  const std::string original = TTempDir::Read(dir / "t.dbf");
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  const auto theirs = gdal ? GdalValues(dir / "t.shp") : std::vector<std::vector<std::string>>();

  // The number at the start of a text, read as C reads it in any locale
  // (a point for decimals); false for none.
  auto number = [](const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto r = std::from_chars(begin, end, value, std::chars_format::general);
    return r.ec == std::errc() && std::isfinite(value) &&
           text.find_first_of("iInN") == std::string::npos;
  };
  {
    TGIS_LayerSHP layer;
    layer.SetPath(dir / "t.shp");
    layer.Open();
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
      for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::string& text = rows[r][k];
        const TColumn& c = columns[k];
        SCOPED_TRACE(c.Name + " " + text);
        const Variant v = layer.GetShape(int(r + 1))->GetFieldEx(c.Name);
        double d = 0;
        if (text.empty() || !number(text, d)) {
          EXPECT_TRUE(VarIsClear(v)) << VarToStr(v); // no number: no value
          continue;
        }
        ASSERT_FALSE(VarIsClear(v));
        if (c.Type == 'N' && c.Decimals == 0) {
          const double whole = std::trunc(d);
          if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0) {
            ASSERT_TRUE(v.VarType() == varInteger || v.VarType() == varInt64) << v.VarType();
            // Exactly, where the text is a whole number.
            Int64 exact = 0;
            EXPECT_EQ(v.AsInt64(), TryStrToInt64(text, exact) ? exact : std::int64_t(whole));
          } else {
            EXPECT_EQ(v.AsDouble(), d); // beyond 64 bits: the real
          }
        } else {
          EXPECT_EQ(v.AsDouble(), d);
        }
        // As GDAL reads it (its reals cut in an integer column), but where
        // GDAL's integers stop at an exponent.
        if (gdal && text.find_first_of("eE") == std::string::npos) {
          const std::string& g = theirs.at(r).at(k);
          ASSERT_NE(g, "None");
          const double their = GisStrToFloat(g);
          const bool integer = c.Type == 'N' && c.Decimals == 0 && std::fabs(their) < 9.2e18;
          EXPECT_EQ(v.AsDouble(), integer ? std::trunc(their) : their);
        }
      }
    layer.GetShape(edited)->MakeEditable()->SetField("N10_0", 2);
    ASSERT_EQ(fmttest::ErrorText([&] { layer.SaveData(); }), "");
  }
  {
    auto source = std::make_unique<TGIS_LayerSHP>();
    source->SetPath(dir / "t.shp");
    source->Open();
    ASSERT_EQ(ExportShapefile(*source, dir / "copy.shp"), "");
  }
  // Byte for byte: the saved table's records, and the export's values.
  const std::size_t header = 32 + 32 * columns.size() + 1;
  std::size_t record = 1;
  for (const TColumn& c : columns)
    record += std::size_t(c.Width);
  const std::string saved = TTempDir::Read(dir / "t.dbf");
  ASSERT_EQ(saved.size(), original.size());
  EXPECT_EQ(saved.substr(header, record * (rows.size() - 1)),
            original.substr(header, record * (rows.size() - 1)));
  const auto copied = StoredTexts(TTempDir::Read(dir / "copy.dbf"));
  ASSERT_EQ(copied.size(), rows.size());
  EXPECT_EQ(StoredTexts(saved).back()[1], "2");
}

TEST(DbfNumbers, AValueThatCannotFitIsRefusedNamingFieldAndValue) {
  // 19 and more integer digits in N(19,11), 21 in N(20,0); 20 digits fit
  // N(20,0).
  const std::vector<TColumn> columns = {{"N19_11", 'N', 19, 11}, {"N20_0", 'N', 20, 0}};
  const struct {
    const char* field;
    double value;
    const char* refusal; // '' where it fits
  } cases[] = {
      {"N19_11", 1.5e19, "N19_11 = 1.5e+19 (wider than 19 characters)"},
      {"N19_11", -12345678.5, ""},
      {"N20_0", 1.5e20, "N20_0 = 1.5e+20 (wider than 20 characters)"},
      {"N20_0", 1.2e19, ""},
      {"N20_0", -9.5e18, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + FloatToShortestStr(c.value));
    TTempDir dir("dbf-refuse");
    WriteNumberShapefile(dir, "t", {{"1", "2"}, {"3", "4"}}, columns);
    const std::string before = TTempDir::Read(dir / "t.dbf");
    TGIS_LayerSHP layer;
    layer.SetPath(dir / "t.shp");
    layer.Open();
    const std::string set =
        fmttest::ErrorText([&] { layer.GetShape(2)->MakeEditable()->SetField(c.field, c.value); });
    const std::string saved = set.empty() ? fmttest::ErrorText([&] { layer.SaveData(); }) : set;
    if (*c.refusal == '\0') {
      EXPECT_EQ(saved, "");
      TGIS_LayerSHP back;
      back.SetPath(dir / "t.shp");
      back.Open();
      EXPECT_EQ(back.GetShape(2)->GetFieldEx(c.field).AsDouble(), c.value);
    } else {
      EXPECT_NE(saved.find(c.refusal), std::string::npos) << saved;
      EXPECT_EQ(TTempDir::Read(dir / "t.dbf"), before); // nothing written
    }
  }
}

TEST(DbfNumbers, TouchedNumbersAreWrittenFromTheirValueAndNewTablesGetTheNumberRead) {
  // Texts of other writers that hold no number, or a number other readers
  // take otherwise, in N columns and in an F column narrower than ours.
  // Saved over itself after an edit of another record, every text stays as
  // it stands (F columns too); a value the user gave (a Null among them) is
  // written from the value; an export to a new table writes the number
  // read, blanks for none, as GDAL then reads it. Opened through the
  // factory, as users open a table.
  const std::vector<TColumn> columns = {
      {"N10_0", 'N', 10, 0}, {"N10_1", 'N', 10, 1}, {"F13_3", 'F', 13, 3}};
  const std::vector<std::string> texts = {"abc",   "-",       "*",       "nan",
                                          "inf",   "1e400",   "1.5E+09", "12abc",
                                          "1,5",   "1.2E+01", "42",      "-7.5"};
  std::vector<std::vector<std::string>> rows;
  for (const std::string& text : texts)
    rows.push_back(std::vector<std::string>(columns.size(), text));
  rows.push_back(std::vector<std::string>(columns.size(), "1"));
  const int last = int(rows.size());
  GisFormatsRegisterLayers();
  auto open = [](const std::string& path) {
    auto made = GisCreateLayer("t", path);
    if (dynamic_cast<TGIS_LayerVector*>(made.get()) == nullptr)
      throw Exception("no vector layer for " + path);
    std::unique_ptr<TGIS_LayerVector> layer(dynamic_cast<TGIS_LayerVector*>(made.release()));
    layer->Open();
    return layer;
  };
  TTempDir dir("dbf-touched");
  WriteNumberShapefile(dir, "t", rows, columns);
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");

  // A new table: the numbers as read, written so other readers take them so.
  {
    auto source = open(dir / "t.shp");
    std::vector<std::vector<Variant>> read;
    for (int r = 1; r <= last; ++r) {
      std::vector<Variant> row;
      for (const TColumn& c : columns)
        row.push_back(source->GetShape(r)->GetFieldEx(c.Name));
      read.push_back(row);
    }
    ASSERT_EQ(ExportShapefile(*source, dir / "copy.shp"), "");
    const auto copied = StoredTexts(TTempDir::Read(dir / "copy.dbf"));
    const auto theirs = gdal ? GdalValues(dir / "copy.shp") : std::vector<std::vector<std::string>>();
    ASSERT_EQ(copied.size(), rows.size());
    for (std::size_t r = 0; r < texts.size(); ++r)
      for (std::size_t k = 0; k < columns.size(); ++k) {
        SCOPED_TRACE(columns[k].Name + " " + texts[r] + " as " + copied[r][k]);
        const Variant& v = read[r][k];
        if (VarIsClear(v)) {
          EXPECT_EQ(copied[r][k], "");
          if (gdal) {
            EXPECT_EQ(theirs.at(r).at(k), "None");
          }
          continue;
        }
        // No other writer's spelling: digits, a sign and a point (an F
        // column's own exponent text aside).
        EXPECT_EQ(copied[r][k].find_first_of(",abcdfinABCDFIN"), std::string::npos);
        if (columns[k].Type == 'N') {
          EXPECT_EQ(copied[r][k].find_first_of("eE"), std::string::npos);
        }
        EXPECT_EQ(GisStrToFloat(copied[r][k]), v.AsDouble());
        if (gdal) {
          EXPECT_EQ(GisStrToFloat(theirs.at(r).at(k)), v.AsDouble());
        }
      }
  }
  // Saved over itself after an edit of another record: every text as it
  // stands (the F column made as wide as our own texts need).
  {
    auto layer = open(dir / "t.shp");
    layer->GetShape(last)->MakeEditable()->SetField("N10_0", 2);
    ASSERT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
  }
  auto saved = StoredTexts(TTempDir::Read(dir / "t.dbf"));
  ASSERT_EQ(saved.size(), rows.size());
  for (std::size_t r = 0; r < texts.size(); ++r)
    for (std::size_t k = 0; k < columns.size(); ++k)
      EXPECT_EQ(saved[r][k], texts[r]) << columns[k].Name;
  EXPECT_EQ(saved.back()[0], "2");
  // Values the user gives are written from the value: a Null clears a text
  // that holds no number, a number replaces it; the rest stays.
  {
    auto layer = open(dir / "t.shp");
    for (int r = 1; r < last; ++r) {
      TGIS_Shape* shape = layer->GetShape(r)->MakeEditable();
      shape->SetField("N10_0", Variant::MakeNull());
      shape->SetField("F13_3", Variant::MakeNull());
      shape->SetField("N10_1", 3);
    }
    ASSERT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
  }
  saved = StoredTexts(TTempDir::Read(dir / "t.dbf"));
  ASSERT_EQ(saved.size(), rows.size());
  const auto theirs = gdal ? GdalValues(dir / "t.shp") : std::vector<std::vector<std::string>>();
  for (std::size_t r = 0; r < texts.size(); ++r) {
    SCOPED_TRACE(texts[r]);
    EXPECT_EQ(saved[r][0], "");
    EXPECT_EQ(saved[r][1], "3.0");
    EXPECT_EQ(saved[r][2], "");
    if (gdal) {
      EXPECT_EQ(theirs.at(r), (std::vector<std::string>{"None", "3.0", "None"}));
    }
  }
}

TEST(DbfNumbers, AValueSetToWhatItsRecordReadsIsLeftAsStored) {
  // Every column shape holding a number in another writer's exponent form,
  // as wide as the column's own digits cannot hold it (1.5E+<width>: one
  // integer digit more than the column has room for). A form that writes
  // every field back leaves each record byte for byte as it was; a value
  // other than the one read is written from the value (refused where it
  // does not fit, as any value), a Null as blanks; other readers read what
  // we read.
  std::vector<std::string> exponents;
  for (const TColumn& c : COLUMNS)
    exponents.push_back("1.5E+" + IntToStr(c.Width));
  const std::vector<std::vector<std::string>> rows = {
      exponents, exponents, exponents, std::vector<std::string>(COLUMNS.size(), "7")};
  GisFormatsRegisterLayers();
  TTempDir dir("dbf-same");
  WriteNumberShapefile(dir, "t", rows);
  auto open = [&] {
    auto made = GisCreateLayer("t", dir / "t.shp");
    std::unique_ptr<TGIS_LayerVector> layer(dynamic_cast<TGIS_LayerVector*>(made.release()));
    if (layer == nullptr) throw Exception("no vector layer");
    layer->Open();
    return layer;
  };
  std::vector<Variant> read;
  {
    auto layer = open();
    for (const TColumn& c : COLUMNS)
      read.push_back(layer->GetShape(1)->GetFieldEx(c.Name));
    // Records 1 and 4: every field written back as read.
    for (const int uid : {1, 4}) {
      TGIS_Shape* shape = layer->GetShape(uid)->MakeEditable();
      for (const TColumn& c : COLUMNS)
        shape->SetField(c.Name, shape->GetFieldEx(c.Name));
    }
    // Record 3: a Null everywhere.
    TGIS_Shape* cleared = layer->GetShape(3)->MakeEditable();
    for (const TColumn& c : COLUMNS)
      cleared->SetField(c.Name, Variant::MakeNull());
    ASSERT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
  }
  // F columns may widen to our own texts; the texts are compared.
  const auto stored = StoredTexts(TTempDir::Read(dir / "t.dbf"));
  ASSERT_EQ(stored.size(), rows.size());
  for (std::size_t k = 0; k < COLUMNS.size(); ++k) {
    SCOPED_TRACE(COLUMNS[k].Name + " " + exponents[k]);
    ASSERT_FALSE(VarIsClear(read[k]));
    const double expected = 1.5 * std::pow(10.0, COLUMNS[k].Width);
    EXPECT_NEAR(read[k].AsDouble(), expected, expected * 1e-15);
    EXPECT_EQ(stored[0][k], exponents[k]);
    EXPECT_EQ(stored[1][k], exponents[k]); // untouched
    EXPECT_EQ(stored[2][k], "");
    EXPECT_EQ(stored[3][k], "7");
  }
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) {
    const auto theirs = GdalValues(dir / "t.shp");
    ASSERT_EQ(theirs.size(), rows.size());
    for (std::size_t k = 0; k < COLUMNS.size(); ++k) {
      SCOPED_TRACE(COLUMNS[k].Name);
      // GDAL's integers stop at an exponent: its reals only.
      if (COLUMNS[k].Decimals > 0) {
        EXPECT_EQ(GisStrToFloat(theirs[0][k]), read[k].AsDouble());
      }
      EXPECT_EQ(theirs[2][k], "None");
    }
  }
  // A value other than the one read: written from the value, or refused
  // with the file left as it was where it cannot fit.
  for (std::size_t k = 0; k < COLUMNS.size(); ++k) {
    SCOPED_TRACE(COLUMNS[k].Name);
    const std::string saved = TTempDir::Read(dir / "t.dbf");
    auto layer = open();
    const double other = read[k].AsDouble() * 2;
    layer->GetShape(2)->MakeEditable()->SetField(COLUMNS[k].Name, other);
    const std::string error = fmttest::ErrorText([&] { layer->SaveData(); });
    layer.reset();
    if (!error.empty()) {
      EXPECT_NE(error.find(COLUMNS[k].Name), std::string::npos) << error;
      EXPECT_EQ(TTempDir::Read(dir / "t.dbf"), saved);
      continue;
    }
    auto back = open();
    EXPECT_EQ(back->GetShape(2)->GetFieldEx(COLUMNS[k].Name).AsDouble(), other);
    EXPECT_NE(StoredTexts(TTempDir::Read(dir / "t.dbf"))[1][k], exponents[k]);
  }
}

TEST(DbfNumbers, AnExportKeepsEveryNumberOursReads) {
  // Untouched numbers stored with more decimals than their column declares
  // (or fewer, or in exponent form), exported through the factory to every
  // writer that keeps fields: each comes back as the number we read from
  // the source, by us and by GDAL.
  const std::vector<TColumn> columns = {
      {"N8_3", 'N', 8, 3}, {"N12_2", 'N', 12, 2}, {"N10_0", 'N', 10, 0}, {"F13_3", 'F', 13, 3}};
  const std::vector<std::string> texts = {"3.14159", "-2.71828", "12.5",   "0.001",
                                          "0.0005",  "1.5E+02",  "-0.125", "7"};
  std::vector<std::vector<std::string>> rows;
  for (const std::string& text : texts)
    rows.push_back(std::vector<std::string>(columns.size(), text));
  GisFormatsRegisterLayers();
  TTempDir dir("dbf-export");
  WriteNumberShapefile(dir, "t", rows, columns);
  auto made = GisCreateLayer("t", dir / "t.shp");
  std::unique_ptr<TGIS_LayerVector> source(dynamic_cast<TGIS_LayerVector*>(made.release()));
  ASSERT_NE(source, nullptr);
  source->Open();
  std::vector<std::vector<double>> read;
  for (int r = 1; r <= int(rows.size()); ++r) {
    std::vector<double> row;
    for (const TColumn& c : columns)
      row.push_back(source->GetShape(r)->GetFieldEx(c.Name).AsDouble());
    read.push_back(row);
  }
  // The same numbers in a layer of another kind (held in memory, its
  // columns of the same shapes): no table's texts to keep.
  TGIS_LayerVector memory;
  memory.Open();
  for (const TColumn& c : columns)
    memory.AddField(c.Name, c.Type == 'F' ? gisFieldTypeFloat : gisFieldTypeNumber, c.Width,
                    c.Decimals);
  for (const auto& row : read) {
    TGIS_Shape* s = memory.CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({1, 1});
    s->Unlock();
    for (std::size_t k = 0; k < columns.size(); ++k)
      s->SetField(columns[k].Name, row[k]);
  }
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  for (const auto& [from, extension] :
       std::vector<std::pair<TGIS_LayerVector*, std::string>>{{source.get(), ".shp"},
                                                              {source.get(), ".mif"},
                                                              {source.get(), ".gml"},
                                                              {source.get(), ".dxf"},
                                                              {&memory, ".shp"},
                                                              {&memory, ".mif"}}) {
    SCOPED_TRACE(extension + (from == &memory ? " from memory" : " from a shapefile"));
    const std::string path =
        dir / ((from == &memory ? "memory" : "copy") + std::string(extension));
    auto out = GisCreateLayer("copy", path);
    auto* writer = dynamic_cast<TGIS_LayerVector*>(out.get());
    ASSERT_NE(writer, nullptr);
    TGIS_LayerVector* const exported = from; // a lambda takes no structured binding
    ASSERT_EQ(fmttest::ErrorText([&] {
                writer->ImportLayer(exported, GisWholeWorldExtent(), gisShapeTypeUnknown, "",
                                    false);
              }),
              "");
    out.reset();
    auto again = GisCreateLayer("back", path);
    auto* back = dynamic_cast<TGIS_LayerVector*>(again.get());
    ASSERT_NE(back, nullptr);
    back->Open();
    std::vector<std::int32_t> uids;
    for (back->MoveFirst(GisWholeWorldExtent()); !back->Eof(); back->MoveNext())
      uids.push_back(back->GetCurrentShape()->Uid());
    ASSERT_EQ(uids.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t k = 0; k < columns.size(); ++k) {
        SCOPED_TRACE(columns[k].Name + " " + texts[r]);
        const Variant v = back->GetShape(uids[r])->GetFieldEx(columns[k].Name);
        ASSERT_FALSE(VarIsClear(v));
        EXPECT_EQ(v.AsDouble(), read[r][k]);
      }
    if (gdal && extension != ".dxf") {
      const auto theirs = GdalValues(path);
      ASSERT_EQ(theirs.size(), rows.size());
      const std::size_t first = theirs[0].size() - columns.size(); // GML's fid first
      for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t k = 0; k < columns.size(); ++k) {
          SCOPED_TRACE(columns[k].Name + " " + texts[r] + " by GDAL");
          EXPECT_EQ(GisStrToFloat(theirs[r][first + k]), read[r][k]);
        }
    }
  }
}

TEST(DbfNumbers, AFloatColumnExportKeepsEveryRealOursReads) {
  // Reals that need all 17 significant digits, exponents of three digits,
  // both signs, subnormals and plain ones, in a float column as a layer
  // gives one (20 characters, as MIF, E00 and a table's narrow float
  // columns read): exported to a new shapefile, each comes back as the very
  // double by us and by GDAL.
  const std::vector<double> reals = {
      1.2345678901234567e-5,  -1.2345678901234567e-5, 9.8765432109876543e-7,
      -9.8765432109876543e-7, 2.2250738585072014e-308, -2.2250738585072014e-308,
      4.9406564584124654e-324, 1.7976931348623157e308, -1.7976931348623157e308,
      6.0221407612345678e23,  1.2345678901234567e100, -1.2345678901234567e-100,
      1.0000000000000002,     0.30000000000000004,    1.0 / 3,
      -2.0 / 3,               123456789.12345679,     -98765.432109876543,
      1e22,                   -1e-300,                3.141592653589793,
      1e15 + 0.3,             -7e-5,                  0.1,
      2.5,                    0,                      299792458.0};
  GisFormatsRegisterLayers();
  TTempDir dir("dbf-float");
  TGIS_LayerVector memory;
  memory.Open();
  memory.AddField("R", gisFieldTypeFloat, 20, 5);
  for (const double d : reals) {
    TGIS_Shape* s = memory.CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({1, 1});
    s->Unlock();
    s->SetField("R", d);
  }
  // The same column read from a MIF pair (its float columns read as 20
  // characters wide).
  const std::string mifPath = dir / "source.mif";
  {
    auto made = GisCreateLayer("source", mifPath);
    auto* mif = dynamic_cast<TGIS_LayerVector*>(made.get());
    ASSERT_NE(mif, nullptr);
    ASSERT_EQ(fmttest::ErrorText([&] {
                mif->ImportLayer(&memory, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
              }),
              "");
  }
  auto madeMif = GisCreateLayer("source", mifPath);
  auto* mif = dynamic_cast<TGIS_LayerVector*>(madeMif.get());
  ASSERT_NE(mif, nullptr);
  mif->Open();
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  for (const auto& [from, name] : std::vector<std::pair<TGIS_LayerVector*, std::string>>{
           {&memory, "memory"}, {mif, "mif"}}) {
    SCOPED_TRACE(name);
    const TGIS_FieldInfo* given = from->GetFieldInfo(from->FindField("R"));
    ASSERT_NE(given, nullptr);
    ASSERT_EQ(given->FieldType, gisFieldTypeFloat);
    ASSERT_LE(given->NewWidth, 20);
    const std::string path = dir / (name + ".shp");
    ASSERT_EQ(ExportShapefile(*from, path), "");
    TGIS_LayerSHP back;
    back.SetPath(path);
    back.Open();
    std::size_t i = 0;
    for (back.MoveFirst(GisWholeWorldExtent()); !back.Eof(); back.MoveNext(), ++i) {
      ASSERT_LT(i, reals.size());
      const Variant v = back.GetCurrentShape()->GetFieldEx("R");
      ASSERT_FALSE(VarIsClear(v)) << i;
      EXPECT_EQ(v.AsDouble(), reals[i]) << FloatToShortestStr(reals[i]);
    }
    EXPECT_EQ(i, reals.size());
    // Every text stands in the column, none cut.
    const auto texts = StoredTexts(TTempDir::Read(ChangeFileExt(path, ".dbf")));
    ASSERT_EQ(texts.size(), reals.size());
    for (std::size_t r = 0; r < reals.size(); ++r)
      EXPECT_EQ(GisStrToFloat(texts[r][0]), reals[r]) << texts[r][0];
    if (gdal) {
      const auto theirs = GdalValues(path);
      ASSERT_EQ(theirs.size(), reals.size());
      for (std::size_t r = 0; r < reals.size(); ++r)
        EXPECT_EQ(GisStrToFloat(theirs[r][0]), reals[r]) << FloatToShortestStr(reals[r]);
    }
  }
}
