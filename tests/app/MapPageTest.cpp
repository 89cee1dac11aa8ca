// The text replacement, the page template's filling and the position script.
#include "app/MapPage.h"

#include "platform/rtl/Format.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct TReplaceCase {
  const char* Name;
  const char* Token;
  const char* Replacement;
  const char* Text;
  const char* Expected;
};

// The table fixes how occurrences are found. An occurrence formed when the text around a removed
// one closes up is replaced as well: "<#<#A>A>" loses its inner "<#A>", leaves "<#A>", and that
// goes too, giving "". A token inside the replacement is left alone, so "x<#WX>" is put in once
// per original occurrence. When token and replacement are equal, the call must still end.
const TReplaceCase kReplaceCases[] = {
    {"equal token and replacement", "<#A>", "<#A>", "x<#A>y", "x<#A>y"},
    {"absent token", "<#A>", "1", "nothing here", "nothing here"},
    {"token twice", "<#A>", "12", "<#A>-<#A>", "12-12"},
    {"formed occurrence, empty replacement", "<#A>", "", "<#<#A>A>", ""},
    {"case-sensitive", "<#a>", "1", "<#A>", "<#A>"},
    {"replacement holding its own token", "<#WX>", "x<#WX>", "<#WX>;<#WX>", "x<#WX>;x<#WX>"},
    {"empty text", "<#A>", "1", "", ""},
};

// Every row expects ReplaceToken to return true, including rows where nothing is replaced. So the
// return value as tested does not report whether the token was found.
TEST(ReplaceToken, Table) {
  for (const TReplaceCase& c : kReplaceCases) {
    // ReplaceToken edits the string it is given, so each row works on its own copy of the text and
    // then compares that copy.
    std::string text = c.Text;
    EXPECT_TRUE(ReplaceToken(c.Token, c.Replacement, text)) << c.Name;
    EXPECT_EQ(text, c.Expected) << c.Name;
  }
}

// Each placeholder appears once, separated by CRLF, so a row's expected page is simply the parts
// joined in this order. MAPSTR takes the layer line, MAPTYPE the type line and MAP the layer's
// variable.
const char* const kTemplate =
    "<#WIDTH>x<#HEIGHT>|<#LON>,<#LAT>@<#ZOOM>\r\n<#MAPSTR>\r\n<#MAPTYPE>\r\nadd(<#MAP>)\r\n";

struct TSourceCase {
  int Index;
  const char* Caption;
  const char* LayerLine;
  const char* TypeLine;
  const char* Map;
  // The zoom written into the page for MapZoom 6 is 5 for the "ve" rows and 6 for the rest. It
  // agrees with PositionScript and with ReportShows, which count "ve" levels from one less.
  const char* PageZoom; // with MapZoom 6
};

// Index is the row's position in MapSourceRows(), and captions are compared letter for letter. The
// three Google rows share one layer line and differ only in their type line; the same holds for
// each of the other two services.
const TSourceCase kSourceCases[] = {
    {0, "Google Normal",
     "var google = new OpenLayers.Layer.Google( \"Google Hybrid\" , {type: G_HYBRID_MAP });",
     "google.type=G_NORMAL_MAP;", "google", "6"},
    {1, "Google Satelite",
     "var google = new OpenLayers.Layer.Google( \"Google Hybrid\" , {type: G_HYBRID_MAP });",
     "google.type=G_SATELLITE_MAP;", "google", "6"},
    {2, "Google Hybrid",
     "var google = new OpenLayers.Layer.Google( \"Google Hybrid\" , {type: G_HYBRID_MAP });",
     "google.type=G_HYBRID_MAP;", "google", "6"},
    {3, "VE Normal", "var ve = new OpenLayers.Layer.VirtualEarth( \"VE\");",
     "ve.type=VEMapStyle.Road;", "ve", "5"},
    {4, "VE Staelite", "var ve = new OpenLayers.Layer.VirtualEarth( \"VE\");",
     "ve.type=VEMapStyle.Aerial;", "ve", "5"},
    {5, "VE Hybrid", "var ve = new OpenLayers.Layer.VirtualEarth( \"VE\");",
     "ve.type=VEMapStyle.Hybrid;", "ve", "5"},
    {6, "Yahoo Normal", "var yahoo = new OpenLayers.Layer.Yahoo( \"Yahoo\");",
     "yahoo.type=YAHOO_MAP_REG;", "yahoo", "6"},
    {7, "Yahoo Satelite", "var yahoo = new OpenLayers.Layer.Yahoo( \"Yahoo\");",
     "yahoo.type=YAHOO_MAP_SAT;", "yahoo", "6"},
    {8, "Yahoo Hybrid", "var yahoo = new OpenLayers.Layer.Yahoo( \"Yahoo\");",
     "yahoo.type=YAHOO_MAP_HYB;", "yahoo", "6"},
};

TEST(FillMapTemplate, EverySourceRow) {
  for (const TSourceCase& c : kSourceCases) {
    // Only Source and MapType come from the row. The layer line, the type line and the map name in
    // the expected page must all follow from those two values.
    const TMapSourceRow& row = MapSourceRows()[c.Index];
    EXPECT_STREQ(row.Caption, c.Caption);
    TMapPageValues values;
    values.Width = 796;
    values.Height = 613;
    // Numbers are written in their shortest form: 46.25 becomes "46.25" and 14 becomes "14", with
    // no trailing zeros.
    values.Lat = 46.25L;
    values.Lon = 14;
    values.MapZoom = 6;
    values.Source = row.Source;
    values.MapType = row.MapType;
    const std::string expected = std::string("796x613|14,46.25@") + c.PageZoom + "\r\n" +
                                 c.LayerLine + "\r\n" + c.TypeLine + "\r\nadd(" + c.Map + ")\r\n";
    EXPECT_EQ(FillMapTemplate(kTemplate, values), expected) << c.Caption;
  }
}

// The global separator is set to ',' first, yet the page uses '.'. Afterwards the setting reads
// '.', not the ',' set here, so FillMapTemplate leaves it at '.'.
TEST(FillMapTemplate, NumbersUseADotWhateverTheSettings) {
  FormatSettings().DecimalSeparator = ',';
  TMapPageValues values;
  values.Lat = 45.5L;
  values.Lon = 8829.155555555555L;
  values.Source = "yahoo";
  values.MapType = "YAHOO_MAP_REG";
  // 8829.155555555555 is written with 15 significant digits, rounded up in the last:
  // "8829.15555555556".
  EXPECT_EQ(FillMapTemplate("<#LAT>;<#LON>", values), "45.5;8829.15555555556");
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
}

// Each occurrence of a placeholder is filled, not just the first, and a page without placeholders
// comes back unchanged. The fields not set here keep the defaults of TMapPageValues.
TEST(FillMapTemplate, MissingAndRepeatedPlaceholders) {
  TMapPageValues values;
  values.Width = 10;
  values.Source = "yahoo";
  values.MapType = "YAHOO_MAP_REG";
  EXPECT_EQ(FillMapTemplate("<p><#WIDTH>/<#WIDTH></p>", values), "<p>10/10</p>");
  EXPECT_EQ(FillMapTemplate("plain page", values), "plain page");
}

TEST(IsUsableMapTemplate, DamagedTemplates) {
  // The usable page has the MAP, LON, LAT and ZOOM placeholders, all ahead of the closing
  // "</HTML>".
  const std::string good = "<html><script>\n<#MAPSTR>\n<#MAPTYPE>\nmap.addLayer(<#MAP>);\n"
                           "map.setCenter(new OpenLayers.LonLat(<#LON>, <#LAT>), <#ZOOM>);\n"
                           "</script></HTML>\n";
  struct TRow {
    const char* Name;
    std::string Text;
    bool Usable;
  };
  // Each damaged row breaks one of those conditions. Cutting at find("</HTML>") + 3 keeps only
  // "</H", so the closing tag is incomplete. Cutting before "<#LAT>" drops LAT, ZOOM and the
  // closing tag. A NUL byte at offset 10 leaves every other byte in place. The last two rows show
  // that order counts as well as presence.
  const TRow rows[] = {
      {"whole", good, true},
      {"empty", "", false},
      {"cut before the page ends", good.substr(0, good.find("</HTML>") + 3), false},
      {"cut inside the position line", good.substr(0, good.find("<#LAT>")), false},
      {"a NUL byte inside", good.substr(0, 10) + std::string(1, '\0') + good.substr(10), false},
      {"no map placeholder", "<#LON><#LAT><#ZOOM></html>", false},
      {"closing tag before the placeholders", "</html><#MAP><#LON><#LAT><#ZOOM>", false},
      {"random bytes", "\x8f\x13<#\xff\x01html>\xc3", false},
  };
  for (const TRow& row : rows)
    EXPECT_EQ(IsUsableMapTemplate(row.Text), row.Usable) << row.Name;
}

// The arguments are latitude, longitude, zoom and service, but the script writes longitude first.
// "ve" lowers the zoom by one, 6 to 5. Negative and fractional values keep their shortest form,
// such as -0.125.
TEST(PositionScript, ServicesAndNumbers) {
  EXPECT_EQ(PositionScript(46, 14, 6, "yahoo"),
            "map.setCenter(new OpenLayers.LonLat(14, 46), 6 );");
  EXPECT_EQ(PositionScript(46, 14, 6, "ve"), "map.setCenter(new OpenLayers.LonLat(14, 46), 5 );");
  EXPECT_EQ(PositionScript(-0.125L, 14.25L, 9, "google"),
            "map.setCenter(new OpenLayers.LonLat(14.25, -0.125), 9 );");
}

// Longitudes are brought into [-180, 180): 200 becomes -160, 180 becomes -180 and -910 + 3 * 360 =
// 170. Latitude is held to plus or minus kFrameLatitude. Zoom is held to 0..22, or 1..23 for "ve".
TEST(KeepOnPage, PositionsBeyondThePageComeOntoIt) {
  struct TCase {
    const char* What;
    const char* Source;
    TPagePosition In;
    TPagePosition Out;
  };
  // The comparisons are exact, so a position already on the page must come back bit for bit.
  // KeepOnPage may not pass such a value through arithmetic that rounds it.
  const Extended inside = 14.123456789012345678L; // unchanged to the last bit
  const TCase cases[] = {
      {"inside", "yahoo", {46.98765432109876L, inside, 6}, {46.98765432109876L, inside, 6}},
      {"east of 180", "yahoo", {46, 200, 6}, {46, -160, 6}},
      {"180 itself", "google", {46, 180, 6}, {46, -180, 6}},
      {"-180 itself", "google", {46, -180, 6}, {46, -180, 6}},
      {"far west", "yahoo", {46, -910, 6}, {46, 170, 6}},
      {"south of the frame", "yahoo", {-91, 14, 6}, {-kFrameLatitude, 14, 6}},
      {"the pole", "yahoo", {90, 14, 6}, {kFrameLatitude, 14, 6}},
      {"past the last level", "yahoo", {46, 14, 27}, {46, 14, 22}},
      {"below level 0", "google", {46, 14, -1}, {46, 14, 0}},
      {"ve counts from 1", "ve", {46, 14, 0}, {46, 14, 1}},
      {"ve's last level", "ve", {46, 14, 24}, {46, 14, 23}},
  };
  for (const TCase& c : cases) {
    const TPagePosition p = KeepOnPage(c.Source, c.In);
    EXPECT_EQ(p.Lat, c.Out.Lat) << c.What;
    EXPECT_EQ(p.Lon, c.Out.Lon) << c.What;
    EXPECT_EQ(p.MapZoom, c.Out.MapZoom) << c.What;
  }
}

} // namespace

namespace {

// The page's answer to the capture's question, read and judged: only an
// answer to this question, with the centre and zoom of the position sent,
// says the page shows it; "-" says the page has no map that can tell.
TEST(ShownReport, AnswersAreReadAndJudged) {
  // 0x1000005 keeps only its low 24 bits, which leaves 5.
  EXPECT_NE(ShownQueryScript(7, 12345, 600).find("(window,document,7,12345,604)"),
            std::string::npos);
  // A mark is kept to its 24 bits.
  EXPECT_NE(ShownQueryScript(7, 0x1000005, 600).find("(window,document,7,5,604)"),
            std::string::npos);
  // The answer writes longitude before latitude, so the matching answers read "14.25 46.5".
  const TPagePosition sent{46.5L, 14.25L, 6};
  struct TCase {
    const char* Answer;
    bool Read;  // an answer at all
    bool Shows; // of question 7, showing `sent` of yahoo
    bool NoMap;
    unsigned Mark;
  };
  // An answer is read when it is the question number and a single space, then either "-" alone or
  // a mark followed by longitude, latitude and an integer zoom, all separated by single spaces.
  // Signs, commas, extra or missing fields, a mark past 16777215 and a question number too large
  // to hold all make it unreadable. A readable answer shows the position only if the question is
  // 7, the zoom matches and each coordinate is close enough. A difference of 1e-12 still counts;
  // one of 1e-7 does not.
  const TCase cases[] = {
      {"", false, false, false, 0},
      {"7", false, false, false, 0},
      {"7 -", true, false, true, 0},          // the page's map cannot tell
      {"7 31", true, false, false, 31},       // the map could not tell now
      {"7 31 14.250000000000 46.500000000000 6", true, true, false, 31},
      {"7 16777215 14.250000000001 46.499999999999 6", true, true, false, 16777215},
      {"7 16777216 14.25 46.5 6", false, false, false, 0}, // beyond a mark's bits
      {"7 31 14.250000100000 46.500000000000 6", true, false, false, 31},
      {"7 31 14.250000000000 46.500000000000 5", true, false, false, 31},
      {"6 31 14.250000000000 46.500000000000 6", true, false, false, 31}, // an earlier question
      {"7 - 14.25 46.5 6", false, false, false, 0},
      {"7 31 14.25 46.5", false, false, false, 0},
      {"7 31 14.25 46.5 6 1", false, false, false, 0},
      {"x 31 14.25 46.5 6", false, false, false, 0},
      {"-7 31 14.25 46.5 6", false, false, false, 0},
      {"7 -31 14.25 46.5 6", false, false, false, 0},
      {"7 31 14,25 46.5 6", false, false, false, 0},
      {"7 31 14.25 46.5 6.5", false, false, false, 0},
      {"7 31  14.25 46.5 6", false, false, false, 0},
      {"99999999999 31 14.25 46.5 6", false, false, false, 0},
  };
  for (const TCase& c : cases) {
    const std::optional<TShownReport> report = ParseShownReport(c.Answer);
    EXPECT_EQ(report.has_value(), c.Read) << c.Answer;
    // ReportShows is called only for an answer that was read; for the others, Shows is false.
    EXPECT_EQ(report && ReportShows(*report, 7, "yahoo", sent), c.Shows) << c.Answer;
    if (!report) continue;
    EXPECT_EQ(report->NoMap, c.NoMap) << c.Answer;
    EXPECT_EQ(report->Mark, c.Mark) << c.Answer;
  }
  // "ve" counts the page's levels from one less.
  const std::optional<TShownReport> ve = ParseShownReport("7 1 14.25 46.5 5");
  ASSERT_TRUE(ve.has_value());
  EXPECT_TRUE(ReportShows(*ve, 7, "ve", sent));
  EXPECT_FALSE(ReportShows(*ve, 7, "yahoo", sent));
}

// The mark read back from a row of pixels: every mark drawn as the page
// draws it is read as itself; a row without one, or a damaged one, is none.
TEST(ShownMark, ReadBackFromItsRow) {
  // Each block is kShownMarkBlock pixels of one colour, with one channel, full or off, per bit.
  // The first two blocks are fixed: red (bits 1), then green with blue (bits 6). Each later block
  // carries three bits of the mark, lowest first. For example, block 2 of mark 77 holds 77 & 7 =
  // 5, which draws red with blue.
  const auto drawn = [](unsigned mark) {
    std::vector<unsigned> row(80, 0xFFFFFF);
    for (int block = 0; block < kShownMarkBlocks; ++block) {
      const unsigned bits = block == 0 ? 1 : block == 1 ? 6 : (mark >> (3 * (block - 2))) & 7;
      const unsigned rgb = (bits & 1 ? 0xFF0000u : 0) | (bits & 2 ? 0xFF00u : 0) | (bits & 4 ? 0xFFu : 0);
      for (int x = 0; x < kShownMarkBlock; ++x)
        row[std::size_t(kShownMarkLeft + block * kShownMarkBlock + x)] = rgb;
    }
    return row;
  };
  const auto read = [](const std::vector<unsigned>& row) {
    // The reader asks for one column at a time. A column outside the row answers nullopt, so a row
    // cut short appears to the reader as missing pixels.
    return ReadShownMark([&](int column) -> std::optional<unsigned> {
      if (column < 0 || column >= int(row.size())) return std::nullopt;
      return row[std::size_t(column)];
    });
  };
  // The fixed seed makes the 200 marks the same on every run. The first three marks, 0, 1 and the
  // full mask, cover both ends of the range.
  std::mt19937 random(93);
  for (int i = 0; i < 200; ++i) {
    const unsigned mark = i < 3 ? std::vector<unsigned>{0, 1, kShownMarkMask}[std::size_t(i)]
                                : unsigned(random()) & kShownMarkMask;
    EXPECT_EQ(read(drawn(mark)), std::optional<unsigned>(mark)) << mark;
  }
  // Colours a little off (a smoothed picture) are still read.
  std::vector<unsigned> soft = drawn(0xA5A5A5);
  // Each channel is remapped to 0xF0 where it was on and to 0x10 where it was off. The reader
  // therefore has to judge channels as on or off rather than match exact values.
  for (unsigned& p : soft)
    p = ((p >> 16 & 0xFF) ? 0xF00000 : 0x100000) | ((p >> 8 & 0xFF) ? 0xF000 : 0x1000) |
        ((p & 0xFF) ? 0xF0 : 0x10);
  EXPECT_EQ(read(soft), std::optional<unsigned>(0xA5A5A5));
  // No mark: white, black, the page's map colours; a damaged start, a
  // middling colour, a block of two colours, a row cut short.
  EXPECT_EQ(read(std::vector<unsigned>(80, 0xFFFFFF)), std::nullopt);
  EXPECT_EQ(read(std::vector<unsigned>(80, 0)), std::nullopt);
  EXPECT_EQ(read(std::vector<unsigned>(80, 0x18F828)), std::nullopt);
  std::vector<unsigned> damaged = drawn(77);
  // Two pixels of the red start block are given the second block's colour, so the start is no
  // longer whole.
  damaged[std::size_t(kShownMarkLeft + 1)] = damaged[std::size_t(kShownMarkLeft + 2)] = 0x00FFFF;
  EXPECT_EQ(read(damaged), std::nullopt);
  damaged = drawn(77);
  // One grey pixel, 0x808080, in a data block is neither on nor off in any channel.
  damaged[std::size_t(kShownMarkLeft + 5 * kShownMarkBlock + 1)] = 0x808080;
  EXPECT_EQ(read(damaged), std::nullopt);
  damaged = drawn(77);
  // Flipping the red channel of one pixel leaves that block in two colours.
  damaged[std::size_t(kShownMarkLeft + 6 * kShownMarkBlock + 2)] ^= 0xFF0000;
  EXPECT_EQ(read(damaged), std::nullopt);
  damaged = drawn(77);
  // The row now ends after eight blocks, so the reader runs out of columns before the mark ends.
  damaged.resize(std::size_t(kShownMarkLeft + 8 * kShownMarkBlock));
  EXPECT_EQ(read(damaged), std::nullopt);
}

} // namespace
