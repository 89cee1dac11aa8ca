// TGIS_TableReadings: the text values a save writes into a table that names
// no code page, told as a whole. Such a table reads as UTF-8 or as
// Windows-1252 by the majority of its values (TUtf8Tally), and a value whose
// bytes read both ways (Mixed, Cut) reads as the table does. A save that
// writes or deletes so that the majority turns would change how such a
// value reads although nobody touched it: the writer then puts the UTF-8 of
// the text it read as in its place, which reads so whatever the table's
// majority. Every writer of such a table (a dBASE table, a MapInfo pair)
// tells its values here and rewrites what Turned gives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/CodePages.h"

class TGIS_TableReadings {
public:
  /// A value that reads both ways, where the writer finds it again.
  struct TReading {
    std::int64_t At = 0; ///< its first byte in the written file
    int Size = 0;        ///< the bytes it takes there now
    int Width = 0;       ///< the bytes its place holds at most
    std::string Field;   ///< its field, for an error
    std::string Utf8;    ///< the text it read as
  };
  /// A text value written as `stored` (without padding) at `at`, in a place
  /// of `width` bytes; `reading` gives the UTF-8 of the text it read as, and
  /// is asked only for a value whose bytes read both ways. `tally`: the
  /// value is told as one of the table's (else the writer tells the table's
  /// pieces as its reader counts them, by Tally).
  void Add(const std::string& stored, std::int64_t at, int width, const std::string& field,
           const std::function<std::string()>& reading, bool tally = true);
  /// A piece of the written table as its reader counts it (a line of a
  /// MapInfo pair's rows).
  void Tally(const std::string& text) { written_.Add(text); }
  /// The values to rewrite as their UTF-8 (empty where the written table
  /// reads as the source did: `sourceReadsUtf8`). Each is checked against
  /// its width first: one whose UTF-8 does not fit fails the save, naming
  /// field, value and width, before a byte is written.
  std::vector<TReading> Turned(bool sourceReadsUtf8) const;
  void Clear();

private:
  TUtf8Tally written_;
  std::vector<TReading> readings_;
};
