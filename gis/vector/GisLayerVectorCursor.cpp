// TGIS_LayerVector: the raw cursor, the shape filter, the filtered cursor
// and the spatial search.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <typeinfo>
#include <utility>

#include "gis/core/GisResource.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/vector/GisShapeArc.h"
#include "gis/vector/GisShapeDraw.h"
#include "gis/vector/GisShapePoint.h"
#include "gis/vector/GisShapePolygon.h"
#include "gis/vector/GisSqlQuery.h"
#include "gis/viewer/GisSymbol.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Format.h"

namespace {

/// The search extent: the extent cut to the scope extent, widened by a
/// ten-billionth of its size (1e-10 for a point). `disjoint` tells that the
/// scope leaves nothing.
TGIS_Extent SearchExtent(const TGIS_Extent& extent, const TGIS_Extent& scope, bool& disjoint) {
  TGIS_Extent e = extent;
  disjoint = false;
  if (!GisIsEmptyExtent(scope)) {
    if (!GisIsExtentIntersecting(extent, scope)) {
      // The intersection of disjoint extents is no place at all (not the origin).
      disjoint = true;
      return GisEmptyExtent();
    }
    e = GisExtentIntersection(extent, scope);
  }
  double d = std::max(std::fabs(e.XMax - e.XMin), std::fabs(e.YMax - e.YMin)) / 1e10;
  if (d == 0) d = 1e-10;
  return {e.XMin - d, e.YMin - d, e.XMax + d, e.YMax + d};
}

/// An extent whose corners the identity conversion gives back as they are:
/// ordered, not empty, within half the largest double.
bool PlainExtent(const TGIS_Extent& e) {
  constexpr double half = std::numeric_limits<double>::max() / 2;
  return e.XMin <= e.XMax && e.YMin <= e.YMax && std::fabs(e.XMin) <= half &&
         std::fabs(e.XMax) <= half && std::fabs(e.YMin) <= half && std::fabs(e.YMax) <= half;
}

/// shape.GetPaintExtent() for a shape of `layer`, which has a viewer: in
/// short where the answer is the raw extent widened by the margins of the
/// shape's kind (a point, a multipoint, or a line or polygon, each of
/// exactly its class), the layer keeps coordinates as they are and the
/// viewer neither paints at full extents nor has no zoom; through the shape
/// otherwise. The filter asks this of every hit of a search. The classes
/// are told by the address of their type information (a class whose
/// information lies elsewhere only takes the longer way).
TGIS_Extent FilterPaintExtent(TGIS_LayerVector& layer, TGIS_Viewer& viewer, TGIS_Shape& shape) {
  const std::type_info* type = &typeid(shape);
  const TGIS_PaintMarginsKind kind = type == &typeid(TGIS_ShapePoint) ? TGIS_PaintMarginsKind::Point
                                     : type == &typeid(TGIS_ShapeMultiPoint)
                                         ? TGIS_PaintMarginsKind::MultiPoint
                                         : TGIS_PaintMarginsKind::Outline;
  if (shape.Layer() != &layer ||
      (kind == TGIS_PaintMarginsKind::Outline && type != &typeid(TGIS_ShapeArc) &&
       type != &typeid(TGIS_ShapePolygon)) ||
      (viewer.IsPainting() && viewer.FullPaint()) || !(viewer.Zoom() > 0) ||
      !layer.ConvertsPointsAsTheyAre())
    return shape.GetPaintExtent();
  const TGIS_Extent e = shape.GetExtentRaw();
  if (!PlainExtent(e)) return shape.GetPaintExtent();
  const TGIS_Point m = layer.PaintMargins(shape.GetParamsSection(), viewer, kind);
  return {e.XMin - m.X, e.YMin - m.Y, e.XMax + m.X, e.YMax + m.Y};
}

std::string CombinedQuery(const std::string& scope, const std::string& query) {
  if (scope.empty()) return query;
  if (query.empty()) return scope;
  return Format("(%s) AND (%s)", {scope, query});
}

} // namespace

void TGIS_LayerVector::CursorFirst(const TGIS_Extent& extent, const std::string& query,
                                   bool skipDeleted, const std::string& pattern,
                                   TGIS_Shape* shape) {
  // A pass FindFirst starts records what it sees of each shape on the map;
  // any other walk ends a recording one.
  const bool record = std::exchange(recordNextPass_, false) && rtree_ != nullptr &&
                      viewer_ != nullptr;
  if (seenPass_.Recording || record) {
    seenPass_.Recording = seenPass_.Complete = false;
    seenPass_.Shapes.clear();
  }
  if (record) {
    seenPass_.Recording = true;
    seenPass_.Ordered = true;
    seenPass_.Boxes = 0;
    seenPass_.State = ViewerStepsState();
    seenPass_.Generation = rtree_->Generation();
    seenPass_.Extent = extent_;
    seenPass_.Shapes.reserve(shapes_.size());
  }
  bool disjoint = false;
  cursorExtent_ = SearchExtent(extent, scopeExtent_, disjoint);
  scopeDisjoint_ = disjoint;
  cursorQueryText_ = CombinedQuery(scope_, query);
  if (cursorQueryText_.empty()) {
    query_.reset();
  } else {
    auto compiled = std::make_unique<TGIS_SqlQuery>();
    compiled->SetText(cursorQueryText_);
    query_ = std::move(compiled);
  }
  relationShape_ = shape;
  relationPattern_ = pattern;
  cursorSkipDeleted_ = skipDeleted;
  topology_ = GisCreateTopology();
  if (shape != nullptr) topology_->SetPreparedShape(shape);

  position_ = -1;
  current_ = nullptr;
  for (;;) {
    CursorNext();
    if (CursorEof() || current_->IsNewShape()) break;
  }
}

void TGIS_LayerVector::CursorNext() {
  ++position_;
  current_ = position_ >= 0 && position_ < ShapeCount() ? shapes_[position_].get() : nullptr;
}

TGIS_Shape* TGIS_LayerVector::NextNewShape() {
  while (!CursorEof() && (CursorShape() == nullptr || !CursorShape()->IsNewShape())) CursorNext();
  if (CursorEof()) return nullptr;
  TGIS_Shape* shape = CursorShape();
  CursorNext();
  return shape;
}

std::int32_t TGIS_LayerVector::ScanLastUid() const {
  auto* self = const_cast<TGIS_LayerVector*>(this);
  std::int32_t last = 0;
  self->MoveFirst(GisWholeWorldExtent(), "", false);
  while (!self->Eof()) {
    last = self->GetCurrentShape()->Uid();
    self->MoveNext();
  }
  return last;
}

bool TGIS_LayerVector::CursorEof() const {
  return shapes_.empty() || position_ >= ShapeCount();
}

TGIS_Shape* TGIS_LayerVector::CursorShape() const {
  if (current_ != nullptr) return current_;
  if (position_ >= 0 && position_ < ShapeCount()) return shapes_[position_].get();
  return nullptr;
}

bool TGIS_LayerVector::MeetsPaintedSearch(TGIS_Shape& shape) {
  if (scopeDisjoint_ || viewer_ == nullptr) return false;
  // A scan that measures the layer as it goes notes every shape it meets.
  const bool recording = seenPass_.Recording && shape.Layer() == this;
  if (recording && shape.IsEmpty())
    NoteSeen({shape.Uid(), 0, false, GisEmptyExtent(), {0, 0}, {0, 0}});
  // A search of the whole world walks the whole layer (its index, extent and
  // last UID are taken so, and a save writes what it walks): a shape the
  // viewer shows nothing of now (wholly beyond a hemisphere's horizon, whose
  // box on the map is empty) is in it as well, and comes into view with the
  // next change of the conversions; so is a shape without vertices, as it is
  // in a layer outside a viewer.
  const bool whole = GisIsWholeWorld(cursorExtent_);
  if (shape.IsEmpty()) return whole;
  if (GisIsEmptyExtent(cursorExtent_)) return false;
  if (whole && !recording) return true;
  TGIS_Extent box;
  if (recording) {
    box = RecordedPaintExtent(shape);
  } else if (const std::int64_t at = std::exchange(filterNote_, -1);
             at >= 0 && std::size_t(at) < seenPass_.Shapes.size() &&
             seenPass_.Shapes[std::size_t(at)].Uid == shape.Uid() && !seenPass_.Shapes[std::size_t(at)].Always &&
             shape.Layer() == this && seenPass_.Complete && !seenPass_.Recording &&
             rtree_ != nullptr && seenPass_.Generation == rtree_->Generation() &&
             GisIsSameExtent(seenPass_.Extent, extent_) &&
             viewer_->RotationAngle() == seenPass_.State.Rotation) {
    // A hit of a search answered from the notes, which still hold (the
    // search found them holding for the conversions; no shape changed
    // since): its box on the map as noted.
    box = PaintExtentFromBox(shape, seenPass_.Shapes[std::size_t(at)].Box);
  } else {
    box = FilterPaintExtent(*this, *viewer_, shape);
  }
  return whole || GisIsExtentIntersecting(box, cursorExtent_);
}

bool TGIS_LayerVector::PassesExtent(TGIS_Shape* shape) {
  if (scopeDisjoint_) return false;
  if (viewer_ == nullptr) return true;
  if (!MeetsPaintedSearch(*shape)) return false;
  if (!viewer_->IsPainting()) return true;
  const int smart = shape->ShapeType() == gisShapeTypePoint ? 0 : shape->GetSmartSize();
  if (smart == 0) return true;
  const TGIS_Extent e = shape->GetExtent();
  return ((e.XMax - e.XMin) + (e.YMax - e.YMin)) * viewer_->Zoom() > viewer_->TwipsToPixels(smart);
}

TGIS_Point TGIS_LayerVector::PaintMargins(TGIS_ParamsSectionVector& section, TGIS_Viewer& viewer,
                                          TGIS_PaintMarginsKind kind) {
  TPaintMarginsMemo& memo = paintMargins_[std::size_t(kind)];
  TGIS_SymbolAbstract* symbol =
      kind == TGIS_PaintMarginsKind::Outline ? nullptr : section.GetMarker().Symbol();
  // A symbol's size follows its last preparation, which no stamp sees.
  const int symbolSize = symbol != nullptr ? symbol->GetSize() : 0;
  const double zoom = viewer.Zoom();
  const int ppi = viewer.PixelsPerInch();
  if (memo.Stamp == section.Stamp() && memo.Viewer == &viewer && memo.Zoom == zoom &&
      memo.PixelsPerInch == ppi && memo.SymbolSize == symbolSize)
    return memo.Margins;
  const TGIS_Point m =
      kind == TGIS_PaintMarginsKind::Outline
          ? GisPaintMargins(section, viewer)
          : GisMarkerPaintMargins(section, viewer, kind == TGIS_PaintMarginsKind::Point);
  memo = {section.Stamp(), &viewer, zoom, ppi, symbolSize, m};
  return m;
}

TGIS_Extent TGIS_LayerVector::RecordedPaintExtent(TGIS_Shape& shape) {
  TSeenOnMap seen{shape.Uid(), 0, false, GisEmptyExtent(), {0, 0}, {0, 0}};
  const TGIS_Extent r = shape.GetExtentRaw();
  const bool empty = GisIsEmptyExtent(r);
  const std::type_info* type = &typeid(shape);
  const TGIS_PaintMarginsKind kind =
      type == &typeid(TGIS_ShapePoint)        ? TGIS_PaintMarginsKind::Point
      : type == &typeid(TGIS_ShapeMultiPoint) ? TGIS_PaintMarginsKind::MultiPoint
                                              : TGIS_PaintMarginsKind::Outline;
  const bool ownClass = kind == TGIS_PaintMarginsKind::Outline && type != &typeid(TGIS_ShapeArc) &&
                        type != &typeid(TGIS_ShapePolygon);
  seen.Always = empty || ownClass;
  if (!empty) {
    seen.Corner = {r.XMin, r.YMin};
    // GisShapeViewerExtent, from the stored box just read.
    if (shape.SeenOnDisc()) {
      seen.First = {std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::quiet_NaN()};
      seen.Box = shape.GetExtent();
    } else {
      seen.Box = ExtentToViewer(r, seen.First);
    }
    if (r.XMin == r.XMax && r.YMin == r.YMax) {
      seen.Kind = 1;
    } else {
      seen.Kind = GisIsEmptyExtent(seen.Box)                                   ? 0
                  : std::isfinite(seen.First.X) && std::isfinite(seen.First.Y) ? 4
                  : shape.GetNumPoints() > 0                                   ? 2
                                                                               : 3;
      if (seen.Kind == 2) seen.First = shape.RawPoint(0);
    }
  }
  NoteSeen(seen);
  if (empty) return FilterPaintExtent(*this, *viewer_, shape);
  // What GetPaintExtent gives, from the box converted once: the box widened
  // by the margins of the shape's kind (of exactly its class; another class
  // takes the longer way); an empty box (nothing shown) as it is.
  if (ownClass) return FilterPaintExtent(*this, *viewer_, shape);
  return PaintExtentFromBox(shape, seen.Box);
}

TGIS_Extent TGIS_LayerVector::PaintExtentFromBox(TGIS_Shape& shape, const TGIS_Extent& box) {
  if (GisIsEmptyExtent(box) || (viewer_->IsPainting() && viewer_->FullPaint()) ||
      !(viewer_->Zoom() > 0))
    return box;
  const std::type_info* type = &typeid(shape);
  const TGIS_PaintMarginsKind kind =
      type == &typeid(TGIS_ShapePoint)        ? TGIS_PaintMarginsKind::Point
      : type == &typeid(TGIS_ShapeMultiPoint) ? TGIS_PaintMarginsKind::MultiPoint
                                              : TGIS_PaintMarginsKind::Outline;
  const TGIS_Point m = PaintMargins(shape.GetParamsSection(), *viewer_, kind);
  return {box.XMin - m.X, box.YMin - m.Y, box.XMax + m.X, box.YMax + m.Y};
}

void TGIS_LayerVector::FinishRecordedPass() {
  if (!seenPass_.Recording) return;
  seenPass_.Recording = false;
  seenPass_.Complete = rtree_ != nullptr && seenPass_.Generation == rtree_->Generation() &&
                       GisIsSameExtent(seenPass_.Extent, extent_) &&
                       seenPass_.State == ViewerStepsState();
  if (!seenPass_.Complete) seenPass_.Shapes.clear();
}

void TGIS_LayerVector::NoteSeen(const TSeenOnMap& seen) {
  // Whether the notes come in increasing UIDs, and how many are not one
  // place, are kept as they are taken (no second pass over them).
  if (!seenPass_.Shapes.empty() && seenPass_.Shapes.back().Uid >= seen.Uid)
    seenPass_.Ordered = false;
  if (seen.Kind != 1 && !seen.Always) ++seenPass_.Boxes;
  seenPass_.Shapes.push_back(seen);
}

bool TGIS_LayerVector::NotesServe(double& turn) const {
  // The notes hold what the filter computes of each shape's box on the map
  // while nothing it depends on changed: the viewer's conversions with the
  // rotation, the shapes the index holds and their stored boxes (every
  // change of either renews the index), the layer's extent. On a
  // hemisphere's disc what it shows of a shape follows the shape's
  // vertices, which an edit may change within the same stored box: there
  // only a place's note holds (its stored box is its one vertex), and the
  // notes serve a layer of places (the rest, a sixteenth at most, go to the
  // filter; a layer of more of them is measured).
  turn = 0;
  if (!(seenPass_.Complete && !seenPass_.Recording && seenPass_.Ordered && rtree_ != nullptr &&
        viewer_ != nullptr && seenPass_.Generation == rtree_->Generation() &&
        GisIsSameExtent(seenPass_.Extent, extent_)))
    return false;
  if (seenPass_.Boxes > seenPass_.Shapes.size() / 16 && ViewerHasHorizon()) return false;
  const TGIS_ViewerStepsState now = ViewerStepsState();
  if (seenPass_.State == now) return true;
  // A turn of the map about the same point changes nothing else: every
  // point on the map turns alike, and the notes bound the boxes turned.
  TGIS_ViewerStepsState turned = seenPass_.State;
  turned.Rotation = now.Rotation;
  if (!(turned == now)) return false;
  turn = now.Rotation - seenPass_.State.Rotation;
  return std::isfinite(turn);
}

void TGIS_LayerVector::CandidatesFromNotes(const TGIS_Extent& e, double turn) {
  // A box widened by the margins meets the search extent where the box
  // meets the extent widened by them; a little more for the rounding of
  // either sum.
  const double pad = 1e-9 * std::max({std::fabs(e.XMin), std::fabs(e.XMax), std::fabs(e.YMin),
                                      std::fabs(e.YMax), e.XMax - e.XMin, e.YMax - e.YMin});
  const TGIS_Extent w{e.XMin - pad, e.YMin - pad, e.XMax + pad, e.YMax + pad};
  // On a hemisphere's disc a shape that is not one place goes to the
  // filter, which takes its box anew (no note: beyond every note's index).
  const bool disc = ViewerHasHorizon();
  constexpr std::uint32_t kNoNote = std::numeric_limits<std::uint32_t>::max();
  if (turn == 0) {
    for (std::size_t i = 0; i < seenPass_.Shapes.size(); ++i) {
      const TSeenOnMap& seen = seenPass_.Shapes[i];
      if (disc && seen.Kind != 1 && !seen.Always) {
        findUids_.push_back(seen.Uid);
        findNoteOf_.push_back(kNoNote);
      } else if (seen.Always || GisIsExtentIntersecting(seen.Box, w)) {
        findUids_.push_back(seen.Uid);
        findNoteOf_.push_back(std::uint32_t(i));
      }
    }
    return;
  }
  // The map turned since the pass, about the same point: every point the
  // pass put on the map is now where the turn by `turn` about that point
  // takes it. A noted box holds each point the pass took the shape's box
  // from and, by its pad, the edges' images between them; the box of the
  // turned box holds them turned. The filter's box now is taken from
  // points of the same edges (where they bend, maybe from more of them)
  // and padded by at most three ten-thousandths of its size (see the
  // layer's ExtentToViewer): each turned box is widened by two thousandths
  // of its size and by the rounding of the numbers, so a shape it leaves
  // out does not meet the search. The filter takes each candidate's box
  // anew (no note is its box now). A box that is no box (empty, or not
  // finite numbers) goes to the filter.
  const TGIS_Point o = viewer_->RotationPoint();
  const double c = std::cos(turn), s = std::sin(turn);
  const double ac = std::fabs(c), as = std::fabs(s);
  const double around = std::max(std::fabs(o.X), std::fabs(o.Y));
  for (const TSeenOnMap& seen : seenPass_.Shapes) {
    const TGIS_Extent& b = seen.Box;
    // A place beyond a hemisphere's horizon stays beyond it under any turn.
    if (disc && seen.Kind == 1 && !seen.Always && GisIsEmptyExtent(b)) continue;
    bool candidate = seen.Always || (disc && seen.Kind != 1) || GisIsEmptyExtent(b) ||
                     !std::isfinite(b.XMin) || !std::isfinite(b.XMax) ||
                     !std::isfinite(b.YMin) || !std::isfinite(b.YMax);
    if (!candidate) {
      const double hx = (b.XMax - b.XMin) / 2, hy = (b.YMax - b.YMin) / 2;
      const double dx = b.XMin + hx - o.X, dy = b.YMin + hy - o.Y;
      const double x = o.X + c * dx + s * dy, y = o.Y - s * dx + c * dy;
      double tx = hx * ac + hy * as, ty = hx * as + hy * ac;
      const double widen = 2e-3 * std::max(tx, ty) +
                           1e-9 * std::max({around, std::fabs(dx), std::fabs(dy), std::fabs(x),
                                            std::fabs(y), tx, ty});
      tx += widen;
      ty += widen;
      candidate = x + tx >= w.XMin && x - tx <= w.XMax && y + ty >= w.YMin && y - ty <= w.YMax;
    }
    if (candidate) findUids_.push_back(seen.Uid);
  }
}

TGIS_Extent TGIS_LayerVector::PaintSearchExtent() {
  if (viewer_ == nullptr || (viewer_->IsPainting() && viewer_->FullPaint())) return cursorExtent_;
  // The widest of what lines and polygons, points and multipoints add.
  TGIS_ParamsSectionVector& section = GetParamsSection();
  TGIS_Point m = PaintMargins(section, *viewer_, TGIS_PaintMarginsKind::Outline);
  for (const auto kind : {TGIS_PaintMarginsKind::Point, TGIS_PaintMarginsKind::MultiPoint}) {
    const TGIS_Point marker = PaintMargins(section, *viewer_, kind);
    m = {std::max(m.X, marker.X), std::max(m.Y, marker.Y)};
  }
  return {cursorExtent_.XMin - m.X, cursorExtent_.YMin - m.Y, cursorExtent_.XMax + m.X,
          cursorExtent_.YMax + m.Y};
}

bool TGIS_LayerVector::MatchesFilter(TGIS_Shape* shape) {
  if (shape == nullptr) return false;
  if (!PassesExtent(shape)) return false;
  if (query_ != nullptr && !query_->EvaluateBoolean(shape, false, *this)) return false;
  if (relationShape_ != nullptr && !topology_->Relate(relationShape_, shape, relationPattern_))
    return false;
  return true;
}

void TGIS_LayerVector::MoveFirst(const TGIS_Extent& extent, const std::string& query,
                                 bool skipDeleted, const std::string& pattern, TGIS_Shape* shape) {
  CursorFirst(extent, query, skipDeleted, pattern, shape);
  position_ = -1;
  current_ = nullptr;
  MoveNext();
}

void TGIS_LayerVector::MoveNext() {
  for (;;) {
    CursorNext();
    if (CursorEof()) return;
    if (cursorSkipDeleted_ && current_->IsDeleted()) continue;
    if (MatchesFilter(current_)) return;
  }
}

TGIS_Shape* TGIS_LayerVector::FindFirst(const TGIS_Extent& extent, const std::string& query,
                                        bool skipDeleted, const std::string& pattern,
                                        TGIS_Shape* shape) {
  const bool searched = !GisIsWholeWorld(extent) && !GisIsEmptyExtent(extent) && rtree_ != nullptr;
  // Where no measure of the shapes on the map serves (the first search
  // after a change of the viewer's conversions), the tree's pages taken to
  // the map tell the shapes that may meet the search, and only those go to
  // the filter; where that would convert too many pages, the search goes
  // through the shapes and measures them as the filter converts them.
  // Where the last pass's notes hold for the conversions now (the map
  // perhaps turned since), the search is answered from them: the shapes
  // whose noted box meets it (turned with the map) go to the filter, and
  // no other shape is converted.
  // A measure that holds serves before them, unless it leaves nothing out
  // (too many shapes move across the layer: every search would go through
  // the shapes).
  double notesTurn = 0;
  const bool fromNotes = searched && !ViewerKeepsLayerBoxes() &&
                         (!LargestOnMapHolds() || !std::isfinite(largestOnMap_.RestSize.X) ||
                          !std::isfinite(largestOnMap_.RestSize.Y) ||
                          !std::isfinite(largestOnMap_.RestRoundTrip.X) ||
                          !std::isfinite(largestOnMap_.RestRoundTrip.Y)) &&
                         NotesServe(notesTurn);
  const bool passMeasures = searched && !fromNotes && !MeasureLargestShapeOnMap();
  CursorFirst(extent, query, skipDeleted, pattern, shape);
  // The search is in viewer units, the tree's boxes in layer units: the
  // tree answers through the layer's window for the search (which holds
  // every shape the search meets, margins of the style included), where
  // there is one and it leaves out most of the layer: less than a
  // sixteenth of the layer's extent, measured in layer units (where they
  // are the viewer's, on the search's own extent).
  TGIS_Extent window = GisEmptyExtent();
  findUsesRTree_ = searched;
  findOutsized_ = false;
  bool findFromNotes = false, findFromPages = false;
  if (searched && !scopeDisjoint_ && !GisIsEmptyExtent(cursorExtent_)) {
    if (passMeasures) {
      findFromPages = true;
    } else if (fromNotes) {
      findFromNotes = true;
    } else {
      window = TreeWindow(PaintSearchExtent());
      findUsesRTree_ = !GisIsWholeWorld(window) &&
                       GisExtentArea(extent_) / 16 >
                           GisExtentArea(ConvertsPointsAsTheyAre() ? extent : window);
    }
  }
  findUids_.clear();
  findNoteOf_.clear();
  findNext_ = 0;
  findTree_ = nullptr;
  findTreeUids_.clear();
  if (findFromPages) {
    // Nothing measured under the conversions now: the tree's pages tell
    // which shapes may meet the search, unless that costs more than a pass
    // through the shapes, which then measures them as it goes.
    bool served = false;
    try {
      served = CandidatesFromPages(PaintSearchExtent());
    } catch (const EGIS_Exception&) {
      served = false; // the index cannot be read now: the pass gives the same answer
    }
    if (!served) {
      findUids_.clear();
      findUsesRTree_ = false;
      recordNextPass_ = true;
    }
  }
  if (!findUsesRTree_) {
    MoveFirst(extent, query, skipDeleted, pattern, shape);
    recordNextPass_ = false;
    if (Eof()) {
      FinishRecordedPass();
      return nullptr;
    }
    return GetCurrentShape();
  }
  // The tree holds bare extents while the filter tests paint extents, which
  // pens, outlines and labels widen: the tree is searched with the filter's
  // window widened by the layer style's margins, and shapes with a style of
  // their own (whose margins may be larger) are put to the filter as well,
  // after the tree's hits. The hits are taken from the tree a batch at a
  // time; a shape deleted or moved meanwhile changes the tree, which then
  // hands out the rest of the walk as it stood before the change.
  findOwnStyles_ = ownStyles_;
  if (findFromNotes) CandidatesFromNotes(PaintSearchExtent(), notesTurn);
  if (!GisIsEmptyExtent(window)) {
    std::int32_t first = -1;
    try {
      first = rtree_->FindFirst(window, -1);
    } catch (const EGIS_Exception&) {
      // The index file is busy (another opener's change stays uncommitted
      // past the wait) or cannot be read: this search goes through the
      // shapes, which give the same answer.
      findUsesRTree_ = false;
      findOutsized_ = false;
      MoveFirst(extent, query, skipDeleted, pattern, shape);
      return Eof() ? nullptr : GetCurrentShape();
    }
    if (first >= 0) {
      // An outsized shape comes after the walk.
      if (!findOutsized_ ||
          !std::binary_search(findOutsizedUids_.begin(), findOutsizedUids_.end(), first))
        findUids_.push_back(first);
      findTree_ = rtree_.get();
    }
  }
  if (findOwnStyles_) findTreeUids_ = findUids_;
  if (findTree_ == nullptr) FindRestApart();
  return FindNext();
}

namespace {

/// ViewerStepsState without the rotation of the map.
TGIS_ViewerStepsState StepsStateUnturned(TGIS_ViewerStepsState s) {
  s.Rotation = s.RotationX = s.RotationY = 0;
  return s;
}

/// A width, height or move measured: a value that is not a number counts
/// as endless.
double MeasuredValue(double v) {
  return v >= 0 && v <= std::numeric_limits<double>::max() ? v
                                                           : std::numeric_limits<double>::infinity();
}

} // namespace

bool TGIS_LayerVector::LargestOnMapHolds() const {
  return largestOnMap_.Known && rtree_ != nullptr &&
         largestOnMap_.Generation == rtree_->Generation() &&
         GisIsSameExtent(largestOnMap_.Extent, extent_) &&
         largestOnMap_.State == StepsStateUnturned(ViewerStepsState());
}

TGIS_Point TGIS_LayerVector::TurnedSize(const TGIS_Point& size) const {
  const double turn =
      (viewer_ != nullptr ? viewer_->RotationAngle() : 0.0) - largestOnMap_.Rotation;
  if (turn == 0) return size;
  // Each box turned by the difference of the rotations (about any point)
  // lies in the box of the turned box; a little more for the rounding of
  // the turned points.
  const double c = std::fabs(std::cos(turn)), s = std::fabs(std::sin(turn));
  constexpr double kRounding = 1 + 1e-9;
  return {(size.X * c + size.Y * s) * kRounding, (size.X * s + size.Y * c) * kRounding};
}

TGIS_Point TGIS_LayerVector::PaddedRoundTrip(const TGIS_Point& roundTrip) const {
  const double turn =
      (viewer_ != nullptr ? viewer_->RotationAngle() : 0.0) - largestOnMap_.Rotation;
  if (turn == 0) return roundTrip;
  // Another rotation rounds the way to the map and back otherwise.
  const double pad = 1e-9 * GisMax(extent_.XMax - extent_.XMin, extent_.YMax - extent_.YMin);
  return {roundTrip.X + pad, roundTrip.Y + pad};
}

bool TGIS_LayerVector::LargestShapeOnMap(TGIS_Point& size, TGIS_Point& roundTrip) const {
  if (!LargestOnMapHolds()) return false;
  size = TurnedSize(largestOnMap_.Size);
  roundTrip = PaddedRoundTrip(largestOnMap_.RoundTrip);
  return true;
}

bool TGIS_LayerVector::MeasureLargestShapeOnMap() {
  // Only a viewer that may bend the layer's boxes asks.
  if (ViewerKeepsLayerBoxes() || LargestOnMapHolds()) return true;
  largestOnMap_.Known = false;
  // The boxes on the map cost about what a pass through the shapes costs:
  // they are taken from the last such pass under the viewer's conversions
  // now (its rotation aside), and where there is none the search makes one.
  const TGIS_ViewerStepsState turned = ViewerStepsState();
  TSeenPass& seen = seenPass_;
  const bool fromPass = seen.Complete && !seen.Recording &&
                        seen.Generation == rtree_->Generation() &&
                        GisIsSameExtent(seen.Extent, extent_) &&
                        StepsStateUnturned(seen.State) == StepsStateUnturned(turned);
  if (!fromPass) {
    seen.Complete = false;
    seen.Shapes.clear();
    // Points as well: a point's box on the map is its one image, which
    // costs less than its way to the map and back.
    return false;
  }
  // Every shape the tree holds (what any of its searches may give), as the
  // filter measures it. An index that cannot be read now leaves it unknown
  // (the searches go through every shape).
  std::vector<std::int32_t> all;
  try {
    if (const std::int32_t first = rtree_->FindFirst(GisWholeWorldExtent(), -1); first >= 0) {
      all.push_back(first);
      std::vector<std::int32_t> batch(512);
      for (std::size_t n; (n = rtree_->FindNext(batch.data(), batch.size())) > 0;)
        all.insert(all.end(), batch.begin(), batch.begin() + std::ptrdiff_t(n));
    }
  } catch (const EGIS_Exception&) {
    return true;
  }
  std::vector<TSeenOnMap> shapes = std::move(seen.Shapes);
  seen.Shapes.clear();
  seen.Complete = false;
  const auto byUid = [](const TSeenOnMap& a, const TSeenOnMap& b) { return a.Uid < b.Uid; };
  if (!std::is_sorted(shapes.begin(), shapes.end(), byUid))
    std::stable_sort(shapes.begin(), shapes.end(), byUid);
  // The sizes are measured under the rotation the pass saw; the moves under
  // any (a rotation rounds them alone, which PaddedRoundTrip allows for).
  const bool sameTurn = !fromPass || seen.State == turned;
  const double seenRotation =
      fromPass ? seen.State.Rotation : viewer_ != nullptr ? viewer_->RotationAngle() : 0.0;
  const bool horizon = ViewerHasHorizon();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const auto held = [](const TGIS_Extent& e, const TGIS_Point& q) {
    return q.X >= e.XMin && q.X <= e.XMax && q.Y >= e.YMin && q.Y <= e.YMax;
  };
  // How far the way to the map and back moves a point (its image q).
  const auto moveOf = [&](const TGIS_Point& p, const TGIS_Point& q) -> TGIS_Point {
    TGIS_Point back;
    if (!PointFromViewerChecked(q, true, back)) return {inf, inf};
    return {std::fabs(back.X - p.X), std::fabs(back.Y - p.Y)};
  };
  // One place (a point): its box on the map is its image, or nothing beyond
  // a horizon (false).
  const auto placeMove = [&](const TGIS_Point& p, TGIS_Point& moved) {
    TGIS_Point q;
    const TOnDisc on = PointToViewerOnDisc(p, q);
    if (on == TOnDisc::OnHorizon || (on == TOnDisc::Refused && ViewerHasHorizon())) return false;
    moved = on == TOnDisc::Refused ? TGIS_Point{inf, inf} : moveOf(p, q);
    return true;
  };
  // A search whose window is widened by the largest box on the map holds
  // the whole box of every shape that meets it, so any one point of the
  // shape's stored box whose image that box (`e`, under the rotation now)
  // holds: the window taken back holds it up to how far the way moves it.
  // One such point is measured.
  const auto shapeMove = [&](const TGIS_Shape& s, const TGIS_Extent& e) {
    const TGIS_Extent r = s.GetExtentRaw();
    TGIS_Point moved{0, 0};
    const double mx = (r.XMin + r.XMax) / 2, my = (r.YMin + r.YMax) / 2;
    const TGIS_Point boxPoints[8] = {{r.XMin, r.YMin}, {r.XMax, r.YMin}, {r.XMax, r.YMax},
                                     {r.XMin, r.YMax}, {mx, r.YMin},     {r.XMax, my},
                                     {mx, r.YMax},     {r.XMin, my}};
    bool measuredOne = false;
    const auto tryPoint = [&](const TGIS_Point& p) {
      TGIS_Point q;
      if (PointToViewerOnDisc(p, q) != TOnDisc::Visible || !held(e, q)) return false;
      moved = moveOf(p, q);
      return measuredOne = true;
    };
    if (s.GetNumPoints() == 0 || !tryPoint(s.RawPoint(0)))
      for (const TGIS_Point& p : boxPoints)
        if (tryPoint(p)) break;
    if (!measuredOne) {
      // No such point found: each vertex and each point of the stored box,
      // the largest move of them.
      const auto widen = [&](const TGIS_Point& p) {
        TGIS_Point q;
        const TOnDisc on = PointToViewerOnDisc(p, q);
        if (on == TOnDisc::OnHorizon || (on == TOnDisc::Refused && ViewerHasHorizon())) return;
        const TGIS_Point d = on == TOnDisc::Refused ? TGIS_Point{inf, inf} : moveOf(p, q);
        moved = {std::max(moved.X, MeasuredValue(d.X)), std::max(moved.Y, MeasuredValue(d.Y))};
      };
      for (int i = 0; i < s.GetNumPoints(); ++i)
        widen(s.RawPoint(i));
      for (const TGIS_Point& p : boxPoints)
        widen(p);
    }
    return moved;
  };
  // A box measured under the rotation now, as the pass's rotation turns it.
  const auto toSeenTurn = [&](const TGIS_Point& size) {
    const double turn = (viewer_ != nullptr ? viewer_->RotationAngle() : 0.0) - seenRotation;
    if (turn == 0) return size;
    const double c = std::fabs(std::cos(turn)), s = std::fabs(std::sin(turn));
    constexpr double kRounding = 1 + 1e-9;
    return TGIS_Point{(size.X * c + size.Y * s) * kRounding, (size.X * s + size.Y * c) * kRounding};
  };
  struct TMeasured {
    std::int32_t Uid;
    TGIS_Point Size, Moved;
  };
  std::vector<TMeasured> measured;
  measured.reserve(all.size());
  // Once more shapes than the searches would keep apart move, on their way
  // to the map and back, across the whole layer, no window leaves anything
  // out: the measure ends there, and the searches under it go through the
  // shapes at once.
  const std::size_t apart = 4 * std::min<std::size_t>(32, all.size() / 16);
  const double spanX = extent_.XMax - extent_.XMin, spanY = extent_.YMax - extent_.YMin;
  std::size_t across = 0;
  const auto keep = [&](const TMeasured& m) {
    measured.push_back(m);
    if (!GisIsEmptyExtent(extent_) && MeasuredValue(m.Moved.X) >= spanX &&
        MeasuredValue(m.Moved.Y) >= spanY)
      ++across;
  };
  // Each uid's note: where the notes' uids are about as many as their
  // range (a layer's own numbering), by a table of the range; else by
  // halving. What is measured does not depend on how it is found.
  std::vector<std::int32_t> noteOf;
  const std::int64_t firstUid = shapes.empty() ? 0 : shapes.front().Uid;
  const std::int64_t range = shapes.empty() ? 0 : std::int64_t(shapes.back().Uid) - firstUid + 1;
  if (range > 0 && range <= 4 * std::int64_t(shapes.size()) + 64) {
    noteOf.assign(std::size_t(range), -1);
    for (std::size_t i = shapes.size(); i-- > 0;)
      noteOf[std::size_t(shapes[i].Uid - firstUid)] = std::int32_t(i);
  }
  const auto noteFor = [&](std::int32_t uid) {
    if (!noteOf.empty()) {
      const std::int64_t at = std::int64_t(uid) - firstUid;
      return at >= 0 && at < range && noteOf[std::size_t(at)] >= 0
                 ? shapes.begin() + noteOf[std::size_t(at)]
                 : shapes.end();
    }
    return std::lower_bound(shapes.begin(), shapes.end(), TSeenOnMap{uid, 0, false, {}, {}, {}}, byUid);
  };
  for (const std::int32_t uid : all) {
    if (across > apart) break;
    const auto at = noteFor(uid);
    if (at != shapes.end() && at->Uid == uid) {
      const TSeenOnMap& seenShape = *at;
      TMeasured m{uid, {0, 0}, {0, 0}};
      if (seenShape.Kind == 0) continue;
      if (seenShape.Kind == 1) {
        // The place's image the pass converted for its box, where it did.
        if (sameTurn && std::isfinite(seenShape.First.X) && std::isfinite(seenShape.First.Y)) {
          m.Moved = moveOf(seenShape.Corner, seenShape.First);
          keep(m);
        } else if (placeMove(seenShape.Corner, m.Moved)) {
          keep(m);
        }
        continue;
      }
      const TGIS_Extent& e = seenShape.Box;
      m.Size = {e.XMax - e.XMin, e.YMax - e.YMin};
      TGIS_Point q;
      if (sameTurn && seenShape.Kind == 4 && held(e, seenShape.First)) {
        // The corner's image the pass converted for the box.
        m.Moved = moveOf(seenShape.Corner, seenShape.First);
      } else if (sameTurn && seenShape.Kind == 2 &&
          PointToViewerOnDisc(seenShape.First, q) == TOnDisc::Visible && held(e, q)) {
        m.Moved = moveOf(seenShape.First, q);
      } else if (!sameTurn && !horizon &&
                 PointToViewerOnDisc(seenShape.Corner, q) == TOnDisc::Visible &&
                 std::isfinite(q.X) && std::isfinite(q.Y)) {
        // The corner's image is one of the points the box on the map is
        // taken from, under any rotation.
        m.Moved = moveOf(seenShape.Corner, q);
      } else {
        const TGIS_Shape* s = GetShape(uid);
        if (s == nullptr) continue;
        m.Moved = shapeMove(*s, sameTurn ? e : GisShapeViewerExtent(*s));
      }
      keep(m);
      continue;
    }
    // A shape the pass did not see (one passed over as deleted).
    const TGIS_Shape* s = GetShape(uid);
    if (s == nullptr) continue;
    const TGIS_Extent r = s->GetExtentRaw();
    if (GisIsEmptyExtent(r)) continue;
    TMeasured m{uid, {0, 0}, {0, 0}};
    if (r.XMin == r.XMax && r.YMin == r.YMax) {
      if (placeMove({r.XMin, r.YMin}, m.Moved)) keep(m);
      continue;
    }
    // The box the filter tests (the shape's box on the map: its stored box
    // through the layer's ExtentToViewer, or on a hemisphere's disc what it
    // shows of the shape).
    const TGIS_Extent e = GisShapeViewerExtent(*s);
    if (GisIsEmptyExtent(e)) continue;
    m.Size = toSeenTurn({e.XMax - e.XMin, e.YMax - e.YMin});
    m.Moved = shapeMove(*s, e);
    keep(m);
  }
  std::vector<TSeenOnMap>().swap(shapes);
  if (rtree_ == nullptr) return true;
  if (across > apart) {
    TLargestOnMap whole;
    whole.Known = true;
    whole.State = StepsStateUnturned(ViewerStepsState());
    whole.Rotation = seenRotation;
    whole.Generation = rtree_->Generation();
    whole.Extent = extent_;
    whole.Size = whole.RoundTrip = whole.RestSize = whole.RestRoundTrip = {inf, inf};
    largestOnMap_ = std::move(whole);
    return true;
  }
  // The outsized shapes: with k the most kept apart (a sixteenth of the
  // layer, at most 32; none in a layer of fewer than 16 shapes), a shape
  // whose width, height or move on either axis is more than four times
  // the (k+1)-th largest of its kind (a move also more than a millionth of
  // the layer's extent, rounding aside). At most 4k shapes: the searches
  // put them to the filter beside the tree's hits.
  const auto value = [](const TMeasured& m, int axis) {
    return MeasuredValue(axis == 0 ? m.Size.X : axis == 1 ? m.Size.Y : axis == 2 ? m.Moved.X : m.Moved.Y);
  };
  const std::size_t k = std::min<std::size_t>(32, measured.size() / 16);
  double limit[4] = {inf, inf, inf, inf};
  if (k > 0) {
    const double span = GisMax(extent_.XMax - extent_.XMin, extent_.YMax - extent_.YMin);
    std::vector<double> values(measured.size());
    for (int axis = 0; axis < 4; ++axis) {
      for (std::size_t i = 0; i < measured.size(); ++i)
        values[i] = value(measured[i], axis);
      std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end(),
                       std::greater<double>());
      limit[axis] = 4 * values[k];
      if (axis >= 2) limit[axis] = GisMax(limit[axis], 1e-6 * span);
    }
  }
  TLargestOnMap now;
  now.Known = true;
  now.State = StepsStateUnturned(ViewerStepsState());
  now.Rotation = seenRotation;
  now.Generation = rtree_->Generation();
  now.Extent = extent_;
  now.Size = now.RoundTrip = now.RestSize = now.RestRoundTrip = {0, 0};
  const auto grow = [&](TGIS_Point& size, TGIS_Point& moved, const TMeasured& m) {
    size = {std::max(size.X, value(m, 0)), std::max(size.Y, value(m, 1))};
    moved = {std::max(moved.X, value(m, 2)), std::max(moved.Y, value(m, 3))};
  };
  for (const TMeasured& m : measured) {
    grow(now.Size, now.RoundTrip, m);
    if (value(m, 0) > limit[0] || value(m, 1) > limit[1] || value(m, 2) > limit[2] ||
        value(m, 3) > limit[3])
      now.Outsized.push_back(m.Uid);
    else
      grow(now.RestSize, now.RestRoundTrip, m);
  }
  std::sort(now.Outsized.begin(), now.Outsized.end());
  largestOnMap_ = std::move(now);
  return true;
}

bool TGIS_LayerVector::CandidatesFromPages(const TGIS_Extent& e) {
  if (rtree_ == nullptr || viewer_ == nullptr || GisIsEmptyExtent(e)) return false;
  // On a hemisphere's disc what the filter takes of a shape is what the
  // disc shows of it: its shown vertices, and where it passes the horizon
  // (a polygon's image also walks along it). A page wholly in front of the
  // horizon holds no such passing, and its box on the map holds the image
  // of every shape's vertices below it; any other page is entered, a leaf
  // page's shapes go to the filter. Where no page can be told so (a layer
  // of a projection of its own, a datum that shifts) the walk enters them
  // all, over its budget: the pass serves.
  const bool horizon = ViewerHasHorizon();
  // A layer that reaches the viewer's antimeridian: a polar stereographic
  // map takes every longitude round the pole alike (no cut there), so a
  // page across it goes to the map as any other; another viewer's cut
  // tears such a page's image apart, and the pass serves.
  if (!horizon && LayerReachesViewerAntimeridian() &&
      !(viewer_->Projection() != nullptr && viewer_->Projection()->GetCode() == "POL"))
    return false;
  const std::size_t budget =
      std::max<std::size_t>(256, std::size_t(std::max(0, rtree_->EntryCount())) / 32);
  std::size_t entered = 0;
  bool over = false;
  const auto finite = [](const TGIS_Extent& b) {
    return std::isfinite(b.XMin) && std::isfinite(b.XMax) && std::isfinite(b.YMin) &&
           std::isfinite(b.YMax);
  };
  // 0: no shape below the page meets `e`; 1: the page is entered; 2: its
  // box on the map lies in `e`, every shape below it goes to the filter.
  const auto enter = [&](const TGIS_Extent& page) -> int {
    if (over) return 0;
    if (++entered > budget) {
      over = true;
      return 0;
    }
    // A page that spans more than one turn of longitude, or reaches beyond a
    // pole (one shape of it out of range, a vertex written in metres), has
    // no box on the map that its edges tell: its shapes are taken one by
    // one, as the pass takes them.
    if (!PlainExtent(page) || !ExtentWithinOneTurn(page)) return 1;
    TGIS_Extent b;
    if (horizon) {
      if (!ExtentToViewerInFront(page, b)) return 1;
    } else {
      // A page's box on the map is taken from the images its edges give; a
      // point the viewer takes to no place on the map gives none: such a
      // page is entered.
      const double mx = (page.XMin + page.XMax) / 2, my = (page.YMin + page.YMax) / 2;
      const TGIS_Point points[9] = {{mx, my},           {page.XMin, page.YMin}, {page.XMax, page.YMin},
                                    {page.XMax, page.YMax}, {page.XMin, page.YMax}, {mx, page.YMin},
                                    {page.XMax, my},     {mx, page.YMax},       {page.XMin, my}};
      for (const TGIS_Point& p : points) {
        TGIS_Point q;
        const TOnDisc on = PointToViewerOnDisc(p, q);
        if (on != TOnDisc::Visible || !(std::isfinite(q.X) && std::isfinite(q.Y))) return 1;
      }
      b = ExtentToViewer(page);
      if (GisIsEmptyExtent(b)) return 1;
    }
    if (!finite(b)) return 1;
    if (b.XMin >= e.XMin && b.XMax <= e.XMax && b.YMin >= e.YMin && b.YMax <= e.YMax) return 2;
    const double size = std::max(b.XMax - b.XMin, b.YMax - b.YMin);
    const double magnitude = std::max({std::fabs(b.XMin), std::fabs(b.XMax), std::fabs(b.YMin),
                                       std::fabs(b.YMax), std::fabs(e.XMin), std::fabs(e.XMax),
                                       std::fabs(e.YMin), std::fabs(e.YMax), size});
    const double widen = 2e-3 * size + 1e-9 * magnitude;
    return b.XMin - widen <= e.XMax && b.XMax + widen >= e.XMin && b.YMin - widen <= e.YMax &&
                   b.YMax + widen >= e.YMin
               ? 1
               : 0;
  };
  std::vector<std::int32_t> found;
  rtree_->CollectEntered(enter, found);
  // More than a quarter of the layer: the pass through the shapes costs
  // about as much, and notes them for the searches after it.
  if (over || found.size() > std::size_t(std::max(0, rtree_->EntryCount())) / 4) return false;
  std::sort(found.begin(), found.end());
  findUids_ = std::move(found);
  return true;
}

TGIS_Extent TGIS_LayerVector::TreeWindow(const TGIS_Extent& e) {
  findOutsized_ = false;
  findOutsizedUids_.clear();
  if (GisIsEmptyExtent(e) || GisIsWholeWorld(e) || ViewerKeepsLayerBoxes() ||
      !LargestOnMapHolds())
    return SearchWindow(e);
  const TGIS_Extent window = SearchWindowFor(e, TurnedSize(largestOnMap_.RestSize),
                                             PaddedRoundTrip(largestOnMap_.RestRoundTrip));
  if (!GisIsWholeWorld(window) && !largestOnMap_.Outsized.empty()) {
    findOutsized_ = true;
    findOutsizedUids_ = largestOnMap_.Outsized;
  }
  return window;
}

void TGIS_LayerVector::FindRestApart() {
  if (findOutsized_) {
    findOutsized_ = false;
    findUids_.insert(findUids_.end(), findOutsizedUids_.begin(), findOutsizedUids_.end());
    if (findOwnStyles_)
      findTreeUids_.insert(findTreeUids_.end(), findOutsizedUids_.begin(),
                           findOutsizedUids_.end());
  }
  FindOwnStyledRest();
}

bool TGIS_LayerVector::FetchFoundUids() {
  findUids_.clear();
  findNoteOf_.clear();
  findNext_ = 0;
  if (findTree_ == nullptr) return false;
  // The index the walk runs in may have been switched off (or another one
  // made) meanwhile: the walk ends with it.
  if (findTree_ != rtree_.get()) {
    findTree_ = nullptr;
    FindRestApart();
    return !findUids_.empty();
  }
  constexpr std::size_t kBatch = 512;
  findUids_.resize(kBatch);
  findUids_.resize(findTree_->FindNext(findUids_.data(), kBatch));
  if (findUids_.empty()) {
    findTree_ = nullptr;
    FindRestApart();
    return !findUids_.empty();
  }
  // The outsized shapes come after the walk (a batch left empty so is
  // followed by the next; fewer of them than a batch holds).
  if (findOutsized_) {
    std::erase_if(findUids_, [this](std::int32_t uid) {
      return std::binary_search(findOutsizedUids_.begin(), findOutsizedUids_.end(), uid);
    });
    if (findUids_.empty()) return FetchFoundUids();
  }
  if (findOwnStyles_) findTreeUids_.insert(findTreeUids_.end(), findUids_.begin(), findUids_.end());
  // The batch's list slots are read in one pass, loads that do not wait for
  // each other, and the start of each shape is asked for: the hits then find
  // them in the cache (PrefetchFoundShapes brings the rest).
  if (!shapes_.empty()) {
    const std::int64_t first = shapes_.front()->Uid(), count = std::int64_t(shapes_.size());
    for (const std::int32_t uid : findUids_)
      if (const std::int64_t at = std::int64_t(uid) - first; at >= 0 && at < count)
        __builtin_prefetch(shapes_[std::size_t(at)].get());
  }
  return true;
}

void TGIS_LayerVector::FindOwnStyledRest() {
  if (!findOwnStyles_) return;
  findOwnStyles_ = false;
  std::sort(findTreeUids_.begin(), findTreeUids_.end());
  for (const auto& s : shapes_)
    if (s->HasOwnParams() &&
        !std::binary_search(findTreeUids_.begin(), findTreeUids_.end(), s->Uid()))
      findUids_.push_back(s->Uid());
  findTreeUids_.clear();
}

// Always inlined: a call of its own would be taken for one without effects
// (it only reads) and dropped.
[[gnu::always_inline]] inline void TGIS_LayerVector::PrefetchFoundShapes() const {
  // The hits come in the tree's order, the shapes lie in memory in UID
  // order: each hit is a few cache misses (its list slot, the shape, its
  // header block). FetchFoundUids read the batch's slots and the start of
  // each shape; the rest is asked for ahead in two steps, the second
  // reading what the first brought in. Hints only: a hit that is not an
  // in-memory shape (a record of a file) is found by no probe.
  constexpr std::size_t kShapeAhead = 16, kHeaderAhead = 6;
  const std::size_t n = findUids_.size();
  if (shapes_.empty()) return;
  const std::int64_t first = shapes_.front()->Uid();
  auto probe = [&](std::size_t k) -> const std::unique_ptr<TGIS_Shape>* {
    if (k >= n) return nullptr;
    const std::int64_t at = std::int64_t(findUids_[k]) - first;
    return at >= 0 && at < std::int64_t(shapes_.size()) ? &shapes_[std::size_t(at)] : nullptr;
  };
  if (const auto* slot = probe(findNext_ + kShapeAhead)) {
    // The rest of the object's lines that the search and the filter read
    // (FetchFoundUids asked for the first): its first kSearchedBytes, up to
    // the blocks' addresses (no load: addresses only).
    const char* shape = reinterpret_cast<const char*>(slot->get());
    for (std::size_t at = 64; at < TGIS_Shape::kSearchedBytes; at += 64)
      __builtin_prefetch(shape + at);
    __builtin_prefetch(shape + TGIS_Shape::kSearchedBytes - 1);
  }
  if (const auto* slot = probe(findNext_ + kHeaderAhead))
    if (const TGIS_Shape* shape = slot->get(); shape->Uid() == findUids_[findNext_ + kHeaderAhead])
      // The block the extent is read from: a point's coordinates, or the
      // header that holds the others' extent.
      __builtin_prefetch(shape->ShapeType() == gisShapeTypePoint ? shape->points_.Data
                                                                 : shape->header_.Data);
}

TGIS_Shape* TGIS_LayerVector::FindNext() {
  if (!findUsesRTree_) {
    MoveNext();
    if (Eof()) {
      FinishRecordedPass();
      return nullptr;
    }
    return GetCurrentShape();
  }
  for (;;) {
    if (findNext_ >= findUids_.size() && !FetchFoundUids()) return nullptr;
    PrefetchFoundShapes();
    const std::size_t at = findNext_++;
    TGIS_Shape* s = GetShape(findUids_[at]);
    if (s == nullptr) continue;
    if (cursorSkipDeleted_ && s->IsDeleted()) continue;
    filterNote_ = at < findNoteOf_.size() ? std::int64_t(findNoteOf_[at]) : -1;
    const bool met = MatchesFilter(s);
    filterNote_ = -1;
    if (met) return s;
  }
}
