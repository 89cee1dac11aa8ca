// Code pages.
//
// Text inside the system is UTF-8. Files and databases may hold text in a
// Windows code page (1250, 1252 ...); these functions convert at that
// boundary over iconv. Nothing here throws:
// - equal code pages give the bytes unchanged;
// - an unknown code page gives '';
// - a byte that a single-byte code page leaves undefined (0x98 in 1251)
//   decodes on its own to the character of the same number, and encodes back
//   to that byte; the rest of the text decodes in its page;
// - text that is not valid in a multi-byte code page (932, 936 ...), such as
//   a last character cut off by a fixed-width column: every valid character
//   is kept and each byte that starts no valid sequence becomes U+FFFD (a
//   reader that must write such a text back keeps its bytes);
// - text that is not valid UTF-8 in UTF-8 (a file that names UTF-8): every
//   valid character is kept and each piece that is no valid sequence (a
//   stray byte, or the bytes of a character cut off) becomes one U+FFFD,
//   wherever it stands;
// - text whose code page nobody names (ToValidUtf8) is UTF-8 read as
//   above where it is UTF-8 by itself, else Windows-1252, which maps every
//   byte, or as its table reads where its bytes say both;
// - characters that the target code page cannot encode become '?' (a
//   character with its marks is composed first where only so the page
//   holds it; see ComposeUtf8).
// The system code page (GetACP) comes from the environment's locale and
// defaults to 65001 (UTF-8).
#pragma once

#include <string>
#include <vector>

constexpr int CP_ACP = 0; ///< stands for the system code page
constexpr int CP_UTF8 = 65001;

/// The system code page.
int GetACP();
/// Sets the system code page (tests and start-up settings).
void SetACP(int codePage);
/// Back to the code page of the environment.
void ResetACP();
/// The code page named by a locale text such as "de_DE.ISO-8859-1" or
/// "ru_RU.CP1251"; 65001 when it names none we know.
int CodePageFromLocale(const std::string& locale);
// Every code page the runtime knows is one row of one table (CodePageTable.cpp)
// with each of its names and numbers: the Windows number, the converter's
// name, the name a ".cpg" companion is written with, the names other
// programs write for it (case and punctuation aside), MapInfo's "Charset"
// names, the dBASE language driver bytes and the GDI character set. Every
// reader and writer that maps a name or a number to a page, or a page back,
// asks this table; whether a page can be converted is asked of the
// converter itself (IsCodePageSupported).

/// The code page a character-set name gives: any name of the table ("UTF-8",
/// "Shift_JIS" and "GB2312" as the standards, not the Windows pages 932 and
/// 936 that extend them; a name the table does not hold is asked of the
/// converter, as other programs convert through it: "L2" gives 28592,
/// "EUC-TW" a page of its own under a number from 0x40000000, named by
/// that name; see CodePageFileName),
/// "ISO-8859-13", "88591", "LATIN1", "GB18030", "EUC-KR", "Big5-HKSCS",
/// "Shift_JIS", "KOI8-R", "WindowsLatin2" ...), or a number alone or after
/// "CP", "WINDOWS", "ANSI", "IBM", "DOS", "OEM" or "MS" ("CP1251",
/// "WINDOWS-1250", "ANSI 1252", "54936"); 0 when it names none. A page it
/// gives may still be one this build cannot convert (IsCodePageSupported).
int CodePageFromName(const std::string& name);

/// The converter's name of a code page ("UTF-8", "ISO-8859-1", "MACINTOSH",
/// "GB18030", "CP<n>").
std::string CodePageName(int codePage);
/// The name a ".cpg" companion names the page with: its number where other
/// programs read the number ("1252", "936"), else its name ("UTF-8",
/// "ISO-8859-13", "GB18030", "KOI8-R").
std::string CodePageFileName(int codePage);
/// The code page a MapInfo "Charset" name gives (case aside, unquoted:
/// "WindowsLatin1", "ISO8859_2", "CodePage850", "PackedEUCJapanese"); 0 for
/// none ("Neutral").
int CodePageFromMapInfoCharset(const std::string& name);
/// MapInfo's "Charset" name of a code page; '' where MapInfo has none.
std::string CodePageMapInfoCharset(int codePage);
/// The code page a dBASE language driver byte names (0 for none).
int CodePageFromLanguageDriver(int languageDriver);
/// The language driver byte written for a code page (0 where none names it).
int CodePageLanguageDriver(int codePage);
/// True when text can be converted from and to the code page: the converter
/// knows it both ways and it holds ASCII as ASCII (but for '\\' and '~',
/// which national pages give their own signs), the bytes every file
/// format's own syntax is written in (a UTF-16 page does not).
bool IsCodePageSupported(int codePage);
/// The Windows page a narrow standard of the table is a part of (932 for
/// Shift_JIS, 936 for GB2312, 874 for TIS-620); 0 for any other page. Bytes
/// the standard has read as its own converter reads them, bytes only the
/// Windows page has as that page reads them; only the standard's own codes
/// are written under its name.
int CodePageSuperset(int codePage);
/// The code pages of the table, in its order (tests and tools).
std::vector<int> KnownCodePages();
/// Every name the table knows a page by: the converter's, the ".cpg" one,
/// the other programs' and MapInfo's (tests and tools).
std::vector<std::string> CodePageNames(int codePage);
/// Whether the table knows the page as one of one byte a character.
bool IsSingleByteCodePage(int codePage);

std::string ConvertCodePage(const std::string& text, int fromCodePage, int toCodePage);
/// ConvertCodePage that tells whether every character was kept: false when a
/// character of the text has no byte in the target page (`out` holds '?'
/// there) or a code page is unknown (`out` is empty).
bool TryConvertCodePage(const std::string& text, int fromCodePage, int toCodePage,
                        std::string& out);
std::string CodePageToUtf8(const std::string& text, int codePage);
std::string Utf8ToCodePage(const std::string& text, int codePage);
std::u16string CodePageToWide(const std::string& text, int codePage);
std::string WideToCodePage(const std::u16string& text, int codePage);

/// What a text whose code page nobody names says of UTF-8 by its bytes:
/// - Ascii: no byte above 7F;
/// - Utf8: valid multi-byte sequences and no bad byte but for a character
///   cut off at its end;
/// - Cut: no valid multi-byte sequence, only a cut character at its end;
/// - Single: bytes no UTF-8 writer makes, no valid multi-byte sequence;
/// - Mixed: both (Latin-1 capitals before a Windows-1252 sign or a no-break
///   space form a valid pair by chance; a damaged UTF-8 text looks so too).
enum class TUtf8Evidence { Ascii, Utf8, Cut, Single, Mixed };
TUtf8Evidence Utf8EvidenceOf(const std::string& text);

/// A value of a table whose code page nobody names: the text when it is
/// valid UTF-8; UTF-8 with U+FFFD (as RepairUtf8) where it is well-formed
/// but for a character cut off at its end after a multi-byte one; else
/// single-byte text, read as Windows-1252, where it holds no valid
/// multi-byte sequence. A text of both kinds (Mixed), or only a cut
/// character (Cut), is read as the table as a whole reads: as UTF-8 with
/// U+FFFD when `tableUtf8`, else as Windows-1252.
std::string ToValidUtf8(const std::string& text, bool tableUtf8);
/// Text of no table that should be UTF-8 but whose code page nobody names
/// (a value handed to a writer or drawn): as above, a Mixed text being UTF-8
/// where its valid multi-byte sequences outnumber its bad bytes.
std::string ToValidUtf8(const std::string& text);

/// The values of a table that names no code page, told as a whole: its text
/// reads as UTF-8 when more of its values are UTF-8 by themselves than hold
/// bytes no UTF-8 writer makes (Ascii and Cut values say nothing).
///
/// Which page such a table is in, for every reader and writer of one: it is
/// a Windows-1252 table only when more of its values hold bytes no UTF-8
/// writer makes than are UTF-8 (IsSingleByte); a table without evidence
/// (all ASCII, blank) or with a tie is no 1252 table, and a user's text goes
/// into it as UTF-8. A value that says both ways (Mixed, Cut) reads as 1252
/// unless the UTF-8 values are more (ReadsAsUtf8): a writer that puts UTF-8
/// into a table without a majority either way writes such values as the
/// text they read as, in UTF-8.
class TUtf8Tally {
public:
  void Add(const std::string& text);
  bool ReadsAsUtf8() const { return utf8_ > single_; }
  /// Whether the table is a Windows-1252 table by its values.
  bool IsSingleByte() const { return single_ > utf8_; }
  /// Whether any value holds bytes no UTF-8 writer makes.
  bool HoldsSingleByte() const { return single_ > 0; }
  /// Whether any value said anything.
  bool Told() const { return utf8_ + single_ > 0; }

private:
  std::size_t utf8_ = 0, single_ = 0;
};

/// Text of a file that names UTF-8: the text when it is valid; otherwise
/// every valid character as itself and each piece that is no valid sequence
/// (a stray byte, the bytes of a cut character) as one U+FFFD, wherever it
/// stands.
std::string RepairUtf8(const std::string& text);

/// Valid UTF-8 composed (Unicode NFC): a letter typed as a base and a
/// combining mark becomes the one character a code page holds. Time and
/// memory go with the length of the text, however its marks are ordered.
/// Encoding into a page but UTF-8 writes a text as it is and composes only
/// a piece of it (a character with its marks) that the page cannot take as
/// it is: a page's own codes for CJK compatibility ideographs, the Angstrom
/// sign and the like stay as they are.
std::string ComposeUtf8(const std::string& text);

/// UTF-8 to UTF-16 (invalid UTF-8 is read as Windows-1252).
std::u16string Utf8ToUtf16(const std::string& text);
/// UTF-16 to UTF-8 (an unpaired surrogate becomes '?').
std::string Utf16ToUtf8(const std::u16string& text);

/// The GDI character set of a code page (1252 gives 0, 1250 gives 238 ...);
/// 1 (DEFAULT_CHARSET) for a code page without one.
int CodePageToCharset(int codePage);
/// The code page of a GDI character set (238 gives 1250 ...); 0 for none.
int CodePageFromCharset(int charset);
