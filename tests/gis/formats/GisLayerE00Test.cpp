// E00: the logical lines of the compressed form (against e00conv's packing),
// and the layer's arcs, polygons, label points and INFO values against GDAL's
// AVCE00 driver on files a helper writes (and on avcexport's own layout).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisMappedFiles.h"
#include "gis/core/GisResource.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerE00.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "tests/gis/formats/ErrorText.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"

namespace e00test {

using sktest::TTempDir;

/// The logical lines of a compressed stream (no header line), or the error
/// text.
std::string DecodeAll(const TTempDir& dir, const std::string& stream,
                      std::vector<std::string>& lines) {
  // The stream goes to the same file on every call, so each call overwrites the previous case's
  // text; the reader works on a mapped stream over that path.
  const std::string path = dir / "decode.e00";
  dir.Write("decode.e00", stream);
  lines.clear();
  try {
    TGIS_MappedStream s(path, false);
    TGIS_E00LineReader reader(s, path);
    // The compressed form is switched on directly because the stream carries no header line from
    // which the reader could learn it.
    reader.SetCompressed(true);
    while (!reader.Eof()) {
      reader.ReadLogicalLine();
      // A read that reaches the end and yields an empty line is not kept, so a stream that ends in
      // a line break adds no trailing empty line; a non-empty last line without an end is still
      // kept.
      if (reader.Eof() && reader.CurrentLine().empty()) break;
      lines.push_back(reader.CurrentLine());
    }
  } catch (const EGIS_Exception& e) {
    // On an error the caller gets the exception text; `lines` may then hold the lines read so far,
    // and the tests only look at them when no error is expected.
    return e.what();
  }
  // An empty result means every line decoded.
  return "";
}

std::string Fixed(double v, int width) {
  // "%14.7E" / "%21.14E" as export files write them: a two-digit exponent.
  const int digits = width == 14 ? 8 : 15; // significant digits
  std::string t = Format("%.*e", {digits, v}, GisDotFormatSettings());
  // Both letter cases are looked for, so the split works whichever exponent letter Format writes.
  const std::size_t e = t.find_first_of("eE");
  std::string mantissa = t.substr(0, e), exponent = t.substr(e + 1);
  // The exponent sign is kept apart so that its digits can be normalised: an exponent "-5" becomes
  // "-05", and "+003" loses one leading zero to become "+03".
  const char sign = exponent[0] == '-' ? '-' : '+';
  if (exponent[0] == '-' || exponent[0] == '+') exponent.erase(0, 1);
  while (exponent.size() > 2 && exponent[0] == '0')
    exponent.erase(0, 1);
  while (exponent.size() < 2)
    exponent.insert(0, "0");
  t = mantissa + "E" + sign + exponent;
  // Blanks pad the text on the left up to `width`; a longer text is kept whole, because max(0,
  // ...) turns a negative pad into no pad.
  return std::string(std::size_t(std::max(0, width - int(t.size()))), ' ') + t;
}

std::string Int(std::int64_t v, int width) {
  // The value is right-aligned in `width` columns; a wider value is not cut.
  return Format("%*d", {width, v});
}

// One INFO item: Width is the stored size, which is summed into the record size and advances each
// item's start position; OutWidth and Decimals are the display format; Type is the code written
// unchanged into the item line.
struct TInfoItem {
  std::string Name;
  int Width, OutWidth, Decimals, Type;
};

/// Writes a plain export file of one coverage: arcs, label points, polygons
/// (PAL entries: arc, node, polygon) and INFO tables.
class TE00Writer {
public:
  // The text starts with the EXP header line. Precision 2 selects the narrow number layout; any
  // other value takes the wide layout through W(), though only 3 changes where lines break.
  TE00Writer(std::string cover, int precision) : cover_(std::move(cover)), p_(precision) {
    text_ = "EXP  0 /DATA/" + cover_ + ".E00\n";
  }
  // W() gives the column width of one coordinate: 14 at precision 2 and 21 otherwise.
  int W() const { return p_ == 2 ? 14 : 21; }

  // Arcs are numbered from 1. Arc n's header holds n three times, then n + 1, 1, 2 and its point
  // count.
  void Arcs(const std::vector<std::vector<TGIS_Point>>& arcs) {
    text_ += "ARC  " + IntToStr(p_) + "\n";
    int n = 0;
    for (const auto& a : arcs) {
      ++n;
      text_ += Int(n, 10) + Int(n, 10) + Int(n, 10) + Int(n + 1, 10) + Int(1, 10) + Int(2, 10) +
               Int(std::int64_t(a.size()), 10) + "\n";
      for (std::size_t i = 0; i < a.size(); ++i) {
        text_ += Fixed(a[i].X, W()) + Fixed(a[i].Y, W());
        // At precision 3 each point has its own line. At precision 2 two points share a line, with
        // a break after the last point: three points give lines {0,1} and {2}.
        if (p_ == 3 || i % 2 == 1 || i + 1 == a.size()) text_ += "\n";
      }
    }
    // A record of -1 and six zeros closes the ARC section.
    text_ += Int(-1, 10) + Int(0, 10) + Int(0, 10) + Int(0, 10) + Int(0, 10) + Int(0, 10) +
             Int(0, 10) + "\n";
  }

  // Each label gets a header holding its number twice and its point. The point is then written
  // twice more, on one line at precision 2 and on two lines at precision 3.
  void Labels(const std::vector<TGIS_Point>& points) {
    text_ += "LAB  " + IntToStr(p_) + "\n";
    int n = 0;
    for (const TGIS_Point& p : points) {
      ++n;
      const std::string xy = Fixed(p.X, W()) + Fixed(p.Y, W());
      // Label numbers start at 2 for the first label.
      text_ += Int(n + 1, 10) + Int(n + 1, 10) + xy + "\n";
      text_ += p_ == 2 ? xy + xy + "\n" : xy + "\n" + xy + "\n";
    }
    // The closing record is -1, 0 and a zero point at the section's coordinate width.
    text_ += Int(-1, 10) + Int(0, 10) + Fixed(0, W()) + Fixed(0, W()) + "\n";
  }

  // Each polygon starts with its entry count and the box (0,0)-(10,10); at precision 3 the two box
  // corners are on separate lines. Then each entry is written as an arc number followed by two
  // zeros, two entries to a line. In the tests a negative number walks that arc backward, and 0
  // starts a new ring.
  void Polygons(const std::vector<std::vector<std::int64_t>>& polygons) {
    text_ += "PAL  " + IntToStr(p_) + "\n";
    for (const auto& arcs : polygons) {
      // The box is the same for every polygon, whatever arcs it uses.
      text_ += Int(std::int64_t(arcs.size()), 10) + Fixed(0, W()) + Fixed(0, W());
      text_ += p_ == 3 ? "\n" : "";
      text_ += Fixed(10, W()) + Fixed(10, W()) + "\n";
      for (std::size_t i = 0; i < arcs.size(); ++i) {
        text_ += Int(arcs[i], 10) + Int(0, 10) + Int(0, 10);
        if (i % 2 == 1 || i + 1 == arcs.size()) text_ += "\n";
      }
    }
    text_ += Int(-1, 10) + Int(0, 10) + Int(0, 10) + Int(0, 10) + Int(0, 10) + Int(0, 10) +
             Int(0, 10) + "\n";
  }

  /// `records`: each record's texts, one per item, at their text widths.
  void Table(const std::string& kind, const std::vector<TInfoItem>& items,
             const std::vector<std::vector<std::string>>& records) {
    // The IFO header is written only before the first table; inInfo_ also makes Text() add EOI.
    if (!inInfo_) text_ += "IFO  2\n";
    inInfo_ = true;
    // The record size is the sum of the stored widths. For the AAT of SquareCoverage that is 60,
    // which gives the header text "XX  11  11  60         4" that the damaged-file test edits.
    int size = 0;
    for (const auto& i : items)
      size += i.Width;
    std::string name = cover_ + kind;
    // The table name is padded or cut to 32 columns, so the counts after it start at a fixed
    // column.
    name.resize(32, ' ');
    text_ += name + "XX" + Int(std::int64_t(items.size()), 4) + Int(std::int64_t(items.size()), 4) +
             Int(size, 4) + Int(std::int64_t(records.size()), 10) + "\n";
    // `at` is the 1-based start column of each item in a stored record, and `k` numbers the items
    // from 1. In the AAT, FNODE# starts at 1, TNODE# at 5 and LENGTH at 17.
    int at = 1, k = 0;
    for (const auto& i : items) {
      std::string n = i.Name;
      n.resize(16, ' ');
      text_ += n + Int(i.Width, 3) + "-1" + Int(at, 5) + "-1" + Int(i.OutWidth, 4) +
               Int(i.Decimals, 2) + Int(i.Type, 3) + "-1  -1  -1-1" + Int(++k, 20) + "-\n";
      at += i.Width;
    }
    // A record's text is the items' texts joined together, and these texts may be wider than the
    // stored widths (11 columns for a 4-byte integer). An AAT record of SquareCoverage is 128
    // characters, so it takes a line of 80 and a line of 48, and the first line ends right after
    // NAME.
    for (const auto& r : records) {
      std::string line;
      for (const auto& v : r)
        line += v;
      // Records are cut into lines of 80 characters.
      for (std::size_t i = 0; i < line.size(); i += 80)
        text_ += line.substr(i, 80) + "\n";
    }
  }

  // Text() changes no state, so it returns the same text each time it is called.
  std::string Text() { return text_ + (inInfo_ ? "EOI\n" : "") + "EOS\n"; }

private:
  std::string cover_;
  int p_;
  std::string text_;
  bool inInfo_ = false;
};

/// A square of two arcs with a line inside it, two polygons (the universe
/// and the square), and one label point.
std::string SquareCoverage(int precision, bool withTables) {
  // The coordinates include fractions such as 0.1, 3.3 and 1e-3, and a large value, 123456.789.
  // Their decimal text must parse to the same bits that GDAL reads.
  TE00Writer w("SQUARE", precision);
  w.Arcs({{{0, 0}, {10, 0}, {10, 10}},
          {{10, 10}, {0.1, 10}, {0, 0}},
          {{2, 2}, {3.3, 3}, {4.25, 2}, {1e-3, 123456.789}},
          {{20, 20}, {30, 20}, {30, 30}, {20, 20}}});
  w.Labels({{5, 5}, {25, 22}});
  // There are three PAL entries: arcs 1 and 2, then a new ring with arc 4; arcs 2 and 1 backward;
  // and arc 4 alone. The layer shows two polygons because the first entry is the universe.
  w.Polygons({{1, 2, 0, 4}, {-2, -1}, {4}});
  if (withTables) {
    // GDAL takes the first four items for the node and polygon numbers.
    const std::vector<TInfoItem> aat = {
        {"FNODE#", 4, 5, -1, 50}, {"TNODE#", 4, 5, -1, 50}, {"LPOLY#", 4, 5, -1, 50},
        {"RPOLY#", 4, 5, -1, 50}, {"LENGTH", 8, 18, 5, 60}, {"NAME", 12, 12, -1, 20},
        {"CODE", 6, 6, -1, 30},   {"SHORT#", 2, 5, -1, 50}, {"RATE", 4, 12, 3, 60},
        {"WHEN", 8, 8, -1, 10},   {"FLOATV", 4, 14, -1, 40}};
    // In each AAT record the four node and polygon items are 11-column integers and LENGTH is n *
    // 2.5. For n = 1, CODE is "   100", SHORT# is 1, RATE is 0.125 and FLOATV is 1.25, the values
    // the GDAL test checks.
    auto rec = [&](int n, const std::string& name, const std::string& when) {
      std::string nm = name;
      nm.resize(12, ' ');
      return std::vector<std::string>{
          Int(n, 11),      Int(n + 1, 11), Int(1, 11),         Int(2, 11), Fixed(n * 2.5, 24), nm,
          Int(n * 100, 6), Int(n, 6),      Fixed(n / 8.0, 14), when,       Fixed(n * 1.25, 14)};
    };
    // The records cover a normal date, the all-zero date, a blank date with an empty name, and a
    // name with an inner blank.
    w.Table(".AAT", aat,
            {rec(1, "first", "20031231"), rec(2, "zweite", "00000000"), rec(3, "", "        "),
             rec(4, "vier vier", "19991102")});
    // The PAT record size is 16, but each record's text is 33 characters, so it stays on one line.
    const std::vector<TInfoItem> pat = {
        {"AREA", 4, 12, 3, 60}, {"SQUARE#", 4, 5, -1, 50}, {"LABEL", 8, 8, -1, 20}};
    auto prec = [&](double a, int n, const std::string& l) {
      std::string t = l;
      t.resize(8, ' ');
      return std::vector<std::string>{Fixed(a, 14), Int(n, 11), t};
    };
    // The first row belongs to the universe polygon; the layer tests expect the polygons to show
    // only the second and third rows.
    w.Table(".PAT", pat,
            {prec(-100, 1, "universe"), prec(100, 2, "square"), prec(100, 3, "other")});
  }
  return w.Text();
}

// Part 0 leaves the choice of shapes to the layer: polygons when PAL is present, arcs when only
// arcs and labels are.
std::unique_ptr<TGIS_LayerE00> OpenE00(const std::string& path, std::uint8_t part = 0) {
  auto layer = std::make_unique<TGIS_LayerE00>(part);
  layer->SetPath(path);
  // Open throws on a damaged file; the error tests catch this through ErrorText.
  layer->Open();
  return layer;
}

// The shoelace sum is taken over the part's consecutive points without joining the last point to
// the first, so it is the full area only for closed rings. The ring (0,0)(4,0)(4,4)(0,4)(0,0)
// gives (0 + 16 + 16 + 0) / 2 = 16. The sign follows the orientation, so callers take fabs.
double RingArea(TGIS_Shape& s, int part) {
  double a = 0;
  for (int i = 0; i + 1 < s.GetPartSize(part); ++i) {
    const TGIS_Point p = s.GetPoint(part, i), q = s.GetPoint(part, i + 1);
    a += p.X * q.Y - q.X * p.Y;
  }
  return a / 2;
}

TEST(E00Lines, CompressedFormsDecode) {
  TTempDir dir("e00-lines");
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> lines; // empty with an error
    bool fails;
  };
  // Each stream is decoded with no header line. A failing case is checked only for the code "0090"
  // in its message, never for its lines.
  const std::vector<Case> cases = {
      {"number with point", "~$-CY ~}", {"123.456 "}, false},
      {"exponent and dropped pad", "~^-CYg5 ~}", {"1.234567E+02 "}, false},
      {"blank run", "~ %~}", {"     "}, false},
      {"tilde", "~~~}", {"~"}, false},
      {"plain text ends a line", "A~}B~}", {"A", "B"}, false},
      {"pair escape", "~!}$ ~}", {"95 "}, false},
      {"dash escape", "~-~}", {"-"}, false},
      {"number ends the line", "~!-~}", {"12"}, false},
      {"line ends across physical lines", "AB\nC~\n}D~}", {"ABC", "D"}, false},
      {"control characters skipped", std::string("A\tB\r\n\x01~}", 8), {"AB"}, false},
      {"cut at the end keeps the text", "ABC", {"ABC"}, false},
      // The end of a number removes only what the number appended.
      {"drop without digits", "AB~N ~}", {}, true},
      {"exponent without two digits", "AB~0 ~}", {}, true},
      {"exponent of one pair", "AB~0- ~}", {"ABE+12 "}, false},
      {"odd digits dropped", "AB~N- ~}", {"AB1 "}, false},
      {"pair beyond 99", "~!\xE9 ~}", {}, true},
      {"nothing after the tilde", "~{~}", {}, true},
      {"a line of blank runs without end",
       [] {
         // The loop builds 2000 copies of a three-character piece, 6000 characters with no line
         // end, and decoding must fail on it.
         std::string t;
         for (int i = 0; i < 2000; ++i)
           t += "~ ~";
         return t;
       }(),
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    const std::string error = DecodeAll(dir, c.stream, lines);
    if (c.fails) {
      // The code is searched for anywhere in the message, not just at its start.
      EXPECT_NE(error.find("0090"), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(lines, c.lines);
    }
  }
}

TEST(E00Lines, TakeCharsRunsOnAndDashedIntegers) {
  TTempDir dir("e00-take");
  // The first logical line holds only four characters, so taking ten must run on into the next
  // physical line.
  dir.Write("t.e00", "abcd\n0123456789\nXY\n");
  TGIS_MappedStream s(dir / "t.e00", false);
  TGIS_E00LineReader reader(s, dir / "t.e00");
  reader.ReadLogicalLine();
  // The take joins "abcd" with the first six digits of the next line, leaving "6789" unread.
  EXPECT_EQ(reader.TakeChars(10), "abcd012345");
  // Discarding drops the rest of the digit line, so the next take starts at "XY".
  reader.DiscardLine();
  // Asking for five characters when only two remain before the end gives just the two.
  EXPECT_EQ(reader.TakeChars(5), "XY");
  EXPECT_TRUE(reader.Eof());
  // All three physical lines were read.
  EXPECT_EQ(reader.LineCounter(), 3);

  // Only the digits before a dash count, and a text with no dash is read whole; "-1" has no digits
  // before its dash and throws.
  EXPECT_EQ(E00IntBeforeDash("14-1"), 14);
  EXPECT_EQ(E00IntBeforeDash("2"), 2);
  EXPECT_THROW(E00IntBeforeDash("-1"), EConvertError);
}

TEST(E00Lines, PackedFilesDecodeToThePlainLinesAtEveryWidth) {
  SK_REQUIRE_TOOL("e00conv", "e00compr");
  TTempDir dir("e00-packed");
  const std::string plain = SquareCoverage(3, true) + SquareCoverage(2, true).substr(0);
  dir.Write("plain.e00", SquareCoverage(3, true));
  // The plain precision-3 text, split at line breaks, is the expected line list; its first element
  // is the header.
  const std::vector<std::string> expected = fmttest::Split(SquareCoverage(3, true), '\n');
  for (const char* level : {"PARTIAL", "FULL"}) {
    SCOPED_TRACE(level);
    // e00conv packs the plain file at each compression level in turn, and overwrites packed.e00
    // each time.
    sktest::RunTool("e00conv '" + (dir / "plain.e00") + "' '" + (dir / "packed.e00") + "' " +
                    level + " >/dev/null");
    const std::string packed = TTempDir::Read(dir / "packed.e00");
    // A packed file must start with the header that marks compression with 1.
    ASSERT_EQ(packed.rfind("EXP  1 ", 0), 0u);
    // The packed stream without its header line, re-cut at every width.
    std::string stream;
    // Joining the physical lines removes the packer's own line cuts, so the re-cut below can put a
    // break anywhere, even inside an escape.
    for (const std::string& l : fmttest::Split(packed.substr(packed.find('\n') + 1), '\n'))
      stream += l;
    for (std::size_t width = 1; width <= 80; ++width) {
      std::string cut;
      for (std::size_t i = 0; i < stream.size(); i += width)
        cut += stream.substr(i, width) + "\n";
      std::vector<std::string> lines;
      ASSERT_EQ(DecodeAll(dir, cut, lines), "") << width;
      // DecodeAll returns no header line, so the expected header is put first to line up the
      // indexes; the comparison below starts after it.
      lines.insert(lines.begin(), expected[0]);
      // The plain text ends with a line break: its last split piece is empty.
      std::vector<std::string> want(expected.begin(), expected.end() - 1);
      ASSERT_EQ(lines.size(), want.size()) << width;
      for (std::size_t i = 1; i < want.size(); ++i)
        ASSERT_EQ(TrimRight(lines[i]), TrimRight(want[i])) << "width " << width << " line " << i;
    }
    // The layer reads the packed file as it reads the plain one.
    for (std::uint8_t part : {gisShapeTypeArc, gisShapeTypePolygon, gisShapeTypePoint}) {
      auto a = OpenE00(dir / "plain.e00", part), b = OpenE00(dir / "packed.e00", part);
      ASSERT_EQ(a->ShapeCount(), b->ShapeCount());
      for (int i = 0; i < a->ShapeCount(); ++i) {
        TGIS_Shape *x = a->ShapeAt(i), *y = b->ShapeAt(i);
        ASSERT_EQ(x->GetNumPoints(), y->GetNumPoints());
        // Only part 0's points are compared, and fields are compared as text.
        for (int k = 0; k < x->GetPartSize(0); ++k) {
          EXPECT_EQ(x->GetPoint(0, k).X, y->GetPoint(0, k).X);
          EXPECT_EQ(x->GetPoint(0, k).Y, y->GetPoint(0, k).Y);
        }
        for (int f = 0; f < a->FieldCount(); ++f) {
          const std::string n = a->GetFieldInfo(f)->NewName;
          EXPECT_EQ(VarToStr(x->GetField(n)), VarToStr(y->GetField(n))) << n;
        }
      }
    }
  }
}

TEST(E00Layer, ArcsPolygonsAndLabelsMatchGdal) {
  TTempDir dir("e00-gdal");
  for (int precision : {2, 3}) {
    SCOPED_TRACE(precision);
    const std::string path = dir / ("square" + IntToStr(precision) + ".e00");
    dir.Write("square" + IntToStr(precision) + ".e00", SquareCoverage(precision, true));

    auto arcs = OpenE00(path);
    // PAL is there: a part-less open shows polygons.
    EXPECT_EQ(arcs->Part(), gisShapeTypePolygon);
    arcs = OpenE00(path, gisShapeTypeArc);
    EXPECT_EQ(arcs->CoverageName(), "SQUARE");
    EXPECT_EQ(arcs->InfoText(), "Arcinfo Export Format (E00) ARC");
    ASSERT_EQ(arcs->ShapeCount(), 4);
    // All 11 AAT items become fields, including the four node and polygon items.
    ASSERT_EQ(arcs->FieldCount(), 11);
    TGIS_Shape* a1 = arcs->ShapeAt(0);
    EXPECT_EQ(a1->GetField("NAME").AsString(), "first");
    // CODE has type 30 but is read as the number 100, the value its text "   100" holds.
    EXPECT_EQ(a1->GetField("CODE").AsDouble(), 100);
    EXPECT_EQ(a1->GetField("SHORT#").AsDouble(), 1);
    EXPECT_NEAR(a1->GetField("RATE").AsDouble(), 0.125, 1e-12);
    EXPECT_NEAR(a1->GetField("FLOATV").AsDouble(), 1.25, 1e-12);
    Word y, m, d;
    DecodeDate(a1->GetField("WHEN").AsDateTime(), y, m, d);
    EXPECT_EQ(Format("%d-%d-%d", {int(y), int(m), int(d)}), "2003-12-31");
    for (int k : {1, 2}) {
      // The placeholder date and a blank one are 1800-01-01.
      DecodeDate(arcs->ShapeAt(k)->GetField("WHEN").AsDateTime(), y, m, d);
      // Record 2 carries "00000000" and record 3 a blank date; both read as 1800-01-01.
      EXPECT_EQ(Format("%d-%d-%d", {int(y), int(m), int(d)}), "1800-1-1");
    }
    EXPECT_EQ(VarToStr(arcs->ShapeAt(2)->GetField("NAME")), "");
    EXPECT_EQ(arcs->ShapeAt(3)->GetField("NAME").AsString(), "vier vier");

    auto polygons = OpenE00(path + "", gisShapeTypePolygon);
    EXPECT_EQ(polygons->InfoText(), "Arcinfo Export Format (E00) .PAT");
    ASSERT_EQ(polygons->ShapeCount(), 2);
    // The universe polygon's record is replaced by the next one.
    EXPECT_EQ(polygons->ShapeAt(0)->GetField("LABEL").AsString(), "square");
    EXPECT_EQ(polygons->ShapeAt(1)->GetField("LABEL").AsString(), "other");

    auto labels = OpenE00(path, gisShapeTypePoint);
    EXPECT_EQ(labels->InfoText(), "Arcinfo Export Format (E00) LAB");
    ASSERT_EQ(labels->ShapeCount(), 2);
    // The second label keeps (25,22) exactly.
    EXPECT_EQ(labels->ShapeAt(1)->GetPoint(0, 0).X, 25);
    EXPECT_EQ(labels->ShapeAt(1)->GetPoint(0, 0).Y, 22);

    // Without GDAL's Python bindings, this precision's checks stop here and the loop moves on.
    if (!sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) continue;
    auto dump = [&](const std::string& layer) {
      return sktest::RunTool("/usr/bin/python3 " + fmttest::DataFile("e00/dump_e00_layer.py") +
                             " '" + path + "' " + layer);
    };
    // Arcs: vertices bit-equal; GDAL's columns: UserId, then the table's items
    // after its own four node and polygon columns.
    int compared = 0;
    // Each dump line starts with "id|x,y x,y ..."; the id selects our shape, and the coordinates
    // are compared as bit patterns, not as rounded numbers.
    for (const std::string& line : fmttest::Split(dump("ARC"), '\n')) {
      if (line.empty()) continue;
      const auto cols = fmttest::Split(line, '\t');
      const auto geometry = fmttest::Split(cols[0], '|');
      TGIS_Shape* s = arcs->GetShape(StrToInt(geometry[0]));
      ASSERT_NE(s, nullptr);
      const auto xy = fmttest::Split(geometry[1], ' ');
      ASSERT_EQ(s->GetNumPoints(), int(xy.size()));
      for (int k = 0; k < s->GetNumPoints(); ++k) {
        const auto v = fmttest::Split(xy[std::size_t(k)], ',');
        EXPECT_EQ(fmttest::BitsOf(s->GetPoint(0, k).X), fmttest::HexBits(v[0]));
        EXPECT_EQ(fmttest::BitsOf(s->GetPoint(0, k).Y), fmttest::HexBits(v[1]));
      }
      // The columns are: 0 geometry, 1 UserId, 2 to 5 GDAL's node and polygon columns, then LENGTH
      // at 6, NAME at 7, CODE at 8, SHORT# at 9 and RATE at 10.
      EXPECT_NEAR(s->GetField("LENGTH").AsDouble(), StrToFloat(cols[6]), 1e-9) << line;
      // GDAL prints "<null>" for the empty name, which matches our empty text.
      EXPECT_EQ(VarToStr(s->GetField("NAME")), cols[7] == "<null>" ? "" : cols[7]);
      EXPECT_NEAR(s->GetField("RATE").AsDouble(), StrToFloat(cols[10]), 1e-9);
      EXPECT_NEAR(s->GetField("CODE").AsDouble(), StrToFloat(cols[8]), 1e-9);
      ++compared;
    }
    EXPECT_EQ(compared, 4);
    // Polygons: GDAL's feature k + 1 is our shape k; ring areas agree (we
    // keep shared end points twice and close by walking back, which adds no
    // area).
    compared = 0;
    // In the PAL dump, column 1 holds the ring areas separated by ';', and the last column holds
    // LABEL.
    for (const std::string& line : fmttest::Split(dump("PAL"), '\n')) {
      if (line.empty()) continue;
      const auto cols = fmttest::Split(line, '\t');
      const int fid = int(StrToInt(fmttest::Split(cols[0], '|')[0]));
      // GDAL's feature k + 1 is our shape k.
      TGIS_Shape* s = polygons->GetShape(fid - 1);
      ASSERT_NE(s, nullptr) << line;
      double ours = 0, theirs = 0;
      for (int p = 0; p < s->GetNumParts(); ++p)
        ours += std::fabs(RingArea(*s, p));
      for (const std::string& a : fmttest::Split(cols[1], ';'))
        theirs += std::fabs(StrToFloat(a));
      EXPECT_NEAR(ours, theirs, 1e-9) << line;
      EXPECT_EQ(s->GetField("LABEL").AsString(), cols[cols.size() - 1]);
      ++compared;
    }
    EXPECT_EQ(compared, 2);
    compared = 0;
    for (const std::string& line : fmttest::Split(dump("LAB"), '\n')) {
      if (line.empty()) continue;
      const auto geometry = fmttest::Split(fmttest::Split(line, '\t')[0], '|');
      const auto v = fmttest::Split(geometry[1], ',');
      // Labels are compared in order: the n-th dump line against shape n.
      TGIS_Shape* s = labels->ShapeAt(compared++);
      EXPECT_EQ(fmttest::BitsOf(s->GetPoint(0, 0).X), fmttest::HexBits(v[0]));
      EXPECT_EQ(fmttest::BitsOf(s->GetPoint(0, 0).Y), fmttest::HexBits(v[1]));
    }
    EXPECT_EQ(compared, 2);
  }
}

TEST(E00Layer, NumbersKeepTheWidthAndDecimalsInfoShowsThemWith) {
  // A 4-byte float shown as 12.3 and a character number shown as 8.2: the
  // fields take those, not the bytes that store them, so a shapefile holds
  // every value with every decimal.
  TTempDir dir("e00-widths");
  // The PAT's second row is the one shown; the first row belongs to the universe polygon, which is
  // dropped.
  TE00Writer w("WIDE", 2);
  w.Arcs({{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}});
  w.Labels({{5, 5}});
  w.Polygons({{1, 2}, {-2, -1}});
  const std::vector<TInfoItem> pat = {{"AREA", 4, 12, 3, 60},
                                      {"PERIMETER", 8, 18, 5, 60},
                                      {"COST", 8, 8, 2, 30},
                                      {"WIDE#", 4, 5, -1, 50},
                                      {"RATE", 6, 9, 3, 30}};
  // Each record's text is 63 characters, one line. COST and RATE are character numbers of widths 8
  // and 6, with their own decimal text.
  w.Table(".PAT", pat,
          {{Fixed(-100, 14), Fixed(-40, 24), "   -1.00", Int(1, 11), "-1.000"},
           {Fixed(80025.5, 14), Fixed(1234567.125, 24), "  123.45", Int(2, 11), "12.345"}});
  dir.Write("wide.e00", w.Text());
  auto polygons = OpenE00(dir / "wide.e00", gisShapeTypePolygon);
  ASSERT_EQ(polygons->ShapeCount(), 1);
  const struct {
    const char* field;
    int width, decimals;
    double value;
  } rows[] = {
      {"AREA", 12, 3, 80025.5},
      {"PERIMETER", 18, 5, 1234567.125},
      {"COST", 8, 2, 123.45},
      {"WIDE#", 11, 0, 2},
      // shown wider than it is stored: the field takes the width it is shown with
      {"RATE", 9, 3, 12.345},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.field);
    const TGIS_FieldInfo* f = polygons->GetFieldInfo(polygons->FindField(row.field));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->NewWidth, row.width);
    EXPECT_EQ(f->NewDecimal, row.decimals);
  }
  // The polygons are exported to a shapefile and read back, so the value check runs through the
  // field widths the layer chose.
  TGIS_LayerSHP out;
  out.SetPath(dir / "wide.shp");
  out.ImportLayer(polygons.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  TGIS_LayerSHP back;
  back.SetPath(dir / "wide.shp");
  back.Open();
  // The single polygon is read back as shape 1.
  TGIS_Shape* s = back.GetShape(1);
  ASSERT_NE(s, nullptr);
  // The table's names: "WIDE#" is "WIDE_" there.
  for (std::size_t k = 0; k < std::size(rows); ++k)
    EXPECT_DOUBLE_EQ(s->GetField(back.GetFieldInfo(int(k))->NewName).AsDouble(), rows[k].value)
        << rows[k].field;
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) {
    const std::string csv = sktest::RunTool("ogr2ogr -f CSV /vsistdout/ '" + (dir / "wide.shp") +
                                            "' 2>/dev/null");
    // ogr2ogr writes each value with its field's decimals, so the text shows the widths as well as
    // the values.
    EXPECT_NE(csv.find("\n80025.500,1234567.12500,123.45,"), std::string::npos) << csv;
  }
}

TEST(E00Layer, RingsAreJoinedFromArcsAndClosedByWalkingBack) {
  TTempDir dir("e00-rings");
  TE00Writer w("RINGS", 2);
  // Arc 1 ends and arc 2 ends at the node (4,0); arc 3 stands alone.
  w.Arcs({{{0, 0}, {4, 0}}, {{0, 4}, {4, 0}}, {{7, 7}, {8, 8}, {9, 7}}});
  // Entries 1, -2, 0, 3: arc 1 forward then arc 2 backward, then arc 3.
  w.Polygons({{1}, {1, -2, 0, 3}});
  dir.Write("r.e00", w.Text());
  // The first PAL entry is the universe, so one shape remains, with two rings split by the 0
  // entry.
  auto layer = OpenE00(dir / "r.e00", gisShapeTypePolygon);
  ASSERT_EQ(layer->ShapeCount(), 1);
  TGIS_Shape* s = layer->ShapeAt(0);
  ASSERT_EQ(s->GetNumParts(), 2);
  auto part = [&](int p) {
    std::string t;
    for (int i = 0; i < s->GetPartSize(p); ++i)
      t += Format("(%g %g)", {s->GetPoint(p, i).X, s->GetPoint(p, i).Y});
    return t;
  };
  // The first ring ends at (0,4), not at its start: its points are walked
  // back. The node (4,0) where arc 2 meets arc 1 is one vertex.
  EXPECT_EQ(part(0), "(0 0)(4 0)(0 4)(0 4)(4 0)(0 0)");
  // Arc 3 alone is open too, so its three points are followed by the same three in reverse.
  EXPECT_EQ(part(1), "(7 7)(8 8)(9 7)(9 7)(8 8)(7 7)");
}

// Rings joined from arcs in either direction: each node where one arc
// meets the next is one vertex of the ring, as GDAL reads it.
TEST(E00Layer, ArcJunctionsAreOneVertexOfTheRing) {
  struct TCase {
    const char* Name;
    std::vector<std::vector<TGIS_Point>> Arcs;
    std::vector<std::int64_t> Entries; // of the polygon after the universe
    const char* Ring;
    // Where Gdal is false, only our ring text is checked.
    bool Gdal = true; // GDAL builds the ring (its nodes here follow the arcs' order)
  };
  const TCase cases[] = {
      {"four arcs forward", {{{0, 0}, {4, 0}}, {{4, 0}, {4, 4}}, {{4, 4}, {0, 4}}, {{0, 4}, {0, 0}}},
       {1, 2, 3, 4}, "(0 0)(4 0)(4 4)(0 4)(0 0)"},
      {"arcs backward", {{{0, 4}, {0, 0}}, {{4, 4}, {0, 4}}, {{4, 0}, {4, 4}}, {{0, 0}, {4, 0}}},
       {-1, -2, -3, -4}, "(0 0)(0 4)(4 4)(4 0)(0 0)", false},
      {"mixed, several vertices", {{{0, 0}, {2, -1}, {4, 0}}, {{0, 4}, {3, 3}, {4, 0}}, {{0, 4}, {0, 0}}},
       {1, -2, 3}, "(0 0)(2 -1)(4 0)(3 3)(0 4)(0 0)"},
      {"two arcs", {{{0, 0}, {5, 0}, {5, 5}}, {{5, 5}, {0, 5}, {0, 0}}}, {1, 2},
       "(0 0)(5 0)(5 5)(0 5)(0 0)"},
      {"one closed arc", {{{0, 0}, {3, 0}, {3, 3}, {0, 0}}}, {1}, "(0 0)(3 0)(3 3)(0 0)"},
  };
  TTempDir dir("e00-junctions");
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TE00Writer w("JOIN", 2);
    w.Arcs(c.Arcs);
    // The universe entry {1} comes first, so the case's entries make the one shape.
    w.Polygons({{1}, c.Entries});
    dir.Write("j.e00", w.Text());
    auto layer = OpenE00(dir / "j.e00", gisShapeTypePolygon);
    ASSERT_EQ(layer->ShapeCount(), 1);
    TGIS_Shape* s = layer->ShapeAt(0);
    // None of the cases has a 0 entry, so each must give a single part.
    ASSERT_EQ(s->GetNumParts(), 1);
    std::string ring;
    for (int i = 0; i < s->GetPartSize(0); ++i)
      ring += Format("(%g %g)", {s->GetPoint(0, i).X, s->GetPoint(0, i).Y});
    EXPECT_EQ(ring, c.Ring);
    if (gdal && c.Gdal) {
      const auto theirs = fmttest::GdalRings(dir / "j.e00");
      ASSERT_EQ(theirs.size(), 1u);
      EXPECT_EQ(theirs[0].Vertices, s->GetNumPoints());
      // The areas are compared exactly, since both sides sum the same vertices.
      EXPECT_EQ(theirs[0].Area, s->GetArea());
    }
  }
}

TEST(E00Layer, ARingThroughANodeTwiceKeepsBothLoops) {
  // Two arcs, each a loop from the node (0,0) back to it: one ring of two
  // triangles of 50. GDAL cuts it into two rings at the node.
  TTempDir dir("e00-eight");
  // (written out as GDAL reads it: both arcs from node 1 to node 1)
  dir.Write("e.e00",
            "EXP  0 /DATA/EIGHT.E00\nARC  2\n"
            "         1         1         1         1         1         2         4\n"
            " 0.0000000E+00 0.0000000E+00 1.0000000E+01 0.0000000E+00\n"
            " 0.0000000E+00 1.0000000E+01 0.0000000E+00 0.0000000E+00\n"
            "         2         2         1         1         1         2         4\n"
            " 0.0000000E+00 0.0000000E+00-1.0000000E+01 0.0000000E+00\n"
            " 0.0000000E+00-1.0000000E+01 0.0000000E+00 0.0000000E+00\n"
            "        -1         0         0         0         0         0         0\nPAL  2\n"
            "         2-1.0000000E+01-1.0000000E+01 1.0000000E+01 1.0000000E+01\n"
            "        -1         1         2        -2         1         2\n"
            "         2-1.0000000E+01-1.0000000E+01 1.0000000E+01 1.0000000E+01\n"
            "         1         1         1         2         1         1\n"
            "        -1         0         0         0         0         0         0\nEOS\n");
  // Both arcs start and end at (0,0), and the second PAL entry walks arc 1 forward and arc 2
  // backward.
  auto layer = OpenE00(dir / "e.e00", gisShapeTypePolygon);
  ASSERT_EQ(layer->ShapeCount(), 1);
  TGIS_Shape* s = layer->ShapeAt(0);
  // Each loop is a right triangle with legs of 10, area 50, and the two loops together make 100.
  EXPECT_EQ(s->GetArea(), 100);
  // (0,0) (10,0) (0,10) (0,0) (-10,0) (0,-10) (0,0): the node between the
  // loops once.
  EXPECT_EQ(s->GetNumPoints(), 7);
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) {
    const auto gdal = fmttest::GdalRings(dir / "e.e00");
    ASSERT_EQ(gdal.size(), 1u);
    EXPECT_EQ(gdal[0].Area, s->GetArea());
    // GDAL's two rings each close at the node: one vertex more.
    EXPECT_EQ(gdal[0].Vertices, s->GetNumPoints() + 1);
  }
}

TEST(E00Layer, RealWritersLayoutReadsAsTheHelpersFile) {
  // Both avcimport and avcexport are needed.
  SK_REQUIRE_TOOL("avcimport", "avce00");
  SK_REQUIRE_TOOL("avcexport", "avce00");
  for (int precision : {2, 3}) {
    SCOPED_TRACE(precision);
    TTempDir dir("e00-avc");
    dir.Write("square.e00", SquareCoverage(precision, true));
    // The helper's file is imported into a coverage and exported again, so out.e00 has avcexport's
    // own layout.
    sktest::RunTool("cd '" + dir.Path() +
                    "' && avcimport square.e00 square && avcexport square out.e00");
    const std::string out = TTempDir::Read(dir / "out.e00");
    // The round-tripped file must still be uncompressed, "EXP  0".
    ASSERT_EQ(out.rfind("EXP  0 ", 0), 0u) << out.substr(0, 200);
    for (std::uint8_t part : {gisShapeTypeArc, gisShapeTypePolygon, gisShapeTypePoint}) {
      SCOPED_TRACE(int(part));
      // Each part is opened from both files and compared point by point across all parts.
      auto a = OpenE00(dir / "square.e00", part), b = OpenE00(dir / "out.e00", part);
      ASSERT_EQ(a->ShapeCount(), b->ShapeCount());
      for (int i = 0; i < a->ShapeCount(); ++i) {
        TGIS_Shape *x = a->ShapeAt(i), *y = b->ShapeAt(i);
        ASSERT_EQ(x->GetNumPoints(), y->GetNumPoints());
        for (int p = 0; p < x->GetNumParts(); ++p)
          for (int k = 0; k < x->GetPartSize(p); ++k) {
            EXPECT_EQ(x->GetPoint(p, k).X, y->GetPoint(p, k).X);
            EXPECT_EQ(x->GetPoint(p, k).Y, y->GetPoint(p, k).Y);
          }
      }
    }
    // The writer cuts the trailing blanks of every record line.
    ASSERT_NE(out.find("E+00first\n"), std::string::npos);
    auto arcs = OpenE00(dir / "out.e00", gisShapeTypeArc);
    EXPECT_EQ(arcs->CoverageName(), "SQUARE");
    // These fields are compared as text against a fresh open of the helper's file in each pass;
    // FLOATV is not in the list.
    for (int i = 0; i < 4; ++i)
      for (const char* name : {"LENGTH", "NAME", "CODE", "SHORT#", "RATE", "WHEN"})
        EXPECT_EQ(
            VarToStr(arcs->ShapeAt(i)->GetField(name)),
            VarToStr(OpenE00(dir / "square.e00", gisShapeTypeArc)->ShapeAt(i)->GetField(name)))
            << i << " " << name;
    EXPECT_EQ(arcs->ShapeAt(3)->GetField("NAME").AsString(), "vier vier");
    if (precision == 3) {
      // Double precision: the polygons' end line carries no box.
      const std::size_t pal = out.find("PAL  3\n");
      ASSERT_NE(pal, std::string::npos);
      EXPECT_NE(
          out.find("\n        -1         0         0         0         0         0         0\n",
                   pal),
          std::string::npos);
    }
  }
}

TEST(E00Layer, DamagedFilesGiveClearErrors) {
  TTempDir dir("e00-errors");
  const std::string good = SquareCoverage(2, true);
  // A missing `from` fails the expectation but still goes on to the replace.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    const std::size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  TE00Writer palFirst("PF", 2);
  // Polygons are written before arcs, and opening the polygon part must give error 0090.
  palFirst.Polygons({{1}, {1}});
  palFirst.Arcs({{{0, 0}, {1, 1}}});
  TE00Writer labOnly("LO", 2);
  // A file with only labels has no arcs, so the arc part gives 0091.
  labOnly.Labels({{1, 1}});
  // An INFO table promising 2^31 records ends at the end of the file.
  std::string endless = good;
  const std::string aatHeader = "XX  11  11  60         4";
  // Only the AAT's record count changes; this case opens the polygon part and expects no error at
  // all.
  endless.replace(endless.find(aatHeader), aatHeader.size(), "XX  11  11  60 2147483647");
  struct Case {
    const char* name;
    std::string text;
    std::uint8_t part;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"second token 2", "EXP  2 /DATA/X.E00\nEOS\n", 0, "0090"},
      {"two tokens", "EXP  0\nEOS\n", 0, "0090"},
      {"no sections", "EXP  0 /DATA/X.E00\nEOS\n", 0, "0091"},
      {"part without shapes", labOnly.Text(), gisShapeTypeArc, "0091"},
      {"polygons before arcs", palFirst.Text(), gisShapeTypePolygon, "0090"},
      {"arc number beyond the arcs",
       replaced("        -2         0         0        -1",
                "        -2         0         0        -9"),
       gisShapeTypePolygon, "0090"},
      {"bad precision", replaced("ARC  2", "ARC  7"), gisShapeTypeArc, "0090"},
      {"bad coordinate", replaced(" 1.0000000E+01 0.0000000E+00", " 1.0000000E+01 x.0000000E+00"),
       gisShapeTypeArc, "0090"},
      {"unknown item type", replaced("-1 20-1", "-1 70-1"), gisShapeTypeArc, "0090"},
      {"endless dropped table", endless, gisShapeTypePolygon, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("bad.e00", c.text);
    // ErrorText gives the message of what the open threw, or an empty text when nothing was
    // thrown.
    const std::string error = fmttest::ErrorText([&] { OpenE00(dir / "bad.e00", c.part); });
    if (c.message.empty())
      EXPECT_EQ(error, "");
    else
      EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
  // The error names the file and the logical line.
  const std::string entry = "        -2         0         0        -1";
  const std::string bad = replaced(entry, "        -2         0         0        -9");
  // Counting the line breaks before "-9" and adding one gives the line number. The file is plain,
  // so its logical lines are its physical lines.
  const int line = 1 + int(std::count(bad.begin(), bad.begin() + long(bad.find("-9")), '\n'));
  dir.Write("bad.e00", bad);
  EXPECT_NE(fmttest::ErrorText([&] {
              OpenE00(dir / "bad.e00", gisShapeTypePolygon);
            }).find("as line " + IntToStr(line)),
            std::string::npos);
}

TEST(E00Layer, FactoryRowChoosesThePartFromThePath) {
  // Registration adds the "e" row that GisCreateLayer uses below.
  GisFormatsRegisterLayers();
  TTempDir dir("e00-factory");
  // Tables are left out because only the part choice is checked.
  dir.Write("square.e00", SquareCoverage(2, false));
  struct Case {
    const char* suffix;
    std::uint8_t part;
  } cases[] = {{"", gisShapeTypePolygon},
               {"?arc", gisShapeTypeArc},
               {"?PAL", gisShapeTypePolygon},
               {"?Lab", gisShapeTypePoint}};
  for (const Case& c : cases) {
    auto layer = GisCreateLayer("e", dir / ("square.e00" + std::string(c.suffix)));
    auto* e00 = dynamic_cast<TGIS_LayerE00*>(layer.get());
    ASSERT_NE(e00, nullptr) << c.suffix;
    e00->Open();
    EXPECT_EQ(e00->Part(), c.part) << c.suffix;
    // Opening must not mark the layer as modified.
    EXPECT_FALSE(e00->IsModified());
  }
  // Only arcs and labels: a part-less open shows the arcs.
  TE00Writer w("AL", 2);
  w.Arcs({{{0, 0}, {1, 1}, {2, 0}}});
  w.Labels({{1, 1}});
  dir.Write("al.e00", w.Text());
  // Without PAL, a part-less open shows the arcs.
  auto layer = OpenE00(dir / "al.e00");
  EXPECT_EQ(layer->Part(), gisShapeTypeArc);
  // Three points in single precision: two on the first line, one on the next.
  EXPECT_EQ(layer->ShapeAt(0)->GetNumPoints(), 3);
  // The third point is the one written alone on the second coordinate line.
  EXPECT_EQ(layer->ShapeAt(0)->GetPoint(0, 2).X, 2);
}

TEST(E00Layer, TablesFoundByTheirCoveragePrefixAndLabelsJoinedByPolygon) {
  // export.e00: coverage LANDUSE exported under another name, with BND and
  // TIC tables before its AAT and PAT, and labels not in polygon order.
  // points.e00: its labels and PAT alone (a point coverage: rows in order).
  struct TCase {
    const char* File;
    std::uint8_t Part;
    const char* Section;           // GDAL's layer
    std::vector<std::string> Uses; // USE (or LANDUSE-ID) per shape
    const char* Field;
  };
  const TCase cases[] = {
      {"e00/export.e00", gisShapeTypeArc, "ARC", {"11", "12", "13"}, "LANDUSE-ID"},
      {"e00/export.e00", gisShapeTypePolygon, "PAL", {"forest", "water"}, "USE"},
      {"e00/export.e00", gisShapeTypePoint, "LAB", {"water", "forest"}, "USE"},
      {"e00/points.e00", gisShapeTypePoint, "LAB", {"none", "forest"}, "USE"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " " + c.Section);
    auto layer = OpenE00(fmttest::DataFile(c.File), c.Part);
    EXPECT_EQ(layer->CoverageName(), "LANDUSE");
    ASSERT_EQ(layer->ShapeCount(), int(c.Uses.size()));
    for (int k = 0; k < layer->ShapeCount(); ++k)
      EXPECT_EQ(VarToStr(layer->ShapeAt(k)->GetField(c.Field)), c.Uses[std::size_t(k)]) << k;
    if (!sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) continue;
    // GDAL's values, by field name, of every field both have.
    const auto lines = fmttest::Split(
        sktest::RunTool("/usr/bin/python3 " + fmttest::DataFile("e00/dump_e00_layer.py") + " '" +
                        fmttest::DataFile(c.File) + "' " + c.Section + " --header"),
        '\n');
    ASSERT_FALSE(lines.empty());
    const auto names = fmttest::Split(lines[0], '\t');
    // The polygon dump has an area column before the values, which shifts them one column to the
    // right.
    const std::size_t firstValue = c.Part == gisShapeTypePolygon ? 2 : 1; // after the areas
    int compared = 0;
    for (std::size_t l = 1; l < lines.size(); ++l) {
      if (lines[l].empty()) continue;
      const auto cols = fmttest::Split(lines[l], '\t');
      TGIS_Shape* s = layer->ShapeAt(compared++);
      ASSERT_NE(s, nullptr) << lines[l];
      for (std::size_t n = 1; n < names.size(); ++n) {
        // Fields that only GDAL has are skipped.
        if (layer->FindField(names[n]) < 0) continue;
        const std::string theirs = cols[n - 1 + firstValue];
        const Variant ours = s->GetField(names[n]);
        // An empty value of ours must match GDAL's "<null>" or an empty column.
        if (ours.IsNull() || ours.IsEmpty() || VarToStr(ours) == "") {
          EXPECT_TRUE(theirs == "<null>" || theirs.empty()) << names[n] << " " << theirs;
        } else if (names[n] == "USE") {
          EXPECT_EQ(VarToStr(ours), theirs) << names[n];
        } else {
          EXPECT_NEAR(ours.AsDouble(), StrToFloat(theirs), 1e-9) << names[n];
        }
      }
    }
    // Every shape must have had a GDAL line.
    EXPECT_EQ(compared, layer->ShapeCount());
  }
}

TEST(E00Layer, SamplesInTheDataFolder) {
  auto good = OpenE00(fmttest::DataFile("e00/square.e00"), gisShapeTypeArc);
  EXPECT_EQ(good->ShapeCount(), 3);
  EXPECT_EQ(good->ShapeAt(2)->GetField("TEST-ID").AsDouble(), 12);
  auto packed = OpenE00(fmttest::DataFile("e00/square-packed.e00"), gisShapeTypePolygon);
  ASSERT_EQ(packed->ShapeCount(), 1);
  // The packed sample decodes to a single closed ring of five points.
  EXPECT_EQ(packed->ShapeAt(0)->GetNumPoints(), 5); // GDAL: (10 10,0 10,0 0,10 0,10 10)
  EXPECT_EQ(
      fmttest::ErrorText([] { OpenE00(fmttest::DataFile("e00/damaged.e00")); }).rfind("0090", 0),
      0u);
}

} // namespace e00test
