// TGIS_Editor: vertex editing of one shape part.
#include "gis/viewer/GisEditor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gis/viewer/GisGDI.h"
#include "gis/viewer/GisViewer.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuard.h"

// Edits the vertices of one part of one shape. StartEdit copies the part into vertices_.
// PointDown, Track and PointUp turn mouse presses into an add, move, delete or select, with the
// release point snapped to the snap layer. ApplyOperation changes vertices_ and writes an undo
// record, and RebuildShape writes every part back into the shape, reads the edited part again and
// repaints the old and new extents. EndEdit restores the layer's transparency, normalises the
// shape and clears all edit state.
static_assert(std::endian::native == std::endian::little, "records are written little-endian");

namespace {

/// Far beyond any map distance: the start of the insertion search.
constexpr double kFar = 1e305;

/// Restores the drawing context's font name, height and style.
class TFontGuard {
public:
  // Captures the font's name, height and style so the destructor can restore them, even when a
  // font change inside the guarded block throws.
  explicit TFontGuard(TGIS_Font& font)
      : font_(font), name_(font.Name()), height_(font.Height()), style_(font.Style()) {}
  ~TFontGuard() {
    font_.SetName(name_);
    font_.SetHeight(height_);
    font_.SetStyle(style_);
  }
  TFontGuard(const TFontGuard&) = delete;
  TFontGuard& operator=(const TFontGuard&) = delete;

private:
  TGIS_Font& font_;
  std::string name_;
  int height_, style_;
};

// The smallest extent that covers both a and b, edge by edge.
TGIS_Extent Union(const TGIS_Extent& a, const TGIS_Extent& b) {
  return {std::min(a.XMin, b.XMin), std::min(a.YMin, b.YMin), std::max(a.XMax, b.XMax),
          std::max(a.YMax, b.YMax)};
}

} // namespace

// Copies only the four published settings; the shape, vertices and undo records of a running edit
// are left as they are.
void TGIS_Editor::Assign(const TGIS_Editor& source) {
  minMove_ = source.minMove_;
  snapMargin_ = source.snapMargin_;
  showTracking_ = source.showTracking_;
  showFast_ = source.showFast_;
}

// Null when no edit is running, so callers cannot reach a layer through a finished edit.
TGIS_LayerAbstract* TGIS_Editor::GetLayer() const {
  return editing_ && shape_ != nullptr ? shape_->EditLayer() : nullptr;
}

void TGIS_Editor::Reset() {
  vertices_.clear();
  current_ = 0;
  hit_ = false;
  mouseDown_ = false;
  undo_.clear();
  redo_.clear();
}

// Converts a margin to map units by dividing screen pixels by the zoom; at a zoom of 2 pixels per
// map unit, 5 pixels become 2.5 map units.
double TGIS_Editor::PixelsToMap(int twipsOrPixels) const {
  return viewer_->TwipsToPixels(twipsOrPixels) / viewer_->Zoom();
}

// ------------------------------------------------------------------ the edit

void TGIS_Editor::StartEdit(TGIS_EditableShape* shape, int part) {
  // Ends any running edit before the new one begins, so its shape is normalised and repainted
  // first.
  if (editing_) EndEdit();
  Reset();
  shape_ = shape != nullptr ? shape->GetEditable() : nullptr;
  part_ = part;
  editing_ = shape_ != nullptr;
  if (!editing_) return;
  // Saves the layer's transparency so EndEdit can restore it.
  if (TGIS_LayerAbstract* layer = shape_->EditLayer()) transparency_ = layer->Transparency();
  ReadPart();
}

// Rebuilds vertices_ from the shape after each SetParts, so vertices_ always matches what the
// shape stores.
void TGIS_Editor::ReadPart() {
  vertices_.clear();
  if (shape_ == nullptr || part_ < 0 || part_ >= shape_->GetNumParts()) return;
  const int n = shape_->GetPartSize(part_);
  for (int i = 0; i < n; ++i) {
    const TGIS_Point p = shape_->GetPoint(part_, i);
    // Only back-to-back duplicates are dropped, so a point that repeats later in the part is kept.
    if (!vertices_.empty() && GisIsSamePoint(vertices_.back(), p)) continue;
    vertices_.push_back(p);
  }
  if (shape_->EditKind() == GIS_EDIT_POLYGON && vertices_.size() > 2 &&
      GisIsSamePoint(vertices_.front(), vertices_.back()))
    vertices_.pop_back();
  // A rebuilt part can be shorter than before, so current_ is clamped back into [-1, size-1]; for
  // an empty part the range is [-1, 0].
  current_ = std::clamp(current_, -1, std::max(0, int(vertices_.size()) - 1));
}

void TGIS_Editor::EndEdit() {
  // Counted before the idle check, so calls made with no edit running are counted too.
  ++endEditCalls_;
  if (!editing_) return;
  TGIS_EditableShape* shape = shape_;
  if (!showFast_ && shape != nullptr && shape->EditLayer() != nullptr)
    shape->EditLayer()->SetTransparency(transparency_);
  // A shape that cannot be normalised keeps its edited geometry, and the
  // edit ends all the same (the failure is reported): an edit that could
  // never end would hold the viewer's Close up for good.
  auto drop = ScopeExit([this] { shape_ = nullptr; });
  auto finish = ScopeExit([&] {
    Reset();
    try {
      if (showTracking_ && snapLayer_ != nullptr)
        viewer_->InvalidateExtent(viewer_->GetVisibleExtent(), true);
      else if (shape != nullptr)
        viewer_->InvalidateExtent(shape->GetPaintExtent(), true);
    } catch (const Exception&) {
      // A repaint that cannot be arranged is not worth failing the edit for.
    }
    editing_ = false;
  });
  // If FixShape throws, both guards run while the exception unwinds and OnEditorChange is skipped.
  if (shape != nullptr) shape->FixShape();
  // Finishes here on the normal path, so the change notice that follows sees the editor already
  // idle.
  finish.Run();
  if (OnEditorChange) OnEditorChange(this);
}

// Frees nothing and calls nothing on the shape, because its owner is already destroying it.
void TGIS_Editor::ShapeFreed(const TGIS_EditableShape* shape) {
  if (shape == nullptr || shape != shape_) return;
  Reset();
  editing_ = false;
  shape_ = nullptr;
}

void TGIS_Editor::DrawEditingPoints() {
  if (editing_ && shape_ != nullptr) shape_->DrawEditing(*this);
}

// ---------------------------------------------------------- the mouse protocol

int TGIS_Editor::NearestVertex(const TGIS_Point& m, double tolerance) const {
  // Starts from the tolerance, so only vertices strictly closer than it count; -1 means none. With
  // a strict < a tie keeps the earlier index.
  int found = -1;
  double best = tolerance;
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    const double d = GisPointDistance(vertices_[i], m);
    if (d < best) {
      best = d;
      found = int(i);
    }
  }
  return found;
}

// Sets current_ to the vertex that the new one will follow: i for segment i to i+1, n-1 for the
// end or a polygon's closing side, and -1 for before the first vertex. For an open line A,B,C with
// the click nearest B-C, current_ becomes 1 and ApplyOperation inserts at index 2.
void TGIS_Editor::FindInsertionPlace(const TGIS_Point& m) {
  current_ = 0;
  const int n = int(vertices_.size());
  // An empty part (digitising a new one) has no first or last vertex: the
  // new vertex is appended.
  if (n == 0) return;
  double best = kFar;
  for (int i = 0; i + 1 < n; ++i) {
    const double d =
        GisPointToSegmentDistance(vertices_[std::size_t(i)], vertices_[std::size_t(i + 1)], m);
    if (d < best) {
      best = d;
      current_ = i;
    }
  }
  const TGIS_Point& first = vertices_.front();
  const TGIS_Point& last = vertices_.back();
  if (shape_->EditKind() == GIS_EDIT_POLYGON) {
    // A polygon has no open ends; its closing side from last to first wins only when it is
    // strictly nearer than every other side.
    if (GisPointToSegmentDistance(last, first, m) < best) current_ = n - 1;
    return;
  }
  // On an open line, a click at least as near an end vertex as the nearest side extends the line
  // there; the first-vertex test runs last, so it wins a tie.
  if (GisPointDistance(last, m) <= best) current_ = n - 1;
  if (GisPointDistance(first, m) <= best) current_ = -1;
}

void TGIS_Editor::PointDown(const TPoint& pixel, bool notCtrl) {
  if (!editing_) return;
  downPixel_ = pixel;
  mouseDown_ = true;
  const TGIS_Point m = viewer_->ScreenToMap(pixel);
  // The -5 is a pixel margin, by the same convention as the negative MinMove and SnapMargin
  // values.
  const int vertex = NearestVertex(m, PixelsToMap(-5));
  if (vertex >= 0) {
    hit_ = true;
    // A plain click on a vertex deletes it and a Ctrl-click selects it; neither is carried out
    // until PointUp.
    operation_ = notCtrl ? opDelete : opSelect;
    current_ = vertex;
    return;
  }
  hit_ = false;
  operation_ = opAdd;
  // A Ctrl-click in empty space keeps the current vertex as the insertion point, except that 0
  // becomes -1, so the vertex goes in before the first one.
  if (notCtrl)
    FindInsertionPlace(m);
  else if (current_ == 0)
    current_ = -1;
}

void TGIS_Editor::Track() {
  if (!editing_ || !mouseDown_) return;
  // Only a press that hit a vertex becomes a drag; a drag that started in empty space stays an
  // add.
  if (hit_) operation_ = opMove;
}

void TGIS_Editor::PointUp(const TPoint& pixel) {
  if (!editing_ || !mouseDown_) return;
  mouseDown_ = false;
  if (operation_ == opMove) {
    const double moved = std::hypot(double(pixel.x) - downPixel_.x, double(pixel.y) - downPixel_.y);
    // A drag shorter than MinMove is dropped without a change or an undo record, so a shaky click
    // does not move a vertex.
    if (moved < viewer_->TwipsToPixels(minMove_)) return;
  }
  // A point shape cannot gain vertices, so an add on it is ignored.
  if (operation_ == opAdd && shape_->EditKind() == GIS_EDIT_POINT) return;
  operationPoint_ = SnapPoint(viewer_->ScreenToMap(pixel));
  ApplyOperation();
}

TGIS_Point TGIS_Editor::SnapPoint(const TGIS_Point& point) {
  if (snapLayer_ == nullptr) return point;
  const double margin = PixelsToMap(snapMargin_);
  const TGIS_EditableShape* target = snapLayer_->LocateSnapShape(point, margin);
  if (target == nullptr) return point;
  // Point and multipoint targets have no sides, so they always snap to vertices whatever snapKind_
  // says.
  const bool vertices = snapKind_ == 0 || target->EditKind() == GIS_EDIT_POINT ||
                        target->EditKind() == GIS_EDIT_MULTIPOINT;
  TGIS_Point best = point;
  // Candidates must be strictly closer than the margin; if none is, the point comes back
  // unchanged.
  double bestDistance = margin;
  for (int part = 0; part < target->GetNumParts(); ++part) {
    const int n = target->GetPartSize(part);
    for (int i = 0; i < n; ++i) {
      // A vertex the viewer does not show has no place to snap to, nor a
      // side that ends at it.
      if (!target->IsVertexShown(part, i)) continue;
      TGIS_Point candidate = target->GetPoint(part, i);
      if (!vertices) {
        // In side mode the last vertex starts no side, so the part's loop ends there.
        if (i + 1 >= n) break;
        if (!target->IsVertexShown(part, i + 1)) continue;
        candidate = GisNearestPointOnSegment(candidate, target->GetPoint(part, i + 1), point);
      }
      const double d = GisPointDistance(candidate, point);
      if (d < bestDistance) {
        bestDistance = d;
        best = candidate;
      }
    }
  }
  return best;
}

// ------------------------------------------------------------ the operations

void TGIS_Editor::AddRecord(int operation, int index, const TGIS_Point& point) {
  // The 22 bytes follow the header's layout: marker 1, operation, index at offset 2, X at 6 and Y
  // at 14. The static_assert makes the memcpy copies little-endian.
  TGIS_EditorRecord r{};
  r[0] = 1;
  r[1] = std::uint8_t(operation);
  const std::int32_t i = index;
  std::memcpy(&r[2], &i, 4);
  std::memcpy(&r[6], &point.X, 8);
  std::memcpy(&r[14], &point.Y, 8);
  undo_.push_back(r);
  // A new operation clears the redo list, because those records no longer follow from the current
  // state.
  redo_.clear();
}

void TGIS_Editor::ApplyOperation() {
  const int n = int(vertices_.size());
  switch (operation_) {
  case opMove: {
    TGIS_Point& v = vertices_[std::size_t(current_)];
    // A move stores the offset from the new position to the old one: moving (10,5) to (12,8)
    // records (-2,-3).
    AddRecord(opMove, current_, {v.X - operationPoint_.X, v.Y - operationPoint_.Y});
    v = operationPoint_;
    break;
  }
  case opDelete:
    // The last vertex of a part is never deleted.
    if (n <= 1) break;
    AddRecord(opDelete, current_, vertices_[std::size_t(current_)]);
    vertices_.erase(vertices_.begin() + current_);
    // Keeps current_ inside the shorter list: with 3 vertices, deleting index 2 leaves current_ at
    // 1.
    current_ = std::min(current_, n - 2);
    break;
  case opAdd:
    if (n + 1 > 2) {
      // Inserts after current_, or at the front when current_ is -1, which matches
      // FindInsertionPlace's convention.
      current_ = current_ < 0 ? 0 : current_ + 1;
      vertices_.insert(vertices_.begin() + current_, operationPoint_);
    } else {
      // With fewer than two vertices the point is appended, so digitising a new part grows it in
      // click order.
      vertices_.push_back(operationPoint_);
      current_ = n;
    }
    AddRecord(opAdd, current_, operationPoint_);
    break;
  default:
    break;
  }
  // Runs for a select too, so the selection is repainted even though no vertex changed.
  RebuildShape();
  auto* window = dynamic_cast<TGIS_ViewerWnd*>(viewer_);
  // editing_ is checked again because RebuildShape ends the edit when the shape loses its last
  // part.
  if (window != nullptr && window->AutoCenter() && editing_ && current_ >= 0 &&
      current_ < int(vertices_.size()))
    viewer_->SetCenter(vertices_[std::size_t(current_)]);
}

TGIS_Extent TGIS_Editor::WidenedPaintExtent() const {
  TGIS_Extent e = shape_->GetPaintExtent();
  TGIS_GDI* gdi = viewer_->GetGDI();
  // Without a drawing context or with a zero zoom the plain extent is returned, which also avoids
  // dividing by zero.
  if (gdi == nullptr || !(viewer_->Zoom() > 0)) return e;
  int width = 0;
  {
    // Room for the vertex numbers drawn beside the vertices.
    TFontGuard keep(*gdi->Font());
    gdi->Font()->SetName("Arial ");
    gdi->Font()->SetSize(6);
    width = gdi->TextWidth("999999");
  }
  // Widens the extent to the right and downward by the pixel width of a six-digit label, converted
  // to map units.
  e.XMax += width / viewer_->Zoom();
  e.YMin -= width / viewer_->Zoom();
  return e;
}

void TGIS_Editor::RebuildShape() {
  // Taken before the change, so the union below repaints both the old and the new outline.
  const TGIS_Extent old = WidenedPaintExtent();
  std::vector<std::vector<TGIS_Point>> parts;
  for (int p = 0; p < shape_->GetNumParts(); ++p) {
    if (p == part_) {
      parts.push_back(vertices_);
      continue;
    }
    std::vector<TGIS_Point> copy;
    for (int i = 0; i < shape_->GetPartSize(p); ++i)
      copy.push_back(shape_->GetPoint(p, i));
    parts.push_back(std::move(copy));
  }
  // Digitising into a part the shape doesn't have yet adds it.
  if (part_ >= shape_->GetNumParts()) {
    // part_ is moved to the index of the new part so that ReadPart and later rebuilds find it.
    part_ = int(parts.size());
    parts.push_back(vertices_);
  }
  shape_->SetParts(parts);
  // Reading back keeps vertices_ equal to what SetParts stored; SetParts leaves out empty parts.
  ReadPart();
  if (shape_->GetNumParts() > 0) {
    // Repaints everything unless ShowFast is on for a shape that belongs to a layer.
    const bool full = !(showFast_ && shape_->EditLayer() != nullptr);
    viewer_->InvalidateExtent(Union(old, WidenedPaintExtent()), full);
  } else {
    // No part left: the shape goes.
    shape_->SetParts({{GisExtentCenter(old)}});
    shape_->Delete();
    viewer_->InvalidateExtent(old, true);
    EndEdit();
  }
  if (OnEditorChange) OnEditorChange(this);
}
