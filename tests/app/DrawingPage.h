// A coded test page on the stand-in browser that draws late, as a page in a
// busy browser does: it shows a position it was sent, or was built with, only
// once the test lets a frame pass, and it answers the capture's question
// (ShownQueryScript) as the page does: at once, with the centre and zoom its
// map shows and the question's mark, which its picture shows from the next
// frame on. With `pictureLag` the browser's picture is a frame behind the
// page, as the engine's can be.
#pragma once

#include "app/MapPage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Format.h"
#include "tests/app/CodedPage.h"
#include "tests/browser/FakeWebHost.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <exception>
#include <optional>
#include <string>

namespace apptest {

/// A position as the page's map holds it (the script's numbers).
struct TPagePlace {
  double Lon = 0, Lat = 0;
  int Zoom = 0; // the page's zoom level
};

/// The last "map.setCenter(new OpenLayers.LonLat(lon, lat), zoom" in `text`.
inline std::optional<TPagePlace> LastSetCenter(const std::string& text) {
  const char* call = "map.setCenter(new OpenLayers.LonLat(";
  const std::size_t at = text.rfind(call);
  if (at == std::string::npos) return std::nullopt;
  TPagePlace p;
  if (std::sscanf(text.c_str() + at, "map.setCenter(new OpenLayers.LonLat(%lf, %lf), %d", &p.Lon,
                  &p.Lat, &p.Zoom) != 3)
    return std::nullopt;
  return p;
}

class TDrawingPage {
public:
  /// Takes over the stand-in's navigation hook and its evaluation.
  TDrawingPage(FakeWebHost& web, int width = 796, int height = 613)
      : web_(web), width_(width), height_(height) {
    web_.onNavigate = [this] {
      scriptsAtNavigation_ = web_.scripts.size();
      mark_.reset(); // a new document
    };
    web_.evaluate = [this](const std::string& script) { return Answer(script); };
  }
  ~TDrawingPage() {
    web_.onNavigate = nullptr;
    web_.evaluate = nullptr;
  }
  TDrawingPage(const TDrawingPage&) = delete;
  TDrawingPage& operator=(const TDrawingPage&) = delete;

  /// While set, the page's map does not move for scripts (it stays where it
  /// was built or last went).
  bool ignoreScripts = false;
  /// While set, the browser's picture is the page's frame before.
  bool pictureLag = false;
  /// While set, the page has no map that can tell where it is.
  bool noMap = false;
  /// While set, the page answers where its map is but has drawn nothing:
  /// its picture is all white.
  bool blank = false;
  /// While set, its picture shows the map without the mark (a template that
  /// hides the page's margin).
  bool markHidden = false;
  /// The web-map level of the page's zoom 0 (FirstPageZoom of its source):
  /// its picture is of the level its zoom names plus this.
  int firstLevel = 0;

  /// A frame: the page shows where it was last sent (or built at), and its
  /// picture is the coded map there with the last question's mark below it.
  void Frame() {
    if (const std::optional<TPagePlace> sent = Sent()) shown_ = sent;
    std::unique_ptr<TBitmap> picture;
    if (blank) {
      picture = std::make_unique<TBitmap>();
      picture->SetPixelFormat(pf24bit);
      picture->SetSize(width_, height_);
      for (int y = 0; y < height_; ++y)
        std::memset(picture->ScanLine(y), 255, std::size_t(width_) * 3);
    } else if (shown_) {
      picture =
          CodedSnapshot(shown_->Zoom + firstLevel, shown_->Lat, shown_->Lon, width_, height_);
      if (mark_ && !markHidden) DrawMark(*picture, *mark_);
    }
    if (pictureLag) {
      if (lagged_) web_.cannedSnapshot = std::move(lagged_);
      lagged_ = std::move(picture);
    } else if (picture) {
      web_.cannedSnapshot = std::move(picture);
    }
    ++frames_;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i)
      Frame();
  }
  const std::optional<TPagePlace>& Shown() const { return shown_; }

private:
  /// Where the page was last sent, or built at when no script came since.
  std::optional<TPagePlace> Sent() {
    if (!ignoreScripts && web_.scripts.size() > scriptsAtNavigation_)
      lastSent_ = LastSetCenter(web_.scripts.back());
    else if (!web_.navigations.empty() && web_.scripts.size() == scriptsAtNavigation_)
      lastSent_ = LastSetCenter(sktest::TTempDir::Read(web_.navigations.back()));
    return lastSent_;
  }
  std::optional<std::string> Answer(const std::string& script) {
    const std::size_t at = script.rfind("(window,document,");
    unsigned serial = 0, mark = 0;
    int top = 0;
    if (at == std::string::npos ||
        std::sscanf(script.c_str() + at, "(window,document,%u,%u,%d)", &serial, &mark, &top) != 3)
      return std::nullopt;
    std::string answer = IntToStr(static_cast<Int64>(serial));
    if (noMap) return answer + " -";
    mark_ = mark;
    markTop_ = top;
    answer += " " + IntToStr(static_cast<Int64>(mark));
    if (shown_) {
      FormatSettings().DecimalSeparator = '.';
      answer += Format(" %.12f %.12f %d", {shown_->Lon, shown_->Lat, shown_->Zoom});
    }
    return answer;
  }
  /// The mark as the page draws it: its blocks in the margin below the map.
  void DrawMark(TBitmap& picture, unsigned mark) const {
    for (int block = 0; block < kShownMarkBlocks; ++block) {
      const unsigned bits = block == 0 ? 1 : block == 1 ? 6 : (mark >> (3 * (block - 2))) & 7;
      for (int y = markTop_; y < markTop_ + kShownMarkHeight && y < picture.Height(); ++y) {
        std::uint8_t* row = static_cast<std::uint8_t*>(picture.ScanLine(y));
        for (int x = kShownMarkLeft + block * kShownMarkBlock;
             x < kShownMarkLeft + (block + 1) * kShownMarkBlock && x < picture.Width(); ++x) {
          row[3 * x + 2] = bits & 1 ? 255 : 0;
          row[3 * x + 1] = bits & 2 ? 255 : 0;
          row[3 * x] = bits & 4 ? 255 : 0;
        }
      }
    }
  }

  FakeWebHost& web_;
  int width_, height_;
  std::size_t scriptsAtNavigation_ = 0;
  std::optional<TPagePlace> lastSent_, shown_;
  std::optional<unsigned> mark_;
  int markTop_ = 0;
  std::unique_ptr<TBitmap> lagged_;
  long frames_ = 0;
};

/// How many sampled pixels (every 7th column of every 7th row) of the
/// capture picture `bitmap` differ from the coded page whose top-left page
/// pixel shows global pixel (gx0, gy0) of its level, after the crop's two
/// shifts; -1 when it is not a width x height picture.
inline int WrongCapturePixels(TBitmap& bitmap, double gx0, double gy0, int width = 796,
                              int height = 613) {
  if (bitmap.Width() != width || bitmap.Height() != height) return -1;
  const TPageFrame frame{gx0, gy0};
  int wrong = 0;
  for (int y = 0; y < height; y += 7)
    for (int x = 0; x < width; x += 7) {
      const TRgb got = PixelAt(bitmap, x, y);
      const TRgb want =
          PixelCode(frame.Gx(CaptureSource(x, width)), frame.Gy(CaptureSource(y, height)));
      if (got.R != want.R || got.G != want.G || got.B != want.B) ++wrong;
    }
  return wrong;
}

/// The same for a picture file (-1 when it cannot be read).
inline int WrongCapturePixels(const std::string& path, double gx0, double gy0, int width = 796,
                              int height = 613) {
  TBitmap bitmap;
  try {
    bitmap.LoadFromFile(path);
  } catch (const std::exception&) {
    return -1;
  }
  return WrongCapturePixels(bitmap, gx0, gy0, width, height);
}

} // namespace apptest
