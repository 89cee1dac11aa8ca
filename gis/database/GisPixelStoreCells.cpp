/*
 * Converts cell images between encoded bytes and bitmaps for both pixel store versions. An image
 * type number picks the codec. Decoding copies the bytes into a memory stream and either loads a
 * BMP from it or draws a JPEG or PNG into a 24-bit bitmap. Encoding writes a bitmap into a stream
 * in the chosen format and returns the stream's bytes. Helpers turn a compression value into a
 * JPEG quality or a PNG deflate level, and report the one colour that fills a cell without an
 * image, so callers can draw that cell without decoding anything.
 */
#include "gis/database/GisPixelStoreCells.h"

#include "gis/database/GisFilePixelStore2.h"
#include "gis/database/GisPixelStore.h"

#include "codecs/PngPicture.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Jpeg.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

#include <algorithm>

TGIS_PixelStoreCellCodec GisPixelStore2Codec(int imageType) {
  switch (imageType) {
  case 0: return TGIS_PixelStoreCellCodec::Bmp;
  case 1:
  // Types 1 and 2 share the JPEG codec; the encoder alone tells them apart, saving type 2 as grey.
  case 2: return TGIS_PixelStoreCellCodec::Jpeg;
  case 3:
  case 4:
  case 5: return TGIS_PixelStoreCellCodec::Png;
  default: SK_ASSERT(false, "untested", "GisPixelStoreCells", __LINE__);
  }
  // Reached only after the assertion for an unknown type, which then maps to BMP.
  return TGIS_PixelStoreCellCodec::Bmp;
}

namespace {

void DrawInto(TGraphic& picture, TBitmap& cell) {
  cell.SetPixelFormat(pf24bit);
  cell.SetSize(picture.Width(), picture.Height());
  cell.Canvas()->Draw(0, 0, &picture);
}

} // namespace

void GisPixelStoreDecodeCell(const std::vector<std::uint8_t>& bytes, TGIS_PixelStoreCellCodec codec,
                             TBitmap& cell) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // The stream must be rewound after the write, or the loaders would start reading at its end and
  // find nothing.
  stream.Seek(0, soBeginning);
  switch (codec) {
  case TGIS_PixelStoreCellCodec::Bmp:
    // A BMP keeps its own pixel format and size; only JPEG and PNG go through DrawInto and come
    // out at 24 bits.
    cell.LoadFromStream(stream);
    break;
  case TGIS_PixelStoreCellCodec::Jpeg: {
    TJPEGImage jpeg;
    jpeg.LoadFromStream(stream);
    DrawInto(jpeg, cell);
    break;
  }
  case TGIS_PixelStoreCellCodec::Png: {
    TPngPicture png;
    png.LoadFromStream(stream);
    DrawInto(png, cell);
    break;
  }
  }
}

void GisPixelStoreFillCell(TBitmap& cell, int width, int height, std::uint32_t color) {
  cell.SetPixelFormat(pf24bit);
  cell.SetSize(width, height);
  cell.Canvas()->Brush()->SetColor(static_cast<TColor>(color));
  cell.Canvas()->FillRect(TRect(0, 0, width, height));
}

bool GisPixelStoreFilledColor(const TGIS_PixelStore& store, std::uint32_t& color) {
  // as TGIS_PixelStore::CellBitmap fills it
  if (store.CellKind() != TGIS_PixelStoreCellKind::White) return false;
  color = 0xFFFFFF;
  return true;
}

bool GisPixelStoreFilledColor(const TGIS_FilePixelStoreAbstract2& store, std::uint32_t& color) {
  // as TGIS_FilePixelStoreAbstract2::CellBitmap fills it
  switch (store.CellState()) {
  case TGIS_PixelStoreCellState::Missing: color = 0x000000; return true;
  case TGIS_PixelStoreCellState::Empty: color = 0xFFFFFF; return true;
  case TGIS_PixelStoreCellState::Data: break;
  }
  return false;
}

int GisPixelStoreJpegQuality(int compress) {
  // Example: 5 gives 10, 75 stays 75, 150 gives 100.
  return std::max(std::min(compress, 100), 10);
}

int GisPixelStorePngLevel(int compress) {
  // Example: compress 75 gives 25 and then level 2; compress 0 gives 100, limited to 90, so level
  // 9; anything above 100 gives level 0.
  return std::min(std::max(100 - compress, 0), 90) / 10;
}

std::vector<std::uint8_t> GisPixelStore2EncodeCell(TBitmap& cell, int imageType, int compress) {
  TMemoryStream stream;
  switch (GisPixelStore2Codec(imageType)) {
  case TGIS_PixelStoreCellCodec::Bmp:
    cell.SaveToStream(stream);
    break;
  case TGIS_PixelStoreCellCodec::Jpeg: {
    TJPEGImage jpeg;
    jpeg.Assign(&cell);
    jpeg.SetGrayscale(imageType == 2);
    jpeg.SetCompressionQuality(GisPixelStoreJpegQuality(compress));
    jpeg.SaveToStream(stream);
    break;
  }
  case TGIS_PixelStoreCellCodec::Png: {
    TBitmap work;
    // Drawing into a bitmap of the type's own depth reduces the colours before the PNG is built:
    // type 3 is 24 bits, type 4 is 8 bits and any other PNG type is 1 bit.
    work.SetPixelFormat(imageType == 3 ? pf24bit : imageType == 4 ? pf8bit : pf1bit);
    work.SetSize(cell.Width(), cell.Height());
    work.Canvas()->Draw(0, 0, &cell);
    TPngPicture png;
    png.Assign(&work);
    png.DeflateLevel = static_cast<std::uint8_t>(GisPixelStorePngLevel(compress));
    png.RowFilterSet = 1; // None only
    png.SaveToStream(stream);
    break;
  }
  }
  // The vector copies the stream's whole content, which starts at Memory() and runs for Size()
  // bytes.
  const auto* p = stream.Memory();
  return {p, p + stream.Size()};
}
