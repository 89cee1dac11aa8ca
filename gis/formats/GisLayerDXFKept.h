// The save over a kept drawing (private to GisLayerDXF*.cpp): one per save,
// knowing the drawing's bytes, its sections and entities as the last open or
// save found them, the page its text is in and the page the save writes, and
// how to patch one entity. Each rule has one method:
//   CopyRaw         a span of the drawing as it stands, in the page the save
//                   writes
//   WriteHead       the header, tables and blocks, with the groups a save
//                   changes (the extent, the page and the version it names)
//   CopyUnchanged   an entity whose shapes are as stored, byte for byte
//   WriteAnew       a shape written as a new entity
//   Patch           an entity that gave one shape, patched where its shape
//                   changed: PatchVertices, PatchValues, PatchFieldChanges
//   MovedCurve, MovedBulgedLightPolyline, MovedInsert
//                   the kinds kept through a move
//   WriteEdited     an entity's groups with the edits the rules made
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerDXFGroups.h"
#include "gis/formats/GisLayerDXFWriter.h"

class TGIS_LayerDXF::TKeptWriter {
public:
  /// The drawing `layer` keeps, written to `out`; raises where the file
  /// changed on disk since it was read. `next` is told where the new file
  /// holds what a later save keeps; `written` is set once an entity is.
  TKeptWriter(TGIS_LayerDXF& layer, TDxfText& out, TKeptDrawing& next, bool& written);
  ~TKeptWriter();
  TKeptWriter(const TKeptWriter&) = delete;
  TKeptWriter& operator=(const TKeptWriter&) = delete;

  /// The page the saved drawing is in.
  int PageOfNext() const { return pageOfNext_; }
  /// Writes the whole drawing: the head, each kept entity (as it stands,
  /// patched or written anew), the shapes of `extent` no entity holds, the
  /// tail. True where the save was aborted.
  bool Run(TGIS_SourcePass& pass, const TGIS_Extent& extent);

private:
  /// One group of an entity as the drawing holds it.
  struct TGroup {
    std::int64_t Start = 0, End = 0;
    int Code = 0;
    std::string Value;
    /// Of a vertex or an attribute after the entity's own groups.
    bool Sub = false;
    /// Of a subclass another program added to a text: none of the text's
    /// values (see GisDxfTextSubclass).
    bool Other = false;
    /// Extended data, and that of the "ADE" application.
    bool XData = false, Ade = false;
    /// The value as a number, where it is one.
    bool HasNumber = false;
    double Number = 0;
  };
  using TGroups = std::vector<TGroup>;
  /// A change of one group of an entity: its new value, the group left
  /// out, or groups (an ASCII drawing's lines) put in before it.
  enum class TEditKind { Insert, Replace, Drop };
  struct TEdit {
    std::size_t At;
    TEditKind Kind;
    std::string Text;
  };
  using TEdits = std::vector<TEdit>;
  /// A field renamed or deleted since the drawing was read, by the names
  /// the drawing's extended data holds it by.
  struct TFieldChange {
    std::vector<std::string> Stored;
    std::string NewName;
    bool Deleted = false;
  };
  /// A group of the head a save writes anew or puts in.
  struct TMark {
    std::int64_t Start;      // where the group stands (or an insertion goes)
    std::string Value;       // its new value; empty: as it stands
    std::string Insert;      // groups written there before it
    std::int64_t* NewStart;  // where it (or the last inserted group) stands anew
    std::int64_t Offset = 0; // that group's place in `Insert`
  };

  // The drawing's bytes.
  void CopyRaw(std::int64_t from, std::int64_t to);
  /// Groups a save puts in (ASCII lines), as the drawing holds groups.
  std::string GroupsText(const std::string& ascii) const;
  /// Where a group's line ends: as the file's lines end.
  std::string EolOf(const TGroup& g) const;
  /// An entity's groups, where they all read.
  bool ReadGroups(const TKeptEntity& e, TGroups& gs);

  // The head.
  void WriteHead();
  void ExtentMarks(std::vector<TMark>& marks);
  void PageMarks(std::vector<TMark>& marks, const std::string& eol);

  // The entities.
  TGIS_Shape* Present(std::int32_t uid);
  bool IsUnchanged(const TKeptEntity& e);
  void CopyUnchanged(const TKeptEntity& e);
  /// The shapes of a changed entity, each patched into it or written anew.
  void WriteShapesOf(const TKeptEntity& e);
  void WriteAnew(TGIS_Shape& shape);
  void WriteEdited(const TKeptEntity& e, const TGroups& gs, TEdits& edits);
  bool Patch(const TKeptEntity& e, TGIS_Shape& shape);
  bool PatchVertices(const TGroups& gs, bool holdsValues, TGIS_Shape& shape, TGIS_Shape& before,
                     TEdits& edits);
  bool PatchValues(const TGroups& gs, bool holdsValues, TGIS_Shape& shape, TGIS_Shape& before,
                   TEdits& edits, std::vector<char>& xdataDone);
  void PatchFieldChanges(const TGroups& gs, const std::vector<char>& xdataDone, TEdits& edits);
  bool MovedInsert(const TKeptEntity& e);

  /// The group `at` given `value` (false where there is none, at -1).
  static bool Replace(TEdits& edits, int at, const std::string& value);
  /// Where the entity's "ADE" extended data holds a value of the field
  /// held by one of the names `stored` from the group `from` on; -1: nowhere.
  static int AdeAt(const TGroups& gs, const std::vector<std::string>& stored,
                   std::size_t from = 1);
  /// The name the drawing holds the field read as `name` by: the name an
  /// earlier save renamed it to, else `name`.
  std::string HeldName(const std::string& name) const;
  /// The names the drawing holds the field `name` by: as the reader read
  /// them (or an earlier save wrote them), and the name it holds written in
  /// the drawing's text page (a field a save wrote, a drawing a save put in
  /// another page).
  std::vector<std::string> StoredNames(const std::string& name) const;

  // The kinds kept through a move.
  /// Where the entity's own group of `code` stands (not a vertex's, an
  /// attribute's or extended data); -1: it has none.
  static int FirstGroup(const TGroups& gs, int code);
  static bool InWorldPlane(const TGroups& gs);
  static bool HasBulge(const TGroups& gs);
  static bool MovePlacement(const TGroups& gs, const TGIS_Point3D& offset, bool inWorld,
                            TEdits& edits);
  static bool MoveAttributes(const TGroups& gs, const TGIS_Point3D& offset, TEdits& edits);
  static bool MovedCurve(const TGroups& gs, TGIS_Shape& now, TGIS_Shape& was, TEdits& edits);
  static bool MovedBulgedLightPolyline(const TGroups& gs, TGIS_Shape& now, TGIS_Shape& was,
                                       TEdits& edits);

  TGIS_LayerDXF& layer_;
  const TKeptDrawing& kept_;
  TDxfText& out_;
  TKeptDrawing& next_;
  bool& written_;
  TGIS_MappedStream stream_;
  std::int64_t size_ = 0;
  std::vector<std::uint8_t> copy_;
  const std::uint8_t* data_ = nullptr;
  /// Whether the save writes another page than the drawing's; the page it
  /// writes the kept text in (0: as it stands), the page that text is in,
  /// and whether it changes.
  bool pageChanged_ = false;
  int savePage_ = 0, source_ = 0;
  bool recode_ = false;
  /// The page an entity's text is written in, patched or written anew.
  int entityPage_ = 0;
  int pageOfNext_ = 0;
  /// Where the section of a header a save puts in ends (kept nowhere).
  std::int64_t headerPutInEnd_ = -1;
  bool binary_ = false, shortCodes_ = false;
  /// (a binary drawing's groups, read where a save changes them)
  TGIS_DxfGroups groups_;
  /// The line CopyRaw's last recoded line counted to, and its number.
  std::int64_t countedTo_ = 0, lineNumber_ = 1;
  std::int32_t lastUid_ = 0;
  /// The shapes written (or left out, deleted), by UID.
  std::vector<char> done_;
  std::vector<TFieldChange> fieldChanges_;
};
