/*
 * TBitmap keeps its pixels in a shared TDibData (dib_); a GDI bitmap handle (handle_) is made from
 * it only when Handle() is first asked for, and a TBitmapCanvas makes its memory DC only when
 * first needed, selecting that handle into it. Resizes and depth changes alter the dib in place
 * and then SurfaceChanged points an existing canvas DC at it. SetHandle, Assign, LoadFromStream
 * and ReleaseHandle replace dib_, and each first drops the canvas DC and clears handle_, so
 * neither still refers to the old pixels. A process-wide map of BMP files under upper-cased names
 * serves LoadFromResourceName.
 */
#include "platform/graphics/Bitmap.h"

#include <cstring>
#include <map>

#include "platform/graphics/Dib.h"
#include "platform/graphics/GdiInternal.h"
#include "platform/rtl/Streams.h"

/// The bitmap's canvas: a memory DC with the bitmap selected.
class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap* owner) : owner_(owner) {}
  ~TBitmapCanvas() override { Free(); }
  // Returns at once when no DC exists, so repeated calls do nothing. The canvas's handle is
  // cleared before DeleteDC, so it never holds a deleted DC.
  void Free() {
    if (!HandleAllocated()) return;
    HDC dc = Handle();
    DeselectHandles();
    SetHandle(nullptr);
    DeleteDC(dc);
  }

protected:
  // Selecting owner_->Handle() creates the owner's GDI handle on first use. The font resolution is
  // taken from the dib before the DC is attached.
  void CreateHandle() override {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, owner_->Handle());
    Font()->SetPixelsPerInch(owner_->dib_->PixelsPerInchValue);
    AttachHandle(dc);
  }

private:
  TBitmap* owner_;
};

namespace {
// pf15bit and pf16bit both give 16 bits, and pf24bit or any unlisted format gives 24. PixelFormat
// reads 16 back as pf15bit, so pf16bit does not survive a round trip.
int BppOf(TPixelFormat f) {
  switch (f) {
  case pf1bit:
    return 1;
  case pf4bit:
    return 4;
  case pf8bit:
    return 8;
  case pf15bit:
  case pf16bit:
    return 16;
  case pf32bit:
    return 32;
  default:
    return 24;
  }
}

// Whites what a resize added, given the old width fromX and old height fromY: every row at or
// below fromY whole, rows above it only from column fromX. Example: 10x5 grown to 12x8 whites
// columns 10-11 of rows 0-4 and all of rows 5-7. 24/32-bit rows are set to 0xFF bytes, 8-bit rows
// to the nearest palette index, and other depths pixel by pixel.
void FillWhite(TDibData& dib, int fromX, int fromY) {
  int bpp = dib.DibBitsPerPixel();
  // the palette's nearest entry to white, found once
  const int white = bpp == 8 && dib.DibHeight() > 0 ? dib.NearestIndex(0xFFFFFF) : 0;
  for (int y = 0; y < dib.DibHeight(); ++y) {
    int x0 = y >= fromY ? 0 : fromX;
    if (x0 >= dib.DibWidth()) continue;
    if (bpp == 24 || bpp == 32) {
      int bytes = bpp / 8;
      std::uint8_t* row = dib.StoredRow(y);
      std::memset(row + std::size_t(x0) * bytes, 0xFF, std::size_t(dib.DibWidth() - x0) * bytes);
    } else if (bpp == 8) {
      std::memset(dib.StoredRow(y) + x0, white, std::size_t(dib.DibWidth() - x0));
    } else {
      for (int x = x0; x < dib.DibWidth(); ++x)
        dib.SetPixelColor(x, y, 0xFFFFFF);
    }
  }
}
} // namespace

// Starts empty: a 0x0, 24-bit dib with no handle and no canvas.
TBitmap::TBitmap() : dib_(std::make_shared<TDibData>(0, 0, 24)) {}

TBitmap::TBitmap(int width, int height, TPixelFormat format) : TBitmap() {
  // The depth is set before the size, so the resize allocates at the final depth and FillWhite
  // works on that layout.
  SetPixelFormat(format);
  SetSize(width, height);
}

TBitmap::~TBitmap() {
  // The canvas is destroyed first: its DeleteDC runs while handle_ is still selected and alive,
  // and only then is handle_ deleted.
  canvas_.reset();
  if (handle_) DeleteObject(handle_);
}

void TBitmap::Changed() {
  TGraphic::Changed();
}

void TBitmap::SurfaceChanged() {
  // Only a DC that already exists is rebound; a later CreateHandle picks up the current dib by
  // itself.
  if (canvas_ && canvas_->HandleAllocated()) SetDCSurface(canvas_->Handle(), dib_.get());
}

int TBitmap::Width() const {
  return dib_->DibWidth();
}
int TBitmap::Height() const {
  return dib_->DibHeight();
}
bool TBitmap::Empty() const {
  return Width() == 0 || Height() == 0;
}

void TBitmap::SetSize(int w, int h) {
  // Negative sizes clamp to 0, and an unchanged size returns without Changed. Only growth in
  // either direction is whitened; shrinking keeps the remaining pixels as they were.
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w == Width() && h == Height()) return;
  int oldW = Width(), oldH = Height();
  dib_->Resize(w, h);
  if (w > oldW || h > oldH) FillWhite(*dib_, oldW, oldH);
  SurfaceChanged();
  Changed();
}

// Like SetSize, but through ResizeForOverwrite and without FillWhite, so the added area is not
// whitened.
void TBitmap::SetSizeForOverwrite(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w == Width() && h == Height()) return;
  dib_->ResizeForOverwrite(w, h);
  SurfaceChanged();
  Changed();
}

void TBitmap::SetWidth(int w) {
  SetSize(w, Height());
}
void TBitmap::SetHeight(int h) {
  SetSize(Width(), h);
}

TPixelFormat TBitmap::PixelFormat() const {
  switch (dib_->DibBitsPerPixel()) {
  case 1:
    return pf1bit;
  case 4:
    return pf4bit;
  case 8:
    return pf8bit;
  case 16:
    // 16 bits per pixel always reads back as pf15bit.
    return pf15bit;
  case 32:
    return pf32bit;
  default:
    return pf24bit;
  }
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  int bpp = BppOf(format);
  if (bpp == dib_->DibBitsPerPixel()) return;
  dib_->SetBitsPerPixel(bpp);
  SurfaceChanged();
  Changed();
}

TCanvas* TBitmap::Canvas() {
  // Created on first request and owned by the bitmap until its destructor.
  if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(this);
  return canvas_.get();
}

HBITMAP TBitmap::Handle() {
  // Created from the dib on first request and reused until SetHandle, Assign, LoadFromStream or
  // ReleaseHandle.
  if (!handle_) handle_ = gdi::HandleForDib(dib_);
  return handle_;
}

void TBitmap::DropCanvasHandle() {
  if (canvas_) canvas_->Free();
}

void TBitmap::SetHandle(HBITMAP h) {
  BITMAP bm;
  // A non-null handle that GetObject rejects returns before anything changes. A null handle
  // empties the bitmap to 0x0 at 24 bits; any other handle supplies the dib and is kept as
  // handle_, so the bitmap deletes it later.
  if (h && !GetObject(h, sizeof bm, &bm)) return;
  DropCanvasHandle();
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
  if (!h) {
    dib_ = std::make_shared<TDibData>(0, 0, 24);
  } else {
    dib_ = gdi::DibOfHandle(h);
    handle_ = h;
  }
  Changed();
}

// Makes a handle if none exists and gives it to the caller: handle_ is cleared without
// DeleteObject, so the caller must delete it. The bitmap becomes 0x0 at 24 bits, and no Changed is
// sent.
HBITMAP TBitmap::ReleaseHandle() {
  HBITMAP h = Handle();
  DropCanvasHandle();
  handle_ = nullptr;
  dib_ = std::make_shared<TDibData>(0, 0, 24);
  return h;
}

std::uint8_t* TBitmap::ScanLine(int y) {
  // Rows outside [0, Height()) throw. The pointer goes straight into the dib's stored row, so
  // writes through it send no Changed.
  if (y < 0 || y >= Height()) throw EInvalidGraphicOperation("Scan line index out of range");
  return dib_->StoredRow(y);
}

std::vector<RGBQUAD> TBitmap::PaletteEntries() const {
  return dib_->Palette();
}

void TBitmap::SetPaletteEntries(const std::vector<RGBQUAD>& entries) {
  dib_->SetPalette(entries);
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode m) {
  if (m == transparentMode_) return;
  transparentMode_ = m;
  // Going back to tmAuto forgets the fixed colour, so TransparentColor falls back to the corner
  // pixel.
  if (m == tmAuto) transparentColor_ = clDefault;
  Changed();
}

TColor TBitmap::TransparentColor() const {
  // A fixed mode with a set colour returns it; otherwise the bottom-left pixel (x 0, y Height()-1)
  // is used, and an empty bitmap gives clDefault.
  if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
  if (Empty()) return clDefault;
  return TColor(dib_->PixelColor(0, Height() - 1));
}

void TBitmap::SetTransparentColor(TColor c) {
  transparentColor_ = c;
  // clDefault selects tmAuto; any other colour selects tmFixed.
  transparentMode_ = c == clDefault ? tmAuto : tmFixed;
  Changed();
}

void TBitmap::Draw(TCanvas* canvas, const TRect& rect) {
  if (Empty() || !canvas) return;
  // The whole bitmap is stretched into rect from this bitmap's own canvas DC. It is keyed on
  // TransparentColor when transparent, otherwise it uses the target canvas's CopyMode.
  HDC src = Canvas()->Handle();
  HDC dst = canvas->Handle();
  if (Transparent()) {
    TransparentBlt(dst, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, Width(),
                   Height(), ColorToRGB(TransparentColor()));
  } else {
    StretchBlt(dst, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, Width(), Height(),
               canvas->CopyMode());
  }
}

void TBitmap::Assign(const TGraphic* source) {
  // Assigning to itself does nothing, and null empties the bitmap. From another TBitmap, the
  // source dib is flushed and then copied, so the two stop sharing pixels; the transparency fields
  // and the handle type come along.
  if (source == this) return;
  if (!source) {
    SetSize(0, 0);
    return;
  }
  if (auto* b = dynamic_cast<const TBitmap*>(source)) {
    DropCanvasHandle();
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
    b->dib_->Flush();
    dib_ = std::make_shared<TDibData>(*b->dib_);
    transparent_ = b->transparent_;
    transparentMode_ = b->transparentMode_;
    transparentColor_ = b->transparentColor_;
    handleType_ = b->handleType_;
    Changed();
    return;
  }
  // a graphic that gives a still picture of its own (an animation's
  // snapshot, where a draw would start its play)
  if (const_cast<TGraphic*>(source)->AssignToBitmap(*this)) return;
  // any other graphic: drawn onto a 24-bit image of its size
  SetPixelFormat(pf24bit);
  SetSize(source->Width(), source->Height());
  // The image is filled white first, so anything the graphic leaves undrawn ends white, as
  // FillWhite does after a resize.
  Canvas()->Brush()->SetColor(clWhite);
  Canvas()->Brush()->SetStyle(bsSolid);
  Canvas()->FillRect(TRect(0, 0, Width(), Height()));
  const_cast<TGraphic*>(source)->Draw(Canvas(), TRect(0, 0, Width(), Height()));
  Changed();
}

void TBitmap::LoadFromStream(TStream& stream) {
  // The stream is read into a fresh dib before anything is replaced. If ReadBmp throws, the bitmap
  // keeps its pixels, handle and canvas.
  auto dib = std::make_shared<TDibData>(0, 0, 24);
  ReadBmp(stream, *dib);
  DropCanvasHandle();
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
  dib_ = dib;
  Changed();
}

void TBitmap::SaveToStream(TStream& stream) {
  WriteBmp(stream, *dib_);
}

void TBitmap::LoadFromClipboardFormat(const TClipboardData& data) {
  TGraphic::LoadFromClipboardFormat(data);
}

TClipboardData TBitmap::SaveToClipboardFormat() {
  // The base class's data, with the format set to "image/bmp".
  TClipboardData d = TGraphic::SaveToClipboardFormat();
  d.format = "image/bmp";
  return d;
}

namespace {
std::map<std::string, std::vector<std::uint8_t>>& Resources() {
  // A function-local static, so the registry exists on first use whatever the order of static
  // initialisation.
  static std::map<std::string, std::vector<std::uint8_t>> r;
  return r;
}
std::string Upper(std::string s) {
  // Only ASCII a-z change case; other bytes pass through.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}
} // namespace

void RegisterBitmapResource(const std::string& name, std::vector<std::uint8_t> bmpFile) {
  // Names match case-insensitively for ASCII, and registering a name again replaces its data.
  Resources()[Upper(name)] = std::move(bmpFile);
}

const std::vector<std::uint8_t>* FindBitmapResource(const std::string& name) {
  auto it = Resources().find(Upper(name));
  return it == Resources().end() ? nullptr : &it->second;
}

void TBitmap::LoadFromResourceName(std::uintptr_t, const std::string& name) {
  // The first argument is ignored, and an unknown name throws EResNotFound. An empty entry skips
  // WriteBuffer, and ReadBmp is handed an empty stream.
  const std::vector<std::uint8_t>* data = FindBitmapResource(name);
  if (!data) throw EResNotFound("Resource " + name + " not found");
  TMemoryStream m;
  if (!data->empty()) m.WriteBuffer(data->data(), std::int64_t(data->size()));
  m.SetPosition(0);
  LoadFromStream(m);
}
