// The registry stand-in's file (one ini-like file per root key): any file
// loads; every key below the root, its subkeys and values are listed and
// read as text, integers and booleans; then a value whose name and text come
// from the input is written into the file and must read back unchanged, and
// every other key and value must read as before the write (compared in
// full: every key, each value's name and text).
//
// Input: the bytes of "HKEY_CURRENT_USER.ini"; its first 24 bytes also give
// the written value's name (8 bytes) and text (16 bytes).

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/FuzzGui.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/forms/Registry.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/forms/TextUtil.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skfuzz::StartGui(argc, argv);
  SetRegistryFolder(skfuzz::ScratchPath("registry"));
  return 0;
}

namespace {

/// Reads every value of the open key and walks its subkeys (`depth` deep,
/// at most `budget` keys).
void Walk(TRegistry& r, const std::string& path, int depth, int& budget) {
  if (--budget < 0 || !r.OpenKeyReadOnly("\\" + path)) return;
  TStringList values, keys;
  r.GetValueNames(values);
  for (int i = 0; i < values.Count(); ++i) {
    try {
      r.ReadString(values.Get(i));
    } catch (const Exception&) {
    }
  }
  r.GetKeyNames(keys);
  if (depth == 0) return;
  for (int i = 0; i < keys.Count(); ++i)
    Walk(r, path.empty() ? keys.Get(i) : path + "\\" + keys.Get(i), depth - 1, budget);
}

/// Every key and value a reader sees: key path -> (value name -> text, or a
/// mark for a value that cannot be read as text). False when the walk had
/// to stop early (too many or too deep keys): such a view is not complete.
using TView = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

bool Collect(TRegistry& r, const std::string& path, int depth, int& budget, TView& view) {
  if (--budget < 0) return false;
  if (!r.OpenKeyReadOnly("\\" + path)) return true;
  TStringList values, keys;
  r.GetValueNames(values);
  auto& seen = view[forms_detail::LowerName(path)];
  for (int i = 0; i < values.Count(); ++i) {
    std::string text;
    try {
      text = "=" + r.ReadString(values.Get(i));
    } catch (const Exception&) {
      text = "!";
    }
    seen.emplace_back(values.Get(i), text);
  }
  r.GetKeyNames(keys);
  if (keys.Count() > 0 && depth == 0) return false;
  for (int i = 0; i < keys.Count(); ++i)
    if (!Collect(r, path.empty() ? keys.Get(i) : path + "\\" + keys.Get(i), depth - 1, budget,
                 view))
      return false;
  return true;
}

/// The view of the whole file; false when incomplete.
bool View(TView& view) {
  TRegistry r(KEY_READ);
  int budget = 400;
  return Collect(r, "", 6, budget, view);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  skfuzz::ScratchFolder();
  std::filesystem::create_directories(skfuzz::ScratchPath("registry"));
  skfuzz::WriteScratch("registry/HKEY_CURRENT_USER.ini", data, size);
  try {
    TRegistry r(KEY_READ);
    int budget = 200;
    Walk(r, "", 4, budget);
    TRegIniFile ini("");
    TStringList sections;
    ini.ReadSections(sections);
    for (int i = 0; i < sections.Count() && i < 50; ++i) {
      TStringList idents;
      ini.ReadSection(sections.Get(i), idents);
      for (int j = 0; j < idents.Count() && j < 50; ++j) {
        ini.ReadString(sections.Get(i), idents.Get(j), "");
        ini.ReadInteger(sections.Get(i), idents.Get(j), 0);
        ini.ReadBool(sections.Get(i), idents.Get(j), false);
      }
    }
  } catch (const Exception&) {
  }
  if (size < 24) return 0;
  // a value written reads back as written
  const std::string name(reinterpret_cast<const char*>(data), 8);
  const std::string text(reinterpret_cast<const char*>(data) + 8, 16);
  TView before;
  bool complete = false;
  try {
    complete = View(before);
  } catch (const Exception&) {
  }
  try {
    TRegistry w;
    if (!w.OpenKey("\\Fuzz\\Written", true)) return 0;
    w.WriteString(name, text);
    TRegistry back(KEY_READ);
    skfuzz::Check(back.OpenKeyReadOnly("\\Fuzz\\Written"), "the written key is gone");
    skfuzz::Check(back.ValueExists(name), "the written value is gone");
    skfuzz::Check(back.ReadString(name) == text, "the written value reads back changed");
  } catch (const Exception&) {
    return 0;
  }
  if (!complete) return 0;
  // Everything else reads as before: the written value may replace one of
  // its name (letter case aside) in its key, and the key and its parents
  // may be new.
  TView after;
  if (!View(after)) return 0;
  const std::string written = "fuzz\\written";
  for (const auto& [key, values] : after) {
    auto was = before.find(key);
    std::vector<std::pair<std::string, std::string>> expected;
    if (was != before.end()) expected = was->second;
    else
      skfuzz::Check(key == "fuzz" || key == written, "a key appeared that was not written");
    std::vector<std::pair<std::string, std::string>> now = values;
    if (key == written) {
      const auto other = [&](const std::pair<std::string, std::string>& v) {
        return !forms_detail::SameName(v.first, name);
      };
      std::erase_if(expected, [&](const auto& v) { return !other(v); });
      std::erase_if(now, [&](const auto& v) { return !other(v); });
    }
    skfuzz::Check(now == expected, "a value that was not written changed");
  }
  for (const auto& [key, values] : before)
    skfuzz::Check(after.count(key) == 1, "a key that was not written is gone");
  return 0;
}
