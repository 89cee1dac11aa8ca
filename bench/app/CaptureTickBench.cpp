// One capture tick (the page sampled into the capture, image1.bmp,
// image1.jpg, world file, capture layer reload, viewer update) on the real
// engine showing the coded test page, beside two floors in the same run: a
// plain grab of the same view and a quality-90 JPEG encode of it; and the
// whole cycle the tick makes, a grab, the encode, the decode of that JPEG and
// its drawing 1:1 into a picture of the viewer's size. The tick's first step
// alone, the page sampled into the capture, beside the snapshot and crop it
// replaces. Also the tick on a canned snapshot (no engine), and the layer
// count and resident memory after many ticks; the CPU of the program and its
// engine in the 20 s after a step on a page whose map stays and one whose
// map keeps moving, beside one whose map goes where it is sent. The benchmarks run in pooled
// rounds (ours and the floors interleaved; medians) unless the command line
// chooses repetitions.
#include "app/CaptureFiles.h"
#include "app/MapCapture.h"
#include "bench/platform/web/GridPageBench.h"
#include "bench/support/RatioReporter.h"
#include "browser/WebHost.h"
#include "browser/WebHostIntf.h"
#include "gis/core/GisKernel.h"
#include "gis/raster/GisLayerJPG.h"
#include "gis/viewer/GisViewerLayer.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Timers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/web/WebEngineEnvironment.h"
#include "platform/web/WebEngineHost.h"
#include "platform/web/WebEngineQt.h"
#include "tests/browser/FakeWebHost.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class TRoomLayer : public TGIS_LayerAbstract {
public:
  bool DrawDefault() override { return true; }
  void DiscardChanges() override {}
};

/// A canned page picture of width x height.
std::unique_ptr<TBitmap> CannedPicture(int width, int height) {
  auto picture = std::make_unique<TBitmap>(width, height, pf24bit);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture->ScanLine(y);
    for (int x = 0; x < 3 * width; ++x)
      row[x] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
  }
  return picture;
}

/// A map window: the viewer over the browser, and the capture engine.
struct TCaptureRig {
  QTemporaryDir dir{"/dev/shm/sk-bench-app-XXXXXX"};
  std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
  TGIS_ViewerWnd* viewer = nullptr;
  TWebHost* web = nullptr;
  std::unique_ptr<TWebHostAdapter> adapter;
  FakeWebHost canned{3, 1};
  std::unique_ptr<TMapCapture> capture;
  bool ready = false;

  TCaptureRig(int width, int height, bool engine) {
    const std::string appDir = dir.path().toStdString() + "/";
    QFile::copy(SK_APP_TEST_PAGE, QString::fromStdString(appDir + "mapgd.htm"));
    std::ofstream(appDir + "image1.jgw", std::ios::binary) << "1\r\n0\r\n0\r\n-1\r\n0\r\n0\r\n";
    form->SetBounds(0, 0, width + 100, height + 100);
    IWebHost* host = &canned;
    if (engine) {
      web = new TWebHost(form.get());
      web->SetParent(form.get());
      web->Loaded();
      adapter = std::make_unique<TWebHostAdapter>(*web);
      host = adapter.get();
    }
    viewer = new TGIS_ViewerWnd(form.get());
    viewer->KeyPoll = [](HWND) { return false; };
    viewer->SetBorderStyle(TBorderStyle::bsNone);
    viewer->SetScrollBars(TScrollStyle::ssNone);
    viewer->SetParent(form.get());
    viewer->SetBounds(0, 0, width, height);
    form->Show();
    host->SetBounds(0, 0, width + 30, height + 30);
    canned.cannedSnapshot = CannedPicture(width + 30, height + 30);

    TCaptureEnvironment env;
    env.AppDir = appDir;
    env.Web = host;
    env.Viewer = viewer;
    env.CreateLayer = [](const std::string& name, const std::string& path) {
      auto layer = std::make_unique<TGIS_LayerJPG>();
      layer->SetName(name);
      layer->SetPath(path);
      return std::unique_ptr<TGIS_LayerAbstract>(std::move(layer));
    };
    env.CreateEmptyLayer = [] { return std::unique_ptr<TGIS_LayerAbstract>(new TRoomLayer); };
    env.ProcessMessages = [] { Application()->ProcessMessages(); };
    env.ShowMessage = [](const std::string&) {};
    capture = std::make_unique<TMapCapture>(env);
    capture->BtInicClick();
    capture->RecentrePending = true;
    capture->ApplyPosition();
    ready = webbench::WaitFor([&] {
              std::unique_ptr<TBitmap> shot = host->Snapshot();
              if (!shot) return false;
              const std::uint8_t* p = shot->ScanLine(10) + 10 * 3;
              // ... and a tick has published a capture of the position: from
              // then on every tick draws, checks and writes a capture.
              return p[0] % 16 == 8 && p[1] % 16 == 8 && p[2] % 16 == 8 &&
                     capture->HasCurrentCapture();
            }) ||
            !engine;
    capture->googleTimer().SetEnabled(false);
  }
  ~TCaptureRig() {
    capture.reset();
    adapter.reset();
    form->Hide();
  }
  void Tick() {
    capture->googleTimerTimer();
    capture->googleTimer().SetEnabled(false);
  }
};

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

void BM_CaptureTick(benchmark::State& state) {
  TCaptureRig rig(int(state.range(0)), int(state.range(1)), true);
  if (!rig.ready) return state.SkipWithError("page did not load");
  for (auto _ : state)
    rig.Tick();
  state.counters["ticks/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaptureTick)->Args({796, 613})->Args({1600, 1000})->Unit(benchmark::kMillisecond);

/// The tick's stages one by one, as the tick runs them, each timed on the
/// wall clock: milliseconds per tick in the counters.
void BM_CaptureTickStages(benchmark::State& state) {
  TCaptureRig rig(int(state.range(0)), int(state.range(1)), true);
  if (!rig.ready) return state.SkipWithError("page did not load");
  IWebHost& web = *rig.adapter;
  TMapCapture& c = *rig.capture;
  const std::string appDir = rig.dir.path().toStdString() + "/";
  const char* names[] = {"page into capture", "BMP", "JPEG", "world file", "layer reload", "paint"};
  double spent[std::size(names)] = {};
  std::unique_ptr<TBitmap> capture;
  TWorldFileMemo worldFile;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    int stage = 0;
    auto lap = [&] {
      const auto now = std::chrono::steady_clock::now();
      spent[stage++] += std::chrono::duration<double, std::milli>(now - t).count();
      t = now;
    };
    if (!DrawCaptureFromPage(web, c.CaptureWidth, c.CaptureHeight, capture))
      return state.SkipWithError("no page picture");
    lap();
    WriteCaptureBitmap(*capture, appDir);
    lap();
    WriteCaptureJpeg(*capture, appDir);
    lap();
    c.UpdatePositionReadouts();
    c.CaptureTopY = RewriteWorldFile(appDir + "image1.jgw", c.MapZoom, c.MapLat, c.MapLon,
                                     c.CaptureWidth, c.CaptureHeight, worldFile)
                        .Y;
    lap();
    c.LoadImageLayer(appDir + "image1.jpg");
    const TGIS_Extent e = rig.viewer->Get("image1.jpg")->Extent();
    rig.viewer->Lock(); // as the tick: the fit paints with the update below
    rig.viewer->SetVisibleExtent(e);
    delete rig.viewer->Get("ext");
    auto* room = new TRoomLayer;
    room->SetName("Ext");
    room->SetExtent({e.XMin - (e.XMax - e.XMin), e.YMin - (e.YMax - e.YMin),
                     e.XMax + 2 * (e.XMax - e.XMin), e.YMax + 2 * (e.YMax - e.YMin)});
    rig.viewer->Add(room);
    rig.viewer->Unlock();
    lap();
    rig.viewer->Update();
    lap();
  }
  state.counters["viewer zoom"] = rig.viewer->Zoom();
  state.counters["viewer w"] = rig.viewer->Width();
  for (std::size_t i = 0; i < std::size(names); ++i)
    state.counters[std::string(names[i]) + " ms"] =
        benchmark::Counter(spent[i], benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CaptureTickStages)
    ->Args({796, 613})
    ->Args({1600, 1000})
    ->Unit(benchmark::kMillisecond);

/// The tick's first step alone: the page sampled into the capture in one
/// pass, beside the two passes it replaces (the snapshot into a bitmap of
/// its own, then CropSnapshotShifted) in the same run.
void BM_PageIntoCapture(benchmark::State& state) {
  TCaptureRig rig(int(state.range(0)), int(state.range(1)), true);
  if (!rig.ready) return state.SkipWithError("page did not load");
  IWebHost& web = *rig.adapter;
  const int width = rig.capture->CaptureWidth, height = rig.capture->CaptureHeight;
  std::unique_ptr<TBitmap> capture;
  for (auto _ : state)
    if (!DrawCaptureFromPage(web, width, height, capture))
      return state.SkipWithError("no page picture");
}
BENCHMARK(BM_PageIntoCapture)->Args({796, 613})->Args({1600, 1000})->Unit(benchmark::kMillisecond);

void BM_PageIntoCaptureTwoPasses(benchmark::State& state) {
  TCaptureRig rig(int(state.range(0)), int(state.range(1)), true);
  if (!rig.ready) return state.SkipWithError("page did not load");
  IWebHost& web = *rig.adapter;
  const int width = rig.capture->CaptureWidth, height = rig.capture->CaptureHeight;
  std::unique_ptr<TBitmap> snapshot, capture;
  for (auto _ : state) {
    snapshot = web.SnapshotReusing(std::move(snapshot));
    if (!snapshot) return state.SkipWithError("no page picture");
    capture = CropSnapshotShifted(*snapshot, width, height, std::move(capture));
  }
}
BENCHMARK(BM_PageIntoCaptureTwoPasses)
    ->Args({796, 613})
    ->Args({1600, 1000})
    ->Unit(benchmark::kMillisecond);

/// A plain grab of the view encoded as a quality-90 JPEG into `buffer`.
void GrabAsJpeg(QWebEngineView& view, QBuffer& buffer) {
  QImage image = view.grab().toImage();
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.write(image);
}

/// The view of a rig whose page loaded and grabs at least the page's size;
/// nullptr (the run skipped with the reason) otherwise.
QWebEngineView* GrabbableView(benchmark::State& state, TCaptureRig& rig) {
  if (!rig.ready) {
    state.SkipWithError("page did not load");
    return nullptr;
  }
  QWebEngineView* view = web::HostView(rig.web->Engine());
  const QSize grabbed = view->grab().size();
  if (grabbed.width() < state.range(0) || grabbed.height() < state.range(1)) {
    state.SkipWithError("the view grabs smaller than the page");
    return nullptr;
  }
  return view;
}

void BM_GrabAndJpegFloor(benchmark::State& state) {
  TCaptureRig rig(int(state.range(0)), int(state.range(1)), true);
  QWebEngineView* view = GrabbableView(state, rig);
  if (view == nullptr) return;
  for (auto _ : state) {
    QBuffer buffer;
    GrabAsJpeg(*view, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_GrabAndJpegFloor)->Args({796, 613})->Args({1600, 1000})->Unit(benchmark::kMillisecond);

void BM_GrabJpegDecodeDrawFloor(benchmark::State& state) {
  TCaptureRig rig(int(state.range(0)), int(state.range(1)), true);
  QWebEngineView* view = GrabbableView(state, rig);
  if (view == nullptr) return;
  QImage screen(int(state.range(0)), int(state.range(1)), QImage::Format_RGB32);
  for (auto _ : state) {
    QBuffer buffer;
    GrabAsJpeg(*view, buffer);
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    const QImage decoded = reader.read();
    QPainter painter(&screen);
    painter.drawImage(0, 0, decoded);
    painter.end();
    benchmark::DoNotOptimize(screen.constBits());
  }
}
BENCHMARK(BM_GrabJpegDecodeDrawFloor)
    ->Args({796, 613})
    ->Args({1600, 1000})
    ->Unit(benchmark::kMillisecond);

void BM_CaptureTickCannedSnapshot(benchmark::State& state) {
  TCaptureRig rig(int(state.range(0)), int(state.range(1)), false);
  for (auto _ : state)
    rig.Tick();
}
BENCHMARK(BM_CaptureTickCannedSnapshot)->Args({796, 613})->Unit(benchmark::kMillisecond);

void BM_ThousandTicksKeepTwoLayers(benchmark::State& state) {
  TCaptureRig rig(796, 613, false);
  for (int i = 0; i < 50; ++i)
    rig.Tick();
  const long before = ResidentKilobytes();
  for (auto _ : state)
    for (int i = 0; i < 1000; ++i)
      rig.Tick();
  state.counters["layers"] = double(rig.viewer->Items());
  state.counters["RSS growth kB"] = double(ResidentKilobytes() - before);
}
BENCHMARK(BM_ThousandTicksKeepTwoLayers)->Iterations(1)->Unit(benchmark::kSecond);

/// CPU seconds spent so far by this process (every thread) and by the
/// processes it started and theirs (the engine's).
double ProgramAndEngineCpuSeconds() {
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  double seconds = double(self.ru_utime.tv_sec + self.ru_stime.tv_sec) +
                   double(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
  std::map<long, std::vector<long>> children;
  std::map<long, double> cpu;
  const double tick = double(sysconf(_SC_CLK_TCK));
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // After the command's closing parenthesis: state, ppid, ... utime (14), stime (15).
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field && fields.size() < 13)
      fields.push_back(field);
    if (fields.size() < 13) continue;
    const long pid = long(StrToInt64(name));
    children[long(StrToInt64(fields[1]))].push_back(pid);
    cpu[pid] = double(StrToInt64(fields[11]) + StrToInt64(fields[12])) / tick;
  }
  std::vector<long> open = children[long(getpid())];
  while (!open.empty()) {
    const long pid = open.back();
    open.pop_back();
    seconds += cpu[pid];
    for (const long child : children[pid])
      open.push_back(child);
  }
  return seconds;
}

/// The 20 s after one step east on the coded page at 796 x 613, the capture
/// on its own timer: the CPU seconds of the program and its engine as the
/// iteration's (manual) time. The page goes where it is sent (0), stays
/// where it is (1: its map ignores every move), or keeps moving on its own
/// (2: a pixel every 100 ms, as a map that follows a vehicle).
void BM_TwentySecondsAfterAStep(benchmark::State& state) {
  TCaptureRig rig(796, 613, true);
  if (!rig.ready) return state.SkipWithError("page did not load");
  TMapCapture& c = *rig.capture;
  rig.Tick(); // the timer runs on its own from here
  c.googleTimerTimer();
  if (!webbench::WaitFor([&] { return c.Readouts.Width > 0 && c.HasCurrentCapture(); }))
    return state.SkipWithError("no read-outs");
  if (state.range(0) == 1) rig.adapter->ExecScript("map.setCenter = function () {};");
  if (state.range(0) == 2)
    rig.adapter->ExecScript(
        "setInterval(function () { var p = map.getCenter(); TestMap.prototype.setCenter.call("
        "map, new OpenLayers.LonLat(p.lon + 0.02, p.lat), map.getZoom()); }, 100);");
  for (auto _ : state) {
    Extended nx = 0, ny = 0;
    const double before = ProgramAndEngineCpuSeconds();
    c.StepMap("r", nx, ny);
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    state.SetIterationTime(ProgramAndEngineCpuSeconds() - before);
  }
  state.counters["captures"] = double(c.CaptureCount());
}
BENCHMARK(BM_TwentySecondsAfterAStep)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  web::PrepareWebEngineEnvironment();
  std::vector<char*> args = PooledRounds(argc, argv);
  QApplication app(argc, args.data());
  GisKernelInit();
  return RunBenchmarksWithRatios(argc, args.data(),
                                 {{"capture tick / grab + JPEG, 796 x 613",
                                   "BM_CaptureTick/796/613", "BM_GrabAndJpegFloor/796/613"},
                                  {"capture tick / grab + JPEG, 1600 x 1000",
                                   "BM_CaptureTick/1600/1000", "BM_GrabAndJpegFloor/1600/1000"},
                                  {"capture tick / grab + encode + decode + draw, 796 x 613 "
                                   "(goal <= 1.3)",
                                   "BM_CaptureTick/796/613", "BM_GrabJpegDecodeDrawFloor/796/613"},
                                  {"capture tick / grab + encode + decode + draw, 1600 x 1000 "
                                   "(goal <= 1.3)",
                                   "BM_CaptureTick/1600/1000",
                                   "BM_GrabJpegDecodeDrawFloor/1600/1000"},
                                  {"page into capture / snapshot, then crop, 796 x 613",
                                   "BM_PageIntoCapture/796/613",
                                   "BM_PageIntoCaptureTwoPasses/796/613"},
                                  {"page into capture / snapshot, then crop, 1600 x 1000",
                                   "BM_PageIntoCapture/1600/1000",
                                   "BM_PageIntoCaptureTwoPasses/1600/1000"},
                                  {"20 s after a step, a map that stays / one that goes where "
                                   "sent",
                                   "BM_TwentySecondsAfterAStep/1/iterations:1/manual_time",
                                   "BM_TwentySecondsAfterAStep/0/iterations:1/manual_time", true,
                                   "the wall-clock line is the CPU of the program and its engine"},
                                  {"20 s after a step, a map that keeps moving / one that goes "
                                   "where sent",
                                   "BM_TwentySecondsAfterAStep/2/iterations:1/manual_time",
                                   "BM_TwentySecondsAfterAStep/0/iterations:1/manual_time", true,
                                   "the wall-clock line is the CPU of the program and its engine"}},
                                 "capture tick / floor");
}
