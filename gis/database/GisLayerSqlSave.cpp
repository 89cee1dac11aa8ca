// TGIS_LayerSqlAbstract: UIDs, writing shapes, field synchronisation,
// saving, building and importing.
#include "gis/database/GisLayerSql.h"

#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/database/GisSqlRetry.h"
#include "gis/viewer/GisViewer.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

/// UTF-8 as a code page.
constexpr int kUtf8CodePage = 65001;

/// The viewer's busy display, released on every path.
struct TSqlBusyDisplay {
  TGIS_Viewer* Viewer;
  void* Sender;
  TSqlBusyDisplay(TGIS_Viewer* viewer, void* sender) : Viewer(viewer), Sender(sender) {
    if (Viewer != nullptr) Viewer->BusyPrepare(Sender);
  }
  ~TSqlBusyDisplay() {
    if (Viewer == nullptr) return;
    try {
      Viewer->BusyRelease(Sender);
    } catch (...) {
    }
  }
  TSqlBusyDisplay(const TSqlBusyDisplay&) = delete;
  TSqlBusyDisplay& operator=(const TSqlBusyDisplay&) = delete;
};

/// Widens `extent` by a shape's extent; the first shape sets it.
void WidenSqlExtent(TGIS_Extent& extent, bool& first, const TGIS_Shape& shape) {
  const TGIS_Extent e = shape.GetExtentRaw();
  extent = first ? e : GisExtentUnion(extent, e);
  first = false;
}

} // namespace

// ---- UIDs ------------------------------------------------------------------------------------

void TGIS_LayerSqlAbstract::BeginBatch() {
  cachedLastUid_ = -1;
}

void TGIS_LayerSqlAbstract::EndBatch() {
  TableClose(0);
  TableClose(1);
}

std::int32_t TGIS_LayerSqlAbstract::GetStoredLastUid() {
  QueryOpen(Format(Command(21), {GeometryTableName()}));
  auto close = ScopeExit([this] { QueryClose(); });
  try {
    if (QueryEof()) return 0;
    const Variant v = QueryField(UidColumn(false));
    if (v.IsNull() || v.IsEmpty()) return 0;
    return v.AsInteger();
  } catch (const Exception&) {
    return 0;
  }
}

std::int32_t TGIS_LayerSqlAbstract::NextStoredUid(bool& noRetry) {
  noRetry = false;
  return GetStoredLastUid() + 1;
}

std::int32_t TGIS_LayerSqlAbstract::GetLastUid() const {
  auto* self = const_cast<TGIS_LayerSqlAbstract*>(this);
  return std::max(self->GetStoredLastUid(), TGIS_LayerVector::GetLastUid());
}

std::int32_t TGIS_LayerSqlAbstract::GetNewUid() const {
  return const_cast<TGIS_LayerSqlAbstract*>(this)->GetStoredNewUid();
}

std::int32_t TGIS_LayerSqlAbstract::GetStoredNewUid() {
  if (readOnly_) return -1;
  BeginBatch();
  auto end = ScopeExit([this] { EndBatch(); });
  std::int32_t uid = -1;
  bool noRetry = false, appended = false;
  const std::string geo = GeometryTableName();
  const bool reserved = GisSqlRetry(
      [&](int) {
        // A UID another client took: the next try starts after the highest
        // stored now, not one further, or a busy client would outrun the
        // attempts.
        uid = uid < 0 ? NextStoredUid(noRetry) : std::max(uid + 1, NextStoredUid(noRetry));
        if (!appended) {
          TableAppend(0, geo);
          appended = true;
        }
        TableSetFieldByName(0, UidColumn(false), uid);
        WritePlaceholderValues();
        TablePost(0);
      },
      [&] { return noRetry; }, [&] { cachedLastUid_ = GetLastUid(); });
  if (reserved) NoteReservedUid(uid);
  return uid;
}

void TGIS_LayerSqlAbstract::NoteReservedUid(std::int32_t uid) {
  if (uid >= 0) reservedUids_.insert(uid);
}

void TGIS_LayerSqlAbstract::ReleaseReservedUids() {
  if (reservedUids_.empty()) return;
  const std::set<std::int32_t> uids = std::exchange(reservedUids_, {});
  if (readOnly_) return;
  // Best effort: a row left behind holds no shape and is passed over.
  try {
    DbBeginTrans();
    try {
      for (const std::int32_t uid : uids) DeleteStoredShape(uid);
      DbCommitTrans();
    } catch (const Exception&) {
      RollbackQuietly();
    }
  } catch (const Exception&) {
  }
}

void TGIS_LayerSqlAbstract::DiscardChanges() {
  TGIS_LayerVector::DiscardChanges();
  // The UIDs reserved for new shapes that are gone now.
  ReleaseReservedUids();
}

// ---- writing ---------------------------------------------------------------------------------

void TGIS_LayerSqlAbstract::TableSetFieldByName(int cursor, const std::string& name,
                                                const Variant& value) {
  // By the column's own name: a field the source named like it ("uid")
  // has a column of another name.
  try {
    TableSetField(cursor, name, value);
  } catch (const Exception&) {
    SK_ASSERT(false, "Field not exists", "GisLayerSql", __LINE__);
  }
}

void TGIS_LayerSqlAbstract::DeleteStoredShape(std::int32_t uid) {
  if (readOnly_) return;
  for (const std::string& t : {GeometryTableName(), FeatureTableName()}) {
    try {
      DbExecute(Format(Command(22), {t, uid}));
    } catch (const data::EDataUnavailable&) {
      // Unconfirmed: the shape must stay in the list for the next save.
      throw;
    } catch (const Exception&) {
    }
  }
}

Variant TGIS_LayerSqlAbstract::FeatureValue(const TGIS_FieldInfo& field, TGIS_Shape& shape) {
  // The raw value: a field without one stays NULL instead of taking its
  // type's default (0, 1900-01-01); one that cannot be read raises (the
  // layer's reads do) and fails the save.
  Variant v = shape.GetFieldEx(field.NewName);
  switch (field.FieldType) {
  case gisFieldTypeString: {
    if (v.IsNull() || v.IsEmpty()) return v;
    // Texts come in the code page of the layer that holds the shape (this
    // one, or the source of an import).
    const TGIS_LayerVector* from = shape.Layer();
    int fromCp = outputCodePage_;
    int fileCp = layerCodePage_;
    if (from != nullptr && from != this) {
      fromCp = from->GetOutCodePage();
      fileCp = from->GetCodePage();
    }
    std::string text = v.AsString();
    // A source that names its code page but hands out its file's bytes
    // unconverted: its texts are in the code page it names.
    if (fromCp == kUtf8CodePage && fileCp != fromCp && !IsValidUtf8(text)) fromCp = fileCp;
    // A character the layer's code page lacks fails the save, naming the
    // field and the value (the save's transaction is rolled back).
    if (fromCp != layerCodePage_) text = GisFieldTextToCodePage(field.NewName, text, fromCp, layerCodePage_);
    return Variant(std::move(text));
  }
  case gisFieldTypeNumber:
  case gisFieldTypeFloat:
  case gisFieldTypeBoolean:
  case gisFieldTypeDate:
    return v;
  default:
    throw EGIS_Exception(GIS_RS_ERR_WRONGFIELD);
  }
}

void TGIS_LayerSqlAbstract::WriteFeatureRow(TGIS_Shape& shape, std::int32_t uid, bool append) {
  // Nothing here is tried again: a failure fails the batch, which rolls
  // back, so the statements need no guard of their own.
  auto restore = ScopeExit([this, was = DbRecoverable(false)] { DbRecoverable(was); });
  const std::string fea = FeatureTableName();
  TableAppend(1, fea);
  bool written = false;
  TGIS_Shape& values = ValuesOf(shape);
  // A stored shape of this layer holds the values it was given (edited or
  // already read); the others are left out of its row, so they stay as
  // stored without being read back, and no failed read can put Null or a
  // default in their place.
  const bool stored = !append && &values == &shape && shape.Layer() == this;
  const TGIS_VariantList* held = shape.Values();
  for (int i = 0; i < FieldCount(); ++i) {
    const TGIS_FieldInfo& f = *GetFieldInfo(i);
    if (f.Deleted || f.IsUID || f.ReadOnly || f.Hidden) continue;
    if (stored && f.Stored && (held == nullptr || i >= held->Count() || held->Get(i).IsEmpty())) continue;
    TableSetFieldByName(1, f.Name, FeatureValue(f, values));
    written = true;
  }
  // The row of the key is rewritten when it is there (a save that failed
  // half-way wrote some of them already), else appended.
  if (!append && written && TablePostOver(1, uid)) return;
  if (!append && !written) {
    // No value to write: the row only has to be there.
    TableOpenRow(1, fea, uid);
    if (!TableEof(1)) return;
    TableAppend(1, fea);
  }
  TableSetFieldByName(1, UidColumn(false), uid);
  TablePost(1);
}

void TGIS_LayerSqlAbstract::WriteShape(TGIS_Shape& shape, bool isNew) {
  if (readOnly_) return;
  const bool ownTransaction = (engineOptions_ & 1) != 0;
  if (ownTransaction) DbBeginTrans();
  const std::string geo = GeometryTableName();
  std::int32_t uid = shape.Uid();
  try {
    // An edited shape's row is written over where it is; a new shape, or a
    // row that went away, takes the UID retry.
    const bool overwritten = !isNew && OverwriteGeometryRow(shape, uid);
    bool noRetry = false, appended = false;
    if (!overwritten)
      GisSqlRetry(
          [&](int) {
            if (isNew) {
              uid = cachedLastUid_ < 0 ? NextStoredUid(noRetry) : cachedLastUid_ + 1;
              if (!noRetry) cachedLastUid_ = uid;
              if (!appended) {
                TableAppend(0, geo);
                appended = true;
              }
              TableSetFieldByName(0, UidColumn(false), uid);
              WriteGeometryValues(shape);
              TablePost(0);
            } else {
              uid = shape.Uid();
              RewriteGeometryRow(shape, uid);
            }
          },
          [&] { return noRetry; }, [&] { cachedLastUid_ = GetLastUid(); });
  } catch (const Exception&) {
    if (ownTransaction) {
      try {
        DbCommitTrans();
      } catch (const Exception&) {
      }
    }
    throw;
  }
  if (ownTransaction) DbCommitTrans();
  // Attributes go to the layer's own feature table only; its row is
  // written even without fields, or the join would never show the shape.
  // Table names are compared as the engines take them, ignoring case:
  // "roads_fea" names the feature table ROADS_FEA.
  if (!SameText(AttributeTableName(), FeatureTableName())) return;
  WriteFeatureRow(shape, uid, isNew);
}

void TGIS_LayerSqlAbstract::WritePlaceholderValues() {
  // The empty extent and no shape type.
  TableSetFieldByName(0, Command(47), 1.0);
  TableSetFieldByName(0, Command(48), -1.0);
  TableSetFieldByName(0, Command(49), 1.0);
  TableSetFieldByName(0, Command(50), -1.0);
  TableSetFieldByName(0, Command(51), 0);
}

void TGIS_LayerSqlAbstract::WriteGeometryValues(TGIS_Shape& shape) {
  const TGIS_Extent e = shape.GetExtentRaw();
  TableSetFieldByName(0, Command(47), e.XMin);
  TableSetFieldByName(0, Command(48), e.XMax);
  TableSetFieldByName(0, Command(49), e.YMin);
  TableSetFieldByName(0, Command(50), e.YMax);
  TableSetFieldByName(0, Command(51), static_cast<int>(shape.ShapeType()));
  TableWriteGeometry(0, Command(53), shape);
}

bool TGIS_LayerSqlAbstract::OverwriteGeometryRow(TGIS_Shape& shape, std::int32_t uid) {
  TableAppend(0, GeometryTableName());
  WriteGeometryValues(shape);
  auto restore = ScopeExit([this, was = DbRecoverable(false)] { DbRecoverable(was); });
  return TablePostOver(0, uid);
}

void TGIS_LayerSqlAbstract::RewriteGeometryRow(TGIS_Shape& shape, std::int32_t uid) {
  TableAppend(0, GeometryTableName());
  WriteGeometryValues(shape);
  if (TablePostOver(0, uid)) return;
  // The row went away (another client): it comes back.
  TableSetFieldByName(0, UidColumn(false), uid);
  TablePost(0);
}

// ---- fields ----------------------------------------------------------------------------------

namespace {

/// How the table and the layer tell column names apart: the engines fold
/// (SQLite) or keep (PostgreSQL, with the names folded as this layer makes
/// them) the ASCII letters, and the layer's look-ups ignore their case.
std::string ColumnKey(const std::string& name) {
  return UpperCase(name);
}

} // namespace

std::string TGIS_LayerSqlAbstract::StoredColumnName(const std::string& name) const {
  // PostgreSQL folds a bare name's ASCII letters alone ("ŁÓDŹ" became
  // "ŁÓdŹ"): every letter is folded here, so that each column is named by
  // one rule and comes back under the name the layer keeps.
  return postgres_ ? AnsiLowerCase(name) : name;
}

std::string TGIS_LayerSqlAbstract::WantedColumnName(const TGIS_FieldInfo& field) const {
  return StoredColumnName(field.Stored ? field.Name : (field.ExportName.empty() ? field.NewName : field.ExportName));
}

bool TGIS_LayerSqlAbstract::NameOfAnother(TGIS_LayerVector& source, int index, const std::string& key,
                                          bool wanted) const {
  for (int j = 0; j < source.FieldCount(); ++j) {
    if (j == index) continue;
    const TGIS_FieldInfo& g = *source.GetFieldInfo(j);
    if (ColumnKey(g.Name) == key || ColumnKey(g.NewName) == key) return true;
    if (wanted && !g.Deleted && ColumnKey(WantedColumnName(g)) == key) return true;
  }
  return false;
}

std::string TGIS_LayerSqlAbstract::NewColumnName(TGIS_LayerVector& source, int index, int longest, int& counter,
                                                 const std::set<std::string>& taken) const {
  const std::string name = WantedColumnName(*source.GetFieldInfo(index));
  const int prefix = std::min(static_cast<int>(name.size()) + 2, longest) - 2;
  const std::string base = GisCutToBytes(name, CP_UTF8, static_cast<std::size_t>(std::max(prefix, 0)));
  for (; counter <= 255; ++counter) {
    const std::string candidate = Format("%s%.2x", {base, counter});
    const std::string key = ColumnKey(candidate);
    if (taken.count(key) == 0 && !NameOfAnother(source, index, key, true)) return candidate;
  }
  return "";
}

std::set<std::string> TGIS_LayerSqlAbstract::StorageColumnKeys(TGIS_LayerVector& source, bool self) {
  std::set<std::string> own;
  std::vector<std::string> tables = {GeometryTableName()};
  if (!SameText(FieldTableName(), tables.front())) tables.push_back(FieldTableName());
  for (const std::string& table : tables) {
    try {
      QueryOpen(SelectFrom(table, "1=0"));
      auto close = ScopeExit([this] { QueryClose(); });
      for (const std::string& n : QueryColumnNames()) own.insert(ColumnKey(n));
    } catch (const data::EDataUnavailable&) {
      throw;
    } catch (const Exception&) {
      // No such table (the storage keeps one table): a column left unread
      // here still refuses a clash when the field's column is made, and
      // the next free name is taken then.
    }
  }
  // The columns of the layer's stored fields are the fields' own.
  if (self)
    for (int i = 0; i < source.FieldCount(); ++i) {
      const TGIS_FieldInfo& f = *source.GetFieldInfo(i);
      if (f.Stored && !f.IsUID && !f.Hidden) own.erase(ColumnKey(f.Name));
    }
  return own;
}

std::vector<std::string> TGIS_LayerSqlAbstract::PlanColumnNames(TGIS_LayerVector& source, bool self,
                                                                int longest,
                                                                const std::set<std::string>& own) const {
  // A column keeps the name the source gave it; one whose name must change
  // (folded onto another's, cut, or the name of one of the storage's own
  // columns) gets a name no other column has or was given: columns whose
  // names stay are named first, then those that are only folded, then the
  // others by a counter.
  const int count = source.FieldCount();
  std::vector<std::string> planned(static_cast<std::size_t>(count));
  std::set<std::string> taken = own;
  std::vector<int> stays, folded, others;
  for (int i = 0; i < count; ++i) {
    const TGIS_FieldInfo& f = *source.GetFieldInfo(i);
    if (f.Stored && self) {
      taken.insert(ColumnKey(f.Name));
      continue;
    }
    if (f.Deleted) continue;
    (SameText(WantedColumnName(f), f.NewName) ? stays : folded).push_back(i);
  }
  const auto take = [&](int i, const std::string& name) {
    planned[static_cast<std::size_t>(i)] = name;
    taken.insert(ColumnKey(name));
  };
  for (const std::vector<int>* group : {&stays, &folded})
    for (const int i : *group) {
      const std::string want = WantedColumnName(*source.GetFieldInfo(i));
      const std::string key = ColumnKey(want);
      if (taken.count(key) == 0 && (group == &stays || !NameOfAnother(source, i, key, false)))
        take(i, want);
      else
        others.push_back(i);
    }
  std::sort(others.begin(), others.end());
  for (const int i : others) {
    int counter = 0;
    const std::string name = NewColumnName(source, i, longest, counter, taken);
    if (name.empty()) throw EGIS_Exception(GIS_RS_ERR_FIELDEXIST, source.GetFieldInfo(i)->NewName);
    take(i, name);
  }
  return planned;
}

void TGIS_LayerSqlAbstract::SyncFields(TGIS_LayerVector& source) {
  if (readOnly_) return;
  QueryClose();
  eof_ = true;
  TableClose(0);
  const int longest = LongestName();
  source.PrepareExportNames(longest, false, QuotesNames() ? CP_UTF8 : 0, true);
  const std::string fea = FieldTableName();
  const bool self = &source == this;
  const std::set<std::string> own = StorageColumnKeys(source, self);
  const std::vector<std::string> planned = PlanColumnNames(source, self, longest, own);
  std::set<std::string> taken = own;
  for (const std::string& n : planned)
    if (!n.empty()) taken.insert(UpperCase(n));
  for (int i = 0; i < source.FieldCount(); ++i) {
    TGIS_FieldInfo& f = *source.GetFieldInfo(i);
    std::string name = f.Stored ? f.Name : (f.ExportName.empty() ? f.NewName : f.ExportName);
    if (f.Deleted) {
      try {
        DbExecute(Format(Command(RoleCommand(TGIS_SqlRole::DropColumn)), {fea, name}));
      } catch (const data::EDataUnavailable&) {
        throw;
      } catch (const Exception&) {
      }
      ColumnDropped(name);
      continue;
    }
    if (f.Stored && self) {
      // Columns keep their names: a rename is taken back.
      if (f.NewName != f.Name) f.NewName = f.ExportName = f.Name;
      if (f.FieldType == gisFieldTypeString && f.NewWidth != f.Width) {
        try {
          DbExecute(Format(Command(RoleCommand(TGIS_SqlRole::WidenString)), {fea, name, f.NewWidth}));
          f.Width = f.NewWidth;
        } catch (const data::EDataUnavailable&) {
          throw;
        } catch (const Exception&) {
          f.NewWidth = f.Width;
        }
      }
      continue;
    }
    TGIS_SqlRole role = TGIS_SqlRole::AddString;
    switch (f.FieldType) {
    case gisFieldTypeString:
      role = TGIS_SqlRole::AddString;
      break;
    case gisFieldTypeNumber:
      role = f.NewDecimal > 0 ? TGIS_SqlRole::AddDouble
                              : (f.NewWidth > WideIntegerWidth() ? TGIS_SqlRole::AddBigInteger
                                                                 : TGIS_SqlRole::AddInteger);
      break;
    case gisFieldTypeFloat:
      role = TGIS_SqlRole::AddDouble;
      break;
    case gisFieldTypeBoolean:
      role = TGIS_SqlRole::AddBoolean;
      break;
    case gisFieldTypeDate:
      role = TGIS_SqlRole::AddDate;
      break;
    default:
      throw EGIS_Exception(GIS_RS_ERR_WRONGFIELD);
    }
    const int command = RoleCommand(role);
    // The name planned; a column of the table the layer does not list (its
    // key, its geometry) may still refuse it: then a new name no other
    // column has or was given.
    name = planned[static_cast<std::size_t>(i)];
    for (int counter = -1;; ++counter) {
      if (counter >= 0) {
        name = NewColumnName(source, i, longest, counter, taken);
        if (name.empty()) throw EGIS_Exception(GIS_RS_ERR_FIELDEXIST, f.NewName);
        taken.insert(UpperCase(name));
      }
      try {
        DbExecute(role == TGIS_SqlRole::AddString ? Format(Command(command), {fea, name, f.NewWidth})
                                                  : Format(Command(command), {fea, name}));
        break;
      } catch (const data::EDataUnavailable&) {
        throw;
      } catch (const Exception&) {
        if (counter >= 255) throw;
      }
    }
    f.Stored = true;
    f.Name = f.ExportName = name;
    f.Width = f.NewWidth;
    f.Decimal = f.NewDecimal;
    ColumnAdded(name, f);
  }
  FreeNameCaches();
  if (!self) source.PrepareExportNames(longest, false, QuotesNames() ? CP_UTF8 : 0, true);
  DbExecute(Command(RoleCommand(TGIS_SqlRole::PostRestructure)));
}

// ---- whole-layer operations ------------------------------------------------------------------

void TGIS_LayerSqlAbstract::RollbackQuietly() {
  try {
    QueryClose();
    eof_ = true;
    TableClose(0);
    TableClose(1);
  } catch (const Exception&) {
  }
  try {
    DbRollbackTrans();
  } catch (const Exception&) {
  }
}

void TGIS_LayerSqlAbstract::SaveData() {
  // What the rows hold now is measured anew, whatever part was written.
  auto forget = ScopeExit([this] { ForgetLargestStoredBox(); });
  TakeCodePages();
  TGIS_LayerVector::SaveData();
  if (readOnly_) return;
  TSqlBusyDisplay busy(Viewer(), this);
  Connect();
  TakeCodePages(); // the connection's engine known
  // Columns are added and dropped first, each change as the engine takes
  // it: the layer's field list follows what the database confirmed.
  SyncFields(*this);
  BeginBatch();
  TGIS_Extent extent = Extent();
  bool first = GisIsEmptyExtent(extent) || GisIsWholeWorld(extent);
  int written = 0;
  bool abort = false;
  // The shapes go in one transaction: whatever stops the save (an error,
  // a lost connection, the program killed) leaves the layer as the last
  // save left it, never some shapes of each, nor a geometry without its
  // attributes.
  std::vector<std::int32_t> done;
  DbBeginTrans();
  try {
    const int count = ShapeCount();
    for (int i = 0; i < count && !abort; ++i) {
      TGIS_Shape& shape = *ShapeAt(i);
      done.push_back(shape.Uid());
      if (shape.IsDeleted()) {
        DeleteStoredShape(shape.Uid());
        continue;
      }
      WidenSqlExtent(extent, first, shape);
      SetExtent(extent);
      WriteShape(shape, false);
      if (written++ % 100 == 0) BusyShake(i, count, abort);
    }
    if (abort) {
      // A stopped save is a cancelled one, as a stopped import is: nothing
      // it wrote stays, the edits stay in memory with the UIDs they
      // reserved, and the layer stays modified.
      RollbackQuietly();
      EndBatch();
      return;
    }
    // A whole save has written every shape in memory: a UID still reserved
    // belongs to a new shape taken back since, and its row goes.
    std::sort(done.begin(), done.end());
    for (const std::int32_t uid : reservedUids_)
      if (!std::binary_search(done.begin(), done.end(), uid)) DeleteStoredShape(uid);
    if (written > 0) UpdateCatalogue(Extent(), storedType_);
    DbCommitTrans();
  } catch (const Exception&) {
    // Nothing is dropped: the list stays for the next save, with the UIDs
    // it reserved.
    RollbackQuietly();
    EndBatch();
    SetModified(false);
    throw;
  }
  reservedUids_.clear();
  ClearShapes();
  EndBatch();
  SetModified(false);
}

void TGIS_LayerSqlAbstract::Build(const std::string& path, const TGIS_Extent& extent,
                                  TGIS_ShapeType shapeType) {
  TGIS_LayerVector::Build(path, extent, shapeType);
  // What the rows hold now is measured anew, whatever part was written.
  auto forget = ScopeExit([this] { ForgetLargestStoredBox(); });
  if (readOnly_) return;
  if (!path.empty()) {
    std::unique_ptr<TGIS_LayerSqlAbstract> other = CreateSibling();
    other->Config().Assign(config_);
    other->SetPath(path);
    other->Connect();
    auto done = ScopeExit([&] {
      try {
        other->Disconnect();
      } catch (const Exception&) {
      }
    });
    if (other->IsReadOnly()) return;
    other->CheckNewNames();
    other->CheckCatalogueSpelling();
    other->CheckNewTables();
    // A catalogue that exists, or tables that do not, are no reason to
    // stop; another program's lock is (the create would then report the
    // table the drop could not remove).
    try {
      other->CreateCatalogue();
    } catch (const data::EDataUnavailable&) {
      throw;
    } catch (const Exception&) {
    }
    try {
      other->DropTables();
    } catch (const data::EDataUnavailable&) {
      throw;
    } catch (const Exception&) {
    }
    other->CreateTables(extent, shapeType);
    return;
  }
  Connect();
  auto done = ScopeExit([&] {
    try {
      Disconnect();
    } catch (const Exception&) {
    }
  });
  if (!readOnly_) CheckNewTables();
  try {
    CreateCatalogue();
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
  }
  CreateTables(extent, shapeType);
}

void TGIS_LayerSqlAbstract::ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent,
                                        TGIS_ShapeType shapeType, const std::string& query,
                                        bool clip) {
  if (layer == nullptr || readOnly_) return;
  // What the rows hold now is measured anew, whatever part was written.
  auto forget = ScopeExit([this] { ForgetLargestStoredBox(); });
  SK_ASSERT(layer != this, "", "GisLayerSql", __LINE__);
  const std::int32_t total = layer->GetLastUid();
  SetExtent(layer->Extent());
  TSqlBusyDisplay busy(layer->Viewer(), layer);
  // A layer without a configuration gets one (and its database) first.
  PrepareBuild(path_);
  TGIS_LayerVector::Build(path_, TGIS_Extent{0, 0, 0, 0}, shapeType);
  Connect();
  auto finish = ScopeExit([this] {
    try {
      Disconnect();
    } catch (const Exception&) {
    }
  });
  if (readOnly_) return;
  // Texts are stored in the layer's code page, as a save stores them.
  TakeCodePages();
  CheckNewNames();
  CheckCatalogueSpelling();
  CheckNewTables();
  ClearFields();
  ImportStructure(*layer);
  PrepareExportNames(LongestName(), false, QuotesNames() ? CP_UTF8 : 0, true);
  BeginBatch();
  TGIS_Extent box = Extent();
  bool first = true;
  auto close = ScopeExit([&] {
    valuesFrom_ = nullptr;
    SetModified(false);
  });
  bool inTransaction = false;
  try {
    // The old layer is dropped, the new one made and filled in one
    // transaction (both engines take table changes in one): whatever stops
    // the import (an error, a lost connection, the program killed) leaves
    // the old layer whole, and a finished one leaves the new one whole.
    DbBeginTrans();
    inTransaction = true;
    DropTables();
    try {
      CreateCatalogue();
    } catch (const data::EDataUnavailable&) {
      throw;
    } catch (const Exception&) {
    }
    CreateTables(TGIS_Extent{0, 0, 0, 0}, shapeType);
    SyncFields(*this);
    layer->MoveFirst(extent, query, true);
    bool abort = false;
    TGIS_ShapeType uniform = gisShapeTypeUnknown;
    long written = 0;
    for (int n = 0; !layer->Eof() && !abort; ++n) {
      TGIS_Shape* source = layer->GetCurrentShape();
      std::unique_ptr<TGIS_Shape> clipped;
      if (clip && source != nullptr) clipped = source->GetClipped(extent);
      TGIS_Shape* shape = clip ? clipped.get() : source;
      if (shape != nullptr && !shape->IsDeleted() &&
          (shapeType == gisShapeTypeUnknown || shape->ShapeType() == shapeType)) {
        if (written++ == 0)
          uniform = shape->ShapeType();
        else if (uniform != shape->ShapeType())
          uniform = gisShapeTypeUnknown;
        WidenSqlExtent(box, first, *shape);
        SetExtent(box);
        valuesFrom_ = clip ? source : nullptr;
        WriteShape(*shape, true);
        valuesFrom_ = nullptr;
      }
      if (n % 100 == 0 && layer->Viewer() != nullptr && source != nullptr)
        layer->Viewer()->BusyShake(layer, source->Uid(), total, abort);
      layer->MoveNext();
    }
    // A stopped import is a cancelled one: the rollback below leaves the
    // old layer whole, and the caller learns why nothing changed.
    if (abort)
      throw EAbort(Format("%s: the import was stopped; the database is as it was before",
                          {path_.empty() ? Name() : path_}));
    UpdateCatalogue(Extent(),
                    shapeType != gisShapeTypeUnknown ? shapeType : ImportedCatalogueType(uniform));
    DbCommitTrans();
  } catch (const Exception&) {
    // Rolled back: the old layer stays as it was, and a layer that was not
    // there before is not there now (also when the user stopped the import).
    if (inTransaction) RollbackQuietly();
    EndBatch();
    throw;
  }
  EndBatch();
}
