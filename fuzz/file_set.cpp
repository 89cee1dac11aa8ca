// The file-set marker and what lies at the set's names. Two kinds of input:
//
// - A save of three members (a.shp, a.shx, a.dbf) interrupted at a point the
//   input chooses (commit or rollback, how many members were replaced,
//   whether backups were made, which members had an old file), with the
//   marker such a save writes; then the input may turn one member's final,
//   temporary or backup into a link (inside or out of the folder, dangling,
//   a hard link to a file beyond it), a FIFO, a folder, a file of other
//   bytes, or remove it. Left alone, recovery must finish the save (commit:
//   every final new) or undo it (rollback: the old set) and leave no
//   temporary or marker. Changed, recovery may still finish or undo, or
//   refuse with the kernel's error; a refusal changes nothing at all.
// - Any bytes as the marker (when the first byte's top bit is clear).
//
// Always: nothing waits on a FIFO, no neighbour and nothing beyond the
// folder changes, and no member becomes a link.
//
// Input: byte 0: bit 7 clear: the whole input is the marker; set: bit 0 rollback,
// bits 1-2 members replaced, bit 3 backups made; bytes 1-3, one per member:
// bit 0 had an old file, bits 1-2 what is changed (0 nothing, 1 final,
// 2 temporary, 3 backup), bits 4-6 into what.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisKernel.h"
#include "gis/formats/GisFileSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/Strings.h"

namespace {

namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsLink(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

/// Every entry below `root`: bytes of regular files (never opening anything
/// else), link targets, and the kind of the rest.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> seen;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().lexically_relative(root).string();
    if (e.is_symlink())
      seen[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      seen[name] = "file " + Get(e.path().string());
    else
      seen[name] = e.is_directory() ? "folder" : "other";
  }
  return seen;
}

std::string IdentityText(const std::string& path) {
  const TFileEntry e = GetFileEntry(path);
  return IntToStr(int64_t(e.Device)) + " " + IntToStr(int64_t(e.Inode)) + " " + IntToStr(e.Size);
}

/// Turns what lies at `path` into `kind`.
void Change(const std::string& root, const std::string& path, int kind) {
  std::error_code ignored;
  fs::remove(path, ignored);
  switch (kind) {
  case 0:
    fs::create_symlink("victim.txt", path);
    break;
  case 1:
    fs::create_symlink("../out/a.dbf", path);
    break;
  case 2:
    fs::create_symlink("../out/none", path);
    break;
  case 3:
    ::mkfifo(path.c_str(), 0600);
    break;
  case 4:
    Put(path, "other"); // a new file, of other bytes
    break;
  case 5:
    fs::create_hard_link(root + "/out/a.dbf", path);
    break;
  case 6:
    fs::create_directory(path);
    break;
  default:
    break; // removed
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GisKernelInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using skfuzz::Check;
  const std::string root = skfuzz::ScratchPath("set");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directories(root + "/d");
  fs::create_directories(root + "/out");
  const std::string d = root + "/d/";
  const std::vector<std::string> members = {d + "a.shp", d + "a.shx", d + "a.dbf"};
  // neighbours: what no marker may touch
  const std::vector<std::pair<std::string, std::string>> neighbours = {
      {d + "victim.txt", "victim"}, {d + "victim.txt~tmp", "stranger"},
      {d + "b.shp", "other set"},   {root + "/out/a.dbf", "outside"},
      {root + "/out/x~tmp", "outside temp"}};
  for (const auto& [path, bytes] : neighbours)
    Put(path, bytes);
  fs::create_symlink("../out/x~tmp", d + "link.txt~tmp");
  fs::create_symlink("../out/a.dbf", d + "link.txt");
  const std::string marker = d + "a.shp~commit";

  const bool raw = size == 0 || (data[0] & 0x80) == 0;
  bool rollback = false;
  bool changed = false;
  std::vector<bool> hadOld(members.size(), true);
  if (raw) {
    for (const std::string& m : members) {
      Put(m, "final");
      Put(m + "~tmp", "temp");
      Put(GisBackupFileName(m), "backup");
    }
    Put(marker, std::string(reinterpret_cast<const char*>(data), size));
  } else {
    // The save as it stood when it was stopped.
    rollback = (data[0] & 1) != 0;
    const std::size_t replaced = std::min<std::size_t>((data[0] >> 1) & 3, members.size());
    const bool backups = replaced > 0 || (data[0] & 8) != 0;
    std::string text = rollback ? "rollback\n" : "commit\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
      hadOld[i] = i + 1 >= size || (data[i + 1] & 1) != 0;
      const std::string& m = members[i];
      if (hadOld[i]) Put(m, "old " + ExtractFileName(m));
      Put(m + "~tmp", "new " + ExtractFileName(m) + " of the save");
      text += std::string(hadOld[i] ? "1 " : "0 ") + IdentityText(m + "~tmp") + " " +
              (hadOld[i] ? IdentityText(m) : std::string("0 0 0")) + " " + ExtractFileName(m) +
              "\n";
    }
    Put(marker, text);
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string& m = members[i];
      if (backups && hadOld[i]) fs::create_hard_link(m, GisBackupFileName(m));
      if (i < replaced) fs::rename(m + "~tmp", m);
    }
    // What the input changes since.
    for (std::size_t i = 0; i < members.size() && i + 1 < size; ++i) {
      const int what = (data[i + 1] >> 1) & 3;
      if (what == 0) continue;
      const std::string& m = members[i];
      const std::string path = what == 1 ? m : what == 2 ? m + "~tmp" : GisBackupFileName(m);
      Change(root, path, (data[i + 1] >> 4) & 7);
      changed = true;
    }
  }

  const auto before = Snapshot(root);
  bool refused = false;
  try {
    TGIS_FileSet::Recover(members);
  } catch (const Exception&) {
    refused = true;
  }
  if (refused) Check(Snapshot(root) == before, "a refused marker changed something");
  for (const auto& [path, bytes] : neighbours)
    Check(Get(path) == bytes, "a file that is no member changed");
  Check(IsLink(d + "link.txt") && IsLink(d + "link.txt~tmp"), "a link that is no member changed");
  for (const std::string& m : members)
    Check(!IsLink(m) || before.at("d/" + ExtractFileName(m)).rfind("link to ", 0) == 0,
          "a member became a link");
  if (!raw && !changed) {
    // The set's own interrupted save: finished or undone, whole.
    Check(!refused, "the set's own marker was refused");
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string& m = members[i];
      const std::string name = ExtractFileName(m);
      if (!rollback)
        Check(Get(m) == "new " + name + " of the save", "a committed save was not finished");
      else if (hadOld[i])
        Check(Get(m) == "old " + name, "a rolled back member is not the old file");
      else
        Check(!EntryExists(m), "a rolled back new member is still there");
      Check(!EntryExists(m + "~tmp"), "a temporary is left");
    }
    Check(!EntryExists(marker), "the marker is left");
  }
  return 0;
}
