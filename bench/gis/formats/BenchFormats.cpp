// Reading shapefiles beside GDAL's OGR C API on the same files: a full pass
// summing every vertex and reading every field, and random access by UID,
// with and without the index file; saving is timed on its own. The files are
// made once by our writer (seeded): 1M points with a number, a float and a
// text field, and 100k polygons of about 40 vertices, a tenth with a hole.
// Equal checksums gate the comparison. A MIF/MID pair of 200k objects (a
// tenth of them Text, which gives no shape here, with a Time column, which
// adds no field here) is read beside GDAL and saved over itself. A save over the file itself with one
// value typed is timed for the polygons in 2-D and as PolygonZ with measures
// (the same records with a height and a measure per vertex), which keeps
// every record it did not change as the file held it. A DLG file of 50k nodes
// (each listing its lines) and 50k lines is opened, one value typed and
// saved over itself (each element it did not change kept as the file held
// it), against the same written as a new file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gdal/gdal.h>
#include <gdal/ogr_api.h>
#include <sys/resource.h>

#include "bench/support/RatioReporter.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisKernel.h"
#include "gis/formats/GisLayerDLG.h"
#include "gis/formats/GisLayerMIF.h"
#include "gis/formats/GisLayerSHP.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int POINTS = 1000000;
constexpr int POLYGONS = 100000;
constexpr int MIF_OBJECTS = 200000;
constexpr int DLG_NODES = 50000; // and as many lines

struct TData {
  std::string Folder;
  std::string Points, Polygons, PointsNoIndex, Mif, PolygonsZ, Dlg;
};

/// An optional-format DLG file: node i lists lines i and i - 1, line i
/// runs from node i to node i + 1 through 10 points; each node has one
/// attribute record, each line two.
void MakeDlg(const std::string& path) {
  std::string f;
  const auto put = [&](const std::string& r) { f += r + std::string(80 - r.size(), ' '); };
  // Numbers through the runtime (whatever the locale's decimal mark): a
  // coordinate in hundredths, written with two decimals in 12 columns.
  const auto coordinate = [](std::int64_t hundredths) {
    const std::string two = IntToStr(int(hundredths % 100));
    const std::string text =
        IntToStr(hundredths / 100) + "." + (two.size() < 2 ? "0" : "") + two;
    return std::string(12 - text.size(), ' ') + text;
  };
  for (int i = 1; i <= 14; ++i)
    put("HEADER " + IntToStr(i));
  put(Format("%-24s%6d%6d 01 %6d%6d 010%6d%6d 000%6d%2d",
             {"ROADS", DLG_NODES, DLG_NODES, 0, 0, DLG_NODES, DLG_NODES, 0, 0}));
  for (int i = 1; i <= DLG_NODES; ++i) {
    put(Format("N%5d", {i}) + coordinate(std::int64_t(1000 + i) * 100) +
        coordinate(std::int64_t(2000 + i % 97) * 100) +
        Format("%6d%6d%6d%6d%6d%6d", {0, 2, 0, 1, 0, 0}));
    put(Format("%6d%6d", {i, i == 1 ? DLG_NODES : i - 1}));
    put("    50   412");
  }
  for (int i = 1; i <= DLG_NODES; ++i) {
    put(Format("L%5d%6d%6d%6d%6d", {i, i, i % DLG_NODES + 1, 0, 0}) + std::string(12, ' ') +
        Format("%6d%6d%6d", {10, 2, 0}));
    std::string c;
    for (int k = 0; k < 10; ++k) {
      c += coordinate(std::int64_t(1000 + i) * 100 + k * 10) + coordinate(std::int64_t(2000 + k) * 100);
      if (k % 3 == 2 || k == 9) {
        put(c);
        c.clear();
      }
    }
    put("   170   201");
    put("   170   209");
  }
  std::ofstream(path, std::ios::binary) << f;
}

/// Points with a text, a Time and a number; every tenth object a Text (its
/// number 0, so that the numbers sum alike whether it is read or not).
void MakeMif(const std::string& path) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(-1e5, 1e5);
  std::string mif = "Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
                    "Columns 3\r\n  NAME Char(16)\r\n  AT Time\r\n  N Integer\r\nData\r\n\r\n";
  std::string mid;
  // Numbers through the runtime, whatever the locale's decimal mark.
  const auto num = [](double v) { return GisFloatToStr(std::round(v * 1000) / 1000); };
  const auto time = [&] {
    const std::string t = IntToStr(int(rng() % 235959000));
    return std::string(9 - t.size(), '0') + t;
  };
  for (int i = 0; i < MIF_OBJECTS; ++i) {
    const double x = d(rng), y = d(rng);
    if (i % 10 == 5) {
      mif += "Text\r\n    \"label " + IntToStr(i) + "\"\r\n    " + num(x) + " " + num(y) + " " +
             num(x + 10) + " " + num(y + 5) + "\r\n    Font (\"Arial\",0,9,0)\r\n";
      mid += "\"t" + IntToStr(i) + "\"," + time() + ",0\r\n";
    } else {
      mif += "Point " + num(x) + " " + num(y) + "\r\n";
      const std::string at = time();
      mid += "\"p" + IntToStr(i) + "\"," + at + "," + IntToStr(int(rng() % 1000)) + "\r\n";
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(mif.data(), 1, mif.size(), f);
  std::fclose(f);
  f = std::fopen((path.substr(0, path.size() - 4) + ".mid").c_str(), "wb");
  std::fwrite(mid.data(), 1, mid.size(), f);
  std::fclose(f);
}

void MakePoints(const std::string& path) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(-1e5, 1e5);
  TGIS_LayerVector source;
  source.Open();
  source.AddField("ID", gisFieldTypeNumber, 10, 0);
  source.AddField("VAL", gisFieldTypeFloat, 20, 5);
  source.AddField("NAME", gisFieldTypeString, 16, 0);
  for (int i = 0; i < POINTS; ++i) {
    TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({d(rng), d(rng)});
    s->Unlock();
    s->SetField("ID", i);
    s->SetField("VAL", double(int(rng() % 100000)) / 16);
    s->SetField("NAME", "name" + IntToStr(int(rng() % 100000)));
  }
  TGIS_LayerSHP out;
  out.SetPath(path);
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

void MakePolygons(const std::string& path) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> d(-1e5, 1e5);
  TGIS_LayerVector source;
  source.Open();
  source.AddField("ID", gisFieldTypeNumber, 10, 0);
  source.AddField("KIND", gisFieldTypeString, 8, 0);
  for (int i = 0; i < POLYGONS; ++i) {
    TGIS_Shape* s = source.CreateShape(gisShapeTypePolygon);
    s->Lock(2);
    const double cx = d(rng), cy = d(rng), r = 50 + rng() % 50;
    const int n = 35 + int(rng() % 10);
    s->AddPart();
    for (int k = 0; k <= n; ++k) { // clockwise
      const double a = -2 * M_PI * (k % n) / n;
      s->AddPoint({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    if (i % 10 == 0) {
      s->AddPart();
      for (int k = 0; k <= 4; ++k) {
        const double a = 2 * M_PI * (k % 4) / 4;
        s->AddPoint({cx + 10 * std::cos(a), cy + 10 * std::sin(a)});
      }
    }
    s->Unlock();
    s->SetField("ID", i);
    s->SetField("KIND", i % 10 == 0 ? "holed" : "plain");
  }
  TGIS_LayerSHP out;
  out.SetPath(path);
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

/// The 2-D polygons again as PolygonZ records with measures: each vertex a
/// height and a measure of its own. The table is the same.
void MakePolygonsZ(const std::string& from, const std::string& to) {
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto be = [](const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
  };
  auto putBE = [](std::string& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
      b.push_back(char(v >> (8 * i)));
  };
  auto putLE = [](std::string& b, const void* p, std::size_t n) {
    b.append(static_cast<const char*>(p), n); // x86-64: little-endian
  };
  const std::string shp = read(from);
  std::string out = shp.substr(0, 100), shx = shp.substr(0, 100);
  double lo = 1e300, hi = -1e300;
  for (std::size_t at = 100, k = 0; at + 8 <= shp.size(); ++k) {
    const std::size_t length = std::size_t(be(shp, at + 4)) * 2;
    std::string content = shp.substr(at + 8, length);
    std::int32_t parts = 0, points = 0;
    std::memcpy(&parts, content.data() + 36, 4);
    std::memcpy(&points, content.data() + 40, 4);
    const std::int32_t code = 15;
    std::memcpy(content.data(), &code, 4);
    for (int series = 0; series < 2; ++series) {
      std::vector<double> v(static_cast<std::size_t>(points));
      for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = series == 0 ? double((k * 7 + i) % 500) : double(k) + double(i) / 64;
      const double range[2] = {*std::min_element(v.begin(), v.end()),
                               *std::max_element(v.begin(), v.end())};
      lo = std::min(lo, range[0]);
      hi = std::max(hi, range[1]);
      putLE(content, range, 16);
      putLE(content, v.data(), 8 * v.size());
    }
    putBE(shx, std::uint32_t(out.size() / 2));
    putBE(shx, std::uint32_t(content.size() / 2));
    putBE(out, std::uint32_t(k + 1));
    putBE(out, std::uint32_t(content.size() / 2));
    out += content;
    at += 8 + length;
  }
  for (std::string* b : {&out, &shx}) {
    const std::int32_t code = 15;
    std::memcpy(b->data() + 32, &code, 4);
    const double ranges[4] = {lo, hi, lo, hi}; // the header's ranges need not be tight
    std::memcpy(b->data() + 68, ranges, 32);
    const std::uint32_t words = std::uint32_t(b->size() / 2);
    for (int i = 0; i < 4; ++i)
      (*b)[std::size_t(24 + i)] = char(words >> (8 * (3 - i)));
  }
  const std::string stem = to.substr(0, to.size() - 4);
  std::ofstream(to, std::ios::binary) << out;
  std::ofstream(stem + ".shx", std::ios::binary) << shx;
  std::filesystem::copy_file(from.substr(0, from.size() - 4) + ".dbf", stem + ".dbf",
                             std::filesystem::copy_options::overwrite_existing);
}

const TData& Data() {
  static const TData data = [] {
    GisKernelInit();
    GDALAllRegister();
    TData d;
    d.Folder = (std::filesystem::temp_directory_path() / "sk-bench-formats").string();
    std::filesystem::create_directories(d.Folder);
    d.Points = d.Folder + "/points.shp";
    d.Polygons = d.Folder + "/polygons.shp";
    d.PointsNoIndex = d.Folder + "/noindex.shp";
    d.Mif = d.Folder + "/objects.mif";
    if (!std::filesystem::exists(d.Points)) MakePoints(d.Points);
    if (!std::filesystem::exists(d.Polygons)) MakePolygons(d.Polygons);
    if (!std::filesystem::exists(d.Mif)) MakeMif(d.Mif);
    d.Dlg = d.Folder + "/roads.opt";
    if (!std::filesystem::exists(d.Dlg)) MakeDlg(d.Dlg);
    d.PolygonsZ = d.Folder + "/polygonsz.shp";
    if (!std::filesystem::exists(d.PolygonsZ)) MakePolygonsZ(d.Polygons, d.PolygonsZ);
    for (const char* ext : {".shp", ".dbf"})
      std::filesystem::copy_file(d.Folder + "/points" + ext, d.Folder + "/noindex" + ext,
                                 std::filesystem::copy_options::overwrite_existing);
    return d;
  }();
  return data;
}

/// Open, then every vertex and every field of every shape.
double ReadOurs(const std::string& path) {
  TGIS_LayerSHP layer;
  layer.SetPath(path);
  layer.Open();
  double sum = 0;
  const int fields = layer.FieldCount();
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    const int parts = s->GetNumParts();
    for (int p = 0; p < parts; ++p)
      for (int i = 0, n = s->GetPartSize(p); i < n; ++i) {
        const TGIS_Point pt = s->GetPoint(p, i);
        sum += pt.X + pt.Y;
      }
    for (int f = 0; f < fields; ++f) {
      const TGIS_FieldInfo& info = *layer.GetFieldInfo(f);
      const Variant v = s->GetField(info.NewName);
      sum += info.FieldType == gisFieldTypeString ? double(v.AsString().size()) : v.AsDouble();
    }
  }
  return sum;
}

double SumGeometry(OGRGeometryH g) {
  double sum = 0;
  const int n = OGR_G_GetGeometryCount(g);
  if (n > 0) {
    for (int i = 0; i < n; ++i)
      sum += SumGeometry(OGR_G_GetGeometryRef(g, i));
    return sum;
  }
  const int points = OGR_G_GetPointCount(g);
  for (int i = 0; i < points; ++i)
    sum += OGR_G_GetX(g, i) + OGR_G_GetY(g, i);
  return sum;
}

double ReadGdal(const std::string& path) {
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (ds == nullptr) return -1;
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  const int fields = OGR_FD_GetFieldCount(defn);
  double sum = 0;
  OGR_L_ResetReading(layer);
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) sum += SumGeometry(g);
    for (int i = 0; i < fields; ++i) {
      if (OGR_Fld_GetType(OGR_FD_GetFieldDefn(defn, i)) == OFTString)
        sum += double(std::string(OGR_F_GetFieldAsString(f, i)).size());
      else
        sum += OGR_F_GetFieldAsDouble(f, i);
    }
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  return sum;
}

bool SameSum(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

void Gate(benchmark::State& state, const std::string& path) {
  static std::vector<std::string> checked;
  for (const auto& c : checked)
    if (c == path) return;
  const double ours = ReadOurs(path), gdal = ReadGdal(path);
  if (!SameSum(ours, gdal)) state.SkipWithError("checksums differ");
  checked.push_back(path);
}

void SetCounters(benchmark::State& state, int shapes) {
  state.counters["shapes/s"] =
      benchmark::Counter(double(shapes), benchmark::Counter::kIsIterationInvariantRate);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak RSS MB"] = double(u.ru_maxrss) / 1024;
}

void BM_ReadPoints_Ours(benchmark::State& state) {
  Gate(state, Data().Points);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadOurs(Data().Points));
  SetCounters(state, POINTS);
}
void BM_ReadPoints_Gdal(benchmark::State& state) {
  Gate(state, Data().Points);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadGdal(Data().Points));
  SetCounters(state, POINTS);
}
void BM_ReadPolygons_Ours(benchmark::State& state) {
  Gate(state, Data().Polygons);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadOurs(Data().Polygons));
  SetCounters(state, POLYGONS);
}
void BM_ReadPolygons_Gdal(benchmark::State& state) {
  Gate(state, Data().Polygons);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadGdal(Data().Polygons));
  SetCounters(state, POLYGONS);
}

constexpr int LOOKUPS = 100000;

std::vector<int> RandomUids() {
  std::mt19937 rng(5);
  std::vector<int> uids(LOOKUPS);
  for (int& u : uids)
    u = 1 + int(rng() % POINTS);
  return uids;
}

double LookupOurs(const std::string& path) {
  static const std::vector<int> uids = RandomUids();
  TGIS_LayerSHP layer;
  layer.SetPath(path);
  layer.Open();
  double sum = 0;
  for (int uid : uids) {
    const TGIS_Point p = layer.GetShape(uid)->GetPoint(0, 0);
    sum += p.X + p.Y;
  }
  return sum;
}

double LookupGdal(const std::string& path) {
  static const std::vector<int> uids = RandomUids();
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  double sum = 0;
  for (int uid : uids) {
    OGRFeatureH f = OGR_L_GetFeature(layer, uid - 1);
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    sum += OGR_G_GetX(g, 0) + OGR_G_GetY(g, 0);
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  return sum;
}

void BM_GetShape_Ours(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state)
    sum = LookupOurs(Data().Points);
  if (!SameSum(sum, LookupGdal(Data().Points))) state.SkipWithError("checksums differ");
  SetCounters(state, LOOKUPS);
}
void BM_GetShapeNoIndex_Ours(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state)
    sum = LookupOurs(Data().PointsNoIndex);
  if (!SameSum(sum, LookupGdal(Data().Points))) state.SkipWithError("checksums differ");
  SetCounters(state, LOOKUPS);
}
void BM_GetShape_Gdal(benchmark::State& state) {
  Data();
  for (auto _ : state)
    benchmark::DoNotOptimize(LookupGdal(Data().Points));
  SetCounters(state, LOOKUPS);
}

/// Saving 1M points read from a shapefile into another (the commit's flushes included).
void BM_SavePoints_Ours(benchmark::State& state) {
  const std::string target = Data().Folder + "/saved.shp";
  for (auto _ : state) {
    TGIS_LayerSHP source;
    source.SetPath(Data().Points);
    source.Open();
    TGIS_LayerSHP out;
    out.SetPath(target);
    out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  SetCounters(state, POINTS);
}

/// Open, then every point and the number of every shape (ours), or of every
/// feature (GDAL, whose Text features add 0).
double ReadMifOurs(const std::string& path) {
  TGIS_LayerMIF layer;
  layer.SetPath(path);
  layer.Open();
  double sum = 0;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    sum += s->GetField("N").AsDouble() + double(s->GetField("NAME").AsString().size());
  }
  return sum;
}
double ReadMifGdal(const std::string& path) {
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (ds == nullptr) return -1;
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  const int n = OGR_FD_GetFieldIndex(defn, "N"), name = OGR_FD_GetFieldIndex(defn, "NAME");
  double sum = 0;
  OGR_L_ResetReading(layer);
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    if (OGR_F_GetFieldAsInteger(f, n) != 0 || OGR_F_GetFieldAsString(f, name)[0] == 'p')
      sum += OGR_F_GetFieldAsDouble(f, n) + double(std::string(OGR_F_GetFieldAsString(f, name)).size());
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  return sum;
}
void BM_ReadMif_Ours(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state)
    sum = ReadMifOurs(Data().Mif);
  if (!SameSum(sum, ReadMifGdal(Data().Mif))) state.SkipWithError("checksums differ");
  SetCounters(state, MIF_OBJECTS);
}
void BM_ReadMif_Gdal(benchmark::State& state) {
  Data();
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadMifGdal(Data().Mif));
  SetCounters(state, MIF_OBJECTS);
}
/// Opening the pair and saving it over itself (Text objects and Time cells
/// kept where this build keeps them).
void BM_SaveMifOverItself_Ours(benchmark::State& state) {
  const std::string copy = Data().Folder + "/saved.mif";
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* ext : {".mif", ".mid"})
      std::filesystem::copy_file(Data().Folder + "/objects" + ext, Data().Folder + "/saved" + ext,
                                 std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    TGIS_LayerMIF layer;
    layer.SetPath(copy);
    layer.Open();
    layer.SaveData();
  }
  SetCounters(state, MIF_OBJECTS);
}

/// A save over the file itself of a copy of `path` with one value typed
/// (the copy is made outside the timing); `clipped`: the save is clipped
/// to the left half of the layer's extent (the shapes there kept whole,
/// those across its edge cut).
void SaveInPlace(benchmark::State& state, const std::string& path, bool clipped = false) {
  const std::string stem = path.substr(0, path.size() - 4), copy = stem + "-saved";
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* ext : {".shp", ".shx", ".dbf"})
      std::filesystem::copy_file(stem + ext, copy + ext,
                                 std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(copy + ".shp.RTREE");
    state.ResumeTiming();
    TGIS_LayerSHP layer;
    layer.SetPath(copy + ".shp");
    layer.Open();
    layer.GetShape(POLYGONS / 2)->MakeEditable()->SetField("KIND", "typed");
    if (clipped) {
      const TGIS_Extent e = layer.Extent();
      layer.ImportLayer(&layer, {e.XMin, e.YMin, (e.XMin + e.XMax) / 2, e.YMax},
                        gisShapeTypeUnknown, "", true);
    } else {
      layer.SaveData();
    }
  }
  SetCounters(state, POLYGONS);
}
void BM_SaveInPlaceClippedPolygonsZM_Ours(benchmark::State& state) {
  SaveInPlace(state, Data().PolygonsZ, true);
}
void BM_SaveInPlaceClippedPolygons2D_Ours(benchmark::State& state) {
  SaveInPlace(state, Data().Polygons, true);
}
void BM_SaveInPlacePolygonsZM_Ours(benchmark::State& state) {
  SaveInPlace(state, Data().PolygonsZ);
}
void BM_SaveInPlacePolygons2D_Ours(benchmark::State& state) {
  SaveInPlace(state, Data().Polygons);
}

/// A copy of the DLG file opened, one value typed, and saved over itself or
/// (`asNew`) written as a new file by the same writer.
void SaveDlg(benchmark::State& state, bool asNew) {
  const std::string copy = Data().Folder + "/roads-saved.opt",
                    other = Data().Folder + "/roads-new.opt";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(Data().Dlg, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(other);
    state.ResumeTiming();
    TGIS_LayerDLG layer;
    layer.SetPath(copy);
    layer.Open();
    layer.GetShape(DLG_NODES + DLG_NODES / 2)->MakeEditable()->SetField("DLG_MINOR1", 200);
    if (asNew) {
      TGIS_LayerDLG out;
      out.SetPath(other);
      out.ImportLayer(&layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    } else {
      layer.SaveData();
    }
  }
  SetCounters(state, 2 * DLG_NODES);
}
void BM_SaveDlgOverItself_Ours(benchmark::State& state) {
  SaveDlg(state, false);
}
void BM_SaveDlgAsNew_Ours(benchmark::State& state) {
  SaveDlg(state, true);
}

#define SK_FORMAT_BENCH(name)                                                                    \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime()

SK_FORMAT_BENCH(BM_ReadPoints_Ours);
SK_FORMAT_BENCH(BM_ReadPoints_Gdal);
SK_FORMAT_BENCH(BM_ReadPolygons_Ours);
SK_FORMAT_BENCH(BM_ReadPolygons_Gdal);
SK_FORMAT_BENCH(BM_GetShape_Ours);
SK_FORMAT_BENCH(BM_GetShapeNoIndex_Ours);
SK_FORMAT_BENCH(BM_GetShape_Gdal);
SK_FORMAT_BENCH(BM_SavePoints_Ours);
SK_FORMAT_BENCH(BM_ReadMif_Ours);
SK_FORMAT_BENCH(BM_ReadMif_Gdal);
SK_FORMAT_BENCH(BM_SaveMifOverItself_Ours);
SK_FORMAT_BENCH(BM_SaveInPlacePolygonsZM_Ours);
SK_FORMAT_BENCH(BM_SaveInPlacePolygons2D_Ours);
SK_FORMAT_BENCH(BM_SaveInPlaceClippedPolygonsZM_Ours);
SK_FORMAT_BENCH(BM_SaveInPlaceClippedPolygons2D_Ours);
SK_FORMAT_BENCH(BM_SaveDlgOverItself_Ours);
SK_FORMAT_BENCH(BM_SaveDlgAsNew_Ours);

} // namespace

int main(int argc, char** argv) {
  Data();
  return RunBenchmarksWithRatios(
      argc, argv,
      {{"shapefile points, full pass", "BM_ReadPoints_Ours/iterations:1/repeats:5/real_time",
        "BM_ReadPoints_Gdal/iterations:1/repeats:5/real_time"},
       {"shapefile polygons, full pass", "BM_ReadPolygons_Ours/iterations:1/repeats:5/real_time",
        "BM_ReadPolygons_Gdal/iterations:1/repeats:5/real_time"},
       {"100k random UIDs", "BM_GetShape_Ours/iterations:1/repeats:5/real_time",
        "BM_GetShape_Gdal/iterations:1/repeats:5/real_time"},
       {"100k random UIDs without .shx",
        "BM_GetShapeNoIndex_Ours/iterations:1/repeats:5/real_time",
        "BM_GetShape_Gdal/iterations:1/repeats:5/real_time"},
       {"MIF 200k objects, open and full pass", "BM_ReadMif_Ours/iterations:1/repeats:5/real_time",
        "BM_ReadMif_Gdal/iterations:1/repeats:5/real_time"},
       {"100k polygons saved over themselves, ZM / 2-D",
        "BM_SaveInPlacePolygonsZM_Ours/iterations:1/repeats:5/real_time",
        "BM_SaveInPlacePolygons2D_Ours/iterations:1/repeats:5/real_time"},
       {"100k polygons clipped to half over themselves, ZM / 2-D",
        "BM_SaveInPlaceClippedPolygonsZM_Ours/iterations:1/repeats:5/real_time",
        "BM_SaveInPlaceClippedPolygons2D_Ours/iterations:1/repeats:5/real_time"},
       {"DLG 50k nodes, 50k lines: a value typed, saved over itself / as a new file",
        "BM_SaveDlgOverItself_Ours/iterations:1/repeats:5/real_time",
        "BM_SaveDlgAsNew_Ours/iterations:1/repeats:5/real_time"}});
}
