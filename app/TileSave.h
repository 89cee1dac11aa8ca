// Saving the current capture as a numbered tile: a byte copy of image1.bmp
// named after the prefix and the tile counters, and a description file from
// the template with the read-outs filled in.
#pragma once

#include "platform/rtl/Types.h"

#include <string>

/// The description template the program starts with: a world file of the
/// tile's top-left corner, its X the latitude and its Y the longitude.
inline constexpr const char* kDefaultDescriptionTemplate =
    "1\r\n0\r\n0\r\n-1\r\n<#WX>\r\n<#WY>\r\n";

/// Whether a template's text is the default one (the last line's end may be
/// missing: the file gets it anyway). Only that template writes its degrees
/// with DescribeCapture's longer format; a template of the user's own keeps
/// the read-outs' formats.
bool IsDefaultDescriptionTemplate(const std::string& text);

struct TTileSaveRequest {
  std::string AppDir;      // with a trailing "/"
  std::string StoreFolder; // the store folder's text
  std::string Prefix;
  Extended Nx = 0, Ny = 0; // the counters as they stand (not truncated)
  bool WithDescription = true;
  std::string Template; // the description template's text
  // The read-outs' texts as shown.
  std::string Wleft, Wtop, Utmleft, Utmtop;
};

struct TTileSaveResult {
  /// A message to show ('' for none).
  std::string Message;
  /// The result line ('' when nothing was saved).
  std::string ResultLine;
};

/// Fills the request's top-left values (Wleft, Wtop, Utmleft, Utmtop) for a
/// capture of width x height centred on lat/lon at a web zoom: the top-left
/// corner of its picture in global pixels and degrees, as the read-outs show
/// them once the viewer shows that capture (its top-left pixel's centre less
/// half a pixel each way), in the read-outs' formats; for the default
/// template (the request's Template, set first) the degrees in the default
/// description's (FormatDescriptionDegrees), which place the tile within a
/// tenth of a pixel at every level.
void DescribeCapture(TTileSaveRequest& request, int zoom, Extended lat, Extended lon, int width,
                     int height);

/// The tile's file name without extension: folder/prefix_nx_ny.
std::string TileBaseName(const TTileSaveRequest& request);

/// Saves the tile; never overwrites a saved picture or description. The
/// description is written whole beside its place (its name + ".new") before
/// the picture is put in place, and put in place after it; neither replaces
/// a file. A picture found without its description (a save stopped between
/// the two) is finished with the description kept beside it, or with this
/// request's when the picture holds the capture's bytes; any other picture
/// is refused as in the way (its description would not be its own).
/// Whatever else lies at either name, and a folder at a name the save writes
/// through (the picture's and the description's temporaries), is named in
/// the message as in the way. Errors come
/// back as the message "Picture is not saved, please repeat procedure: " +
/// the error.
TTileSaveResult SaveTile(const TTileSaveRequest& request);
