// The GisLayerMIF module: TGIS_LayerMIF, the MapInfo interchange pair: the
// ".mif" text with the header and the geometry, and the ".mid" text with one
// attribute row per object. Both are read whole at Open into in-memory
// shapes; saving writes both through TGIS_FileSet (GisFileSet.h).
//
// Every object takes its own ".mid" row, also the objects that give no shape
// (Text, Arc, Ellipse, Rect, RoundRect, Collection, None), so the rows never
// shift. Columns of a type that adds no field keep their place as deleted
// fields. Rows have no length limit. A save over the pair writes the objects
// that give no shape, with their rows, and the columns that add no field,
// with each row's cells in them, as the file held them, and each shape's
// object as the file held it where its geometry is as read (the clauses
// after the geometry, its style, where it changed; but a region's Center).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gis/core/GisMappedFiles.h"
#include "gis/vector/GisLayerVector.h"
#include "platform/rtl/CodePages.h"

class TGIS_LayerMIF : public TGIS_LayerVector {
public:
  TGIS_LayerMIF();
  ~TGIS_LayerMIF() override;

  void Open() override;
  void SaveData() override;
  /// A header-only pair; 0033 when the ".mif" or the ".mid" exists.
  void Build(const std::string& path, const TGIS_Extent& extent,
             TGIS_ShapeType shapeType = gisShapeTypeUnknown) override;
  void ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent, TGIS_ShapeType shapeType,
                   const std::string& query, bool clip) override;

  virtual std::string GetMifFileName() const { return path_; }
  virtual std::string GetMidFileName() const;
  virtual std::string GetMidExtension() const { return ".mid"; }
  /// Whether the ".mid" texts, taken as a whole, read as UTF-8 (TUtf8Tally,
  /// a row a value): for a pair that names no code page. Counted once.
  bool MidTextReadsAsUtf8() const;
  /// Whether such a pair is a Windows-1252 pair by its rows
  /// (TUtf8Tally::IsSingleByte); one without evidence is none.
  bool MidTextIsSingleByte() const;
  /// The ".mif" header's Charset line, word for word, where it names a page
  /// this build cannot convert and no Charset names one it can ('' else):
  /// the pair reads as naming none, and a save over it keeps the line.
  std::string UnreadCharsetLine() const;

private:
  /// An object that gives no shape, kept for a save over the pair: its
  /// ".mif" lines as the file held them (up to the next object), the cells
  /// of its row as the ".mid" held them, and the uid of the last shape read
  /// before it (0: none).
  struct TUnreadObject {
    std::int32_t After = 0;
    std::string Lines;
    std::vector<std::string> Cells;
  };
  /// A column of a type that adds no field: its field (deleted, by index)
  /// and its line as the file held it.
  struct TUnreadColumn {
    int Field = 0;
    std::string Line;
  };
  /// A shape's object as the file held it (its ".mif" lines up to the next
  /// object, the clauses after its geometry with them), kept for a save
  /// over the pair: the shape's uid, where its text ends in `objectBytes_`
  /// (it starts where the one before ends), and where its clauses start.
  /// Rising uids.
  struct TObjectText {
    std::int32_t Uid = 0;
    std::size_t End = 0, Clauses = 0;
  };
  std::vector<TObjectText> objectTexts_;
  std::string objectBytes_;
  /// The text of the shape `uid`'s object as kept, and in `clauses` where
  /// its clauses start within it ('' for a shape without one).
  std::string_view ObjectTextOf(std::int32_t uid, std::size_t& clauses) const;
  /// The cell of a shape's row in the `k`-th unread column, as the ".mid"
  /// held it ('' for a shape without a row read).
  std::string_view UnreadCell(std::int32_t uid, std::size_t k) const;
  void ClearUnread();
  /// Kept bytes of the pair (read in the page it was read in) in the page
  /// `page` a save writes: the text as a row's value of the same bytes
  /// reads, in that page. `quotedOnly`: only the quoted strings of an
  /// object's lines, every other byte as it is. A character the page lacks
  /// fails the save, naming `what` and the text.
  std::string KeptInPage(std::string_view bytes, int page, const std::string& what,
                         bool quotedOnly) const;
  /// The header as read, for a save over the pair: the Version and
  /// CoordSys lines word for word ('' none), and the fields of Integer and
  /// SmallInt columns with their type word.
  std::string readVersion_, readCoordSys_;
  struct TWholeColumn {
    int Field = 0;
    std::string Type; // "Integer" or "SmallInt"
  };
  std::vector<TWholeColumn> wholeColumns_;
  /// Whether a save over the pair would write what it holds: every shape,
  /// field and page as read.
  bool AsRead();
  /// Each field's width once its values were read: a text that takes more
  /// bytes as the layer holds it than in the file's page widens its field,
  /// and the pair is as read while the widths stay these.
  std::vector<int> readWidths_;
  /// The page the pair's text was read in, and whether it was named.
  int readPage_ = 0;
  bool readNamed_ = true;
  bool charsetNamed_ = false; ///< a Charset of the pair names a page this build converts
  decltype(codePageOrigin_) readOrigin_ = TCodePageOrigin::None;
  std::vector<TUnreadObject> unreadObjects_;
  std::vector<TUnreadColumn> unreadColumns_;
  /// Each row's cells in the unread columns, one after the other: the rows'
  /// uids (rising), and where each row's cell ends in the bytes.
  std::vector<std::int32_t> unreadCellUids_;
  std::vector<std::size_t> unreadCellEnds_;
  std::string unreadCellBytes_;
  char readDelimiter_ = ','; // the delimiter of the ".mid" rows as read
  const TUtf8Tally& MidTally() const;
  mutable std::optional<TUtf8Tally> midTally_; // not counted yet
  class TReader;
  friend class TReader;
};

/// Fills the factory's ".mif" row.
void GisRegisterLayerMIF();
