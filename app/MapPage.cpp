/*
 * Builds the map page and reads back what it shows. FillMapTemplate fills the HTML template with
 * the map's size, position, zoom and the chosen source's OpenLayers layer. PageZoom,
 * FirstPageZoom, LastPageZoom and KeepOnPage keep positions and zooms within the levels the page
 * draws. ShownQueryScript makes the page answer where its map is and draw a coloured mark below
 * the captured area. ParseShownReport reads that answer, ReadShownMark decodes the mark from a
 * picture's pixels, and ReportShows compares the answer with the position sent.
 */
#include "app/MapPage.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// An unknown source gives an empty script, so <#MAPSTR> is simply removed from the page.
const char* LayerScript(const std::string& source) {
  if (source == "google")
    return "var google = new OpenLayers.Layer.Google( \"Google Hybrid\" , {type: G_HYBRID_MAP });";
  if (source == "yahoo") return "var yahoo = new OpenLayers.Layer.Yahoo( \"Yahoo\");";
  if (source == "ve") return "var ve = new OpenLayers.Layer.VirtualEarth( \"VE\");";
  return "";
}

// The search resumes after the inserted text, so a token inside the replacement is never met
// again. For token "ab" and replacement "xaby" in "ab", the next search starts at 4, past the new
// "ab".
void ReplaceInOnePass(const std::string& token, const std::string& replacement, std::string& text) {
  for (std::size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + replacement.size()))
    text.replace(at, token.size(), replacement);
}

} // namespace

bool ReplaceToken(const std::string& token, const std::string& replacement, std::string& text) {
  // An empty token would be found at every position without end; a token equal to its replacement
  // would change nothing.
  if (token == replacement || token.empty()) return true;
  if (replacement.find(token) != std::string::npos) {
    ReplaceInOnePass(token, replacement, text);
    return true;
  }
  // Searching again from the start catches tokens formed by a join. Replacing "<#A>" by "" in
  // "<<#A>#A>" leaves "<#A>", which this loop then removes too.
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token))
    text.replace(at, token.size(), replacement);
  return true;
}

const std::array<TMapSourceRow, 9>& MapSourceRows() {
  // Static, so the rows are built once and the returned reference stays valid. Their order is the
  // picker's item order.
  static const std::array<TMapSourceRow, 9> rows{{
      {"Google Normal", "google", "G_NORMAL_MAP"},
      {"Google Satelite", "google", "G_SATELLITE_MAP"},
      {"Google Hybrid", "google", "G_HYBRID_MAP"},
      {"VE Normal", "ve", "VEMapStyle.Road"},
      {"VE Staelite", "ve", "VEMapStyle.Aerial"},
      {"VE Hybrid", "ve", "VEMapStyle.Hybrid"},
      {"Yahoo Normal", "yahoo", "YAHOO_MAP_REG"},
      {"Yahoo Satelite", "yahoo", "YAHOO_MAP_SAT"},
      {"Yahoo Hybrid", "yahoo", "YAHOO_MAP_HYB"},
  }};
  return rows;
}

int PageZoom(const std::string& source, int mapZoom) {
  // For example, map zoom 10 is page level 9 for "ve" and 10 for the others.
  return source == "ve" ? mapZoom - 1 : mapZoom;
}

int FirstPageZoom(const std::string& source) {
  return source == "ve" ? 1 : 0;
}

int LastPageZoom(const std::string& source) {
  // This gives map zooms 1 to 23 for "ve" and 0 to 22 for the others.
  return FirstPageZoom(source) + 22;
}

TPagePosition KeepOnPage(const std::string& source, TPagePosition p) {
  // Non-finite values become 0, so fmod and clamp below get numbers.
  if (!std::isfinite(p.Lon)) p.Lon = 0;
  if (!std::isfinite(p.Lat)) p.Lat = 0;
  // Only longitudes outside the range are changed, so one inside keeps every bit. For 190,
  // fmod(370, 360) is 10, and subtracting 180 gives -170. For -190, fmod gives -10, adding 360
  // gives 350, and the result is 170. For 180, the result is -180.
  if (p.Lon < -180 || p.Lon >= 180) {
    p.Lon = std::fmod(p.Lon + 180, 360.0L);
    if (p.Lon < 0) p.Lon += 360;
    p.Lon -= 180;
  }
  p.Lat = std::clamp(p.Lat, -kFrameLatitude, kFrameLatitude);
  p.MapZoom = std::clamp(p.MapZoom, FirstPageZoom(source), LastPageZoom(source));
  return p;
}

std::string GeneralNumber(Extended value) {
  FormatSettings().DecimalSeparator = '.';
  return FloatToStr(value);
}

bool IsUsableMapTemplate(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;
  std::size_t last = 0;
  // The four placeholders must all occur. last holds the latest of their first positions, so
  // "</html>" must come after all of them. Lower-casing lets "</HTML>" count.
  for (const char* token : {"<#MAP>", "<#LON>", "<#LAT>", "<#ZOOM>"}) {
    const std::size_t at = text.find(token);
    if (at == std::string::npos) return false;
    last = std::max(last, at);
  }
  return LowerCase(text).find("</html>", last) != std::string::npos;
}

std::string FillMapTemplate(std::string text, const TMapPageValues& values) {
  ReplaceToken("<#WIDTH>", IntToStr(values.Width), text);
  ReplaceToken("<#HEIGHT>", IntToStr(values.Height), text);
  ReplaceToken("<#LON>", GeneralNumber(values.Lon), text);
  ReplaceToken("<#LAT>", GeneralNumber(values.Lat), text);
  ReplaceToken("<#ZOOM>", IntToStr(PageZoom(values.Source, values.MapZoom)), text);
  const std::string mapType = values.Source + ".type=" + values.MapType + ";";
  // <#MAPSTR> is filled before <#MAP> and <#MAPTYPE>, whose order depends on the source.
  ReplaceToken("<#MAPSTR>", LayerScript(values.Source), text);
  if (values.Source == "google") {
    ReplaceToken("<#MAPTYPE>", mapType, text);
    ReplaceToken("<#MAP>", values.Source, text);
  } else {
    ReplaceToken("<#MAP>", values.Source, text);
    ReplaceToken("<#MAPTYPE>", mapType, text);
  }
  return text;
}

std::string PositionScript(Extended lat, Extended lon, int mapZoom, const std::string& source) {
  return "map.setCenter(new OpenLayers.LonLat(" + GeneralNumber(lon) + ", " + GeneralNumber(lat) +
         "), " + IntToStr(PageZoom(source, mapZoom)) + " );";
}

int ShownMarkRow(int captureHeight) {
  // For a capture 600 rows high, the mark covers rows 604 to 611 and is read on row 608.
  return captureHeight + kShownMarkBelow + kShownMarkHeight / 2;
}

std::optional<unsigned> ReadShownMark(
    const std::function<std::optional<unsigned>(int column)>& rgbAt) {
  unsigned mark = 0;
  for (int block = 0; block < kShownMarkBlocks; ++block) {
    // The block's two middle columns, away from its edges.
    unsigned bits = 0;
    for (int at = 1; at <= 2; ++at) {
      // Block b's columns are kShownMarkLeft + 4b + 1 and + 2: columns 9 and 10 for the red block,
      // 17 and 18 for the first bit block.
      const std::optional<unsigned> rgb = rgbAt(kShownMarkLeft + block * kShownMarkBlock + at);
      if (!rgb) return std::nullopt;
      unsigned pixel = 0;
      for (int channel = 0; channel < 3; ++channel) {
        const unsigned v = (*rgb >> (16 - 8 * channel)) & 0xFF;
        // A channel must be below 64 (off) or at least 192 (on). A middling value means a blended
        // or covered block, not a mark.
        if (v >= 64 && v < 192) return std::nullopt;
        // Red sets bit 0, green bit 1 and blue bit 2, so red gives 1 and cyan gives 6.
        if (v >= 192) pixel |= 1u << channel;
      }
      // The two columns of a block must agree; on the first column bits is still 0, so nothing is
      // compared.
      if (at == 2 && pixel != bits) return std::nullopt;
      bits = pixel;
    }
    if (block == 0 && bits != 1) return std::nullopt; // red
    if (block == 1 && bits != 6) return std::nullopt; // cyan
    // Blocks 2 to 9 give the 24 bits lowest first: mark 5 makes block 2 magenta (red and blue) and
    // the rest black.
    if (block >= 2) mark |= bits << (3 * (block - 2));
  }
  return mark;
}

std::string ShownQueryScript(unsigned serial, unsigned mark, int captureHeight) {
  // The map is read and the mark drawn in one turn of the page: the next
  // frame the page makes holds both. A page still loading answers nothing
  // yet; one whose map cannot tell where it is says so and draws nothing.
  return "(function(w,d,n,k,t){var r=String(n),m;"
         "if(d.readyState!=='complete')return '';"
         "try{m=map;}catch(e){}"
         "if(!m||typeof m.getCenter!=='function'||typeof m.getZoom!=='function')return r+' -';"
         "var p='';try{var c=m.getCenter(),z=m.getZoom();"
         "if(c&&isFinite(c.lon)&&isFinite(c.lat)&&isFinite(z))"
         "p=' '+c.lon.toFixed(12)+' '+c.lat.toFixed(12)+' '+Math.round(z);}catch(e){}"
         "var e=d.getElementById('skShownMark'),i,b;"
         "if(!e){e=d.createElement('div');e.id='skShownMark';"
         "e.style.cssText='position:fixed;margin:0;padding:0;border:0;"
         "z-index:2147483647;pointer-events:none;left:" + IntToStr(kShownMarkLeft) +
         "px;width:" + IntToStr(kShownMarkBlock * kShownMarkBlocks) +
         "px;height:" + IntToStr(kShownMarkHeight) + "px';"
         "for(i=0;i<" + IntToStr(kShownMarkBlocks) + ";++i){b=d.createElement('div');"
         "b.style.cssText='position:absolute;margin:0;padding:0;border:0;top:0;height:100%;"
         "width:" + IntToStr(kShownMarkBlock) + "px;left:'+(" + IntToStr(kShownMarkBlock) +
         "*i)+'px';e.appendChild(b);}"
         "(d.body||d.documentElement).appendChild(e);}"
         "e.style.top=t+'px';"
         "for(i=0;i<" + IntToStr(kShownMarkBlocks) + ";++i){"
         "b=i==0?1:i==1?6:(k>>(3*(i-2)))&7;"
         "e.childNodes[i].style.background='rgb('+(b&1?255:0)+','+(b&2?255:0)+','+(b&4?255:0)+')';}"
         "return r+' '+k+p;})(window,document," +
         IntToStr(static_cast<Int64>(serial)) + "," +
         IntToStr(static_cast<Int64>(mark & kShownMarkMask)) + "," +
         IntToStr(captureHeight + kShownMarkBelow) + ")";
}

std::optional<TShownReport> ParseShownReport(const std::string& answer) {
  std::vector<std::string> words;
  // Running up to answer.size() keeps a trailing empty word. "" gives one empty word and is
  // rejected; a double space gives an empty word that fails parsing.
  for (std::size_t at = 0; at <= answer.size();) {
    const std::size_t space = std::min(answer.find(' ', at), answer.size());
    words.push_back(answer.substr(at, space - at));
    at = space + 1;
  }
  // Two words are a serial with a mark or "-". Five add lon, lat and zoom.
  if (words.size() != 2 && words.size() != 5) return std::nullopt;
  Int64 serial = 0;
  if (!TryDecimalToInt64(words[0], serial) || serial < 0 || serial > 0xFFFFFFFFLL)
    return std::nullopt;
  TShownReport report;
  report.Serial = static_cast<unsigned>(serial);
  if (words.size() == 2 && words[1] == "-") {
    report.NoMap = true;
    return report;
  }
  Int64 mark = 0;
  if (!TryDecimalToInt64(words[1], mark) || mark < 0 || mark > kShownMarkMask) return std::nullopt;
  report.Mark = static_cast<unsigned>(mark);
  if (words.size() == 2) return report;
  // The page writes its numbers with toFixed, so they always carry a dot.
  const TFormatSettings dot; // a dot as the decimal separator
  Integer zoom = 0;
  if (!TryStrToFloat(words[2], report.Lon, dot) || !TryStrToFloat(words[3], report.Lat, dot) ||
      !TryDecimalToInt(words[4], zoom))
    return std::nullopt;
  report.Zoom = zoom;
  report.HasPosition = true;
  return report;
}

bool ReportShows(const TShownReport& report, unsigned serial, const std::string& source,
                 const TPagePosition& position) {
  // The page's zoom level is compared: "ve" map zoom 10 matches a reported 9.
  return report.Serial == serial && report.HasPosition &&
         report.Zoom == PageZoom(source, position.MapZoom) &&
         std::fabs(report.Lon - position.Lon) <= 1e-9L &&
         std::fabs(report.Lat - position.Lat) <= 1e-9L;
}
