// The drawing that every shape shares (see GisShape.h and GisShapeDraw.h):
// paint extents, invalidation, markers and the selection frame, drawable
// copies (in a viewer that shows one hemisphere, of the part it shows: the
// shown copy that such a viewer also labels, locates and measures), vertex
// marks and numbers, flashing and charts; the screen decimation of parts
// that lines and polygons draw with.
#include "gis/vector/GisShapeDraw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "gis/core/GisDefsStyles.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/vector/GisTopologyContour.h"
#include "gis/viewer/GisChart.h"
#include "gis/viewer/GisGDI.h"
#include "gis/viewer/GisViewer.h"
#include "platform/graphics/Gdi.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Ticks.h"

namespace {

constexpr int DEFAULT_MAX_DRAW_POINTS = 134217728; // 2^27

int& MaxDrawPoints() {
  static int cap = DEFAULT_MAX_DRAW_POINTS;
  return cap;
}

/// Pixels of a drawable copy's screen-safe window: coordinates stay within
/// ±16000 of the window.
constexpr int SCREEN_SAFE = 16000;

/// Vertex marks: half the side of a square, in pixels.
constexpr int VERTEX_MARK = 3;

constexpr TColor NEAR_BLACK = 0x010101;
constexpr TColor RED = 0x0000FF;
constexpr TColor YELLOW = 0x00FFFF;
constexpr TColor GREEN = 0x008000;
constexpr TColor BLUE = 0xFF0000;
constexpr TColor WHITE = 0xFFFFFF;

/// A twips (or negative pixels) value that may come from a sum or product of
/// style values, brought into the range TwipsToPixels takes.
int ClampTwips(std::int64_t value) {
  return int(std::clamp<std::int64_t>(value, -INT_MAX, INT_MAX));
}

/// In 64 bits: screen points of far vertices may stand near both ends of
/// the int range.
std::int64_t Manhattan(const TPoint& a, const TPoint& b) {
  return std::abs(std::int64_t(a.x) - b.x) + std::abs(std::int64_t(a.y) - b.y);
}

TGIS_Extent Widened(const TGIS_Extent& e, double dx, double dy) {
  return {e.XMin - dx, e.YMin - dy, e.XMax + dx, e.YMax + dy};
}

bool Inside(const TGIS_Point& p, const TGIS_Extent& e) {
  return p.X >= e.XMin && p.X <= e.XMax && p.Y >= e.YMin && p.Y <= e.YMax;
}

/// A solid brush of `brush` and a solid black pen one pixel wide.
void PrepareMark(TGIS_GDI& gdi, TColor brush) {
  gdi.PrepareBrush(brush, nullptr, GIS_BRUSH_SOLID);
  gdi.PrepareSolidPen(NEAR_BLACK, 1, true);
}

void Square(TGIS_GDI& gdi, const TPoint& p) {
  gdi.Rectangle(p.x - VERTEX_MARK, p.y - VERTEX_MARK, p.x + VERTEX_MARK, p.y + VERTEX_MARK);
}

// ---- flash colour sets ----------------------------------------------------------------------

void PlainFeature(TGIS_ParamsFeature& f, TColor color, TColor outline) {
  f.SetColor(color);
  f.SetPattern(bsSolid);
  f.SetBitmap(nullptr);
  f.SetOutlineColor(outline);
}

void FlashSetA(TGIS_Viewer& viewer, TGIS_ParamsSectionVector& section) {
  TGIS_ParamsLine& line = section.GetLine();
  if (line.Width() == GIS_RENDER_SIZE || viewer.TwipsToPixels(line.Width()) < 3) line.SetWidth(-3);
  PlainFeature(line, RED, YELLOW);
  line.SetSymbol(nullptr);
  TGIS_ParamsArea& area = section.GetArea();
  PlainFeature(area, RED, YELLOW);
  area.SetSymbol(nullptr);
  TGIS_ParamsMarker& marker = section.GetMarker();
  if (marker.Size() == GIS_RENDER_SIZE || viewer.TwipsToPixels(marker.Size()) < 5)
    marker.SetSize(-5);
  PlainFeature(marker, RED, YELLOW);
  marker.SetSymbol(nullptr);
}

void FlashSetB(TGIS_ParamsSectionVector& section) {
  PlainFeature(section.GetLine(), YELLOW, RED);
  section.GetLine().SetSymbol(nullptr);
  PlainFeature(section.GetArea(), YELLOW, RED);
  section.GetArea().SetSymbol(nullptr);
  PlainFeature(section.GetMarker(), YELLOW, RED);
  section.GetMarker().SetSymbol(nullptr);
  section.GetMarker().SetSize(-8);
}

/// Whether the layer's conversion leaves the shape's stored points as they
/// are in viewer units: raw points (lock level 2 and above, no layer), or a
/// layer whose conversion keeps every point.
bool StoredPointsAreViewerPoints(const TGIS_Shape& shape) {
  const TGIS_LayerVector* layer = shape.Layer();
  return shape.LockLevel() >= 2 || layer == nullptr || layer->ConvertsPointsAsTheyAre();
}

/// The vertices of one part in viewer units, read straight from the stored
/// points of lines and polygons (as GetPoint gives them).
class TPartReader {
public:
  TPartReader(const TGIS_Shape& shape, int part)
      : shape_(shape), part_(part), direct_((shape.ShapeType() == gisShapeTypeArc ||
                                             shape.ShapeType() == gisShapeTypePolygon) &&
                                            shape.PointsBlock().Data != nullptr),
        data_(direct_ ? shape.PointsBlock().Data + 16 * std::size_t(shape.GetPartStart(part))
                      : nullptr),
        convert_(direct_ && !StoredPointsAreViewerPoints(shape)) {}
  TGIS_Point operator[](int k) const {
    if (!direct_) return shape_.GetPoint(part_, k);
    TGIS_Point p;
    std::memcpy(&p.X, data_ + 16 * std::size_t(k), 8);
    std::memcpy(&p.Y, data_ + 16 * std::size_t(k) + 8, 8);
    return convert_ ? shape_.Layer()->PointToViewer(p) : p;
  }
  /// The first `n` vertices through `map`, thinned into `out` (room for
  /// `n`): the first and the last are kept, and each other one when it lies
  /// more than `threshold` pixels (Manhattan) from the last one kept.
  /// Stored points that need no conversion are read straight from the
  /// record (it holds them as X, Y doubles).
  int Thin(const TGIS_Viewer::TScreenTransform& map, int n, double threshold, TPoint* out) const {
    if (direct_ && !convert_)
      return ThinEach(map, n, threshold, out, [this](int k) {
        TGIS_Point p;
        std::memcpy(&p.X, data_ + 16 * std::size_t(k), 8);
        std::memcpy(&p.Y, data_ + 16 * std::size_t(k) + 8, 8);
        return p;
      });
    return ThinEach(map, n, threshold, out, [this](int k) { return (*this)[k]; });
  }

private:
  template <class Read>
  static int ThinEach(const TGIS_Viewer::TScreenTransform& map, int n, double threshold,
                      TPoint* out, Read read) {
    // Each interior point is written and kept by advancing the count, not by
    // a branch: which points stay is as good as random to a predictor. The
    // last kept point stays in registers.
    TPoint last = map(read(0));
    out[0] = last;
    int count = 1;
    for (int k = 1; k < n - 1; ++k) {
      const TPoint p = map(read(k));
      out[count] = p;
      const bool keep = Manhattan(p, last) > threshold;
      count += int(keep);
      last = keep ? p : last;
    }
    if (n > 1) out[count++] = map(read(n - 1));
    return count;
  }

  const TGIS_Shape& shape_;
  const int part_;
  const bool direct_;
  const std::uint8_t* data_;
  const bool convert_;
};

/// The shape's extent in viewer units (GetExtent). Without rotation and
/// projection the conversion keeps the order of coordinates, so the stored
/// box converted whole is the extent of the converted vertices.
TGIS_Extent DrawExtentOf(TGIS_Shape& shape, TGIS_Viewer& viewer) {
  if (StoredPointsAreViewerPoints(shape)) return shape.GetExtentRaw();
  if (viewer.RotationAngle() == 0 && viewer.Projection() == nullptr)
    return GisShapeViewerExtent(shape);
  return shape.GetExtent();
}

// ---- what a disc shows ----------------------------------------------------------------------

/// The stored points of one part, in layer units.
std::vector<TGIS_Point> StoredPart(const TGIS_Shape& shape, int part) {
  std::vector<TGIS_Point> out;
  const int n = shape.GetPartSize(part);
  const TGIS_ShapeBlock& block = shape.PointsBlock();
  if (n <= 0 || block.Data == nullptr) return out;
  const bool points =
      shape.ShapeType() == gisShapeTypePoint || shape.ShapeType() == gisShapeTypeMultiPoint;
  const std::size_t start = points ? 0 : std::size_t(shape.GetPartStart(part));
  if ((start + std::size_t(n)) * 16 > block.Capacity) return out;
  out.resize(std::size_t(n));
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::memcpy(&out[i].X, block.Data + 16 * (start + i), 8);
    std::memcpy(&out[i].Y, block.Data + 16 * (start + i) + 8, 8);
  }
  return out;
}

/// Whether a viewer whose projection shows one hemisphere leaves out this
/// vertex of the shape (`horizon`: the layer's viewer has such a projection).
bool BeyondHorizon(const TGIS_Shape& shape, bool horizon, int part, int index) {
  if (!horizon || shape.LockLevel() >= 2) return false;
  const TGIS_ShapeBlock& block = shape.PointsBlock();
  const bool points =
      shape.ShapeType() == gisShapeTypePoint || shape.ShapeType() == gisShapeTypeMultiPoint;
  const std::size_t at = std::size_t(points ? 0 : shape.GetPartStart(part)) + std::size_t(index);
  if (block.Data == nullptr || (at + 1) * 16 > block.Capacity) return false;
  TGIS_Point p, q;
  std::memcpy(&p.X, block.Data + 16 * at, 8);
  std::memcpy(&p.Y, block.Data + 16 * at + 8, 8);
  return shape.Layer()->PointToViewerOnDisc(p, q) != TGIS_LayerAbstract::TOnDisc::Visible;
}

/// Builds what a viewer whose projection shows one hemisphere as a disc
/// shows of a shape, in viewer units: points beyond the horizon are left
/// out, lines end where they pass it, and rings are closed along it (the
/// stretches beyond it laid on the horizon in the direction they lie).
class THorizonCut {
public:
  explicit THorizonCut(const TGIS_Shape& shape) : shape_(shape), layer_(*shape.Layer()) {
    layer_.ViewerHorizon(centre_, radius_);
  }

  /// The copy (lock level 4: its points are viewer points), or nullptr
  /// when nothing of the shape is shown.
  std::unique_ptr<TGIS_Shape> Copy(std::vector<int>* sourceParts = nullptr) {
    const TGIS_ShapeType type = shape_.ShapeType();
    auto copy = GisCreateShapeOfType(type, shape_.Uid(), const_cast<TGIS_LayerVector*>(shape_.Layer()));
    copy->Lock(4);
    bool pointsPart = false;
    if (sourceParts != nullptr) sourceParts->clear();
    for (int part = 0; part < shape_.GetNumParts(); ++part) {
      // The parts this source part adds (after the previous one's) are its.
      auto own = ScopeExit([&] {
        if (sourceParts != nullptr) sourceParts->resize(std::size_t(copy->GetNumParts()), part);
      });
      const std::vector<TGIS_Point> pts = StoredPart(shape_, part);
      if (type == gisShapeTypePoint || type == gisShapeTypeMultiPoint) {
        for (const TGIS_Point& p : pts) {
          TGIS_Point q;
          if (layer_.PointToViewerOnDisc(p, q) != TOnDisc::Visible) continue;
          if (!pointsPart) copy->AddPart();
          pointsPart = true;
          copy->AddPoint(q);
        }
      } else if (type == gisShapeTypeArc) {
        AddLineRuns(*copy, pts);
      } else if (type == gisShapeTypePolygon) {
        AddRing(*copy, pts);
      }
    }
    copy->Unlock();
    if (copy->IsEmpty()) return nullptr;
    return copy;
  }

private:
  using TOnDisc = TGIS_LayerAbstract::TOnDisc;
  struct TVertex {
    TGIS_Point P; // layer units
    TGIS_Point Q; // viewer units (on the horizon when beyond it)
    TOnDisc On;
  };
  /// A point placed on the disc. The point opposite the centre lies beyond
  /// the horizon in no one direction: it takes that of a point a hair
  /// towards `toward` (the image of a ring through it is closed by the
  /// centre's side in AddRing whichever it takes).
  TVertex Place(const TGIS_Point& p, const TGIS_Point& toward) const {
    TVertex v{p, {}, TOnDisc::Refused};
    v.On = layer_.PointToViewerOnDisc(p, v.Q);
    for (const double f : {1e-9, 1e-6, 1e-3}) {
      if (v.On != TOnDisc::Refused) break;
      const TGIS_Point q{p.X + (toward.X - p.X) * f, p.Y + (toward.Y - p.Y) * f};
      if (layer_.PointToViewerOnDisc(q, v.Q) == TOnDisc::OnHorizon) v.On = TOnDisc::OnHorizon;
    }
    return v;
  }
  /// Whether a viewer point lies at the rim of the disc, where a segment
  /// between two shown points may still pass beyond the horizon.
  bool AtRim(const TGIS_Point& q) const {
    // Well inside, told without a square root.
    const double dx = q.X - centre_.X, dy = q.Y - centre_.Y;
    if (dx * dx + dy * dy < 0.97 * 0.97 * radius_ * radius_) return false;
    return std::hypot(dx, dy) > 0.98 * radius_;
  }
  static TGIS_Point Middle(const TGIS_Point& a, const TGIS_Point& b) {
    return {a.X + (b.X - a.X) / 2, a.Y + (b.Y - a.Y) / 2};
  }
  /// Where segment (shown, hidden) passes the horizon, in viewer units.
  TGIS_Point Passing(const TGIS_Point& shown, const TGIS_Point& hidden) const {
    TGIS_Point q;
    layer_.PointToViewerOnDisc(layer_.LastShownPoint(shown, hidden), q);
    return q;
  }

  void AddLineRuns(TGIS_Shape& copy, const std::vector<TGIS_Point>& pts) const {
    std::vector<TGIS_Point> run;
    const auto flush = [&] {
      if (run.size() >= 2) {
        copy.AddPart();
        for (const TGIS_Point& q : run)
          copy.AddPoint(q);
      }
      run.clear();
    };
    bool before = false;
    TGIS_Point last{};
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const TVertex v = Place(pts[i], pts[i > 0 ? i - 1 : std::min(i + 1, pts.size() - 1)]);
      const bool shown = v.On == TOnDisc::Visible;
      if (i > 0 && shown != before) {
        if (shown) {
          run = {Passing(pts[i], pts[i - 1])};
        } else {
          run.push_back(Passing(pts[i - 1], pts[i]));
          flush();
        }
      } else if (i > 0 && shown && (AtRim(last) || AtRim(v.Q))) {
        // Two shown points at the rim: the segment between may pass behind.
        const TGIS_Point m = Middle(pts[i - 1], pts[i]);
        TGIS_Point ignored;
        if (layer_.PointToViewerOnDisc(m, ignored) != TOnDisc::Visible) {
          run.push_back(Passing(pts[i - 1], m));
          flush();
          run = {Passing(pts[i], m)};
        }
      }
      if (shown) run.push_back(v.Q);
      before = shown;
      last = v.Q;
    }
    flush();
  }

  double AngleOf(const TGIS_Point& q) const { return std::atan2(q.Y - centre_.Y, q.X - centre_.X); }

  /// A turn brought into [-pi, pi].
  static double Wrapped(double d) {
    while (d > M_PI)
      d -= 2 * M_PI;
    while (d < -M_PI)
      d += 2 * M_PI;
    return d;
  }

  /// A ring's image being built: its points, each marked when it walks
  /// along the horizon (a point beyond it laid there, or the horizon
  /// between two such) rather than where the ring passes the horizon or a
  /// point the disc shows.
  struct TPath {
    std::vector<TGIS_Point> P;
    std::vector<std::uint8_t> Walk;
    void Add(const TGIS_Point& q, bool walk) {
      P.push_back(q);
      Walk.push_back(walk ? 1 : 0);
    }
  };

  /// The horizon from the direction `a` turning by `d`, both ends left out.
  void Sweep(double a, double d, std::vector<TGIS_Point>& out) const {
    const int steps = int(std::ceil(std::fabs(d) / (M_PI / 60)));
    for (int k = 1; k < steps; ++k) {
      const double t = a + d * k / steps;
      out.push_back({centre_.X + radius_ * std::cos(t), centre_.Y + radius_ * std::sin(t)});
    }
  }

  /// The horizon from u to v the shorter way round, both ends left out.
  void Arc(const TGIS_Point& u, const TGIS_Point& v, TPath& out) const {
    std::vector<TGIS_Point> points;
    Sweep(AngleOf(u), Wrapped(AngleOf(v) - AngleOf(u)), points);
    for (const TGIS_Point& q : points)
      out.Add(q, true);
  }

  bool OnRim(const TGIS_Point& q) const {
    const double dx = q.X - centre_.X, dy = q.Y - centre_.Y;
    if (dx * dx + dy * dy < 0.99 * 0.99 * radius_ * radius_) return false;
    return std::fabs(std::hypot(dx, dy) - radius_) <= 1e-6 * radius_;
  }

  /// The ring's points with each walk along the horizon, from where the
  /// ring passes it to where it passes it again, drawn as one sweep of the
  /// walk's net turn: the directions of the points beyond may go out along
  /// the horizon and come back, a spur of no area reaching past the part of
  /// the shape the disc shows. The net turn keeps how the ring goes about
  /// the centre.
  TPath Unwound(const TPath& path) const {
    const std::size_t n = path.P.size();
    std::size_t start = 0;
    while (start < n && path.Walk[start] != 0)
      ++start;
    if (start == n) return path;
    const auto at = [&](std::size_t i) -> const TGIS_Point& { return path.P[(start + i) % n]; };
    TPath out;
    out.P.reserve(n);
    out.Walk.reserve(n);
    std::vector<TGIS_Point> swept;
    for (std::size_t i = 0; i < n;) {
      out.Add(at(i), false);
      std::size_t j = i + 1;
      while (j < n && path.Walk[(start + j) % n] != 0)
        ++j;
      // Points i + 1 .. j - 1 walk; j (the first point again at n) ends it.
      if (j > i + 1 && OnRim(at(i)) && OnRim(at(j))) {
        double turn = 0;
        for (std::size_t k = i + 1; k <= j; ++k)
          turn += Wrapped(AngleOf(at(k)) - AngleOf(at(k - 1)));
        swept.clear();
        Sweep(AngleOf(at(i)), turn, swept);
        for (const TGIS_Point& q : swept)
          out.Add(q, true);
      } else {
        for (std::size_t k = i + 1; k < j; ++k)
          out.Add(at(k), true);
      }
      i = j;
    }
    return out;
  }

  /// The rest of the disc beside a ring's image that encloses what the
  /// disc does not show of the ring (the image of a ring about the point
  /// opposite the centre): the part the disc shows itself, as rings. Each
  /// stretch of the image between two walks along the horizon bounds one
  /// piece, closed by the horizon on the side the image does not walk (to
  /// the stretch's right when the image turns counter-clockwise); an image
  /// that never meets the horizon is a hole in the disc. False where the
  /// pieces would not be what the disc shows (a stretch that does not end
  /// on the horizon, or pieces whose area is not that of the disc less the
  /// image's): the caller then keeps the image and the whole disc, which
  /// fill the same pixels even-odd.
  bool Rest(const TPath& image, std::vector<std::vector<TGIS_Point>>& out) const {
    out.clear();
    const std::size_t n = image.P.size();
    const double imageArea = GisRingDoubledArea(image.P) / 2;
    if (n < 3 || !(imageArea != 0)) return false;
    const std::vector<TGIS_Point> disc = Circle();
    const double discArea = std::fabs(GisRingDoubledArea(disc)) / 2;
    std::size_t walk = 0;
    while (walk < n && image.Walk[walk] == 0)
      ++walk;
    if (walk == n) {
      // Wholly shown: the disc with the image as a hole turning the other way.
      out.push_back(disc);
      std::vector<TGIS_Point> hole = image.P;
      if (imageArea > 0) std::reverse(hole.begin(), hole.end());
      out.push_back(std::move(hole));
      return true;
    }
    double area = 0;
    std::vector<TGIS_Point> piece;
    for (std::size_t i = 1; i <= n;) {
      const std::size_t at = (walk + i) % n;
      if (image.Walk[at] != 0) {
        ++i;
        continue;
      }
      piece.clear();
      while (i <= n && image.Walk[(walk + i) % n] == 0)
        piece.push_back(image.P[(walk + i++) % n]);
      // A single point touches the horizon and bounds nothing.
      if (piece.size() < 2) continue;
      if (!OnRim(piece.front()) || !OnRim(piece.back())) return false;
      const double from = AngleOf(piece.back()), to = AngleOf(piece.front());
      double turn = std::fmod(to - from, 2 * M_PI);
      if (imageArea > 0 && turn > 0) turn -= 2 * M_PI;
      if (imageArea < 0 && turn < 0) turn += 2 * M_PI;
      Sweep(from, turn, piece);
      if (piece.size() < 3) continue;
      area += std::fabs(GisRingDoubledArea(piece)) / 2;
      out.push_back(piece);
    }
    // The pieces and the image share the disc.
    if (out.empty() || std::fabs(area + std::fabs(imageArea) - discArea) > 0.01 * discArea) {
      out.clear();
      return false;
    }
    return true;
  }

  /// The way from a to b (both placed) without a's and b's own points.
  void Between(const TVertex& a, const TVertex& b, int depth, TPath& out, bool& shown) const {
    const bool sa = a.On == TOnDisc::Visible, sb = b.On == TOnDisc::Visible;
    if (sa && sb) {
      // Two shown points at the rim: the segment between may pass behind.
      if (depth >= 16 || !(AtRim(a.Q) || AtRim(b.Q))) return;
      const TVertex m = Place(Middle(a.P, b.P), b.P);
      if (m.On == TOnDisc::Visible) return;
      Between(a, m, depth + 1, out, shown);
      if (m.On == TOnDisc::OnHorizon) out.Add(m.Q, true);
      Between(m, b, depth + 1, out, shown);
      return;
    }
    if (sa || sb) {
      const TGIS_Point e = sa ? Passing(a.P, b.P) : Passing(b.P, a.P);
      if (sa) {
        out.Add(e, false);
        if (b.On == TOnDisc::OnHorizon) Arc(e, b.Q, out);
      } else {
        if (a.On == TOnDisc::OnHorizon) Arc(a.Q, e, out);
        out.Add(e, false);
      }
      return;
    }
    if (a.On != TOnDisc::OnHorizon || b.On != TOnDisc::OnHorizon) return;
    // Both beyond: the segment may turn about the centre, or come into
    // view, between them.
    double gap = std::fabs(AngleOf(b.Q) - AngleOf(a.Q));
    gap = std::min(gap, 2 * M_PI - gap);
    if (depth >= 16 || gap <= M_PI / 60) {
      Arc(a.Q, b.Q, out);
      return;
    }
    const TVertex m = Place(Middle(a.P, b.P), b.P);
    if (m.On == TOnDisc::Refused) {
      Arc(a.Q, b.Q, out);
      return;
    }
    if (m.On == TOnDisc::Visible) shown = true;
    Between(a, m, depth + 1, out, shown);
    out.Add(m.Q, m.On == TOnDisc::OnHorizon);
    Between(m, b, depth + 1, out, shown);
  }

  /// Whether p lies within the ring (even-odd, half-open in Y).
  static bool Within(const std::vector<TGIS_Point>& ring, const TGIS_Point& p) {
    bool inside = false;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
      const TGIS_Point& v = ring[i];
      const TGIS_Point& w = ring[(i + 1) % n];
      if (!((v.Y <= p.Y && p.Y < w.Y) || (w.Y <= p.Y && p.Y < v.Y))) continue;
      if (p.X < v.X + (w.X - v.X) * (p.Y - v.Y) / (w.Y - v.Y)) inside = !inside;
    }
    return inside;
  }

  void AddPoints(TGIS_Shape& copy, const std::vector<TGIS_Point>& ring) const {
    copy.AddPart();
    for (const TGIS_Point& q : ring)
      copy.AddPoint(q);
  }

  void AddRing(TGIS_Shape& copy, std::vector<TGIS_Point> pts) const {
    if (pts.size() > 1 && pts.front().X == pts.back().X && pts.front().Y == pts.back().Y)
      pts.pop_back();
    if (pts.size() < 3) return;
    std::vector<TVertex> placed;
    placed.reserve(pts.size());
    bool shown = false;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      placed.push_back(Place(pts[i], pts[(i + 1) % pts.size()]));
      shown = shown || placed.back().On == TOnDisc::Visible;
    }
    TPath path;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const TVertex& a = placed[i];
      if (a.On != TOnDisc::Refused) path.Add(a.Q, a.On == TOnDisc::OnHorizon);
      Between(a, placed[(i + 1) % placed.size()], 0, path, shown);
    }
    const TPath image = Unwound(path);
    const std::vector<TGIS_Point>& ring = image.P;
    if (!shown) {
      // Wholly beyond the horizon: nothing, or the whole disc when the ring
      // goes about the centre.
      if (Within(pts, layer_.PointFromViewer(centre_))) AddPoints(copy, Circle());
      return;
    }
    // The image of a ring about the point opposite the centre encloses the
    // rest of the disc instead of the ring's part: a point of the disc well
    // away from the image tells, by the side of the ring it lies on. The
    // part shown is then the rest of the disc beside the image, which the
    // copy holds itself, so that its extent, label and distances are those
    // of that part (the image and the whole disc as two rings fill the same
    // pixels, but measure as the disc).
    const TGIS_Point probe = ProbeAwayFrom(ring);
    if (Within(ring, probe) == Within(pts, layer_.PointFromViewer(probe))) {
      if (ring.size() >= 3) AddPoints(copy, ring);
      return;
    }
    std::vector<std::vector<TGIS_Point>> rest;
    if (Rest(image, rest)) {
      for (const std::vector<TGIS_Point>& piece : rest)
        AddPoints(copy, piece);
      return;
    }
    if (ring.size() >= 3) AddPoints(copy, ring);
    AddPoints(copy, Circle());
  }

  /// Of the centre and points halfway to the rim, the one farthest from
  /// every segment of `ring`.
  TGIS_Point ProbeAwayFrom(const std::vector<TGIS_Point>& ring) const {
    TGIS_Point best = centre_;
    double bestDistance = -1;
    for (int k = -1; k < 8; ++k) {
      const TGIS_Point c =
          k < 0 ? centre_
                : TGIS_Point{centre_.X + radius_ / 2 * std::cos(k * M_PI / 4),
                             centre_.Y + radius_ / 2 * std::sin(k * M_PI / 4)};
      double nearest = HUGE_VAL;
      for (std::size_t i = 0, n = ring.size(); i < n && nearest > bestDistance; ++i)
        nearest = std::min(nearest, GisPointToSegmentDistance(ring[i], ring[(i + 1) % n], c));
      if (nearest > bestDistance) {
        best = c;
        bestDistance = nearest;
      }
    }
    return best;
  }

  std::vector<TGIS_Point> Circle() const {
    std::vector<TGIS_Point> out;
    for (int k = 0; k < 120; ++k) {
      const double t = 2 * M_PI * k / 120;
      out.push_back({centre_.X + radius_ * std::cos(t), centre_.Y + radius_ * std::sin(t)});
    }
    return out;
  }

  const TGIS_Shape& shape_;
  const TGIS_LayerVector& layer_;
  TGIS_Point centre_{};
  double radius_ = 0;
};

/// Asks memory ahead for the start of the shape's header and stored points.
void PrefetchGeometry(const TGIS_Shape& shape) {
  // The header's first line holds the box, the counts and the first part
  // starts; the points' first lines are a small shape whole (eight lines:
  // 32 vertices), and a large one streams in after them. The counts are not
  // read here (that read would wait): an owned block's capacity bounds the
  // lines, a mapped block's span is taken as long enough (a prefetch never
  // faults).
  constexpr std::size_t kLine = 64, kPointLines = 8;
  if (const std::uint8_t* header = shape.HeaderBlock().Data; header != nullptr)
    __builtin_prefetch(header);
  const TGIS_ShapeBlock& points = shape.PointsBlock();
  if (points.Data == nullptr) return;
  const std::size_t bytes =
      points.Owned != nullptr ? std::min(points.Capacity, kPointLines * kLine) : kPointLines * kLine;
  for (std::size_t at = 0; at < bytes; at += kLine)
    __builtin_prefetch(points.Data + at);
}

} // namespace

// ---- shared helpers -----------------------------------------------------------------------------

int GisMaxDrawPoints() {
  return MaxDrawPoints();
}

void GisSetMaxDrawPointsForTests(int cap) {
  MaxDrawPoints() = cap <= 0 ? DEFAULT_MAX_DRAW_POINTS : std::max(cap, 3);
}

int GisDecimatePart(TGIS_Viewer& viewer, const TGIS_Shape& shape, int part, double threshold,
                    bool capped, TPoint* out) {
  const int n = shape.GetPartSize(part);
  if (n <= 0) return 0;
  const TPartReader vertex(shape, part);
  const TGIS_Viewer::TScreenTransform map = viewer.ScreenTransform();
  for (;;) {
    const int count = vertex.Thin(map, n, threshold, out);
    threshold += 1;
    // Two points (the first and the last) are as few as a part can keep.
    if (!capped || count < GisMaxDrawPoints() || count <= 2) return count;
  }
}

TGIS_GDI* GisShapeDrawContext(const TGIS_Shape& shape) {
  PrefetchGeometry(shape);
  TGIS_Viewer* viewer = shape.GetViewer();
  if (shape.IsHidden() || shape.IsDeleted() || shape.IsEmpty() || viewer == nullptr) return nullptr;
  return viewer->GetGDI();
}

TGIS_Viewer::TDrawBuffers& GisDrawBuffers(TGIS_Viewer& viewer, int points, int parts) {
  TGIS_Viewer::TDrawBuffers& b = viewer.DrawBuffers();
  if (int(b.Points.size()) < points) b.Points.resize(std::size_t(points));
  if (int(b.Counts.size()) < parts) b.Counts.resize(std::size_t(parts));
  if (int(b.Drawn.size()) < parts) b.Drawn.resize(std::size_t(parts));
  return b;
}

int GisDecimateParts(TGIS_Viewer& viewer, const TGIS_Shape& shape, double threshold) {
  TGIS_Viewer::TDrawBuffers& b = GisDrawBuffers(viewer, shape.GetNumPoints(), shape.GetNumParts());
  int stored = 0, used = 0;
  for (int part = 0; part < shape.GetNumParts(); ++part) {
    const int n = GisDecimatePart(viewer, shape, part, threshold, true, b.Points.data() + used);
    b.Drawn[std::size_t(part)] = n > 0;
    if (n == 0) continue;
    b.Counts[std::size_t(stored++)] = DWORD(n);
    used += n;
  }
  return stored;
}

double GisSelectionThreshold(TGIS_Viewer& viewer, const TGIS_Shape& shape) {
  if (viewer.SelectionOutlineOnly()) return 0;
  const TGIS_Extent common = GisExtentIntersection(viewer.GetVisibleExtent(), shape.GetExtent());
  const double span = std::max(common.XMax - common.XMin, common.YMax - common.YMin);
  const int quarter = viewer.TwipsToPixels(viewer.SelectionWidth()) / 4;
  return std::max(std::min(span * viewer.Zoom() / 10, double(quarter)), 2.0);
}

int GisPatternPhase(double x, int period) {
  if (period <= 0) return 0;
  return int(Round(x - Int(x / period) * period));
}

void GisAlignPattern(TGIS_Viewer& viewer, TGIS_GDI& gdi, const TGIS_Shape& shape,
                     const TBitmap* bitmap) {
  const TRect r = viewer.MapToScreenRect(shape.GetPaintExtent());
  const bool tiled = bitmap != nullptr && bitmap->Width() * bitmap->Height() > 0;
  const int w = tiled ? bitmap->Width() : 8, h = tiled ? bitmap->Height() : 8;
  gdi.SetBrushOrigin(GisPatternPhase(r.Left, w), GisPatternPhase(r.Top, h));
}

// ---- extents ------------------------------------------------------------------------------------

TGIS_Extent GisShapeViewerExtent(const TGIS_Shape& shape) {
  TGIS_Point corner;
  return GisShapeViewerExtent(shape, corner);
}

TGIS_Extent GisShapeViewerExtent(const TGIS_Shape& shape, TGIS_Point& corner) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  corner = {nan, nan};
  // A viewer that shows one hemisphere measures what it shows (the corners
  // of the stored box may lie beyond the horizon).
  if (shape.SeenOnDisc()) return shape.GetExtent();
  const TGIS_Extent raw = shape.GetExtentRaw();
  // An empty extent stays empty (converting its corners would not).
  if (shape.Layer() == nullptr || GisIsEmptyExtent(raw)) return raw;
  return shape.Layer()->ExtentToViewer(raw, corner);
}

TGIS_Extent TGIS_Shape::GetPaintExtent() const {
  TGIS_Viewer* viewer = GetViewer();
  if (viewer != nullptr && viewer->IsPainting() && viewer->FullPaint())
    return GisShapeViewerExtent(*this);
  return GetPaintExtentEx();
}

TGIS_Point GisPaintMargins(TGIS_ParamsSectionVector& section, TGIS_Viewer& viewer) {
  const double zoom = viewer.Zoom();
  if (!(zoom > 0)) return {0, 0};
  double m = 4 / zoom;
  for (const std::int32_t w : {section.GetLine().Width(), section.GetLine().OutlineWidth(),
                               section.GetArea().OutlineWidth()})
    m = std::max(m, viewer.TwipsToPixels(ClampTwips(std::int64_t(w) * 3 / 4 + 1)) / zoom);
  double lx = 0, ly = 0;
  const TGIS_ParamsLabel& label = section.GetLabel();
  if (!label.Field().empty() || !label.Value().empty()) {
    const std::int64_t outline = label.OutlineWidth();
    lx = viewer.TwipsToPixels(ClampTwips(outline + label.Width() + 1)) / zoom;
    ly = viewer.TwipsToPixels(ClampTwips(outline + label.Height() + 1)) / zoom;
  }
  return {lx + m, ly + m};
}

TGIS_Extent TGIS_Shape::GetPaintExtentEx() const {
  const TGIS_Extent e = GisShapeViewerExtent(*this);
  TGIS_Viewer* viewer = GetViewer();
  if (viewer == nullptr || GisIsEmptyExtent(e) || !(viewer->Zoom() > 0)) return e;
  // The style is read through the shape (its own section when it has one).
  const TGIS_Point m = layer_->PaintMargins(const_cast<TGIS_Shape*>(this)->GetParamsSection(),
                                            *viewer, TGIS_PaintMarginsKind::Outline);
  return Widened(e, m.X, m.Y);
}

void TGIS_Shape::Invalidate(bool full) {
  TGIS_Viewer* viewer = GetViewer();
  if (IsEmpty() || viewer == nullptr) return;
  viewer->InvalidateExtent(GetPaintExtentEx(), full);
}

// ---- markers ------------------------------------------------------------------------------------

void TGIS_Shape::DrawMarker(int size, const TPoint& point, bool selectedOnly) {
  if (size == 0) return;
  TGIS_Viewer* viewer = GetViewer();
  TGIS_GDI* gdi = viewer != nullptr ? viewer->GetGDI() : nullptr;
  if (gdi == nullptr) return;
  const int s = size, x = point.x, y = point.y;
  const int h = s / 2, q = s / 4, e = s / 8;
  if (!selectedOnly) {
    const int previous = gdi->SetBkMode(TRANSPARENT);
    auto restore = ScopeExit([&] { gdi->SetBkMode(previous); });
    auto polygon = [&](std::initializer_list<TPoint> points) {
      gdi->PolygonArray(points.begin(), int(points.size()) - 1);
    };
    switch (GetParamsSection().GetMarker().Style()) {
    case gisMarkerStyleCircle:
      gdi->Ellipse(x - h, y - h, x + h, y + h);
      break;
    case gisMarkerStyleCross:
      polygon({{x - e, y + h},
               {x - e, y + e},
               {x - h, y + e},
               {x - h, y - e},
               {x - e, y - e},
               {x - e, y - h},
               {x + e, y - h},
               {x + e, y - e},
               {x + h, y - e},
               {x + h, y + e},
               {x + e, y + e},
               {x + e, y + h}});
      break;
    case gisMarkerStyleDiagCross:
      polygon({{x - q, y + h},
               {x - h, y + q},
               {x - q, y},
               {x - h, y - q},
               {x - q, y - h},
               {x, y - q},
               {x + q, y - h},
               {x + h, y - q},
               {x + q, y},
               {x + h, y + q},
               {x + q, y + h},
               {x, y + q}});
      break;
    case gisMarkerStyleTriangleUp:
      polygon({{x - h, y + h}, {x, y - h}, {x + h, y + h}});
      break;
    case gisMarkerStyleTriangleDown:
      polygon({{x, y + h}, {x - h, y - h}, {x + h, y - h}});
      break;
    case gisMarkerStyleTriangleLeft:
      polygon({{x - h, y}, {x + h, y - h}, {x + h, y + h}});
      break;
    case gisMarkerStyleTriangleRight:
      polygon({{x - h, y - h}, {x + h, y}, {x - h, y + h}});
      break;
    default: // box
      gdi->Rectangle(x - h, y - h, x + h, y + h);
      break;
    }
    restore.Run();
  }
  if (!selectedOnly && !IsSelected()) return;

  // The selection frame: dotted on screen, and its area in the primary
  // selection region that the viewer fills after the layers.
  const int r = h + viewer->TwipsToPixels(viewer->SelectionWidth()) / 2;
  TRect frame(x - r, y - r, x + r, y + r);
  const TColor color = viewer->SelectionColor() == WHITE ? RED : viewer->SelectionColor();
  gdi->PrepareSimplePen(1, GIS_PEN_DOT);
  gdi->Pen()->SetColor(color);
  gdi->Brush()->SetStyle(GIS_BRUSH_CLEAR);
  gdi->DrawRect(frame);
  frame.Left += 1;
  frame.Top += 1;
  const int fillMode = gdi->SetPolyFillMode(WINDING);
  auto restoreFill = ScopeExit([&] { gdi->SetPolyFillMode(fillMode); });
  gdi->BeginPath();
  gdi->DrawRect(frame);
  gdi->EndPath();
  gdi->AddSelectionRegion(false, nullptr, true);
}

// ---- drawable copies ----------------------------------------------------------------------------

TGIS_DrawableCopy TGIS_Shape::GetDrawableCopy(int kind) {
  TGIS_Viewer* viewer = GetViewer();
  if (viewer == nullptr) return TGIS_DrawableCopy(this);
  // A viewer that shows one hemisphere draws what of the shape it shows.
  if (SeenOnDisc()) {
    std::shared_ptr<TGIS_Shape> shown = SharedShownCopy();
    if (shown == nullptr) return TGIS_DrawableCopy();
    // Its points are viewer points: it is clipped as any shape is.
    TGIS_DrawableCopy clipped = shown->GetDrawableCopy(kind);
    if (!clipped || clipped.IsCopy()) return clipped;
    return TGIS_DrawableCopy(std::move(shown));
  }
  const double zoom = viewer->Zoom();
  TGIS_Extent e;
  if (kind == 1) {
    const double inch = viewer->TwipsToPixels(1440) / zoom;
    e = Widened(viewer->GetVisibleExtent(), inch, inch);
  } else if (kind == 2) {
    e = viewer->GetVisibleExtent();
  }
  const TGIS_Extent own = DrawExtentOf(*this, *viewer);
  if (kind != 1 && kind != 2) {
    if ((own.XMax - own.XMin) * zoom < SCREEN_SAFE && (own.YMax - own.YMin) * zoom < SCREEN_SAFE)
      return TGIS_DrawableCopy(this);
    e = viewer->ScreenToMapRect(TRect(-SCREEN_SAFE, -SCREEN_SAFE, SCREEN_SAFE, SCREEN_SAFE));
  }
  // Wholly inside (IsInExtent's whole-shape mode): the shape itself.
  const bool inside = !IsEmpty() && e.XMax != e.XMin && e.YMax != e.YMin && own.XMin >= e.XMin &&
                      own.XMax <= e.XMax && own.YMin >= e.YMin && own.YMax <= e.YMax;
  if (inside) return TGIS_DrawableCopy(this);
  return TGIS_DrawableCopy(CreateClippedCopy(e, true));
}

void TGIS_Shape::FreeDrawableCopy(TGIS_DrawableCopy& copy) {
  copy.Reset();
}

bool TGIS_Shape::SeenOnDisc() const {
  return lockLevel_ < 2 && Layer() != nullptr && !IsEmpty() && Layer()->ViewerHasHorizon();
}

bool TGIS_Shape::IsVertexShown(int part, int index) const {
  return !BeyondHorizon(*this, SeenOnDisc(), part, index);
}

std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateShownCopy(std::vector<int>* sourceParts) const {
  if (sourceParts != nullptr) sourceParts->clear();
  if (!SeenOnDisc()) return nullptr;
  return THorizonCut(*this).Copy(sourceParts);
}

/// What the shown copy was made for: the geometry (the blocks' stamps and
/// addresses, renewed by every edit and every record a work shape takes),
/// the shape's layer, UID and type, and the viewer's state (projection,
/// centre, units, rotation). A drawing that shares the copy keeps it alive
/// when it is made again.
struct TGIS_Shape::TShownCopyMemo {
  std::uint64_t HeaderStamp = 0, PointsStamp = 0;
  const std::uint8_t* HeaderData = nullptr;
  const std::uint8_t* PointsData = nullptr;
  const TGIS_LayerVector* Layer = nullptr;
  std::int32_t Uid = 0;
  TGIS_ShapeType Type = gisShapeTypeUnknown;
  TGIS_ViewerStepsState View;
  std::shared_ptr<TGIS_Shape> Copy;
  std::vector<int> SourceParts;
  TGIS_Extent Extent = GisEmptyExtent();
};

void TGIS_Shape::TShownCopyMemoFree::operator()(TShownCopyMemo* memo) const {
  delete memo;
}

const TGIS_Shape::TShownCopyMemo& TGIS_Shape::ShownCopyMemo() const {
  TGIS_ViewerStepsState view = Layer()->ViewerStepsState();
  TShownCopyMemo* m = shownCopy_.get();
  if (m != nullptr && m->HeaderStamp == header_.Stamp && m->PointsStamp == points_.Stamp &&
      m->HeaderData == header_.Data && m->PointsData == points_.Data && m->Layer == Layer() &&
      m->Uid == Uid() && m->Type == shapeType_ && m->View == view)
    return *m;
  if (m == nullptr) {
    shownCopy_.reset(new TShownCopyMemo());
    m = shownCopy_.get();
  }
  // Forgotten first: a failure below leaves no copy that looks current.
  m->HeaderData = m->PointsData = nullptr;
  m->Layer = nullptr;
  m->Copy.reset();
  std::unique_ptr<TGIS_Shape> copy = THorizonCut(*this).Copy(&m->SourceParts);
  m->Extent = copy != nullptr ? copy->GetExtent() : GisEmptyExtent();
  m->Copy = std::move(copy);
  m->HeaderStamp = header_.Stamp;
  m->PointsStamp = points_.Stamp;
  m->HeaderData = header_.Data;
  m->PointsData = points_.Data;
  m->Layer = Layer();
  m->Uid = Uid();
  m->Type = shapeType_;
  m->View = std::move(view);
  return *m;
}

std::shared_ptr<TGIS_Shape> TGIS_Shape::SharedShownCopy(const std::vector<int>** sourceParts) const {
  static const std::vector<int> none;
  if (sourceParts != nullptr) *sourceParts = &none;
  if (!SeenOnDisc()) return nullptr;
  const TShownCopyMemo& m = ShownCopyMemo();
  if (sourceParts != nullptr) *sourceParts = &m.SourceParts;
  return m.Copy;
}

TGIS_Extent TGIS_Shape::ShownExtent() const {
  return ShownCopyMemo().Extent;
}

// ---- vertex marks -------------------------------------------------------------------------------

void TGIS_Shape::DrawVertices() {
  TGIS_GDI* gdi = GisShapeDrawContext(*this);
  if (gdi == nullptr) return;
  TGIS_Viewer* viewer = GetViewer();
  const TGIS_Extent visible = viewer->GetVisibleExtent();
  PrepareMark(*gdi, YELLOW);
  TPoint last(-1000, -1000);
  const bool horizon = Layer() != nullptr && Layer()->ViewerHasHorizon();
  for (int part = 0; part < GetNumParts(); ++part)
    for (int i = 0; i < GetPartSize(part); ++i) {
      const TGIS_Point v = GetPoint(part, i);
      if (!Inside(v, visible) || BeyondHorizon(*this, horizon, part, i)) continue;
      const TPoint p = viewer->MapToScreen(v);
      if (Manhattan(p, last) < 2 * VERTEX_MARK) continue;
      Square(*gdi, p);
      last = p;
    }
}

void TGIS_Shape::DrawVertexLabelsSimple() {
  if (IsHidden() || IsDeleted() || IsEmpty()) return;
  DrawVertexNumbers();
}

void TGIS_Shape::DrawVertexNumbers() {
  TGIS_Viewer* viewer = GetViewer();
  TGIS_GDI* gdi = viewer != nullptr ? viewer->GetGDI() : nullptr;
  if (gdi == nullptr) return;
  const TGIS_Extent visible = viewer->GetVisibleExtent();
  TGIS_Font* font = gdi->Font();
  font->SetName("Arial");
  font->SetSize(6);
  font->SetColor(WHITE);
  const int spacing = 2 * std::abs(font->Height());
  const TGIS_Editor* editor = viewer->Editor();
  // A polygon's closing vertex repeats its first one.
  const int closing = shapeType_ == gisShapeTypePolygon ? 1 : 0;
  const bool horizon = Layer() != nullptr && Layer()->ViewerHasHorizon();
  for (int part = 0; part < GetNumParts(); ++part) {
    const int size = GetPartSize(part);
    if (size < 1) continue;
    PrepareMark(*gdi, editor != nullptr && editor->Part() == part ? GREEN : BLUE);
    TPoint lastSquare(-1000, -1000), lastNumber(-1000, -1000);
    for (int i = 0; i < size - closing; ++i) {
      const TGIS_Point v = GetPoint(part, i);
      if (!Inside(v, visible) || BeyondHorizon(*this, horizon, part, i)) continue;
      const TPoint p = viewer->MapToScreen(v);
      if (Manhattan(p, lastSquare) >= 2 * VERTEX_MARK) {
        Square(*gdi, p);
        lastSquare = p;
      }
      if (Manhattan(p, lastNumber) >= spacing) {
        lastNumber = p;
        gdi->TextOut(p.x + VERTEX_MARK, p.y + VERTEX_MARK, IntToStr(i));
      }
    }
  }
  // The editor's current vertex; before the first vertex (-1) there is none.
  if (editor == nullptr) return;
  const int part = editor->Part(), index = editor->GetPointIndex();
  if (part < 0 || part >= GetNumParts() || index < 0 || index >= GetPartSize(part)) return;
  if (BeyondHorizon(*this, Layer() != nullptr && Layer()->ViewerHasHorizon(), part, index)) return;
  PrepareMark(*gdi, RED);
  Square(*gdi, viewer->MapToScreen(GetPoint(part, index)));
}

void TGIS_Shape::DrawVertexLabelsOutline() {
  TGIS_Viewer* viewer = GetViewer();
  TGIS_GDI* gdi = viewer != nullptr ? viewer->GetGDI() : nullptr;
  if (IsEmpty() || gdi == nullptr) return;
  TGIS_DrawableCopy c = GetDrawableCopy(0);
  if (!c) return;
  // The outline, thinned to distinct pixels, as one dotted poly-polyline.
  const int parts = GisDecimateParts(*viewer, *c, 0);
  TGIS_Viewer::TDrawBuffers& b = viewer->DrawBuffers();
  gdi->PrepareBrush(NEAR_BLACK, nullptr, GIS_BRUSH_SOLID);
  gdi->PrepareSimplePen(1, GIS_PEN_DOT);
  gdi->Pen()->SetColor(YELLOW);
  gdi->PolyPolyline(b.Points.data(), b.Counts.data(), parts);
  DrawVertexNumbers();
  FreeDrawableCopy(c);
}

// ---- flashing and charts ------------------------------------------------------------------------

void TGIS_Shape::Flash(int count, int delay) {
  TGIS_Viewer* viewer = GetViewer();
  if (viewer == nullptr || viewer->IsLocked()) return;
  std::unique_ptr<TGIS_Shape> c = CreateCopy();
  const int n = std::min(count, 20);
  const Cardinal pause = Cardinal(std::clamp(delay, 0, 10000));
  // The colour sets go to the copy's own section; the layer's stays as it is.
  if (!c->HasOwnParams()) c->UseOwnParams(true);
  TGIS_ParamsSectionVector& section = c->GetParamsSection();
  if (viewer->TargetKind() != gisTargetWindow) {
    FlashSetA(*viewer, section);
    c->Draw();
    return;
  }
  for (int i = 0; i < n; ++i) {
    FlashSetA(*viewer, section);
    c->Draw();
    Sleep(pause);
    FlashSetB(section);
    c->Draw();
    Sleep(pause);
  }
  viewer->InvalidateExtent(c->GetPaintExtent(), false);
}

void TGIS_Shape::DrawChart() {
  TGIS_Viewer* viewer = GetViewer();
  TGIS_GDI* gdi = viewer != nullptr ? viewer->GetGDI() : nullptr;
  if (gdi == nullptr || IsEmpty()) return;
  TGIS_Point at;
  if (!GetLabelAnchor(at)) return;
  const TGIS_ParamsChart& chart = GetParamsSection().GetChart();
  GisDrawChart(*gdi, viewer->MapToScreen(at), viewer->TwipsToPixels(chart.Size()), chart.Values(),
               chart.Style());
}
