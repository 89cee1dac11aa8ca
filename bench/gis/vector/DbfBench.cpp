// dBASE tables: 1M records of C(20), N(10,0), N(12,3), F(20,5), L and D.
// Writing through SetField + AppendRecord on one work shape beside the same
// bytes rendered with to_chars into a plain stream; reading every field in
// order and 100k random fields beside the same reads of the same fields
// done plainly from the file (buffered stdio in order, pread at random,
// numbers parsed with from_chars). Each pair runs in the same program and
// the ratios ours / plain are printed at the end (bench/support/RatioReporter.h);
// the records per second of each side are its items per second.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "gis/core/GisFileDBF.h"
#include "gis/core/GisKernel.h"
#include "gis/vector/GisLayerVector.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

#include "bench/support/RatioReporter.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kRandomReads = 100000;

std::string PathOf(const char* name) {
  return "/tmp/" + std::string(name) + IntToStr(static_cast<long>(getpid())) + ".dbf";
}

void AddFields(TGIS_LayerVector& l) {
  l.AddField("NAME", gisFieldTypeString, 20, 0);
  l.AddField("COUNT", gisFieldTypeNumber, 10, 0);
  l.AddField("AMOUNT", gisFieldTypeNumber, 12, 3);
  l.AddField("VALUE", gisFieldTypeFloat, 20, 5);
  l.AddField("OK", gisFieldTypeBoolean, 1, 0);
  l.AddField("DAY", gisFieldTypeDate, 8, 0);
  l.PrepareExportNames(10, true);
}

/// Ours: one work shape, six SetField calls and AppendRecord per record.
void WriteOurs(const std::string& path) {
  TGIS_LayerVector layer;
  layer.Open();
  AddFields(layer);
  TGIS_Shape* shape = layer.CreateShape(gisShapeTypePoint);
  const TDateTime day = EncodeDate(2024, 2, 29);
  TGIS_FileDBF dbf(path, nullptr, nullptr, true, layer);
  dbf.WriteHeader();
  dbf.WriteStructure();
  dbf.WriteHeader();
  for (int i = 0; i < kRecords; ++i) {
    shape->SetField("NAME", "name");
    shape->SetField("COUNT", i);
    shape->SetField("AMOUNT", i * 0.25);
    shape->SetField("VALUE", i * 1.5);
    shape->SetField("OK", (i & 1) != 0);
    shape->SetField("DAY", Variant::FromDate(day));
    dbf.AppendRecord(shape);
  }
  dbf.WriteHeader();
}

/// The floor: the same record text rendered with to_chars into a stream.
void WritePlain(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::string record(1 + 20 + 10 + 12 + 20 + 1 + 8, ' ');
  char buf[32];
  for (int i = 0; i < kRecords; ++i) {
    std::fill(record.begin(), record.end(), ' ');
    record.replace(1, 4, "name");
    auto r = std::to_chars(buf, buf + 32, i);
    record.replace(31 - (r.ptr - buf), std::size_t(r.ptr - buf), buf, std::size_t(r.ptr - buf));
    r = std::to_chars(buf, buf + 32, i * 0.25, std::chars_format::fixed, 3);
    record.replace(43 - (r.ptr - buf), std::size_t(r.ptr - buf), buf, std::size_t(r.ptr - buf));
    r = std::to_chars(buf, buf + 32, i * 1.5, std::chars_format::scientific, 13);
    record.replace(43, std::size_t(r.ptr - buf), buf, std::size_t(r.ptr - buf));
    record[63] = (i & 1) != 0 ? 'Y' : 'N';
    record.replace(64, 8, "20240229");
    out.write(record.data(), std::streamsize(record.size()));
  }
}

void BM_DbfWrite_Ours(benchmark::State& state) {
  const std::string path = PathOf("dbf_ours");
  for (auto _ : state)
    WriteOurs(path);
  state.SetItemsProcessed(state.iterations() * kRecords);
  std::remove(path.c_str());
}

void BM_DbfWrite_Plain(benchmark::State& state) {
  const std::string path = PathOf("dbf_plain");
  for (auto _ : state)
    WritePlain(path);
  state.SetItemsProcessed(state.iterations() * kRecords);
  std::remove(path.c_str());
}

/// The table every read benchmark reads, written by main before they run.
const std::string& ReadPath() {
  static const std::string path = PathOf("dbf_read");
  return path;
}

// The plain reads' layout of the table written above: its header, record
// length and the fields' places and widths.
constexpr std::size_t kFields = 6;
constexpr std::size_t kHeader = 32 + 32 * kFields + 1, kLength = 72;
constexpr std::size_t kAt[kFields] = {1, 21, 31, 43, 63, 64};
constexpr std::size_t kWidth[kFields] = {20, 10, 12, 20, 1, 8};

/// One field of a record read plainly: text trimmed (its length counted in
/// `text`), numbers parsed with from_chars, the logical and the date decoded.
double ParsePlainField(const char* record, int f, std::size_t& text) {
  const char* p = record + kAt[f];
  switch (f) {
  case 0: {
    std::size_t n = kWidth[0];
    while (n > 0 && p[n - 1] == ' ')
      --n;
    const std::string value(p, n);
    text += value.size();
    return 0.0;
  }
  case 4:
    return *p == 'Y' || *p == 'y' || *p == 'T' || *p == 't' ? 1.0 : 0.0;
  case 5: {
    int day = 0;
    std::from_chars(p, p + 8, day);
    return double(day);
  }
  default: {
    const char* e = p + kWidth[f];
    while (p < e && *p == ' ')
      ++p;
    double v = 0;
    std::from_chars(p, e, v);
    return v;
  }
  }
}

void BM_DbfReadAll_Ours(benchmark::State& state) {
  TGIS_LayerVector layer;
  TGIS_FileDBF dbf(ReadPath(), nullptr, nullptr, false, layer);
  const int fields = layer.FieldCount();
  for (auto _ : state) {
    double sum = 0;
    for (std::uint32_t r = 1; r <= dbf.RecordCount(); ++r)
      for (int f = 0; f < fields; ++f) {
        const Variant v = dbf.GetField(r, f);
        if (f == 1) sum += v.AsDouble();
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

/// The floor: every field of every record in order, one buffered read of the file.
void BM_DbfReadAll_Plain(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0;
    std::size_t text = 0;
    std::FILE* in = std::fopen(ReadPath().c_str(), "rb");
    std::vector<char> record(kLength);
    std::fseek(in, long(kHeader), SEEK_SET);
    for (std::size_t r = 0; r < std::size_t(kRecords); ++r) {
      if (std::fread(record.data(), 1, kLength, in) != kLength) break;
      for (int f = 0; f < int(kFields); ++f) {
        const double v = ParsePlainField(record.data(), f, text);
        if (f == 1) sum += v;
      }
    }
    std::fclose(in);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_DbfReadRandom_Ours(benchmark::State& state) {
  TGIS_LayerVector layer;
  TGIS_FileDBF dbf(ReadPath(), nullptr, nullptr, false, layer);
  const int fields = layer.FieldCount();
  for (auto _ : state) {
    std::mt19937 rng(1);
    for (int k = 0; k < kRandomReads; ++k) {
      const std::uint32_t r = 1 + rng() % kRecords;
      const int f = int(rng() % fields);
      benchmark::DoNotOptimize(dbf.GetField(r, f));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRandomReads);
}

/// The floor: the same random fields, each record read with pread.
void BM_DbfReadRandom_Plain(benchmark::State& state) {
  for (auto _ : state) {
    std::mt19937 rng(1);
    double sum = 0;
    std::size_t text = 0;
    const int fd = ::open(ReadPath().c_str(), O_RDONLY);
    char record[kLength];
    for (int k = 0; k < kRandomReads; ++k) {
      const std::size_t r = rng() % kRecords;
      const int f = int(rng() % kFields);
      if (::pread(fd, record, kLength, off_t(kHeader + r * kLength)) == ssize_t(kLength))
        sum += ParsePlainField(record, f, text);
    }
    ::close(fd);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * kRandomReads);
}

BENCHMARK(BM_DbfWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbfWrite_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbfReadAll_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbfReadAll_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbfReadRandom_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbfReadRandom_Plain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  GisKernelInit();
  WriteOurs(ReadPath());
  const int status = RunBenchmarksWithRatios(
      argc, argv,
      {{"dBASE write, 1M records", "BM_DbfWrite_Ours", "BM_DbfWrite_Plain", false, ""},
       {"dBASE read, every field in order", "BM_DbfReadAll_Ours", "BM_DbfReadAll_Plain", false, ""},
       {"dBASE read, 100k random fields", "BM_DbfReadRandom_Ours", "BM_DbfReadRandom_Plain", false, ""}},
      "ours / plain");
  std::remove(ReadPath().c_str());
  return status;
}
