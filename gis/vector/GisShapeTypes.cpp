// The storage of the four shape classes: points, multipoints, arcs and
// polygons (adding vertices and parts, copies, smart sizes).
#include "gis/core/GisResource.h"
#include "gis/vector/GisLayerVector.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {
// Text shown by the assertion in NotCalled.
constexpr const char* NOT_CALLED = "Method should not be called";

// Fails an assertion: point and multipoint shapes override the part and vertex setters they do not
// support with this, and any value-returning override then returns a dummy 0.
void NotCalled() {
  SK_ASSERT(false, NOT_CALLED, "GisLayerVector", __LINE__);
}

/// A copy of a shape that owns its geometry (mapped blocks are copied).
template <class T> std::unique_ptr<TGIS_Shape> OwnedCopy(const T* source) {
  // The copy is built from the source and then unmapped, so it holds its own geometry instead of a
  // mapped block.
  auto copy = std::make_unique<T>(source);
  copy->UnmapGeometry();
  return copy;
}

// An empty layer extent is replaced by the box rather than united with it, so the first shape's
// box becomes the layer extent as it is.
TGIS_Extent Union(const TGIS_Extent& layer, const TGIS_Extent& box) {
  return GisIsEmptyExtent(layer) ? box : GisExtentUnion(layer, box);
}
} // namespace

// Without a smart size field, the style's fixed SmartSize is used, or 0 when fieldOnly is set.
// With a field, its trimmed text must parse as an integer: "12" gives 12, while "12.5", an empty
// value or a thrown exception all give 0.
int TGIS_Shape::SmartSizeOf(const TGIS_ParamsFeature& style, bool fieldOnly) {
  if (style.SmartSizeField().empty()) return fieldOnly ? 0 : style.SmartSize();
  try {
    Integer v = 0;
    return TryStrToInt(Trim(VarToStr(GetField(style.SmartSizeField()))), v) ? v : 0;
  } catch (const Exception&) {
    return 0;
  }
}

// ---- point -------------------------------------------------------------------------------------

TGIS_Extent TGIS_ShapePoint::GetExtentRaw() const {
  // A point's extent is a zero-size box at its one vertex.
  if (IsEmpty()) return GisEmptyExtent();
  const TGIS_Point p = RawPoint(0);
  return {p.X, p.Y, p.X, p.Y};
}

int TGIS_ShapePoint::GetPartStart(int) const {
  NotCalled();
  return 0;
}
void TGIS_ShapePoint::SetPoint(int, int, const TGIS_Point&) {
  NotCalled();
}
void TGIS_ShapePoint::SetPoint3D(int, int, const TGIS_Point3D&) {
  NotCalled();
}
void TGIS_ShapePoint::ExtendExtent(const TGIS_Point&) {
  NotCalled();
}

int TGIS_ShapePoint::GetSmartSize() {
  // fieldOnly is true: a point marker takes a smart size only from a field, never the style's
  // fixed size.
  return SmartSizeOf(GetParamsSection().GetMarker(), true);
}

std::unique_ptr<TGIS_Shape> TGIS_ShapePoint::CreateCopy() const {
  return OwnedCopy<TGIS_ShapePoint>(this);
}

void TGIS_ShapePoint::Unlock() {
  // An unlocked shape has nothing to release or update.
  if (lockLevel_ == 0) return;
  const std::uint8_t level = lockLevel_;
  UnlockWith([&] {
    // Nothing is updated at level 4, for unchanged geometry, or for a mapped, empty or layerless
    // shape.
    if (level == 4 || !geometryChanged_ || IsMapped() || IsEmpty() || Layer() == nullptr) return;
    // Below level 3 the layer extent grows as well; at level 3 only the index entry is refreshed.
    if (level < 3) Layer()->SetExtent(Union(Layer()->Extent(), GetExtentRaw()));
    UpdateIndex();
  });
}

void TGIS_ShapePoint::AddPart() {
  KeepUndoCopy();
  UnmapGeometry();
  SetIsFixed(false);
  MarkModified();
  if (points_.Data == nullptr) points_.Allocate(16);
}

void TGIS_ShapePoint::AddPoint(const TGIS_Point& point) {
  KeepUndoCopy();
  UnmapGeometry();
  // A point without AddPart gets its block here.
  if (points_.Data == nullptr) points_.Allocate(16);
  MarkModified();
  const TGIS_Point p = ToLayer(point);
  // The vertex always goes to slot 0, so a second AddPoint replaces the point instead of adding
  // one.
  WriteRawPoint(0, p);
  ClearIsEmpty();
  // Only an unlocked shape updates the layer at once; under a lock the work is left to Unlock.
  if (lockLevel_ == 0 && Layer() != nullptr) {
    Layer()->SetExtent(Union(Layer()->Extent(), {p.X, p.Y, p.X, p.Y}));
    if (HasIndexEntry() && !GisIsSameExtent(IndexedExtent(), GetExtentRaw())) UpdateIndex();
  }
}

TGIS_Point TGIS_ShapePoint::GetPoint(int, int) const {
  // Part and index are ignored: a point has only vertex 0.
  return ToViewer(RawPoint(0));
}

int TGIS_ShapePoint::GetPartSize(int) const {
  return IsEmpty() ? 0 : 1;
}

// ---- multipoint
// ------------------------------------------------------------------------------------

int TGIS_ShapeMultiPoint::GetPartStart(int) const {
  NotCalled();
  return 0;
}
void TGIS_ShapeMultiPoint::SetPoint(int, int, const TGIS_Point&) {
  NotCalled();
}
void TGIS_ShapeMultiPoint::SetPoint3D(int, int, const TGIS_Point3D&) {
  NotCalled();
}

int TGIS_ShapeMultiPoint::GetSmartSize() {
  // fieldOnly is false, so without a field the marker's fixed smart size applies.
  return SmartSizeOf(GetParamsSection().GetMarker(), false);
}

std::unique_ptr<TGIS_Shape> TGIS_ShapeMultiPoint::CreateCopy() const {
  return OwnedCopy<TGIS_ShapeMultiPoint>(this);
}

void TGIS_ShapeMultiPoint::AddPart() {
  KeepUndoCopy();
  UnmapGeometry();
  SetIsFixed(false);
  MarkModified();
  // Only an empty multipoint has its count and box reset; on a non-empty one the existing points
  // stay, all in the single part.
  if (!IsEmpty()) return;
  GrowGeometry();
  SetNumPoints(0);
  SetBox({0, 0, 0, 0});
}

void TGIS_ShapeMultiPoint::AddPoint(const TGIS_Point& point) {
  KeepUndoCopy();
  UnmapGeometry();
  GrowGeometry();
  SetIsFixed(false);
  MarkModified();
  const TGIS_Point p = ToLayer(point);
  if (lockLevel_ == 0) ExtendExtent(p);
  // The point goes at the current count and the count then grows: with 3 points it is written at
  // index 3 and the count becomes 4.
  const int n = GetNumPoints();
  WriteRawPoint(n, p);
  SetNumPoints(n + 1);
  ClearIsEmpty();
}

TGIS_Point TGIS_ShapeMultiPoint::GetPoint(int, int index) const {
  SK_ASSERT(index >= 0 && index < GetNumPoints(), "", "GisLayerVector", __LINE__);
  return ToViewer(RawPoint(index));
}

int TGIS_ShapeMultiPoint::GetPartSize(int) const {
  // A multipoint has one part holding all its points.
  return GetNumPoints();
}

// ---- arc
// -----------------------------------------------------------------------------------------------

int TGIS_ShapeArc::GetSmartSize() {
  return SmartSizeOf(GetParamsSection().GetLine(), false);
}

std::unique_ptr<TGIS_Shape> TGIS_ShapeArc::CreateCopy() const {
  return OwnedCopy<TGIS_ShapeArc>(this);
}

void TGIS_ShapeArc::AddPoint(const TGIS_Point& point) {
  KeepUndoCopy();
  UnmapGeometry();
  SetIsFixed(false);
  MarkModified();
  const TGIS_Point p = ToLayer(point);
  if (GetNumParts() == 0) AddPart();
  const int last = GetNumParts() - 1;
  const int n = GetPartSize(last);
  // A part's first point is stored twice, so the part starts as a zero-length segment.
  if (n == 0) {
    SetPoint(last, -1, p);
    SetPoint(last, -1, p);
    return;
  }
  const int start = GetPartStart(last);
  // The second point replaces that doubled start: adding A gives [A,A], then B gives [A,B], then C
  // gives [A,B,C].
  if (n == 2 && GisIsSamePoint(RawPoint(start), RawPoint(start + 1)))
    SetNumPoints(GetNumPoints() - 1);
  SetPoint(last, -1, p);
}

// ---- polygon
// ------------------------------------------------------------------------------------------

int TGIS_ShapePolygon::GetSmartSize() {
  return SmartSizeOf(GetParamsSection().GetArea(), false);
}

std::unique_ptr<TGIS_Shape> TGIS_ShapePolygon::CreateCopy() const {
  return OwnedCopy<TGIS_ShapePolygon>(this);
}

void TGIS_ShapePolygon::AddPoint(const TGIS_Point& point) {
  AddToRing(point, false);
}

void TGIS_ShapePolygon::AddRingPoint(const TGIS_Point& point) {
  AddToRing(point, true);
}

void TGIS_ShapePolygon::AddToRing(const TGIS_Point& point, bool alwaysClose) {
  KeepUndoCopy();
  UnmapGeometry();
  SetIsFixed(false);
  MarkModified();
  const TGIS_Point p = ToLayer(point);
  if (GetNumParts() == 0) AddPart();
  const int last = GetNumParts() - 1;
  // The first point is stored twice, giving a ring closed on itself.
  if (GetPartSize(last) == 0) {
    SetPoint(last, -1, p);
    SetPoint(last, -1, p);
    return;
  }
  // The closing vertex goes, the point comes, the first vertex closes again.
  const TGIS_Point first = RawPoint(GetPartStart(last));
  SetNumPoints(GetNumPoints() - 1);
  SetPoint(last, -1, p);
  // Tracing it: [A,A] plus B gives [A,B,A]; plus C gives [A,B,C,A]. When alwaysClose is false and
  // the new point equals the first, no second closing vertex is added.
  if (alwaysClose || !GisIsSamePoint(p, first)) SetPoint(last, -1, first);
}
