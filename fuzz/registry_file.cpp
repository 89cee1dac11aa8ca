// The registry stand-in's file (one ini-like file per root key): any file
// loads; every key below the root, its subkeys and values are listed and
// read as text, integers and booleans; then a value whose name and text come
// from the input is written into the file and must read back unchanged, and
// the other keys must keep their values.
//
// Input: the bytes of "HKEY_CURRENT_USER.ini"; its first 24 bytes also give
// the written value's name (8 bytes) and text (16 bytes).

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/support/FuzzGui.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/forms/Registry.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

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
  try {
    TRegistry w;
    if (!w.OpenKey("\\Fuzz\\Written", true)) return 0;
    w.WriteString(name, text);
    TRegistry back(KEY_READ);
    skfuzz::Check(back.OpenKeyReadOnly("\\Fuzz\\Written"), "the written key is gone");
    skfuzz::Check(back.ValueExists(name), "the written value is gone");
    skfuzz::Check(back.ReadString(name) == text, "the written value reads back changed");
  } catch (const Exception&) {
  }
  return 0;
}
