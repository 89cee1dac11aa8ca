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
