// Reading an ASCII DXF drawing beside GDAL's OGR C API on the same file: ours
// opens without a viewer and walks the shapes summing vertices, coordinates
// and the drawing-layer names' lengths; GDAL does the same through
// GDALOpenEx, OGR_L_GetNextFeature and OGR_G_GetPoint. The drawing (about
// 100 MB, seeded) holds 200k LWPOLYLINEs of 20 vertices, 200k LINEs, 50k
// TEXTs, 20k CIRCLEs and 1k INSERTs of 10-entity blocks. The coordinate sums
// of the LINEs and LWPOLYLINEs (drawing layer "lines") must agree to 1e-9.
//
// Two more drawings are written by GDAL's DXF writer (ogr2ogr) from a
// generated source, as such files come: a LAYER table, BYLAYER and explicit
// colours, handles and subclass markers. "hatch": 100k polygons (HATCH),
// "lwpolyline": 110k lines (LWPOLYLINE). On these both sides read every
// vertex and every field (the text of each value), and the peak memory of a
// read in a child process of its own is printed beside the time ratio.
//
// SK_DXF_BENCH_SMOKE=1 shrinks the drawings to 1% (CI runs it so).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include <gdal/gdal.h>
#include <gdal/ogr_api.h>

#include "bench/support/PeakMemory.h"
#include "bench/support/RatioReporter.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisKernel.h"
#include "gis/formats/GisLayerDXF.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Format.h"

namespace {

// Carries the generated drawing's path and its size in bytes; the size feeds the MB/s counter, so
// the rate is file bytes read per second rather than shapes per second.
struct TDxfBenchData {
  std::string Path;
  double Bytes = 0;
};

// Only the variable's first character is checked, so "1" and "10" both shrink the counts; the
// floor of 1 keeps small counts alive, e.g. 200000 becomes 2000 but 50 becomes 1 rather than 0.
int Scaled(int n) {
  const char* smoke = std::getenv("SK_DXF_BENCH_SMOKE");
  return smoke != nullptr && *smoke == '1' ? std::max(1, n / 100) : n;
}

// Text is built in `out` and written to `f` in chunks; the sections go HEADER, BLOCKS, ENTITIES,
// and the seed 3 makes each run produce the same drawing. Data() makes the file only when it is
// absent, so a change here takes effect only once the cached file under the temp folder is
// deleted.
void MakeDrawing(const std::string& path) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(-1e5, 1e5), small(-50, 50);
  std::string out;
  // Each DXF item is two lines: the group code, padded to three columns by its callers, then its
  // value.
  auto g = [&](const char* code, const std::string& value) {
    out += code;
    out += '\n';
    out += value;
    out += '\n';
  };
  // Millimetre coordinates keep the drawing near 100 MB.
  auto n = [&](const char* code, double v) { g(code, GisFloatToStr(std::round(v * 1000) / 1000)); };
  FILE* f = std::fopen(path.c_str(), "wb");
  // Writing in chunks keeps the buffer small; the big loops call this every 64 entities, starting
  // at i == 0, and the other loops rely on the final flush.
  auto flush = [&] {
    std::fwrite(out.data(), 1, out.size(), f);
    out.clear();
  };
  g("  0", "SECTION"), g("  2", "HEADER"), g("  9", "$ACADVER"), g("  1", "AC1015");
  g("  0", "ENDSEC");
  g("  0", "SECTION"), g("  2", "BLOCKS");
  // Ten blocks B0..B9 of ten LINEs each, based at the origin; the INSERTs below name them by i %
  // 10, so the block count and that modulus must change together.
  for (int b = 0; b < 10; ++b) {
    g("  0", "BLOCK"), g("  8", "blocks"), g("  2", "B" + IntToStr(b)), g(" 70", "0");
    n(" 10", 0), n(" 20", 0), n(" 30", 0), g("  3", "B" + IntToStr(b));
    for (int e = 0; e < 10; ++e) {
      g("  0", "LINE"), g("  8", "blocks");
      n(" 10", small(rng)), n(" 20", small(rng)), n(" 30", 0);
      n(" 11", small(rng)), n(" 21", small(rng)), n(" 31", 0);
    }
    g("  0", "ENDBLK"), g("  8", "blocks");
  }
  g("  0", "ENDSEC");
  g("  0", "SECTION"), g("  2", "ENTITIES");
  // Group 90 declares 20 vertices, which must match the 20 pairs written below; x steps by 1 from
  // a random start while y wanders within ±50.
  for (int i = 0; i < Scaled(200000); ++i) {
    g("  0", "LWPOLYLINE"), g("  5", IntToStr(i + 100)), g("  8", "lines"), g(" 90", "20"),
        g(" 70", "0");
    const double x = d(rng), y = d(rng);
    for (int k = 0; k < 20; ++k)
      n(" 10", x + k), n(" 20", y + small(rng));
    if (i % 64 == 0) flush();
  }
  for (int i = 0; i < Scaled(200000); ++i) {
    g("  0", "LINE"), g("  8", "lines");
    n(" 10", d(rng)), n(" 20", d(rng)), n(" 30", 0), n(" 11", d(rng)), n(" 21", d(rng)),
        n(" 31", 0);
    if (i % 64 == 0) flush();
  }
  for (int i = 0; i < Scaled(50000); ++i) {
    g("  0", "TEXT"), g("  8", "texts"), n(" 10", d(rng)), n(" 20", d(rng)), n(" 30", 0);
    n(" 40", 2.5), g("  1", "label " + IntToStr(i));
  }
  for (int i = 0; i < Scaled(20000); ++i) {
    g("  0", "CIRCLE"), g("  8", "circles"), n(" 10", d(rng)), n(" 20", d(rng)), n(" 30", 0);
    n(" 40", 1 + std::fabs(small(rng)));
  }
  // Rotation (group 50) runs 0..359 degrees from the index, so it takes no draw from the
  // generator.
  for (int i = 0; i < Scaled(1000); ++i) {
    g("  0", "INSERT"), g("  8", "blocks"), g("  2", "B" + IntToStr(i % 10));
    n(" 10", d(rng)), n(" 20", d(rng)), n(" 30", 0), n(" 50", double(i % 360));
  }
  g("  0", "ENDSEC"), g("  0", "EOF");
  flush();
  std::fclose(f);
}

// Built once per process; GDAL's drivers and the kernel are set up here, before any read on either
// side. Scaled(100) is 1 only in smoke mode, which gives the smaller drawing its own file name so
// the two sizes never overwrite each other.
const TDxfBenchData& Data() {
  static const TDxfBenchData data = [] {
    GisKernelInit();
    GDALAllRegister();
    TDxfBenchData d;
    const auto folder = std::filesystem::temp_directory_path() / "sk-bench-dxf";
    std::filesystem::create_directories(folder);
    d.Path = (folder / (Scaled(100) == 1 ? "smoke-mm.dxf" : "drawing-mm.dxf")).string();
    if (!std::filesystem::exists(d.Path)) MakeDrawing(d.Path);
    d.Bytes = double(std::filesystem::file_size(d.Path));
    return d;
  }();
  return data;
}

/// A drawing written by ogr2ogr from a generated CSV source: `polygons`
/// gives HATCHes (some with a hole), otherwise LWPOLYLINEs. Ten drawing
/// layers; a third of the entities by layer, the others in one of five
/// colours.
void MakeOgrDrawing(const std::string& path, bool polygons, int count) {
  // The CSV sits beside the drawing and is removed only after ogr2ogr succeeds.
  const std::string csv = path + ".csv";
  std::mt19937 rng(polygons ? 11 : 12);
  std::uniform_real_distribution<double> d(-1e5, 1e5), small(1, 50);
  static const char* colours[] = {"#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff"};
  // The column names WKT, Layer and style are the ones named in the ogr2ogr options and SQL below.
  std::string out = "WKT,Layer,style\n";
  FILE* f = std::fopen(csv.c_str(), "wb");
  auto mm = [](double v) { return GisFloatToStr(std::round(v * 1000) / 1000); };
  for (int i = 0; i < count; ++i) {
    const double x = d(rng), y = d(rng);
    std::string wkt;
    if (polygons) {
      // k runs to n inclusive and k % n brings the last vertex back to angle 0, so each 8-sided
      // ring is closed with 9 coordinates.
      const int n = 8;
      const double r = small(rng);
      wkt = "\"POLYGON ((";
      for (int k = 0; k <= n; ++k) {
        const double a = 2 * M_PI * (k % n) / n;
        wkt += (k > 0 ? "," : "") + mm(x + r * std::cos(a)) + " " + mm(y + r * std::sin(a));
      }
      wkt += ")";
      // Every fourth polygon gets a closed triangular hole of ±0.2 around its centre.
      if (i % 4 == 0)
        wkt += ",(" + mm(x - 0.2) + " " + mm(y - 0.2) + "," + mm(x + 0.2) + " " + mm(y - 0.2) +
               "," + mm(x) + " " + mm(y + 0.2) + "," + mm(x - 0.2) + " " + mm(y - 0.2) + ")";
      wkt += ")\"";
    } else {
      // Lines get 8 to 15 vertices, cycling with i, x stepping by 3.
      const int n = 8 + i % 8;
      wkt = "\"LINESTRING (";
      for (int k = 0; k < n; ++k)
        wkt += (k > 0 ? "," : "") + mm(x + k * 3) + " " + mm(y + small(rng));
      wkt += ")\"";
    }
    // Every third entity (i % 3 == 0) has no style and so takes its layer's colour; the generator
    // is drawn only for the others, so changing this rule shifts every later coordinate.
    const int c = i % 3 == 0 ? -1 : int(rng() % 5);
    // As OGR style strings: a BRUSH fill colour for polygons, a PEN colour for lines.
    const std::string style =
        c < 0 ? "" : polygons ? std::string("BRUSH(fc:") + colours[c] + ")"
                              : std::string("PEN(c:") + colours[c] + ")";
    // i % 10 spreads the entities over ten drawing layers, layer0..layer9.
    out += wkt + ",layer" + IntToStr(i % 10) + "," + style + "\n";
    if (i % 256 == 0) {
      std::fwrite(out.data(), 1, out.size(), f);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  // The CSV layer's name is its file name without ".csv", e.g. "ogr-hatch.dxf" for
  // "ogr-hatch.dxf.csv"; the SQL reads from that name.
  const std::string stem = std::filesystem::path(csv).stem().string();
  // The SQLite dialect renames style to OGR_STYLE, the column the DXF writer takes colours from;
  // the tool's output is discarded.
  const std::string command = "ogr2ogr -f DXF '" + path + "' '" + csv +
                              "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO "
                              "-dialect SQLite -sql 'SELECT geometry, Layer, style AS OGR_STYLE "
                              "FROM \"" + stem + "\"' >/dev/null 2>&1";
  // A failed run, or no output file, ends the whole process with status 1.
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
    std::fprintf(stderr, "ogr2ogr could not write %s\n", path.c_str());
    std::exit(1);
  }
  std::filesystem::remove(csv);
}

// Data() runs first so that GDAL's drivers are registered and the folder exists before ogr2ogr is
// called; slot 0 holds the LWPOLYLINE drawing, slot 1 the HATCH one.
const std::string& OgrDrawing(bool polygons) {
  static const std::array<std::string, 2> paths = [] {
    Data();
    const auto folder = std::filesystem::temp_directory_path() / "sk-bench-dxf";
    const std::string tag = Scaled(100) == 1 ? "smoke-" : "";
    std::string p[2] = {(folder / (tag + "ogr-lwpolyline.dxf")).string(),
                        (folder / (tag + "ogr-hatch.dxf")).string()};
    if (!std::filesystem::exists(p[0])) MakeOgrDrawing(p[0], false, Scaled(110000));
    if (!std::filesystem::exists(p[1])) MakeOgrDrawing(p[1], true, Scaled(100000));
    return std::array<std::string, 2>{p[0], p[1]};
  }();
  return paths[polygons ? 1 : 0];
}

struct TSums {
  double All = 0;   // every coordinate and every layer name's length
  double Lines = 0; // the coordinates of the "lines" drawing layer
};

// Per shape the sum adds the drawing-layer name's length and X + Y of every vertex; Lines gets
// only the vertices of shapes on layer "lines", without the name length, so it can be compared
// with GDAL's equivalent.
TSums ReadOurs(const std::string& path) {
  TGIS_LayerDXF layer;
  layer.SetPath(path);
  layer.Open();
  TSums sums;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    const std::string name = s->GetField("DXF_LAYER").AsString();
    const bool lines = name == "lines";
    double sum = double(name.size());
    for (int p = 0; p < s->GetNumParts(); ++p)
      for (int i = 0; i < s->GetPartSize(p); ++i) {
        const TGIS_Point pt = s->GetPoint(p, i);
        sum += pt.X + pt.Y;
        if (lines) sums.Lines += pt.X + pt.Y;
      }
    sums.All += sum;
  }
  return sums;
}

// Only leaves add points: a geometry with children (a polygon's rings, a collection's members) is
// summed through them, and its own point count is skipped. Z is read but not added.
double SumOgr(OGRGeometryH g) {
  double sum = 0;
  const int n = OGR_G_GetGeometryCount(g);
  for (int i = 0; i < n; ++i)
    sum += SumOgr(OGR_G_GetGeometryRef(g, i));
  const int points = n > 0 ? 0 : OGR_G_GetPointCount(g);
  for (int i = 0; i < points; ++i) {
    double x = 0, y = 0, z = 0;
    OGR_G_GetPoint(g, i, &x, &y, &z);
    sum += x + y;
  }
  return sum;
}

// A failed open returns zero sums, so the gate reports a difference whenever our sums are not
// zero.
TSums ReadGdal(const std::string& path) {
  TSums sums;
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (ds == nullptr) return sums;
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  // Without a "Layer" field the index is negative, every name stays empty and nothing counts
  // toward Lines.
  const int field = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), "Layer");
  OGR_L_ResetReading(layer);
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    const std::string name = field >= 0 ? OGR_F_GetFieldAsString(f, field) : "";
    double sum = double(name.size());
    if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
      const double c = SumOgr(g);
      sum += c;
      if (name == "lines") sums.Lines += c;
    }
    sums.All += sum;
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  return sums;
}

/// Every vertex and the text of every field of every shape.
double ReadOursAll(const std::string& path, double* lines = nullptr) {
  // The optional pointer receives the vertex sum alone, with no field text in it; the gate
  // compares only that.
  TGIS_LayerDXF layer;
  layer.SetPath(path);
  layer.Open();
  double all = 0, vertices = 0;
  // Field names are read once before the pass, so each shape is queried by name in the layer's
  // field order.
  const int fields = layer.FieldCount();
  std::vector<std::string> names;
  for (int i = 0; i < fields; ++i)
    names.push_back(layer.GetFieldInfo(i)->NewName);
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    for (const std::string& name : names) {
      const Variant v = s->GetField(name);
      // Null and empty values are skipped, in step with GDAL's side counting only fields set and
      // not null.
      if (!v.IsNull() && !v.IsEmpty()) all += double(v.AsString().size());
    }
    for (int p = 0; p < s->GetNumParts(); ++p)
      for (int i = 0; i < s->GetPartSize(p); ++i) {
        const TGIS_Point pt = s->GetPoint(p, i);
        vertices += pt.X + pt.Y;
      }
  }
  if (lines != nullptr) *lines = vertices;
  return all + vertices;
}

// A failed open returns 0 and leaves `lines` unset.
double ReadGdalAll(const std::string& path, double* lines = nullptr) {
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (ds == nullptr) return 0;
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  const int fields = OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer));
  double all = 0, vertices = 0;
  OGR_L_ResetReading(layer);
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    for (int i = 0; i < fields; ++i)
      if (OGR_F_IsFieldSetAndNotNull(f, i)) all += double(std::strlen(OGR_F_GetFieldAsString(f, i)));
    if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) vertices += SumOgr(g);
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  if (lines != nullptr) *lines = vertices;
  return all + vertices;
}

// The outcome is kept across benchmarks, so the drawing is read for the check only once. Only the
// "lines" sums are compared, to a relative 1e-9: at sums near 1e9 they may differ by up to 1.
// TEXT, CIRCLE and INSERT entities are not checked.
void Gate(benchmark::State& state) {
  static int checked = 0; // 1 agreed, -1 differed
  if (checked == 0) {
    const TSums ours = ReadOurs(Data().Path), gdal = ReadGdal(Data().Path);
    checked = std::fabs(ours.Lines - gdal.Lines) <=
                      1e-9 * std::max(std::fabs(ours.Lines), std::fabs(gdal.Lines))
                  ? 1
                  : -1;
    if (checked < 0)
      std::fprintf(stderr, "line sums differ: ours %.17g, GDAL %.17g\n", ours.Lines, gdal.Lines);
  }
  // Once a difference is found, every benchmark that calls this is skipped, not only the first.
  if (checked < 0) state.SkipWithError("checksums differ");
}

// Megabytes of file per iteration, which the library divides by the time of each iteration.
void SetDxfCounters(benchmark::State& state) {
  state.counters["MB/s"] = benchmark::Counter(Data().Bytes / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadDxf_Ours(benchmark::State& state) {
  Gate(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadOurs(Data().Path).All);
  SetDxfCounters(state);
}

void BM_ReadDxf_Gdal(benchmark::State& state) {
  Gate(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadGdal(Data().Path).All);
  SetDxfCounters(state);
}

/// The vertex sums of an ogr2ogr drawing agree with GDAL's to 1e-9.
void GateOgr(benchmark::State& state, bool polygons) {
  // One outcome per drawing: [0] LWPOLYLINE, [1] HATCH.
  static int checked[2] = {0, 0};
  int& c = checked[polygons ? 1 : 0];
  if (c == 0) {
    double ours = 0, gdal = 0;
    // Only the vertex sums are compared; the field-text lengths in the return values are dropped.
    ReadOursAll(OgrDrawing(polygons), &ours);
    ReadGdalAll(OgrDrawing(polygons), &gdal);
    c = std::fabs(ours - gdal) <= 1e-9 * std::max(std::fabs(ours), std::fabs(gdal)) ? 1 : -1;
    if (c < 0) std::fprintf(stderr, "vertex sums differ: ours %.17g, GDAL %.17g\n", ours, gdal);
  }
  if (c < 0) state.SkipWithError("checksums differ");
}

// These benchmarks set no counters; their memory figures come from main instead.
void BM_OgrHatch_Ours(benchmark::State& state) {
  GateOgr(state, true);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadOursAll(OgrDrawing(true)));
}

void BM_OgrHatch_Gdal(benchmark::State& state) {
  GateOgr(state, true);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadGdalAll(OgrDrawing(true)));
}

void BM_OgrLwpolyline_Ours(benchmark::State& state) {
  GateOgr(state, false);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadOursAll(OgrDrawing(false)));
}

void BM_OgrLwpolyline_Gdal(benchmark::State& state) {
  GateOgr(state, false);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadGdalAll(OgrDrawing(false)));
}

// One timed pass per repetition, five repetitions, wall-clock time; the suffix these settings give
// the names is the one main's ratio table spells out.
BENCHMARK(BM_OgrHatch_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_OgrHatch_Gdal)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_OgrLwpolyline_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_OgrLwpolyline_Gdal)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_ReadDxf_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_ReadDxf_Gdal)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

// The drawing is built here, before any timing starts, so making it never falls inside a timed
// pass.
int main(int argc, char** argv) {
  Data();
  // The peak memory of one read of each ogr2ogr drawing, each side in a child
  // process of its own, printed beside its time ratio.
  std::string memory[2]; // [0] LWPOLYLINE, [1] HATCH
  for (bool polygons : {true, false}) {
    const std::string& path = OgrDrawing(polygons);
    // Each side reads the same path separately, so one side's peak cannot include the other's
    // allocations.
    const long ours = PeakMemoryKiB([&] { ReadOursAll(path); });
    const long gdal = PeakMemoryKiB([&] { ReadGdalAll(path); });
    // The ratio is shown as 0 when GDAL's figure is not positive; e.g. 120000 and 80000 KiB print
    // as 1.50.
    memory[polygons ? 1 : 0] =
        "peak memory ours/GDAL " +
        FloatToStrF(gdal > 0 ? double(ours) / double(gdal) : 0.0, ffFixed, 15, 2) + " (" +
        IntToStr(ours) + " / " + IntToStr(gdal) + " KiB, " +
        FloatToStrF(double(std::filesystem::file_size(path)) / 1e6, ffFixed, 15, 0) + " MB file)";
  }
  // Each entry pairs a label with our benchmark's full name and GDAL's; the last two entries also
  // pass false and the memory line measured above.
  return RunBenchmarksWithRatios(
      argc, argv,
      {{"DXF drawing, open and full pass", "BM_ReadDxf_Ours/iterations:1/repeats:5/real_time",
        "BM_ReadDxf_Gdal/iterations:1/repeats:5/real_time"},
       {"ogr2ogr HATCH drawing, every vertex and field",
        "BM_OgrHatch_Ours/iterations:1/repeats:5/real_time",
        "BM_OgrHatch_Gdal/iterations:1/repeats:5/real_time", false, memory[1]},
       {"ogr2ogr LWPOLYLINE drawing, every vertex and field",
        "BM_OgrLwpolyline_Ours/iterations:1/repeats:5/real_time",
        "BM_OgrLwpolyline_Gdal/iterations:1/repeats:5/real_time", false, memory[0]}});
}
