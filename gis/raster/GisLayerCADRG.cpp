// TGIS_LayerCADRG and its children.
#include "gis/raster/GisLayerCADRG.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "gis/core/GisParams.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

std::uint64_t Bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

/// The bits of `v` but for its last twenty (all of them when `exact`).
std::uint64_t Near(double v, bool exact) {
  return exact ? Bits(v) : Bits(v) & ~((std::uint64_t(1) << 20) - 1);
}

double CadrgScale(const std::string& scaleText, const TGIS_RPFRectangle& r, int productKind) {
  static const std::pair<const char*, double> table[] = {
      {"1:5M", 5000000}, {"1:1M", 1000000}, {"1:500K", 500000}, {"1:250K", 250000},
      {"1:100K", 100000}, {"1:50K", 50000}, {"1:25K", 25000},   {"10M", 10},
      {"5M", 5},          {"1M", 1}};
  const std::string s = UpperCase(Trim(scaleText));
  for (const auto& [text, value] : table)
    if (s == text) return value;
  return productKind == 1 ? r.HorizontalResolution : 1000000000.0;
}

} // namespace

// ---- T_LayerCADRG_Child -------------------------------------------------------------------

T_LayerCADRG_Child::T_LayerCADRG_Child(TGIS_FileCADRGDecoder* decoder, TGIS_LayerCADRG* parent,
                                       int rectangle)
    : decoder_(decoder), parent_(parent), rectangle_(rectangle) {}

void T_LayerCADRG_Child::Open() {
  const TGIS_RPFRectangle& r = decoder_->Rectangles()[std::size_t(rectangle_)];
  // The frame file index numbers frame rows and columns with 16 bits: a
  // rectangle of more frames claims frames that cannot exist.
  constexpr std::int64_t kMostFrames = 0x10000;
  if (std::int64_t(r.FramesNS) > kMostFrames || std::int64_t(r.FramesEW) > kMostFrames)
    throw EReadError("more frames than the index can number");
  const std::int64_t h = std::int64_t(r.FramesNS) * TGIS_FileCADRGDecoder::kFrameSide;
  const std::int64_t w = std::int64_t(r.FramesEW) * TGIS_FileCADRGDecoder::kFrameSide;
  // sizes whose bytes a row count cannot hold are damage
  if (h <= 0 || w <= 0 || h > 0x7FFFFFFF || w * 3 > 0x7FFFFFFF)
    throw EReadError("bad frame counts");
  height_ = int(h);
  width_ = int(w);
  bitsPerPixel_ = outBitsPerPixel_ = 24;
  lineBytes_ = outLineBytes_ = width_ * 3;
  ResetPictureHeader(24);
  info_.Info.bmiHeader.biSize = 40;
  SetExtent(GisExtent(r.NWLongitude, r.SWLatitude, r.NELongitude, r.NWLatitude));
  scale_ = CadrgScale(r.Scale, r, decoder_->ProductKind());
  TGIS_LayerPixel::Open();
}

int T_LayerCADRG_Child::ReadLine(std::uint8_t* buffer, int row, int count, int offset) {
  const auto& t = decoder_->TransparentColor();
  for (int i = 0; i + 2 < count; i += 3)
    buffer[i] = t[2], buffer[i + 1] = t[1], buffer[i + 2] = t[0];
  if (row < 0 || row >= height_ || offset < 0 || count <= 0) return 0;
  constexpr int side = TGIS_FileCADRGDecoder::kFrameSide;
  const TGIS_RPFRectangle& r = decoder_->Rectangles()[std::size_t(rectangle_)];
  const int frameRow = int(r.FramesNS) - row / side - 1; // the index counts rows from the south
  int column = offset / (side * 3);
  if (column >= int(r.FramesEW)) return 0;
  int first = (offset / 3) % side;
  // the bytes from `offset` to the row's end
  const std::int64_t rest = (std::int64_t(r.FramesEW) * side - offset / 3) * 3;
  const int total = int(std::min<std::int64_t>(count, rest));
  int written = 0;
  try {
    // only the frames the index holds are visited: the columns between
    // them keep the transparent colour
    while (written < total) {
      int at = -1;
      const int frame = decoder_->NextFrameInRow(rectangle_, frameRow, column, at);
      if (frame < 0 || at >= int(r.FramesEW)) break;
      if (at > column) {
        written += (side - first) * 3 + (at - column - 1) * side * 3;
        column = at;
        first = 0;
        if (written >= total) break;
      }
      const int want = std::min(total - written, (side - first) * 3);
      decoder_->DecodeFrameRow(frame, row % side, buffer + written, want, first);
      written += want;
      ++column;
      first = 0;
    }
  } catch (const Exception&) {
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, parent_ ? parent_->Path() : path_, 0);
  }
  return total;
}

bool T_LayerCADRG_Child::HasFrameAt(const TGIS_Point& point) const {
  // the pixel as Locate finds it, and its frame as ReadLine does
  int column = -1, row = -1;
  if (!PixelAt(point, column, row)) return false;
  constexpr int side = TGIS_FileCADRGDecoder::kFrameSide;
  const TGIS_RPFRectangle& r = decoder_->Rectangles()[std::size_t(rectangle_)];
  return decoder_->FindFrame(rectangle_, int(r.FramesNS) - row / side - 1, column / side) >= 0;
}

void T_LayerCADRG_Child::Retarget(int rectangle, const TGIS_Extent& extent) {
  rectangle_ = rectangle;
  SetExtent(extent);
}

int T_LayerCADRG_Child::RowPieceGap() const {
  // A piece costs a frame lookup (some hundred pixels' decoding); columns
  // closer than this are decoded through.
  constexpr int kCadrgPieceGap = 32;
  return std::min(TGIS_LayerPixel::RowPieceGap(), kCadrgPieceGap);
}

// ---- TGIS_LayerCADRG ----------------------------------------------------------------------

TGIS_LayerCADRG::TGIS_LayerCADRG() {
  capabilities_ |= GIS_CAPABILITY_OWN_FILE;
}

TGIS_LayerCADRG::~TGIS_LayerCADRG() {
  drawn_.clear();
  children_.clear();
  decoder_.reset();
}

void TGIS_LayerCADRG::Open() {
  try {
    decoder_ = std::make_unique<TGIS_FileCADRGDecoder>(path_);
    drawn_.clear();
    children_.clear();
    bool first = true;
    TGIS_Extent all = GisExtent(0, 0, 0, 0);
    const auto& rects = decoder_->Rectangles();
    framesOf_.assign(rects.size(), {});
    const auto& frames = decoder_->Frames();
    for (std::size_t f = 0; f < frames.size(); ++f)
      if (frames[f].Rectangle >= 0 && std::size_t(frames[f].Rectangle) < rects.size())
        framesOf_[std::size_t(frames[f].Rectangle)].push_back(int(f));
    // (numbers by their bits: a damaged table's NaN compares as itself)
    // A kind of rectangle: frames, scale, size and nearly the place, its
    // corners to some ten digits (a rectangle whose extent the child's
    // opening would move, an empty one, is a kind of its own with its
    // extent). Each rectangle draws at its own place all the same: the
    // kinds only tell which rectangles one child serves. (Rectangles far
    // apart keep their own children: a child holds the column plan of its
    // last drawing, which its next drawing at the same place reuses. A
    // child takes some 16 kB: past kMostPlacedChildren children, rectangles
    // at new places share one child of their kind wherever they lie, so
    // that a table of many rectangles alike, however close or far apart,
    // costs its records, not a child each.)
    using TKind = std::tuple<std::uint32_t, std::uint32_t, std::uint64_t,
                             std::vector<std::tuple<int, int, std::uint32_t, std::string>>,
                             std::array<std::uint64_t, 4>, bool>;
    using TFrames = std::vector<std::tuple<int, int, std::uint32_t, std::string>>;
    // a rectangle: its kind, place and frames (a kind past the children
    // kept by place holds rectangles of other frames)
    using TSame = std::tuple<std::size_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, TFrames>;
    std::map<TKind, std::size_t> kinds; // the place of each kind's child in `made`
    std::vector<std::unique_ptr<T_LayerCADRG_Child>> made;
    std::map<TSame, std::size_t> same; // the place of each rectangle in `order`
    std::vector<std::optional<TDrawn>> order;
    std::unique_ptr<T_LayerCADRG_Child> frameless;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      if (!(rects[i].NWLatitude >= -180 && rects[i].NWLatitude <= 180)) continue;
      const TGIS_Extent own = GisExtent(rects[i].NWLongitude, rects[i].SWLatitude, rects[i].NELongitude,
                                        rects[i].NWLatitude);
      // Only rectangles whose frames draw take a place: one without frames
      // draws nothing, and one the same as an earlier one, frames and all,
      // draws its pixels again (a table may repeat a rectangle to the count
      // field's limit).
      if (framesOf_[i].empty()) {
        auto child = std::make_unique<T_LayerCADRG_Child>(decoder_.get(), this, int(i));
        child->Open();
        all = first ? child->Extent() : GisExtentUnion(all, child->Extent());
        first = false;
        if (!frameless) frameless = std::move(child);
        continue;
      }
      const double w = double(rects[i].FramesEW) * TGIS_FileCADRGDecoder::kFrameSide,
                   h = double(rects[i].FramesNS) * TGIS_FileCADRGDecoder::kFrameSide;
      const bool moved = GisIsEmptyExtent(own) || own.XMin == own.XMax || (own.XMax - own.XMin) / w == 0 ||
                         (own.YMax - own.YMin) / h == 0;
      TKind kind{rects[i].FramesNS, rects[i].FramesEW,
                 Bits(CadrgScale(rects[i].Scale, rects[i], decoder_->ProductKind())), {},
                 {Near(own.XMin, moved), Near(own.YMin, moved), Near(own.XMax, moved), Near(own.YMax, moved)},
                 true};
      TFrames ownFrames;
      for (const int f : framesOf_[i])
        ownFrames.emplace_back(frames[std::size_t(f)].Row, frames[std::size_t(f)].Column,
                               frames[std::size_t(f)].PathOffset, frames[std::size_t(f)].FileName);
      std::sort(ownFrames.begin(), ownFrames.end());
      std::get<3>(kind) = ownFrames;
      // past the children kept by place, a new place joins the child of
      // its scale and size anywhere (the child reads the frames of the
      // rectangle it is set to)
      if (!moved && made.size() >= kMostPlacedChildren && kinds.find(kind) == kinds.end()) {
        std::get<3>(kind).clear();
        std::get<4>(kind) = {};
        std::get<5>(kind) = false;
      }
      auto [k, newKind] = kinds.emplace(std::move(kind), made.size());
      T_LayerCADRG_Child* child = nullptr;
      if (newKind) {
        made.push_back(std::make_unique<T_LayerCADRG_Child>(decoder_.get(), this, int(i)));
        child = made.back().get();
        child->Open();
      } else {
        child = made[k->second].get();
        child->Retarget(int(i), own);
      }
      const TGIS_Extent e = child->Extent();
      all = first ? e : GisExtentUnion(all, e);
      first = false;
      // of the same rectangles, frames and all, the last listed stands for
      // them: it draws last, over any rectangle of the same scale listed
      // between them (one of other frames draws its own)
      const auto [at, added] = same.emplace(TSame{k->second, Bits(rects[i].NWLatitude),
                                                  Bits(rects[i].NWLongitude), Bits(rects[i].SWLatitude),
                                                  Bits(rects[i].NELongitude), std::move(ownFrames)},
                                            order.size());
      if (!added) {
        order[at->second].reset();
        at->second = order.size();
      }
      order.push_back(TDrawn{child, int(i), e});
    }
    for (auto& d : order)
      if (d) drawn_.push_back(*d);
    // a table without any frame keeps its first rectangle
    if (drawn_.empty() && frameless) {
      drawn_.push_back(TDrawn{frameless.get(), frameless->Rectangle(), frameless->Extent()});
      made.push_back(std::move(frameless));
    }
    std::stable_sort(drawn_.begin(), drawn_.end(), [](const TDrawn& a, const TDrawn& b) {
      return a.Child->ScaleDenominator() > b.Child->ScaleDenominator();
    });
    // the children in the order their first rectangle draws, each set to
    // its last
    std::set<const T_LayerCADRG_Child*> placed;
    for (const TDrawn& d : drawn_) {
      if (!placed.insert(d.Child).second) continue;
      for (auto& m : made)
        if (m.get() == d.Child) children_.push_back(std::move(m));
    }
    for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it)
      if (placed.erase(it->Child) != 0) Point(*it);
    SetExtent(all);
    if (!drawn_.empty()) {
      width_ = drawn_.front().Child->Width();
      height_ = drawn_.front().Child->Height();
      readWidth_ = width_;
      readHeight_ = height_;
    }
  } catch (const std::exception&) {
    drawn_.clear();
    children_.clear();
    framesOf_.clear();
    decoder_.reset();
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  }
  // the rows of the layer are those of its first child (ReadLine)
  lineReader_ = &TGIS_LayerPixel::ReadLine;
  opened_ = true;
  SetFileInfo("CADRG - Compressed ARC Digitized Raster Graphics (TOC)\r\n"
              "Frames decoded by the system's own RPF reader");
}

void TGIS_LayerCADRG::LoadConfig() {
  TGIS_LayerPixel::LoadConfig();
  TStringList& zones = PixelParams().TransparentZone();
  if (zones.Count() == 0 && decoder_) {
    const auto& t = decoder_->TransparentColor();
    const std::string c = Format("$00%.2X%.2X%.2X", {int(t[0]), int(t[1]), int(t[2])});
    zones.Add(c + "," + c);
  }
}

T_LayerCADRG_Child* TGIS_LayerCADRG::Point(const TDrawn& d) {
  d.Child->SetViewer(nullptr);
  if (d.Child->Rectangle() != d.Rectangle || !GisIsSameExtent(d.Child->Extent(), d.Extent))
    d.Child->Retarget(d.Rectangle, d.Extent);
  return d.Child;
}

T_LayerCADRG_Child* TGIS_LayerCADRG::Set(const TDrawn& d) {
  T_LayerCADRG_Child* c = Point(d);
  c->SetViewer(viewer_);
  c->PixelParams().Assign(PixelParams());
  return c;
}

std::vector<const TGIS_LayerCADRG::TDrawn*> TGIS_LayerCADRG::ChildrenInView() const {
  std::vector<const TDrawn*> out;
  if (!viewer_) return out;
  const TGIS_Extent visible = viewer_->GetVisibleExtent();
  for (const TDrawn& d : drawn_)
    if (GisIsExtentIntersecting(d.Extent, visible)) out.push_back(&d);
  return out;
}

std::vector<const TGIS_LayerCADRG::TDrawn*> TGIS_LayerCADRG::ChildrenToDraw(const TGIS_Extent& extent) {
  std::vector<const TDrawn*> out;
  if (!viewer_ || !decoder_) return out;
  const auto& rects = decoder_->Rectangles();
  // what a rectangle shows of `extent`: its place and size, and the index
  // entries of its frames there (a frame touching it counts)
  using TFrame = std::tuple<int, int, std::uint32_t, std::string>;
  using TShown = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
                            std::uint32_t, std::uint32_t, std::vector<TFrame>>;
  std::vector<std::pair<const TDrawn*, TShown>> candidates;
  for (const TDrawn& d : drawn_) {
    const TGIS_Extent e = d.Extent;
    if (!GisIsExtentIntersecting(e, extent)) continue;
    const std::size_t rect = std::size_t(d.Rectangle);
    if (rect >= rects.size() || rect >= framesOf_.size()) continue;
    const TGIS_RPFRectangle& r = rects[rect];
    std::vector<TFrame> shown;
    ForFramesShown(*Point(d), extent, [&](const TGIS_RPFFrameEntry& entry) {
      shown.emplace_back(entry.Row, entry.Column, entry.PathOffset, entry.FileName);
    });
    // only frames draw: a rectangle without any there changes nothing
    if (shown.empty()) continue;
    std::sort(shown.begin(), shown.end());
    candidates.emplace_back(&d, TShown{Bits(e.XMin), Bits(e.YMin), Bits(e.XMax), Bits(e.YMax), r.FramesNS,
                                       r.FramesEW, std::move(shown)});
  }
  // of rectangles showing the same, the last one drawn is the one seen
  std::set<TShown> seen;
  for (std::size_t i = candidates.size(); i-- > 0;) {
    if (!seen.insert(candidates[i].second).second) candidates[i].first = nullptr;
  }
  for (auto& [d, shown] : candidates)
    if (d != nullptr) out.push_back(d);
  return out;
}

void TGIS_LayerCADRG::ForFramesShown(const T_LayerCADRG_Child& child, const TGIS_Extent& extent,
                                     const std::function<void(const TGIS_RPFFrameEntry&)>& use) const {
  const std::size_t rect = std::size_t(child.Rectangle());
  if (!decoder_ || rect >= framesOf_.size() || rect >= decoder_->Rectangles().size()) return;
  const TGIS_RPFRectangle& r = decoder_->Rectangles()[rect];
  const TGIS_Extent e = child.Extent();
  const double fw = (e.XMax - e.XMin) / std::max<std::uint32_t>(1, r.FramesEW);
  const double fh = (e.YMax - e.YMin) / std::max<std::uint32_t>(1, r.FramesNS);
  for (const int f : framesOf_[rect]) {
    const TGIS_RPFFrameEntry& entry = decoder_->Frames()[std::size_t(f)];
    // a hundredth of a frame around it: a frame at the edge is never missed
    const TGIS_Extent box = GisExtent(e.XMin + (entry.Column - 0.01) * fw,
                                      e.YMin + (entry.Row - 0.01) * fh,
                                      e.XMin + (entry.Column + 1.01) * fw,
                                      e.YMin + (entry.Row + 1.01) * fh);
    if (GisIsExtentIntersecting(box, extent)) use(entry);
  }
}

int TGIS_LayerCADRG::FramesAcross(const T_LayerCADRG_Child& child, const TGIS_Extent& extent) const {
  std::map<int, int> perRow;
  int most = 0;
  ForFramesShown(child, extent,
                 [&](const TGIS_RPFFrameEntry& entry) { most = std::max(most, ++perRow[entry.Row]); });
  return most;
}

std::optional<TGIS_Extent> TGIS_LayerCADRG::FramesBox(const T_LayerCADRG_Child& child,
                                                      const TGIS_Extent& extent) const {
  std::optional<TGIS_Extent> box;
  const std::size_t rect = std::size_t(child.Rectangle());
  if (!decoder_ || rect >= decoder_->Rectangles().size()) return box;
  const TGIS_RPFRectangle& r = decoder_->Rectangles()[rect];
  const TGIS_Extent e = child.Extent();
  const double fw = (e.XMax - e.XMin) / std::max<std::uint32_t>(1, r.FramesEW);
  const double fh = (e.YMax - e.YMin) / std::max<std::uint32_t>(1, r.FramesNS);
  ForFramesShown(child, extent, [&](const TGIS_RPFFrameEntry& entry) {
    const TGIS_Extent f = GisExtent(e.XMin + entry.Column * fw, e.YMin + entry.Row * fh,
                                    e.XMin + (entry.Column + 1) * fw, e.YMin + (entry.Row + 1) * fh);
    box = box ? GisExtent(std::min(box->XMin, f.XMin), std::min(box->YMin, f.YMin),
                          std::max(box->XMax, f.XMax), std::max(box->YMax, f.YMax))
              : f;
  });
  return box;
}

bool TGIS_LayerCADRG::DrawChild(T_LayerCADRG_Child& child) {
  TGIS_Extent drawn{0, 0, 0, 0};
  child.GetDrawExtent(drawn);
  const TGIS_Extent shown = GisExtentIntersection(drawn, child.Extent());
  const std::optional<TGIS_Extent> frames = FramesBox(child, drawn);
  // without a frame there it shows only its transparent colour
  if (!frames || !GisIsExtentIntersecting(*frames, shown)) return false;
  const TGIS_Extent box = GisExtentIntersection(*frames, shown);
  // frames over all it shows: drawn as any layer is
  if (box.XMin <= shown.XMin && box.YMin <= shown.YMin && box.XMax >= shown.XMax && box.YMax >= shown.YMax)
    return child.DrawDefault();
  // Elsewhere the child holds no frame, only its transparent colour: it
  // draws the pixels of the screen over its frames (DrawRaster takes one
  // around them),
  // so that a rectangle of a few frames in a wide view costs what its
  // frames cost. The part is whole screen pixels of the view, which keeps
  // every pixel's source where the whole view puts it.
  const TRect r = viewer_->MapToScreenRect(box);
  return child.DrawRaster(GisExtentIntersection(viewer_->ScreenToMapRect(r), drawn));
}

void TGIS_LayerCADRG::MakeRoom(const T_LayerCADRG_Child& child, const TGIS_Extent& extent) {
  decoder_->SetSlotCount(std::min(FramesAcross(child, extent) + 1, kMostSlots));
}

bool TGIS_LayerCADRG::DrawDefault() {
  bool drawn = false;
  if (!viewer_ || !decoder_) return false;
  decoder_->ForgetAbsentFrames();
  const TGIS_Extent visible = viewer_->GetVisibleExtent();
  // The rows of a drawing go down the picture: with room for every frame
  // a row meets, each frame shown is read and decoded once (the frames of
  // a row are held while the following rows of the same frames are drawn).
  // The room is given back after the drawing.
  const auto giveBack = ScopeExit([&] { decoder_->SetSlotCount(TGIS_FileCADRGDecoder::kSlots); });
  for (const TDrawn* d : ChildrenToDraw(visible)) {
    T_LayerCADRG_Child* c = Set(*d);
    MakeRoom(*c, visible);
    drawn = DrawChild(*c) || drawn;
    c->SetViewer(nullptr);
  }
  return drawn;
}

void TGIS_LayerCADRG::SetGridMode(bool on) {
  if (on == isGrid_) return;
  isGrid_ = on;
  if (on) {
    minValue_ = 0;
    maxValue_ = 255;
  }
  for (auto& c : children_)
    c->SetGridMode(on);
}

bool TGIS_LayerCADRG::Locate(const TGIS_Point& point, std::uint32_t& rgb, bool& transparent,
                             std::vector<double>& values) {
  if (point.X < extent_.XMin || point.X > extent_.XMax || point.Y < extent_.YMin ||
      point.Y > extent_.YMax)
    return false;
  // The answer is the pixel the picture shows there: that of the rectangle
  // drawn last with a frame at the point, unless the pixel is transparent
  // (a missing frame file or subframe), where the rectangles drawn before
  // it show through. Where every one is transparent, the last one's pixel;
  // where no rectangle has a frame, nothing is drawn and there is none.
  struct TAnswer {
    std::uint32_t Rgb;
    bool Transparent;
    std::vector<double> Values;
  };
  std::optional<TAnswer> below;
  if (decoder_) decoder_->ForgetAbsentFrames();
  const std::vector<const TDrawn*> inView = ChildrenInView();
  for (auto it = inView.rbegin(); it != inView.rend(); ++it) {
    T_LayerCADRG_Child* c = Set(**it);
    const auto release = ScopeExit([&] { c->SetViewer(nullptr); });
    if (!c->HasFrameAt(point)) continue;
    TAnswer a{0, false, {}};
    if (!c->Locate(point, a.Rgb, a.Transparent, a.Values)) continue;
    if (a.Transparent) {
      if (!below) below = std::move(a);
      continue;
    }
    below = std::move(a);
    break;
  }
  if (!below) return false;
  rgb = below->Rgb;
  transparent = below->Transparent;
  values = std::move(below->Values);
  return true;
}

bool TGIS_LayerCADRG::GetGrid(const TGIS_Extent& extent, TGIS_GridArray& grid) {
  bool answer = false;
  if (!decoder_) return false;
  decoder_->ForgetAbsentFrames();
  // rows are read down the extent, as a drawing reads them
  const auto giveBack = ScopeExit([&] { decoder_->SetSlotCount(TGIS_FileCADRGDecoder::kSlots); });
  for (const TDrawn* d : ChildrenInView()) {
    T_LayerCADRG_Child* c = Set(*d);
    MakeRoom(*c, extent);
    answer = c->GetGrid(extent, grid) || answer;
    c->SetViewer(nullptr);
  }
  return answer;
}

bool TGIS_LayerCADRG::GetBitmap(const TGIS_Extent& extent, TBitmap& bitmap) {
  if (decoder_) {
    decoder_->ForgetAbsentFrames();
    const auto& t = decoder_->TransparentColor();
    for (int y = 0; y < bitmap.Height() && bitmap.PixelFormat() == pf24bit; ++y) {
      std::uint8_t* row = bitmap.ScanLine(y);
      for (int x = 0; x < bitmap.Width(); ++x)
        row[3 * x] = t[2], row[3 * x + 1] = t[1], row[3 * x + 2] = t[0];
    }
  }
  bool answer = false;
  if (!decoder_) return false;
  const auto giveBack = ScopeExit([&] { decoder_->SetSlotCount(TGIS_FileCADRGDecoder::kSlots); });
  for (const TDrawn* d : ChildrenInView()) {
    T_LayerCADRG_Child* c = Set(*d);
    MakeRoom(*c, extent);
    answer = c->GetBitmap(extent, bitmap) || answer;
    c->SetViewer(nullptr);
  }
  return answer;
}

int TGIS_LayerCADRG::ReadLine(std::uint8_t* buffer, int row, int count, int offset) {
  // the first (coarsest) rectangle's rows stand for the layer's own
  if (drawn_.empty()) return 0;
  return Point(drawn_.front())->ReadLine(buffer, row, count, offset);
}
