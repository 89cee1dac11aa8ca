// R-tree index: inserts one by one and a whole set packed at once
// (InsertAll), and window queries at 100k and 1M boxes, in random and in
// sorted insertion order, from memory and from a file, each
// beside a plain list scanned linearly and beside SQLite's R*Tree module in
// the same program. The ratios printed at the end: the linear scan's time
// per query over the index's (the goal is at least 50 at 1M boxes), and the
// index's over SQLite's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "bench/support/RatioReporter.h"
#include "gis/core/GisKernel.h"
#include "gis/core/GisRTree.h"

namespace {

// Decimal process id, so the temporary index files of two runs at once get different names.
std::string PidText() {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long>(getpid()));
  return std::string(buf, r.ptr);
}

// uid is the box's position k in the generated sequence, so a query's results can be matched to
// their boxes.
struct Item {
  TGIS_Extent extent;
  int32_t uid;
};

// Boxes of up to 0.1% of the side in a 1e6 x 1e6 world.
const std::vector<Item>& Boxes(int64_t n) {
  // A std::map never moves its elements, so the reference returned stays valid after other sizes
  // are added. With the fixed seed, the 100k set is the first 100k boxes of the 1M set.
  static std::map<int64_t, std::vector<Item>> cache;
  auto& v = cache[n];
  // An empty vector means this size is not generated yet. For n = 0 this test passes on every
  // call, but the loop then adds nothing.
  if (v.empty()) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> pos(0, 1e6), size(0, 1e3);
    v.reserve(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k) {
      double x = pos(rng), y = pos(rng);
      v.push_back({GisExtent(x, y, x + size(rng), y + size(rng)), static_cast<int32_t>(k)});
    }
  }
  return v;
}

// 256 squares with a side of 1e4. Their corners are drawn from [0, 1e6 - 1e4], so every window
// lies inside the world. Seed 7 gives every benchmark the same sequence of windows.
std::vector<TGIS_Extent> Windows() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0, 1e6 - 1e4);
  std::vector<TGIS_Extent> w;
  for (int k = 0; k < 256; ++k) {
    double x = pos(rng), y = pos(rng);
    w.push_back(GisExtent(x, y, x + 1e4, y + 1e4)); // 0.01% of the world
  }
  return w;
}

std::string TempIndex() {
  return "/tmp/bench_rtree_" + PidText() + ".rtx";
}

// Each iteration builds a fresh tree, so the time covers the whole build of all n boxes. With
// Iterations(1) at registration, that build runs once.
void BM_RTreeInsertMemory(benchmark::State& state) {
  GisKernelInit();
  const auto& boxes = Boxes(state.range(0));
  for (auto _ : state) {
    TGIS_RTree tree("");
    for (const Item& b : boxes)
      tree.Insert(b.extent, b.uid);
    benchmark::DoNotOptimize(tree.EntryCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The entry list is made before the timed loop, so only InsertAll itself is measured.
void BM_RTreeInsertAllMemory(benchmark::State& state) {
  GisKernelInit();
  const auto& boxes = Boxes(state.range(0));
  std::vector<TGIS_RTreeEntry> entries;
  for (const Item& b : boxes)
    entries.push_back({b.extent, b.uid});
  for (auto _ : state) {
    TGIS_RTree tree("");
    tree.InsertAll(entries);
    benchmark::DoNotOptimize(tree.EntryCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The file is removed before each build so every iteration starts from no index. Commit(true) is
// inside the loop, so writing the file is timed too.
void BM_RTreeInsertFile(benchmark::State& state) {
  GisKernelInit();
  const auto& boxes = Boxes(state.range(0));
  std::string path = TempIndex();
  for (auto _ : state) {
    std::remove(path.c_str());
    TGIS_RTree tree(path);
    for (const Item& b : boxes)
      tree.Insert(b.extent, b.uid);
    tree.Commit(true);
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// There is no reserve, so the vector's regrowth is part of the baseline's time.
void BM_LinearListInsert(benchmark::State& state) {
  const auto& boxes = Boxes(state.range(0));
  for (auto _ : state) {
    std::vector<Item> list;
    for (const Item& b : boxes)
      list.push_back(b);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same boxes sorted by their lower left corner: the order of a file
// written from a sorted table, the hardest for an index built one by one.
std::vector<Item> SortedOrder(const std::vector<Item>& boxes) {
  std::vector<Item> sorted = boxes;
  std::sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) {
    return std::pair(a.extent.XMin, a.extent.YMin) < std::pair(b.extent.XMin, b.extent.YMin);
  });
  return sorted;
}

// The unsorted case returns a copy of the cached boxes, in generation order.
std::vector<Item> InOrder(int64_t n, bool sorted) {
  return sorted ? SortedOrder(Boxes(n)) : Boxes(n);
}

// Built on first use for each (n, order) and kept for the whole run. The build is then outside
// every timed loop, and the repetitions of a pooled round share one tree.
TGIS_RTree& BuiltTree(int64_t n, bool sorted) {
  static std::map<std::pair<int64_t, bool>, std::unique_ptr<TGIS_RTree>> trees;
  auto& t = trees[{n, sorted}];
  if (!t) {
    t = std::make_unique<TGIS_RTree>("");
    for (const Item& b : InOrder(n, sorted))
      t->Insert(b.extent, b.uid);
  }
  return *t;
}

// An index file built once per run and order, reopened for the queries.
TGIS_RTree& FileTree(int64_t n, bool sorted) {
  static std::map<std::pair<int64_t, bool>, std::unique_ptr<TGIS_RTree>> trees;
  auto& t = trees[{n, sorted}];
  if (!t) {
    // The _s or _r suffix keeps the two orders apart. The size is not in the name, and only 1M is
    // registered for the file queries.
    const std::string path = "/tmp/bench_rtree_" + PidText() + (sorted ? "_s" : "_r") + ".rtx";
    std::remove(path.c_str());
    {
      TGIS_RTree build(path);
      for (const Item& b : InOrder(n, sorted))
        build.Insert(b.extent, b.uid);
      build.Commit(true);
    }
    t = std::make_unique<TGIS_RTree>(path);
    static std::vector<std::string> files;
    files.push_back(path);
    // One atexit handler is enough. It reads the static list, so files added later are removed as
    // well.
    if (files.size() == 1)
      std::atexit([] {
        for (const std::string& f : files)
          std::remove(f.c_str());
      });
  }
  return *t;
}

// Each iteration is one window query, taking the windows in turn modulo 256. FindNext returns -1
// once the window has no more hits. The found/query counter averages the hits per query. Every
// query benchmark uses the same windows, so this counter should agree between the index, SQLite
// and the linear scan.
void RunWindowQueries(benchmark::State& state, TGIS_RTree& tree) {
  auto windows = Windows();
  size_t k = 0, found = 0;
  for (auto _ : state) {
    const TGIS_Extent& w = windows[k++ % windows.size()];
    for (int32_t r = tree.FindFirst(w, -1); r != -1; r = tree.FindNext())
      ++found;
  }
  state.counters["found/query"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
}

// Window queries; the second argument 1 builds the tree from sorted input,
// 0 from random order.
void BM_RTreeWindowQuery(benchmark::State& state) {
  GisKernelInit();
  // A nonzero second argument selects the tree built from sorted input.
  RunWindowQueries(state, BuiltTree(state.range(0), state.range(1) != 0));
}

void BM_RTreeFileWindowQuery(benchmark::State& state) {
  GisKernelInit();
  RunWindowQueries(state, FileTree(state.range(0), state.range(1) != 0));
}

// SQLite's R*Tree module in an in-memory database, filled in the same order
// in one transaction.
sqlite3* SqliteTree(int64_t n, bool sorted) {
  static std::map<std::pair<int64_t, bool>, sqlite3*> dbs;
  sqlite3*& db = dbs[{n, sorted}];
  if (!db) {
    // Return codes are not checked here. The database stays open for the rest of the run.
    sqlite3_open(":memory:", &db);
    // The rtree columns are id, minx, maxx, miny, maxy. The binds below follow this order, not the
    // extent's XMin, YMin, XMax, YMax. BEGIN here and COMMIT below put all n inserts into one
    // transaction.
    sqlite3_exec(db, "CREATE VIRTUAL TABLE idx USING rtree(id, minx, maxx, miny, maxy);"
                     "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO idx VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (const Item& b : InOrder(n, sorted)) {
      sqlite3_bind_int(insert, 1, b.uid);
      sqlite3_bind_double(insert, 2, b.extent.XMin);
      sqlite3_bind_double(insert, 3, b.extent.XMax);
      sqlite3_bind_double(insert, 4, b.extent.YMin);
      sqlite3_bind_double(insert, 5, b.extent.YMax);
      sqlite3_step(insert);
      // A reset lets the one prepared statement be reused for the next row.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  }
  return db;
}

void BM_SqliteRTreeWindowQuery(benchmark::State& state) {
  sqlite3* db = SqliteTree(state.range(0), state.range(1) != 0);
  sqlite3_stmt* query = nullptr;
  // Prepared once, outside the timed loop. The WHERE clause is the usual overlap test: a box's max
  // on each axis is at least the window's min, and its min is at most the window's max.
  sqlite3_prepare_v2(db,
                     "SELECT id FROM idx WHERE maxx >= ? AND minx <= ? AND maxy >= ? AND miny <= ?",
                     -1, &query, nullptr);
  auto windows = Windows();
  size_t k = 0, found = 0;
  for (auto _ : state) {
    const TGIS_Extent& w = windows[k++ % windows.size()];
    sqlite3_bind_double(query, 1, w.XMin);
    sqlite3_bind_double(query, 2, w.XMax);
    sqlite3_bind_double(query, 3, w.YMin);
    sqlite3_bind_double(query, 4, w.YMax);
    // Stepping until no row remains counts every match, as the index loop does.
    while (sqlite3_step(query) == SQLITE_ROW)
      ++found;
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  state.counters["found/query"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
}

// Every box is tested against each window, so one query costs n intersection tests whatever the
// window.
void BM_LinearScanWindowQuery(benchmark::State& state) {
  const auto& boxes = Boxes(state.range(0));
  auto windows = Windows();
  size_t k = 0, found = 0;
  for (auto _ : state) {
    const TGIS_Extent& w = windows[k++ % windows.size()];
    for (const Item& b : boxes)
      if (GisIsExtentIntersecting(b.extent, w)) ++found;
  }
  state.counters["found/query"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
}

} // namespace

// Iterations(1) times a single build, since each one inserts up to 1M boxes.
BENCHMARK(BM_RTreeInsertMemory)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RTreeInsertAllMemory)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RTreeInsertFile)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// Here no iteration count is given, so the library chooses the number of repetitions.
BENCHMARK(BM_LinearListInsert)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeWindowQuery)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RTreeFileWindowQuery)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteRTreeWindowQuery)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearScanWindowQuery)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

namespace {
// Runs during static initialisation, before main. Each ratio is the first benchmark's time over
// the second's, and the names must match the registered name/argument strings. The && stops at the
// first call that returns false, so later ratios are then not added.
const bool ratios =
    AddBenchRatio("linear scan / index in memory, 1M random",
                  "BM_LinearScanWindowQuery/1000000", "BM_RTreeWindowQuery/1000000/0") &&
    AddBenchRatio("linear scan / index in memory, 1M sorted",
                  "BM_LinearScanWindowQuery/1000000", "BM_RTreeWindowQuery/1000000/1") &&
    AddBenchRatio("linear scan / index file, 1M random", "BM_LinearScanWindowQuery/1000000",
                  "BM_RTreeFileWindowQuery/1000000/0") &&
    AddBenchRatio("linear scan / index file, 1M sorted", "BM_LinearScanWindowQuery/1000000",
                  "BM_RTreeFileWindowQuery/1000000/1") &&
    AddBenchRatio("index in memory / SQLite R*Tree, 1M random", "BM_RTreeWindowQuery/1000000/0",
                  "BM_SqliteRTreeWindowQuery/1000000/0") &&
    AddBenchRatio("index in memory / SQLite R*Tree, 1M sorted", "BM_RTreeWindowQuery/1000000/1",
                  "BM_SqliteRTreeWindowQuery/1000000/1") &&
    AddBenchRatio("index file / SQLite R*Tree, 1M random", "BM_RTreeFileWindowQuery/1000000/0",
                  "BM_SqliteRTreeWindowQuery/1000000/0") &&
    AddBenchRatio("index file / SQLite R*Tree, 1M sorted", "BM_RTreeFileWindowQuery/1000000/1",
                  "BM_SqliteRTreeWindowQuery/1000000/1");
} // namespace
