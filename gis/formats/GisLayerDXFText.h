// The control-character escape of a drawing's string values: a character
// below a blank is written as a caret and the character 64 places above it
// ("^J" for a line feed, "^M" for a carriage return) and a caret itself as
// "^ ", so a value with line breaks stays one value line of the file.
// The Unicode escape of drawings older than AC1021: a character that the
// drawing's code page lacks is written "\U+" and four hex digits of its
// UTF-16 unit (layer names, texts and extended data alike).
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
