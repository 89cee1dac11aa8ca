// Reading GML 2 beside GDAL's OGR C API on the same file: a deterministic
// document of 200k LineString features of 20 points with 5 properties (about
// 100 MB; SK_GML_BENCH_FEATURES sets another count, CI's smoke run takes 1%).
// Both sides open the file and walk every feature summing the vertices'
// coordinates, the vertex count and one field; GDAL's warm-up open writes
// its .gfs first, so both sides run warm. Equal checksums gate the ratio.
//
// Two more documents are written by GDAL's GML writer (ogr2ogr) from a
// generated source of 100k polygons (every fourth with a hole) and five
// fields, as GML 2 and as GML 3 (gml:posList, MultiSurface members): both
// sides read every vertex and the text of every field, and the peak memory
// of a read in a child process of its own is printed beside the time ratio.
#include <benchmark/benchmark.h>

#include <gdal/gdal.h>
#include <gdal/ogr_api.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/support/PeakMemory.h"
#include "bench/support/RatioReporter.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisKernel.h"
#include "gis/formats/GisLayerGML.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Reads the feature count from SK_GML_BENCH_FEATURES and falls back to 200000 when the variable is
// unset, does not parse as an integer or is not positive; "2000" gives 2000, while "0" or "abc"
// gives 200000.
int Features() {
  const char* n = std::getenv("SK_GML_BENCH_FEATURES");
  Integer v = 0;
  return n != nullptr && TryStrToInt(n, v) && v > 0 ? int(v) : 200000;
}

// The checksum each reader accumulates over a whole pass; both readers fill it the same way so
// that Same can compare them.
struct TSums {
  double Coordinates = 0;
  long long Vertices = 0;
  double Field = 0;
};

// Vertex counts must match exactly, while each sum may differ by at most 1e-9 of b's magnitude;
// with b.Coordinates = 1e6 the allowed gap is 1e-3, and a zero sum in b demands exact equality.
bool Same(const TSums& a, const TSums& b) {
  return a.Vertices == b.Vertices &&
         std::fabs(a.Coordinates - b.Coordinates) <= 1e-9 * std::fabs(b.Coordinates) &&
         std::fabs(a.Field - b.Field) <= 1e-9 * std::fabs(b.Field);
}

/// The document, written once per run into a temporary folder.
const std::string& Path() {
  // The lambda runs only on the first call, so the document is generated once per process and
  // every later call returns the same path.
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    const std::string folder = std::string(base && *base ? base : "/tmp") + "/sk-bench-gml";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/lines.gml";
    // Removing the stale .gfs makes the .gfs that GDAL writes on its first open describe this
    // document.
    std::filesystem::remove(folder + "/lines.gfs"); // GDAL's description of an older file
    std::FILE* f = std::fopen(file.c_str(), "wb");
    // The fixed seed makes every run write identical coordinates, so the checksums repeat; values
    // from ±1e7 divided by 1000 give coordinates in ±10000 with three decimals.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-10000000, 10000000);
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ogr:FeatureCollection "
        "xmlns:ogr=\"http://ogr.maptools.org/\" xmlns:gml=\"http://www.opengis.net/gml\">\n";
    const int n = Features();
    for (int i = 0; i < n; ++i) {
      text += "  <gml:featureMember>\n    <ogr:lines fid=\"lines." + IntToStr(i) +
              "\">\n      <ogr:geometryProperty><gml:LineString><gml:coordinates>";
      // Writes twenty "x,y" pairs separated by single spaces, with no space before the first pair.
      for (int k = 0; k < 20; ++k)
        text += (k ? " " : "") + GisFloatToStr(d(rng) / 1000.0) + "," +
                GisFloatToStr(d(rng) / 1000.0);
      // Writes the five properties; len, from ±1e7 divided by 100, is the one field both readers
      // sum.
      text += "</gml:coordinates></gml:LineString></ogr:geometryProperty>\n      <ogr:id>" +
              IntToStr(i) + "</ogr:id>\n      <ogr:name>road " + IntToStr(i % 977) +
              "</ogr:name>\n      <ogr:kind>k" + IntToStr(i % 7) +
              "</ogr:kind>\n      <ogr:len>" + GisFloatToStr(d(rng) / 100.0) +
              "</ogr:len>\n      <ogr:note>n</ogr:note>\n    </ogr:lines>\n  </gml:featureMember>\n";
      // Flushes the buffer once it passes 1 MiB (1048576 bytes), so memory stays bounded instead
      // of holding the whole document of roughly 100 MB.
      if (text.size() > (1u << 20)) {
        std::fwrite(text.data(), 1, text.size(), f);
        text.clear();
      }
    }
    // The closing tag joins whatever the last flush left in the buffer, and the final write
    // outputs both.
    text += "</ogr:FeatureCollection>\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return file;
  }();
  return path;
}

// Walks every part and every point of the shape between Lock(2) and Unlock, adding X+Y per vertex
// exactly as SumGeometry does for GDAL.
void SumShape(TGIS_Shape& shape, TSums& s) {
  shape.Lock(2);
  for (int p = 0; p < shape.GetNumParts(); ++p)
    for (int i = 0; i < shape.GetPartSize(p); ++i) {
      const TGIS_Point pt = shape.GetPoint(p, i);
      s.Coordinates += pt.X + pt.Y;
      ++s.Vertices;
    }
  shape.Unlock();
}

// Each call opens a fresh layer and walks it from MoveFirst over the whole-world extent until Eof;
// the len field is parsed from its text with GisStrToFloat.
TSums ReadOurs() {
  TGIS_LayerGML layer;
  layer.SetPath(Path());
  layer.Open();
  TSums s;
  layer.MoveFirst(GisWholeWorldExtent());
  while (!layer.Eof()) {
    TGIS_Shape* shape = layer.GetCurrentShape();
    SumShape(*shape, s);
    s.Field += GisStrToFloat(shape->GetField("len").AsString());
    layer.MoveNext();
  }
  return s;
}

// Recurses into sub-geometries such as multi-geometry members and polygon rings; a geometry with
// no sub-geometries, such as a LineString, has its points read directly, and Z is ignored.
void SumGeometry(OGRGeometryH g, TSums& s) {
  const int parts = OGR_G_GetGeometryCount(g);
  if (parts > 0) {
    for (int i = 0; i < parts; ++i)
      SumGeometry(OGR_G_GetGeometryRef(g, i), s);
    return;
  }
  for (int i = 0; i < OGR_G_GetPointCount(g); ++i) {
    double x = 0, y = 0, z = 0;
    OGR_G_GetPoint(g, i, &x, &y, &z);
    s.Coordinates += x + y;
    ++s.Vertices;
  }
}

// Opens the dataset anew on every call and looks up the len field index once; each feature
// returned by OGR_L_GetNextFeature is owned by the caller and destroyed after use.
TSums ReadGdal() {
  GDALDatasetH ds = GDALOpenEx(Path().c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  const int len = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), "len");
  TSums s;
  OGR_L_ResetReading(layer);
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) SumGeometry(g, s);
    s.Field += OGR_F_GetFieldAsDouble(f, len);
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  return s;
}

void Counters(benchmark::State& state) {
  // The file size in MB (1e6 bytes) combined with kIsIterationInvariantRate yields throughput; for
  // example, 100 MB read in 2 s reports 50 MB/s.
  const double mb = double(std::filesystem::file_size(Path())) / 1e6;
  state.counters["MB/s"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadGml_Ours(benchmark::State& state) {
  // Because the result is static, the untimed cross-check of both readers runs once for all five
  // repetitions.
  static const bool same = Same(ReadOurs(), ReadGdal());
  if (!same) state.SkipWithError("checksums differ");
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadOurs().Coordinates);
  Counters(state);
}

void BM_ReadGml_Gdal(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadGdal().Coordinates);
  Counters(state);
}

/// The polygon documents: [0] GML 2, [1] GML 3, written once per run.
const std::string& PolygonPath(int version) {
  // Builds both documents at once from a single generated CSV, on the first call for either
  // version.
  static const std::array<std::string, 2> paths = [] {
    const char* base = std::getenv("TMPDIR");
    const std::string folder = std::string(base && *base ? base : "/tmp") + "/sk-bench-gml";
    std::filesystem::create_directories(folder);
    // Takes half the feature count with a minimum of one: 200000 gives 100000, and 1 gives 1.
    const int n = std::max(1, Features() / 2);
    const std::string csv = folder + "/polygons.csv";
    std::FILE* f = std::fopen(csv.c_str(), "wb");
    std::mt19937 rng(9);
    // Polygon centres fall in ±1e5 and radii between 1 and 50.
    std::uniform_real_distribution<double> d(-1e5, 1e5), r(1, 50);
    // Rounds to thousandths, so 12.34567 becomes 12.346 before formatting.
    auto mm = [](double v) { return GisFloatToStr(std::round(v * 1000) / 1000); };
    std::string text = "WKT,id,name,kind,area,note\n";
    for (int i = 0; i < n; ++i) {
      const double x = d(rng), y = d(rng), radius = r(rng);
      text += "\"POLYGON ((";
      // k runs from 0 to 10, and k % 10 makes the eleventh point repeat the first, closing the
      // ten-sided ring.
      for (int k = 0; k <= 10; ++k) {
        const double a = 2 * M_PI * (k % 10) / 10;
        text += (k ? "," : "") + mm(x + radius * std::cos(a)) + " " + mm(y + radius * std::sin(a));
      }
      text += ")";
      // Every fourth polygon (i = 0, 4, 8, …) gets a closed four-point triangular hole of size 1
      // around its centre.
      if (i % 4 == 0)
        text += ",(" + mm(x - 0.5) + " " + mm(y - 0.5) + "," + mm(x + 0.5) + " " + mm(y - 0.5) +
                "," + mm(x) + " " + mm(y + 0.5) + "," + mm(x - 0.5) + " " + mm(y - 0.5) + ")";
      // The quoted WKT is followed by id, name, kind, area (three times the radius squared) and
      // note.
      text += ")\"," + IntToStr(i) + ",parcel " + IntToStr(i % 977) + ",k" + IntToStr(i % 7) +
              "," + mm(radius * radius * 3) + ",n\n";
      if (text.size() > (1u << 20)) {
        std::fwrite(text.data(), 1, text.size(), f);
        text.clear();
      }
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::array<std::string, 2> out = {folder + "/polygons2.gml", folder + "/polygons3.gml"};
    const char* formats[] = {"GML2", "GML3"};
    for (int v = 0; v < 2; ++v) {
      // Dropping the four-character ".gml" suffix gives the stem whose .gml, .xsd and .gfs from
      // earlier runs are removed.
      for (const char* ext : {".gml", ".xsd", ".gfs"})
        std::filesystem::remove(out[std::size_t(v)].substr(0, out[std::size_t(v)].size() - 4) + ext);
      // The WKT column is read as geometry and left out of the attributes, every feature is
      // written as MULTIPOLYGON, and the tool's output is discarded.
      const std::string command = "ogr2ogr -f GML -dsco FORMAT=" + std::string(formats[v]) +
                                  " '" + out[std::size_t(v)] + "' '" + csv +
                                  "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO "
                                  "-nlt MULTIPOLYGON >/dev/null 2>&1";
      // Without either document there is nothing to measure, so a failed conversion ends the
      // process.
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "ogr2ogr could not write %s\n", out[std::size_t(v)].c_str());
        std::exit(1);
      }
    }
    std::filesystem::remove(csv);
    return out;
  }();
  return paths[std::size_t(version)];
}

/// Every vertex and the text of every field.
TSums ReadOursAll(const std::string& path) {
  TGIS_LayerGML layer;
  layer.SetPath(path);
  layer.Open();
  TSums s;
  // Field names are collected once from NewName, before the walk, and looked up on every shape.
  std::vector<std::string> names;
  for (int i = 0; i < layer.FieldCount(); ++i)
    names.push_back(layer.GetFieldInfo(i)->NewName);
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* shape = layer.GetCurrentShape();
    SumShape(*shape, s);
    for (const std::string& name : names) {
      const Variant v = shape->GetField(name);
      // Sums the text length of every non-null, non-empty field; GatePolygons does not compare
      // this sum.
      if (!v.IsNull() && !v.IsEmpty()) s.Field += double(v.AsString().size());
    }
  }
  return s;
}

TSums ReadGdalAll(const std::string& path) {
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  TSums s;
  // A failed open returns all-zero sums.
  if (ds == nullptr) return s;
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  const int fields = OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer));
  OGR_L_ResetReading(layer);
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) SumGeometry(g, s);
    for (int i = 0; i < fields; ++i)
      if (OGR_F_IsFieldSetAndNotNull(f, i)) s.Field += double(std::strlen(OGR_F_GetFieldAsString(f, i)));
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  return s;
}

/// Vertices and coordinates must agree; the field texts differ by GDAL's
/// own fid column and number forms, so they are not compared.
void GatePolygons(benchmark::State& state, int version) {
  // Holds one state per version, kept across both benchmarks and every repetition: 0 means
  // unchecked, 1 means the readers agreed, and -1 means they differed.
  static int checked[2] = {0, 0};
  int& c = checked[version];
  if (c == 0) {
    TSums ours = ReadOursAll(PolygonPath(version)), gdal = ReadGdalAll(PolygonPath(version));
    // Forcing both field sums to 1 makes Same compare only vertices and coordinates.
    ours.Field = gdal.Field = 1;
    c = Same(ours, gdal) ? 1 : -1;
    if (c < 0)
      std::fprintf(stderr, "GML %d: ours %lld vertices %.17g, GDAL %lld vertices %.17g\n",
                   version + 2, ours.Vertices, ours.Coordinates, gdal.Vertices,
                   gdal.Coordinates);
  }
  if (c < 0) state.SkipWithError("checksums differ");
}

void BM_Polygons_Ours(benchmark::State& state) {
  // Argument 0 selects the GML 2 document and 1 the GML 3 document.
  const int version = int(state.range(0));
  GatePolygons(state, version);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadOursAll(PolygonPath(version)).Coordinates);
}

void BM_Polygons_Gdal(benchmark::State& state) {
  const int version = int(state.range(0));
  GatePolygons(state, version);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadGdalAll(PolygonPath(version)).Coordinates);
}

// Each of the five repetitions times one full read in wall-clock time; these settings produce the
// name suffixes that main lists.
BENCHMARK(BM_Polygons_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_Polygons_Gdal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_ReadGml_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_ReadGml_Gdal)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  // The kernel and GDAL's drivers must be ready before any read.
  GisKernelInit();
  GDALAllRegister();
  // This call also writes the line document through Path on first use.
  ReadGdal(); // the warm-up open writes GDAL's .gfs
  // The peak memory of one read of each polygon document, each side in a
  // child process of its own, printed beside its time ratio.
  std::string memory[2];
  for (int version : {0, 1}) {
    const std::string& path = PolygonPath(version);
    // Writing the .gfs here means the child-process reads below open a document GDAL has already
    // described.
    ReadGdalAll(path); // writes its .gfs
    const long ours = PeakMemoryKiB([&] { ReadOursAll(path); });
    const long gdal = PeakMemoryKiB([&] { ReadGdalAll(path); });
    // What the child holds before it reads anything (both sides start there).
    const long idle = PeakMemoryKiB([] {});
    // The ratio is shown with two decimals and is 0 when GDAL's peak is not positive; for example,
    // 60000 / 40000 KiB gives 1.50.
    memory[version] =
        "peak memory ours/GDAL " +
        FloatToStrF(gdal > 0 ? double(ours) / double(gdal) : 0.0, ffFixed, 15, 2) + " (" +
        IntToStr(ours) + " / " + IntToStr(gdal) + " KiB, " + IntToStr(idle) +
        " KiB before the read, " +
        FloatToStrF(double(std::filesystem::file_size(path)) / 1e6, ffFixed, 15, 0) + " MB file)";
  }
  // Each entry pairs a label with our benchmark name and GDAL's; the polygon entries also pass
  // false and their peak-memory text.
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"GML 2 lines, full pass",
                                   "BM_ReadGml_Ours/iterations:1/repeats:5/real_time",
                                   "BM_ReadGml_Gdal/iterations:1/repeats:5/real_time"},
                                  {"ogr2ogr GML 2 polygons, every vertex and field",
                                   "BM_Polygons_Ours/0/iterations:1/repeats:5/real_time",
                                   "BM_Polygons_Gdal/0/iterations:1/repeats:5/real_time", false,
                                   memory[0]},
                                  {"ogr2ogr GML 3 polygons, every vertex and field",
                                   "BM_Polygons_Ours/1/iterations:1/repeats:5/real_time",
                                   "BM_Polygons_Gdal/1/iterations:1/repeats:5/real_time", false,
                                   memory[1]}});
}
