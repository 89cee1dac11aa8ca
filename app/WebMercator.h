// Global Web-Mercator pixels: at zoom level z the world is 256 * 2^z pixels
// square, X growing east from longitude -180, Y growing south from the
// frame's northern edge. Captures are placed in this frame by their world
// file, and the viewer's map units are these pixels with Y turned north-up.
#pragma once

#include "platform/rtl/Types.h"

#include <cstdint>
#include <string>

struct TGlobalPixel {
  Extended X = 0;
  Extended Y = 0;
};

struct TLatLon {
  Extended Lat = 0;
  Extended Lon = 0;
};

TGlobalPixel LatLonToPixel(int zoom, Extended lat, Extended lon);
TLatLon PixelToLatLon(int zoom, Extended px, Extended py);

/// The global pixel of the top-left pixel of a capture of width x height
/// centred on lat/lon (halves not rounded).
TGlobalPixel CaptureTopLeft(int zoom, Extended lat, Extended lon, int width, int height);

/// Rewrites lines 5 and 6 of the world file `fileName` with the capture's
/// top-left pixel and returns it. Lines 1 to 4 and any after the sixth stay
/// as they are. Raises when the file is missing or has fewer than six lines,
/// and when the position is not a finite number (a latitude of +-90); the
/// file is then left unchanged.
TGlobalPixel RewriteWorldFile(const std::string& fileName, int zoom, Extended lat, Extended lon,
                              int width, int height);

/// What a rewrite of a world file left there: the text and the file's
/// identity just after (device, inode, size, modification time).
struct TWorldFileMemo {
  std::string FileName;
  std::string Text;
  uint64_t Device = 0, Inode = 0;
  int64_t Size = -1, ModifiedSeconds = 0, ModifiedNanoseconds = 0;
  /// The last position written and its two lines.
  TGlobalPixel TopLeft;
  std::string TopLeftX, TopLeftY;
};

/// RewriteWorldFile for a file rewritten again and again: while the file is
/// still the one the last rewrite left (same identity), its lines are taken
/// from `memo` instead of read again, and the position's lines are not
/// formatted again when it has not moved. Each call still writes the file.
TGlobalPixel RewriteWorldFile(const std::string& fileName, int zoom, Extended lat, Extended lon,
                              int width, int height, TWorldFileMemo& memo);
