/*
 * Keeps, per value, the bytes it was read from, in a map keyed by record and field. Each entry
 * holds the text the value read as, its original bytes (empty meaning the bytes of that text) and
 * a page. Readers fill entries through Keep, KeepAsRead or KeepInPage. Writers then call Find with
 * the text they are about to write, and get bytes back only while that text is unchanged.
 */
#include "gis/core/GisDefsKeptTexts.h"

namespace {
constexpr char REPLACEMENT[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
} // namespace

bool TGIS_KeptTexts::Keeps(const std::string& read, const std::string& stored) {
  return read != stored && read.find(REPLACEMENT) != std::string::npos;
}

void TGIS_KeptTexts::Keep(std::int64_t record, int field, const std::string& read,
                          const std::string& stored) {
  if (!Keeps(read, stored)) {
    // A value that no longer needs keeping drops any older entry, so a later Find cannot hand back
    // stale bytes; the empty test skips hashing when nothing is kept.
    if (!entries_.empty()) entries_.erase(Key(record, field));
    return;
  }
  TEntry& e = entries_[Key(record, field)];
  e.Read = read;
  e.Bytes = stored;
  e.Page = 0;
}

void TGIS_KeptTexts::KeepAsRead(std::int64_t record, int field, const std::string& read) {
  // An empty text is never kept.
  if (read.empty()) return;
  TEntry& e = entries_[Key(record, field)];
  e.Read = read;
  e.Bytes.clear();
  e.Page = 0;
}

void TGIS_KeptTexts::KeepInPage(std::int64_t record, int field, const std::string& read,
                                const std::string& stored, int page) {
  TEntry& e = entries_[Key(record, field)];
  e.Read = read;
  // Empty stored bytes fall back to the read text, so an entry made here does not count as kept as
  // read in KeptAsRead.
  e.Bytes = stored.empty() ? read : stored;
  e.Page = page;
}

bool TGIS_KeptTexts::Find(std::int64_t record, int field, const std::string& text,
                          std::string& bytes, int* page) const {
  // A negative field is refused here and in KeptAsRead before any key is built.
  if (entries_.empty() || field < 0) return false;
  const auto kept = entries_.find(Key(record, field));
  // The text must match exactly, so a value edited since it was read gets no kept bytes.
  if (kept == entries_.end() || kept->second.Read != text) return false;
  bytes = kept->second.Bytes.empty() ? kept->second.Read : kept->second.Bytes;
  if (page != nullptr) *page = kept->second.Page;
  return true;
}

bool TGIS_KeptTexts::KeptAsRead(std::int64_t record, int field) const {
  if (entries_.empty() || field < 0) return false;
  const auto kept = entries_.find(Key(record, field));
  // An entry counts as kept as read when its Bytes are empty, as KeepAsRead leaves them.
  return kept != entries_.end() && kept->second.Bytes.empty();
}
