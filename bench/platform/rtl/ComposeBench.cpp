// Composing text whose combining marks stand out of order (a letter with a
// long run of dots above and below, alternating), against the platform's
// composing of the same marks already in order: our work is the ordering,
// which must grow with the run as the platform's composing does. Encoding
// such a run into a page that lacks the marks, and a CJK text a page holds
// as it is, show what the encoder pays for writing a text as it is. The
// ratios are printed at the end (main in ListsBench.cpp).
#include "platform/rtl/CodePages.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <iconv.h>
#include <string>

namespace {

/// 'a' and `marks` combining marks: dot below (class 220) and dot above
/// (230), alternating, or all the dots below first (canonical order).
std::string MarkRun(int marks, bool ordered) {
  std::string text = "a";
  for (int i = 0; i < marks; ++i) {
    const bool below = ordered ? i < (marks + 1) / 2 : i % 2 == 1;
    text += below ? "\u0323" : "\u0307";
  }
  return text;
}

void BM_ComposeMarksOutOfOrder(benchmark::State& state) {
  const std::string text = MarkRun(int(state.range(0)), false);
  for (auto _ : state)
    benchmark::DoNotOptimize(ComposeUtf8(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComposeMarksOutOfOrder)->Arg(1000)->Arg(100000);

void BM_PlatformComposeMarksInOrder(benchmark::State& state) {
  const std::string text = MarkRun(int(state.range(0)), true);
  for (auto _ : state) {
    const QByteArray out = QString::fromUtf8(text.data(), qsizetype(text.size()))
                               .normalized(QString::NormalizationForm_C)
                               .toUtf8();
    benchmark::DoNotOptimize(out.constData());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlatformComposeMarksInOrder)->Arg(1000)->Arg(100000);

// The same run into a page that lacks the marks: every '?' counted, the
// run composed once.
void BM_EncodeMarksOutOfOrder(benchmark::State& state) {
  const std::string text = MarkRun(int(state.range(0)), false);
  for (auto _ : state) {
    std::string out;
    benchmark::DoNotOptimize(TryConvertCodePage(text, CP_UTF8, 1252, out));
  }
}
BENCHMARK(BM_EncodeMarksOutOfOrder)->Arg(100000);

// Korean text with compatibility ideographs, held by 949 as it is.
void BM_EncodeKoreanAsGiven(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "\uF900\uAC00\uB098 ";
  for (auto _ : state) {
    std::string out;
    benchmark::DoNotOptimize(TryConvertCodePage(text, CP_UTF8, 949, out));
  }
}
BENCHMARK(BM_EncodeKoreanAsGiven);

// The floor of the same: the C library's converter alone, text to bytes.
void BM_IconvEncodeKorean(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "\uF900\uAC00\uB098 ";
  iconv_t cd = iconv_open("CP949", "UTF-8");
  std::string out(text.size() * 2, '\0');
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = text.data();
    std::size_t inLeft = text.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &dst, &dstLeft));
  }
  iconv_close(cd);
}
BENCHMARK(BM_IconvEncodeKorean);

} // namespace
