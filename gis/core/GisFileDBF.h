// TGIS_FileDBF: the dBASE III attribute table (.dbf) of shapefile and
// MapInfo layers, read and written against the field list of the layer that
// owns it (TGIS_FieldOwner, GisFieldInfo.h).
//
// Reading builds the layer's fields from the descriptors and gives values one
// field of one record at a time (a one-record cache keeps what was read).
// Writing a new table: create, WriteHeader (placeholder), WriteStructure,
// WriteHeader, AppendRecord per shape, WriteHeader, destroy (which appends
// the end mark $1A). Numbers are always written with '.'; the process-wide
// separator is never touched. The date of the header comes from the
// runtime's Now (replaceable in tests).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gis/core/GisDefsTableReadings.h"
#include "gis/core/GisFieldInfo.h"
#include "gis/core/GisMappedFiles.h"
#include "platform/rtl/CodePages.h"

/// The code page a dBASE language driver byte (header byte 29) names; 0 for
/// none, or one we do not know.
int GisDbfLanguageCodePage(std::uint8_t languageDriver);
/// The language driver byte written for a code page; 0 for a code page
/// without one (UTF-8 among them: the ".cpg" companion says it).
std::uint8_t GisDbfLanguageDriver(int codePage);
/// The code page a ".cpg" companion's text names; 0 when it names none we
/// can convert.
int GisCpgCodePage(const std::string& text);
/// The ".cpg" text of a code page ("UTF-8", "ISO-8859-1", "1252").
std::string GisCpgText(int codePage);

class TGIS_FileDBF : public TGIS_BufferedFileStream {
public:
  /// With `create` a new file (nothing read); otherwise the header and the
  /// structure are read, replacing the layer's fields. A damaged header or
  /// descriptor list raises EGIS_Exception 0034.
  TGIS_FileDBF(const std::string& path, TGIS_ReadWriteEvent afterRead,
               TGIS_ReadWriteEvent beforeWrite, bool create, TGIS_FieldOwner& layer);
  /// A created table gets its end mark. Never raises.
  ~TGIS_FileDBF() override;

  void ReadHeader();
  void ReadStructure();
  /// Version 3, today's date, the counts as they stand and the language
  /// driver of the layer's code page, at offset 0.
  void WriteHeader();
  /// The descriptors of the layer's fields that are not deleted, from the
  /// current position. Lengths that do not fit 16 bits raise 0032 before
  /// anything is written.
  void WriteStructure();

  /// The value of a field of record (1-based); empty outside the records.
  /// A field the layer does not know, or a failing read, raises 0051.
  Variant GetField(std::uint32_t record, const std::string& name);
  Variant GetField(std::uint32_t record, int index);
  /// Appends a record with the shape's values (by the fields' current names).
  /// `sourceRecord` is the record (uid) the shape was read as, 0 for none.
  /// A text that does not fit its column, or has a character the table's
  /// code page lacks, raises EGIS_Exception 0110 naming the field and the
  /// value: nothing is cut or replaced.
  /// A number is written with the decimals of its column, or as many as fit
  /// beside its integer part, rounded; one whose integer part does not fit
  /// raises 0110 naming the field and the value. A number the shape holds
  /// as read from record `sourceRecord` of the KeepBytesOf reader (not given
  /// since) keeps that record's text where the reader allows it.
  void AppendRecord(TGIS_ShapeAbstract* shape, std::uint32_t sourceRecord = 0);
  /// Texts that `reader` read with bytes its code page does not read (shown
  /// with U+FFFD) are written back as the bytes their own record and field
  /// hold, when this table has the reader's code page; any other text is
  /// converted. Numbers that AppendRecord is told come from the reader's
  /// records, left as read, keep their text: all of them where the table is
  /// saved over itself (`sameTable`); in a new table only plain decimals
  /// that every reader takes as the value (the number is written from the
  /// value otherwise, a missing one as blanks). The reader must outlive the
  /// writes. With `wholeTexts` (a table saved over itself that names no
  /// code page and keeps naming none) a text read whole as single-byte
  /// text keeps its bytes too.
  void KeepBytesOf(TGIS_FileDBF* reader, bool sameTable, bool wholeTexts = false) {
    bytesFrom_ = reader;
    sameTable_ = sameTable;
    keepWholeTexts_ = wholeTexts;
  }
  /// For a source that is no table: `keep` gives the bytes (in this table's
  /// code page) the value of a field (current name) of a record (the
  /// source's uid) had where it was read with bytes its code page does not
  /// read, while it still reads as the text; such a text is written as them.
  using TKeptTextLookup = std::function<bool(std::uint32_t record, const std::string& field,
                                             const std::string& text, std::string& bytes)>;
  void KeepTextsOf(TKeptTextLookup keep) { keptTexts_ = std::move(keep); }
  /// The bytes this table holds for the value of field `name` (current
  /// name) in `record`, where it read them as something else (shown with
  /// U+FFFD) and `text` is still what they read as; false otherwise.
  bool RecordTextBytes(std::uint32_t record, const std::string& name, const std::string& text,
                       std::string& bytes) const;
  /// For a number column of a new table: widens `decimals` and `width` (never
  /// narrows them) to what plain digits of `value` that read back as it
  /// need, up to 32 characters; unchanged where the column's own decimals
  /// read back already or no such text fits.
  static void WidenNumberColumnFor(double value, int& decimals, int& width);
  /// For a float column of a new table: widens `width` (never narrows it)
  /// to what the shortest text of `value` that reads back as it needs,
  /// where the text a column of that width gets would read as another
  /// number.
  static void WidenFloatColumnFor(double value, int& width);
  /// The bytes a text field's value takes in the table (in its code page);
  /// '' for a missing value. Raises as AppendRecord for a lost character.
  /// With `sourceRecord` (a record of the KeepBytesOf reader), the bytes
  /// that record holds for the field where they are kept and still read as
  /// the value.
  std::string FieldText(const TGIS_FieldInfo& field, const Variant& value,
                        std::uint32_t sourceRecord = 0) const;

  /// Whether the text of this table, taken as a whole, reads as UTF-8 (more
  /// of its values are UTF-8 by themselves than hold bytes no UTF-8 writer
  /// makes: TUtf8Tally). Counted over its stored texts when first asked.
  bool TextReadsAsUtf8() const;
  /// Whether this table, naming no code page, is a Windows-1252 table by its
  /// values (TUtf8Tally::IsSingleByte); a table without evidence is none.
  bool TextIsSingleByte() const;
  /// Whether any text value holds bytes no UTF-8 writer makes.
  bool TextHoldsSingleByte() const;
  /// The language driver byte the header is written with, whatever the
  /// layer's page (a table that keeps naming none keeps its byte).
  void KeepLanguageDriver(std::uint8_t driver) { keptDriver_ = driver; }
  /// The code page a text is written in where it is not the layer's: for a
  /// table saved over itself that names none, the page its text reads as
  /// (0: the layer's).
  void SetTextCodePage(int codePage) { textCodePage_ = codePage; }
  /// After the last AppendRecord of a table that keeps naming no code page
  /// (KeepBytesOf with `wholeTexts`): a value whose bytes read both ways
  /// (Mixed, Cut) reads as the table as a whole reads; where the records
  /// written read the other way than the table they were read from, each
  /// such value is written again as the UTF-8 of the text it read as, which
  /// reads as itself in any table. A value whose UTF-8 does not fit its
  /// column raises EGIS_Exception 0110 naming it: the save would change it.
  void KeepReadings();
  /// The records of the table; on open, at most the whole records the file
  /// holds after its header, whatever the header claims.
  std::uint32_t RecordCount() const;
  /// The record count the header gave on open (0 for a created table).
  std::uint32_t HeaderRecordCount() const { return headerRecordCount_; }
  std::uint16_t HeaderLength() const;
  std::uint16_t RecordLength() const;
  /// The language driver byte of the header (0: the table names no code page).
  std::uint8_t LanguageDriver() const { return header_[29]; }

private:
  Variant ReadValue(std::uint32_t record, int index);
  Variant Convert(const TGIS_FieldInfo& field, const std::vector<std::uint8_t>& bytes) const;
  void ComputeOffsets();
  /// The bytes field `index` takes in a record: the width of the file's
  /// descriptor at that position when there is one, else the field's own
  /// (binary width first).
  int StoredWidth(int index, const TGIS_FieldInfo& field) const;
  std::string RenderValue(const TGIS_FieldInfo& field, const Variant& value,
                          std::uint32_t sourceRecord) const;
  /// The text of the number the KeepBytesOf reader holds for `field` in
  /// `record`, when it still reads as `value` and fits the field as written
  /// (as it stands in a column of the shape it was read from; as plain
  /// decimals no more than the column's in another); '' otherwise.
  std::string KeptNumberText(const TGIS_FieldInfo& field, std::uint32_t record,
                             const Variant& value) const;
  /// The stored bytes of a date or logical value the KeepBytesOf reader
  /// holds for `field` in `record`, in a table saved over itself whose
  /// column keeps its width, while they still read as `value` (another
  /// writer's zeros for no date, its "?" for an unknown logical); ''
  /// otherwise.
  std::string KeptStoredBytes(const TGIS_FieldInfo& field, std::uint32_t record,
                              const Variant& value) const;
  /// The trimmed text of a field of a record, as stored.
  std::string StoredText(std::uint32_t record, int index) const;
  /// The bytes of a field of a record, as stored ('' outside the table).
  std::string StoredBytes(std::uint32_t record, int index) const;
  /// Whether `record` of this table (as reader) reads as `text` in the field
  /// `field` of a writer takes its values from.
  bool RecordReadsAs(const TGIS_FieldInfo& field, std::uint32_t record,
                     const std::string& text) const;
  /// The field of this table (as reader) that `field` of a writer takes its
  /// values from: the same current name and kind, held as text; -1 for none.
  int SourceIndex(const TGIS_FieldInfo& field) const;
  /// The bytes this table holds for the text of field `index` in `record`,
  /// where they are kept (KeepsBytes) and read as `text`; false otherwise
  /// (a record outside the table among them).
  bool KeptTextBytes(int index, std::uint32_t record, const std::string& text,
                     bool keepWholeTexts, std::string& bytes) const;
  /// Whether a text read as `read` from `stored` keeps its bytes for a save
  /// (see KeepBytesOf for `wholeTexts`).
  bool KeepsBytes(const std::string& read, const std::string& stored, bool wholeTexts) const;
  void SetHeaderU16(int offset, std::uint16_t v);
  void SetHeaderU32(int offset, std::uint32_t v);

  const TUtf8Tally& TextTally() const;
  /// Whether the KeepBytesOf reader's record holds the field's value in
  /// UTF-8 (its bytes are UTF-8 by themselves).
  bool StoredUtf8(const TGIS_FieldInfo& f, std::uint32_t record) const;

  TGIS_FieldOwner& layer_;
  bool created_;
  std::array<std::uint8_t, 32> header_{};
  std::vector<int> offsets_;    // per field, within the record after the flag
  std::vector<int> fileWidths_; // per descriptor read from the file
  std::vector<Variant> cache_;  // one slot per field
  std::int64_t cachedRecord_ = -1;
  std::uint32_t headerRecordCount_ = 0;
  TGIS_FileDBF* bytesFrom_ = nullptr;
  mutable std::optional<TUtf8Tally> textTally_; // not counted yet
  int textCodePage_ = 0;
  int keptDriver_ = -1;
  bool sameTable_ = false;
  bool keepWholeTexts_ = false;
  TKeptTextLookup keptTexts_;
  /// The texts written to a table that keeps naming none, told as a whole
  /// (KeepReadings).
  TGIS_TableReadings tableReadings_;
};
