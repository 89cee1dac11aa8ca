// The R-tree index file: any file opens or raises the kernel's error; an index
// that opened answers searches (also in batches, changed under a walk), takes
// inserts, a whole set at once and deletions, and commits.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "gis/core/GisKernel.h"
#include "gis/core/GisRTree.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GisKernelInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = skfuzz::WriteScratch("index.rtx", data, size);
  try {
    TGIS_RTree tree(path);
    const TGIS_Extent everything{-1e308, -1e308, 1e308, 1e308};
    int found = 0;
    for (std::int32_t uid = tree.FindFirst(everything, -1); uid >= 0 && found < 100000;
         uid = tree.FindNext())
      ++found;
    (void)tree.FindFirst(TGIS_Extent{0, 0, 10, 10}, 7);
    // A walk in batches that the index changes under.
    std::int32_t batch[16];
    (void)tree.FindFirst(everything, -1);
    (void)tree.FindNext(batch, 16);
    tree.Insert(TGIS_Extent{1, 1, 2, 2}, 999);
    for (int n = 0; tree.FindNext(batch, 16) > 0 && n < 10000; ++n) {
    }
    std::vector<TGIS_RTreeEntry> entries;
    for (std::int32_t i = 0; i < 40; ++i)
      entries.push_back({TGIS_Extent{double(i), double(i), double(i) + 5, double(i) + 5}, 1000 + i});
    tree.InsertAll(entries);
    (void)tree.Delete(TGIS_Extent{3, 3, 8, 8}, 1003);
    (void)tree.Delete(everything, 7);
    (void)tree.FindFirst(TGIS_Extent{0, 0, 10, 10}, -1);
    tree.Commit(true);
  } catch (const Exception&) {
  }
  return 0;
}
