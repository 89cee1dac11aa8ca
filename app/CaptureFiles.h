// The capture's pictures: the crop of the browser's snapshot (or the page
// sampled straight into the capture) and the two image files the capture
// layer and Save read.
#pragma once

#include "platform/graphics/PixelPacking.h"

#include <memory>
#include <optional>
#include <string>

class IWebHost;
class TBitmap;

/// The snapshot's rectangle (2, 2)-(width, height) stretched onto a
/// width x height bitmap (24-bit; nearest sample): the page's 2-pixel margin
/// is cut and the rest stretched by 2 pixels each way. `reuse`, when it has
/// that size, is drawn into and returned instead of a new bitmap.
std::unique_ptr<TBitmap> CropSnapshot(TBitmap& snapshot, int width, int height,
                                      std::unique_ptr<TBitmap> reuse = nullptr);

/// The same 2-pixel shift and stretch on the bitmap itself.
void ShiftStretchInPlace(TBitmap& bitmap);

/// CropSnapshot followed by ShiftStretchInPlace, the capture's picture, in
/// one pass over the snapshot where it is 24-bit and large enough.
std::unique_ptr<TBitmap> CropSnapshotShifted(TBitmap& snapshot, int width, int height,
                                             std::unique_ptr<TBitmap> reuse = nullptr);

/// CropSnapshotShifted's index tables into a page picture of pictureWidth x
/// pictureHeight (at least width x height): capture pixel (x, y) shows the
/// picture's pixel (Columns[x], Rows[y]).
TPixelTables CaptureTables(int width, int height, int pictureWidth, int pictureHeight);

/// The capture's picture, width x height, drawn from the browser's page into
/// `capture` when it is a 24-bit bitmap of that size, else into a new one
/// (bottom-up) that replaces it: the same bytes as CropSnapshotShifted of
/// the browser's Snapshot, without the snapshot's bitmap where the page
/// picture covers the capture (one pass through CaptureTables). False, and
/// `capture` as it was, when the browser gives no page picture.
/// With `mark`, it also reads from the same page picture the mark the page
/// drew below the captured area (ReadShownMark on ShownMarkRow): none when
/// the picture holds no mark there, or when no picture was drawn.
bool DrawCaptureFromPage(IWebHost& web, int width, int height, std::unique_ptr<TBitmap>& capture,
                         std::optional<unsigned>* mark = nullptr);

/// True when the capture's picture is all of one colour: a page that has
/// drawn nothing yet (blank, no map), whose picture says nothing of the mark
/// below its map. A picture of no pixels is blank.
bool IsBlankCapture(TBitmap& capture);

/// Writes the bitmap as `folder` + "image1.bmp" (24-bit) and as
/// `folder` + "image1.jpg" (baseline JPEG, quality 90), each through a
/// temporary file: WriteCaptureBitmap, then WriteCaptureJpeg.
void WriteCaptureImages(TBitmap& bitmap, const std::string& folder);
void WriteCaptureBitmap(TBitmap& bitmap, const std::string& folder);
void WriteCaptureJpeg(const TBitmap& bitmap, const std::string& folder);
