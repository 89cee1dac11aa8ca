/*
 * Collects, while a table is written, the text values whose bytes read both as UTF-8 and as
 * single-byte text, along with a tally of all text written. Turned compares the tally's verdict
 * with how the source read. It hands those values back for rewriting only when the two disagree.
 */
#include "gis/core/GisDefsTableReadings.h"

#include "gis/core/GisDefsCodePages.h"
#include "platform/rtl/Format.h"

void TGIS_TableReadings::Add(const std::string& stored, std::int64_t at, int width,
                             const std::string& field,
                             const std::function<std::string()>& reading, bool tally) {
  // Tallying comes before the evidence test, so every value counts toward the majority, not only
  // ambiguous ones.
  if (tally) written_.Add(stored);
  const TUtf8Evidence evidence = Utf8EvidenceOf(stored);
  if (evidence != TUtf8Evidence::Mixed && evidence != TUtf8Evidence::Cut) return;
  // The reading callback runs only here, after the byte test, and Size records the current length
  // of the written bytes.
  readings_.push_back({at, int(stored.size()), width, field, reading()});
}

std::vector<TGIS_TableReadings::TReading> TGIS_TableReadings::Turned(bool sourceReadsUtf8) const {
  // Nothing is rewritten when the written majority reads as the source did.
  if (readings_.empty() || written_.ReadsAsUtf8() == sourceReadsUtf8) return {};
  // Widths are compared with the byte length of the UTF-8 text; the first value that does not fit
  // raises.
  for (const TReading& r : readings_)
    if (static_cast<int>(r.Utf8.size()) > r.Width)
      GisRaiseFieldValue(r.Field, r.Utf8, CP_UTF8,
                         Format("this save would change how it reads, and its UTF-8 is longer "
                                "than %d bytes",
                                {r.Width}));
  return readings_;
}

void TGIS_TableReadings::Clear() {
  // A fresh tally, so the next save counts its majority from zero.
  written_ = TUtf8Tally();
  readings_.clear();
}
