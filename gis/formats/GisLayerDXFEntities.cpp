// TGIS_LayerDXF: the entity readers, from the (0, name) group to the next
// code-0 group, and the arcs, bulges and curves they cut into segments.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "gis/formats/GisLayerDXFReader.h"
#include "gis/vector/GisGeometryBuilder.h"
#include "gis/vector/GisTopology.h"
#include "platform/graphics/GraphicsObjects.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "gis/core/GisDefsCodePages.h"

namespace {

// A full turn in radians: the step of a circle's sampling and the bound an ellipse's parameter
// sweep is folded into.
constexpr double TWO_PI = 2 * M_PI;

// True only when all three components are finite; the readers call g_.Fail before a point with a
// NaN or infinite coordinate can reach a shape.
bool Finite(const TGIS_DxfVec& v) {
  return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// Maps a text's horizontal (group 72) and vertical (group 73) justification to a label position
// bit. An h outside 0..5 or a v outside 0..3 counts as 0. The column is v itself: 0 and 2 give
// Middle, 1 gives Up and 3 gives Down. With the defaults h = v = 0 the label is MiddleRight.
TGIS_LabelPositions TextPosition(int h, int v) {
  if (h < 0 || h > 5) h = 0;
  if (v < 0 || v > 3) v = 0;
  static const TGIS_LabelPosition table[3][4] = {
      {gisLabelPositionMiddleRight, gisLabelPositionUpRight, gisLabelPositionMiddleRight,
       gisLabelPositionDownRight},
      {gisLabelPositionMiddleCenter, gisLabelPositionUpCenter, gisLabelPositionMiddleCenter,
       gisLabelPositionDownCenter},
      {gisLabelPositionMiddleLeft, gisLabelPositionUpLeft, gisLabelPositionMiddleLeft,
       gisLabelPositionDownLeft}};
  // h = 2 picks the Left row, h = 1 or 4 the Center row, and 0, 3 and 5 the Right row. For example
  // h = 4 and v = 3 give table[1][3], DownCenter.
  const int row = h == 2 ? 2 : (h == 1 || h == 4) ? 1 : 0;
  return LabelPositionBit(table[row][v]);
}

/// The weight of a uniform cubic B-spline at distance e from a knot.
double SplineWeight(double e) {
  // Called with e = |i - u|. It gives 2/3 at e = 0, 1/6 at e = 1 and 0 from e = 2 on, so the
  // weights at whole-number offsets add up to 1 (1/6 + 2/3 + 1/6).
  if (e < 1) return 2.0 / 3 - e * e + e * e * e / 2;
  if (e < 2) return (2 - e) * (2 - e) * (2 - e) / 6;
  return 0;
}

} // namespace

// ---- shapes ------------------------------------------------------------------------------

TGIS_Shape* TGIS_LayerDXF::TReader::StartShape(TGIS_ShapeType type, const char* kind) {
  // Creates the layer's shape and locks it for the geometry that follows (EndShape unlocks it). It
  // opens a first part so AddPoint has somewhere to put points, and records the given kind in
  // DXF_TYPE. A null shape goes to g_.Fail.
  shape_ = layer_.CreateShape(type);
  if (shape_ == nullptr) g_.Fail();
  shape_->Lock(2);
  shape_->AddPart();
  shape_->SetField("DXF_TYPE", kind);
  return shape_;
}

// Pairs with the Lock of StartShape or MakeCollected. Clearing shape_ lets the next reader's lazy
// make() create a fresh shape. The call does nothing harmful when no shape was made, as after a
// rejected layer.
void TGIS_LayerDXF::TReader::EndShape() {
  if (shape_ != nullptr) {
    shape_->Unlock();
    shape_->ShareParams(styles_); // entities of one style hold one section
  }
  shape_ = nullptr;
}

// u and v are the arc's two axis vectors: {r,0,0} and {0,r,0} for a circular arc, the major and
// minor axes for an ellipse. start and sweep are in radians. Every point DxfArcPoints returns goes
// through AddPoint like any other vertex.
void TGIS_LayerDXF::TReader::AddArc(const TGIS_DxfVec& c, const TGIS_DxfVec& u,
                                    const TGIS_DxfVec& v, double start, double sweep) {
  if (!Finite(c) || !Finite(u) || !Finite(v) || !std::isfinite(start) || !std::isfinite(sweep))
    g_.Fail();
  for (const TGIS_DxfVec& p : DxfArcPoints({c, u, v, start, sweep}))
    AddPoint(p);
}

// The bulge stored on the first vertex shapes the segment from a to b.
void TGIS_LayerDXF::TReader::AddBulgeArc(const TVertex& a, const TVertex& b) {
  const TGIS_DxfArc arc = DxfBulgeArc({a.X, a.Y, a.Z}, {b.X, b.Y, b.Z}, a.Bulge);
  AddArc(arc.C, arc.U, arc.V, arc.Start, arc.Sweep);
}

// Either takes the fast path for a straight-edged polygon ring, or walks the vertices, turning
// each bulged segment into arc points. `closed` only matters for a bulge on the last vertex.
void TGIS_LayerDXF::TReader::AddVertices(const std::vector<TVertex>& vertices, bool closed) {
  const std::size_t n = vertices.size();
  // A ring of straight edges: every vertex as the drawing gives it (one
  // repeated at its end, or the first passed through again, stays).
  const int part = shape_->GetNumParts() - 1;
  // The fast path applies only while the current part of a polygon is still empty. The ring's
  // points are transformed here and appended whole, not passed through AddPoint one by one.
  if (shape_->ShapeType() == gisShapeTypePolygon && part >= 0 && shape_->GetPartSize(part) == 0 &&
      std::none_of(vertices.begin(), vertices.end(), [](const TVertex& v) { return v.Bulge != 0; })) {
    std::vector<TGIS_Point> ring;
    ring.reserve(n);
    for (const TVertex& v : vertices) {
      const TGIS_DxfVec t = Transform({v.X, v.Y, v.Z});
      ring.push_back({t.X, t.Y});
    }
    GisAppendRing(*shape_, ring);
    return;
  }
  // For example, an open run v0, v1 (bulged), v2 adds v0, then the arc from v1 to v2, then v2. A
  // bulge on the last vertex of an open run is ignored, and that vertex is added plain.
  for (std::size_t i = 0; i < n; ++i) {
    const TVertex& v = vertices[i];
    if (v.Bulge != 0 && i + 1 < n)
      AddBulgeArc(v, vertices[i + 1]);
    else if (v.Bulge != 0 && closed && n > 1)
      AddBulgeArc(v, vertices[0]); // the closing segment's arc
    else
      AddPoint({v.X, v.Y, v.Z});
  }
}

// ---- simple entities -------------------------------------------------------------------

void TGIS_LayerDXF::TReader::ExtrusionGroup(TGIS_DxfVec& extrusion) {
  // The value is read whatever the code, but it is stored only for 210, 220 or 230. The callers
  // pass nothing else.
  const double v = g_.Double();
  if (g_.Code() == 210) extrusion.X = v;
  if (g_.Code() == 220) extrusion.Y = v;
  if (g_.Code() == 230) extrusion.Z = v;
}

// Any code other than 5 or 8 is read as colour group 62, so callers must pass only 5, 8 or 62. A
// layer group both hides the shape when its drawing layer is hidden and applies that layer's
// colour; a 62 group applies its own colour number.
void TGIS_LayerDXF::TReader::SimpleCommonGroup() {
  switch (g_.Code()) {
  case 5:
    shape_->SetField("DXF_HANDLE", HandleValue());
    break;
  case 8: {
    const std::string layer = EntityLayer();
    shape_->SetField("DXF_LAYER", LayerValue());
    shape_->SetIsHidden(IsLayerHidden(layer));
    ApplyColor(layer, 0);
    break;
  }
  default: { // 62
    const int c = g_.Int();
    shape_->SetField("DXF_COLOR", c);
    ApplyColor("", c);
  }
  }
}

// Reads POINT, LINE, ARC, 3DFACE and SOLID entities. The layer filter is checked here only when
// the group right after the name is 8. A rejected entity creates no shape.
void TGIS_LayerDXF::TReader::ReadSimple(const char* name) {
  const std::string kind = name;
  Next();
  if (g_.Code() == 8 && !AcceptLayer(EntityLayer())) return;
  const bool point = kind == "POINT", line = kind == "LINE", arc = kind == "ARC",
             face = kind == "3DFACE";
  // LINE, ARC and 3DFACE all become arc (line) shapes. Only SOLID becomes a polygon, and a 3DFACE
  // is closed by repeating its first corner.
  StartShape(point ? gisShapeTypePoint : kind == "SOLID" ? gisShapeTypePolygon : gisShapeTypeArc,
             name);
  // corner[i] collects groups 1i, 2i and 3i. Bit i of `seen` is set only when corner i's X group
  // (1i) appears.
  TGIS_DxfVec ext{0, 0, 1}, corner[4];
  int seen = 0, flags = 0;
  double radius = 0, a0 = 0, a1 = 0;
  while (!g_.EndOfData() && g_.Code() != 0) {
    const int code = g_.Code();
    switch (code) {
    case 5:
    case 8:
    case 62:
      SimpleCommonGroup();
      break;
    case 6:
      if (line || arc) ApplyLineType(g_.Text());
      break;
    // The weight is stored for every kind but applied to the pen only for lines and arcs, and only
    // when positive.
    case 370: { // the weight, as the collected entities read it
      const int w = g_.Int();
      shape_->SetField("DXF_WEIGHT", w);
      if ((line || arc) && w > 0) ApplyWeight(w);
      break;
    }
    case 210:
    case 220:
    case 230:
      ExtrusionGroup(ext);
      break;
    case 40: radius = g_.Double(); break;
    case 50: a0 = g_.Double(); break;
    case 51: a1 = g_.Double(); break;
    case 70: flags = g_.Int(); break;
    // ReadXData leaves the reader on the group after the extended data, so the loop continues
    // without calling Next. A 1001 of any other application is skipped group by group.
    case 1001: // the attributes, in every kind's own extended data
      if (g_.Is(1001, "ADE")) {
        ReadXData();
        continue;
      }
      break;
    default:
      // The last digit of the code picks the corner and the tens digit the axis. For example, code
      // 22 sets corner[2].Y. Only code 30, the first corner's Z, fills DXF_ELEVATION.
      if (code >= 10 && code <= 33 && code % 10 <= 3) {
        const int i = code % 10;
        const double value = g_.Double();
        if (code < 20) corner[i].X = value, seen |= 1 << i;
        else if (code < 30) corner[i].Y = value;
        else corner[i].Z = value;
        if (code == 30) shape_->SetField("DXF_ELEVATION", value);
      }
      break;
    }
    Next();
  }
  // Points and lines are in world coordinates; the others in the extrusion's.
  SetEntityOCS(point || line ? TGIS_DxfVec{0, 0, 1} : ext);
  // n is one more than the highest corner whose X was given. For example, seen = 0b0101 gives n =
  // 3, and the missing corner 1 stays at the zero vector.
  const int n = (seen & 8) ? 4 : (seen & 4) ? 3 : (seen & 2) ? 2 : (seen & 1) ? 1 : 0;
  if (point) {
    AddPoint(corner[0]);
  } else if (line) {
    AddPoint(corner[0]);
    AddPoint(corner[1]);
  } else if (arc) {
    // Angles are in degrees and the sweep runs counter-clockwise. For a0 = 350 and a1 = 10, the
    // sweep is -340 + 360 = 20. A sweep still beyond 360, such as 400, is folded to 40.
    double sweep = a1 - a0;
    if (a0 > a1) sweep += 360;
    if (std::fabs(sweep) > 360) sweep = std::fmod(sweep, 360);
    AddArc(corner[0], {radius, 0, 0}, {0, radius, 0}, a0 * M_PI / 180, sweep * M_PI / 180);
  } else if (face) {
    // A corner is left out only when the flags equal exactly that corner's bit (1, 2, 4 or 8). Any
    // other value, combined bits included, keeps all four corners. Corner 0 is repeated at the end
    // unless it was the one left out.
    if (n > 0 && flags != 1) AddPoint(corner[0]);
    if (n > 1 && flags != 2) AddPoint(corner[1]);
    if (n > 2 && flags != 4) AddPoint(corner[2]);
    if (n > 3 && flags != 8) AddPoint(corner[3]);
    if (n > 0 && flags != 1) AddPoint(corner[0]);
  } else { // SOLID: the third and fourth corners cross over
    if (n > 0) AddPoint(corner[0]);
    if (n > 1) AddPoint(corner[1]);
    if (n > 3) AddPoint(corner[3]);
    if (n > 2) AddPoint(corner[2]);
    if (n > 0) AddPoint(corner[0]);
  }
  EndShape();
}

// TEXT and MTEXT both become point shapes whose DXF_TYPE is "TEXT". The label is the decoded text
// of the 3 chunks followed by the 1 group.
void TGIS_LayerDXF::TReader::ReadText() {
  const bool mtext = g_.Raw() == "MTEXT";
  Next();
  if (g_.Code() == 8 && !AcceptLayer(EntityLayer())) return;
  StartShape(gisShapeTypePoint, "TEXT");
  TGIS_DxfVec anchor;
  int h = 0, v = 0;
  std::string text, chunks;
  bool haveText = false, own = true;
  while (!g_.EndOfData() && g_.Code() != 0) {
    // (the groups of a subclass another program added are none of the text's)
    if (g_.Code() == 100) own = GisDxfTextSubclass(mtext, g_.Raw());
    if (!own && g_.Code() < 1000) {
      Next();
      continue;
    }
    switch (g_.Code()) {
    case 5:
    case 8:
    case 62:
      SimpleCommonGroup();
      break;
    case 10: anchor.X = g_.Double(); break;
    case 20: anchor.Y = g_.Double(); break;
    case 30:
      anchor.Z = g_.Double();
      shape_->SetField("DXF_ELEVATION", anchor.Z);
      break;
    case 1:
      text = g_.Text();
      haveText = true;
      break;
    case 3: // a long MTEXT's leading chunks
      if (mtext) chunks += g_.Text();
      break;
    case 50: {
      const double degrees = g_.Double();
      // The label's rotation is the negated angle in radians, while DXF_LABEL_ANGLE keeps the
      // drawing's degrees.
      Own().GetLabel().SetRotate(-degrees * M_PI / 180);
      shape_->SetField("DXF_LABEL_ANGLE", degrees);
      break;
    }
    case 40: shape_->SetField("DXF_LABEL_HEIGHT", g_.Double()); break;
    case 72: h = g_.Int(); break;
    case 73: v = g_.Int(); break;
    case 1001:
      if (g_.Is(1001, "ADE")) {
        ReadXData();
        continue;
      }
      break;
    default: break;
    }
    Next();
  }
  // Without a 1 group the shape gets no DXF_LABEL and no marker or label style, only the label
  // position and the anchor point.
  if (haveText) {
    // MTEXT carries its formatting codes; TEXT only its special characters.
    // Both are read in UTF-8, where no byte of a character is a code's.
    const int out = layer_.GetOutCodePage();
    // The label is converted into UTF-8 only for the plain-text step, and converted back
    // afterwards. It ends up in the layer's output code page.
    std::string label = GisDxfUnescapeText(Decode(chunks + text));
    if (out != CP_UTF8) label = GisConvertCodePage(label, out, CP_UTF8);
    label = mtext ? GisDxfMTextPlain(label) : GisDxfTextPlain(label);
    if (out != CP_UTF8) label = GisConvertCodePage(label, CP_UTF8, out);
    shape_->SetField("DXF_LABEL", label);
    TGIS_ParamsSectionVector& p = Own();
    p.GetMarker().SetSize(1);
    p.GetLabel().SetAlignment(gisLabelAlignmentCenter);
    p.GetLabel().SetField("DXF_LABEL");
  }
  // This runs whether or not there was text. With no 72 or 73 group the position is MiddleRight.
  Own().GetLabel().SetPosition(TextPosition(h, v));
  SetEntityOCS({0, 0, 1});
  AddPoint(anchor);
  EndShape();
}

// Samples the circle directly with AddPoint3D after transforming the centre and its east point.
// There are 45 points, starting at the east point and stepping 2π/44, so the last point lands back
// on the first and closes the ring.
void TGIS_LayerDXF::TReader::ReadCircle() {
  Next();
  if (g_.Code() == 8 && !AcceptLayer(EntityLayer())) return;
  StartShape(gisShapeTypeArc, "CIRCLE");
  TGIS_DxfVec ext{0, 0, 1}, c;
  double r = 0;
  while (!g_.EndOfData() && g_.Code() != 0) {
    switch (g_.Code()) {
    case 5:
    case 8:
    case 62:
      SimpleCommonGroup();
      break;
    case 6: ApplyLineType(g_.Text()); break;
    case 10: c.X = g_.Double(); break;
    case 20: c.Y = g_.Double(); break;
    case 30:
      c.Z = g_.Double();
      shape_->SetField("DXF_ELEVATION", c.Z);
      break;
    case 40: r = g_.Double(); break;
    case 210:
    case 220:
    case 230:
      ExtrusionGroup(ext);
      break;
    default: break;
    }
    Next();
  }
  SetEntityOCS(ext);
  // The radius from the transformed east point, whatever the rotation.
  const TGIS_DxfVec centre = Transform(c), east = Transform({c.X + r, c.Y, c.Z});
  // The radius is the planar distance between the transformed centre and the transformed east
  // point. A transform that scales changes it accordingly.
  const double radius = std::hypot(east.X - centre.X, east.Y - centre.Y);
  if (!Finite(centre) || !std::isfinite(radius)) g_.Fail();
  double a = M_PI / 2;
  for (int i = 0; i < 45; ++i, a += TWO_PI / 44)
    shape_->AddPoint3D(
        TGIS_Point3D{centre.X + radius * std::sin(a), centre.Y - radius * std::cos(a), centre.Z, 0});
  EndShape();
}

// An ELLIPSE is stored with DXF_TYPE "ARC". Its start and end parameters are in radians,
// defaulting to the full turn, and its axis ratio defaults to 1.
void TGIS_LayerDXF::TReader::ReadEllipse() {
  Next();
  if (g_.Code() == 8 && !AcceptLayer(EntityLayer())) return;
  StartShape(gisShapeTypeArc, "ARC");
  TGIS_DxfVec ext{0, 0, 1}, c, major{1, 0, 0};
  double ratio = 1, p0 = 0, p1 = TWO_PI;
  while (!g_.EndOfData() && g_.Code() != 0) {
    switch (g_.Code()) {
    case 5:
    case 8:
    case 62:
      SimpleCommonGroup();
      break;
    case 6: ApplyLineType(g_.Text()); break;
    case 370: {
      const int w = g_.Int();
      if (w > 0) ApplyWeight(w);
      break;
    }
    case 10: c.X = g_.Double(); break;
    case 20: c.Y = g_.Double(); break;
    case 30:
      c.Z = g_.Double();
      shape_->SetField("DXF_ELEVATION", c.Z);
      break;
    case 11: major.X = g_.Double(); break;
    case 21: major.Y = g_.Double(); break;
    case 31: major.Z = g_.Double(); break;
    case 40: ratio = g_.Double(); break;
    case 41: p0 = g_.Double(); break;
    case 42: p1 = g_.Double(); break;
    case 210:
    case 220:
    case 230:
      ExtrusionGroup(ext);
      break;
    default: break;
    }
    Next();
  }
  // Centre and major axis are world coordinates; the minor axis lies
  // ratio · (extrusion × major axis), so the ellipse keeps its direction.
  const double len = std::sqrt(ext.X * ext.X + ext.Y * ext.Y + ext.Z * ext.Z);
  const TGIS_DxfVec n = len > 0 ? TGIS_DxfVec{ext.X / len, ext.Y / len, ext.Z / len}
                                : TGIS_DxfVec{0, 0, 1};
  const TGIS_DxfVec minor{ratio * (n.Y * major.Z - n.Z * major.Y),
                          ratio * (n.Z * major.X - n.X * major.Z),
                          ratio * (n.X * major.Y - n.Y * major.X)};
  // Set here instead of through SetEntityOCS, so no OCS is applied. The transform is the identity
  // at the top level and the block's transform inside a block (depth_ > 0).
  entityT_ = depth_ > 0 ? blockT_ : DxfIdentity();
  // For example, p0 = 3π/2 and p1 = π/2 give a sweep of -π + 2π = π.
  double sweep = p1 - p0;
  if (p0 > p1) sweep += TWO_PI;
  if (std::fabs(sweep) > TWO_PI) sweep = std::fmod(sweep, TWO_PI);
  AddArc(c, major, minor, p0, sweep);
  EndShape();
}

// Control points come from groups 10, 20 and 30, fit points from 11, 21 and 31. A Y or Z group
// before any X of its kind is dropped. Every point is transformed up front and the samples are
// added with AddPoint3D.
void TGIS_LayerDXF::TReader::ReadSpline() {
  Next();
  if (g_.Code() == 8 && !AcceptLayer(EntityLayer())) return;
  StartShape(gisShapeTypeArc, "SPLINE");
  SetEntityOCS({0, 0, 1});
  std::vector<TGIS_DxfVec> control, fit;
  int nc = 0, nf = 0;
  while (!g_.EndOfData() && g_.Code() != 0) {
    const int code = g_.Code();
    switch (code) {
    case 5:
    case 8:
    case 62:
      SimpleCommonGroup();
      break;
    case 10: control.push_back({g_.Double(), 0, 0}); break;
    case 11: fit.push_back({g_.Double(), 0, 0}); break;
    case 20: if (!control.empty()) control.back().Y = g_.Double(); break;
    case 21: if (!fit.empty()) fit.back().Y = g_.Double(); break;
    case 30: if (!control.empty()) control.back().Z = g_.Double(); break;
    case 31: if (!fit.empty()) fit.back().Z = g_.Double(); break;
    case 73: nc = g_.Int(); break;
    case 74: nf = g_.Int(); break;
    default: break;
    }
    Next();
  }
  std::vector<TGIS_DxfVec> pts;
  pts.reserve(control.size() + fit.size());
  for (const auto& p : control)
    pts.push_back(Transform(p));
  for (const auto& p : fit)
    pts.push_back(Transform(p));
  // The fit count (74) wins over the control count (73) when nonzero. It is used only when it lies
  // between 2 and the points read; otherwise every point is used. The first m points of pts are
  // taken, control points first.
  const long long want = nf != 0 ? nf : nc;
  const int m = want >= 2 && want <= (long long)pts.size() ? int(want) : int(pts.size());
  // With no point or a single point, the points are added as they are and no curve is sampled.
  if (m < 2) {
    for (const auto& p : pts)
      shape_->AddPoint3D(TGIS_Point3D{p.X, p.Y, p.Z, 0});
    EndShape();
    return;
  }
  // Uniform cubic B-spline through phantom end points.
  std::vector<TGIS_DxfVec> q(std::size_t(m) + 2);
  for (int i = 1; i <= m; ++i)
    q[std::size_t(i)] = pts[std::size_t(i - 1)];
  auto phantom = [](const TGIS_DxfVec& a, const TGIS_DxfVec& b) {
    return TGIS_DxfVec{2 * a.X - b.X, 2 * a.Y - b.Y, 2 * a.Z - b.Z};
  };
  q[0] = phantom(q[1], q[2]);
  q[std::size_t(m) + 1] = phantom(q[std::size_t(m)], q[std::size_t(m) - 1]);
  // Takes 4m samples with t in [0,1), so u runs from 1 up to, but not reaching, m. For example,
  // with m = 3 and k = 6: t = 0.5, u = 2 and d = 1. The weights for i = 1..4 are 1/6, 2/3, 1/6 and
  // 0, so the sample is q1/6 + 2·q2/3 + q3/6.
  const long long samples = 4LL * m;
  for (long long k = 0; k < samples; ++k) {
    const double t = double(k) / double(samples);
    const double u = double(float((m - 1) * t + 1));
    const int d = std::clamp(int(u - 1), 0, m + 1);
    TGIS_DxfVec s;
    for (int i = d; i <= d + 3 && i <= m + 1; ++i) {
      const double w = SplineWeight(std::fabs(i - u));
      s.X += w * q[std::size_t(i)].X, s.Y += w * q[std::size_t(i)].Y, s.Z += w * q[std::size_t(i)].Z;
    }
    if (!Finite(s)) g_.Fail();
    shape_->AddPoint3D(TGIS_Point3D{s.X, s.Y, s.Z, 0});
  }
  EndShape();
}

// ---- collecting entities -----------------------------------------------------------------

bool TGIS_LayerDXF::TReader::CommonGroup(TCommon& common, bool& stop) {
  switch (g_.Code()) {
  case 5: common.Handle = HandleValue(); return true;
  case 8:
    common.Layer = EntityLayer();
    if (!AcceptLayer(common.Layer)) stop = true;
    return true;
  case 62: common.Color = g_.Int(); return true;
  case 6: common.LineType = g_.Text(); return true;
  case 370: common.Weight = g_.Text(); return true;
  default: return false;
  }
}

// Builds the shape once the common groups are known. Unlike StartShape, it opens no part; each
// caller adds its own parts. Polygons get a clear (unfilled) area, and DXF_ELEVATION is the
// collected elevation only when `elevation` is true, otherwise 0.
TGIS_Shape* TGIS_LayerDXF::TReader::MakeCollected(TGIS_ShapeType type, const char* kind,
                                                  const TCommon& common, bool elevation) {
  shape_ = layer_.CreateShape(type);
  if (shape_ == nullptr) g_.Fail();
  shape_->Lock(2);
  if (type == gisShapeTypePolygon) Own().GetArea().SetPattern(bsClear);
  shape_->SetField("DXF_HANDLE", common.Handle);
  shape_->SetField("DXF_TYPE", kind);
  shape_->SetField("DXF_LAYER", Decode(common.Layer));
  shape_->SetIsHidden(IsLayerHidden(common.Layer));
  shape_->SetField("DXF_ELEVATION", elevation ? common.Elevation : 0.0);
  shape_->SetField("DXF_COLOR", common.Color);
  // By layer (256) and none (0) take the drawing layer's colour.
  if (common.Color != 0 && common.Color != 256)
    ApplyColor("", common.Color);
  else
    ApplyColor(common.Layer, 0);
  ApplyLayerWeight(common.Layer);
  if (!common.LineType.empty()) ApplyLineType(common.LineType);
  // The weight text is trimmed and parsed, so " 25" gives 25. Text that is no integer gives 0,
  // which is stored but not applied.
  if (!common.Weight.empty()) {
    Integer parsed = 0;
    const int w = TryStrToInt(Trim(common.Weight), parsed) ? int(parsed) : 0;
    shape_->SetField("DXF_WEIGHT", w);
    if (w > 0) ApplyWeight(w);
  }
  return shape_;
}

// Reads one VERTEX up to the next code-0 group and appends it to `vertices`, face records
// included. A 70 group without bit 64 opens a new face, and groups 71 to 74 fill its slots 0 to 3.
void TGIS_LayerDXF::TReader::ReadVertex(std::vector<TVertex>& vertices,
                                        std::vector<std::array<int, 4>>& faces) {
  TVertex v;
  Next();
  while (!g_.EndOfData() && g_.Code() != 0) {
    switch (g_.Code()) {
    case 10: v.X = g_.Double(); break;
    case 20: v.Y = g_.Double(); break;
    case 30: v.Z = g_.Double(); break;
    case 42: v.Bulge = g_.Double(); break;
    case 70:
      if (!(g_.Int() & 64)) faces.push_back({0, 0, 0, 0});
      break;
    case 71:
    case 72:
    case 73:
    case 74:
      if (!faces.empty()) {
        // An index beyond any count names no vertex (its face goes), as
        // one beyond the vertices read does.
        const double index = g_.Double();
        // The index is truncated toward zero and may be negative; its sign is dropped where the
        // face is read.
        faces.back()[std::size_t(g_.Code() - 71)] =
            std::fabs(index) <= double(INT_MAX) ? int(index) : INT_MAX;
      }
      break;
    default: break;
    }
    Next();
  }
  vertices.push_back(v);
}

// Reads the header groups, then the VERTEX entities up to SEQEND. The shape is made lazily by
// make(): at ADE extended data, or once vertices are known. A closed (bit 1) or polyface (bit 64)
// polyline becomes a polygon.
void TGIS_LayerDXF::TReader::ReadPolyline() {
  TCommon common;
  TGIS_DxfVec ext{0, 0, 1};
  int flags = 0, m = 0, n = 0, md = 0, nd = 0;
  bool stop = false, ocs = false;
  std::vector<TVertex> vertices;
  std::vector<std::array<int, 4>> faces;
  shape_ = nullptr;
  auto kind = [&] {
    return (flags & 1) || (flags & 64) ? gisShapeTypePolygon : gisShapeTypeArc;
  };
  auto make = [&] {
    if (shape_ == nullptr) {
      SetEntityOCS(ext);
      MakeCollected(kind(), "POLYLINE", common, true);
    }
  };
  Next();
  while (!g_.EndOfData() && !g_.Is(0, "SEQEND")) {
    if (g_.Is(0, "VERTEX")) {
      if (!ocs) SetEntityOCS(ext), ocs = true;
      ReadVertex(vertices, faces);
      continue;
    }
    if (g_.Code() == 0) break; // no SEQEND: the next entity begins
    if (CommonGroup(common, stop)) {
      // A rejected drawing layer ends the reading. The EndShape below then closes any shape an
      // earlier ADE group made.
      if (stop) break;
    } else {
      switch (g_.Code()) {
      case 30: common.Elevation = g_.Double(); break;
      case 210:
      case 220:
      case 230:
        ExtrusionGroup(ext);
        break;
      case 70: flags = g_.Int(); break;
      case 71: m = g_.Int(); break;
      case 72: n = g_.Int(); break;
      case 73: md = g_.Int(); break;
      case 74: nd = g_.Int(); break;
      case 1001:
        if (g_.Is(1001, "ADE")) {
          make();
          ReadXData();
          continue;
        }
        break;
      default: break;
      }
    }
    Next();
  }
  if (stop) {
    EndShape();
    return;
  }
  const auto count = std::int64_t(vertices.size());
  if (count > 0) {
    // Rows come from group 73 when nonzero, else 71; columns from 74, else 72. Both are clamped to
    // the vertex count. One part is added per row, then one per column. For example, 2×3 gives the
    // parts [v0 v1 v2], [v3 v4 v5], [v0 v3], [v1 v4] and [v2 v5].
    if (flags & 16) { // a polygon mesh of M rows by N columns
      make();
      SetEntityOCS(ext);
      const std::int64_t rows = std::clamp<std::int64_t>(md != 0 ? md : m, 0, count);
      const std::int64_t cols = std::clamp<std::int64_t>(nd != 0 ? nd : n, 0, count);
      for (std::int64_t r = 0; r < rows && r * cols < count; ++r) {
        shape_->AddPart();
        for (std::int64_t c = 0; c < cols && r * cols + c < count; ++c) {
          const TVertex& v = vertices[std::size_t(r * cols + c)];
          AddPoint({v.X, v.Y, v.Z});
        }
      }
      for (std::int64_t c = 0; c < cols; ++c) {
        shape_->AddPart();
        for (std::int64_t r = 0; r < rows && r * cols + c < count; ++r) {
          const TVertex& v = vertices[std::size_t(r * cols + c)];
          AddPoint({v.X, v.Y, v.Z});
        }
      }
    } else if (flags & 64) { // a polyface mesh: the union of its faces
      SetEntityOCS(ext);
      std::vector<std::vector<TGIS_DxfVec>> rings;
      bool oneZ = true;
      double z0 = 0;
      // Index 0 ends a face, and indexes are 1-based by magnitude. A face with fewer than 3 usable
      // vertices is dropped, and each kept ring is closed by repeating its first point. z0 is the
      // first point of the first kept ring, and `oneZ` stays true only if every point shares it.
      for (const auto& face : faces) {
        std::vector<TGIS_DxfVec> ring;
        for (int index : face) {
          if (index == 0) break;
          const std::int64_t i = std::int64_t(std::abs(double(index)));
          if (i < 1 || i > count) continue; // an index out of range names no vertex
          const TVertex& v = vertices[std::size_t(i - 1)];
          ring.push_back(Transform({v.X, v.Y, v.Z}));
        }
        if (ring.size() < 3) continue;
        for (const auto& p : ring) {
          if (!Finite(p)) g_.Fail();
          if (rings.empty() && &p == &ring.front()) z0 = p.Z;
          if (p.Z != z0) oneZ = false;
        }
        ring.push_back(ring.front());
        rings.push_back(std::move(ring));
      }
      auto polygon = [](const std::vector<TGIS_DxfVec>& ring) {
        auto s = std::make_unique<TGIS_ShapePolygon>();
        s->Lock(2);
        s->AddPart();
        for (const auto& p : ring)
          s->AddPoint3D(TGIS_Point3D{p.X, p.Y, p.Z, 0});
        s->Unlock();
        return s;
      };
      std::unique_ptr<TGIS_Shape> merged;
      bool united = false;
      // The union is tried only for faces that all lie at one Z.
      if (!rings.empty() && oneZ) {
        std::vector<std::unique_ptr<TGIS_Shape>> faceShapes;
        std::vector<TGIS_Shape*> list;
        for (const auto& ring : rings) {
          faceShapes.push_back(polygon(ring));
          list.push_back(faceShapes.back().get());
        }
        TGIS_Topology topology;
        try {
          merged = topology.UnionShapes(list);
          // An empty union of faces that cover area is no union: their
          // faces are kept apart instead of lost.
          united = merged != nullptr && !merged->IsEmpty();
        } catch (const Exception&) {
          // Faces the union cannot take (beyond its coordinate range) are
          // kept as they are, each a polygon of its own.
        }
      }
      // A union gives one shape for the entity. Otherwise each face becomes a shape of its own, so
      // one entity can give several shapes. The final EndShape then finds shape_ already cleared.
      if (united) {
        make();
        if (merged != nullptr) shape_->CopyGeometry(*merged);
      } else {
        for (const auto& ring : rings) {
          make();
          auto face = polygon(ring);
          shape_->CopyGeometry(*face);
          EndShape();
        }
      }
    } else {
      // A Z of 0 takes the header's elevation only in a 2-D polyline (bit 8 clear). A nonzero Z
      // stays.
      make();
      shape_->AddPart();
      // A 2-D polyline lies at its elevation in its coordinate system.
      if (!(flags & 8))
        for (auto& v : vertices)
          if (v.Z == 0) v.Z = common.Elevation;
      AddVertices(vertices, (flags & 1) != 0);
    }
  }
  EndShape();
}

// Reuses the vertices_ buffer, cleared first. A 10 group starts a vertex at the elevation read so
// far, so a 38 group affects only the vertices after it. A 30 group replaces that Z.
void TGIS_LayerDXF::TReader::ReadLWPolyline() {
  Next();
  if (g_.Code() == 8 && !AcceptLayer(EntityLayer())) return;
  TCommon common;
  TGIS_DxfVec ext{0, 0, 1};
  int flags = 0;
  double elevation = 0;
  bool stop = false;
  std::vector<TVertex>& vertices = vertices_;
  vertices.clear();
  shape_ = nullptr;
  auto make = [&] {
    if (shape_ == nullptr)
      MakeCollected(flags & (1 | 64 | 128) ? gisShapeTypePolygon : gisShapeTypeArc, "LWPOLYLINE",
                    common, false);
  };
  while (!g_.EndOfData() && g_.Code() != 0) {
    if (CommonGroup(common, stop)) {
      if (stop) break;
    } else {
      switch (g_.Code()) {
      case 70: flags = g_.Int(); break;
      case 38: elevation = g_.Double(); break;
      case 10: vertices.push_back({g_.Double(), 0, elevation, 0}); break;
      case 20: if (!vertices.empty()) vertices.back().Y = g_.Double(); break;
      case 30: if (!vertices.empty()) vertices.back().Z = g_.Double(); break;
      case 42: if (!vertices.empty()) vertices.back().Bulge = g_.Double(); break;
      case 210:
      case 220:
      case 230:
        ExtrusionGroup(ext);
        break;
      case 1001:
        if (g_.Is(1001, "ADE")) {
          make();
          ReadXData();
          continue;
        }
        break;
      default: break;
      }
    }
    Next();
  }
  // (the shape takes the entity's colour and layer wherever their groups
  // stand, after the vertices too, as a save patches them there)
  if (!vertices.empty()) make();
  if (shape_ == nullptr) return;
  // A drawing layer rejected after ADE data made the shape leaves that shape without geometry.
  if (!stop) {
    SetEntityOCS(ext);
    shape_->AddPart();
    AddVertices(vertices, (flags & 1) != 0);
  }
  EndShape();
}

// Collects the 10/20 pairs as flat vertices. A shape is made only when some vertex was read and
// the drawing layer was accepted.
void TGIS_LayerDXF::TReader::ReadMPolygon() {
  Next();
  if (g_.Code() == 8 && !AcceptLayer(EntityLayer())) return;
  TCommon common;
  TGIS_DxfVec ext{0, 0, 1};
  bool stop = false;
  std::vector<TVertex> vertices;
  while (!g_.EndOfData() && g_.Code() != 0) {
    if (CommonGroup(common, stop)) {
      if (stop) break;
    } else {
      switch (g_.Code()) {
      case 10: vertices.push_back({g_.Double(), 0, 0, 0}); break;
      case 20: if (!vertices.empty()) vertices.back().Y = g_.Double(); break;
      case 210:
      case 220:
      case 230:
        ExtrusionGroup(ext);
        break;
      default: break;
      }
    }
    Next();
  }
  if (stop || vertices.empty()) return;
  MakeCollected(gisShapeTypePolygon, "MPOLYGON", common, false);
  shape_->AddPart();
  SetEntityOCS(ext);
  // The first pair is the entity's elevation point.
  for (std::size_t i = 1; i < vertices.size(); ++i)
    AddPoint({vertices[i].X, vertices[i].Y, 0});
  EndShape();
}

// Each 92 group starts a boundary path and first emits the previous one into a part of its own. A
// path with bit 2 reads 10/20/42 as polyline vertices. Any other path reads edges, each opened by
// a 72 group. Edge kinds 1 (line), 2 (circular arc) and 3 (elliptic arc) are drawn, and other
// kinds add nothing.
void TGIS_LayerDXF::TReader::ReadHatch() {
  Next();
  if (g_.Code() == 8 && !AcceptLayer(EntityLayer())) return;
  struct TEdge {
    int Kind = 0;
    TGIS_DxfVec A, B;
    double Value = 0, Start = 0, End = 0;
  };
  TCommon common;
  TGIS_DxfVec ext{0, 0, 1};
  bool stop = false, seed = false, polyline = false, any = false;
  std::vector<TVertex>& vertices = vertices_;
  vertices.clear();
  std::vector<TEdge> edges;
  shape_ = nullptr;
  auto emit = [&] {
    if (!any) return;
    shape_->AddPart();
    if (polyline) {
      AddVertices(vertices, true);
      return;
    }
    for (const TEdge& e : edges) {
      if (e.Kind == 1) {
        AddPoint(e.A);
        AddPoint(e.B);
      } else if (e.Kind == 2) {
        double sweep = e.End - e.Start;
        if (e.Start > e.End) sweep += 360;
        if (std::fabs(sweep) > 360) sweep = std::fmod(sweep, 360);
        // A is the centre, Value the radius, and Start and End are degrees.
        AddArc(e.A, {e.Value, 0, 0}, {0, e.Value, 0}, e.Start * M_PI / 180, sweep * M_PI / 180);
      } else if (e.Kind == 3) {
        // Angles in degrees; the major axis end relative to the centre.
        double sweep = e.End - e.Start;
        if (e.Start > e.End) sweep += 360;
        if (std::fabs(sweep) > 360) sweep = std::fmod(sweep, 360);
        // B is the major axis end and Value the axis ratio. The minor axis is B turned a quarter
        // turn and scaled. For example, B = (2,0) with ratio 0.5 gives a minor axis of (0,1).
        AddArc(e.A, e.B, {-e.B.Y * e.Value, e.B.X * e.Value, 0}, e.Start * M_PI / 180,
               sweep * M_PI / 180);
      }
    }
  };
  while (!g_.EndOfData() && g_.Code() != 0) {
    if (CommonGroup(common, stop)) {
      if (stop) break;
      Next();
      continue;
    }
    const int code = g_.Code();
    // The edge is taken before the switch, so an edge a 72 group opens receives the groups that
    // follow it.
    TEdge* edge = !polyline && !edges.empty() ? &edges.back() : nullptr;
    switch (code) {
    case 210:
    case 220:
    case 230:
      ExtrusionGroup(ext);
      break;
    case 92: {
      const int type = g_.Int();
      // The shape and its OCS come with the first boundary path.
      if (shape_ == nullptr) {
        MakeCollected(gisShapeTypePolygon, "HATCH", common, false);
        SetEntityOCS(ext);
      }
      emit();
      any = true;
      polyline = (type & 2) == 2;
      vertices.clear();
      edges.clear();
      break;
    }
    case 72:
      // A 72 inside a polyline path, after a 75 or 98 group, or before any 92 group opens no edge.
      if (any && !polyline && !seed) {
        edges.push_back({});
        edges.back().Kind = g_.Int();
      }
      break;
    case 75:
    case 98:
      // From a 75 or 98 group on, no further vertex or edge group is taken.
      seed = true;
      break;
    default:
      if (!any || seed) break;
      if (polyline) {
        if (code == 10) vertices.push_back({g_.Double(), 0, 0, 0});
        if (code == 20 && !vertices.empty()) vertices.back().Y = g_.Double();
        if (code == 42 && !vertices.empty()) vertices.back().Bulge = g_.Double();
      } else if (edge != nullptr && edge->Kind >= 1 && edge->Kind <= 3) {
        if (code == 10) edge->A.X = g_.Double();
        if (code == 20) edge->A.Y = g_.Double();
        if (code == 11) edge->B.X = g_.Double();
        if (code == 21) edge->B.Y = g_.Double();
        if (code == 40) edge->Value = g_.Double();
        if (code == 50) edge->Start = g_.Double();
        if (code == 51) edge->End = g_.Double();
      }
      break;
    }
    Next();
  }
  // A hatch without any 92 group gives no shape.
  if (shape_ == nullptr) return;
  // After a rejected drawing layer, the path being read is not emitted, but the paths emitted
  // before it stay.
  if (!stop) emit();
  EndShape();
}
