#include "gis/core/GisDefsKeptTexts.h"

#include <iterator>

namespace {
constexpr char REPLACEMENT[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
} // namespace

bool TGIS_KeptTexts::Keeps(const std::string& read, const std::string& stored) {
  return read != stored && read.find(REPLACEMENT) != std::string::npos;
}

void TGIS_KeptTexts::Keep(std::int64_t record, int field, const std::string& read,
                          const std::string& stored) {
  if (!Keeps(read, stored)) {
    if (entries_.empty()) return;
    const auto kept = entries_.find(Key(record, field));
    if (kept == entries_.end()) return;
    if (kept->second.Bytes.empty()) --asRead_;
    entries_.erase(kept);
    return;
  }
  TEntry& e = entries_[Key(record, field)];
  if (e.Bytes.empty() && !e.Read.empty()) --asRead_;
  e.Read = read;
  e.Bytes = stored;
}

void TGIS_KeptTexts::KeepAsRead(std::int64_t record, int field, const std::string& read) {
  if (read.empty()) return;
  TEntry& e = entries_[Key(record, field)];
  if (!e.Bytes.empty() || e.Read.empty()) ++asRead_;
  e.Read = read;
  e.Bytes.clear();
}

void TGIS_KeptTexts::ForgetAsRead() {
  if (asRead_ == 0) return;
  for (auto e = entries_.begin(); e != entries_.end();)
    e = e->second.Bytes.empty() ? entries_.erase(e) : std::next(e);
  asRead_ = 0;
}

bool TGIS_KeptTexts::Find(std::int64_t record, int field, const std::string& text,
                          std::string& bytes) const {
  if (entries_.empty() || field < 0) return false;
  const auto kept = entries_.find(Key(record, field));
  if (kept == entries_.end() || kept->second.Read != text) return false;
  bytes = kept->second.Bytes.empty() ? kept->second.Read : kept->second.Bytes;
  return true;
}
