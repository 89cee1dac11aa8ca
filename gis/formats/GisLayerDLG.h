// The GisLayerDLG module: TGIS_LayerDLG, the vector layer over a USGS Digital
// Line Graph file, and the description table of its attribute codes.
//
// Two forms are read: the optional format (80-byte records, with or without
// line ends after each) and the standard format (text lines). A file is read
// as optional when its extension is ".opt" (any case) or when its first
// 1200 bytes hold no line feed, so a file this layer wrote always reopens.
// Records of the optional format are read by their columns (letter 1, id
// 2-6, x 7-18, y 19-30, a line's pair count 43-48, coordinates in
// 12-character fields); standard lines are split at blanks.
//
// Nodes and areas become points, lines arcs; each takes the major/minor
// codes of its last attribute record. Writing produces the optional format
// through TGIS_FileSet (a save over a standard-format file, the standard
// one): one numbered element per point and per arc part, each with its own
// attribute record, numbers always with a '.' separator.
//
// A save over the file keeps what the user did not change, in the file's
// format (optional records, or standard lines with the file's line end):
// its header, and each element read from it as the file held it (the nodes
// and areas a line joins, a node's or area's list of lines, every attribute
// record). An edit rewrites only what it changed (a moved node's place, a
// reshaped line's coordinates, the last round of codes of a value typed);
// elements after a deleted one are renumbered and every reference to them
// follows, a reference to the deleted one becoming 0 (none). The records
// between the category record and the first element (pad records, records
// the reader passes over) stay before the first element written, and those
// after the last element's (pad records, elements past the counts) stay at
// the end; those before the first element are left out when one of them
// could be read as an element once the counts change.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gis/core/GisDefsTokenizer.h"
#include "gis/core/GisMappedFiles.h"
#include "gis/vector/GisLayerVector.h"

/// A row of the attribute-code table: minor -1 matches any minor code.
struct T_AttCodes {
  std::int32_t Major;
  std::int32_t Minor;
  const char* Description;
};

/// The group of rows that serves `major` (its own group for 50, 90, 170,
/// 180, 190 and 300, else the general group).
std::span<const T_AttCodes> GisDlgCodeGroup(std::int32_t major);
/// Every group, the general one first (for tests).
std::vector<std::span<const T_AttCodes>> GisDlgCodeGroups();
/// The description of the first row of `rows[0..lastIndex]` whose major is
/// `major` and whose minor is `minor` or -1; '' when none.
std::string DlgFindDescription(std::span<const T_AttCodes> rows, int lastIndex, std::int32_t major,
                               std::int32_t minor);

class TGIS_LayerDLG : public TGIS_LayerVector {
public:
  TGIS_LayerDLG();
  ~TGIS_LayerDLG() override;

  void Open() override;
  void SaveData() override;
  /// A file of the 15 header records; 0033 when it exists.
  void Build(const std::string& path, const TGIS_Extent& extent,
             TGIS_ShapeType shapeType = gisShapeTypeUnknown) override;
  void ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent, TGIS_ShapeType shapeType,
                   const std::string& query, bool clip) override;

  bool IsOptionalFormat() const { return optional_; }
  const std::string& CategoryName() const { return category_; }
  int NodeCount() const { return nodes_; }
  int AreaCount() const { return areas_; }
  int LineCount() const { return lines_; }

private:
  bool ReadRecord();
  void ReadHeader();
  void ReadNodeOrArea(const std::string& type, const std::string& x, const std::string& y);
  void ReadLine(const std::string& type, int pairs);
  void ReadAttributeCodes(const std::vector<std::string>& tokens);
  /// The record's blank-separated tokens (standard format), or its columns.
  std::vector<std::string> Tokens() const;
  std::vector<std::string> CoordinateFields() const;
  [[noreturn]] void StructureError() const;
  /// The header records: `kept` (those before the category record of the
  /// file a save replaces) and a category record named `category`, or our
  /// own 15 when `kept` is empty.
  void WriteHeader(std::string& out, int lines, int areas, int nodes,
                   const std::vector<std::string>& kept, const std::string& category);
  /// Appends the records of one shape; false for a shape without parts.
  bool WriteElement(std::string& out, TGIS_Shape& shape, int& nodeNo, int& areaNo, int& lineNo);

  /// An element as the file holds it: where its records stand (they are
  /// read again at a save, from the file as it was opened or last saved)
  /// and what reading made of them, to tell whether the user changed it.
  struct TKeptElement {
    std::int64_t start = 0, end = 0; ///< its bytes in the file
    char letter = '?';
    std::int64_t number = -1;
    int coordinateRecords = 0; ///< records after the first holding a line's points
    std::uint64_t points = 0; ///< PointsDigest of its points: a move changes it
    std::string type;
    std::int64_t codes[6] = {};
  };
  /// The element numbers a save gives the kept elements: the old number of
  /// each kind (N, A, L) to its new one, 0 for one no longer written.
  struct TRenumbering {
    std::map<std::int64_t, std::int64_t> node, area, line;
  };
  /// Appends the records of the kept element `kept` (`records`, read again
  /// from the file) for `shape`, which is written as element `number`,
  /// rewriting only what changed; sets `written` to what a later save keeps.
  void WriteKept(std::string& out, TGIS_Shape& shape, const TKeptElement& kept,
                 std::vector<std::string> records, std::int64_t number,
                 const TRenumbering& renumbering, TKeptElement& written);
  /// Notes the record just read on the latest shape's kept element.
  void KeepRecord(bool element);

  /// A record written: padded to 80 bytes (optional format) or ended by
  /// `lineEnd_` (standard format).
  void Put(std::string& out, const std::string& text);

  std::map<std::int32_t, TKeptElement> kept_; ///< by UID
  TKeptElement* keeping_ = nullptr;            ///< the element the records read belong to
  std::int64_t recordStart_ = 0;               ///< where the last record read began
  int skipped_ = 0;                            ///< empty lines skipped before it
  std::int64_t keptSize_ = -1;                 ///< the file the kept elements stand in
  /// The bytes between the category record and the first element, and
  /// after the last element's records, in that file; empty (or -1) when a
  /// save keeps none.
  std::int64_t leadStart_ = -1, leadEnd_ = -1, tailStart_ = -1, tailEnd_ = -1;
  double keptAge_ = 0;
  std::string lineEnd_;                        ///< of the file written: '' for the optional format

  std::unique_ptr<TGIS_MappedStream> stream_;
  std::int32_t records_ = 0;
  int nodes_ = 0, areas_ = 0, lines_ = 0;
  TGIS_Shape* shape_ = nullptr;
  bool optional_ = false;
  std::string category_;
  std::string record_;
  mutable TGIS_Tokenizer tokenizer_;
};

/// Fills the factory's ".dlg" / ".opt" row.
void GisRegisterLayerDLG();
