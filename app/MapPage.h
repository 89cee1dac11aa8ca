// The map page: the text replacement shared with the description files, the
// map-source table, the filling of the page template and the position script.
#pragma once

#include "platform/rtl/Types.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

/// Replaces every occurrence of `token` in `text` (case-sensitive), searching
/// again from the start after each replacement, so that an occurrence formed
/// with the surrounding text is replaced too. A replacement that contains its
/// own token is replaced in one left-to-right pass instead (searching again
/// from the start would never end). Always true.
bool ReplaceToken(const std::string& token, const std::string& replacement, std::string& text);

/// One row of the map-source picker.
struct TMapSourceRow {
  const char* Caption;
  const char* Source;  // "google", "yahoo" or "ve"
  const char* MapType; // the service's map type constant
};

/// The picker's nine rows in item order.
const std::array<TMapSourceRow, 9>& MapSourceRows();

/// The page's zoom level for a web-map zoom: one less for "ve".
int PageZoom(const std::string& source, int mapZoom);

/// A map position as the page takes it: the centre in degrees and the
/// web-map zoom level.
struct TPagePosition {
  Extended Lat = 0;
  Extended Lon = 0;
  int MapZoom = 0;
};

/// The northernmost latitude of the Web-Mercator frame (its top edge); the
/// southernmost is its negative.
constexpr Extended kFrameLatitude = 85.051128779806592378L;

/// The web-map zoom levels the page draws for a source: its levels 0 to 22,
/// which "ve" counts from 1 (PageZoom).
int FirstPageZoom(const std::string& source);
int LastPageZoom(const std::string& source);

/// `position` kept inside what the page shows, so that a capture and its
/// world file describe the same place: a longitude outside [-180, 180) is
/// taken into it (the same meridian), the latitude bounded to the frame
/// (±kFrameLatitude) and the zoom to the page's levels. A position inside
/// is returned unchanged to the last bit.
TPagePosition KeepOnPage(const std::string& source, TPagePosition position);

/// What the page template is filled with.
struct TMapPageValues {
  int Width = 0;  // the page's map width (browser width - 30)
  int Height = 0; // the page's map height (browser height - 30)
  Extended Lat = 0;
  Extended Lon = 0;
  int MapZoom = 0;
  std::string Source;
  std::string MapType;
};

/// True when the page template can make a map page: text (no NUL byte) with
/// the placeholders of the map and its position (<#MAP>, <#LON>, <#LAT>,
/// <#ZOOM>) and the page's closing "</html>" after them. An empty, cut short
/// or overwritten template is not.
bool IsUsableMapTemplate(const std::string& text);

/// The template with its placeholders filled in their fixed order.
std::string FillMapTemplate(std::string text, const TMapPageValues& values);

/// "map.setCenter(new OpenLayers.LonLat(lon, lat), zoom );" in the general
/// number format, with the page's zoom level.
std::string PositionScript(Extended lat, Extended lon, int mapZoom, const std::string& source);

/// The mark the page draws for each answer to the capture's question, so
/// that a capture can tell from its own picture that it is a frame drawn
/// after that answer: a row of kShownMarkBlocks blocks, kShownMarkBlock page
/// pixels wide and kShownMarkHeight high, from kShownMarkLeft, in the
/// margin the browser has below the captured area (its top kShownMarkBelow
/// pixels below the capture's last row). The first two blocks are red and
/// cyan; each of the others gives three bits of the mark's 24 (red, green,
/// blue the lowest first, 0 or 255 each).
inline constexpr int kShownMarkLeft = 8;
inline constexpr int kShownMarkBlock = 4;
inline constexpr int kShownMarkBlocks = 10;
inline constexpr int kShownMarkBelow = 4;
inline constexpr int kShownMarkHeight = 8;
/// A mark is a number below 2^24.
inline constexpr unsigned kShownMarkMask = 0xFFFFFF;

/// The page row the mark is read on for a capture `captureHeight` rows
/// high: the middle of the mark's rows.
int ShownMarkRow(int captureHeight);

/// The mark read back from a picture's mark row: `rgbAt(column)` gives the
/// pixel at a page column of that row as 0xRRGGBB, or none where the
/// picture has no pixel there. None when the row holds no whole mark (no
/// red and cyan start, a block of mixed or middling colours, a pixel
/// missing).
std::optional<unsigned> ReadShownMark(const std::function<std::optional<unsigned>(int column)>& rgbAt);

/// The question the capture asks the page after each position script and
/// each page build, numbered `serial`, and again until the answer shows the
/// position (a map may move a while after it was sent). Each time it is
/// asked, the page reads what its map shows and, in the same turn, draws
/// `mark` (ShownMarkRow of a capture `captureHeight` high): a picture showing
/// that mark is a frame drawn after the answer. It answers
/// "<serial> <mark> <lon> <lat> <zoom>" (the page's zoom level),
/// "<serial> <mark>" when its map cannot tell now, and "<serial> -" when the
/// page has no map that can tell where it is (no `map` with getCenter and
/// getZoom): nothing is drawn then. A page that has not finished loading
/// answers "" (no answer yet).
std::string ShownQueryScript(unsigned serial, unsigned mark, int captureHeight);

/// A page's answer to ShownQueryScript.
struct TShownReport {
  unsigned Serial = 0;
  bool NoMap = false;       // "<serial> -": the page's map cannot report its position
  unsigned Mark = 0;        // the mark drawn with this answer
  bool HasPosition = false; // the map told its centre and zoom
  Extended Lon = 0, Lat = 0;
  int Zoom = 0; // the page's zoom level
};
/// The answer read; none for anything that is not an answer.
std::optional<TShownReport> ParseShownReport(const std::string& answer);

/// True when `report` answers question `serial` and says the map shows
/// `position` of `source`: the page's zoom (PageZoom) and the centre within
/// 1e-9 degrees (the script's numbers carry 15 significant digits).
bool ReportShows(const TShownReport& report, unsigned serial, const std::string& source,
                 const TPagePosition& position);

/// The general number format of everything the program writes (pages,
/// scripts, world files, the clipboard): 15 significant digits, a dot as the
/// decimal separator whatever the user's settings.
std::string GeneralNumber(Extended value);
