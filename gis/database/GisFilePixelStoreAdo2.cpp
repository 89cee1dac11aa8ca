/*
 * Implements the pixel store's database operations over the data-access layer: one connection
 * taken from the shared connections, a query recordset for reading and a table recordset for
 * writing rows. DbConnect must run before the transaction, execute and open calls, because they
 * use the connection without checking it. Both recordsets are closed before the connection is
 * released. Each close swaps in a fresh recordset object, so the next open starts from a new one.
 * Blob cells are stored with one trailing 0 byte, which TableSetBlob adds and QueryBlob removes.
 */
#include "gis/database/GisFilePixelStoreAdo2.h"

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisDefsVariants.h"
#include "gis/core/GisIni.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/database/GisLayerConfig.h"
#include "gis/database/GisSharedConnections.h"
#include "gis/database/GisSqlTemplates.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

#include <exception>

TGIS_FilePixelStoreAdo2::TGIS_FilePixelStoreAdo2()
    : query_(std::make_unique<data::Recordset>()), table_(std::make_unique<data::Recordset>()) {}

// Closing in this order keeps the recordsets from outliving the connection, and any Exception is
// swallowed so destruction never throws.
TGIS_FilePixelStoreAdo2::~TGIS_FilePixelStoreAdo2() {
  try {
    QueryClose();
    TableClose();
    DbDisconnect();
  } catch (const Exception&) {
  }
}

void TGIS_FilePixelStoreAdo2::DbConnect() {
  // Any earlier connection is released first, so reconnecting never holds two shared connections
  // at once.
  DbDisconnect();
  connection_ = GisAcquireLayerConnection(ConfigValue("ADO"), EngineName(), IsMySql());
}

void TGIS_FilePixelStoreAdo2::DbDisconnect() {
  // The recordsets are closed while the connection is still held.
  QueryClose();
  TableClose();
  // A replacement ends with the store's connection: what it wrote is the new store.
  if (connection_ != nullptr) EndReplacementQuietly(true);
  if (connection_ != nullptr) GisSharedConnections().Release(connection_);
  connection_ = nullptr;
}

void TGIS_FilePixelStoreAdo2::DbBeginTrans() {
  connection_->BeginTrans();
}

void TGIS_FilePixelStoreAdo2::DbCommitTrans() {
  connection_->CommitTrans();
}

void TGIS_FilePixelStoreAdo2::DbRollbackTrans() {
  connection_->RollbackTrans();
}

bool TGIS_FilePixelStoreAdo2::DbInTransaction() {
  // Reports false, rather than failing, when not connected.
  return connection_ != nullptr && connection_->InTransaction();
}

void TGIS_FilePixelStoreAdo2::DbExecute(const std::string& sql) {
  // An empty statement does nothing, even when not connected.
  if (sql.empty()) return;
  connection_->Execute(sql);
}

void TGIS_FilePixelStoreAdo2::QueryOpen(const std::string& sql) {
  // Any earlier query is closed and replaced before the new one opens on the current connection.
  QueryClose();
  query_->Open(sql, *connection_, 0, 1, 0);
}

void TGIS_FilePixelStoreAdo2::QueryClose() {
  // The assertions treat state 0 as not opened. The fresh object afterwards drops whatever the old
  // recordset held.
  if (query_->State() != 0) query_->Close();
  query_ = std::make_unique<data::Recordset>();
}

void TGIS_FilePixelStoreAdo2::QueryFirst() {
  SK_ASSERT(query_->State() != 0, "Query not opened", "GisFilePixelStoreAdo2", __LINE__);
  query_->MoveFirst();
}

void TGIS_FilePixelStoreAdo2::QueryNext() {
  SK_ASSERT(query_->State() != 0, "Query not opened", "GisFilePixelStoreAdo2", __LINE__);
  query_->MoveNext();
}

bool TGIS_FilePixelStoreAdo2::QueryEof() {
  // Also true for a query that was never opened, so a read loop over it ends at once.
  return query_->State() == 0 || query_->Eof();
}

std::vector<std::uint8_t> TGIS_FilePixelStoreAdo2::QueryBlob(const std::string& column) {
  // Copied once, straight from the row.
  const std::span<const std::uint8_t> bytes = query_->Item(column).ByteView();
  // An empty cell gives an empty result. Otherwise the last byte is cut, so a 5-byte cell gives 4
  // bytes, which undoes TableSetBlob.
  if (bytes.empty()) return {};
  // The stored cell carries one trailing 0 byte.
  return {bytes.begin(), bytes.end() - 1};
}

Variant TGIS_FilePixelStoreAdo2::QueryField(const std::string& column) {
  SK_ASSERT(query_->State() != 0, "Query not opened", "GisFilePixelStoreAdo2", __LINE__);
  SK_ASSERT(!query_->Eof(), "Query Eof reached", "GisFilePixelStoreAdo2", __LINE__);
  Variant value;
  GisAdoFieldToVariant(TGIS_DataAccessField(query_->Item(column)), 65001, 65001, value);
  return value;
}

std::vector<std::string> TGIS_FilePixelStoreAdo2::QueryColumns() {
  SK_ASSERT(query_->State() != 0, "Query not opened", "GisFilePixelStoreAdo2", __LINE__);
  std::vector<std::string> names;
  for (int i = 0; i < query_->Fields().Count(); ++i) names.push_back(query_->Fields()[i].Name());
  return names;
}

void TGIS_FilePixelStoreAdo2::TableOpen(const std::string& table, const std::string& condition) {
  // Unlike TableOpenForWrite, a table that is already open is an error here and is not closed
  // silently.
  SK_ASSERT(table_->State() == 0, "Table already opened", "GisFilePixelStoreAdo2", __LINE__);
  table_->Open(SelectSql(table, condition), *connection_, 0, 1, 0);
}

void TGIS_FilePixelStoreAdo2::TableOpenForWrite(const std::string& table, const std::string& condition) {
  TableClose();
  table_->Open(SelectSql(table, condition), *connection_, IsMySql() ? 3 : 2, 3, 0);
}

bool TGIS_FilePixelStoreAdo2::TableEof() {
  if (table_->State() == 0) return true;
  const bool eof = table_->Eof();
  // Reaching the end closes the table, so the next TableOpen finds it closed and its assertion
  // holds.
  if (eof) TableClose();
  return eof;
}

void TGIS_FilePixelStoreAdo2::TableAppend(const std::string& table) {
  // With no open table, one is opened for writing on the condition built from cell -1, -1, -1.
  // With a table open and bit 2 of EngineOptions set, it is requeried first.
  if (table_->State() == 0)
    table_->Open(SelectSql(table, CellCondition(-1, -1, -1)), *connection_, IsMySql() ? 3 : 2, 3, 0);
  else if (EngineOptions() & 2)
    table_->Requery(-1);
  table_->AddNew();
}

void TGIS_FilePixelStoreAdo2::TablePost() {
  SK_ASSERT(table_->State() != 0, "Table was not opened", "GisFilePixelStoreAdo2", __LINE__);
  table_->Update();
}

void TGIS_FilePixelStoreAdo2::TableClose() {
  if (table_->State() != 0) {
    // A recordset positioned on a row may hold edits from TableSetField or TableSetBlob that were
    // never posted; they are discarded, not written, before the close.
    if (!table_->Bof() && !table_->Eof()) table_->CancelUpdate();
    table_->Close();
  }
  table_ = std::make_unique<data::Recordset>();
}

void TGIS_FilePixelStoreAdo2::TableSetBlob(const std::string& column, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> stored;
  // Room for the extra byte is reserved so the push_back below does not reallocate. For example, 4
  // bytes given are stored as 5, the last one 0.
  stored.reserve(bytes.size() + 1);
  stored.assign(bytes.begin(), bytes.end());
  stored.push_back(0);
  table_->Item(column).AppendChunk(std::move(stored));
}

Variant GisMySqlStoredFloat(const Variant& value) {
  const TVarType t = value.VarType();
  // Only double and single values change. For example, 0.1 + 0.2 is 0.30000000000000004, which
  // "%.14g" prints as 0.3, so 0.3 is returned.
  if (t != varDouble && t != varSingle) return value;
  // The engine keeps what it parses from 14 significant digits.
  return Variant(GisStrToFloat(Format("%.14g", {value.AsDouble()})));
}

void TGIS_FilePixelStoreAdo2::TableSetField(const std::string& column, const Variant& value) {
  // For MySQL, floating values are first rounded by GisMySqlStoredFloat; other engines get the
  // value unchanged.
  table_->Item(column).SetValue(IsMySql() ? GisMySqlStoredFloat(value) : value);
}

bool TGIS_FilePixelStoreAdo2::IsAdoConfig(const std::string& path) {
  // True only when ConfigKind reports 1.
  return ConfigKind(path) == 1;
}

namespace {

/// Writes the configuration of a new store: through a temporary file in the
/// same folder renamed to `file` at the end, so that no part of a
/// configuration is ever seen under its name and an existing file is never
/// replaced.
void WriteNewStoreConfig(const std::string& file, const std::string& name, const std::string& ado) {
  const std::string temp = GisTempFileName(file);
  // Any file already at the temporary name is removed, so the section is written into an empty
  // file.
  DeleteFile(temp);
  // The temporary file is deleted on every exit. After a successful rename nothing is left at that
  // name; after a failure the partial file goes.
  auto drop = ScopeExit([&] { DeleteFile(temp); });
  {
    // The block ends the Ini object after Save and before the rename.
    TGIS_Ini ini(nullptr, temp);
    ini.SelectSectionByName(GIS_LAYER_CONFIG_SECTION);
    ini.WriteRaw("Storage", "PixelStore2");
    ini.WriteRaw("Layer", name);
    ini.WriteRaw("Dialect", "MSJET");
    ini.WriteRaw("ADO", ado);
    ini.Save();
  }
  // A failed rename raises a file-write error naming the target, and the scope guard then deletes
  // the temporary file.
  if (!RenameFile(temp, file)) throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, file, 0);
}

} // namespace

void TGIS_FilePixelStoreAdo2::CreateNew(const std::string& path, int width, int height,
                                        const TGIS_Extent& extent, int quality, int subFormat) {
  // Holds a failure to write the configuration so that the store is still created. It is raised
  // after the base CreateNew, and replaces that call's own failure when both fail.
  std::exception_ptr configError;
  try {
    std::string layer;
    const std::string file = GisPathAbsolute("", path);
    // This needs kind 1, an empty Layer and no file at the absolute path. When the file is
    // missing, the lines are the path's own text, so Layer is empty unless that text gives one.
    if (GisReadLayerConfigValue(path, "Layer", layer) == 1 && layer.empty() && !FileExists(file)) {
      // For example, for C:/maps/dem.vrkps the name comes from "dem". The database is
      // C:/maps/Layers.mdb when that file exists, else C:/maps/dem.mdb.
      const std::string name = GisSafeIdentifier(GisPathWithoutExt(ExtractFileName(ToSlashes(file))), "NAME");
      std::string database = ExtractFilePath(ToSlashes(file)) + "Layers.mdb";
      if (!FileExists(database)) database = GisPathWithoutExt(file) + ".mdb";
      // GisCreateJetDatabase makes the database file when it is missing and returns the quoted
      // connection text written under the ADO key.
      WriteNewStoreConfig(file, name, GisCreateJetDatabase(database));
    }
  } catch (const Exception&) {
    configError = std::current_exception();
  }
  try {
    TGIS_FilePixelStoreAbstract2::CreateNew(path, width, height, extent, quality, subFormat);
  } catch (const Exception&) {
    if (configError) std::rethrow_exception(configError);
    throw;
  }
  if (configError) std::rethrow_exception(configError);
}
