// The topology engine beside GEOS's C API, on the same seeded data.
//
// Overlay: layer A is a jittered grid of 12-40-vertex stars (20% with a
// hole) at (5e5, 5e6); layer B the same shifted half a cell and rotated 7
// degrees; the pairs are the bounding-box overlaps, one list for both
// engines. Per pair: intersection and union; then the union of all of A.
// Relate: one prepared polygon (5,000 vertices, 20 holes) against candidates
// (60% points, 20% 10-vertex lines, 20% 8-vertex polygons) with "T", "**F"
// and "T*F**F***"; GEOS answers through prepared intersects / covers.
// By kind and size: prepared polygons of 100, 2,500 and 20,000 vertices (a
// star of the same radius, no holes), each against points, 10-vertex lines
// and 8-vertex polygons alone, with the same three patterns.
// Unions with damaged far members: grids of 32, 64 and 100 stars a side with
// one or two stars among them whose one vertex lies 3e12 or 1.9e15 away,
// and the same grids alone (a near list, no far member), beside GEOS's
// unary union; checked for GEOS's polygon count, its area near the stars
// and validity.
// Conversion to GEOS is not timed. Prints the ratios, the summed areas, the
// relate mismatches against GEOS's matrix (endpoint rule), the prepared
// vertex count before and after, and the peak resident memory.
//
// SK_TOPOLOGY_BENCH_SMOKE=1 shrinks the data (CI runs it so, untimed).
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "gis/vector/GisShapeArc.h"
#include "gis/vector/GisShapePoint.h"
#include "gis/vector/GisShapePolygon.h"
#include "gis/vector/GisTopology.h"

namespace {

using TRing = std::vector<TGIS_Point>;

// Only the first character is read, so "1" and "10" both select the small data, while unset or any
// other leading character keeps the full sizes.
bool Smoke() {
  const char* v = std::getenv("SK_TOPOLOGY_BENCH_SMOKE");
  return v != nullptr && v[0] == '1';
}

// Places n vertices at equal angle steps round c, each at its own random radius in [r0, r1), so
// the ring is star-shaped and never crosses itself. A negative step makes the ring run clockwise,
// which the callers use for shells, and counter-clockwise for holes. With n = 4 and clockwise set,
// the angles are 0, -90, -180 and -270 degrees. The first point is not repeated at the end. Each
// vertex takes one draw from rng, so the ring's size shifts every later draw from the same
// generator.
TRing StarRing(std::mt19937& rng, TGIS_Point c, int n, double r0, double r1, bool clockwise) {
  std::uniform_real_distribution<double> radius(r0, r1);
  TRing ring;
  for (int i = 0; i < n; ++i) {
    const double a = (clockwise ? -2 : 2) * 3.14159265358979 * i / n;
    const double r = radius(rng);
    ring.push_back({c.X + r * std::cos(a), c.Y + r * std::sin(a)});
  }
  return ring;
}

// One geometry held in both engines: Rings is the source, Build turns it into Shape and Geos, and
// Box is Shape's extent. Type picks the Build branch: a point uses Rings[0][0], an arc uses
// Rings[0], and anything else is a polygon whose first ring is the shell.
struct TItem {
  std::vector<TRing> Rings;
  TGIS_ShapeType Type;
  std::unique_ptr<TGIS_Shape> Shape;
  GEOSGeometry* Geos = nullptr;
  TGIS_Extent Box{};
};

// The shared overlay and relate data, built once by World(); Ctx is the one GEOS context that
// every GEOS call in the benchmarks uses. Pairs holds (index into A, index into B). VerticesBefore
// stays -1 until the first prepared relate records it.
struct TWorld {
  GEOSContextHandle_t Ctx = nullptr;
  std::vector<TItem> A, B;
  std::vector<std::pair<int, int>> Pairs;
  TItem Prepared;
  std::vector<TItem> Candidates;
  const GEOSPreparedGeometry* GeosPrepared = nullptr;
  int VerticesBefore = -1;
};

// Copies a ring into a new 2-D coordinate sequence. With close set, one extra coordinate is added
// and the modulo wraps it back to r[0]: a 3-point ring gives r0, r1, r2, r0. GEOS linear rings
// must be closed this way; lines pass false.
GEOSCoordSequence* Sequence(GEOSContextHandle_t ctx, const TRing& r, bool close) {
  const unsigned n = static_cast<unsigned>(r.size() + (close ? 1 : 0));
  GEOSCoordSequence* s = GEOSCoordSeq_create_r(ctx, n, 2);
  for (unsigned i = 0; i < n; ++i) {
    const TGIS_Point& p = r[i % r.size()];
    GEOSCoordSeq_setXY_r(ctx, s, i, p.X, p.Y);
  }
  return s;
}

// GEOS's create calls take ownership of the sequences and rings handed to them, so none of them
// are freed here. Box is set last because it needs the finished Shape.
void Build(GEOSContextHandle_t ctx, TItem& item) {
  switch (item.Type) {
  case gisShapeTypePoint: {
    item.Shape = std::make_unique<TGIS_ShapePoint>();
    item.Shape->AddPoint(item.Rings[0][0]);
    item.Geos = GEOSGeom_createPointFromXY_r(ctx, item.Rings[0][0].X, item.Rings[0][0].Y);
    break;
  }
  case gisShapeTypeArc: {
    item.Shape = std::make_unique<TGIS_ShapeArc>();
    item.Shape->AddPart();
    for (const TGIS_Point& p : item.Rings[0]) item.Shape->AddPoint(p);
    item.Geos = GEOSGeom_createLineString_r(ctx, Sequence(ctx, item.Rings[0], false));
    break;
  }
  default: {
    auto poly = std::make_unique<TGIS_ShapePolygon>();
    for (const TRing& r : item.Rings) {
      poly->AddPart();
      for (const TGIS_Point& p : r) poly->AddRingPoint(p);
    }
    item.Shape = std::move(poly);
    // Our polygon gets the open ring through AddRingPoint, while GEOS gets the closed copy from
    // Sequence.
    GEOSGeometry* shell = GEOSGeom_createLinearRing_r(ctx, Sequence(ctx, item.Rings[0], true));
    std::vector<GEOSGeometry*> holes;
    for (std::size_t i = 1; i < item.Rings.size(); ++i)
      holes.push_back(GEOSGeom_createLinearRing_r(ctx, Sequence(ctx, item.Rings[i], true)));
    item.Geos = GEOSGeom_createPolygon_r(ctx, shell, holes.data(),
                                         static_cast<unsigned>(holes.size()));
    break;
  }
  }
  item.Box = item.Shape->GetExtent();
}

// Builds an n x n grid of stars with cells 100 units apart and each centre jittered by up to 10 on
// each axis. The grid is first centred on the origin (centre = n * 50), rotated by angle about
// that point, then moved to (5e5 + centre, 5e6 + centre). Example: n = 100, i = j = 0, no shift,
// jitter or angle gives x = y = -5000, so the star sits at (5e5, 5e6). Shells have 12 to 40
// vertices with radii 45 to 70.
std::vector<TItem> Layer(GEOSContextHandle_t ctx, unsigned seed, int n, double shift,
                         double angle) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-10, 10);
  std::uniform_int_distribution<int> vertices(12, 40);
  std::uniform_real_distribution<double> chance(0, 1);
  const double centre = n * 50.0;
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<TItem> items;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Subtracting centre before the rotation below makes the grid turn about its own middle, not
      // about its corner.
      const double x = i * 100.0 + shift + jitter(rng) - centre;
      const double y = j * 100.0 + shift + jitter(rng) - centre;
      const TGIS_Point at{5e5 + centre + x * c - y * s, 5e6 + centre + x * s + y * c};
      TItem item;
      item.Type = gisShapeTypePolygon;
      item.Rings.push_back(StarRing(rng, at, vertices(rng), 45, 70, true));
      // The chance is drawn for every star, so a given seed yields the same stars and the same
      // holed 20%. Holes are 8-vertex, counter-clockwise, radius 8 to 15.
      if (chance(rng) < 0.2) item.Rings.push_back(StarRing(rng, at, 8, 8, 15, false));
      Build(ctx, item);
      items.push_back(std::move(item));
    }
  }
  return items;
}

// Sorts A's indices by the left edge of their boxes. For each box of B the scan stops at the first
// A box starting right of it, because every later box in that order starts further right. The
// pairs come out grouped by j, and within a j in order of A's left edge.
std::vector<std::pair<int, int>> OverlappingPairs(const std::vector<TItem>& a,
                                                  const std::vector<TItem>& b) {
  std::vector<int> order(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [&](int x, int y) {
    return a[static_cast<std::size_t>(x)].Box.XMin < a[static_cast<std::size_t>(y)].Box.XMin;
  });
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t j = 0; j < b.size(); ++j) {
    const TGIS_Extent& e = b[j].Box;
    for (int i : order) {
      const TGIS_Extent& f = a[static_cast<std::size_t>(i)].Box;
      if (f.XMin > e.XMax) break;
      if (GisIsExtentIntersecting(e, f)) pairs.emplace_back(i, static_cast<int>(j));
    }
  }
  return pairs;
}

// The lambda runs once, on the first call, under C++'s rule for static locals; the world is never
// freed. n = 100 gives 10,000 stars per layer; the smoke size 32 gives 1,024.
TWorld& World() {
  static TWorld* world = [] {
    auto* w = new TWorld;
    w->Ctx = GEOS_init_r();
    const int n = Smoke() ? 32 : 100;
    w->A = Layer(w->Ctx, 1, n, 0, 0);
    // Layer B differs by seed, a half-cell shift of 50 and a 7-degree turn, so its stars cut
    // across A's.
    w->B = Layer(w->Ctx, 2, n, 50, 7 * 3.14159265358979 / 180);
    w->Pairs = OverlappingPairs(w->A, w->B);
    // In smoke runs only the first 1,000 pairs are kept, in the order OverlappingPairs made them.
    if (Smoke() && w->Pairs.size() > 1000) w->Pairs.resize(1000);

    // The prepared polygon is a 5,000-vertex shell of radius 0.7 to 1.0 times n * 40 (2,800 to
    // 4,000 for n = 100). It has 20 counter-clockwise 12-vertex holes, evenly spaced on a circle
    // of 0.45 times the radius.
    std::mt19937 rng(3);
    const TGIS_Point centre{5e5 + n * 50.0, 5e6 + n * 50.0};
    const double radius = n * 40.0;
    w->Prepared.Type = gisShapeTypePolygon;
    w->Prepared.Rings.push_back(StarRing(rng, centre, 5000, 0.7 * radius, radius, true));
    for (int h = 0; h < 20; ++h) {
      const double a = 2 * 3.14159265358979 * h / 20;
      const TGIS_Point hc{centre.X + 0.45 * radius * std::cos(a),
                          centre.Y + 0.45 * radius * std::sin(a)};
      w->Prepared.Rings.push_back(StarRing(rng, hc, 12, 0.03 * radius, 0.06 * radius, false));
    }
    Build(w->Ctx, w->Prepared);
    // A GEOS prepared geometry refers to the geometry it was made from, so Prepared.Geos has to
    // live as long as GeosPrepared.
    w->GeosPrepared = GEOSPrepare_r(w->Ctx, w->Prepared.Geos);

    // Candidates fall in a square reaching 1.1 radius each way, so some lie outside the star's
    // outline. i % 10 picks the kind: 0 to 5 points, 6 and 7 lines, 8 and 9 polygons, which gives
    // 60/20/20.
    const int count = Smoke() ? 2000 : 1000000;
    std::uniform_real_distribution<double> pos(-1.1 * radius, 1.1 * radius), step(-20, 20);
    for (int i = 0; i < count; ++i) {
      TItem item;
      const TGIS_Point p{centre.X + pos(rng), centre.Y + pos(rng)};
      const int kind = i % 10;
      if (kind < 6) {
        item.Type = gisShapeTypePoint;
        item.Rings.push_back({p});
      } else if (kind < 8) {
        item.Type = gisShapeTypeArc;
        TRing line{p};
        // A random walk of nine steps, each up to 20 on each axis, from the start point gives the
        // 10-vertex line.
        for (int k = 1; k < 10; ++k) line.push_back({line.back().X + step(rng), line.back().Y + step(rng)});
        item.Rings.push_back(line);
      } else {
        item.Type = gisShapeTypePolygon;
        item.Rings.push_back(StarRing(rng, p, 8, 5, 25, true));
      }
      Build(w->Ctx, item);
      w->Candidates.push_back(std::move(item));
    }
    return w;
  }();
  return *world;
}

// ---- prepared relate by candidate kind and prepared size ------------------------------------

const int PreparedSizes[] = {100, 2500, 20000};
// The order matches Candidates[k] in TSizedSet and KindNames, and benchmark arguments index all
// three alike.
const TGIS_ShapeType CandidateKinds[] = {gisShapeTypePoint, gisShapeTypeArc,
                                         gisShapeTypePolygon};
const char* const KindNames[] = {"points", "10-vertex lines", "8-vertex polygons"};

/// One prepared polygon and its candidates, one list per kind.
struct TSizedSet {
  TItem Prepared;
  const GEOSPreparedGeometry* GeosPrepared = nullptr;
  std::vector<TItem> Candidates[3];
  /// Round outlines (16 vertices on a circle), for the preparations.
  std::vector<TItem> Round;
};

// Makes one candidate of the given kind at p, shaped as in World(): a 10-vertex random walk or an
// 8-vertex star of radius 5 to 25. Every draw comes from the caller's rng.
TItem Candidate(GEOSContextHandle_t ctx, std::mt19937& rng, TGIS_ShapeType kind, TGIS_Point p) {
  std::uniform_real_distribution<double> step(-20, 20);
  TItem item;
  item.Type = kind;
  if (kind == gisShapeTypePoint) {
    item.Rings.push_back({p});
  } else if (kind == gisShapeTypeArc) {
    TRing line{p};
    for (int k = 1; k < 10; ++k) line.push_back({line.back().X + step(rng), line.back().Y + step(rng)});
    item.Rings.push_back(line);
  } else {
    item.Rings.push_back(StarRing(rng, p, 8, 5, 25, true));
  }
  Build(ctx, item);
  return item;
}

// Builds all three sets on the first call and needs World() only for its GEOS context. Unlike
// World(), the centre and radius are fixed, so only the vertex count changes between sizes. Each
// size has its own seed (10, 11, 12), so its candidates differ from the other sizes'. sizeIndex
// selects entry 0, 1 or 2.
TSizedSet& SizedSet(int sizeIndex) {
  static TSizedSet* sets = [] {
    TWorld& w = World();
    auto* all = new TSizedSet[std::size(PreparedSizes)];
    const TGIS_Point centre{5e5 + 4000, 5e6 + 4000};
    const double radius = 3200;
    const int count = Smoke() ? 60 : 20000;
    for (std::size_t s = 0; s < std::size(PreparedSizes); ++s) {
      TSizedSet& set = all[s];
      std::mt19937 rng(10 + static_cast<unsigned>(s));
      set.Prepared.Type = gisShapeTypePolygon;
      set.Prepared.Rings.push_back(
          StarRing(rng, centre, PreparedSizes[s], 0.7 * radius, radius, true));
      Build(w.Ctx, set.Prepared);
      set.GeosPrepared = GEOSPrepare_r(w.Ctx, set.Prepared.Geos);
      std::uniform_real_distribution<double> pos(-1.1 * radius, 1.1 * radius);
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < count; ++i)
          set.Candidates[k].push_back(Candidate(w.Ctx, rng, CandidateKinds[k],
                                                {centre.X + pos(rng), centre.Y + pos(rng)}));
      // The radius bounds 20 and 20 put all 16 vertices on one circle of radius 20, which gives
      // the round outlines.
      for (int i = 0; i < std::min(count, 2000); ++i) {
        TItem item;
        item.Type = gisShapeTypePolygon;
        item.Rings.push_back(
            StarRing(rng, {centre.X + pos(rng), centre.Y + pos(rng)}, 16, 20, 20, true));
        Build(w.Ctx, item);
        set.Round.push_back(std::move(item));
      }
    }
    return all;
  }();
  return sets[sizeIndex];
}

// The short forms go to our Relate and the padded forms below go to GEOS; the same index is the
// same test. The candidate is the first geometry: "T" asks that the interiors meet, "**F" that the
// candidate's interior stays off the prepared polygon's exterior, and the third pattern adds the
// boundary.
const char* const Patterns[] = {"T", "**F", "T*F**F***"};
// GEOS wants all nine positions.
const char* const FullPatterns[] = {"T********", "**F******", "T*F**F***"};

// ---- overlay ---------------------------------------------------------------------------------

/// One pair per iteration, cycling through the pair list.
void OurPairs(benchmark::State& state, TGIS_TopologyOperation op) {
  TWorld& w = World();
  // One topology object serves every iteration.
  TGIS_Topology t;
  std::size_t k = 0;
  for (auto _ : state) {
    // k keeps counting across iterations, so a run longer than the list starts over at the first
    // pair.
    const auto& [i, j] = w.Pairs[k++ % w.Pairs.size()];
    auto r = t.Combine(w.A[static_cast<std::size_t>(i)].Shape.get(),
                       w.B[static_cast<std::size_t>(j)].Shape.get(), false, op);
    benchmark::DoNotOptimize(r);
  }
}

using TGeosOverlay = GEOSGeometry* (*)(GEOSContextHandle_t, const GEOSGeometry*,
                                       const GEOSGeometry*);

// The result is freed inside the timed loop, so GEOS's time includes releasing it.
void GeosPairs(benchmark::State& state, TGeosOverlay op) {
  TWorld& w = World();
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& [i, j] = w.Pairs[k++ % w.Pairs.size()];
    GEOSGeometry* r =
        op(w.Ctx, w.A[static_cast<std::size_t>(i)].Geos, w.B[static_cast<std::size_t>(j)].Geos);
    benchmark::DoNotOptimize(r);
    GEOSGeom_destroy_r(w.Ctx, r);
  }
}

// The same pairs, cycled the same way, for both engines.
void BM_OurIntersection(benchmark::State& state) {
  OurPairs(state, gisTopologyIntersection);
}
void BM_GeosIntersection(benchmark::State& state) {
  GeosPairs(state, GEOSIntersection_r);
}
void BM_OurUnion(benchmark::State& state) {
  OurPairs(state, gisTopologyUnion);
}
void BM_GeosUnion(benchmark::State& state) {
  GeosPairs(state, GEOSUnion_r);
}

// The shape list is made before timing, and each iteration starts from a fresh topology, so
// nothing carries over between iterations.
void BM_OurUnionShapes(benchmark::State& state) {
  TWorld& w = World();
  std::vector<TGIS_Shape*> list;
  for (TItem& item : w.A) list.push_back(item.Shape.get());
  for (auto _ : state) {
    TGIS_Topology t;
    auto r = t.UnionShapes(list);
    benchmark::DoNotOptimize(r);
  }
}

void BM_GeosUnaryUnion(benchmark::State& state) {
  TWorld& w = World();
  std::vector<GEOSGeometry*> clones;
  // The collection takes ownership of its members, so clones go in and each item keeps its own
  // Geos.
  for (TItem& item : w.A) clones.push_back(GEOSGeom_clone_r(w.Ctx, item.Geos));
  GEOSGeometry* all = GEOSGeom_createCollection_r(w.Ctx, GEOS_MULTIPOLYGON, clones.data(),
                                                  static_cast<unsigned>(clones.size()));
  for (auto _ : state) {
    GEOSGeometry* r = GEOSUnaryUnion_r(w.Ctx, all);
    benchmark::DoNotOptimize(r);
    GEOSGeom_destroy_r(w.Ctx, r);
  }
  GEOSGeom_destroy_r(w.Ctx, all);
}

// ---- union with damaged far members ---------------------------------------------------------

/// Stars of the layer's kind at the same place, a grid of side x side, and
/// one or two stars among them with one vertex damaged far away (east at
/// 2.98e12; at -120 degrees to (-9.5e14, -1.6e15)).
const int FarSides[] = {32, 64, 100};

// Smoke runs use a 10 x 10 grid for every index, though each index still gets its own list.
int FarSide(int index) {
  return Smoke() ? 10 : FarSides[index];
}

// Near is the union of the grid's boxes only; it is taken before the damaged members are added, so
// it covers the stars and not the far vertices.
struct TFarList {
  std::vector<TItem> Items;
  GEOSGeometry* Geos = nullptr; // the members as one collection
  TGIS_Extent Near = GisEmptyExtent();
};

// Lists are cached by (side index, damaged count) and never freed; list is a reference into the
// map, so the assignment below fills the cache entry. A fresh generator seeded 6 makes the damaged
// stars the same for every list. damaged = 0 adds none, 1 adds the first, 2 adds both.
TFarList& FarList(int sideIndex, int damaged) {
  static std::map<std::pair<int, int>, TFarList*> lists;
  TFarList*& list = lists[{sideIndex, damaged}];
  if (list != nullptr) return *list;
  TWorld& w = World();
  list = new TFarList;
  const int side = FarSide(sideIndex);
  list->Items = Layer(w.Ctx, 5, side, 0, 0);
  for (const TItem& item : list->Items) list->Near = GisExtentUnion(list->Near, item.Box);
  std::mt19937 rng(6);
  const TGIS_Point c{5e5 + side * 50.0, 5e6 + side * 50.0};
  const TGIS_Point to[] = {{2.98e12, c.Y}, {-9.5e14, -1.6e15}};
  // Vertex 0 of a clockwise 12-vertex star lies at angle 0 (east), and vertex 4 at -2 * pi * 4 /
  // 12, which is -120 degrees.
  const int vertex[] = {0, 4};
  for (int k = 0; k < damaged; ++k) {
    TItem item;
    item.Type = gisShapeTypePolygon;
    TRing ring = StarRing(rng, {c.X + 40 * k, c.Y + 30 * k}, 12, 90, 160, true);
    // Example: with damaged = 2, the second star (centre moved 40 right and 30 up) has vertex 4
    // replaced by (-9.5e14, -1.6e15).
    ring[static_cast<std::size_t>(vertex[k])] = to[k];
    item.Rings.push_back(ring);
    Build(w.Ctx, item);
    list->Items.push_back(std::move(item));
  }
  std::vector<GEOSGeometry*> clones;
  for (TItem& item : list->Items) clones.push_back(GEOSGeom_clone_r(w.Ctx, item.Geos));
  list->Geos = GEOSGeom_createCollection_r(w.Ctx, GEOS_MULTIPOLYGON, clones.data(),
                                           static_cast<unsigned>(clones.size()));
  return *list;
}

// The items keep their shapes; the union is a new shape owned by the caller, and FarMismatches
// also copes with a null result.
std::unique_ptr<TGIS_Shape> OurFarUnion(TFarList& list) {
  std::vector<TGIS_Shape*> shapes;
  for (TItem& item : list.Items) shapes.push_back(item.Shape.get());
  TGIS_Topology t;
  return t.UnionShapes(shapes);
}

/// Arguments: the grid side's index and the number of damaged members.
void BM_OurFarUnion(benchmark::State& state) {
  // The list is fetched before the loop, so building it is not timed.
  TFarList& list = FarList(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    auto r = OurFarUnion(list);
    benchmark::DoNotOptimize(r);
  }
}

void BM_GeosFarUnion(benchmark::State& state) {
  TWorld& w = World();
  TFarList& list = FarList(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    GEOSGeometry* r = GEOSUnaryUnion_r(w.Ctx, list.Geos);
    benchmark::DoNotOptimize(r);
    GEOSGeom_destroy_r(w.Ctx, r);
  }
}

// ---- relate ----------------------------------------------------------------------------------

void BM_OurPreparedRelate(benchmark::State& state) {
  // The untimed "T" call does the preparation, so the loop times relates alone. VerticesBefore is
  // taken only if still unset, and PrintChecks later compares it with the count after all its
  // relates.
  TWorld& w = World();
  TGIS_Topology t;
  t.SetPreparedShape(w.Prepared.Shape.get());
  t.Relate(w.Candidates[0].Shape.get(), w.Prepared.Shape.get(), "T");
  if (w.VerticesBefore < 0) w.VerticesBefore = t.PreparedVertexCount();
  std::size_t k = 0;
  for (auto _ : state) {
    TItem& c = w.Candidates[k % w.Candidates.size()];
    // Candidate and pattern advance together; since kinds repeat every 10 candidates and patterns
    // every 3, each kind meets each pattern.
    benchmark::DoNotOptimize(t.Relate(c.Shape.get(), w.Prepared.Shape.get(), Patterns[k % 3]));
    ++k;
  }
}

void BM_GeosPreparedRelate(benchmark::State& state) {
  TWorld& w = World();
  std::size_t k = 0;
  for (auto _ : state) {
    TItem& c = w.Candidates[k % w.Candidates.size()];
    // "T" is answered by prepared intersects; "**F" and the full pattern are both answered by
    // prepared covers.
    const char r = k % 3 == 0 ? GEOSPreparedIntersects_r(w.Ctx, w.GeosPrepared, c.Geos)
                              : GEOSPreparedCovers_r(w.Ctx, w.GeosPrepared, c.Geos);
    benchmark::DoNotOptimize(r);
    ++k;
  }
}

/// Arguments: the candidate kind's index and the prepared size's index.
void BM_OurRelateByKind(benchmark::State& state) {
  // range(0) is the candidate kind and range(1) the size, the order main's labels use.
  TSizedSet& set = SizedSet(static_cast<int>(state.range(1)));
  const std::vector<TItem>& list = set.Candidates[state.range(0)];
  TGIS_Topology t;
  t.SetPreparedShape(set.Prepared.Shape.get());
  // The untimed first call does the preparation, as in BM_OurPreparedRelate.
  t.Relate(list[0].Shape.get(), set.Prepared.Shape.get(), "T");
  std::size_t k = 0;
  for (auto _ : state) {
    const TItem& c = list[k % list.size()];
    benchmark::DoNotOptimize(t.Relate(c.Shape.get(), set.Prepared.Shape.get(), Patterns[k % 3]));
    ++k;
  }
}

void BM_GeosRelateByKind(benchmark::State& state) {
  TWorld& w = World();
  TSizedSet& set = SizedSet(static_cast<int>(state.range(1)));
  const std::vector<TItem>& list = set.Candidates[state.range(0)];
  std::size_t k = 0;
  for (auto _ : state) {
    const TItem& c = list[k % list.size()];
    const char r = k % 3 == 0 ? GEOSPreparedIntersects_r(w.Ctx, set.GeosPrepared, c.Geos)
                              : GEOSPreparedCovers_r(w.Ctx, set.GeosPrepared, c.Geos);
    benchmark::DoNotOptimize(r);
    ++k;
  }
}

/// Preparation alone: the prepared polygon's contour with its point-test
/// raster, beside GEOSPrepare (and its release). Argument: the prepared
/// size's index.
void BM_OurPrepare(benchmark::State& state) {
  // One relate is run first so that SnapRadius holds the tolerance the relate chose; the loop then
  // times only the contour's construction at that tolerance.
  TSizedSet& set = SizedSet(static_cast<int>(state.range(0)));
  TGIS_Topology t;
  // The tolerance the relate works at for this shape.
  t.SetPreparedShape(set.Prepared.Shape.get());
  t.Relate(set.Candidates[0][0].Shape.get(), set.Prepared.Shape.get(), "T");
  const double snap = t.SnapRadius();
  for (auto _ : state)
    benchmark::DoNotOptimize(T_Contour::CreateFromPolygon(*set.Prepared.Shape, snap, true));
}

void BM_GeosPrepare(benchmark::State& state) {
  TWorld& w = World();
  TSizedSet& set = SizedSet(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // GEOS builds its indexes at the first predicate call, so this times only the light part of
    // its preparation.
    const GEOSPreparedGeometry* p = GEOSPrepare_r(w.Ctx, set.Prepared.Geos);
    benchmark::DoNotOptimize(p);
    GEOSPreparedGeom_destroy_r(w.Ctx, p);
  }
}

/// A shape prepared afresh for every n candidates (as a spatial query
/// does): one iteration is the preparation and the n calls, candidates of
/// the three kinds in turn. With n = 1 this is preparation with the first
/// call that needs it: GEOSPrepare builds its indexes only then, and so do
/// we, so this is where the two preparations do the same work. Arguments:
/// the prepared size's index, n.
constexpr int CandidatesPerPreparation = 100;

// SetPreparedShape in each iteration starts the preparation over. Kind and pattern share k % 3, so
// points always get "T", lines "**F" and polygons the full pattern; k / 3 moves along each list. k
// carries on across iterations.
void BM_OurPrepareAndRelate(benchmark::State& state) {
  TSizedSet& set = SizedSet(static_cast<int>(state.range(0)));
  TGIS_Topology t;
  std::size_t k = 0;
  for (auto _ : state) {
    t.SetPreparedShape(set.Prepared.Shape.get());
    for (std::int64_t i = 0; i < state.range(1); ++i, ++k) {
      const std::vector<TItem>& list = set.Candidates[k % 3];
      const TItem& c = list[(k / 3) % list.size()];
      benchmark::DoNotOptimize(t.Relate(c.Shape.get(), set.Prepared.Shape.get(), Patterns[k % 3]));
    }
  }
}

// Prepare, range(1) predicate calls and release are all timed; as in the pattern mapping, points
// get intersects and lines and polygons get covers.
void BM_GeosPrepareAndRelate(benchmark::State& state) {
  TWorld& w = World();
  TSizedSet& set = SizedSet(static_cast<int>(state.range(0)));
  std::size_t k = 0;
  for (auto _ : state) {
    const GEOSPreparedGeometry* p = GEOSPrepare_r(w.Ctx, set.Prepared.Geos);
    for (std::int64_t i = 0; i < state.range(1); ++i, ++k) {
      const std::vector<TItem>& list = set.Candidates[k % 3];
      const TItem& c = list[(k / 3) % list.size()];
      const char r = k % 3 == 0 ? GEOSPreparedIntersects_r(w.Ctx, p, c.Geos)
                                : GEOSPreparedCovers_r(w.Ctx, p, c.Geos);
      benchmark::DoNotOptimize(r);
    }
    GEOSPreparedGeom_destroy_r(w.Ctx, p);
  }
}

/// A shape prepared afresh for every 100 candidates of one kind: points, or
/// round outlines. Arguments: the prepared size's index, the kind (0
/// points, 1 round outlines).
const std::vector<TItem>& OneKind(TSizedSet& set, std::int64_t kind) {
  // Any kind other than 0 picks the round outlines.
  return kind == 0 ? set.Candidates[0] : set.Round;
}

// One kind only, with patterns cycling by k % 3 over it.
void BM_OurPrepareForKind(benchmark::State& state) {
  TSizedSet& set = SizedSet(static_cast<int>(state.range(0)));
  const std::vector<TItem>& list = OneKind(set, state.range(1));
  TGIS_Topology t;
  std::size_t k = 0;
  for (auto _ : state) {
    t.SetPreparedShape(set.Prepared.Shape.get());
    for (int i = 0; i < CandidatesPerPreparation; ++i, ++k)
      benchmark::DoNotOptimize(t.Relate(list[k % list.size()].Shape.get(),
                                        set.Prepared.Shape.get(), Patterns[k % 3]));
  }
}

void BM_GeosPrepareForKind(benchmark::State& state) {
  TWorld& w = World();
  TSizedSet& set = SizedSet(static_cast<int>(state.range(0)));
  const std::vector<TItem>& list = OneKind(set, state.range(1));
  std::size_t k = 0;
  for (auto _ : state) {
    const GEOSPreparedGeometry* p = GEOSPrepare_r(w.Ctx, set.Prepared.Geos);
    for (int i = 0; i < CandidatesPerPreparation; ++i, ++k) {
      const GEOSGeometry* c = list[k % list.size()].Geos;
      const char r = k % 3 == 0 ? GEOSPreparedIntersects_r(w.Ctx, p, c)
                                : GEOSPreparedCovers_r(w.Ctx, p, c);
      benchmark::DoNotOptimize(r);
    }
    GEOSPreparedGeom_destroy_r(w.Ctx, p);
  }
}

BENCHMARK(BM_OurIntersection);
BENCHMARK(BM_GeosIntersection);
BENCHMARK(BM_OurUnion);
BENCHMARK(BM_GeosUnion);
// Iterations(1) adds "/iterations:1" to the benchmark's name, and main's ratio rows include it.
BENCHMARK(BM_OurUnionShapes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosUnaryUnion)->Iterations(1)->Unit(benchmark::kMillisecond);
// Nine runs: side index 0 to 2 by damaged count 0 to 2, named "/side/damaged/iterations:1".
BENCHMARK(BM_OurFarUnion)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosFarUnion)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurPreparedRelate);
BENCHMARK(BM_GeosPreparedRelate);
BENCHMARK(BM_OurRelateByKind)->ArgsProduct({{0, 1, 2}, {0, 1, 2}});
BENCHMARK(BM_GeosRelateByKind)->ArgsProduct({{0, 1, 2}, {0, 1, 2}});
BENCHMARK(BM_OurPrepare)->DenseRange(0, 2);
BENCHMARK(BM_GeosPrepare)->DenseRange(0, 2);
// The second argument is 1 (preparation and the first call) or 100 candidates per preparation.
BENCHMARK(BM_OurPrepareAndRelate)->ArgsProduct({{0, 1, 2}, {1, CandidatesPerPreparation}});
BENCHMARK(BM_GeosPrepareAndRelate)->ArgsProduct({{0, 1, 2}, {1, CandidatesPerPreparation}});
BENCHMARK(BM_OurPrepareForKind)->ArgsProduct({{0, 1, 2}, {0, 1}});
BENCHMARK(BM_GeosPrepareForKind)->ArgsProduct({{0, 1, 2}, {0, 1}});

// ---- checks printed after the runs -----------------------------------------------------------

double OurArea(const TGIS_Shape* s) {
  // Fans each part into triangles from its first point and sums their cross products; the sign is
  // negated so clockwise shells count as positive and counter-clockwise holes subtract. Example:
  // the clockwise square (0,0), (0,1), (1,1), (1,0) gives 0.5 + 0.5 = 1. A repeated closing point
  // adds a triangle of zero area. A null shape counts as 0.
  if (s == nullptr) return 0;
  double sum = 0;
  for (int part = 0; part < s->GetNumParts(); ++part) {
    const int n = s->GetPartSize(part);
    const TGIS_Point o = s->GetPoint(part, 0);
    for (int i = 1; i + 1 < n; ++i) {
      const TGIS_Point p = s->GetPoint(part, i), q = s->GetPoint(part, i + 1);
      sum -= ((p.X - o.X) * (q.Y - o.Y) - (p.Y - o.Y) * (q.X - o.X)) / 2;
    }
  }
  return sum;
}

/// The by-kind candidates against GEOS's matrix; prints and returns the
/// mismatch count.
int SizedMismatches() {
  // For each size, a freshly prepared topology checks the first 2,000 candidates of each kind (60
  // in smoke) against GEOS's full matrix. Only the first 10 mismatches are printed, but all of
  // them are counted.
  TWorld& w = World();
  int mismatches = 0, checked = 0;
  const std::size_t perKind = Smoke() ? 60 : 2000;
  for (std::size_t s = 0; s < std::size(PreparedSizes); ++s) {
    TSizedSet& set = SizedSet(static_cast<int>(s));
    TGIS_Topology prepared;
    prepared.SetPreparedShape(set.Prepared.Shape.get());
    for (int kind = 0; kind < 3; ++kind) {
      const std::vector<TItem>& list = set.Candidates[kind];
      for (std::size_t k = 0; k < std::min(perKind, list.size()); ++k, ++checked) {
        // The candidate comes first and the prepared polygon second, the same order Relate takes.
        char* matrix = GEOSRelateBoundaryNodeRule_r(w.Ctx, list[k].Geos, set.Prepared.Geos,
                                                    GEOSRELATE_BNR_ENDPOINT);
        for (int pi = 0; pi < 3; ++pi) {
          const bool geos = GEOSRelatePatternMatch_r(w.Ctx, matrix, FullPatterns[pi]) == 1;
          const bool our = prepared.Relate(list[k].Shape.get(), set.Prepared.Shape.get(),
                                           Patterns[pi]);
          if (geos == our) continue;
          if (mismatches++ < 10)
            std::fputs(Format("  mismatch: %d vertices, %s, candidate %d pattern %s GEOS %s "
                              "ours %d\n",
                              {PreparedSizes[s], KindNames[kind], static_cast<int>(k),
                               Patterns[pi], matrix, our ? 1 : 0})
                           .c_str(),
                       stdout);
        }
        // The matrix string belongs to GEOS and is released through the same context.
        GEOSFree_r(w.Ctx, matrix);
      }
    }
  }
  std::fputs(Format("relate mismatches by kind and size (%d candidates x 3 patterns): %d\n",
                    {checked, mismatches})
                 .c_str(),
             stdout);
  return mismatches;
}

/// Our polygon as GEOS's: a polygon starts at each clockwise ring, the
/// counter-clockwise rings after it are its holes.
GEOSGeometry* ToGeos(GEOSContextHandle_t ctx, const TGIS_Shape& s) {
  // Drops a repeated closing point, then takes twice the signed area by a fan from ring[0]; a
  // negative value means clockwise. Each clockwise ring, and the first ring whatever its turn,
  // opens a new polygon, and every other ring becomes a hole of the last one opened. Example:
  // rings clockwise, counter-clockwise, clockwise give two polygons, the first with one hole. The
  // result is a multipolygon even for one polygon.
  std::vector<std::vector<TRing>> polygons;
  for (int part = 0; part < s.GetNumParts(); ++part) {
    TRing ring;
    for (int i = 0; i < s.GetPartSize(part); ++i) ring.push_back(s.GetPoint(part, i));
    if (ring.size() > 1 && GisIsSamePoint(ring.front(), ring.back())) ring.pop_back();
    double twice = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const TGIS_Point& p = ring[i];
      const TGIS_Point& q = ring[(i + 1) % ring.size()];
      twice += (p.X - ring[0].X) * (q.Y - ring[0].Y) - (q.X - ring[0].X) * (p.Y - ring[0].Y);
    }
    if (twice < 0 || polygons.empty()) polygons.push_back({});
    polygons.back().push_back(ring);
  }
  std::vector<GEOSGeometry*> parts;
  for (const std::vector<TRing>& poly : polygons) {
    GEOSGeometry* shell = GEOSGeom_createLinearRing_r(ctx, Sequence(ctx, poly[0], true));
    std::vector<GEOSGeometry*> holes;
    for (std::size_t i = 1; i < poly.size(); ++i)
      holes.push_back(GEOSGeom_createLinearRing_r(ctx, Sequence(ctx, poly[i], true)));
    parts.push_back(GEOSGeom_createPolygon_r(ctx, shell, holes.data(),
                                            static_cast<unsigned>(holes.size())));
  }
  return GEOSGeom_createCollection_r(ctx, GEOS_MULTIPOLYGON, parts.data(),
                                     static_cast<unsigned>(parts.size()));
}

/// The unions with damaged far members against GEOS's: the same number of
/// polygons, the same area within 20 m of the stars (the symmetric
/// difference there at most a millionth of it), a valid result. Prints and
/// returns the lists that differ.
int FarMismatches() {
  // Checks every side index (only the first in smoke) with 0, 1 and 2 damaged members. The window
  // is Near grown by 20 on each side, so the comparison ignores the far vertices.
  TWorld& w = World();
  int bad = 0;
  for (int sideIndex = 0; sideIndex < (Smoke() ? 1 : 3); ++sideIndex)
    for (int damaged = 0; damaged <= 2; ++damaged) {
      TFarList& list = FarList(sideIndex, damaged);
      auto ours = OurFarUnion(list);
      GEOSGeometry* geos = GEOSUnaryUnion_r(w.Ctx, list.Geos);
      GEOSGeometry* mine = ours != nullptr ? ToGeos(w.Ctx, *ours) : nullptr;
      const TGIS_Extent& e = list.Near;
      const TRing box{{e.XMin - 20, e.YMin - 20}, {e.XMin - 20, e.YMax + 20},
                      {e.XMax + 20, e.YMax + 20}, {e.XMax + 20, e.YMin - 20}};
      GEOSGeometry* window = GEOSGeom_createPolygon_r(
          w.Ctx, GEOSGeom_createLinearRing_r(w.Ctx, Sequence(w.Ctx, box, true)), nullptr, 0);
      // apart stays -1 and ourParts -1 when our union is null, so that list fails the check.
      double apart = -1, near = 0;
      int ourParts = -1;
      const int theirParts = GEOSGetNumGeometries_r(w.Ctx, geos);
      const bool valid = mine != nullptr && GEOSisValid_r(w.Ctx, mine) == 1;
      if (mine != nullptr) {
        ourParts = GEOSGetNumGeometries_r(w.Ctx, mine);
        GEOSGeometry* a = GEOSIntersection_r(w.Ctx, mine, window);
        GEOSGeometry* b = GEOSIntersection_r(w.Ctx, geos, window);
        GEOSGeometry* x = GEOSSymDifference_r(w.Ctx, a, b);
        GEOSArea_r(w.Ctx, x, &apart);
        GEOSArea_r(w.Ctx, b, &near);
        for (GEOSGeometry* g : {a, b, x}) GEOSGeom_destroy_r(w.Ctx, g);
        GEOSGeom_destroy_r(w.Ctx, mine);
      }
      GEOSGeom_destroy_r(w.Ctx, window);
      GEOSGeom_destroy_r(w.Ctx, geos);
      // Example: with 1e7 of area near the stars, the two results may differ there by at most 10.
      const bool ok = valid && ourParts == theirParts && apart >= 0 && apart <= 1e-6 * near;
      if (!ok) ++bad;
      std::fputs(Format("far union, %d stars + %d damaged: polygons ours %d, GEOS %d; area near "
                        "the stars %.3f, apart from GEOS's %.3e; %s%s\n",
                        {FarSide(sideIndex) * FarSide(sideIndex), damaged, ourParts, theirParts,
                         near, apart, valid ? "valid" : "NOT valid", ok ? "" : " MISMATCH"})
                     .c_str(),
                 stdout);
    }
  return bad;
}

/// Prints the checks; false when the engines disagree.
bool PrintChecks() {
  // Runs after every benchmark and outside the timing, so it builds World() itself if the
  // benchmarks it relies on were filtered out.
  TWorld& w = World();
  TGIS_Topology t;
  double ours = 0, theirs = 0;
  for (const auto& [i, j] : w.Pairs) {
    auto r = t.Combine(w.A[static_cast<std::size_t>(i)].Shape.get(),
                       w.B[static_cast<std::size_t>(j)].Shape.get(), false, gisTopologyIntersection);
    ours += OurArea(r.get());
    GEOSGeometry* g = GEOSIntersection_r(w.Ctx, w.A[static_cast<std::size_t>(i)].Geos,
                                         w.B[static_cast<std::size_t>(j)].Geos);
    double a = 0;
    GEOSArea_r(w.Ctx, g, &a);
    theirs += a;
    GEOSGeom_destroy_r(w.Ctx, g);
  }
  // The max with 1e-300 keeps the ratio finite when GEOS's summed area is 0.
  std::fputs(Format("pairs: %d; summed intersection areas: ours %.6f, GEOS %.6f, relative "
                    "difference %.3e\n",
                    {static_cast<int>(w.Pairs.size()), ours, theirs,
                     std::fabs(ours - theirs) / std::max(theirs, 1e-300)})
                 .c_str(),
             stdout);

  TGIS_Topology prepared;
  prepared.SetPreparedShape(w.Prepared.Shape.get());
  int mismatches = 0, listed = 0;
  // Only the first 200,000 candidates are checked (2,000 in smoke), each with all three patterns.
  const std::size_t checked = std::min<std::size_t>(w.Candidates.size(), Smoke() ? 2000 : 200000);
  for (std::size_t k = 0; k < checked; ++k) {
    TItem& c = w.Candidates[k];
    char* matrix = GEOSRelateBoundaryNodeRule_r(w.Ctx, c.Geos, w.Prepared.Geos,
                                                GEOSRELATE_BNR_ENDPOINT);
    for (int pi = 0; pi < 3; ++pi) {
      const char* p = Patterns[pi];
      const bool geos = GEOSRelatePatternMatch_r(w.Ctx, matrix, FullPatterns[pi]) == 1;
      const bool our = prepared.Relate(c.Shape.get(), w.Prepared.Shape.get(), p);
      // Sets the count before the check's relates only if BM_OurPreparedRelate did not run.
      if (w.VerticesBefore < 0) w.VerticesBefore = prepared.PreparedVertexCount();
      if (geos != our) {
        ++mismatches;
        if (listed++ < 10)
          std::fputs(Format("  mismatch: candidate %d pattern %s GEOS %s ours %d\n",
                            {static_cast<int>(k), p, matrix, our ? 1 : 0})
                         .c_str(),
                     stdout);
      }
    }
    GEOSFree_r(w.Ctx, matrix);
  }
  std::fputs(Format("relate mismatches against GEOS (%d candidates x 3 patterns): %d\n",
                    {static_cast<int>(checked), mismatches})
                 .c_str(),
             stdout);
  const int sizedMismatches = SizedMismatches();
  mismatches += sizedMismatches;
  mismatches += FarMismatches();
  std::fputs(Format("prepared vertex count: before %d, after %d\n",
                    {w.VerticesBefore, prepared.PreparedVertexCount()})
                 .c_str(),
             stdout);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is read as kilobytes and divided by 1024 to give megabytes.
  std::fputs(Format("peak resident memory: %d MB\n", {static_cast<int>(usage.ru_maxrss / 1024)})
                 .c_str(),
             stdout);
  // Passing needs no relate or far-union mismatch, summed areas within a relative 1e-9, and a
  // prepared vertex count that the relates left unchanged.
  return mismatches == 0 && std::fabs(ours - theirs) <= 1e-9 * theirs &&
         w.VerticesBefore == prepared.PreparedVertexCount();
}

} // namespace

// Initialize strips the benchmark flags from argv. Each row pairs a label with our benchmark's
// full name and GEOS's, and the reporter prints their ratio as ours / GEOS.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<TBenchRatio> rows{{"pair intersection", "BM_OurIntersection", "BM_GeosIntersection"},
                           {"pair union", "BM_OurUnion", "BM_GeosUnion"},
                           {"union of layer A", "BM_OurUnionShapes/iterations:1",
                            "BM_GeosUnaryUnion/iterations:1"},
                           {"prepared relate", "BM_OurPreparedRelate", "BM_GeosPreparedRelate"}};
  for (int side = 0; side < 3; ++side)
    for (int damaged = 0; damaged <= 2; ++damaged) {
      // Side then damaged, the order of BM_OurFarUnion's ArgsProduct.
      const std::string args = Format("/%d/%d/iterations:1", {side, damaged});
      const int stars = FarSide(side) * FarSide(side);
      rows.push_back({damaged == 0
                          ? Format("union of %d stars, no far member", {stars})
                          : Format("union of %d stars with %d damaged far member%s",
                                   {stars, damaged, damaged > 1 ? "s" : ""}),
                      "BM_OurFarUnion" + args, "BM_GeosFarUnion" + args});
    }
  for (int kind = 0; kind < 3; ++kind)
    for (int size = 0; size < 3; ++size) {
      // Kind then size, matching range(0) and range(1) of the relate-by-kind benchmarks.
      const std::string args = Format("/%d/%d", {kind, size});
      rows.push_back({Format("prepared relate, %s, %d vertices", {KindNames[kind], PreparedSizes[size]}),
                      "BM_OurRelateByKind" + args, "BM_GeosRelateByKind" + args});
    }
  for (int size = 0; size < 3; ++size) {
    const std::string arg = Format("/%d", {size});
    rows.push_back({Format("preparation alone (GEOS defers its work to the first call), %d vertices",
                           {PreparedSizes[size]}),
                    "BM_OurPrepare" + arg, "BM_GeosPrepare" + arg});
    // "/1" selects the first-call runs and "/100" the runs with 100 candidates per preparation.
    const std::string first = arg + "/1", many = arg + Format("/%d", {CandidatesPerPreparation});
    rows.push_back({Format("preparation + first candidate, %d vertices", {PreparedSizes[size]}),
                    "BM_OurPrepareAndRelate" + first, "BM_GeosPrepareAndRelate" + first});
    rows.push_back({Format("preparation + %d candidates, %d vertices",
                           {CandidatesPerPreparation, PreparedSizes[size]}),
                    "BM_OurPrepareAndRelate" + many, "BM_GeosPrepareAndRelate" + many});
  }
  const char* const oneKind[] = {"point", "round-outline"};
  for (int kind = 0; kind < 2; ++kind)
    for (int size = 0; size < 3; ++size) {
      // Size then kind here, the reverse of the relate-by-kind rows, as the prepare-for-kind
      // benchmarks read them.
      const std::string args = Format("/%d/%d", {size, kind});
      rows.push_back({Format("preparation + %d %s candidates, %d vertices",
                             {CandidatesPerPreparation, oneKind[kind], PreparedSizes[size]}),
                      "BM_OurPrepareForKind" + args, "BM_GeosPrepareForKind" + args});
    }
  TRatioReporter reporter(rows, "ours / GEOS");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The checks print after the timing table; their result alone decides the exit code of 0 or 1.
  const bool agree = PrintChecks();
  benchmark::Shutdown();
  return agree ? 0 : 1;
}
