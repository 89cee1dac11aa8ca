// The paged R-tree index file: layout, behaviour against a brute-force list,
// crash consistency and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gis/core/GisRTree.h"
#include "gis/core/GisResource.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Ticks.h"
#include "tests/gis/core/GisCoreTestSupport.h"

namespace {

void WriteAll(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

int32_t I32(const Bytes& b, size_t offset) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k)
    v |= static_cast<uint32_t>(b.at(offset + k)) << (8 * k);
  return static_cast<int32_t>(v);
}

void SetI32(Bytes& b, size_t offset, int32_t value) {
  for (int k = 0; k < 4; ++k)
    b.at(offset + k) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * k));
}

double F64(const Bytes& b, size_t offset) {
  uint64_t u = 0;
  for (int k = 0; k < 8; ++k)
    u |= static_cast<uint64_t>(b.at(offset + k)) << (8 * k);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

constexpr size_t MARKER = 268, PAGES = 272, ENTRIES = 276, FREE = 280, ROOT = 284;

size_t PageAt(int32_t n) {
  return static_cast<size_t>(n) * 512;
}

TGIS_Extent Box(double x, double y, double w, double h) {
  return GisExtent(x, y, x + w, y + h);
}

class GisRTreeTest : public GisCoreTest {
protected:
  void SetUp() override {
    GisCoreTest::SetUp();
    char tmpl[] = "/tmp/gis_rtree_XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/layer.rtx";
  }
  void TearDown() override {
    SetNowSourceForTests(nullptr);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    GisCoreTest::TearDown();
  }

  // A committed index of `n` unit boxes on a grid, uids 1..n.
  void MakeIndex(int n) {
    TGIS_RTree tree(path_);
    for (int k = 1; k <= n; ++k)
      tree.Insert(Box(k % 10 * 10, k / 10 * 10, 5, 5), k);
    tree.Commit(true);
  }

  std::string dir_;
  std::string path_;
};

std::vector<int32_t> FindAll(TGIS_RTree& tree, const TGIS_Extent& e, int32_t uid = -1) {
  std::vector<int32_t> out;
  for (int32_t r = tree.FindFirst(e, uid); r != -1; r = tree.FindNext())
    out.push_back(r);
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(GisRTreeTest, NewFileHasHeaderAndEmptyRootLeaf) {
  {
    TGIS_RTree tree(path_);
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_FALSE(tree.IsReadOnly());
  }
  Bytes b = ReadAll(path_);
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(static_cast<uint32_t>(I32(b, 0)), 0x04407AADu);
  EXPECT_EQ(I32(b, 4), 6);
  EXPECT_EQ(I32(b, 8), 2);
  std::string title(reinterpret_cast<const char*>(&b[12]), 18);
  EXPECT_EQ(title, "Vornakel QZ6 RTree");
  for (size_t k = 12 + 18; k < 268; ++k)
    ASSERT_EQ(b[k], 0) << k;
  EXPECT_EQ(I32(b, MARKER), 73);
  EXPECT_EQ(I32(b, PAGES), 2);
  EXPECT_EQ(I32(b, ENTRIES), 0);
  EXPECT_EQ(I32(b, FREE), 0);
  EXPECT_EQ(I32(b, ROOT), 1);
  for (size_t k = 288; k < 512; ++k)
    ASSERT_EQ(b[k], 0) << k;
  EXPECT_EQ(I32(b, 512), 2); // leaf
  for (size_t k = 516; k < 1024; ++k)
    ASSERT_EQ(b[k], 0) << k;
}

// Random inserts, deletes and searches against a plain list, for a file and a
// memory index; the file index is reopened after a commit and compared again.
TEST_F(GisRTreeTest, RandomOperationsMatchBruteForce) {
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "memory" : "file");
    std::mt19937 rng(inMemory ? 7 : 11);
    std::uniform_int_distribution<int> coord(-1000, 1000), size(0, 60), dice(0, 99);
    std::map<int32_t, TGIS_Extent> model;
    int32_t nextUid = 0;
    auto expected = [&](const TGIS_Extent& q) {
      std::vector<int32_t> out;
      for (auto& [uid, e] : model)
        if (GisIsExtentIntersecting(e, q)) out.push_back(uid);
      return out;
    };
    auto randomBox = [&] { return Box(coord(rng), coord(rng), size(rng), size(rng)); };
    {
      TGIS_RTree tree(inMemory ? std::string() : path_);
      for (int step = 0; step < 4000; ++step) {
        int d = dice(rng);
        if (d < 60) {
          TGIS_Extent e = randomBox();
          tree.Insert(e, nextUid);
          model[nextUid++] = e;
        } else if (d < 85 && !model.empty()) {
          auto it = model.begin();
          std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
          ASSERT_TRUE(tree.Delete(it->second, it->first)) << step;
          model.erase(it);
          ASSERT_FALSE(tree.Delete(GisExtent(-2000, -2000, 2000, 2000), nextUid + 5));
        } else {
          TGIS_Extent q = Box(coord(rng), coord(rng), size(rng) * 4, size(rng) * 4);
          ASSERT_EQ(FindAll(tree, q), expected(q)) << step;
        }
      }
      ASSERT_EQ(FindAll(tree, GisExtent(-5000, -5000, 5000, 5000)),
                expected(GisExtent(-5000, -5000, 5000, 5000)));
      // A uid search finds that shape only.
      if (!model.empty()) {
        auto [uid, e] = *model.begin();
        EXPECT_EQ(FindAll(tree, GisExtent(-5000, -5000, 5000, 5000), uid),
                  std::vector<int32_t>{uid});
      }
      EXPECT_EQ(tree.IsEmpty(), model.empty());
      tree.Commit(true);
    }
    if (inMemory) continue;
    TGIS_RTree again(path_);
    EXPECT_EQ(again.EntryCount(), static_cast<int32_t>(model.size()));
    for (int k = 0; k < 200; ++k) {
      TGIS_Extent q = Box(coord(rng), coord(rng), size(rng) * 4, size(rng) * 4);
      ASSERT_EQ(FindAll(again, q), expected(q)) << k;
    }
  }
}

TEST_F(GisRTreeTest, TouchingExtentsAreFoundEachOnce) {
  TGIS_RTree tree("");
  tree.Insert(GisExtent(0, 0, 10, 10), 1);
  tree.Insert(GisExtent(10, 0, 20, 10), 2); // shares the edge x = 10
  tree.Insert(GisExtent(30, 30, 40, 40), 3);
  EXPECT_EQ(FindAll(tree, GisExtent(10, 5, 10, 5)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(FindAll(tree, GisExtent(20, 10, 30, 30)), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(FindAll(tree, GisExtent(20, 10, 30, 30), 3), std::vector<int32_t>{3});
  EXPECT_EQ(FindAll(tree, GisExtent(50, 50, 60, 60)), std::vector<int32_t>{});
}

// A walk resumes by position, so identifiers that repeat (0 among them) are
// each found once per entry.
TEST_F(GisRTreeTest, RepeatedAndZeroIdentifiers) {
  TGIS_RTree tree("");
  tree.Insert(GisExtent(0, 0, 1, 1), 0);
  tree.Insert(GisExtent(2, 0, 3, 1), 5);
  tree.Insert(GisExtent(4, 0, 5, 1), 0);
  tree.Insert(GisExtent(6, 0, 7, 1), 5);
  EXPECT_EQ(FindAll(tree, GisExtent(-1, -1, 10, 10)), (std::vector<int32_t>{0, 0, 5, 5}));
  EXPECT_EQ(FindAll(tree, GisExtent(-1, -1, 10, 10), 0), (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(tree.Delete(GisExtent(4, 0, 5, 1), 0));
  EXPECT_EQ(FindAll(tree, GisExtent(-1, -1, 10, 10)), (std::vector<int32_t>{0, 5, 5}));
  EXPECT_EQ(FindAll(tree, GisExtent(3.5, -1, 10, 10), 0), std::vector<int32_t>{});
}

TEST_F(GisRTreeTest, FourteenthInsertSplitsAndFreedLeafIsReused) {
  TGIS_RTree tree(path_);
  for (int k = 1; k <= 13; ++k)
    tree.Insert(Box(k * 10, 0, 5, 5), k);
  EXPECT_EQ(tree.PageCount(), 2);
  tree.Insert(Box(140, 0, 5, 5), 14);
  EXPECT_EQ(tree.PageCount(), 4);
  EXPECT_EQ(tree.RootPage(), 3);
  Bytes b = ReadAll(path_);
  EXPECT_EQ(I32(b, PageAt(1)), 2);
  EXPECT_EQ(I32(b, PageAt(1) + 4), 7);
  EXPECT_EQ(I32(b, PageAt(2)), 2);
  EXPECT_EQ(I32(b, PageAt(2) + 4), 7);
  EXPECT_EQ(I32(b, PageAt(3)), 1);
  EXPECT_EQ(I32(b, PageAt(3) + 4), 2);
  EXPECT_EQ(I32(b, PageAt(3) + 8 + 32), 1);      // first child
  EXPECT_EQ(I32(b, PageAt(3) + 8 + 36 + 32), 2); // second child
  // The parent entries hold the unions of their children.
  EXPECT_DOUBLE_EQ(F64(b, PageAt(3) + 8), 10 - 1e-12);
  EXPECT_DOUBLE_EQ(F64(b, PageAt(3) + 8 + 16), 75 + 1e-12);

  // Empty the second leaf: it becomes the free list head, and the root loses
  // its entry.
  for (int k = 8; k <= 14; ++k)
    ASSERT_TRUE(tree.Delete(Box(k * 10, 0, 5, 5), k));
  EXPECT_EQ(tree.FreeListHead(), 2);
  EXPECT_EQ(tree.PageCount(), 3);
  b = ReadAll(path_);
  EXPECT_EQ(I32(b, PageAt(3) + 4), 1);
  EXPECT_EQ(I32(b, PageAt(2)), 0); // next free page: none
  // Seven more inserts split the first leaf again: the new page is page 2.
  for (int k = 20; k <= 26; ++k)
    tree.Insert(Box(k * 10, 0, 5, 5), k);
  EXPECT_EQ(tree.FreeListHead(), 0);
  EXPECT_EQ(tree.PageCount(), 4);
  b = ReadAll(path_);
  EXPECT_EQ(b.size(), 4u * 512);
  EXPECT_EQ(I32(b, PageAt(3) + 4), 2);
  EXPECT_EQ(FindAll(tree, GisExtent(0, 0, 1000, 10)).size(), 14u);
}

// Splits choose their halves by place, not by position in the page: the
// leaves of small boxes scattered over a square cover it only a few times
// over, whatever the order the boxes came in.
TEST_F(GisRTreeTest, LeavesStayApartInAnyInsertionOrder) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(0, 1000), size(0, 1);
  std::vector<TGIS_Extent> boxes;
  for (int k = 0; k < 5000; ++k) {
    const double x = pos(rng), y = pos(rng);
    boxes.push_back(GisExtent(x, y, x + size(rng), y + size(rng)));
  }
  struct Order {
    const char* name;
    bool (*before)(const TGIS_Extent&, const TGIS_Extent&);
  } orders[] = {
      {"random", nullptr},
      {"sorted by x", [](const TGIS_Extent& a, const TGIS_Extent& b) { return a.XMin < b.XMin; }},
      {"sorted by y, descending",
       [](const TGIS_Extent& a, const TGIS_Extent& b) { return a.YMin > b.YMin; }},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    std::remove(path_.c_str());
    std::vector<TGIS_Extent> input = boxes;
    if (order.before) std::sort(input.begin(), input.end(), order.before);
    {
      TGIS_RTree tree(path_);
      for (size_t k = 0; k < input.size(); ++k)
        tree.Insert(input[k], static_cast<int32_t>(k));
      tree.Commit(true);
      EXPECT_EQ(FindAll(tree, GisExtent(-1, -1, 1e4, 1e4)).size(), input.size());
    }
    const Bytes b = ReadAll(path_);
    double covered = 0;
    int leaves = 0;
    for (int32_t n = 1; n < I32(b, PAGES); ++n) {
      if (I32(b, PageAt(n)) != 2) continue;
      ++leaves;
      const size_t e = PageAt(n) + 8;
      double xmin = F64(b, e), ymin = F64(b, e + 8), xmax = F64(b, e + 16), ymax = F64(b, e + 24);
      for (int k = 1; k < I32(b, PageAt(n) + 4); ++k) {
        xmin = std::min(xmin, F64(b, e + k * 36));
        ymin = std::min(ymin, F64(b, e + k * 36 + 8));
        xmax = std::max(xmax, F64(b, e + k * 36 + 16));
        ymax = std::max(ymax, F64(b, e + k * 36 + 24));
      }
      covered += (xmax - xmin) * (ymax - ymin);
    }
    EXPECT_GT(leaves, 5000 / 13);
    EXPECT_LT(covered / (1000.0 * 1000.0), 3.0) << leaves << " leaves";
  }
}

// The tree in a file, page by page from the root: every page is reached
// once, holds at most 13 entries, every parent entry is exactly the union of
// its child's entries and every leaf lies at the same depth. Returns the leaf
// entries in walk order and the leaves' area over the square.
struct TTreeShape {
  std::vector<int32_t> uids;
  int pages = 0, depth = -1;
  double leafArea = 0;
};

void CheckNode(const Bytes& b, int32_t n, int level, std::vector<bool>& seen, TTreeShape& shape,
               const TGIS_Extent* parent) {
  ASSERT_GT(n, 0);
  ASSERT_LT(PageAt(n) + 512, b.size() + 1);
  ASSERT_FALSE(seen.at(size_t(n))) << "page " << n << " reached twice";
  seen[size_t(n)] = true;
  ++shape.pages;
  const int32_t kind = I32(b, PageAt(n)), count = I32(b, PageAt(n) + 4);
  ASSERT_TRUE(kind == 1 || kind == 2) << n;
  ASSERT_LE(count, 13) << n;
  TGIS_Extent u{0, 0, 0, 0};
  for (int k = 0; k < count; ++k) {
    const size_t e = PageAt(n) + 8 + size_t(k) * 36;
    const TGIS_Extent x{F64(b, e), F64(b, e + 8), F64(b, e + 16), F64(b, e + 24)};
    u = k == 0 ? x : GisExtentUnion(u, x);
    if (kind == 1) {
      CheckNode(b, I32(b, e + 32), level + 1, seen, shape, &x);
      if (::testing::Test::HasFatalFailure()) return;
    } else {
      shape.uids.push_back(I32(b, e + 32));
    }
  }
  if (parent != nullptr) {
    EXPECT_TRUE(GisIsSameExtent(*parent, u)) << "page " << n;
  }
  if (kind == 2) {
    if (shape.depth < 0) shape.depth = level;
    EXPECT_EQ(level, shape.depth) << "leaf " << n;
    if (count > 0) shape.leafArea += (u.XMax - u.XMin) * (u.YMax - u.YMin);
  }
}

TTreeShape CheckTree(const Bytes& b) {
  TTreeShape shape;
  std::vector<bool> seen(b.size() / 512, false);
  CheckNode(b, I32(b, ROOT), 0, seen, shape, nullptr);
  EXPECT_EQ(shape.pages + 1, I32(b, PAGES));
  EXPECT_EQ(int32_t(shape.uids.size()), I32(b, ENTRIES));
  return shape;
}

// A whole set of entries put into a new index at once is packed into full
// leaves by place; the index answers as one filled entry by entry, takes
// further inserts and deletions, and reads back from its file. An index that
// already held entries takes them one by one.
TEST_F(GisRTreeTest, InsertAllPacksANewIndex) {
  for (bool inMemory : {false, true})
    for (const int n : {1, 13, 14, 170, 2197, 6000}) {
      SCOPED_TRACE(std::string(inMemory ? "memory, " : "file, ") + IntToStr(n));
      std::remove(path_.c_str());
      std::mt19937 rng{uint32_t(n)};
      std::uniform_int_distribution<int> coord(-1000, 1000), size(0, 8);
      std::map<int32_t, TGIS_Extent> model;
      std::vector<TGIS_RTreeEntry> entries;
      for (int k = 0; k < n; ++k) {
        // Some boxes repeat, some are points.
        const TGIS_Extent e = k % 50 == 7
                                  ? entries.back().Extent
                                  : Box(coord(rng), coord(rng), size(rng), k % 3 ? size(rng) : 0);
        entries.push_back({e, k + 1});
        model[k + 1] = e;
      }
      auto expected = [&](const TGIS_Extent& q) {
        std::vector<int32_t> out;
        for (auto& [uid, e] : model)
          if (GisIsExtentIntersecting(e, q)) out.push_back(uid);
        return out;
      };
      TGIS_RTree tree(inMemory ? std::string() : path_);
      tree.InsertAll(entries);
      EXPECT_EQ(tree.EntryCount(), n);
      // ceil(n / 13) full leaves (the last of each slice may be short), and
      // so on up to the root.
      int32_t pages = 1;
      for (int32_t level = n;; level = (level + 12) / 13) {
        pages += (level + 12) / 13;
        if (level <= 13) break;
      }
      EXPECT_EQ(tree.PageCount(), pages);
      for (int q = 0; q < 150; ++q) {
        const TGIS_Extent w = Box(coord(rng), coord(rng), size(rng) * 20, size(rng) * 20);
        ASSERT_EQ(FindAll(tree, w), expected(w)) << q;
      }
      if (!inMemory) {
        EXPECT_EQ(I32(ReadAll(path_), MARKER), 0); // changed, not yet committed
        const TTreeShape shape = CheckTree(ReadAll(path_));
        EXPECT_EQ(shape.uids.size(), size_t(n));
        if (n == 6000) {
          EXPECT_LT(shape.leafArea / (2008.0 * 2008.0), 1.3);
        }
      }
      // Edits go on as in any index.
      for (int k = 0; k < 300; ++k) {
        if (k % 3 == 0 && !model.empty()) {
          auto it = model.begin();
          std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
          ASSERT_TRUE(tree.Delete(it->second, it->first));
          model.erase(it);
        } else {
          const TGIS_Extent e = Box(coord(rng), coord(rng), size(rng), size(rng));
          tree.Insert(e, 100000 + k);
          model[100000 + k] = e;
        }
      }
      tree.Commit(true);
      const TGIS_Extent all = GisExtent(-5000, -5000, 5000, 5000);
      EXPECT_EQ(FindAll(tree, all), expected(all));
      if (inMemory) continue;
      CheckTree(ReadAll(path_));
      TGIS_RTree again(path_);
      EXPECT_EQ(again.EntryCount(), int32_t(model.size()));
      EXPECT_EQ(FindAll(again, all), expected(all));
    }

  // Widened as every entry is; nothing for an empty set or a read-only index.
  std::remove(path_.c_str());
  TGIS_RTree tree(path_);
  tree.InsertAll({});
  EXPECT_TRUE(tree.IsEmpty());
  tree.InsertAll({{GisExtent(-1000, 0.5, 2000, 0), 42}});
  Bytes b = ReadAll(path_);
  EXPECT_EQ(F64(b, PageAt(1) + 8), -1000 - 1e-9);
  EXPECT_EQ(F64(b, PageAt(1) + 16), 0.5 - 0.5 * 1e-12);
  EXPECT_EQ(F64(b, PageAt(1) + 24), 2000 + 1e-12);
  tree.Commit(true);
  {
    TGIS_RTree reader(path_);
    ASSERT_TRUE(reader.IsReadOnly());
    reader.InsertAll({{Box(1, 1, 1, 1), 7}});
    EXPECT_EQ(reader.EntryCount(), 1);
  }
  // An index that held entries takes more one by one: the page that holds
  // entry 42 takes the new one beside it.
  tree.InsertAll({{Box(5, 5, 1, 1), 7}, {Box(9, 9, 1, 1), 8}});
  EXPECT_EQ(tree.PageCount(), 2);
  EXPECT_EQ(FindAll(tree, GisExtent(-2000, -1, 3000, 11)), (std::vector<int32_t>{7, 8, 42}));
}

// A change of the index during a walk (an insert, a deletion, packing,
// clearing) leaves the walk going over the entries the index held when it
// started, in the same order, each once; the walk in batches gives the same.
TEST_F(GisRTreeTest, WalkGoesOnOverWhatTheIndexHeldWhenChanged) {
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "memory" : "file");
    std::remove(path_.c_str());
    TGIS_RTree tree(inMemory ? std::string() : path_);
    std::map<int32_t, TGIS_Extent> model;
    for (int k = 1; k <= 600; ++k) {
      model[k] = Box(k % 30 * 10, k / 30 * 10, 4, 4);
      tree.Insert(model[k], k);
    }
    const TGIS_Extent window = GisExtent(0, 0, 150, 150);
    std::vector<int32_t> order;
    for (int32_t r = tree.FindFirst(window, -1); r != -1; r = tree.FindNext())
      order.push_back(r);
    ASSERT_GT(order.size(), 200u);

    // In batches of 7.
    std::vector<int32_t> batched;
    batched.push_back(tree.FindFirst(window, -1));
    int32_t buffer[7];
    for (size_t got; (got = tree.FindNext(buffer, 7)) > 0;)
      batched.insert(batched.end(), buffer, buffer + got);
    EXPECT_EQ(batched, order);

    // Each step changes the index after a hit: the hit itself is deleted,
    // an entry still to come is deleted, and a new one inside the window is
    // put in, twice packed in (a cleared index is empty and new again).
    std::vector<int32_t> walked;
    int step = 0;
    for (int32_t r = tree.FindFirst(window, -1); r != -1; r = tree.FindNext(), ++step) {
      walked.push_back(r);
      if (model.count(r)) {
        ASSERT_TRUE(tree.Delete(model[r], r));
      }
      if (step % 5 == 0 && walked.size() + 3 < order.size()) {
        const int32_t later = order[walked.size() + 2];
        if (model.count(later)) {
          EXPECT_TRUE(tree.Delete(model[later], later));
          model.erase(later);
        }
      }
      model.erase(r);
      tree.Insert(Box(75, 75, 1, 1), 10000 + step);
      model[10000 + step] = Box(75, 75, 1, 1);
      if (step == 100) {
        tree.Clear();
        model.clear();
        tree.InsertAll({{Box(1, 1, 1, 1), 20000}, {Box(2, 2, 1, 1), 20001}});
        model[20000] = Box(1, 1, 1, 1);
        model[20001] = Box(2, 2, 1, 1);
      }
    }
    EXPECT_EQ(walked, order);
    // The index itself holds the changes.
    std::vector<int32_t> now;
    for (auto& [uid, e] : model)
      if (GisIsExtentIntersecting(e, window)) now.push_back(uid);
    EXPECT_EQ(FindAll(tree, window), now);
  }
}

TEST_F(GisRTreeTest, MarkerIsZeroUntilCommit) {
  TGIS_RTree tree(path_);
  tree.Insert(Box(1, 1, 1, 1), 1);
  EXPECT_EQ(I32(ReadAll(path_), MARKER), 0);
  tree.Commit(false);
  EXPECT_EQ(I32(ReadAll(path_), MARKER), 0);
  tree.Commit(true);
  EXPECT_EQ(I32(ReadAll(path_), MARKER), 73);
}

TEST_F(GisRTreeTest, UncommittedOldAndEmptyFilesAreRebuilt) {
  struct Case {
    const char* name;
    void (*damage)(Bytes&);
  } cases[] = {
      {"no commit", [](Bytes& b) { SetI32(b, MARKER, 0); }},
      {"version 5", [](Bytes& b) { SetI32(b, 4, 5); }},
      {"subversion 1", [](Bytes& b) { SetI32(b, 8, 1); }},
      {"zero bytes", [](Bytes& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path_.c_str());
    MakeIndex(40);
    Bytes b = ReadAll(path_);
    c.damage(b);
    WriteAll(path_, b);
    {
      TGIS_RTree tree(path_);
      EXPECT_TRUE(tree.IsEmpty());
      EXPECT_EQ(FindAll(tree, GisExtent(-1e6, -1e6, 1e6, 1e6)), std::vector<int32_t>{});
    }
    Bytes after = ReadAll(path_);
    EXPECT_EQ(after.size(), 1024u);
    EXPECT_EQ(I32(after, MARKER), 73);
  }
}

TEST_F(GisRTreeTest, ForeignAndNewerFilesRaiseAndStayUntouched) {
  struct Case {
    const char* name;
    size_t size;
    void (*damage)(Bytes&);
    int error;
  } cases[] = {
      {"512 bytes", 512, nullptr, 34},
      {"1636 bytes", 1636, nullptr, 34},
      {"wrong magic", 0, [](Bytes& b) { SetI32(b, 0, 0x12345678); }, 34},
      {"version 7", 0, [](Bytes& b) { SetI32(b, 4, 7); }, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path_.c_str());
    MakeIndex(20);
    Bytes b = ReadAll(path_);
    if (c.size) b.resize(c.size);
    if (c.damage) c.damage(b);
    WriteAll(path_, b);
    try {
      TGIS_RTree tree(path_);
      ADD_FAILURE() << "opened";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(e.ErrorNumber(), 3); // "003x" gives 3
      EXPECT_EQ(e.Message().substr(0, 4), c.error == 34 ? "0034" : "0035");
      EXPECT_NE(e.Message().find(path_), std::string::npos);
    }
    EXPECT_EQ(ReadAll(path_), b); // never truncated
  }
  EXPECT_THROW(TGIS_RTree(dir_ + "/missing/folder/layer.rtx"), EGIS_Exception);
  EXPECT_THROW(TGIS_RTree(dir_ + "/"), EGIS_Exception); // a folder
}

// A file that runs on beyond its pages in use (a truncation that failed, or a
// copy with garbage appended): new pages are written where they belong.
TEST_F(GisRTreeTest, OverlongFileStaysConsistent) {
  MakeIndex(3);
  Bytes b = ReadAll(path_);
  ASSERT_EQ(b.size(), 1024u);
  b.resize(1024 + 6 * 512, 0xEE);
  WriteAll(path_, b);
  std::map<int32_t, TGIS_Extent> model;
  for (int k = 1; k <= 3; ++k)
    model[k] = Box(k % 10 * 10, k / 10 * 10, 5, 5);
  {
    TGIS_RTree tree(path_);
    for (int k = 4; k <= 120; ++k) {
      tree.Insert(Box(k % 10 * 10, k / 10 * 10, 5, 5), k);
      model[k] = Box(k % 10 * 10, k / 10 * 10, 5, 5);
    }
    tree.Commit(true);
  }
  TGIS_RTree tree(path_);
  std::vector<int32_t> all;
  for (auto& [uid, e] : model)
    all.push_back(uid);
  EXPECT_EQ(FindAll(tree, GisExtent(-1, -1, 1000, 1000)), all);
  EXPECT_EQ(FindAll(tree, Box(30, 50, 1, 1)), std::vector<int32_t>{53});
}

// Damaged pages raise "RTIndex:" (never a hang or a read out of bounds), mark
// the file inconsistent, and the next open rebuilds it.
TEST_F(GisRTreeTest, DamagedPagesRaiseAndLeadToRebuild) {
  struct Case {
    const char* name;
    void (*damage)(Bytes&, int32_t root, int32_t child);
  } cases[] = {
      {"entry count 200",
       [](Bytes& b, int32_t, int32_t child) { SetI32(b, PageAt(child) + 4, 200); }},
      {"negative count",
       [](Bytes& b, int32_t, int32_t child) { SetI32(b, PageAt(child) + 4, -3); }},
      {"kind 9", [](Bytes& b, int32_t, int32_t child) { SetI32(b, PageAt(child), 9); }},
      {"self reference",
       [](Bytes& b, int32_t root, int32_t) { SetI32(b, PageAt(root) + 8 + 32, root); }},
      {"child past the end",
       [](Bytes& b, int32_t root, int32_t) { SetI32(b, PageAt(root) + 8 + 32, 1000); }},
      {"child is the header",
       [](Bytes& b, int32_t root, int32_t) { SetI32(b, PageAt(root) + 8 + 32, 0); }},
      {"cycle through a child",
       [](Bytes& b, int32_t root, int32_t child) {
         SetI32(b, PageAt(child), 1);
         for (int k = 0; k < I32(b, PageAt(child) + 4); ++k)
           SetI32(b, PageAt(child) + 8 + k * 36 + 32, root);
       }},
      {"root past the end", [](Bytes& b, int32_t, int32_t) { SetI32(b, ROOT, 77); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path_.c_str());
    MakeIndex(60);
    Bytes b = ReadAll(path_);
    int32_t root = I32(b, ROOT);
    ASSERT_EQ(I32(b, PageAt(root)), 1);
    int32_t child = I32(b, PageAt(root) + 8 + 32);
    c.damage(b, root, child);
    WriteAll(path_, b);
    bool raised = false;
    try {
      TGIS_RTree tree(path_);
      try {
        FindAll(tree, GisExtent(-1e6, -1e6, 1e6, 1e6));
      } catch (const EGIS_Exception& e) {
        raised = true;
        EXPECT_EQ(e.Message(), "RTIndex:" + path_);
      }
      // An insert that descends into the damaged part raises as well.
      double x = F64(b, PageAt(root) + 8), y = F64(b, PageAt(root) + 16);
      EXPECT_THROW(tree.Insert(GisExtent(x + 1, y + 1, x + 1, y + 1), 999), EGIS_Exception);
    } catch (const EGIS_Exception& e) { // damage found in the header
      raised = true;
      EXPECT_EQ(e.Message(), "RTIndex:" + path_);
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(I32(ReadAll(path_), MARKER), 0);
    TGIS_RTree rebuilt(path_);
    EXPECT_TRUE(rebuilt.IsEmpty());
  }
}

TEST_F(GisRTreeTest, DeleteOnDamagedFileRaises) {
  MakeIndex(60);
  Bytes b = ReadAll(path_);
  int32_t root = I32(b, ROOT);
  SetI32(b, PageAt(root) + 8 + 32, root);
  WriteAll(path_, b);
  TGIS_RTree tree(path_);
  EXPECT_THROW(tree.Delete(GisExtent(-1e6, -1e6, 1e6, 1e6), 5), EGIS_Exception);
}

TEST_F(GisRTreeTest, SecondOpenerIsReadOnlyAndWideningIsExact) {
  TGIS_RTree writer(path_);
  EXPECT_FALSE(writer.IsReadOnly());
  {
    TGIS_RTree reader(path_);
    EXPECT_TRUE(reader.IsReadOnly());
    reader.Insert(Box(1, 1, 1, 1), 1);
    EXPECT_TRUE(reader.IsEmpty());
    EXPECT_FALSE(reader.Delete(GisExtent(-1e6, -1e6, 1e6, 1e6), -1));
  }
  EXPECT_EQ(ReadAll(path_).size(), 1024u);

  writer.Insert(GisExtent(-1000, 0.5, 2000, 0), 42);
  Bytes b = ReadAll(path_);
  size_t e = PageAt(1) + 8;
  EXPECT_EQ(I32(b, PageAt(1) + 4), 1);
  EXPECT_EQ(F64(b, e), -1000 - 1e-9);
  EXPECT_EQ(F64(b, e + 8), 0.5 - 0.5 * 1e-12);
  EXPECT_EQ(F64(b, e + 16), 2000 + 1e-12);
  EXPECT_EQ(F64(b, e + 24), 0.0);
  EXPECT_EQ(I32(b, e + 32), 42);
}

// A read-only index while another process writes and commits the file: at
// every search it answers from the last commit (entries deleted are gone,
// pages added after it opened are read), and it holds no more pages than its
// bound however much it walks. The writer and the reader take turns through
// pipes; both derive the same operations from one seed, so the reader knows
// the committed state.
TEST_F(GisRTreeTest, ReadOnlyIndexFollowsAnotherProgramsCommits) {
  constexpr int kInitial = 200000, kRounds = 12;
  // The operations of a round: round 0 packs the initial entries, later
  // rounds insert (uids counting on) and delete.
  struct TState {
    std::map<int32_t, TGIS_Extent> Entries;
    std::mt19937 Rng{2024};
    int32_t NextUid = 1;
    std::vector<TGIS_RTreeEntry> Added;
    std::vector<TGIS_RTreeEntry> Deleted;
    void Round(int round) {
      std::uniform_real_distribution<double> pos(0, 10000), size(0, 20);
      Added.clear();
      Deleted.clear();
      const int adds = round == 0 ? kInitial : 1500;
      for (int k = 0; k < adds; ++k) {
        const TGIS_Extent e = Box(pos(Rng), pos(Rng), size(Rng), size(Rng));
        Added.push_back({e, NextUid});
        Entries[NextUid++] = e;
      }
      if (round == 0) return;
      std::uniform_int_distribution<int32_t> any(1, NextUid - 1);
      for (int k = 0; k < 1000; ++k) {
        const auto it = Entries.find(any(Rng));
        if (it == Entries.end()) continue;
        Deleted.push_back({it->second, it->first});
        Entries.erase(it);
      }
    }
  };
  int committed[2], proceed[2];
  ASSERT_EQ(::pipe(committed), 0);
  ASSERT_EQ(::pipe(proceed), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      TGIS_RTree writer(path_);
      if (writer.IsReadOnly()) ::_exit(2);
      TState state;
      for (int round = 0; round < kRounds && code == 0; ++round) {
        state.Round(round);
        if (round == 0) {
          writer.InsertAll(state.Added);
        } else {
          for (const TGIS_RTreeEntry& e : state.Added)
            writer.Insert(e.Extent, e.Ref);
          for (const TGIS_RTreeEntry& e : state.Deleted)
            if (!writer.Delete(e.Extent, e.Ref)) code = 3;
        }
        writer.Commit(true);
        char go = 0;
        if (::write(committed[1], "c", 1) != 1 || ::read(proceed[0], &go, 1) != 1) code = 4;
      }
    } catch (const Exception& e) {
      // Told on the test's output: the test sees only the exit code.
      std::fprintf(stderr, "the writer raised: %s\n", e.what());
      code = 5;
    }
    ::_exit(code);
  }
  // The writer sees the end of its pipe when the reader stops early.
  ::close(committed[1]);
  ::close(proceed[0]);
  std::unique_ptr<TGIS_RTree> reader;
  TState state;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(-100, 10100), size(0, 3000);
  int checked = 0;
  const auto readRounds = [&] {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    char done = 0;
    ASSERT_EQ(::read(committed[0], &done, 1), 1) << "the writer stopped";
    state.Round(round);
    if (!reader) reader = std::make_unique<TGIS_RTree>(path_);
    ASSERT_TRUE(reader->IsReadOnly());
    // A window of every size, the whole index every few rounds.
    for (int q = 0; q < 6; ++q) {
      const double x = pos(rng), y = pos(rng);
      const TGIS_Extent window = q == 0 && round % 4 == 1
                                     ? GisExtent(-1, -1, 20000, 20000)
                                     : GisExtent(x, y, x + size(rng), y + size(rng));
      std::vector<int32_t> expected;
      for (const auto& [uid, e] : state.Entries)
        if (GisIsExtentIntersecting(e, window)) expected.push_back(uid);
      std::vector<int32_t> got;
      try {
        got = FindAll(*reader, window);
      } catch (const EGIS_Exception& e) {
        ADD_FAILURE() << e.what();
      }
      EXPECT_EQ(got, expected) << "query " << q;
      ++checked;
    }
    EXPECT_EQ(reader->EntryCount(), static_cast<int32_t>(state.Entries.size()));
    // The page copies stay within the bound (and the whole-index walk
    // needed more pages than that).
    EXPECT_LE(reader->CachedPages(), 64 * 256 + 16 * 256);
    ASSERT_EQ(::write(proceed[1], "p", 1), 1);
  }
  };
  readRounds();
  ::close(committed[0]);
  ::close(proceed[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not writable, 3: lost entry, 4: pipe, 5: raised";
  ASSERT_NE(reader, nullptr);
  EXPECT_GT(reader->PageCount(), 64 * 256) << "the index outgrows the reader's bound";
  EXPECT_EQ(checked, 6 * kRounds);
}

// A read-only index searched without pause while another process writes and
// commits without waiting for it: every answer is that of one commit (brute
// force over the committed entries), never one between commits, and never
// an error. The commits never go back between two answers. Both processes
// derive the operations from one seed: entry k lives from the commit that
// adds it up to the one that deletes it. The writer tells each commit done
// through a pipe (the reader bounds the commit it may see by it) and goes on
// until the reader has seen enough commits.
TEST_F(GisRTreeTest, ReadOnlyIndexAnswersFromOneCommitWhileAnotherProgramWrites) {
  constexpr int kInitial = 3000, kMaxCommits = 3000, kAdds = 40, kDeletes = 30;
  constexpr int kWantedCommitsSeen = 25, kWantedSearches = 400;
  struct TLife {
    TGIS_Extent Extent;
    int Born = 0, Dies = INT32_MAX;
  };
  // Uid u (from 1) is lives[u - 1]; commit 0 packs the initial entries.
  std::vector<TLife> lives;
  std::vector<std::vector<int32_t>> deletedAt(kMaxCommits + 1);
  {
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> pos(0, 1000), size(0, 8);
    std::vector<int32_t> alive;
    for (int c = 0; c <= kMaxCommits; ++c) {
      for (int k = 0; k < (c == 0 ? kInitial : kAdds); ++k) {
        lives.push_back({Box(pos(rng), pos(rng), size(rng), size(rng)), c});
        alive.push_back(int32_t(lives.size()));
      }
      for (int k = 0; c > 0 && k < kDeletes; ++k) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, alive.size() - 1)(rng);
        const int32_t uid = alive[at];
        alive[at] = alive.back();
        alive.pop_back();
        lives[std::size_t(uid - 1)].Dies = c;
        deletedAt[std::size_t(c)].push_back(uid);
      }
    }
  }
  int committed[2], stop[2];
  ASSERT_EQ(::pipe(committed), 0);
  ASSERT_EQ(::pipe(stop), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(committed[0]);
    ::close(stop[1]);
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    int code = 0;
    try {
      TGIS_RTree writer(path_);
      if (writer.IsReadOnly()) ::_exit(2);
      // The first change after a commit waits for the searches under way
      // for a bounded time; on a machine loaded enough that one search
      // outlasts it, the change is refused (EBUSY) and the index left as it
      // was. The writer then does what a program would: asks again.
      const auto asking = [](const auto& change) {
        for (int refused = 0;; ++refused) {
          try {
            return change();
          } catch (const EGIS_Exception& e) {
            if (e.ErrorValue() != EBUSY || refused == 20) throw;
          }
        }
      };
      int32_t uid = 0;
      for (int c = 0; c <= kMaxCommits && code == 0; ++c) {
        char any = 0;
        if (::read(stop[0], &any, 1) >= 0) break; // a byte or the reader's end
        if (c == 0) {
          std::vector<TGIS_RTreeEntry> initial;
          for (; uid < kInitial; ++uid)
            initial.push_back({lives[std::size_t(uid)].Extent, uid + 1});
          asking([&] { writer.InsertAll(initial); });
        } else {
          for (int k = 0; k < kAdds; ++k, ++uid)
            asking([&] { writer.Insert(lives[std::size_t(uid)].Extent, uid + 1); });
          for (const int32_t d : deletedAt[std::size_t(c)])
            if (!asking([&] { return writer.Delete(lives[std::size_t(d - 1)].Extent, d); }))
              code = 3;
        }
        writer.Commit(true);
        if (::write(committed[1], "c", 1) != 1) code = 4;
      }
    } catch (const Exception& e) {
      // Told on the test's output: the test sees only the exit code.
      std::fprintf(stderr, "the writer raised: %s\n", e.what());
      code = 5;
    }
    ::_exit(code);
  }
  ::close(committed[1]);
  ::close(stop[0]);
  // Commits told done so far; false once the writer has ended.
  int done = 0;
  char first = 0;
  ASSERT_EQ(::read(committed[0], &first, 1), 1) << "the writer stopped";
  done = 1;
  ::fcntl(committed[0], F_SETFL, O_NONBLOCK);
  bool writerEnded = false;
  const auto drain = [&] {
    char buf[256];
    for (;;) {
      const ssize_t n = ::read(committed[0], buf, sizeof buf);
      if (n > 0) {
        done += int(n);
        continue;
      }
      if (n == 0) writerEnded = true;
      return;
    }
  };
  TGIS_RTree reader(path_);
  ASSERT_TRUE(reader.IsReadOnly());
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> pos(-10, 1010), size(0, 300);
  int seen = 0, searches = 0, failures = 0, distinctCommits = 1;
  while (failures < 5 && searches < 100000) {
    drain();
    const int low = done - 1; // the last commit told done before the search
    const double x = pos(rng), y = pos(rng);
    const TGIS_Extent window = searches % 50 == 0 ? GisExtent(-20, -20, 1100, 1100)
                                                  : GisExtent(x, y, x + size(rng), y + size(rng));
    std::vector<int32_t> got;
    try {
      got = FindAll(reader, window);
    } catch (const EGIS_Exception& e) {
      ADD_FAILURE() << "search " << searches << ": " << e.what();
      ++failures;
      continue;
    }
    ++searches;
    drain();
    // The commit under way when the search ended may be on disk already.
    const int high = std::min(done, kMaxCommits);
    std::vector<int32_t> uids;
    for (std::size_t k = 0; k < lives.size() && lives[k].Born <= high; ++k)
      if (GisIsExtentIntersecting(lives[k].Extent, window)) uids.push_back(int32_t(k + 1));
    int match = -1;
    for (int c = std::max(seen, low); c <= high && match < 0; ++c) {
      std::vector<int32_t> expected;
      for (const int32_t u : uids)
        if (lives[std::size_t(u - 1)].Born <= c && c < lives[std::size_t(u - 1)].Dies)
          expected.push_back(u);
      if (expected == got) match = c;
    }
    if (match < 0) {
      ADD_FAILURE() << "search " << searches << ": " << got.size()
                    << " answers, none of commits " << std::max(seen, low) << ".." << high;
      ++failures;
      continue;
    }
    if (match > seen) ++distinctCommits;
    seen = match;
    const bool enough = distinctCommits >= kWantedCommitsSeen && searches >= kWantedSearches;
    if (enough || writerEnded) break;
  }
  ::close(stop[1]); // the writer stops at its next commit
  while (!writerEnded) { // the rest of its commits, up to its end
    drain();
    if (!writerEnded) {
      pollfd p{committed[0], POLLIN, 0};
      ::poll(&p, 1, -1);
    }
  }
  ::close(committed[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not writable, 3: lost entry, 4: pipe, 5: raised";
  EXPECT_EQ(failures, 0);
  // The reader saw the writer's work as it went, and the last commit at the end.
  EXPECT_GE(distinctCommits, std::min(kWantedCommitsSeen, done));
  EXPECT_EQ(FindAll(reader, GisExtent(-20, -20, 1100, 1100)).size(),
            std::size_t(std::count_if(lives.begin(), lives.end(), [&](const TLife& l) {
              return l.Born < done && done - 1 < l.Dies;
            })));
}

// A writer that keeps its change uncommitted holds a reader up for a bounded
// time only: the search then fails with a read error naming the file (not
// a damaged index), and answers from the commit once it is made.
TEST_F(GisRTreeTest, ReaderWaitsForAnUncommittedChangeOnlySoLong) {
  MakeIndex(50);
  TGIS_RTree writer(path_);
  TGIS_RTree reader(path_);
  ASSERT_FALSE(writer.IsReadOnly());
  ASSERT_TRUE(reader.IsReadOnly());
  EXPECT_EQ(FindAll(reader, Box(500, 500, 1, 1)), std::vector<int32_t>{});
  writer.Insert(Box(500, 500, 1, 1), 77);
  {
    TManualClock clock(1000); // the wait passes at once
    try {
      FindAll(reader, Box(500, 500, 1, 1));
      ADD_FAILURE() << "no error";
    } catch (const EGIS_Exception& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("0031"), std::string::npos) << text;
      EXPECT_NE(text.find(path_), std::string::npos) << text;
      EXPECT_EQ(text.find("RTIndex:"), std::string::npos) << text;
    }
  }
  {
    TManualClock clock(1000);
    try {
      TGIS_RTree late(path_);
      ADD_FAILURE() << "opened in the middle of a change";
    } catch (const EGIS_Exception& e) {
      EXPECT_NE(std::string(e.what()).find("0031"), std::string::npos) << e.what();
    }
  }
  writer.Commit(true);
  EXPECT_EQ(FindAll(reader, Box(500, 500, 1, 1)), std::vector<int32_t>{77});
  EXPECT_EQ(FindAll(reader, Box(0, 0, 100, 100)).size(), 50u);
}

// Commits that leave the header as it was (one entry replaced by another of
// the same extent) in quick succession, maybe within one tick of the file
// system's clock: the reader sees each of them.
TEST_F(GisRTreeTest, ReaderSeesCommitsThatLeaveTheHeaderAlone) {
  MakeIndex(30);
  TGIS_RTree writer(path_);
  TGIS_RTree reader(path_);
  ASSERT_TRUE(reader.IsReadOnly());
  const TGIS_Extent place = Box(5 % 10 * 10, 5 / 10 * 10, 5, 5);
  const Bytes header = [&] {
    Bytes b = ReadAll(path_);
    b.resize(512);
    return b;
  }();
  int32_t current = 5;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(FindAll(reader, place), std::vector<int32_t>{current});
    ASSERT_TRUE(writer.Delete(place, current));
    current = 100 + round;
    writer.Insert(place, current);
    writer.Commit(true);
    Bytes b = ReadAll(path_);
    b.resize(512);
    ASSERT_TRUE(b == header) << "the header changed";
  }
  EXPECT_EQ(FindAll(reader, place), std::vector<int32_t>{current});
}

// A reader that never ends its search (its shared hold of the change lock,
// a byte far beyond the pages) holds a writer up for a bounded time only:
// the change is refused with a write error before anything is written, and
// goes through once the reader lets go.
TEST_F(GisRTreeTest, WriterWaitsForAReaderOnlySoLong) {
  MakeIndex(20);
  const Bytes before = ReadAll(path_);
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lk {};
  lk.l_type = F_RDLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = INT64_MAX - 63;
  lk.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lk), 0);
  {
    // The refused change leaves the index committed, also once the writer
    // has closed it.
    TGIS_RTree refused(path_);
    ASSERT_FALSE(refused.IsReadOnly());
    TManualClock clock(1000);
    try {
      refused.Insert(Box(500, 500, 1, 1), 77);
      ADD_FAILURE() << "changed under a reader";
    } catch (const EGIS_Exception& e) {
      EXPECT_NE(std::string(e.what()).find("0032"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ReadAll(path_) == before);
    ::close(fd);
  }
  EXPECT_TRUE(ReadAll(path_) == before);
  TGIS_RTree writer(path_);
  ASSERT_FALSE(writer.IsReadOnly());
  writer.Insert(Box(500, 500, 1, 1), 77);
  EXPECT_EQ(I32(ReadAll(path_), MARKER), 0);
  writer.Commit(true);
  EXPECT_EQ(FindAll(writer, Box(500, 500, 1, 1)), std::vector<int32_t>{77});
  EXPECT_EQ(writer.EntryCount(), 21);
}

// Opening an index and closing it unchanged (searches only, a commit of
// nothing new, or a read-only opener) leaves the file alone: the same bytes
// and the same modification time.
TEST_F(GisRTreeTest, UnchangedIndexIsLeftAlone) {
  MakeIndex(300);
  const Bytes before = ReadAll(path_);
  // A modification time well in the past: any write would move it.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), old, 0), 0);
  const auto mtime = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(path_.c_str(), &st), 0);
    return st.st_mtim.tv_sec;
  };
  {
    TGIS_RTree tree(path_);
    ASSERT_FALSE(tree.IsReadOnly());
    EXPECT_EQ(FindAll(tree, GisExtent(0, 0, 20, 20)).size(), 8u);
    {
      TGIS_RTree reader(path_);
      ASSERT_TRUE(reader.IsReadOnly());
      EXPECT_EQ(FindAll(reader, GisExtent(0, 0, 20, 20)).size(), 8u);
    }
    tree.Commit(true); // as a layer closing without changes does
  }
  EXPECT_EQ(mtime(), 1000000000);
  EXPECT_EQ(ReadAll(path_), before);
  // A change still reaches the file.
  {
    TGIS_RTree tree(path_);
    tree.Insert(Box(1, 1, 1, 1), 301);
    tree.Commit(true);
  }
  EXPECT_NE(mtime(), 1000000000);
  EXPECT_EQ(I32(ReadAll(path_), 276), 301);
}

// The time stamp is the file's time for an index that was opened, the time of
// creation or rebuilding otherwise.
TEST_F(GisRTreeTest, TimeStamp) {
  SetNowSourceForTests([] { return 45000.25; });
  {
    TGIS_RTree created(path_);
    EXPECT_EQ(created.TimeStamp(), 45000.25);
    created.Insert(Box(0, 0, 1, 1), 1);
    created.Commit(true);
  }
  {
    TGIS_RTree opened(path_);
    EXPECT_EQ(opened.TimeStamp(), FileAge(path_));
    EXPECT_NE(opened.TimeStamp(), 45000.25);
    opened.Insert(Box(0, 0, 1, 1), 2); // left uncommitted
  }
  SetNowSourceForTests([] { return 45001.5; });
  TGIS_RTree rebuilt(path_);
  EXPECT_TRUE(rebuilt.IsEmpty());
  EXPECT_EQ(rebuilt.TimeStamp(), 45001.5);
  SetNowSourceForTests(nullptr);
}

TEST_F(GisRTreeTest, ClearStartsAnEmptyIndex) {
  MakeIndex(30);
  TGIS_RTree tree(path_);
  EXPECT_FALSE(tree.IsEmpty());
  tree.Clear();
  EXPECT_TRUE(tree.IsEmpty());
  EXPECT_EQ(ReadAll(path_).size(), 1024u);
  tree.Insert(Box(0, 0, 1, 1), 7);
  EXPECT_EQ(FindAll(tree, Box(0, 0, 1, 1)), std::vector<int32_t>{7});

  TGIS_RTree memory("");
  memory.Insert(Box(0, 0, 1, 1), 1);
  memory.Clear();
  EXPECT_TRUE(memory.IsEmpty());
  EXPECT_TRUE(memory.IsInMemory());
}

} // namespace

// Sample files under tests/data/rtree: an index of MakeIndex(60) as an
// earlier version wrote it, and two damaged copies found by fuzzing (a leaf
// holding 14 entries, more than a page keeps at rest; a header page count
// below the root, which made a split hand out the live root).
std::string RTreeSample(const std::string& name) {
  const char* data = std::getenv("SK_TEST_DATA");
  return std::string(data ? data : "tests/data") + "/rtree/" + name;
}

TEST_F(GisRTreeTest, IndexOfAnEarlierVersionStaysReadable) {
  WriteAll(path_, ReadAll(RTreeSample("good-60.rtx")));
  TGIS_RTree tree(path_);
  ASSERT_EQ(tree.EntryCount(), 60);
  std::map<int32_t, TGIS_Extent> model;
  for (int k = 1; k <= 60; ++k)
    model[k] = Box(k % 10 * 10, k / 10 * 10, 5, 5);
  for (int k = 61; k <= 400; ++k) {
    model[k] = Box(k % 37 * 3, k / 37 * 7, 2, 2);
    tree.Insert(model[k], k);
  }
  const TGIS_Extent windows[] = {GisExtent(0, 0, 30, 30), GisExtent(40, 10, 41, 60),
                                 GisExtent(-1e6, -1e6, 1e6, 1e6)};
  for (const TGIS_Extent& w : windows) {
    std::vector<int32_t> expected;
    for (const auto& [uid, e] : model)
      if (GisIsExtentIntersecting(e, w)) expected.push_back(uid);
    EXPECT_EQ(FindAll(tree, w), expected);
  }
}

TEST_F(GisRTreeTest, DamagedSamplesRaiseBeforeAnyPageIsWritten) {
  for (const char* name : {"leaf-count-14.rtx", "pages-below-root.rtx"}) {
    SCOPED_TRACE(name);
    const Bytes before = ReadAll(RTreeSample(name));
    ASSERT_EQ(before.size() % 512, 0u);
    WriteAll(path_, before);
    // A box inside the first child of the root: the insert goes to the
    // damaged leaf.
    const size_t first = PageAt(I32(before, ROOT)) + 8;
    const double x = (F64(before, first) + F64(before, first + 16)) / 2;
    const double y = (F64(before, first + 8) + F64(before, first + 24)) / 2;
    bool raised = false;
    try {
      TGIS_RTree tree(path_);
      tree.Insert(GisExtent(x, y, x, y), 1000);
    } catch (const EGIS_Exception& e) {
      raised = true;
      EXPECT_EQ(e.Message(), "RTIndex:" + path_);
    }
    EXPECT_TRUE(raised);
    const Bytes after = ReadAll(path_);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(I32(after, MARKER), 0) << "marked for rebuild";
    EXPECT_TRUE(std::equal(after.begin() + 512, after.end(), before.begin() + 512))
        << "no page written";
    TGIS_RTree rebuilt(path_);
    EXPECT_TRUE(rebuilt.IsEmpty());
  }
}

// A walk that asks of each page whether to leave it out, enter it or take
// everything below it: entering every page or taking the root's children
// whole gives every entry once; entering the pages that meet a window
// gives every entry that meets it (and only entries of pages that do); a
// page taken whole is asked nothing below it; leaving every page out gives
// only a root leaf's entries. A walk FindFirst began ends. File and memory
// indexes, one page and several levels.
TEST_F(GisRTreeTest, CollectEnteredTakesWhatEachPageAnswerAllows) {
  for (bool inMemory : {false, true})
    for (const int n : {5, 170, 2197}) {
      SCOPED_TRACE(std::string(inMemory ? "memory, " : "file, ") + IntToStr(n));
      std::remove(path_.c_str());
      std::mt19937 rng{uint32_t(n) + 11};
      std::uniform_int_distribution<int> coord(-1000, 1000), size(0, 8);
      std::vector<TGIS_RTreeEntry> entries;
      std::vector<int32_t> all;
      for (int k = 0; k < n; ++k) {
        entries.push_back({Box(coord(rng), coord(rng), size(rng), size(rng)), k + 1});
        all.push_back(k + 1);
      }
      TGIS_RTree tree(inMemory ? std::string() : path_);
      tree.InsertAll(entries);
      const auto collect = [&](const std::function<int(const TGIS_Extent&)>& enter) {
        std::vector<int32_t> out;
        tree.CollectEntered(enter, out);
        std::sort(out.begin(), out.end());
        return out;
      };
      int asked = 0;
      EXPECT_EQ(collect([&](const TGIS_Extent&) { return ++asked, 1; }), all);
      // Every page but the root is asked once (the first page is the header).
      EXPECT_EQ(asked, tree.PageCount() - 2);
      asked = 0;
      EXPECT_EQ(collect([&](const TGIS_Extent&) { return ++asked, 2; }), all);
      // Only the root's children are asked (none where the root is a leaf).
      EXPECT_LE(asked, TGIS_RTreePage::MaxAtRest);
      EXPECT_EQ(asked == 0, n <= TGIS_RTreePage::MaxAtRest);
      EXPECT_EQ(collect([](const TGIS_Extent&) { return 0; }),
                n <= TGIS_RTreePage::MaxAtRest ? all : std::vector<int32_t>{});
      for (int q = 0; q < 40; ++q) {
        const TGIS_Extent w = Box(coord(rng), coord(rng), size(rng) * 30, size(rng) * 30);
        const std::vector<int32_t> got =
            collect([&](const TGIS_Extent& e) { return GisIsExtentIntersecting(e, w) ? 1 : 0; });
        const std::vector<int32_t> meets = FindAll(tree, w);
        EXPECT_TRUE(std::includes(got.begin(), got.end(), meets.begin(), meets.end())) << q;
        // Pages that miss the window are left out.
        if (n > TGIS_RTreePage::MaxAtRest) EXPECT_LT(got.size(), std::size_t(n)) << q;
      }
      // A walk begun by FindFirst ends with the collection.
      ASSERT_GE(tree.FindFirst(Box(-1000, -1000, 2000, 2000), -1), 0);
      std::vector<int32_t> out;
      tree.CollectEntered([](const TGIS_Extent&) { return 1; }, out);
      EXPECT_EQ(tree.FindNext(), -1);
    }
}
