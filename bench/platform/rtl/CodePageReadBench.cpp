// Reading a table's text value by value, as a table's reader does: 1,000
// values of a GBK table (two in three hold a code GB2312 lacks) read as 936
// and as GB2312, the narrow standard whose missing codes read as its
// Windows page reads them. The floor is the C library's converter alone,
// opened once, reading the same values as GBK. The ratios are printed at
// the end (main in ListsBench.cpp).
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Strings.h"

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> GbkValues() {
  const char* words[] = {"朱镕基", "北京市", "王喆 上海", "镕钢厂", "浦东新区", "堃"};
  std::vector<std::string> values;
  for (int i = 0; i < 1000; ++i)
    values.push_back(Utf8ToCodePage(std::string(words[i % 6]) + " " + IntToStr(i), 936));
  return values;
}

void BM_ReadGbkValues(benchmark::State& state) {
  const std::vector<std::string> values = GbkValues();
  const int page = state.range(0) == 0 ? 936 : CodePageFromName("GB2312");
  for (auto _ : state)
    for (const std::string& value : values)
      benchmark::DoNotOptimize(CodePageToUtf8(value, page));
  state.SetItemsProcessed(state.iterations() * std::int64_t(values.size()));
}
BENCHMARK(BM_ReadGbkValues)->Arg(0)->Arg(1);

void BM_IconvReadGbkValues(benchmark::State& state) {
  const std::vector<std::string> values = GbkValues();
  iconv_t cd = iconv_open("UTF-8", "GBK");
  for (auto _ : state)
    for (const std::string& value : values) {
      std::string out(value.size() * 4 + 16, '\0');
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char* in = const_cast<char*>(value.data());
      std::size_t inLeft = value.size();
      char* dst = out.data();
      std::size_t dstLeft = out.size();
      iconv(cd, &in, &inLeft, &dst, &dstLeft);
      out.resize(out.size() - dstLeft);
      benchmark::DoNotOptimize(out);
    }
  iconv_close(cd);
  state.SetItemsProcessed(state.iterations() * std::int64_t(values.size()));
}
BENCHMARK(BM_IconvReadGbkValues);

} // namespace
