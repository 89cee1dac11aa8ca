// TGIS_Shape: copy-on-edit, deletion, the R-tree entry, relate, the geometry
// format hooks.
#include "gis/core/GisResource.h"
#include "gis/vector/GisGeometry.h"
#include "gis/vector/GisGeometryBuilder.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/vector/GisShapeSegments.h"
#include "gis/vector/GisTopology.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The factory is a function-local static, so it is built on first use. GisSetTopologyFactory
// assigns into this same object. While it is empty, GisCreateTopology falls back to the built-in
// TGIS_Topology.
TGIS_TopologyFactory& TopologyFactory() {
  static TGIS_TopologyFactory factory;
  return factory;
}

// The parser follows the same pattern as the topology factory: one shared object that
// GisSetGeometryParser replaces. While it is empty, Parse calls GisParseGeometry.
TGIS_GeometryParser& GeometryParser() {
  static TGIS_GeometryParser parser;
  return parser;
}

// Every text or byte geometry goes through here. The text is empty for the byte formats, and the
// bytes are empty for WKT. The parsed shape is tied to the given layer.
std::unique_ptr<TGIS_Shape> Parse(TGIS_GeometryFormat format, const std::string& text,
                                  std::span<const std::uint8_t> bytes, TGIS_LayerVector* layer) {
  if (!GeometryParser()) return GisParseGeometry(format, text, bytes, layer);
  return GeometryParser()(format, text, bytes, layer);
}

} // namespace

// ---- relate engine and parser hooks ------------------------------------------------------------

void TGIS_RelateEngine::SetPreparedShape(TGIS_Shape*) {}

// The base engine answers no relation: it asserts and returns false.
bool TGIS_RelateEngine::Relate(TGIS_Shape*, TGIS_Shape*, const std::string&) {
  SK_ASSERT(false, GIS_RS_NOT_IMPLEMENTED, "GisLayerVector", __LINE__);
  return false;
}

// The base engine cannot fix a shape: it asserts and returns no shape.
std::unique_ptr<TGIS_Shape> TGIS_RelateEngine::FixShape(TGIS_Shape*, bool) {
  SK_ASSERT(false, GIS_RS_NOT_IMPLEMENTED, "GisLayerVector", __LINE__);
  return nullptr;
}

// Replaces the process-wide factory. Engines that were already created keep running; only later
// GisCreateTopology calls see the new factory.
void GisSetTopologyFactory(TGIS_TopologyFactory factory) {
  TopologyFactory() = std::move(factory);
}

// Each call builds a new engine, so no prepared shape carries over between callers.
std::unique_ptr<TGIS_RelateEngine> GisCreateTopology() {
  if (TopologyFactory()) return TopologyFactory()();
  return std::make_unique<TGIS_Topology>();
}

void GisSetGeometryParser(TGIS_GeometryParser parser) {
  GeometryParser() = std::move(parser);
}

// A fresh engine is made for every test and destroyed on return, so two relate calls never share
// prepared state.
bool TGIS_Shape::Relate(TGIS_Shape* other, const std::string& pattern) {
  auto topology = GisCreateTopology();
  return topology->Relate(this, other, pattern);
}

// ---- copy-on-edit and deletion
// -------------------------------------------------------------------

TGIS_Shape* TGIS_Shape::MakeEditable() {
  // Without a layer there is nowhere to hold an edited copy. Delete treats this nullptr as "delete
  // this shape directly".
  if (layer_ == nullptr) return nullptr;
  // An in-memory shape is edited in place. Only its revert copy is recorded, and the same object
  // is returned.
  if (inMemory_) {
    layer_->KeepRevertCopy(*this);
    return this;
  }
  // A uid of 0 means the shape is not yet in the layer. The copy gets a fresh uid, is marked new
  // and in memory, is appended, and is then indexed, because the layer's index holds no entry for
  // it yet.
  if (uid_ == 0) {
    auto copy = CreateCopy();
    copy->uid_ = layer_->GetNewUid();
    copy->newShape_ = true;
    copy->inMemory_ = true;
    TGIS_Shape* added = layer_->AppendShape(std::move(copy));
    added->AddToIndex();
    return added;
  }
  // If the uid is already in the layer's in-memory list, an earlier edited copy exists. That copy
  // is returned instead of making a second one, so all edits build up on one object.
  int position = 0;
  if (layer_->FindUidIndex(uid_, position)) {
    TGIS_Shape* found = layer_->ShapeAt(position);
    found->inMemory_ = true;
    return found;
  }
  // The copy is marked indexed under the extent the record has now. A later UpdateIndex can then
  // remove the entry under the pre-edit extent before it inserts the new one.
  auto copy = CreateCopy();
  copy->inMemory_ = true;
  copy->indexed_ = true;
  copy->indexedExtent_ = copy->GetExtentRaw();
  return layer_->InsertEditedCopy(std::move(copy), this);
}

void TGIS_Shape::Delete() {
  // A shape a layer's cursor serves (a record read from its file or table,
  // not held in memory) is deleted as its layer's edited copy, which walks,
  // searches, the index, a save and "undo all" follow; the record the
  // caller holds says so until the cursor reads another into it.
  if (!inMemory_ && layer_ != nullptr && uid_ > 0) {
    // When the edit lands on a separate copy, that copy runs the full deletion (undo copy, index,
    // modified flag), and this record is only flagged. If no copy comes back, this shape is
    // deleted by the steps below.
    TGIS_Shape* editable = MakeEditable();
    if (editable != nullptr && editable != this) {
      editable->Delete();
      deleted_ = true;
      return;
    }
  }
  // The undo copy is taken before the flag changes, so undo restores a live shape. UpdateIndex
  // runs after the flag, so it only removes the index entry and skips the reinsert.
  KeepUndoCopy();
  deleted_ = true;
  UpdateIndex();
  MarkModified();
}

// Reset runs first, so the old parts never mix with the new ones. Polygon parts keep only X and Y
// and go through GisAppendRing. Every other shape type takes full 3D points one by one.
void TGIS_Shape::CopyGeometry(TGIS_Shape& source) {
  Reset();
  const bool rings = shapeType_ == gisShapeTypePolygon;
  std::vector<TGIS_Point> ring;
  for (int part = 0; part < source.GetNumParts(); ++part) {
    AddPart();
    ring.clear();
    for (int i = 0; i < source.GetPartSize(part); ++i) {
      const TGIS_Point3D p = source.GetPoint3D(part, i);
      if (rings)
        ring.push_back({p.X, p.Y});
      else
        AddPoint3D(p);
    }
    // A ring keeps its vertices as the source holds them.
    if (rings) GisAppendRing(*this, ring);
  }
}

// ---- spatial index
// ------------------------------------------------------------------------------------

bool TGIS_Shape::HasIndexEntry() const {
  // A shape counts as present in the tree if it was mapped there or indexed through TakeIndexEntry
  // or MakeEditable.
  return layer_ != nullptr && layer_->RTree() != nullptr && (mapped_ || indexed_);
}

// If the tree is read-only, the layer is marked unindexed rather than left with a tree that lacks
// this shape. On insert, the extent is recorded by TakeIndexEntry.
void TGIS_Shape::AddToIndex() {
  if (layer_ == nullptr || layer_->RTree() == nullptr) return;
  if (layer_->RTree()->IsReadOnly()) {
    layer_->SetIndexed(false);
    return;
  }
  layer_->RTree()->Insert(IndexExtent(), uid_);
  TakeIndexEntry();
}

// An empty shape is keyed under a zero extent. Insert and later delete then use the same key even
// though the shape has no real bounds.
TGIS_Extent TGIS_Shape::IndexExtent() const {
  return isEmpty_ ? TGIS_Extent{0, 0, 0, 0} : GetExtentRaw();
}

// The stored extent is the key the tree holds, so UpdateIndex can delete exactly that entry. The
// extent and uid are also returned as an entry.
TGIS_RTreeEntry TGIS_Shape::TakeIndexEntry() {
  const TGIS_Extent e = IndexExtent();
  indexed_ = true;
  indexedExtent_ = e;
  MarkModified();
  return {e, uid_};
}

// Entries are keyed by extent and uid, so the old entry is found by the stored indexedExtent_, not
// by the current extent. For example, a shape moved from extent A to extent B deletes (A, uid),
// inserts (B, uid), and then stores B.
void TGIS_Shape::UpdateIndex() {
  if (!HasIndexEntry()) return;
  TGIS_RTree* tree = layer_->RTree();
  if (tree->IsReadOnly()) {
    layer_->SetIndexed(false);
    return;
  }
  // The shape is marked modified only when an entry was actually removed.
  if (tree->Delete(indexedExtent_, uid_)) MarkModified();
  // A deleted shape stops here, with no entry left in the tree.
  if (deleted_) return;
  const TGIS_Extent e = IndexExtent();
  tree->Insert(e, uid_);
  indexedExtent_ = e;
}

// ---- text and byte geometry
// -----------------------------------------------------------------------------

std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateFromWKT(const std::string& text) const {
  // These builders return a new shape on this shape's layer and leave this shape unchanged. They
  // return nullptr when the text or bytes do not parse.
  return Parse(TGIS_GeometryFormat::WKT, text, {}, layer_);
}
std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateFromWKB(std::span<const std::uint8_t> bytes) const {
  return Parse(TGIS_GeometryFormat::WKB, "", bytes, layer_);
}
std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateFromGDO(std::span<const std::uint8_t> bytes) const {
  return Parse(TGIS_GeometryFormat::GDO, "", bytes, layer_);
}

// The input is parsed into a separate shape, and that shape's parts then replace this shape's
// geometry. A failed parse returns before anything is touched.
void TGIS_Shape::ImportFrom(TGIS_GeometryFormat format, const std::string& text,
                            std::span<const std::uint8_t> bytes) {
  std::unique_ptr<TGIS_Shape> parsed = Parse(format, text, bytes, layer_);
  if (parsed == nullptr) return;
  // Both shapes are locked at level 2 for the copy. The guard unlocks both on every exit,
  // including exceptions. It swallows errors from Unlock so its destructor cannot throw while
  // another exception is unwinding.
  parsed->Lock(2);
  Lock(2);
  struct TUnlockBoth {
    TGIS_Shape *a, *b;
    ~TUnlockBoth() {
      try {
        a->Unlock();
      } catch (...) {
      }
      try {
        b->Unlock();
      } catch (...) {
      }
    }
  } guard{parsed.get(), this};
  // Reset happens before the class check. If the parsed geometry has a different class than this
  // shape (say, a polygon read into an arc), this shape is left with no parts.
  Reset();
  const TGIS_Shape& read = *parsed;
  if (typeid(read) != typeid(*this)) return;
  // Each part is copied as plain X/Y points through GisAppendRing, whatever the shape type.
  for (int part = 0; part < parsed->GetNumParts(); ++part) {
    AddPart();
    // A ring keeps its vertices as read.
    GisAppendRing(*this, GisShapePartPoints(*parsed, part));
  }
}

// These wrappers pass empty bytes for text input and empty text for byte input, as ImportFrom
// expects.
void TGIS_Shape::ImportFromWKT(const std::string& text) {
  ImportFrom(TGIS_GeometryFormat::WKT, text, {});
}
void TGIS_Shape::ImportFromWKB(std::span<const std::uint8_t> bytes) {
  ImportFrom(TGIS_GeometryFormat::WKB, "", bytes);
}
void TGIS_Shape::ImportFromGDO(std::span<const std::uint8_t> bytes) {
  ImportFrom(TGIS_GeometryFormat::GDO, "", bytes);
}
