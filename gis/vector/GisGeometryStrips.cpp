// The strip index of segments (see GisGeometryStrips.h).
#include "gis/vector/GisGeometryStrips.h"

#include <algorithm>
#include <cmath>

namespace {

// True when the segment spans p.Y half-open and crosses right of p; a horizontal segment fails the
// span test, so the division never meets W.Y == V.Y.
bool HalfOpenCrossesRight(const TGIS_Point& v, const TGIS_Point& w, const TGIS_Point& p) {
  if (!((v.Y <= p.Y && p.Y < w.Y) || (w.Y <= p.Y && p.Y < v.Y))) return false;
  return p.X < v.X + (w.X - v.X) * (p.Y - v.Y) / (w.Y - v.Y);
}

} // namespace

void TGIS_StripScale::Build(std::vector<double>& heights, int count) {
  count_ = std::max(count, 1);
  uniform_ = true;
  bounds_.clear();
  double y0 = 0, y1 = 0;
  std::size_t n = 0;
  for (double y : heights) {
    if (!std::isfinite(y)) continue;
    y0 = n == 0 ? y : std::min(y0, y);
    y1 = n == 0 ? y : std::max(y1, y);
    ++n;
  }
  y0_ = y0;
  // Equal strips start at the lowest finite height; with one distinct finite height or none, the
  // strip height falls back to 1.
  h_ = y1 > y0 ? (y1 - y0) / count_ : 1;
  // Keeps h_ positive, so a quotient that comes out zero or NaN never reaches GisStripOf.
  if (!(h_ > 0)) h_ = 1;
  if (count_ < 4 || n < 64) return;
  // Equal strips serve while none holds many times its share of the heights.
  std::vector<int>& fill = fill_;
  fill.assign(static_cast<std::size_t>(count_), 0);
  // Example: 1000 finite heights in 100 strips give a share of 10 and a limit of 8 · 10 + 16 = 96
  // per strip.
  const std::size_t crowded = 8 * (n / static_cast<std::size_t>(count_)) + 16;
  bool even = true;
  for (double y : heights)
    if (std::isfinite(y) &&
        static_cast<std::size_t>(++fill[static_cast<std::size_t>(StripOf(y))]) > crowded) {
      even = false;
      break;
    }
  if (even) return;
  // Otherwise the strips part the sorted heights into runs of equal length.
  const auto finiteEnd =
      std::partition(heights.begin(), heights.end(), [](double y) { return std::isfinite(y); });
  std::sort(heights.begin(), finiteEnd);
  uniform_ = false;
  bounds_.resize(static_cast<std::size_t>(count_) - 1);
  for (std::size_t k = 1; k < static_cast<std::size_t>(count_); ++k)
    bounds_[k - 1] = heights[k * n / static_cast<std::size_t>(count_)];
}

void TGIS_SegmentStrips::Clear() {
  // With count_ at zero both queries answer false; heights_ and fill_ keep their storage for the
  // next build.
  built_ = false;
  count_ = 0;
  offsets_.clear();
  segments_.clear();
}

int TGIS_SegmentStrips::StripOf(double y) const {
  return scale_.StripOf(y);
}

void TGIS_SegmentStrips::Build(const std::vector<TSegment>& segments) {
  Clear();
  // Marked built even without segments: count_ stays 0 and every query answers false.
  built_ = true;
  if (segments.empty()) return;
  y0_ = y1_ = segments.front().V.Y;
  heights_.clear();
  for (const TSegment& s : segments) {
    y0_ = std::min({y0_, s.V.Y, s.W.Y});
    y1_ = std::max({y1_, s.V.Y, s.W.Y});
    heights_.push_back(s.V.Y);
    heights_.push_back(s.W.Y);
  }
  const std::size_t n = segments.size();
  // About one strip per segment, halved while the entries of segments that
  // span several strips would outgrow four per segment.
  count_ = static_cast<int>(std::clamp<std::size_t>(n, 1, std::size_t{1} << 20));
  std::size_t total = 0;
  // Each pass rebuilds the scale for the current count and recounts the entries; at one strip each
  // segment has exactly one entry, so the loop ends. Example: 1000 segments giving 5000 entries
  // exceed 4000, so 500 strips are tried next.
  for (;;) {
    scale_.Build(heights_, count_);
    total = 0;
    for (const TSegment& s : segments)
      total += static_cast<std::size_t>(StripOf(std::max(s.V.Y, s.W.Y)) -
                                        StripOf(std::min(s.V.Y, s.W.Y)) + 1);
    if (count_ == 1 || total <= 4 * n) break;
    count_ /= 2;
  }
  // Counting sort: each strip's count lands one slot ahead, so the prefix sums make offsets_[k]
  // the start of strip k and the last entry equal to total.
  offsets_.assign(static_cast<std::size_t>(count_) + 1, 0);
  for (const TSegment& s : segments)
    for (int k = StripOf(std::min(s.V.Y, s.W.Y)); k <= StripOf(std::max(s.V.Y, s.W.Y)); ++k)
      ++offsets_[static_cast<std::size_t>(k) + 1];
  for (std::size_t k = 1; k < offsets_.size(); ++k)
    offsets_[k] += offsets_[k - 1];
  // total comes from the last pass, whose scale is the one in use, so it matches the counts above.
  segments_.resize(total);
  std::vector<std::size_t>& at = fill_;
  at.assign(offsets_.begin(), offsets_.end() - 1);
  for (const TSegment& s : segments)
    for (int k = StripOf(std::min(s.V.Y, s.W.Y)); k <= StripOf(std::max(s.V.Y, s.W.Y)); ++k)
      segments_[at[static_cast<std::size_t>(k)]++] = s;
}

bool TGIS_SegmentStrips::OddCrossings(const TGIS_Point& p, int part) const {
  // No segment spans a height outside the index (nor a NaN one).
  if (count_ == 0 || !(p.Y >= y0_ && p.Y < y1_)) return false;
  // Strips ascend in y, so every segment whose half-open span holds p.Y was entered in this strip.
  const auto k = static_cast<std::size_t>(StripOf(p.Y));
  bool odd = false;
  for (std::size_t i = offsets_[k]; i < offsets_[k + 1]; ++i) {
    const TSegment& s = segments_[i];
    if (part >= 0 && s.Part != part) continue;
    if (HalfOpenCrossesRight(s.V, s.W, p)) odd = !odd;
  }
  return odd;
}

bool TGIS_SegmentStrips::AnyWithin(const TGIS_Point& p, double d, int part) const {
  if (count_ == 0 || !(p.Y + d >= y0_ && p.Y - d <= y1_)) return false;
  // Any segment within d of p reaches a height in [p.Y − d, p.Y + d], so it sits in one of these
  // strips; one entered in several is tested again, which only repeats a false.
  const int k0 = StripOf(p.Y - d), k1 = StripOf(p.Y + d);
  for (int k = k0; k <= k1; ++k) {
    for (std::size_t i = offsets_[static_cast<std::size_t>(k)];
         i < offsets_[static_cast<std::size_t>(k) + 1]; ++i) {
      const TSegment& s = segments_[i];
      if (part >= 0 && s.Part != part) continue;
      // A cheap box test skips segments whose extent lies farther than d from p before the exact
      // distance.
      if (std::max(s.V.X, s.W.X) < p.X - d || std::min(s.V.X, s.W.X) > p.X + d ||
          std::max(s.V.Y, s.W.Y) < p.Y - d || std::min(s.V.Y, s.W.Y) > p.Y + d)
        continue;
      if (GisPointToSegmentDistance(s.V, s.W, p) <= d) return true;
    }
  }
  return false;
}
