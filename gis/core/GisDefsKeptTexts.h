// TGIS_KeptTexts: the bytes a text value had in the file it was read from,
// where they do not read as themselves (bytes the file's code page does not
// read, a character cut off by its column, shown with U+FFFD). A writer in
// that code page puts them back for a value left as it was. A file that
// names no code page may also keep a value that reads as its own bytes
// where its text as a whole reads in another page (KeepAsRead).
//
// Bytes belong to the value they were read as: its record (a shape's uid)
// and its field (the reading layer's field index). They are never looked up
// by the text they read as: every bad piece reads as the same U+FFFD, so
// values that differ only in their bad bytes read alike. Every reader that
// keeps such bytes keeps them here (a table on disk keeps them in its
// records, found the same way: GisFileDBF), and every writer finds them by
// the value it writes (TGIS_LayerVector::StoredTextBytes).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class TGIS_KeptTexts {
public:
  /// Whether a text read as `read` from the bytes `stored` keeps them: the
  /// bytes read as something else, with U+FFFD in it (a valid U+FFFD in the
  /// file reads as its own bytes and keeps nothing).
  static bool Keeps(const std::string& read, const std::string& stored);
  /// Keeps `stored` for the value of `field` in `record` read as `read`,
  /// where Keeps says so (else forgets what was kept for that value).
  void Keep(std::int64_t record, int field, const std::string& read, const std::string& stored);
  /// Keeps a value whose bytes are the text it reads as, where the file
  /// names no code page and that text is not what the page it is written
  /// in would read of them (UTF-8 among single-byte text): a save writes it
  /// as it was, never as the characters of that page.
  void KeepAsRead(std::int64_t record, int field, const std::string& read);
  /// Keeps the bytes of a value handed out in another page than the file's
  /// (an output page, which reads '?' for letters it lacks, or other letters
  /// for the same bytes), in `page`, the page they are text of: a writer
  /// puts them back for the value left as it was, or their text where it
  /// writes another page.
  void KeepInPage(std::int64_t record, int field, const std::string& read,
                  const std::string& stored, int page);
  /// The bytes kept for the value of `field` in `record`, while `text` is
  /// still what they read as; false for a value without kept bytes or one
  /// changed since. `page` (where given) is the page KeepInPage named, 0
  /// for bytes of the file's own page.
  bool Find(std::int64_t record, int field, const std::string& text, std::string& bytes,
            int* page = nullptr) const;
  /// Whether the value of `field` in `record` was kept by KeepAsRead (its
  /// bytes are UTF-8 among single-byte text), whatever it reads as now.
  bool KeptAsRead(std::int64_t record, int field) const;
  void Clear() { entries_.clear(); }
  std::size_t Count() const { return entries_.size(); }

private:
  struct TEntry {
    std::string Read;
    std::string Bytes; // empty: the bytes of Read itself
    int Page = 0;      // KeepInPage's page; 0: the file's own
  };
  static std::uint64_t Key(std::int64_t record, int field) {
    return (std::uint64_t(record) << 16) ^ std::uint64_t(std::uint16_t(field));
  }
  std::unordered_map<std::uint64_t, TEntry> entries_;
};
