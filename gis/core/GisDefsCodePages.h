// Re-encoding of text between Windows code pages, and the character set of a
// code page. Kernel text is UTF-8 (code page 65001); an unknown code page
// gives empty text.
#pragma once

#include <cstddef>
#include <string>

/// Equal code pages: the text unchanged; otherwise decoded from the first and
/// encoded into the second.
std::string GisConvertCodePage(const std::string& text, int fromCodePage, int toCodePage);
/// A field's text in the code page a file holds it in (from the code page it
/// is in now). A character the target page has no byte for raises
/// EGIS_Exception GIS_RS_ERR_BADPARAM naming the field and the value (in
/// UTF-8): a writer never changes a value on its own. U+FFFD, which stands
/// for bytes a reader could not decode, becomes '?' in a page without it.
std::string GisFieldTextToCodePage(const std::string& field, const std::string& text,
                                   int fromCodePage, int toCodePage);
/// A field's text (in `fromCodePage`) as a table that names no code page
/// holds it, the table's text being in `tablePage` (TUtf8Tally::IsSingleByte:
/// 1252 for a Windows-1252 table, else UTF-8). Every value must read back as
/// the text it is, by the rule that reads such a table (ToValidUtf8):
/// - in a table that is no 1252 table, and for a value whose stored value is
///   UTF-8 (`storedUtf8`), its UTF-8;
/// - in a 1252 table its 1252 bytes (the text composed first), where they
///   read back as the text; where they form valid UTF-8 by chance (a capital
///   before a sign of 80-BF: "FERMÉ\u00a0!") they would read as another
///   text, and the value goes as its UTF-8, which reads as itself;
/// - a character 1252 has no byte for is refused as GisFieldTextToCodePage
///   refuses it.
std::string GisUnnamedFieldText(const std::string& field, const std::string& text,
                                int fromCodePage, int tablePage, bool storedUtf8);
/// Raises EGIS_Exception GIS_RS_ERR_BADPARAM for a field's value that a file
/// or table cannot hold as it is: `field = "value" (why)`, the value (given in
/// `codePage`) shown in UTF-8. Every writer refuses a value this one way.
[[noreturn]] void GisRaiseFieldValue(const std::string& field, const std::string& text,
                                     int codePage, const std::string& why);
/// A text read from a file in `codePage` as the layer hands it out (in
/// `outCodePage`); UTF-8 output is always valid UTF-8. Without `named` (the
/// file names no code page and `codePage` is only the one configured), text
/// in UTF-8 that is not valid is read as ToValidUtf8 reads it (`tableUtf8`:
/// the file's text as a whole reads as UTF-8); else as RepairUtf8 (each bad
/// piece U+FFFD).
std::string GisTextFromCodePage(const std::string& text, int codePage, int outCodePage,
                                bool named = true, bool tableUtf8 = false);
/// The longest start of a text in the code page that ends on a character
/// boundary and takes at most `bytes` bytes.
std::string GisCutToBytes(const std::string& text, int codePage, std::size_t bytes);
/// The bytes one character (UTF-8) takes in the code page; 0 when the page
/// has none for it.
int GisCharacterBytes(const std::string& character, int codePage);
/// UTF-16 text of a text in the code page.
std::u16string GisStringToWide(const std::string& text, int codePage);
/// The UTF-16 text encoded in the code page (65001 gives UTF-8).
std::string GisWideToString(const std::u16string& text, int codePage);
/// The text with one pair of the quote character removed when, trimmed, it
/// both starts and ends with it (a lone quote character gives '').
std::string GisDequote(const std::string& text, char quote);
/// The system code page: 65001 unless the environment names another.
int GisSystemCodePage();
/// The GDI character set of a code page; DEFAULT_CHARSET (1) for any other.
int GisCodePageToCharset(int codePage);
/// Every door that sets a code page (a layer's or the viewer's `CodePage`
/// and `OutCodePage`, by a setter, a published property or a key of a
/// configuration) asks this one: a page no text can be converted from or
/// to would blank every text and field name, and a save then the whole
/// table. Raises EGIS_Exception GIS_RS_ERR_BADPARAM `key = page (a code page
/// this build cannot convert)`, naming the configuration file `where` when
/// one is given; 0 and below (no page: the one in effect is inherited) pass.
void GisCheckCodePage(const std::string& key, int codePage, const std::string& where = std::string());
