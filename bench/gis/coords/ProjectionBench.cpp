// Forward then inverse projection of 1M points (--points=N for fewer) with
// the kernel's projection classes, through the base-class pointer as layers
// use them, and the same work through PROJ's C API: transverse Mercator
// (PROJ's exact algorithm and its +approx series, near the meridian and out
// to 60° from it), UTM, Lambert conformal
// conic, Mercator, Albers equal-area conic, polyconic, Robinson and Hotine
// oblique Mercator, both directions and each alone. Each side makes a
// warm-up pass, then runs five times (--benchmark_repetitions=N for another
// count); the end of the report
// prints kernel / PROJ per projection from the medians. time_per_point is
// the CPU time of the forward and the inverse of one point; each PROJ run
// reports as max_diff_m the largest difference between its forward outputs
// and ours. Build it in Release and run it on an idle machine.
#include "bench/gis/coords/ProjBaseline.h"
#include "bench/support/RatioReporter.h"
#include "gis/coords/GisProjections.h"
#include "gis/core/GisKernel.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Points per workload. Only --points in main changes it, before any benchmark runs.
int gPoints = 1'000'000;
constexpr double kDeg = std::numbers::pi / 180;

// A seeded spread of points over a box (degrees), in radians.
std::vector<TGIS_Point3D> MakePoints(double west, double east, double south, double north) {
  // Every workload uses the same seed, so the kernel and PROJ runs of one workload get identical
  // points. Heights are off, so Z is 0.
  return coords_bench::SpreadPoints(gPoints, 20240607, west, east, south, north, false);
}

// Code names the kernel projection and SetUp holds its parameters. Proj is the PROJ definition of
// the same map, and West..North is the box in degrees that the points are spread over.
struct Workload {
  const char* Code;
  TGIS_ProjectionSetUp SetUp;
  const char* Proj;
  double West, East, South, North;
};

// Angles arrive in degrees and are stored in radians, so cmDeg 15 gives about 0.2618. Easting and
// scale go in unchanged; false northing and azimuth keep the setup's defaults unless
// WithFalseNorthing or WithAzimuth set them.
TGIS_ProjectionSetUp SetUpOf(double cmDeg, double lat0Deg, double sp1Deg, double sp2Deg, double fe,
                             double k0, int zone) {
  TGIS_ProjectionSetUp s;
  s.CentralMeridian = cmDeg * kDeg;
  s.OriginLatitude = lat0Deg * kDeg;
  s.StandardParallel1 = sp1Deg * kDeg;
  s.StandardParallel2 = sp2Deg * kDeg;
  s.FalseEasting = fe;
  s.ScaleFactor = k0;
  s.Zone = zone;
  return s;
}

// Central meridian 15°E, scale 0.9996 and false easting 500000 m, over 12..18°E and 0..80°N, so
// every point lies within 3° of the meridian.
const Workload kTm{"TMR",
                   SetUpOf(15, 0, 0, 0, 500000, 0.9996, 0),
                   "+proj=tmerc +lon_0=15 +k_0=0.9996 +x_0=500000 +ellps=WGS84",
                   12,
                   18,
                   0,
                   80};
// The same kernel setup and box as kTm. Only the PROJ string differs, by +approx, so both
// transverse Mercator comparisons share the kernel benchmark.
const Workload kTmApprox{
    "TMR", kTm.SetUp, "+proj=tmerc +approx +lon_0=15 +k_0=0.9996 +x_0=500000 +ellps=WGS84", 12, 18,
    0,     80};
// The same map over points up to 60° from its meridian (the approximate
// series of PROJ's +approx is kilometres off there).
const Workload kTmFar{"TMR", kTm.SetUp, kTm.Proj, -45, 75, -80, 80};
// Zone 33 spans 12..18°E around 15°E, so this box matches kTm's. The kernel side gives the zone
// number with meridian, easting and scale left at 0, 0 and 1.
const Workload kUtm{
    "UTM", SetUpOf(0, 0, 0, 0, 0, 1, 33), "+proj=utm +zone=33 +ellps=WGS84", 12, 18, 0, 80};
// Standard parallels 40°N and 50°N with the origin at 45°N, over 30°W..30°E and 20..70°N.
const Workload kLcc{"LAM",
                    SetUpOf(0, 45, 40, 50, 0, 1, 0),
                    "+proj=lcc +lat_0=45 +lat_1=40 +lat_2=50 +ellps=WGS84",
                    -30,
                    30,
                    20,
                    70};
// The box stops at ±85°, because Mercator's northing grows without bound toward the poles.
const Workload kMer{"MER", SetUpOf(0, 0, 0, 0, 0, 1, 0), "+proj=merc +ellps=WGS84", -180, 180, -85,
                    85};

// Takes the setup by value and returns the changed copy, so these helpers can nest inside a
// constant's initialiser.
TGIS_ProjectionSetUp WithFalseNorthing(TGIS_ProjectionSetUp s, double fn) {
  s.FalseNorthing = fn;
  return s;
}

// The azimuth arrives in degrees and is stored in radians, like the angles in SetUpOf.
TGIS_ProjectionSetUp WithAzimuth(TGIS_ProjectionSetUp s, double azimuthDeg) {
  s.Azimuth = azimuthDeg * kDeg;
  return s;
}

// Origin at 23°N on 96°W, standard parallels 29.5°N and 45.5°N, over 125..66°W and 24..50°N.
const Workload kAlb{"ALB",
                    SetUpOf(-96, 23, 29.5, 45.5, 0, 1, 0),
                    "+proj=aea +lon_0=-96 +lat_0=23 +lat_1=29.5 +lat_2=45.5 +ellps=WGS84",
                    -125,
                    -66,
                    24,
                    50};
// Both sides use a negative false easting of 100 km and a false northing of 400 km, so the offsets
// are part of the compared outputs.
const Workload kPlc{"PLC",
                    WithFalseNorthing(SetUpOf(-100, 30, 0, 0, -100000, 1, 0), 400000),
                    "+proj=poly +lat_0=30 +lon_0=-100 +x_0=-100000 +y_0=400000 +ellps=WGS84",
                    -115,
                    -85,
                    15,
                    50};
// The kernel's Robinson scales the table's parallel lengths by 0.9858 and
// its distances by pi/2 on a sphere of radius a; the usual constants are
// 0.8487 and 1.3523. That is the same map on a sphere larger by
// 0.9858 / 0.8487 (pi/2 / 1.3523 agrees to 3e-5): PROJ gets that radius, so
// that max_diff_m measures how the two curves differ (a few hundred metres
// at most, the interpolations and that 3e-5), not the scale.
const Workload kRob{"ROB",
                    SetUpOf(0, 0, 0, 0, 0, 1, 0),
                    "+proj=robin +R=7408468.7812 +lon_0=0",
                    -180,
                    180,
                    -85,
                    85};
// Centre at 45°N 10°E, azimuth 30°, scale 0.9999, and a false origin of 500 km east and 200 km
// north. The azimuth is SetUp's Azimuth on the kernel side and +alpha for PROJ.
const Workload kHot{
    "HOT",
    WithAzimuth(WithFalseNorthing(SetUpOf(10, 45, 0, 0, 500000, 0.9999, 0), 200000), 30),
    "+proj=omerc +lat_0=45 +lonc=10 +alpha=30 +k_0=0.9999 +x_0=500000 +y_0=200000 +ellps=WGS84",
    0,
    20,
    38,
    52};

// Starts the kernel, finds the projection class by code and builds it. Callers hold it through the
// abstract base, so each point costs a virtual call, as it does in layers.
std::unique_ptr<TGIS_ProjectionAbstract> MakeProjection(const Workload& w) {
  GisKernelInit();
  std::unique_ptr<TGIS_ProjectionAbstract> p = GisProjectionList().FindProjection(w.Code)->Create();
  p->SetUp(w.SetUp);
  return p;
}

/// The CPU time per point of the forward and inverse, in nanoseconds.
void CountPoints(benchmark::State& state) {
  // kIsIterationInvariantRate makes the counter points per CPU second over all iterations, and
  // kInvert turns that into seconds per point. One million points in 200 ms per iteration gives
  // 5e6 per second, reported as 200 ns.
  state.SetItemsProcessed(state.iterations() * gPoints);
  state.counters["time_per_point"] = benchmark::Counter(
      static_cast<double>(gPoints),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Calls the virtual Project for each point; out must already be as long as in.
void ForwardOurs(TGIS_ProjectionAbstract& p, const std::vector<TGIS_Point3D>& in,
                 std::vector<TGIS_Point3D>& out) {
  for (size_t i = 0; i < in.size(); ++i)
    p.Project(in[i], out[i]);
}

void Kernel(benchmark::State& state, const Workload& w) {
  std::unique_ptr<TGIS_ProjectionAbstract> p = MakeProjection(w);
  const std::vector<TGIS_Point3D> source = MakePoints(w.West, w.East, w.South, w.North);
  std::vector<TGIS_Point3D> map(source.size()), back(source.size());
  // The untimed pass keeps first-use costs of the buffers and code outside the timed loop.
  ForwardOurs(*p, source, map); // warm-up
  for (auto _ : state) {
    ForwardOurs(*p, source, map);
    // The inverse reads the forward output and writes to a separate buffer, so source stays the
    // input of every iteration.
    for (size_t i = 0; i < map.size(); ++i)
      p->Unproject(map[i], back[i]);
    benchmark::DoNotOptimize(back.data());
  }
  CountPoints(state);
}

/// One direction alone: the forward of the points, or the inverse of their
/// forward outputs.
void KernelOneWay(benchmark::State& state, const Workload& w, bool forward) {
  // The forward outputs are made before timing for either direction, so the inverse always starts
  // from real map coordinates of the box.
  std::unique_ptr<TGIS_ProjectionAbstract> p = MakeProjection(w);
  const std::vector<TGIS_Point3D> source = MakePoints(w.West, w.East, w.South, w.North);
  std::vector<TGIS_Point3D> map(source.size()), out(source.size());
  ForwardOurs(*p, source, map);
  const std::vector<TGIS_Point3D>& in = forward ? source : map;
  auto run = [&] {
    if (forward)
      ForwardOurs(*p, in, out);
    else
      for (size_t i = 0; i < in.size(); ++i)
        p->Unproject(in[i], out[i]);
  };
  run(); // warm-up
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(out.data());
  }
  // The same counters as CountPoints, but here time_per_point covers one direction only.
  state.SetItemsProcessed(state.iterations() * gPoints);
  state.counters["time_per_point"] = benchmark::Counter(
      static_cast<double>(gPoints),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

using coords_bench::ProjOperation;

/// The largest difference in metres between PROJ's forward outputs and ours.
double LargestDifference(const Workload& w, ProjOperation& op,
                         const std::vector<TGIS_Point3D>& source) {
  // A separate kernel instance projects the same points forward. PROJ runs without heights, so
  // only X and Y change and are compared: if ours.X is 500000.001 and theirs 500000.004, the
  // difference is 0.003 m.
  std::unique_ptr<TGIS_ProjectionAbstract> p = MakeProjection(w);
  std::vector<TGIS_Point3D> ours(source.size());
  ForwardOurs(*p, source, ours);
  // PROJ transforms in place, so it works on a copy of the points.
  std::vector<TGIS_Point3D> theirs = source;
  op.Run(PJ_FWD, theirs);
  double worst = 0;
  for (size_t i = 0; i < source.size(); ++i)
    worst = std::max({worst, std::abs(ours[i].X - theirs[i].X), std::abs(ours[i].Y - theirs[i].Y)});
  return worst;
}

void Proj(benchmark::State& state, const Workload& w) {
  ProjOperation op(w.Proj);
  const std::vector<TGIS_Point3D> source = MakePoints(w.West, w.East, w.South, w.North);
  // Computed before the loop, so this check is not timed.
  state.counters["max_diff_m"] = LargestDifference(w, op, source);
  std::vector<TGIS_Point3D> work = source;
  // The first iteration's copy overwrites this warm-up result.
  op.Run(PJ_FWD, work); // warm-up
  for (auto _ : state) {
    state.PauseTiming();
    // Both runs change work in place, so every iteration restores the source points with the timer
    // paused; otherwise each iteration would start from the previous round trip's output.
    std::memcpy(work.data(), source.data(), source.size() * sizeof(TGIS_Point3D));
    state.ResumeTiming();
    // Forward then inverse on the same buffer, the same work as Kernel's two passes.
    op.Run(PJ_FWD, work);
    op.Run(PJ_INV, work);
    benchmark::DoNotOptimize(work.data());
  }
  CountPoints(state);
}

void ProjOneWay(benchmark::State& state, const Workload& w, bool forward) {
  ProjOperation op(w.Proj);
  const std::vector<TGIS_Point3D> source = MakePoints(w.West, w.East, w.South, w.North);
  std::vector<TGIS_Point3D> in = source;
  // For the inverse, the input is PROJ's own forward output, so each side inverts coordinates it
  // made itself.
  if (!forward) op.Run(PJ_FWD, in);
  std::vector<TGIS_Point3D> work = in;
  op.Run(forward ? PJ_FWD : PJ_INV, work); // warm-up
  for (auto _ : state) {
    state.PauseTiming();
    // Restores the input untimed, since the one-way run changes it in place.
    std::memcpy(work.data(), in.data(), in.size() * sizeof(TGIS_Point3D));
    state.ResumeTiming();
    op.Run(forward ? PJ_FWD : PJ_INV, work);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * gPoints);
  state.counters["time_per_point"] = benchmark::Counter(
      static_cast<double>(gPoints),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The +approx workload exists only on the PROJ side. main pairs these benchmarks with the kernel's
// plain transverse Mercator ones.
void BM_TransverseMercator_ProjApprox(benchmark::State& s) {
  Proj(s, kTmApprox);
}
void BM_TransverseMercator_ProjApproxForward(benchmark::State& s) {
  ProjOneWay(s, kTmApprox, true);
}
void BM_TransverseMercator_ProjApproxInverse(benchmark::State& s) {
  ProjOneWay(s, kTmApprox, false);
}

// Every projection: both directions, then each direction alone.
#define SK_PROJECTION_BENCHMARKS(name, workload)                                                   \
  void BM_##name##_Kernel(benchmark::State& s) { Kernel(s, workload); }                            \
  void BM_##name##_Proj(benchmark::State& s) { Proj(s, workload); }                                \
  void BM_##name##_KernelForward(benchmark::State& s) { KernelOneWay(s, workload, true); }         \
  void BM_##name##_ProjForward(benchmark::State& s) { ProjOneWay(s, workload, true); }             \
  void BM_##name##_KernelInverse(benchmark::State& s) { KernelOneWay(s, workload, false); }        \
  void BM_##name##_ProjInverse(benchmark::State& s) { ProjOneWay(s, workload, false); }
// Each use defines six functions, BM_<name>_Kernel, _Proj, _KernelForward, _ProjForward,
// _KernelInverse and _ProjInverse. The BENCHMARK lines and main's ratio table must name them
// exactly.
SK_PROJECTION_BENCHMARKS(TransverseMercator, kTm)
SK_PROJECTION_BENCHMARKS(TransverseMercatorFar, kTmFar)
SK_PROJECTION_BENCHMARKS(UTM, kUtm)
SK_PROJECTION_BENCHMARKS(LambertConformalConic, kLcc)
SK_PROJECTION_BENCHMARKS(Mercator, kMer)
SK_PROJECTION_BENCHMARKS(Albers, kAlb)
SK_PROJECTION_BENCHMARKS(Polyconic, kPlc)
SK_PROJECTION_BENCHMARKS(Robinson, kRob)
SK_PROJECTION_BENCHMARKS(Hotine, kHot)
#undef SK_PROJECTION_BENCHMARKS

} // namespace

// Benchmarks run in the order they are registered, and each reports milliseconds per iteration.
BENCHMARK(BM_TransverseMercator_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercator_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercator_KernelForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercator_ProjForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercator_KernelInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercator_ProjInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercator_ProjApprox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercator_ProjApproxForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercator_ProjApproxInverse)->Unit(benchmark::kMillisecond);
// The far workload shares kTm's setup and PROJ string and only widens the box.
BENCHMARK(BM_TransverseMercatorFar_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercatorFar_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercatorFar_KernelForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercatorFar_ProjForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercatorFar_KernelInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransverseMercatorFar_ProjInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTM_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTM_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTM_KernelForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTM_ProjForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTM_KernelInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTM_ProjInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertConformalConic_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertConformalConic_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertConformalConic_KernelForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertConformalConic_ProjForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertConformalConic_KernelInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertConformalConic_ProjInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mercator_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mercator_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mercator_KernelForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mercator_ProjForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mercator_KernelInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mercator_ProjInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Albers_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Albers_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Albers_KernelForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Albers_ProjForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Albers_KernelInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Albers_ProjInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polyconic_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polyconic_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polyconic_KernelForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polyconic_ProjForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polyconic_KernelInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polyconic_ProjInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Robinson_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Robinson_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Robinson_KernelForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Robinson_ProjForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Robinson_KernelInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Robinson_ProjInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hotine_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hotine_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hotine_KernelForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hotine_ProjForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hotine_KernelInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hotine_ProjInverse)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // --points=N (ours, taken out before the benchmark library reads the rest);
  // five repetitions unless the command line says otherwise.
  std::vector<char*> args = {argv[0]};
  // Set when any argument gives a repetition count, so the default of five is added only when none
  // did.
  bool repetitions = false;
  for (int i = 1; i < argc; ++i) {
    constexpr std::string_view kFlag = "--points=";
    const std::string_view arg = argv[i];
    // StrToIntDef keeps the current count when the value is not a number, and max keeps at least
    // one point, so --points=0 gives 1.
    if (arg.starts_with(kFlag))
      gPoints = std::max(1, StrToIntDef(arg.substr(kFlag.size()), gPoints));
    else
      args.push_back(argv[i]);
    // Checked on every argument, including those passed on unchanged.
    repetitions = repetitions || arg.starts_with("--benchmark_repetitions=");
  }
  // Static so the pointer stays valid for the whole run, and a char array because args holds
  // non-const char pointers.
  static char kFiveRuns[] = "--benchmark_repetitions=5";
  if (!repetitions) args.push_back(kFiveRuns);
  // The count after removing --points and perhaps adding the repetitions flag. "prog --points=1000
  // --benchmark_filter=UTM" leaves prog, the filter and the added flag, which is 3.
  int count = static_cast<int>(args.size());
  // Each entry gives a label, the kernel benchmark and the PROJ benchmark, and the last argument
  // labels the ratio column. A kernel benchmark can appear in several rows, so it is compared
  // against both PROJ variants.
  return RunBenchmarksWithRatios(
      count, args.data(),
      {{"transverse Mercator, PROJ exact", "BM_TransverseMercator_Kernel", "BM_TransverseMercator_Proj"},
       {"transverse Mercator, PROJ exact, forward", "BM_TransverseMercator_KernelForward", "BM_TransverseMercator_ProjForward"},
       {"transverse Mercator, PROJ exact, inverse", "BM_TransverseMercator_KernelInverse", "BM_TransverseMercator_ProjInverse"},
       {"transverse Mercator, PROJ +approx", "BM_TransverseMercator_Kernel", "BM_TransverseMercator_ProjApprox"},
       {"transverse Mercator, PROJ +approx, forward", "BM_TransverseMercator_KernelForward", "BM_TransverseMercator_ProjApproxForward"},
       {"transverse Mercator, PROJ +approx, inverse", "BM_TransverseMercator_KernelInverse", "BM_TransverseMercator_ProjApproxInverse"},
       {"transverse Mercator to 60 degrees, PROJ exact", "BM_TransverseMercatorFar_Kernel", "BM_TransverseMercatorFar_Proj"},
       {"transverse Mercator to 60 degrees, PROJ exact, forward", "BM_TransverseMercatorFar_KernelForward", "BM_TransverseMercatorFar_ProjForward"},
       {"transverse Mercator to 60 degrees, PROJ exact, inverse", "BM_TransverseMercatorFar_KernelInverse", "BM_TransverseMercatorFar_ProjInverse"},
       {"UTM", "BM_UTM_Kernel", "BM_UTM_Proj"},
       {"UTM, forward", "BM_UTM_KernelForward", "BM_UTM_ProjForward"},
       {"UTM, inverse", "BM_UTM_KernelInverse", "BM_UTM_ProjInverse"},
       {"Lambert conformal conic", "BM_LambertConformalConic_Kernel", "BM_LambertConformalConic_Proj"},
       {"Lambert conformal conic, forward", "BM_LambertConformalConic_KernelForward", "BM_LambertConformalConic_ProjForward"},
       {"Lambert conformal conic, inverse", "BM_LambertConformalConic_KernelInverse", "BM_LambertConformalConic_ProjInverse"},
       {"Mercator", "BM_Mercator_Kernel", "BM_Mercator_Proj"},
       {"Mercator, forward", "BM_Mercator_KernelForward", "BM_Mercator_ProjForward"},
       {"Mercator, inverse", "BM_Mercator_KernelInverse", "BM_Mercator_ProjInverse"},
       {"Albers equal-area conic", "BM_Albers_Kernel", "BM_Albers_Proj"},
       {"Albers equal-area conic, forward", "BM_Albers_KernelForward", "BM_Albers_ProjForward"},
       {"Albers equal-area conic, inverse", "BM_Albers_KernelInverse", "BM_Albers_ProjInverse"},
       {"polyconic", "BM_Polyconic_Kernel", "BM_Polyconic_Proj"},
       {"polyconic, forward", "BM_Polyconic_KernelForward", "BM_Polyconic_ProjForward"},
       {"polyconic, inverse", "BM_Polyconic_KernelInverse", "BM_Polyconic_ProjInverse"},
       {"Robinson", "BM_Robinson_Kernel", "BM_Robinson_Proj"},
       {"Robinson, forward", "BM_Robinson_KernelForward", "BM_Robinson_ProjForward"},
       {"Robinson, inverse", "BM_Robinson_KernelInverse", "BM_Robinson_ProjInverse"},
       {"Hotine oblique Mercator", "BM_Hotine_Kernel", "BM_Hotine_Proj"},
       {"Hotine oblique Mercator, forward", "BM_Hotine_KernelForward", "BM_Hotine_ProjForward"},
       {"Hotine oblique Mercator, inverse", "BM_Hotine_KernelInverse", "BM_Hotine_ProjInverse"}},
      "kernel / PROJ");
}
