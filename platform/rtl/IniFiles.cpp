/*
 * Reads and writes ini files made of '[section]' headers and 'key=value' lines, where lines
 * starting with ';' are comments. The base class builds typed reads and writes (integer, bool,
 * float) and existence checks on top of the string-level operations. TMemIniFile keeps the whole
 * file in memory as sections of entries, with hash tables from section name and from (section,
 * case-insensitive key) to the first entry of that key, and writes back only on UpdateFile.
 * TIniFile keeps nothing: each read loads a temporary TMemIniFile, and each write loads, edits and
 * saves the file's lines, so untouched lines are saved as they were.
 */
#include "platform/rtl/IniFiles.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

#include <iterator>
#include <string_view>

namespace {

// One line of an ini file as the reading rules see it.
struct IniLine {
  // Skip covers blank lines and ';' comments; Other is a non-blank line with no '='.
  enum Kind { Skip, SectionHeader, KeyValue, Other } kind = Skip;
  std::string name;  // section name or key
  std::string value; // value of a key line
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A UTF-8 byte-order mark is the file's, so it is dropped from the first
// line only; anywhere else U+FEFF is part of a name or value.
IniLine classify(const std::string& raw, bool fileStart) {
  IniLine line;
  std::string_view bare = raw;
  if (fileStart && bare.substr(0, kUtf8Bom.size()) == kUtf8Bom)
    bare.remove_prefix(kUtf8Bom.size());
  // Surrounding whitespace is trimmed before any test, so "  [a]  " is still a header.
  const std::string text = Trim(bare);
  if (text.empty() || text[0] == ';') return line;
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    line.kind = IniLine::SectionHeader;
    // Blanks inside the brackets are trimmed too, so "[ a ]" names section "a".
    line.name = Trim(text.substr(1, text.size() - 2));
    return line;
  }
  // Only the first '=' splits the line: "a = b=c" is key "a" with value "b=c".
  const size_t eq = text.find('=');
  if (eq == std::string::npos) {
    line.kind = IniLine::Other;
    line.name = text;
    return line;
  }
  line.kind = IniLine::KeyValue;
  line.name = Trim(text.substr(0, eq));
  line.value = Trim(text.substr(eq + 1));
  return line;
}

template <class Lines>
IniLine classifyAt(const Lines& lines, int index) {
  return classify(lines.Get(index), index == 0);
}

bool sameName(const std::string& a, const std::string& b) {
  return AnsiSameText(a, b);
}

// Removes one pair of matching quotes around a value.
std::string dequote(const std::string& value) {
  // Only a pair of the same quote character is removed: a value of 'x' loses its quotes, but one
  // starting with ' and ending with " is kept whole.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

void loadLines(const std::string& fileName, TStringList& lines) {
  // A missing file or an empty name leaves the list empty rather than failing.
  if (!fileName.empty() && FileExists(fileName)) lines.LoadFromFile(fileName);
}

} // namespace

// ---- TCustomIniFile ------------------------------------------------------------------

bool TCustomIniFile::SectionExists(const std::string& section) {
  // A section holding only comments reads no keys, so it counts as absent.
  TStringList keys;
  ReadSection(section, keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const std::string& section, const std::string& ident) {
  TStringList keys;
  ReadSection(section, keys);
  return keys.IndexOf(ident) >= 0;
}

int TCustomIniFile::ReadInteger(const std::string& section, const std::string& ident,
                                int defaultValue) {
  std::string text = ReadString(section, ident, "");
  // A "0x" prefix is rewritten to the '$' form. Empty or non-numeric text yields the default.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text = "$" + text.substr(2);
  return StrToIntDef(text, defaultValue);
}

void TCustomIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const std::string& section, const std::string& ident,
                              bool defaultValue) {
  // Any non-zero integer reads as true, and text that is not an integer gives the default.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const std::string& section, const std::string& ident,
                                 double defaultValue) {
  const std::string text = ReadString(section, ident, "");
  double value = 0;
  // Uses the default format settings, the same ones WriteFloat's FloatToStr uses, so both sides
  // agree on the decimal separator.
  if (text.empty() || !TryStrToFloat(text, value)) return defaultValue;
  return value;
}

void TCustomIniFile::WriteFloat(const std::string& section, const std::string& ident,
                                double value) {
  WriteString(section, ident, FloatToStr(value));
}

// ---- TMemIniFile -------------------------------------------------------------------

TMemIniFile::TMemIniFile(const std::string& fileName) : TCustomIniFile(fileName) {
  // The file is loaded at once; a missing file gives an empty ini.
  load();
}

void TMemIniFile::load() {
  TStringList lines;
  loadLines(FileName(), lines);
  SetStrings(lines);
}

std::size_t TMemIniFile::KeyNameHash::operator()(const KeyName& k) const {
  // Keys equal under AnsiSameText must hash alike, so the key part is a case-folded hash. The
  // section part is the address of its Section, so the same key in two sections is two table
  // entries.
  return std::hash<const void*>()(k.section) ^ (AnsiCaseFoldHash(k.key) * 31);
}

bool TMemIniFile::KeyNameEqual::operator()(const KeyName& a, const KeyName& b) const {
  return a.section == b.section && AnsiSameText(a.key, b.key);
}

TMemIniFile::Section* TMemIniFile::findSection(const std::string& name) {
  const auto it = sectionIndex_.find(name);
  return it == sectionIndex_.end() ? nullptr : &*it->second;
}

TMemIniFile::Section& TMemIniFile::findOrAddSection(const std::string& name) {
  if (Section* s = findSection(name)) return *s;
  // New sections go at the end, so GetStrings writes them after the existing ones.
  const auto at = sections_.insert(sections_.end(), Section{name, {}, 0});
  sectionIndex_.emplace(at->name, at);
  return *at;
}

TMemIniFile::Entry* TMemIniFile::findEntry(Section& section, const std::string& key) {
  const auto it = keys_.find(KeyName{&section, key});
  // Finds the first entry of that key in the section, case-insensitively; later repeats are not
  // indexed.
  return it == keys_.end() ? nullptr : &*it->second.first;
}

void TMemIniFile::addEntry(Section& section, Entry entry) {
  // Every entry is kept for writing back, but only entries with a value, which start with '=', are
  // indexed, so comments and lines without '=' cannot be found as keys. The first entry of a name
  // is indexed; later ones only raise repeats, and keyCount counts distinct names.
  const auto at = section.entries.insert(section.entries.end(), std::move(entry));
  if (at->value.empty()) return;
  auto [it, added] = keys_.try_emplace(KeyName{&section, at->key}, KeyRef{at, 0});
  if (added)
    ++section.keyCount;
  else
    ++it->second.repeats;
}

void TMemIniFile::Clear() {
  // The key table goes first, then the section index, then the sections they refer to.
  keys_.clear();
  sectionIndex_.clear();
  sections_.clear();
}

void TMemIniFile::SetStrings(const TStrings& lines) {
  Clear();
  // Lines before the first section header have no section and are dropped.
  Section* current = nullptr;
  for (int i = 0; i < lines.Count(); ++i) {
    IniLine line = classifyAt(lines, i);
    switch (line.kind) {
    case IniLine::Skip:
      // A comment inside a section is written back where it stood (it
      // reads as no key); blank lines are not kept.
      if (current != nullptr) {
        const std::string& raw = lines.Get(i);
        if (!Trim(raw).empty()) addEntry(*current, Entry{raw, std::string()});
      }
      break;
    case IniLine::SectionHeader:
      // A header repeated later in the file resumes the same Section, so its entries are merged
      // into the first occurrence.
      current = &findOrAddSection(line.name);
      break;
    case IniLine::KeyValue:
      // A line without '=' is kept as a key without a value (it is written
      // back as it was, but reads as no key).
    case IniLine::Other:
      // Values are stored with their '=', so an empty value marks an entry that is not a key. The
      // key part holds a comment's raw text or a '='-less line's trimmed text.
      if (current != nullptr)
        addEntry(*current,
                 Entry{std::move(line.name),
                       line.kind == IniLine::KeyValue ? "=" + line.value : std::string()});
      break;
    }
  }
}

void TMemIniFile::GetStrings(TStrings& lines) const {
  TUpdateScope<TStrings> update(lines);
  lines.Clear();
  for (const Section& section : sections_) {
    // Sections are separated by one blank line. Blank lines inside a section were not kept, and
    // key lines come out as "key=value" without their original spacing.
    if (lines.Count() > 0) lines.Add("");
    lines.Add("[" + section.name + "]");
    for (const auto& entry : section.entries)
      lines.Add(entry.key + entry.value);
  }
  update.End();
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
  Section* s = findSection(section);
  const Entry* entry = s ? findEntry(*s, ident) : nullptr;
  // substr(1) drops the stored '='; no quotes are removed here.
  return entry ? entry->value.substr(1) : defaultValue;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  Section& s = findOrAddSection(section);
  // Only the first entry of a repeated key is changed. A new key goes after the section's last
  // entry, comments included.
  if (Entry* entry = findEntry(s, ident))
    entry->value = "=" + value;
  else
    addEntry(s, Entry{ident, "=" + value});
}

// The lists are built aside and then assigned, so that the target (which may
// be sorted, or refuse duplicates) is left in order whatever happens.
void TMemIniFile::ReadSection(const std::string& section, TStrings& keys) {
  TStringList lines;
  // Repeated keys are listed once per occurrence, while comments and '='-less lines are not
  // listed.
  if (Section* s = findSection(section))
    for (const auto& entry : s->entries)
      if (!entry.value.empty()) lines.Add(entry.key);
  keys.Assign(lines);
}

void TMemIniFile::ReadSections(TStrings& sections) {
  TStringList lines;
  for (const auto& s : sections_)
    lines.Add(s.name);
  sections.Assign(lines);
}

void TMemIniFile::ReadSectionValues(const std::string& section, TStrings& values) {
  TStringList lines;
  if (Section* s = findSection(section))
    for (const auto& entry : s->entries)
      if (!entry.value.empty()) lines.Add(entry.key + entry.value);
  values.Assign(lines);
}

bool TMemIniFile::SectionExists(const std::string& section) {
  const Section* s = findSection(section);
  return s != nullptr && s->keyCount > 0;
}

bool TMemIniFile::ValueExists(const std::string& section, const std::string& ident) {
  Section* s = findSection(section);
  return s != nullptr && findEntry(*s, ident) != nullptr;
}

void TMemIniFile::EraseSection(const std::string& section) {
  const auto it = sectionIndex_.find(section);
  if (it == sectionIndex_.end()) return;
  const Sections::iterator at = it->second;
  // The tables view names held by the section: they go first.
  for (const Entry& entry : at->entries)
    if (!entry.value.empty()) keys_.erase(KeyName{&*at, entry.key});
  sectionIndex_.erase(it);
  sections_.erase(at);
}

void TMemIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  Section* s = findSection(section);
  if (s == nullptr) return;
  const auto ref = keys_.find(KeyName{s, ident});
  if (ref == keys_.end()) return;
  // Only the indexed, first occurrence is removed, and any repeats stay readable.
  const Entries::iterator gone = ref->second.first;
  const int repeats = ref->second.repeats;
  keys_.erase(ref); // before the key it views goes
  // With repeats the key still exists, so keyCount stays the same.
  if (repeats == 0) {
    --s->keyCount;
  } else {
    // A repeated key: the next entry of the same name becomes the one read.
    auto next = std::next(gone);
    // The search starts after the removed entry, which is erased only at the end because its key
    // is compared here. With three entries of "a" (repeats 2), the second becomes the indexed one
    // with repeats 1.
    while (next->value.empty() || !AnsiSameText(next->key, gone->key))
      ++next;
    keys_.emplace(KeyName{s, next->key}, KeyRef{next, repeats - 1});
  }
  s->entries.erase(gone);
}

void TMemIniFile::UpdateFile() {
  // Without a file name nothing is written; otherwise the whole file is rewritten from memory.
  if (FileName().empty()) return;
  TStringList lines;
  GetStrings(lines);
  lines.SaveToFile(FileName());
}

void TMemIniFile::Rename(const std::string& fileName, bool reload) {
  setFileName(fileName);
  // Without reload the in-memory contents stay, and the next UpdateFile writes them under the new
  // name.
  if (reload) load();
}

// ---- TIniFile ----------------------------------------------------------------------

namespace {

// The lines [first, end) of the first section named `section` (first is the
// header); false when there is none.
bool sectionRange(const TStringList& lines, const std::string& section, int& first, int& end) {
  first = -1;
  for (int i = 0; i < lines.Count(); ++i) {
    const IniLine line = classifyAt(lines, i);
    if (line.kind != IniLine::SectionHeader) continue;
    // The range ends at the next header of any name, so a later header of the same name is outside
    // it: ["[a]","x=1","[b]","[a]"] gives first 0, end 2.
    if (first >= 0) {
      end = i;
      return true;
    }
    // Names compare with AnsiSameText, so "[A]" matches section "a".
    if (sameName(line.name, section)) first = i;
  }
  end = lines.Count();
  return first >= 0;
}

int findKeyLine(const TStringList& lines, int first, int end, const std::string& ident) {
  for (int i = first + 1; i < end; ++i) {
    const IniLine line = classifyAt(lines, i);
    // Only KeyValue lines match, so a comment or a '='-less line with the same text is not taken
    // as the key.
    if (line.kind == IniLine::KeyValue && sameName(line.name, ident)) return i;
  }
  return -1;
}

} // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) {
  TMemIniFile ini(FileName());
  // Checked first so that a missing key returns the default without dequoting it.
  if (!ini.ValueExists(section, ident)) return defaultValue;
  return dequote(ini.ReadString(section, ident, defaultValue));
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
  TStringList lines;
  loadLines(FileName(), lines);
  // The value is written as given, without quotes or trimming.
  const std::string text = ident + "=" + value;
  int first = 0, end = 0;
  if (!sectionRange(lines, section, first, end)) {
    // A new section is appended at the end, after one blank line unless the file already ends with
    // one.
    if (lines.Count() > 0 && !Trim(lines.Get(lines.Count() - 1)).empty()) lines.Add("");
    lines.Add("[" + section + "]");
    lines.Add(text);
  } else if (const int keyLine = findKeyLine(lines, first, end, ident); keyLine >= 0) {
    // Replaces the first matching key line of the first such section with "ident=value", dropping
    // its original spacing.
    lines.SetStrings(keyLine, text);
  } else {
    // After the section's last key: blank lines and comments at its end
    // belong to what follows.
    int at = end;
    while (at > first + 1 && classifyAt(lines, at - 1).kind == IniLine::Skip)
      --at;
    lines.Insert(at, text);
  }
  // Each write loads and saves the whole file.
  lines.SaveToFile(FileName());
}

void TIniFile::ReadSection(const std::string& section, TStrings& keys) {
  TMemIniFile(FileName()).ReadSection(section, keys);
}

void TIniFile::ReadSections(TStrings& sections) {
  TMemIniFile(FileName()).ReadSections(sections);
}

void TIniFile::ReadSectionValues(const std::string& section, TStrings& values) {
  TStringList lines;
  TMemIniFile(FileName()).ReadSectionValues(section, lines);
  // Each value is dequoted, as in ReadString.
  for (int i = 0; i < lines.Count(); ++i)
    lines.SetStrings(i, lines.Names(i) + "=" + dequote(lines.ValueFromIndex(i)));
  values.Assign(lines); // also into a sorted list, which refuses edits in place
}

void TIniFile::EraseSection(const std::string& section) {
  TStringList lines;
  loadLines(FileName(), lines);
  bool changed = false;
  int first = 0, end = 0;
  // Repeats until no section of that name is left, so every occurrence goes; each pass finds the
  // first remaining one.
  while (sectionRange(lines, section, first, end)) {
    // Blank lines and comments at the end belong to what follows: they stay.
    while (end > first + 1 && classifyAt(lines, end - 1).kind == IniLine::Skip)
      --end;
    // Deleting backward keeps the lower indices valid.
    for (int i = end - 1; i >= first; --i)
      lines.Delete(i);
    changed = true;
  }
  // The file is saved only if a section was removed.
  if (changed) lines.SaveToFile(FileName());
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  TStringList lines;
  loadLines(FileName(), lines);
  int first = 0, end = 0;
  // Only the first section of that name and the first matching key in it are touched, and nothing
  // is saved when either is missing.
  if (!sectionRange(lines, section, first, end)) return;
  const int at = findKeyLine(lines, first, end, ident);
  if (at < 0) return;
  lines.Delete(at);
  lines.SaveToFile(FileName());
}
