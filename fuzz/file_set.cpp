// The file-set marker: any bytes as the "~commit" marker beside a set of
// three members (each with an old final, a temporary and a backup) and
// neighbours that are no member (a file, a link out of the folder, a file
// beyond it). Recovery may finish or roll back the set's own files, or refuse
// with the kernel's error; a neighbour or anything outside the folder that
// changes is a fault, and so is a member that ends up a link.
//
// Input: the bytes of the marker.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "gis/core/GisKernel.h"
#include "gis/formats/GisFileSet.h"
#include "platform/rtl/Exceptions.h"

namespace {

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GisKernelInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  using skfuzz::Check;
  const std::string root = skfuzz::ScratchPath("set");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directories(root + "/d");
  fs::create_directories(root + "/out");
  const std::string d = root + "/d/";
  const std::vector<std::string> members = {d + "a.shp", d + "a.shx", d + "a.dbf"};
  for (const std::string& m : members) {
    Put(m, "final");
    Put(m + "~tmp", "temp");
  }
  Put(d + "a.~shp", "backup"), Put(d + "a.~shx", "backup"), Put(d + "a.~dbf", "backup");
  // neighbours: what no marker may touch
  const std::vector<std::pair<std::string, std::string>> neighbours = {
      {d + "victim.txt", "victim"}, {d + "victim.txt~tmp", "stranger"},
      {d + "b.shp", "other set"},   {root + "/out/a.dbf", "outside"},
      {root + "/out/x~tmp", "outside temp"}};
  for (const auto& [path, bytes] : neighbours)
    Put(path, bytes);
  fs::create_symlink("../out/x~tmp", d + "link.txt~tmp");
  fs::create_symlink("../out/a.dbf", d + "link.txt");
  Put(d + "a.shp~commit", std::string(reinterpret_cast<const char*>(data), size));
  try {
    TGIS_FileSet::Recover(members);
  } catch (const Exception&) {
  }
  for (const auto& [path, bytes] : neighbours)
    Check(Get(path) == bytes, "a file that is no member changed");
  Check(IsLink(d + "link.txt") && IsLink(d + "link.txt~tmp"), "a link that is no member changed");
  for (const std::string& m : members)
    Check(!IsLink(m), "a member became a link");
  return 0;
}
