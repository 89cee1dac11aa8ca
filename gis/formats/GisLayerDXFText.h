// The control-character escape of a drawing's string values: a character
// below a blank is written as a caret and the character 64 places above it
// ("^J" for a line feed, "^M" for a carriage return) and a caret itself as
// "^ ", so a value with line breaks stays one value line of the file.
// The Unicode escape of drawings older than AC1021: a character that the
// drawing's code page lacks is written "\U+" and four hex digits of its
// UTF-16 unit (layer names, texts and extended data alike).
//
// The text of a label: TEXT is written as it stands but for the special
// characters "%%c", "%%d" and "%%p" (a diameter, degree and plus-minus sign),
// "%%%" (a percent sign) and the underline and overline toggles "%%u" and
// "%%o"; MTEXT adds its inline formatting codes (see GisDxfMTextPlain).
#pragma once

#include <string>

/// The value with line feeds, carriage returns and carets escaped (nothing
/// else changes; a value without them comes back as it is).
std::string GisDxfEscapeText(const std::string& text);
/// The value with the escapes undone: "^ " is a caret, "^@" to "^_" the
/// control characters; a caret before anything else stays as it is.
std::string GisDxfUnescapeText(const std::string& text);
/// UTF-8 text with every "\U+XXXX" escape (a pair of them for a
/// character beyond the 16-bit range) replaced by its character; an escape
/// of an unpaired surrogate or of character 0 stays as it is written.
std::string GisDxfUnicodeUnescape(const std::string& utf8);
/// The label of a TEXT value (UTF-8): the "%%" special characters as their
/// characters, the toggles removed; every other character as it stands.
std::string GisDxfTextPlain(const std::string& utf8);
/// A label written as TEXT so that GisDxfTextPlain gives it back: each
/// "%" of a run of two or more is written "%%%" (a lone "%" stays).
std::string GisDxfTextSpecialEscape(const std::string& text);
/// The plain text of an MTEXT value (UTF-8, carets already undone): codes
/// with an argument (\A \C \c \H \Q \T \W: a number, then an optional
/// ";"; \f \F \p: up to their ";") and the toggles \L \l \O \o \K \k are
/// removed, braces only group; "\P", "\N" and "\X" break the line (a
/// carriage return), "\~" is a no-break space, "\\", "\{" and "\}" are
/// the characters; a stack "\Supper^lower;" is its text, "upper/lower" for
/// the fraction separators "/" and "#", "upper^lower" for a tolerance, and
/// only the part there is when the other is empty; the "%%" characters as
/// in TEXT. An unknown code stays as it is written, and no character of
/// the words is lost.
std::string GisDxfMTextPlain(const std::string& utf8);
