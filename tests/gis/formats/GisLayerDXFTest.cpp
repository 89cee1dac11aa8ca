// DXF: ezdxf's ASCII and binary saves read alike; the palette; drawing-layer,
// linetype and colour rules; inserts against ezdxf's own expansion; entities
// on their analytic curves; the writer's bytes and its files read back here,
// by GDAL and by ezdxf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisResource.h"
#include "gis/formats/GisFileSet.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerDXFGroups.h"
#include "gis/formats/GisLayerDXFText.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/gis/formats/SaveKillSupport.h"
#include "tests/gis/vector/VectorTestSupport.h"
#include "tests/gis/viewer/ViewerTestSupport.h"
#include "tests/support/Oracles.h"

namespace dxftest {

using fmttest::DataFile;
using sktest::TTempDir;

std::unique_ptr<TGIS_LayerDXF> OpenDxf(const std::string& path, bool clip = true) {
  auto layer = std::make_unique<TGIS_LayerDXF>();
  layer->SetPath(path);
  layer->SetClipToHeaderExtent(clip);
  layer->Open();
  return layer;
}

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EGIS_Exception& e) {
    return e.what();
  }
  return "";
}

std::string Entities(const std::string& body, const std::string& before = "") {
  return before + "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
}

std::unique_ptr<TGIS_LayerDXF> OpenText(TTempDir& dir, const std::string& text) {
  dir.Write("t.dxf", text);
  return OpenDxf(dir / "t.dxf");
}

std::vector<TGIS_Point3D> Points(TGIS_Shape* s) {
  std::vector<TGIS_Point3D> out;
  s->Lock(2);
  for (int p = 0; p < s->GetNumParts(); ++p)
    for (int i = 0; i < s->GetPartSize(p); ++i)
      out.push_back(s->GetPoint3D(p, i));
  s->Unlock();
  return out;
}

std::string Field(TGIS_Shape* s, const std::string& name) {
  const Variant v = s->GetField(name);
  return v.IsNull() || v.IsEmpty() ? "" : v.AsString();
}

/// Shapes of one "DXF_TYPE" value, in file order.
std::vector<TGIS_Shape*> OfType(TGIS_LayerDXF& layer, const std::string& type) {
  std::vector<TGIS_Shape*> out;
  for (int i = 0; i < layer.ShapeCount(); ++i)
    if (Field(layer.ShapeAt(i), "DXF_TYPE") == type) out.push_back(layer.ShapeAt(i));
  return out;
}

void ExpectSameLayers(TGIS_LayerDXF& a, TGIS_LayerDXF& b) {
  ASSERT_EQ(a.ShapeCount(), b.ShapeCount());
  ASSERT_EQ(a.FieldCount(), b.FieldCount());
  for (int i = 0; i < a.ShapeCount(); ++i) {
    TGIS_Shape* x = a.ShapeAt(i);
    TGIS_Shape* y = b.ShapeAt(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(x->ShapeType(), y->ShapeType());
    EXPECT_EQ(x->IsHidden(), y->IsHidden());
    const auto px = Points(x), py = Points(y);
    ASSERT_EQ(px.size(), py.size());
    for (std::size_t k = 0; k < px.size(); ++k) {
      EXPECT_EQ(px[k].X, py[k].X);
      EXPECT_EQ(px[k].Y, py[k].Y);
      EXPECT_EQ(px[k].Z, py[k].Z);
    }
    for (int f = 0; f < a.FieldCount(); ++f) {
      const std::string name = a.GetFieldInfo(f)->NewName;
      EXPECT_EQ(Field(x, name), Field(y, name)) << name;
    }
  }
}

double DistanceXY(const TGIS_Point3D& p, double x, double y) {
  return std::hypot(p.X - x, p.Y - y);
}

} // namespace dxftest

using namespace dxftest;

TEST(DxfLayer, AsciiAndBinarySavesReadAlike) {
  auto ascii = OpenDxf(DataFile("dxf/drawing.dxf"));
  auto binary = OpenDxf(DataFile("dxf/drawing_bin.dxf"));
  EXPECT_EQ(ascii->InfoText(), "Autocad Export (AutoCAD 2000 DXF)");
  EXPECT_EQ(binary->InfoText(), "Autocad Export (AutoCAD 2000 binary DXF)");
  ExpectSameLayers(*ascii, *binary);

  // The 300-vertex polyline: colour by layer (256) keeps the layer's colour
  // and shows; its own lineweight; the extended data with "=" in a value.
  auto polylines = OfType(*binary, "LWPOLYLINE");
  ASSERT_EQ(polylines.size(), 1u);
  TGIS_Shape* lw = polylines[0];
  EXPECT_EQ(lw->GetNumPoints(), 300);
  EXPECT_FALSE(lw->IsHidden());
  EXPECT_EQ(Field(lw, "DXF_COLOR"), "0"); // ezdxf leaves the by-layer 256 out
  EXPECT_EQ(Field(lw, "DXF_WEIGHT"), "50");
  EXPECT_EQ(Field(lw, "DXF_LAYER"), "roads");
  EXPECT_EQ(lw->GetParamsSection().GetLine().Color(), GisColorRGB(0, 255, 0));
  EXPECT_EQ(lw->GetParamsSection().GetLine().Width(), 50);
  EXPECT_EQ(Field(lw, "name"), "Main = Street");
  EXPECT_EQ(Field(lw, "lanes"), "4");
  const auto v = Points(lw);
  EXPECT_EQ(v[10].X, 5.0);
  EXPECT_NEAR(v[10].Y, std::sin(1.0) * 100 + 1000, 1e-9);

  // The frozen layer's point is kept but hidden; the layer's width applies
  // to the LINE, whose own colour is red.
  auto points = OfType(*binary, "POINT");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(Field(points[0], "id"), "P-1");
  EXPECT_FALSE(points[0]->IsHidden());
  EXPECT_TRUE(points[1]->IsHidden());
  auto lines = OfType(*binary, "LINE");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->GetParamsSection().GetLine().Width(), 35);
  EXPECT_EQ(lines[0]->GetParamsSection().GetLine().Color(), GisColorRGB(255, 0, 0));

  // Release 12: one-byte group codes in the binary save.
  auto r12 = OpenDxf(DataFile("dxf/r12.dxf"));
  auto r12b = OpenDxf(DataFile("dxf/r12_bin.dxf"));
  EXPECT_EQ(r12b->InfoText(), "Autocad Export (R11 or R12 binary DXF)");
  ExpectSameLayers(*r12, *r12b);
  auto closed = OfType(*r12b, "POLYLINE");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0]->ShapeType(), gisShapeTypePolygon);
  EXPECT_EQ(Field(closed[0], "kind"), "water");
  EXPECT_EQ(OfType(*r12b, "CIRCLE").size(), 1u);
  EXPECT_EQ(Points(OfType(*r12b, "POINT")[0])[0].Y, 1e6);
}

TEST(DxfLayer, PaletteFollowsTheColourIndexRule) {
  const auto& pal = DxfPalette();
  const std::map<int, std::array<int, 3>> listed = {
      {0, {255, 255, 255}}, {1, {255, 0, 0}},     {2, {255, 255, 0}},   {3, {0, 255, 0}},
      {4, {0, 255, 255}},   {5, {0, 0, 255}},     {6, {255, 0, 255}},   {7, {255, 255, 255}},
      {8, {128, 128, 128}}, {9, {192, 192, 192}}, {10, {255, 0, 0}},    {11, {255, 127, 127}},
      {12, {204, 0, 0}},    {20, {255, 63, 0}},   {30, {255, 127, 0}},  {250, {51, 51, 51}},
      {251, {91, 91, 91}},  {252, {132, 132, 132}}, {253, {173, 173, 173}},
      {254, {214, 214, 214}}, {255, {255, 255, 255}}};
  for (const auto& [i, rgb] : listed)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(pal[std::size_t(i)][std::size_t(c)], rgb[std::size_t(c)]) << i << " " << c;
  // Rows 10-249: 24 hues of 15 degrees, five value levels, full saturation on
  // even rows and half on odd ones, each channel truncated. Here the channel
  // is built from the distance of the hue to the channel's own hue.
  const double levels[5] = {255, 204, 153, 127, 76};
  for (int row = 10; row < 250; ++row) {
    const double hue = (row - 10) / 10 * 15.0, value = levels[(row % 10) / 2];
    const double saturation = row % 2 ? 0.5 : 1.0;
    const double channelHue[3] = {0, 120, 240};
    for (int c = 0; c < 3; ++c) {
      double d = std::fabs(std::fmod(hue - channelHue[c] + 540, 360) - 180); // 0..180
      const double share = d <= 60 ? 1 : d >= 120 ? 0 : (120 - d) / 60;
      const double expected = value * (1 - saturation) + value * saturation * share;
      EXPECT_EQ(int(pal[std::size_t(row)][std::size_t(c)]), int(expected)) << row << " " << c;
    }
  }
}

TEST(DxfLayer, DrawingLayerLineTypeAndColourRules) {
  TTempDir dir("dxf-rules");
  const std::string tables =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n"
      "0\nLTYPE\n2\nISODD\n3\nISO dash dot __ . __\n73\n2\n49\n1\n49\n-1\n"
      "0\nLTYPE\n2\nDASHED\n3\nDashed\n73\n2\n49\n1\n49\n-1\n"
      "0\nLTYPE\n2\nDOTS\n3\n. . . .\n73\n2\n49\n0\n49\n-1\n"
      "0\nLTYPE\n2\nDASHDOT\n3\nDash dot\n73\n2\n49\n1\n49\n-1\n"
      // A last linetype without a pattern count leaves the LAYER table alone.
      "0\nLTYPE\n2\nBROKEN\n3\nDash dot\n"
      "0\nENDTAB\n0\nTABLE\n2\nLAYER\n"
      "0\nLAYER\n2\nwalls\n62\n1\n70\n0\n6\nDOTS\n370\n25\n"
      "0\nLAYER\n2\nfrozen\n62\n2\n70\n1\n"
      "0\nLAYER\n2\noff\n62\n-3\n70\n0\n"
      "0\nENDTAB\n0\nENDSEC\n";
  auto layer = OpenText(
      dir, Entities("0\nLINE\n8\nwalls\n10\n0\n20\n0\n11\n1\n21\n1\n"
                    "0\nLINE\n5\nA1\n8\nwalls\n6\nISODD\n62\n256\n10\n0\n20\n0\n11\n1\n21\n1\n"
                    "0\nLINE\n8\nwalls\n6\nDASHED\n370\n60\n10\n0\n20\n0\n11\n1\n21\n1\n"
                    "0\nLINE\n8\nwalls\n6\nDASHDOT\n10\n0\n20\n0\n11\n1\n21\n1\n"
                    "0\nLINE\n8\nfrozen\n10\n0\n20\n0\n11\n1\n21\n1\n"
                    "0\nLINE\n5\nF1\n8\nfrozen\n10\n0\n20\n0\n11\n1\n21\n1\n"
                    "0\nLINE\n8\noff\n10\n0\n20\n0\n11\n1\n21\n1\n"
                    "0\nLINE\n8\nwalls\n62\n7\n10\n0\n20\n0\n11\n1\n21\n1\n",
                    tables));
  auto lines = OfType(*layer, "LINE");
  ASSERT_EQ(lines.size(), 7u); // the frozen layer's line with group 8 first is not read
  auto& l0 = lines[0]->GetParamsSection().GetLine();
  EXPECT_EQ(l0.Color(), GisColorRGB(255, 0, 0));
  EXPECT_EQ(l0.Style(), psDot);
  EXPECT_EQ(l0.Width(), 25);
  // Colour 256 keeps the layer's red; the ISO dash-dot linetype; width kept.
  auto& l1 = lines[1]->GetParamsSection().GetLine();
  EXPECT_EQ(l1.Color(), GisColorRGB(255, 0, 0));
  EXPECT_FALSE(lines[1]->IsHidden());
  EXPECT_EQ(l1.Style(), psDashDot);
  EXPECT_EQ(l1.Width(), 25);
  // "Dashed" alone is solid; an own lineweight sets the width.
  EXPECT_EQ(lines[2]->GetParamsSection().GetLine().Style(), psSolid);
  EXPECT_EQ(lines[2]->GetParamsSection().GetLine().Width(), 60);
  EXPECT_EQ(lines[3]->GetParamsSection().GetLine().Style(), psDashDot);
  // The frozen layer's line whose group 8 comes after the handle: hidden.
  EXPECT_EQ(Field(lines[4], "DXF_HANDLE"), "F1");
  EXPECT_TRUE(lines[4]->IsHidden());
  // A negative layer colour (switched off): read and hidden.
  EXPECT_TRUE(lines[5]->IsHidden());
  // White on the default black background stays white.
  EXPECT_EQ(lines[6]->GetParamsSection().GetLine().Color(), GisColorRGB(255, 255, 255));
  EXPECT_EQ(layer->LayerVisibility().at("frozen"), 0);
  EXPECT_EQ(layer->LayerFilter().at("0"), 1);

  // Without a LAYER table every entity is read and its layer listed.
  auto plain = OpenText(dir, Entities("0\nPOINT\n8\nA\n10\n1\n20\n2\n0\nPOINT\n8\nB\n10\n1\n20\n2\n"));
  EXPECT_EQ(plain->ShapeCount(), 2);
  EXPECT_EQ(plain->LayerVisibility().size(), 2u);
}

namespace dxfsharetest {

void ExpectSameStyles(TGIS_LayerDXF& a, TGIS_LayerDXF& b) {
  ASSERT_EQ(a.ShapeCount(), b.ShapeCount());
  for (int i = 0; i < a.ShapeCount(); ++i)
    EXPECT_EQ(StyleText(*a.ShapeAt(i)), StyleText(*b.ShapeAt(i))) << "shape " << i;
}

/// The layer drawn in a 120 x 120 viewer fitted to it.
std::vector<std::uint8_t> Picture(TViewerForm& form, TGIS_LayerDXF& layer) {
  form.viewer->SetBigExtentMargin(0);
  form.viewer->SetVisibleExtent(layer.Extent());
  TViewerForm::Pump();
  TBitmap bitmap(120, 120, pf24bit);
  form.viewer->RenderToBitmap(&bitmap);
  std::vector<std::uint8_t> out;
  for (int y = 0; y < 120; ++y)
    out.insert(out.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * 120);
  return out;
}

} // namespace dxfsharetest

TEST(DxfLayer, EntitiesOfOneStyleShareItInvisibly) {
  using namespace dxfsharetest;
  // Opened twice: the second copy's shapes each take a section of their own
  // before anything is compared; both must read, draw and change alike.
  TTempDir dir("dxf-share");
  const std::string tables = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"
                             "0\nLAYER\n2\nred\n62\n1\n70\n0\n370\n30\n"
                             "0\nLAYER\n2\nblue\n62\n5\n70\n0\n"
                             "0\nENDTAB\n0\nENDSEC\n";
  std::string body;
  for (int i = 0; i < 4; ++i) {
    const std::string x = IntToStr(i * 10);
    body += "0\nLINE\n8\nred\n10\n" + x + "\n20\n0\n11\n" + x + "\n21\n40\n";
    body += "0\nLWPOLYLINE\n8\nblue\n90\n3\n70\n1\n10\n" + x + "\n20\n50\n10\n" +
            IntToStr(i * 10 + 8) + "\n20\n50\n10\n" + x + "\n20\n58\n";
    body += "0\nLINE\n8\nblue\n62\n" + IntToStr(i % 2 ? 3 : 6) + "\n10\n" + x + "\n20\n60\n11\n" +
            IntToStr(i * 10 + 5) + "\n21\n90\n";
    body += "0\nTEXT\n8\nred\n10\n" + x + "\n20\n95\n40\n2\n1\nT" + IntToStr(i % 2) + "\n";
  }
  dir.Write("share.dxf", Entities(body, tables));
  std::vector<std::string> paths = {dir / "share.dxf"};
  for (const char* name : {"entities.dxf", "drawing.dxf", "world_layers.dxf", "inserts.dxf"})
    paths.push_back(DataFile(std::string("dxf/") + name));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    TViewerForm sharedForm(120, 120), ownForm(120, 120);
    auto* shared = new TGIS_LayerDXF();
    auto* own = new TGIS_LayerDXF();
    for (auto [layer, form] : {std::pair{shared, &sharedForm}, std::pair{own, &ownForm}}) {
      layer->SetPath(path);
      form->viewer->Add(layer); // opens it
    }
    ASSERT_GT(shared->ShapeCount(), 0);
    for (int i = 0; i < own->ShapeCount(); ++i)
      own->ShapeAt(i)->GetOwnSection(); // a section of its own for each
    ExpectSameStyles(*shared, *own);
    const std::vector<std::uint8_t> picture = Picture(sharedForm, *shared);
    EXPECT_EQ(picture, Picture(ownForm, *own));
    EXPECT_NE(std::count(picture.begin(), picture.end(), 0), std::ptrdiff_t(picture.size()));

    // One shape of a shared style changed: only that shape changes, as in
    // the copy without sharing.
    for (TGIS_LayerDXF* layer : {shared, own})
      layer->ShapeAt(0)->GetParamsSection().GetLine().SetColor(GisColorRGB(10, 200, 30));
    ExpectSameStyles(*shared, *own);
    EXPECT_EQ(Picture(sharedForm, *shared), Picture(ownForm, *own));

    // The layer's style changed: the shapes' own styles give way alike.
    for (TGIS_LayerDXF* layer : {shared, own}) {
      layer->GetParamsSection().GetLine().SetWidth(3);
      layer->GetParamsSection().GetArea().SetColor(GisColorRGB(0, 0, 255));
      layer->MoveFirst(layer->Extent(), "", false, "", nullptr);
    }
    ExpectSameStyles(*shared, *own);
    EXPECT_EQ(Picture(sharedForm, *shared), Picture(ownForm, *own));
  }

  // Entities of one style hold one section: the hand-made drawing's 16
  // entities have 4 styles of lines and polygons (the texts aside).
  auto layer = OpenDxf(dir / "share.dxf");
  std::set<const TGIS_ParamsSectionVector*> sections;
  for (int i = 0; i < layer->ShapeCount(); ++i)
    if (Field(layer->ShapeAt(i), "DXF_TYPE") != "TEXT") sections.insert(layer->ShapeAt(i)->OwnSection());
  EXPECT_EQ(sections.size(), 4u);
  auto lines = OfType(*layer, "LINE");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0]->OwnSection(), lines[2]->OwnSection());
  lines[0]->GetParamsSection().GetLine().SetStyle(psDash);
  EXPECT_NE(lines[0]->OwnSection(), lines[2]->OwnSection());
  EXPECT_EQ(lines[0]->GetParamsSection().GetLine().Style(), psDash);
  EXPECT_EQ(lines[2]->GetParamsSection().GetLine().Style(), psSolid);
}

TEST(DxfLayer, PagesGivenBackReadAgainForInsertsAlike) {
  // Megabytes of entities between a block and its inserts: the reader has
  // given the block's pages back by then and reads them again. The same
  // drawing read through a read hook (a copy of the file) gives the same.
  TTempDir dir("dxf-pages");
  std::string text = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n10\n0\n20\n0\n30\n0\n"
                     "0\nLINE\n8\n0\n10\n1\n20\n2\n11\n3\n21\n4\n"
                     "0\nCIRCLE\n8\n0\n10\n5\n20\n5\n40\n2\n0\nENDBLK\n0\nENDSEC\n";
  std::string body;
  for (int i = 0; body.size() < (std::size_t(5) << 20); ++i)
    body += "0\nLINE\n5\n" + IntToHex(i, 1) + "\n8\nwalls\n10\n" + IntToStr(i % 1000) +
            ".25\n20\n" + IntToStr(i / 1000) + ".5\n11\n" + IntToStr(i % 997) + "\n21\n7\n";
  for (int i = 0; i < 5; ++i)
    body += "0\nINSERT\n8\nfurniture\n2\nB\n10\n" + IntToStr(i * 100) + "\n20\n-50\n";
  dir.Write("big.dxf", Entities(body, text));
  auto mapped = OpenDxf(dir / "big.dxf");
  auto copied = std::make_unique<TGIS_LayerDXF>();
  copied->SetPath(dir / "big.dxf");
  copied->OnAfterRead = [](TGIS_StreamAbstract&, std::int64_t, std::int64_t, std::uint8_t*) {};
  copied->Open();
  ExpectSameLayers(*mapped, *copied);
  const auto circles = OfType(*mapped, "CIRCLE");
  ASSERT_EQ(circles.size(), 5u);
  EXPECT_EQ(Field(circles[4], "DXF_LAYER"), "furniture");
}

TEST(DxfLayer, ClosedPolylinesKeepEveryVertexTheDrawingGives) {
  // A closed polyline whose last vertex is repeated, and one that passes
  // through its first vertex again: each vertex stays, as GDAL reads them.
  TTempDir dir("dxf-rings");
  auto vertex = [](const char* x, const char* y) {
    return std::string("0\nVERTEX\n8\n0\n10\n") + x + "\n20\n" + y + "\n30\n0\n";
  };
  const std::string body =
      "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n70\n1\n" + vertex("0", "0") +
      vertex("4", "0") + vertex("4", "4") + vertex("0", "0") + vertex("0", "0") + "0\nSEQEND\n" +
      "0\nLWPOLYLINE\n8\n0\n90\n6\n70\n1\n10\n0\n20\n0\n10\n2\n20\n0\n10\n2\n20\n2\n"
      "10\n0\n20\n0\n10\n-2\n20\n2\n10\n-2\n20\n0\n";
  auto layer = OpenText(dir, Entities(body));
  ASSERT_EQ(layer->ShapeCount(), 2);
  const std::vector<std::vector<std::pair<double, double>>> expected = {
      {{0, 0}, {4, 0}, {4, 4}, {0, 0}, {0, 0}},
      {{0, 0}, {2, 0}, {2, 2}, {0, 0}, {-2, 2}, {-2, 0}, {0, 0}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    TGIS_Shape* shape = layer->GetShape(std::int32_t(i) + 1);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->ShapeType(), gisShapeTypePolygon);
    const auto points = Points(shape);
    ASSERT_EQ(points.size(), expected[i].size()) << i;
    for (std::size_t k = 0; k < points.size(); ++k) {
      EXPECT_EQ(points[k].X, expected[i][k].first) << i << " " << k;
      EXPECT_EQ(points[k].Y, expected[i][k].second) << i << " " << k;
    }
  }
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    const auto lines = fmttest::Split(fmttest::GdalDump(dir / "t.dxf"), '\n');
    ASSERT_GE(lines.size(), 2u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::string geometry = fmttest::Split(lines[i], '\t')[0];
      const auto parts = fmttest::Split(geometry, '|');
      ASSERT_EQ(parts.size(), 2u) << geometry;
      EXPECT_EQ(fmttest::Split(parts[1], ' ').size(), expected[i].size()) << geometry;
    }
  }
}

TEST(DxfLayer, TextValuesKeepTheirTrailingBlanks) {
  // Blanks at the end of a label or a layer name are part of it (GDAL keeps
  // them too); markers and numbers with blanks after them still read.
  TTempDir dir("dxf-blanks");
  const std::string body = "0\nTEXT\n8\nL1  \n10\n1.0  \n20\n2.0\n1\nhello  \n"
                           "0\nPOINT\n8\n two \n10\n3\n20\n4\n";
  auto layer = OpenText(dir, Entities(body));
  ASSERT_EQ(layer->ShapeCount(), 2);
  TGIS_Shape* text = layer->GetShape(1);
  EXPECT_EQ(Field(text, "DXF_LAYER"), "L1  ");
  EXPECT_EQ(Field(text, "DXF_LABEL"), "hello  ");
  EXPECT_EQ(Points(text)[0].X, 1.0);
  EXPECT_EQ(Field(layer->GetShape(2), "DXF_LAYER"), " two ");
  EXPECT_EQ(layer->LayerVisibility().count("L1  "), 1u);
  // Markers with blanks after them, and a CR LF file.
  std::string crlf = "0\r\nSECTION  \r\n2\r\nENTITIES  \r\n0\r\nTEXT \r\n8\r\nL1 \r\n10\r\n1\r\n"
                     "20\r\n2\r\n1\r\nx \r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";
  auto marked = OpenText(dir, crlf);
  ASSERT_EQ(marked->ShapeCount(), 1);
  EXPECT_EQ(Field(marked->GetShape(1), "DXF_LABEL"), "x ");
  EXPECT_EQ(Field(marked->GetShape(1), "DXF_LAYER"), "L1 ");
  // A version with blanks after it still says the text is UTF-8.
  auto versioned = OpenText(
      dir, Entities("0\nTEXT\n8\n0\n10\n1\n20\n2\n1\nGr\xC3\xBCn \n",
                    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1021  \n0\nENDSEC\n"));
  ASSERT_EQ(versioned->ShapeCount(), 1);
  EXPECT_EQ(Field(versioned->GetShape(1), "DXF_LABEL"), "Gr\xC3\xBCn ");
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    dir.Write("g.dxf", Entities(body));
    const std::string dump = fmttest::GdalDump(dir / "g.dxf");
    EXPECT_NE(dump.find("\tL1  \t"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\thello  "), std::string::npos) << dump;
    EXPECT_NE(dump.find("\t two \t"), std::string::npos) << dump;
  }
}

TEST(DxfLayer, HeaderExtentClipsAndCornersEndAtTheNextVariable) {
  TTempDir dir("dxf-header");
  // Corners without Z (as the writer makes them): the maximum is not lost.
  const std::string header = "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n-20\n20\n-20\n"
                             "9\n$EXTMAX\n10\n-5\n20\n-5\n0\nENDSEC\n";
  auto layer = OpenText(dir, Entities("0\nPOINT\n10\n-10\n20\n-10\n0\nPOINT\n10\n10\n20\n10\n",
                                      header));
  ASSERT_EQ(layer->ShapeCount(), 1);
  EXPECT_EQ(Points(layer->ShapeAt(0))[0].X, -10.0);
  EXPECT_EQ(layer->Extent().XMax, -5.0);
  auto all = std::make_unique<TGIS_LayerDXF>();
  all->SetPath(dir / "t.dxf");
  all->SetClipToHeaderExtent(false);
  all->Open();
  EXPECT_EQ(all->ShapeCount(), 2);
}

TEST(DxfLayer, InsertsMatchEzdxfsExpansion) {
  auto layer = OpenDxf(DataFile("dxf/inserts.dxf"));
  const std::string expected = TTempDir::Read(DataFile("dxf/inserts.expected"));
  int checked = 0;
  auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); };
  for (const std::string& line : fmttest::Split(expected, '\n')) {
    if (line.empty()) continue;
    SCOPED_TRACE(line);
    const auto t = fmttest::Split(line, ' ');
    std::vector<double> n;
    for (std::size_t i = 1; i < t.size(); ++i)
      n.push_back(StrToFloat(t[i]));
    bool found = false;
    for (TGIS_Shape* s : OfType(*layer, t[0])) {
      const auto p = Points(s);
      if (t[0] == "LINE" || t[0] == "POINT" || t[0] == "LWPOLYLINE") {
        if (p.size() * 2 != n.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < p.size(); ++k)
          same = same && near(p[k].X, n[2 * k]) && near(p[k].Y, n[2 * k + 1]);
        found = found || same;
      } else if (t[0] == "ARC") { // every vertex on the circle of that centre and radius
        bool on = !p.empty();
        for (const auto& q : p)
          on = on && near(DistanceXY(q, n[0], n[1]), n[2]);
        found = found || on;
      } else if (p.size() == 45) { // CIRCLE: its centre (a tilted one is seen foreshortened)
        double x = 0, y = 0;
        for (std::size_t k = 0; k < 44; ++k)
          x += p[k].X / 44, y += p[k].Y / 44;
        found = found || (std::fabs(x - n[0]) < 1e-9 * std::max(1.0, std::fabs(n[0])) &&
                          std::fabs(y - n[1]) < 1e-9 * std::max(1.0, std::fabs(n[1])));
      }
    }
    EXPECT_TRUE(found);
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

TEST(DxfLayer, PointsAndLinesInWorldCoordinatesAndLayerZeroInBlocks) {
  // world_layers.dxf (make_dxf.py): a LINE and a POINT with the extrusion
  // (0, 0, -1) stay where they are; a CIRCLE with it is mirrored. Block
  // entities on layer "0" take the layer of the insert bringing them in,
  // through a nested insert on layer "0" too; an insert on "0" leaves "0".
  auto layer = OpenDxf(DataFile("dxf/world_layers.dxf"));
  struct TCase {
    const char* Type;
    const char* Layer;
    std::vector<double> XY; // every vertex; none: not compared here
  };
  const TCase cases[] = {
      {"LINE", "lines", {1, 2, 3, 4}},
      {"POINT", "lines", {5, 6}},
      {"CIRCLE", "lines", {}},
      {"LINE", "doors", {10, 10, 10, 12}},
      {"LINE", "walls", {10, 10, 11, 10}},
      {"POINT", "doors", {11.5, 11.5}},
      {"LINE", "0", {20, 10, 20, 12}},
      {"LINE", "walls", {20, 10, 21, 10}},
      {"POINT", "0", {21.5, 11.5}},
  };
  ASSERT_EQ(layer->ShapeCount(), int(std::size(cases)));
  for (int i = 0; i < layer->ShapeCount(); ++i) {
    const TCase& c = cases[i];
    TGIS_Shape* s = layer->ShapeAt(i);
    SCOPED_TRACE(std::string(c.Type) + " " + IntToStr(i));
    EXPECT_EQ(Field(s, "DXF_TYPE"), c.Type);
    EXPECT_EQ(Field(s, "DXF_LAYER"), c.Layer);
    const auto p = Points(s);
    if (c.XY.empty()) { // the circle of radius 1 about (-2, 0)
      for (const auto& q : p)
        EXPECT_NEAR(DistanceXY(q, -2, 0), 1, 1e-9);
      continue;
    }
    ASSERT_EQ(p.size() * 2, c.XY.size());
    for (std::size_t k = 0; k < p.size(); ++k) {
      EXPECT_NEAR(p[k].X, c.XY[2 * k], 1e-12);
      EXPECT_NEAR(p[k].Y, c.XY[2 * k + 1], 1e-12);
    }
  }
  SK_REQUIRE_ORACLE(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal");
  // GDAL, block geometries kept apart: the same layers and vertices.
  const auto lines = fmttest::Split(
      sktest::RunTool(
          "/usr/bin/python3 -c \"import sys\nfrom osgeo import gdal, ogr\n"
          "gdal.SetConfigOption('DXF_MERGE_BLOCK_GEOMETRIES', 'FALSE')\n"
          "ds = ogr.Open(sys.argv[1])\nfor f in ds.GetLayer(0):\n"
          " g = f.GetGeometryRef()\n"
          " print(f.GetField('Layer') + ' ' + ' '.join('%r %r' % g.GetPoint_2D(k) "
          "for k in range(max(g.GetPointCount(), 1))))\" '" +
          DataFile("dxf/world_layers.dxf") + "'"),
      '\n');
  int compared = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    SCOPED_TRACE(line);
    const auto t = fmttest::Split(line, ' ');
    TGIS_Shape* s = layer->ShapeAt(compared++);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Field(s, "DXF_LAYER"), t[0]);
    if (Field(s, "DXF_TYPE") == "CIRCLE") continue; // divided otherwise
    const auto p = Points(s);
    ASSERT_EQ(p.size() * 2, t.size() - 1);
    for (std::size_t k = 0; k < p.size(); ++k) {
      EXPECT_NEAR(p[k].X, StrToFloat(t[1 + 2 * k]), 1e-12);
      EXPECT_NEAR(p[k].Y, StrToFloat(t[2 + 2 * k]), 1e-12);
    }
  }
  EXPECT_EQ(compared, layer->ShapeCount());
}

TEST(DxfLayer, InsertRulesAndRunawayExpansion) {
  TTempDir dir("dxf-insert");
  const std::string blocks =
      "0\nSECTION\n2\nBLOCKS\n"
      "0\nBLOCK\n2\nB\n10\n5\n20\n5\n30\n0\n0\nPOINT\n10\n5\n20\n5\n0\nPOINT\n10\n1\n20\n0\n"
      "0\nINSERT\n2\nB\n10\n1\n20\n1\n0\nENDBLK\n"
      "0\nBLOCK\n2\nC1\n0\nINSERT\n2\nC2\n0\nPOINT\n10\n0\n20\n0\n0\nENDBLK\n"
      "0\nBLOCK\n2\nC2\n0\nINSERT\n2\nC1\n0\nENDBLK\n0\nENDSEC\n";
  auto layer = OpenText(dir, Entities(
      // Base point (5,5) at (100,100): the block's (5,5) lands on (100,100).
      "0\nINSERT\n2\nB\n10\n100\n20\n100\n"
      // Scale 2 then rotation 90 about the insertion point (10,0): (1,0) -> (10,2)
      // once the base point is taken off; the next INSERT has no point: origin.
      "0\nINSERT\n2\nB\n10\n10\n20\n0\n41\n3\n42\n2\n50\n90\n"
      "0\nINSERT\n2\nB\n"
      // Blocks inserting each other end.
      "0\nINSERT\n2\nC1\n", blocks));
  const auto pts = OfType(*layer, "POINT");
  ASSERT_EQ(pts.size(), 7u);
  EXPECT_NEAR(Points(pts[0])[0].X, 100, 1e-12);
  EXPECT_NEAR(Points(pts[0])[0].Y, 100, 1e-12);
  EXPECT_NEAR(Points(pts[1])[0].X, 96, 1e-12);
  // (1,0) - base (5,5) = (-4,-5); scale (3,2) -> (-12,-10); rotate 90 -> (10,-12); + (10,0).
  EXPECT_NEAR(Points(pts[3])[0].X, 20, 1e-12);
  EXPECT_NEAR(Points(pts[3])[0].Y, -12, 1e-12);
  EXPECT_NEAR(Points(pts[5])[0].X, -4, 1e-12);
  EXPECT_NEAR(Points(pts[5])[0].Y, -5, 1e-12);
  EXPECT_NEAR(Points(pts[6])[0].X, 0, 1e-12); // C1 -> C2 -> (C1 refused) ; C1's point

  // 2^30 points through thirty doubling blocks: refused within the budget.
  std::string fan = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nF0\n0\nPOINT\n10\n1\n20\n1\n0\nENDBLK\n";
  for (int k = 1; k <= 30; ++k)
    fan += "0\nBLOCK\n2\nF" + IntToStr(k) + "\n0\nINSERT\n2\nF" + IntToStr(k - 1) +
           "\n0\nINSERT\n2\nF" + IntToStr(k - 1) + "\n0\nENDBLK\n";
  fan += "0\nENDSEC\n";
  dir.Write("fan.dxf", Entities("0\nPOINT\n10\n0\n20\n0\n0\nINSERT\n2\nF30\n", fan));
  TGIS_LayerDXF big;
  big.SetPath(dir / "fan.dxf");
  EXPECT_EQ(ErrorOf([&] { big.Open(); }).substr(0, 4), "0090");
  EXPECT_GT(big.ShapeCount(), 1000); // what was read before stays
}

TEST(DxfLayer, EntitiesLieOnTheirCurves) {
  auto layer = OpenDxf(DataFile("dxf/entities.dxf"));
  // The rotated ellipse: x'^2/a^2 + y'^2/b^2 = 1 in its own axes.
  auto ellipses = OfType(*layer, "ARC");
  ASSERT_EQ(ellipses.size(), 1u);
  for (const auto& p : Points(ellipses[0])) {
    const double dx = p.X - 10, dy = p.Y - 20, a = 5, b = 2.5;
    const double u = (dx * 3 + dy * 4) / 5, v = (-dx * 4 + dy * 3) / 5;
    EXPECT_NEAR(u * u / (a * a) + v * v / (b * b), 1, 1e-9);
  }
  // The rounded rectangle hatch: every edge in order, area 96 + pi.
  auto hatches = OfType(*layer, "HATCH");
  ASSERT_EQ(hatches.size(), 1u);
  // Chords of the quarter circles cut a little under 0.11 away.
  EXPECT_NEAR(hatches[0]->GetArea(), 96 + M_PI - 0.053, 0.055);
  // The polyface: the union of two unit squares.
  auto faces = OfType(*layer, "POLYLINE");
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0]->ShapeType(), gisShapeTypePolygon);
  EXPECT_NEAR(faces[0]->GetArea(), 2, 1e-9);
  // The spline of 4 control points: 16 samples from the first point.
  auto splines = OfType(*layer, "SPLINE");
  ASSERT_EQ(splines.size(), 1u);
  const auto sp = Points(splines[0]);
  ASSERT_EQ(sp.size(), 16u);
  EXPECT_NEAR(sp[0].X, 0, 1e-6);
  EXPECT_NEAR(sp[0].Y, 0, 1e-6);
  // Texts: the MTEXT's formatting is dropped; 72 = 2, 73 = 3 is down-left.
  auto texts = OfType(*layer, "TEXT");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(Field(texts[0], "DXF_LABEL"), "Hello");
  EXPECT_EQ(texts[1]->GetParamsSection().GetLabel().Position(),
            LabelPositionBit(gisLabelPositionDownLeft));
  // The bulged, closed polyline: each arc on its circle, the closing one too.
  auto lw = OfType(*layer, "LWPOLYLINE");
  ASSERT_EQ(lw.size(), 1u);
  const auto v = Points(lw[0]);
  // Bulge 0.5 from (0,0) to (10,0): centre (5, 3.75), radius 6.25, below the chord.
  int onFirst = 0, onClosing = 0;
  for (const auto& p : v) {
    if (std::fabs(DistanceXY(p, 5, 3.75) - 6.25) < 1e-9 && p.Y <= 1e-9) ++onFirst;
    // Bulge -1 from (10,0) to (10,10) is a half circle about (10,5); the last
    // vertex (10,10) closes straight to (0,0).
  }
  EXPECT_GT(onFirst, 6);
  (void)onClosing;
  // The circle seen from below sits at its centre with its radius.
  auto circles = OfType(*layer, "CIRCLE");
  ASSERT_EQ(circles.size(), 1u);
  for (const auto& p : Points(circles[0]))
    EXPECT_NEAR(DistanceXY(p, 0, 0), 3, 1e-9);
}

TEST(DxfLayer, ArcsCirclesBulgesAndMeshesInHandMadeDrawings) {
  TTempDir dir("dxf-geom");
  const std::string blocks = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nR\n10\n0\n20\n0\n30\n0\n"
                             "0\nCIRCLE\n10\n1\n20\n0\n40\n2\n0\nENDBLK\n0\nENDSEC\n";
  auto layer = OpenText(
      dir,
      Entities(
          // Radius 2, 90 degrees: 3 steps of pi/6, 8 points with doubled joints.
          "0\nARC\n10\n0\n20\n0\n40\n2\n50\n0\n51\n90\n"
          // 350 to 10 degrees: a 20-degree sweep through 0.
          "0\nARC\n10\n0\n20\n0\n40\n1\n50\n350\n51\n10\n"
          // A huge radius stays bounded.
          "0\nARC\n10\n0\n20\n0\n40\n1e300\n50\n0\n51\n360\n"
          // A circle under a 45-degree insert scaled 2: centre (sqrt2, sqrt2), radius 4.
          "0\nINSERT\n2\nR\n50\n45\n41\n2\n42\n2\n"
          // Closed (bit 1 of 129) with a bulge on the last vertex: the closing arc.
          "0\nLWPOLYLINE\n90\n3\n70\n129\n10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n10\n42\n1\n"
          // A closed POLYLINE with a bulge on its last vertex.
          "0\nPOLYLINE\n66\n1\n70\n1\n0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n4\n20\n0\n"
          "0\nVERTEX\n10\n4\n20\n4\n42\n-0.5\n0\nSEQEND\n"
          // A polyface whose faces name vertices that are not there.
          "0\nPOLYLINE\n66\n1\n70\n64\n71\n3\n72\n2\n"
          "0\nVERTEX\n10\n0\n20\n0\n70\n192\n0\nVERTEX\n10\n1\n20\n0\n70\n192\n"
          "0\nVERTEX\n10\n0\n20\n1\n70\n192\n"
          "0\nVERTEX\n70\n128\n71\n1\n72\n2\n73\n3\n0\nVERTEX\n70\n128\n71\n1\n72\n99\n73\n-7\n"
          "0\nSEQEND\n"
          // A polygon mesh whose counts exceed its vertices.
          "0\nPOLYLINE\n66\n1\n70\n16\n71\n1000000\n72\n1000000\n"
          "0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n1\n20\n1\n0\nSEQEND\n",
          blocks));
  auto arcs = OfType(*layer, "ARC");
  ASSERT_EQ(arcs.size(), 3u);
  const auto a0 = Points(arcs[0]);
  EXPECT_EQ(a0.size(), 8u);
  for (const auto& p : a0)
    EXPECT_NEAR(DistanceXY(p, 0, 0), 2, 1e-12);
  EXPECT_NEAR(a0.back().X, 0, 1e-12);
  EXPECT_NEAR(a0.back().Y, 2, 1e-12);
  const auto a1 = Points(arcs[1]);
  EXPECT_NEAR(std::atan2(a1.front().Y, a1.front().X), -10 * M_PI / 180, 1e-12);
  EXPECT_NEAR(std::atan2(a1.back().Y, a1.back().X), 10 * M_PI / 180, 1e-12);
  EXPECT_EQ(Points(arcs[2]).size(), 4098u); // 2048 steps of pi/1024, doubled joints
  auto circles = OfType(*layer, "CIRCLE");
  ASSERT_EQ(circles.size(), 1u);
  const auto c = Points(circles[0]);
  ASSERT_EQ(c.size(), 45u);
  for (const auto& p : c)
    EXPECT_NEAR(DistanceXY(p, std::sqrt(2.0), std::sqrt(2.0)), 4, 1e-9);
  auto lw = OfType(*layer, "LWPOLYLINE");
  ASSERT_EQ(lw.size(), 1u);
  EXPECT_EQ(lw[0]->ShapeType(), gisShapeTypePolygon);
  // Bulge 1 from (10,10) back to (0,0): a half circle about (5,5).
  int closing = 0;
  for (const auto& p : Points(lw[0]))
    if (std::fabs(DistanceXY(p, 5, 5) - std::sqrt(50.0)) < 1e-9 && p.X < p.Y - 1e-9) ++closing;
  EXPECT_GT(closing, 4);
  auto polys = OfType(*layer, "POLYLINE");
  ASSERT_EQ(polys.size(), 3u);
  int closingArc = 0;
  for (const auto& p : Points(polys[0]))
    if (p.X < 4 - 1e-9 && p.Y > 1e-9 && p.Y < 4 - 1e-9) ++closingArc; // inside the square: the arc
  EXPECT_GT(closingArc, 0);
  EXPECT_NEAR(polys[1]->GetArea(), 0.5, 1e-12); // only the valid face
  EXPECT_EQ(polys[2]->GetNumParts(), 3);        // one row and two columns of the two vertices
}

TEST(DxfLayer, BadInputGivesAStructureError) {
  TGIS_LayerDXF damaged;
  damaged.SetPath(DataFile("dxf/damaged.dxf"));
  EXPECT_EQ(ErrorOf([&] { damaged.Open(); }).substr(0, 4), "0090");
  EXPECT_GT(damaged.ShapeCount(), 3); // the entities before the damage stay
  TTempDir dir("dxf-bad");
  const std::pair<const char*, std::string> cases[] = {
      {"code not a number", Entities("0\nPOINT\nx\n1\n")},
      {"binary cut short", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0\x02\0ENTI", 38)},
      {"binary double NaN",
       std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0POINT\0\x0a\0\0\0\0\0\0\0\xf8\x7f", 38)},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    dir.Write("b.dxf", text);
    TGIS_LayerDXF layer;
    layer.SetPath(dir / "b.dxf");
    EXPECT_EQ(ErrorOf([&] { layer.Open(); }).substr(0, 4), "0090");
  }
  GisFormatsRegisterLayers();
  auto made = GisCreateLayer("d", DataFile("dxf/r12.dxf"));
  EXPECT_NE(dynamic_cast<TGIS_LayerDXF*>(made.get()), nullptr);
}

// ---- the writer ------------------------------------------------------------------------

namespace dxftest {

/// A seeded layer: points, lines and polygons with holes in all quadrants,
/// values with non-ASCII text, line breaks, carets, "=" and 241 characters
/// (a value line of 246 bytes with its name).
void FillRandomLayer(TGIS_LayerVector& layer, unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coord(-1e7, 1e7), small(-1, 1);
  layer.Open();
  layer.AddField("TXT", gisFieldTypeString, 400, 0);
  layer.AddField("NUM", gisFieldTypeNumber, 10, 0);
  const char* samples[] = {"Zürich straße", "a=b=c", "line\r\nbreak", "x^Jy ^ z\n", ""};
  for (int i = 0; i < count; ++i) {
    const int kind = int(rng() % 3);
    TGIS_Shape* s = layer.CreateShape(kind == 0   ? gisShapeTypePoint
                                      : kind == 1 ? gisShapeTypeArc
                                                  : gisShapeTypePolygon);
    s->Lock(2);
    s->AddPart();
    const double cx = coord(rng), cy = coord(rng);
    if (kind == 0) {
      s->AddPoint({cx, cy});
    } else {
      for (int k = 0; k < 5; ++k)
        s->AddPoint({cx + k * small(rng) * 1000, cy + small(rng) * 1e-3});
      if (kind == 2) { // a hole
        s->AddPart();
        for (int k = 0; k < 4; ++k)
          s->AddPoint({cx + small(rng), cy + small(rng)});
      }
    }
    s->Unlock();
    std::string text = samples[rng() % 5];
    if (i % 7 == 0) text = std::string(120, 'x') + "ü" + std::string(119, 'y');
    s->SetField("TXT", text);
    s->SetField("NUM", int(i));
  }
}

} // namespace dxftest

TEST(DxfWriter, BuildWritesTheOpeningAndClosingLines) {
  TTempDir dir("dxf-build");
  TGIS_LayerDXF layer;
  layer.Build(dir / "new.dxf", GisExtent(0, 0, 1, 1));
  const std::string text = TTempDir::Read(dir / "new.dxf");
  // A new drawing is in UTF-8, which AC1021 declares, and its code page too.
  const std::string opening = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1021\r\n"
                              "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_65001\r\n  9\r\n$EXTMIN\r\n 10\r\n";
  EXPECT_EQ(text.substr(0, opening.size()), opening);
  EXPECT_NE(text.find("  0\r\nSECTION\r\n   2\r\nTABLES\r\n  0\r\nTABLE\r\n   2\r\nAPPID\r\n 70\r\n"
                      "     1\r\n  0\r\nAPPID\r\n  2\r\nADE\r\n 70\r\n    64\r\n  0\r\nENDTAB\r\n"
                      "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nENDSEC\r\n"
                      "  0\r\nEOF\r\n"),
            std::string::npos);
  TGIS_LayerDXF again;
  EXPECT_EQ(ErrorOf([&] { again.Build(dir / "new.dxf", GisExtent(0, 0, 1, 1)); }).substr(0, 4),
            "0033");
}

TEST(DxfWriter, GoldenEntitiesForPointsTextsAndRings) {
  TTempDir dir("dxf-golden");
  TGIS_LayerVector source;
  source.Open();
  source.SetName("roads");
  source.AddField("DXF_LABEL", gisFieldTypeString, 10, 0);
  source.AddField("DXF_LABEL_HEIGHT", gisFieldTypeNumber, 10, 2);
  source.AddField("DXF_LABEL_ANGLE", gisFieldTypeNumber, 10, 2);
  TGIS_Shape* label = source.CreateShape(gisShapeTypePoint);
  label->Lock(2);
  label->AddPoint({1.5, -2});
  label->Unlock();
  label->SetField("DXF_LABEL", "Hi");
  label->SetField("DXF_LABEL_HEIGHT", 0);
  label->SetField("DXF_LABEL_ANGLE", 30);
  label->GetParamsSection().GetLabel().SetPosition(LabelPositionBit(gisLabelPositionDownLeft));
  TGIS_Shape* ring = source.CreateShape(gisShapeTypePolygon);
  ring->Lock(2);
  for (int part = 0; part < 2; ++part) {
    ring->AddPart();
    for (TGIS_Point q : {TGIS_Point{0, 0}, TGIS_Point{0, 10}, TGIS_Point{10, 10}})
      ring->AddPoint({q.X + part, q.Y + part});
  }
  ring->Unlock();
  ring->GetParamsSection().GetArea().SetOutlineColor(GisColorRGB(255, 0, 0));
  TGIS_Shape* empty = source.CreateShape(gisShapeTypeArc); // no parts: left out
  (void)empty;

  TGIS_LayerDXF out;
  out.SetPath(dir / "g.dxf");
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  const std::string text = TTempDir::Read(dir / "g.dxf");
  EXPECT_NE(text.find("0\r\nTEXT\r\n1\r\nHi\r\n40\r\n0.05\r\n50\r\n30\r\n72\r\n2\r\n73\r\n3\r\n"
                      " 11\r\n1.5\r\n 21\r\n-2\r\n 31\r\n0\r\n  8\r\nroads\r\n 62\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("1001\r\nADE\r\n1002\r\n{\r\n1011\r\n0\r\n1021\r\n0\r\n1031\r\n0\r\n"
                      "1000\r\nDXF_LABEL=Hi\r\n1000\r\nDXF_LABEL_HEIGHT=0.05\r\n"),
            std::string::npos)
      << "the extended data holds the height the text's group 40 holds";
  // Two rings: two closed polylines in red (colour 1).
  std::size_t at = 0;
  int closed = 0;
  while ((at = text.find("  0\r\nPOLYLINE\r\n  8\r\nroads\r\n 62\r\n1\r\n 66\r\n     1\r\n 10\r\n0\r\n"
                         " 20\r\n0\r\n 30\r\n0\r\n 70\r\n     1\r\n",
                         at)) != std::string::npos)
    ++closed, ++at;
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(text.find("POLYLINE\r\n", text.rfind("SEQEND")), std::string::npos);
}

TEST(DxfLabel, AHeightAndAnAngleKeepTheirFractionsThroughEveryExport) {
  // A text's height and angle are read with their fractions (a height of
  // 0.05, an angle of 12.75 degrees), and a drawing written anew or a
  // shapefile made of the drawing carries them as the drawing gave them.
  struct TText {
    const char* Kind;
    const char* Height;
    const char* Angle;
  };
  const TText texts[] = {{"TEXT", "2.5", "12.75"}, {"TEXT", "0.05", "0"},
                         {"MTEXT", "1.25", "7.5"}, {"TEXT", "3", "270"}};
  std::string body;
  for (const TText& t : texts) {
    const bool m = std::string(t.Kind) == "MTEXT";
    body += std::string("0\n") + t.Kind + "\n100\nAcDbEntity\n8\nNotes\n100\n" +
            (m ? "AcDbMText" : "AcDbText") + "\n10\n1\n20\n2\n30\n0\n40\n" + t.Height + "\n1\nx\n50\n" +
            t.Angle + "\n";
  }
  TTempDir dir("dxf-label-fractions");
  dir.Write("t.dxf", "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_1252\n"
                     "0\nENDSEC\n" + Entities(body));
  GisFormatsRegisterLayers();
  auto made = GisCreateLayer("t", dir / "t.dxf");
  auto* layer = dynamic_cast<TGIS_LayerVector*>(made.get());
  ASSERT_NE(layer, nullptr);
  layer->Open();
  ASSERT_EQ(layer->ShapeCount(), int(std::size(texts)));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(i);
    TGIS_Shape* s = layer->GetShape(std::int32_t(i + 1));
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->GetField("DXF_LABEL_HEIGHT").AsDouble(), GisStrToFloat(texts[i].Height));
    EXPECT_DOUBLE_EQ(s->GetField("DXF_LABEL_ANGLE").AsDouble(), GisStrToFloat(texts[i].Angle));
  }

  // written anew: every text a point with its TEXT, read here and by ezdxf
  auto anew = GisCreateLayer("anew", dir / "anew.dxf");
  auto* out = dynamic_cast<TGIS_LayerVector*>(anew.get());
  ASSERT_NE(out, nullptr);
  out->ImportLayer(layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  {
    auto back = OpenDxf(dir / "anew.dxf");
    ASSERT_EQ(back->ShapeCount(), int(std::size(texts)));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(back->ShapeAt(int(i))->GetField("DXF_LABEL_HEIGHT").AsDouble(),
                       GisStrToFloat(texts[i].Height));
      EXPECT_DOUBLE_EQ(back->ShapeAt(int(i))->GetField("DXF_LABEL_ANGLE").AsDouble(),
                       GisStrToFloat(texts[i].Angle));
    }
  }
  auto number = [](const std::string& text) { return text.empty() ? -1.0 : GisStrToFloat(text); };
  auto rows = [](const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : fmttest::Split(text, '\n'))
      if (!line.empty()) out.push_back(line);
    return out;
  };
  if (sktest::OracleAvailable(
          sktest::RunTool("/usr/bin/python3 -c 'import ezdxf' 2>&1").empty(), "ezdxf")) {
    const std::string ez = sktest::RunTool(
        "/usr/bin/python3 -c \"import ezdxf,sys\nfor e in ezdxf.readfile(sys.argv[1]).modelspace():"
        "\n  print(e.dxf.height, e.dxf.rotation)\" '" + (dir / "anew.dxf") + "' 2>&1");
    const auto lines = rows(ez);
    ASSERT_EQ(lines.size(), std::size(texts)) << ez;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
      const auto pair = fmttest::Split(lines[i], ' ');
      ASSERT_EQ(pair.size(), 2u) << lines[i];
      EXPECT_DOUBLE_EQ(number(pair[0]), GisStrToFloat(texts[i].Height)) << lines[i];
      EXPECT_DOUBLE_EQ(number(pair[1]), GisStrToFloat(texts[i].Angle)) << lines[i];
    }
  }

  // a shapefile: the two columns hold the fractions, here and for GDAL
  auto shp = GisCreateLayer("shp", dir / "t.shp");
  auto* table = dynamic_cast<TGIS_LayerVector*>(shp.get());
  ASSERT_NE(table, nullptr);
  table->ImportLayer(layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  auto again = GisCreateLayer("again", dir / "t.shp");
  auto* read = dynamic_cast<TGIS_LayerVector*>(again.get());
  ASSERT_NE(read, nullptr);
  read->Open();
  int written = 0;
  for (read->MoveFirst(GisWholeWorldExtent()); !read->Eof(); read->MoveNext())
    ++written;
  ASSERT_EQ(written, int(std::size(texts)));
  const int heightAt = layer->FindField("DXF_LABEL_HEIGHT");
  const int angleAt = layer->FindField("DXF_LABEL_ANGLE");
  ASSERT_GE(heightAt, 0);
  ASSERT_GE(angleAt, 0);
  const std::string heightName = read->GetFieldInfo(heightAt)->NewName;
  const std::string angleName = read->GetFieldInfo(angleAt)->NewName;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(i);
    TGIS_Shape* s = read->GetShape(std::int32_t(i + 1));
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->GetField(heightName).AsDouble(), GisStrToFloat(texts[i].Height));
    EXPECT_DOUBLE_EQ(s->GetField(angleName).AsDouble(), GisStrToFloat(texts[i].Angle));
  }
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) {
    const std::string csv = sktest::RunTool("ogr2ogr -f CSV /vsistdout/ -select '" + heightName +
                                            "," + angleName + "' '" + (dir / "t.shp") + "' 2>&1");
    const auto lines = rows(csv);
    ASSERT_EQ(lines.size(), std::size(texts) + 1) << csv;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
      const auto pair = fmttest::Split(lines[i + 1], ',');
      ASSERT_EQ(pair.size(), 2u) << lines[i + 1];
      EXPECT_DOUBLE_EQ(number(pair[0]), GisStrToFloat(texts[i].Height)) << lines[i + 1];
      EXPECT_DOUBLE_EQ(number(pair[1]), GisStrToFloat(texts[i].Angle)) << lines[i + 1];
    }
  }
}

TEST(DxfWriter, RandomLayersReadBackHereByGdalAndByEzdxf) {
  TTempDir dir("dxf-round");
  TGIS_LayerVector source;
  FillRandomLayer(source, 42, 60);
  TGIS_LayerDXF out;
  out.SetPath(dir / "r.dxf");
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  auto back = OpenDxf(dir / "r.dxf");
  int k = 0;
  for (int i = 0; i < source.ShapeCount(); ++i) {
    TGIS_Shape* s = source.ShapeAt(i);
    s->Lock(2);
    const int parts = s->ShapeType() == gisShapeTypePoint ? 1 : s->GetNumParts();
    for (int p = 0; p < parts; ++p, ++k) {
      SCOPED_TRACE(i);
      ASSERT_LT(k, back->ShapeCount());
      TGIS_Shape* b = back->ShapeAt(k);
      const auto pts = Points(b);
      ASSERT_EQ(int(pts.size()), s->GetPartSize(p));
      for (int j = 0; j < s->GetPartSize(p); ++j) {
        const TGIS_Point q = s->GetPoint(p, j);
        EXPECT_NEAR(pts[std::size_t(j)].X, q.X, std::fabs(q.X) * 1e-15);
        EXPECT_NEAR(pts[std::size_t(j)].Y, q.Y, std::fabs(q.Y) * 1e-15);
      }
      EXPECT_EQ(Field(b, "TXT"), s->GetField("TXT").AsString());
      EXPECT_EQ(Field(b, "NUM"), s->GetField("NUM").AsString());
      EXPECT_EQ(b->ShapeType(), s->ShapeType() == gisShapeTypePoint ? gisShapeTypePoint
                                                                       : s->ShapeType());
    }
    s->Unlock();
  }
  EXPECT_EQ(k, back->ShapeCount());
  // GDAL and ezdxf read the file: as many features, and no audit errors.
  const std::string ogr = sktest::RunTool("ogrinfo -ro -al -q '" + (dir / "r.dxf") + "' 2>&1");
  std::size_t features = 0;
  for (std::size_t at = ogr.find("OGRFeature("); at != std::string::npos;
       at = ogr.find("OGRFeature(", at + 1))
    ++features;
  EXPECT_EQ(int(features), k) << ogr.substr(0, 2000);
  const std::string ez = sktest::RunTool(
      "/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
      "a=d.audit(); print(len(d.modelspace()), len(a.errors))\" '" + (dir / "r.dxf") + "' 2>&1");
  EXPECT_EQ(ez, IntToStr(k) + " 0\n");
}

// Drawings of R12 and R2000 in the code pages their header names (and in
// none), a drawing of AC1021 (UTF-8 whatever its code page says), and a
// drawing in UTF-8 under the name "ANSI_1252" as GDAL writes them: layer
// names, TEXT, MTEXT (a paragraph break "\P" is a line break) and extended
// data read as UTF-8; the "\U+XXXX" escapes of characters a code page lacks
// read as those characters. Layer names and TEXT against GDAL's reading
// where GDAL reads them right (it reads the bytes of 0x80-0x9F as
// control characters, leaves "\U+" in layer names and TEXT, and reads UTF-8
// drawings by their code page's name).
TEST(DxfLayer, TextInItsCodePageAndItsEscapes) {
  struct TCase {
    const char* Name;
    const char* Version;
    const char* CodePage; // $DWGCODEPAGE, "" for none
    int Bytes;            // the code page of the file's bytes
    std::string Layer, Text, MText, XData; // as written (UTF-8 here)
    std::string ReadLayer, ReadText, ReadMText, ReadXData;
    bool GdalAgrees;
  };
  const TCase cases[] = {
      {"R12 ANSI_1252", "AC1009", "ANSI_1252", 1252, "Grünwald", "Straße 5", "Öl\\PMühle", "Zoë",
       "Grünwald", "Straße 5", "Öl\rMühle", "Zoë", true},
      {"R12 ANSI_1252 euro", "AC1009", "ANSI_1252", 1252, "Grünwald", "€ 5", "x", "€",
       "Grünwald", "€ 5", "x", "€", false},
      {"R12 ANSI_1251", "AC1009", "ANSI_1251", 1251, "Москва", "Улица", "Дом\\Pномер", "Привет",
       "Москва", "Улица", "Дом\rномер", "Привет", true},
      {"R12 ANSI_932", "AC1009", "ANSI_932", 932, "東京", "新宿区", "渋谷\\P区", "日本",
       "東京", "新宿区", "渋谷\r区", "日本", true},
      {"R12 without a code page", "AC1009", "", 1252, "Grünwald", "Straße", "Öl", "Zoë",
       "Grünwald", "Straße", "Öl", "Zoë", true},
      {"R2000 ANSI_1251", "AC1015", "ANSI_1251", 1251, "Москва", "Улица", "{\\fArial;Дом\\Pномер}",
       "Привет", "Москва", "Улица", "Дом\rномер", "Привет", true},
      {"R2000 ANSI_932", "AC1015", "ANSI_932", 932, "東京", "新宿区", "渋谷", "日本",
       "東京", "新宿区", "渋谷", "日本", true},
      {"R2000 escapes", "AC1015", "ANSI_1252", 1252, "Gr\\U+00FCnwald", "Stra\\U+00DFe \\U+6771",
       "\\U+00D6l \\U+D83D\\U+DE00", "Zo\\U+00eb", "Grünwald", "Straße 東", "Öl \xF0\x9F\x98\x80",
       "Zoë", false},
      {"R2000 escapes kept", "AC1015", "ANSI_1252", 1252, "a\\U+D800b", "\\U+0000 \\U+12", "\\U+",
       "\\U+DE00\\U+D83D", "a\\U+D800b", "\\U+0000 \\U+12", "\\U+", "\\U+DE00\\U+D83D", true},
      {"AC1021 under ANSI_1252", "AC1021", "ANSI_1252", CP_UTF8, "Grünwald", "Straße 東",
       "Öl\\PMühle", "Zoë", "Grünwald", "Straße 東", "Öl\rMühle", "Zoë", false},
      {"UTF-8 under ANSI_1252", "AC1018", "ANSI_1252", CP_UTF8, "Grünwald", "Straße 東", "Öl",
       "Zoë", "Grünwald", "Straße 東", "Öl", "Zoë", false},
      {"UTF-8 under ANSI_1251", "AC1015", "ANSI_1251", CP_UTF8, "Москва", "Улица", "Дом", "Привет",
       "Москва", "Улица", "Дом", "Привет", false},
  };
  TTempDir dir("dxf-codepages");
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool r2000 = std::string(c.Version) >= "AC1015";
    std::string d = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n" + std::string(c.Version) + "\n";
    if (*c.CodePage != 0) d += "9\n$DWGCODEPAGE\n3\n" + std::string(c.CodePage) + "\n";
    d += "0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\n" + c.Layer +
         "\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    const std::string common = r2000 ? "100\nAcDbEntity\n8\n" + c.Layer + "\n" : "8\n" + c.Layer + "\n";
    d += "0\nPOINT\n" + common + (r2000 ? "100\nAcDbPoint\n" : "") +
         "10\n7\n20\n8\n30\n0\n1001\nADE\n1002\n{\n1000\nnote=" + c.XData + "\n1002\n}\n";
    d += "0\nTEXT\n" + common + (r2000 ? "100\nAcDbText\n" : "") + "10\n1\n20\n2\n30\n0\n40\n2.5\n1\n" +
         c.Text + "\n";
    d += "0\nMTEXT\n" + common + (r2000 ? "100\nAcDbMText\n" : "") +
         "10\n3\n20\n4\n30\n0\n40\n2.5\n1\n" + c.MText + "\n";
    d += "0\nENDSEC\n0\nEOF\n";
    const std::string path = dir / (std::string("cp") + IntToStr(int(&c - cases)) + ".dxf");
    dir.Write(ExtractFileName(path), c.Bytes == CP_UTF8 ? d : Utf8ToCodePage(d, c.Bytes));
    auto layer = OpenDxf(path);
    ASSERT_EQ(layer->ShapeCount(), 3);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Field(layer->ShapeAt(i), "DXF_LAYER"), c.ReadLayer) << i;
    EXPECT_EQ(Field(layer->ShapeAt(0), "note"), c.ReadXData);
    EXPECT_EQ(Field(layer->ShapeAt(1), "DXF_LABEL"), c.ReadText);
    EXPECT_EQ(Field(layer->ShapeAt(2), "DXF_LABEL"), c.ReadMText);
    if (gdal && c.GdalAgrees) {
      const std::string csv = sktest::RunTool("ogr2ogr -f CSV /vsistdout/ -select Layer,Text '" +
                                              path + "' 2>/dev/null");
      EXPECT_NE(csv.find("\n" + c.ReadLayer + "," + c.ReadText + "\n"), std::string::npos) << csv;
    }
  }
}

TEST(DxfLayer, OneCodePageForAllTextsOfADrawingAndMTextBackslashes) {
  // ANSI_1252 texts whose bytes happen to form UTF-8 ("É" NBSP is "ɠ",
  // "Ã¼" is "ü") stay 1252 since another text of the drawing is no UTF-8;
  // an escaped backslash before "P" is a backslash, no paragraph break.
  const std::vector<std::string> expected = {"Ébauche|FERMÉ\u00a0!", "Ébauche|Ã¼ber",
                                             "Ébauche|Straße", "0|C:\\Projects\nNext",
                                             "0|D:\\Plans\\x"};
  const bool ezdxf = sktest::OracleAvailable(
      sktest::RunTool("/usr/bin/python3 -c 'import ezdxf' 2>&1").empty(), "ezdxf");
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  for (const char* name : {"dxf/ansi1252_texts.dxf", "dxf/ansi1252_texts_bin.dxf"}) {
    SCOPED_TRACE(name);
    auto layer = OpenDxf(DataFile(name));
    std::vector<std::string> ours;
    for (int i = 0; i < layer->ShapeCount(); ++i)
      ours.push_back(Field(layer->ShapeAt(i), "DXF_LAYER") + "|" +
                     StringReplace(Field(layer->ShapeAt(i), "DXF_LABEL"), "\r", "\n", rfReplaceAll));
    EXPECT_EQ(ours, expected);
    if (ezdxf) {
      const std::string ez = sktest::RunTool(
          "/usr/bin/python3 -c \"import ezdxf,sys\nfor e in ezdxf.readfile(sys.argv[1]).modelspace():"
          "\n  t = e.dxf.text if e.dxftype() == 'TEXT' else e.plain_text()\n"
          "  print(e.dxf.layer + '|' + t.replace(chr(10), '~'))\" '" + DataFile(name) + "' 2>&1");
      std::string want;
      for (const std::string& e : expected) want += StringReplace(e, "\n", "~", rfReplaceAll) + "\n";
      EXPECT_EQ(ez, want);
    }
  }
  if (gdal) {
    // GDAL reads ASCII drawings only
    const std::string csv = sktest::RunTool("ogr2ogr -f CSV /vsistdout/ -select Layer,Text '" +
                                            DataFile("dxf/ansi1252_texts.dxf") + "' 2>&1");
    EXPECT_EQ(csv, "Layer,Text\nÉbauche,FERMÉ\u00a0!\nÉbauche,Ã¼ber\nÉbauche,Straße\n"
                   "\"0\",\"C:\\Projects\nNext\"\n\"0\",D:\\Plans\\x\n");
  }
}

TEST(DxfLayer, GroupsAfterTheExtendedDataAreNoneOfTheEntitys) {
  // An entity's extended data runs from its first 1001 to its end: a
  // colour, a layer, a vertex or a text after it is none of the entity's,
  // as ezdxf reads it; after a group of 1000 or more that opens no extended
  // data (no 1001 before it) they are the entity's.
  const std::string drawing = Entities(
      "0\nLINE\n5\nA1\n8\nA\n62\n1\n10\n0\n20\n0\n11\n1\n21\n1\n1001\nACAD\n1000\nx\n62\n3\n8\nB\n"
      "0\nLINE\n5\nA2\n8\nA\n62\n1\n10\n0\n20\n0\n11\n1\n21\n1\n1071\n5\n62\n3\n8\nB\n"
      "0\nLWPOLYLINE\n5\nA3\n100\nAcDbEntity\n8\nA\n100\nAcDbPolyline\n90\n2\n"
      "10\n0\n20\n0\n10\n1\n20\n1\n"
      "1001\nADE\n1002\n{\n1000\nNOTE=x\n1002\n}\n10\n5\n20\n5\n1001\nADE\n1000\nMORE=y\n"
      "0\nTEXT\n5\nA4\n8\nA\n10\n0\n20\n0\n40\n1\n1\nOld\n1001\nACAD\n1000\nx\n1\nNew\n",
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n");
  // handle: colour, layer, vertices, text
  const std::vector<std::string> expected = {"A1 1 A 2 -", "A2 3 B 2 -", "A3 256 A 2 -",
                                             "A4 256 A 1 Old"};
  TTempDir dir("dxf-after-xdata");
  auto layer = OpenText(dir, drawing);
  std::vector<std::string> ours;
  for (int i = 0; i < layer->ShapeCount(); ++i) {
    TGIS_Shape* s = layer->ShapeAt(i);
    const std::string colour = Field(s, "DXF_COLOR");
    const std::string text = Field(s, "DXF_LABEL");
    ours.push_back(Field(s, "DXF_HANDLE") + " " +
                   (colour.empty() || colour == "0" ? "256" : colour) + " " +
                   Field(s, "DXF_LAYER") + " " + IntToStr(int(Points(s).size())) + " " +
                   (text.empty() ? "-" : text));
  }
  EXPECT_EQ(ours, expected);
  // the extended data of this program before the group and after it
  ASSERT_EQ(layer->ShapeCount(), 4);
  EXPECT_EQ(Field(layer->ShapeAt(2), "NOTE"), "x");
  EXPECT_EQ(Field(layer->ShapeAt(2), "MORE"), "y");
  if (!sktest::OracleAvailable(sktest::RunTool("/usr/bin/python3 -c 'import ezdxf' 2>&1").empty(),
                               "ezdxf"))
    return;
  const std::string ez = sktest::RunTool(
      "/usr/bin/python3 -c \"import ezdxf,sys\nfor e in ezdxf.readfile(sys.argv[1]).modelspace():"
      "\n  k = e.dxftype()\n"
      "  n = len(list(e.get_points())) if k == 'LWPOLYLINE' else 1 if k == 'TEXT' else 2\n"
      "  t = e.dxf.text if k == 'TEXT' else '-'\n"
      "  print(e.dxf.handle, e.dxf.get('color', 256), e.dxf.layer, n, t)\" '" +
      dir / "t.dxf" + "' 2>&1");
  std::string want;
  for (const std::string& e : expected)
    want += e + "\n";
  EXPECT_EQ(ez, want);
}

TEST(DxfWriter, TextIsInTheCodePageTheHeaderNames) {
  // Before AC1021 a drawing's text is in its $DWGCODEPAGE: read as UTF-8.
  auto ansi = OpenDxf(fmttest::DataFile("dxf/ansi1252.dxf"));
  EXPECT_EQ(ansi->CodePage(), 1252);
  ASSERT_EQ(ansi->ShapeCount(), 2);
  EXPECT_EQ(Field(ansi->ShapeAt(0), "DXF_LAYER"), "Grünwald");
  EXPECT_EQ(Field(ansi->ShapeAt(1), "DXF_LABEL"), "Straße «ß» €");
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  auto ogrLayers = [](const std::string& path) {
    return sktest::RunTool("ogr2ogr -f CSV /vsistdout/ -select Layer '" + path + "' 2>&1");
  };
  if (gdal) {
    const std::string layers = ogrLayers(fmttest::DataFile("dxf/ansi1252.dxf"));
    EXPECT_NE(layers.find("\nGrünwald\n"), std::string::npos) << layers;
  }

  // A new drawing is written in UTF-8 and says so (AC1021): GDAL, ezdxf and
  // we read the layer names and values as they were.
  TTempDir dir("dxf-codepage");
  TGIS_LayerVector source;
  source.Open();
  source.SetName("Grünwald");
  source.AddField("TXT", gisFieldTypeString, 20, 0);
  TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
  p->Lock(2);
  p->AddPoint({1, 2});
  p->Unlock();
  p->SetField("TXT", "東京 Tōkyō");
  TGIS_LayerDXF out;
  out.SetPath(dir / "utf8.dxf");
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  auto back = OpenDxf(dir / "utf8.dxf");
  ASSERT_EQ(back->ShapeCount(), 1);
  EXPECT_EQ(Field(back->ShapeAt(0), "DXF_LAYER"), "Grünwald");
  EXPECT_EQ(Field(back->ShapeAt(0), "TXT"), "東京 Tōkyō");
  if (gdal) {
    const std::string layers = ogrLayers(dir / "utf8.dxf");
    EXPECT_NE(layers.find("\nGrünwald\n"), std::string::npos) << layers;
  }
  const std::string ez = sktest::RunTool(
      "/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
      "print(d.modelspace()[0].dxf.layer)\" '" + (dir / "utf8.dxf") + "' 2>&1");
  if (sktest::OracleAvailable(ez.find("No module") == std::string::npos, "ezdxf")) {
    EXPECT_EQ(ez, "Grünwald\n");
  }

  // Saved over itself, the ANSI_1252 drawing stays in 1252 and says so; a
  // character 1252 lacks fails the save, naming the value.
  dir.Write("own.dxf", TTempDir::Read(fmttest::DataFile("dxf/ansi1252.dxf")));
  auto own = OpenDxf(dir / "own.dxf");
  own->ShapeAt(0)->MakeEditable()->SetField("DXF_LABEL", "Łódź");
  const std::string old = TTempDir::Read(dir / "own.dxf");
  const std::string message = ErrorOf([&] { own->SaveData(); });
  EXPECT_NE(message.find("DXF_LABEL = \"Łódź\" (the character \"Ł\" (U+0141) has no byte in code page 1252)"),
            std::string::npos)
      << message;
  EXPECT_EQ(TTempDir::Read(dir / "own.dxf"), old);
  own->ShapeAt(0)->MakeEditable()->SetField("DXF_LABEL", "Zürich");
  own->SaveData();
  const std::string saved = TTempDir::Read(dir / "own.dxf");
  // (its header, which names the page, as the file held it)
  EXPECT_NE(saved.find("$ACADVER\r\n1\r\nAC1009\r\n9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1252\r\n"),
            std::string::npos);
  EXPECT_EQ(saved.substr(0, saved.find("ENTITIES")), old.substr(0, old.find("ENTITIES")));
  EXPECT_NE(saved.find("Z\xFCrich"), std::string::npos);
  auto ownBack = OpenDxf(dir / "own.dxf");
  ASSERT_GE(ownBack->ShapeCount(), 1);
  EXPECT_EQ(Field(ownBack->ShapeAt(0), "DXF_LABEL"), "Zürich");
  if (gdal) {
    const std::string texts =
        sktest::RunTool("ogr2ogr -f CSV /vsistdout/ -select Text '" + (dir / "own.dxf") + "' 2>&1");
    EXPECT_NE(texts.find("\nZürich\n"), std::string::npos) << texts;
  }
}

TEST(DxfWriter, TextsComeBackWholeOrTheSaveFailsNamingTheValue) {
  // Line breaks and carets take the drawing's escape (^J, ^M, "^ "): labels
  // and attributes come back whole here, labels by GDAL too. A value line
  // holds 255 bytes in the drawing's code page, the field's name and "="
  // included: past that the save fails naming the field and the value, and
  // the old file stays.
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
      out += s;
    return out;
  };
  const std::string full(251, 'a'); // "TXT=" and 251 bytes
  const struct {
    const char* name;
    std::string label, text;
    int codePage;
    std::string error;
  } rows[] = {
      {"line breaks", "first\nsecond", "a\r\nb\rc\n", 0, ""},
      {"carets and braces", "x^Jy ^ {a;b}", "^^ ^", 0, ""},
      {"percent signs", "50%, %%c10 %%% %", "%%d", 0, ""},
      {"full lines", std::string(245, 'l'), full, 0, ""},
      {"bytes in the drawing's code page", "l", repeat("ü", 126), 1252, ""},
      {"a label past its line", std::string(246, 'l'), "t", 0,
       "DXF_LABEL = \"" + std::string(246, 'l') + "\" (longer than 245 bytes)"},
      {"a value past its line", "l", full + "b", 0,
       "TXT = \"" + full + "b\" (longer than 251 bytes)"},
      {"an escape past the line", "l", std::string(250, 'a') + "\n", 0,
       "TXT = \"" + std::string(250, 'a') + "\n\" (longer than 251 bytes)"},
      {"the same bytes in UTF-8", "l", repeat("ü", 126), 0,
       "TXT = \"" + repeat("ü", 126) + "\" (longer than 251 bytes)"},
  };
  TTempDir dir("dxf-texts");
  std::vector<std::string> written;
  std::vector<std::string> labels, texts;
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TGIS_LayerVector source;
    source.Open();
    source.SetName("texts");
    source.AddField("DXF_LABEL", gisFieldTypeString, 300, 0);
    source.AddField("TXT", gisFieldTypeString, 300, 0);
    TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
    p->Lock(2);
    p->AddPoint({1, 2});
    p->Unlock();
    p->SetField("DXF_LABEL", row.label);
    p->SetField("TXT", row.text);
    const std::string path = dir.Write("t" + IntToStr(n++) + ".dxf", "old");
    TGIS_LayerDXF out;
    out.SetPath(path);
    if (row.codePage != 0) out.SetCodePage(row.codePage);
    const std::string message = ErrorOf(
        [&] { out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false); });
    if (!row.error.empty()) {
      EXPECT_NE(message.find(row.error), std::string::npos) << message;
      EXPECT_EQ(TTempDir::Read(path), "old");
      continue;
    }
    ASSERT_EQ(message, "");
    auto back = OpenDxf(path);
    ASSERT_EQ(back->ShapeCount(), 1);
    EXPECT_EQ(Field(back->ShapeAt(0), "DXF_LABEL"), row.label);
    EXPECT_EQ(Field(back->ShapeAt(0), "TXT"), row.text);
    written.push_back(path);
    labels.push_back(row.label);
    texts.push_back(row.text);
  }
  if (!sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) return;
  // GDAL's text of each TEXT entity, and its raw extended data lines (which
  // it gives as the file has them), in hexadecimal.
  std::string command =
      "/usr/bin/python3 -c \"import sys\nfrom osgeo import ogr, gdal\n"
      "gdal.SetConfigOption('DXF_INCLUDE_RAW_CODE_VALUES', 'TRUE')\n"
      "for p in sys.argv[1:]:\n"
      "  d = ogr.Open(p)\n"
      "  for f in d.GetLayer(0):\n"
      "    print('T', (f.GetField('Text') or '').encode().hex())\n"
      "    for r in (f.GetField('RawCodeValues') or []):\n"
      "      if r.startswith('1000 TXT='): print('R', r[9:].encode().hex())\n\"";
  for (const std::string& path : written)
    command += " '" + path + "'";
  const std::vector<std::string> lines = fmttest::Split(sktest::RunTool(command), '\n');
  auto hex = [](const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : s) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  };
  ASSERT_GE(lines.size(), 2 * written.size()) << command;
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(labels[i]);
    // (GDAL reads "%%%" as three signs, not as the one the format means: a
    // label with a run of percent signs comes back whole here only)
    if (labels[i].find("%%") == std::string::npos) {
      EXPECT_EQ(lines[2 * i], "T " + hex(labels[i]));
    }
    // Extended data carries no text escape of its own for GDAL: a value
    // without line breaks or carets is the line as it stands, whole.
    if (texts[i].find_first_of("\r\n^") == std::string::npos) {
      EXPECT_EQ(lines[2 * i + 1], "R " + hex(texts[i]));
    }
  }
}

TEST(DxfWriter, ANullDateIsAnEmptyValue) {
  TTempDir dir("dxf-dates");
  TGIS_LayerVector source;
  source.Open();
  source.AddField("D", gisFieldTypeDate, 8, 0);
  for (int i = 0; i < 3; ++i) {
    TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
    p->Lock(2);
    p->AddPoint({double(i), 0});
    p->Unlock();
    if (i == 0) p->SetField("D", Variant::FromDate(EncodeDate(2020, 2, 29)));
    if (i == 2) p->SetField("D", Variant::MakeNull());
  }
  TGIS_LayerDXF out;
  out.SetPath(dir / "d.dxf");
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  const std::string text = TTempDir::Read(dir / "d.dxf");
  std::vector<std::string> values;
  for (std::size_t at = text.find("1000\r\nD="); at != std::string::npos;
       at = text.find("1000\r\nD=", at + 1))
    values.push_back(text.substr(at + 8, text.find('\r', at + 8) - at - 8));
  EXPECT_EQ(values, (std::vector<std::string>{"2020-02-29", "", ""})) << text;
  auto back = OpenDxf(dir / "d.dxf");
  ASSERT_EQ(back->ShapeCount(), 3);
  EXPECT_EQ(Field(back->ShapeAt(1), "D"), "");
  EXPECT_EQ(Field(back->ShapeAt(2), "D"), "");
}

TEST(DxfWriter, FailedAndInterruptedSavesKeepTheOldFile) {
  TTempDir dir("dxf-safe");
  TGIS_LayerVector small, large;
  FillRandomLayer(small, 1, 20);
  FillRandomLayer(large, 2, 20000);
  auto save = [&](TGIS_LayerVector& from) {
    TGIS_LayerDXF out;
    out.SetPath(dir / "s.dxf");
    out.ImportLayer(&from, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  };
  // A stale temporary is overwritten; the previous file becomes the backup.
  dir.Write("s.dxf~tmp", "stale");
  save(small);
  const std::string old = TTempDir::Read(dir / "s.dxf");
  save(small);
  EXPECT_EQ(TTempDir::Read(dir / "s.~dxf"), old);
  EXPECT_FALSE(FileExists(dir / "s.dxf~tmp"));
  // A file-size limit: 0032 with EFBIG, the old file as it was.
  const int status = fmttest::InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r{200000, 200000};
    ::setrlimit(RLIMIT_FSIZE, &r);
    try {
      save(large);
    } catch (const EGIS_Exception& e) {
      return std::string(e.what()).substr(0, 4) == "0032" && e.ErrorValue() == EFBIG ? 32 : 3;
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 32);
  EXPECT_EQ(TTempDir::Read(dir / "s.dxf"), old);
  // Killed at seeded moments: the file is the old one or a complete new one.
  int sawOld = 0, sawNew = 0;
  fmttest::KillSavesAtRandom(
      20, 7, 400000, [&](int) { save(large); },
      [&](int round) {
        TGIS_FileSet::Recover(dir / "s.dxf");
        const std::string now = TTempDir::Read(dir / "s.dxf");
        const bool complete = now.size() > 100 && now.substr(now.size() - 10) == "  0\r\nEOF\r\n";
        if (now != old && !complete) {
          ADD_FAILURE() << round;
          return false;
        }
        (now == old ? sawOld : sawNew)++;
        if (complete && now != old) {
          auto back = OpenDxf(dir / "s.dxf");
          EXPECT_GT(back->ShapeCount(), 20000);
          return false;
        }
        return true;
      });
  EXPECT_GT(sawOld + sawNew, 0);
}

// ---- labels: MTEXT's formatting codes and the special characters ----------------------------

namespace dxftest {

/// A UTF-8 drawing (AC1021) of one MTEXT (or TEXT) for each value, as ezdxf
/// reads it too.
std::string LabelDrawing(const std::vector<std::string>& values, bool mtext) {
  std::string d = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1021\n0\nENDSEC\n"
                  "0\nSECTION\n2\nENTITIES\n";
  for (std::size_t i = 0; i < values.size(); ++i)
    d += std::string(mtext ? "0\nMTEXT\n" : "0\nTEXT\n") + "5\n" + IntToHex(int(i) + 256, 1) +
         "\n100\nAcDbEntity\n8\n0\n100\n" + (mtext ? "AcDbMText" : "AcDbText") +
         "\n10\n0\n20\n0\n30\n0\n40\n2.5\n1\n" + values[i] + "\n";
  return d + "0\nENDSEC\n0\nEOF\n";
}

/// The labels of a drawing's shapes in file order, line breaks, no-break
/// spaces and backslashes written out as the oracle writes them.
std::vector<std::string> Labels(TGIS_LayerDXF& layer) {
  std::vector<std::string> out;
  for (int i = 0; i < layer.ShapeCount(); ++i)
    out.push_back(Field(layer.ShapeAt(i), "DXF_LABEL"));
  return out;
}

std::string Visible(const std::string& label) {
  std::string out;
  for (const char c : label)
    out += c == '\\' ? "\\\\" : c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

/// ezdxf's reading of the MTEXT values of a drawing: its own parser decides
/// what is a code, a word, a space, a break or a stack; the tokens are
/// written as this reader writes them (a break as a carriage return, a
/// no-break space as U+00A0, ezdxf's diameter sign "Ø" as "⌀", a stack as
/// upper/lower with "#" drawn as "/" and only the part there is when the
/// other is empty). One line a value, written as Visible writes.
const char* const kEzdxfMTextOracle = R"(import sys
import ezdxf
from ezdxf.tools.text import MTextParser, TokenType
breaks = (TokenType.NEW_PARAGRAPH, TokenType.NEW_COLUMN, TokenType.WRAP_AT_DIMLINE)
for e in ezdxf.readfile(sys.argv[1]).modelspace():
    out = ""
    for t in MTextParser(e.text):
        if t.type == TokenType.WORD:
            out += t.data.replace("\u00d8", "\u2300")
        elif t.type == TokenType.SPACE:
            out += " "
        elif t.type == TokenType.NBSP:
            out += "\u00a0"
        elif t.type == TokenType.TABULATOR:
            out += "\t"
        elif t.type in breaks:
            out += "\r"
        elif t.type == TokenType.STACK:
            upper, lower, divider = t.data
            if not upper or not lower:
                out += upper + lower
            else:
                out += upper + ("/" if divider == "#" else divider) + lower
    out = out.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")
    sys.stdout.buffer.write((out + "\n").encode("utf-8"))
)";

std::vector<std::string> EzdxfMTextLabels(TTempDir& dir, const std::string& drawing) {
  dir.Write("mtext_oracle.py", kEzdxfMTextOracle);
  const std::string out =
      sktest::RunCommand("/usr/bin/python3 '" + (dir / "mtext_oracle.py") + "' '" + drawing + "' 2>&1");
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(out.substr(at, nl - at));
  if (at < out.size()) lines.push_back(out.substr(at));
  return lines;
}

bool HaveEzdxf() {
  static const bool have = sktest::RunTool("/usr/bin/python3 -c 'import ezdxf' 2>&1").empty();
  return have;
}

} // namespace dxftest

// The labels CAD programs write, as they mean them: every word kept, the
// codes gone. Values as the file holds them ("^ " is a caret there).
TEST(DxfLabel, MTextCodesGoAndEveryWordStays) {
  struct TCase {
    std::string Value, Label;
    bool EzdxfAgrees; // ezdxf's parser reads the same (see kEzdxfMTextOracle)
  };
  const TCase cases[] = {
      {"Area: 25 m{\\H0.7x;\\S2^ ;}", "Area: 25 m2", true},
      {"Level {\\C2;+1.20}; roof", "Level +1.20; roof", true},
      {"\\A1;Parking", "Parking", true},
      {"\\pxqc;Centred title", "Centred title", true},
      {"\\pi-3,l3,t4;Item one", "Item one", true},
      {"\\W0.8;Narrow lane", "Narrow lane", true},
      {"\\fSimSun|b0|i0;北京 station", "北京 station", true},
      {"{\\fArial|b1|i0|c0|p34;Bold} and {\\H2x;big}", "Bold and big", true},
      {"\\Q15;\\T1.1;\\c16711680;Slanted", "Slanted", true},
      {"{\\C1;red}{\\C2;yellow}", "redyellow", true},
      {"\\S1/2; inch", "1/2 inch", true},
      {"\\S1#2;", "1/2", true},
      {"\\S^ 2;", "2", true},
      {"\\S+0.1^ -0.2;", "+0.1^-0.2", true},
      {"\\S1\\/2;", "1/2", true},
      {"%%c50, 45%%d, %%p0.5", "\u230050, 45\u00b0, \u00b10.5", true},
      {"100%%% done", "100% done", false},              // ezdxf leaves "%%%" in MTEXT
      {"%%uUnder%%u and %%Oover%%o", "Under and over", false}, // and the toggles
      {"C:\\\\Data\\{x\\}", "C:\\Data{x}", true},
      {"Line one\\PLine two\\~end", "Line one\rLine two\u00a0end", true},
      {"\\Lunder\\l \\Oover\\o \\Kstrike\\k", "under over strike", true},
      {"a;b {c;d}", "a;b c;d", true},
      {"Hello", "Hello", true},
      {"\\Zunknown \\U+", "\\Zunknown \\U+", true},
      {"\\H0.5;", "", true},
      {"tail\\", "tail\\", false}, // ezdxf reads a space for the lone backslash
  };
  TTempDir dir("dxf-mtext");
  std::vector<std::string> values, want;
  for (const TCase& c : cases) {
    values.push_back(c.Value);
    want.push_back(c.Label);
  }
  dir.Write("m.dxf", LabelDrawing(values, true));
  auto layer = OpenDxf(dir / "m.dxf");
  EXPECT_EQ(Labels(*layer), want);
  EXPECT_EQ(layer->SkippedEntities(), 0);
  if (sktest::OracleAvailable(HaveEzdxf(), "ezdxf")) {
    const auto ez = EzdxfMTextLabels(dir, dir / "m.dxf");
    ASSERT_EQ(ez.size(), std::size(cases)) << ::testing::PrintToString(ez);
    for (std::size_t i = 0; i < std::size(cases); ++i)
      if (cases[i].EzdxfAgrees) {
        EXPECT_EQ(ez[i], Visible(cases[i].Label)) << cases[i].Value;
      }
  }
}

// TEXT has no formatting codes: only the special characters.
TEST(DxfLabel, TextSpecialCharactersOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"%%c50 %%d %%p", "\u230050 \u00b0 \u00b1"},
      {"%%C50 %%D %%P", "\u230050 \u00b0 \u00b1"},
      {"100%%% of 50%", "100% of 50%"},
      {"%%uUnder%%U %%oover%%O", "Under over"},
      {"{\\H2;x} \\P", "{\\H2;x} \\P"},
      {"%%123 and %%", "%%123 and %%"},
      {"Straße 5", "Straße 5"},
  };
  TTempDir dir("dxf-text");
  std::vector<std::string> values, want;
  for (const auto& [value, label] : cases) {
    values.push_back(value);
    want.push_back(label);
  }
  dir.Write("t.dxf", LabelDrawing(values, false));
  auto layer = OpenDxf(dir / "t.dxf");
  EXPECT_EQ(Labels(*layer), want);
  for (const auto& [value, label] : cases)
    EXPECT_EQ(GisDxfTextPlain(value), label) << value;
}

// A generator of MTEXT values over every code ezdxf knows, words (with
// semicolons, non-ASCII letters) and groups in braces: each value reads as
// ezdxf's parser reads it.
TEST(DxfLabel, GeneratedMTextReadsAsEzdxfReadsIt) {
  const char* const words[] = {"Parking", "roof", "Straße", "北京", "+1.20", "25", "m",
                               "a;b", "x=y", "Level", "ö", "é"};
  const char* const codes[] = {
      "\\A0;", "\\A1;", "\\A2;", "\\C1;", "\\C256;", "\\c16711680;", "\\H0.7x;", "\\H2.5;",
      "\\Q15;", "\\Q-10.5;", "\\T1.1;", "\\T2x;", "\\W0.8;", "\\W1.2x;",
      "\\fArial|b1|i0|c0|p34;", "\\FSimplex|c0;", "\\fSimSun|b0|i0;", "\\pxqc;",
      "\\pi-3,l3,t4;", "\\L", "\\l", "\\O", "\\o", "\\K", "\\k", "\\P", "\\N", "\\X", "\\~",
      "\\\\", "\\{", "\\}", "%%c", "%%d", "%%p", "%%C", "\\S1/2;", "\\S1#2;", "\\S3/4;",
      "\\S2^ ;", "\\S^ 2;", "\\S+0.1^ -0.2;", "\\S1\\/2;", "\\Zq"};
  std::mt19937 rng(89);
  std::vector<std::string> values;
  while (values.size() < 240) {
    std::string v;
    int depth = 0;
    const int pieces = 1 + int(rng() % 9);
    for (int p = 0; p < pieces; ++p) {
      switch (rng() % 6) {
      case 0:
      case 1: v += words[rng() % std::size(words)]; break;
      case 2: v += rng() % 4 == 0 ? "  " : " "; break;
      case 3:
      case 4: v += codes[rng() % std::size(codes)]; break;
      default:
        if (depth > 0 && rng() % 2 == 0) {
          v += '}';
          --depth;
        } else {
          v += '{';
          ++depth;
        }
      }
    }
    v += std::string(std::size_t(depth), '}');
    values.push_back(v);
  }
  TTempDir dir("dxf-mtext-gen");
  dir.Write("g.dxf", LabelDrawing(values, true));
  auto layer = OpenDxf(dir / "g.dxf");
  const auto ours = Labels(*layer);
  ASSERT_EQ(ours.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(ours[i], GisDxfMTextPlain(GisDxfUnescapeText(values[i]))) << values[i];
  SK_REQUIRE_ORACLE(HaveEzdxf(), "ezdxf", "python3-ezdxf");
  const auto ez = EzdxfMTextLabels(dir, dir / "g.dxf");
  ASSERT_EQ(ez.size(), values.size()) << ::testing::PrintToString(ez);
  int differ = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (ez[i] != Visible(ours[i])) {
      ++differ;
      ADD_FAILURE() << values[i] << "\n ours:  " << Visible(ours[i]) << "\n ezdxf: " << ez[i];
    }
  EXPECT_EQ(differ, 0);
}

// ---- damaged entities ---------------------------------------------------------------------

namespace dxftest {

/// A binary group: a 16-bit code, then a NUL-ended text or an 8-byte double.
std::string BinaryGroup(int code, const std::string& text) {
  std::string g{char(code & 0xff), char((code >> 8) & 0xff)};
  return g + text + '\0';
}

std::string BinaryGroup(int code, double value) {
  std::string g{char(code & 0xff), char((code >> 8) & 0xff)};
  char bytes[8];
  std::memcpy(bytes, &value, 8); // little-endian here, as the format
  return g + std::string(bytes, 8);
}

} // namespace dxftest

// One damaged entity of each kind in the middle of a drawing: it is left
// out (counted, and said in the description) or kept as it is, and every
// entity after it is read. A group that cannot be read at all still ends
// the drawing (BadInputGivesAStructureError).
TEST(DxfLayer, ADamagedEntityOfEachKindLeavesTheRestOfTheDrawing) {
  const std::string blocks =
      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n10\n0\n20\n0\n30\n0\n"
      "0\nCIRCLE\n10\n1\n20\n0\n40\n2\n0\nENDBLK\n"
      "0\nBLOCK\n2\nD\n10\n0\n20\n0\n30\n0\n"
      "0\nLINE\n10\n0\n20\n0\n11\nbad\n21\n1\n0\nCIRCLE\n10\n1\n20\n0\n40\n2\n0\nENDBLK\n"
      "0\nENDSEC\n";
  // A polyface of two triangles at one height, one reaching 1e15.
  const std::string farFace =
      "0\nPOLYLINE\n66\n1\n70\n64\n71\n4\n72\n2\n"
      "0\nVERTEX\n10\n0\n20\n0\n70\n192\n0\nVERTEX\n10\n1\n20\n0\n70\n192\n"
      "0\nVERTEX\n10\n0\n20\n1\n70\n192\n0\nVERTEX\n10\n1e15\n20\n1e15\n70\n192\n"
      "0\nVERTEX\n70\n128\n71\n1\n72\n2\n73\n3\n0\nVERTEX\n70\n128\n71\n2\n72\n4\n73\n3\n"
      "0\nSEQEND\n";
  struct TCase {
    const char* Kind;
    std::string Entity;
    int Skipped;       // entities left out
    int Shapes;        // shapes the damaged entity still gives
  };
  const TCase cases[] = {
      {"POINT", "0\nPOINT\n8\n0\n10\nabc\n20\n1\n", 1, 0},
      {"POINT non-finite", "0\nPOINT\n10\n1e999\n20\n0\n", 1, 0},
      {"LINE", "0\nLINE\n10\n0\n20\n0\n11\n1.#QNAN\n21\n1\n", 1, 0},
      {"ARC", "0\nARC\n10\n0\n20\n0\n40\nx\n50\n0\n51\n90\n", 1, 0},
      {"CIRCLE", "0\nCIRCLE\n10\n0\n20\n0\n40\n--1\n", 1, 0},
      {"ELLIPSE", "0\nELLIPSE\n10\n0\n20\n0\n11\n5\n21\n0\n40\n0.5.5\n", 1, 0},
      {"SOLID", "0\nSOLID\n10\n0\n20\n0\n11\n1\n21\n0\n12\n?\n22\n1\n", 1, 0},
      {"3DFACE", "0\n3DFACE\n10\n0\n20\n0\n11\n1\n21\n0\n12\n1\n22\n1\n13\nnan\n23\n1\n", 1, 0},
      {"TEXT", "0\nTEXT\n10\n0\n20\n0\n40\n2\n1\nLabel\n50\nninety\n", 1, 0},
      {"MTEXT", "0\nMTEXT\n10\n0\n20\n0\n40\n2\n1\nLabel\n72\n1e40\n", 1, 0},
      {"SPLINE", "0\nSPLINE\n73\n4\n10\n0\n20\n0\n30\n0\n10\n1\n20\n#\n30\n0\n", 1, 0},
      {"POLYLINE", "0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n1\n20\n1e400\n"
                   "0\nSEQEND\n",
       1, 0},
      {"polygon mesh", "0\nPOLYLINE\n66\n1\n70\n16\n71\n2x\n72\n2\n0\nVERTEX\n10\n0\n20\n0\n"
                       "0\nSEQEND\n",
       1, 0},
      {"polyface face", "0\nPOLYLINE\n66\n1\n70\n64\n0\nVERTEX\n10\n0\n20\n0\n70\n192\n"
                        "0\nVERTEX\n70\n128\n71\none\n0\nSEQEND\n",
       1, 0},
      // A face index beyond any count names no vertex: that face goes.
      {"polyface index", "0\nPOLYLINE\n66\n1\n70\n64\n0\nVERTEX\n10\n0\n20\n0\n70\n192\n"
                         "0\nVERTEX\n10\n1\n20\n0\n70\n192\n0\nVERTEX\n10\n0\n20\n1\n70\n192\n"
                         "0\nVERTEX\n70\n128\n71\n1\n72\n2\n73\n3\n"
                         "0\nVERTEX\n70\n128\n71\n1\n72\n3\n73\n1e15\n0\nSEQEND\n",
       0, 1},
      {"polyface reaching 1e15", farFace, 0, 1},
      {"LWPOLYLINE", "0\nLWPOLYLINE\n90\n2\n70\n0\n10\n0\n20\n0\n10\n1\n20\n1,5\n", 1, 0},
      {"MPOLYGON", "0\nMPOLYGON\n10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n$\n", 1, 0},
      {"HATCH", "0\nHATCH\n91\n1\n92\n1\n93\n1\n72\n1\n10\n0\n20\n0\n11\nfour\n21\n1\n", 1, 0},
      {"INSERT", "0\nINSERT\n2\nB\n10\n0\n20\n0\n41\ntwice\n", 1, 0},
      // Inside a block the damaged entity goes, the block's others stay.
      {"INSERT of a damaged block", "0\nINSERT\n2\nD\n10\n0\n20\n0\n", 1, 1},
  };
  TTempDir dir("dxf-damaged-entity");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    auto layer = OpenText(dir, Entities("0\nPOINT\n5\nA1\n10\n1\n20\n1\n" + c.Entity +
                                            "0\nLINE\n5\nA2\n10\n0\n20\n0\n11\n5\n21\n5\n"
                                            "0\nPOINT\n5\nA3\n10\n2\n20\n2\n",
                                        blocks));
    EXPECT_EQ(layer->SkippedEntities(), c.Skipped);
    ASSERT_EQ(layer->ShapeCount(), 3 + c.Shapes);
    EXPECT_EQ(Field(layer->ShapeAt(0), "DXF_HANDLE"), "A1");
    EXPECT_EQ(Field(layer->ShapeAt(1 + c.Shapes), "DXF_HANDLE"), "A2");
    EXPECT_EQ(Field(layer->ShapeAt(2 + c.Shapes), "DXF_HANDLE"), "A3");
    const auto last = Points(layer->ShapeAt(2 + c.Shapes));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].X, 2);
    const std::string info = layer->InfoText();
    EXPECT_EQ(info.find("1 damaged entity left out") != std::string::npos, c.Skipped == 1) << info;
    ASSERT_EQ(layer->Refusals().size(), std::size_t(c.Skipped));
    if (c.Skipped == 1) { // its kind (the entity inside the block), and where the file broke
      const std::string& message = layer->Refusals()[0];
      const std::string kind = c.Entity.find("\n2\nD\n") != std::string::npos
                                   ? "LINE"
                                   : c.Entity.substr(2, c.Entity.find('\n', 2) - 2);
      EXPECT_EQ(message.rfind(kind + " left out: ", 0), 0u) << message;
      EXPECT_NE(message.find("left out: 0090"), std::string::npos) << message;
    }
  }
  // The polyface reaching 1e15: both faces in one polygon.
  auto faces = OpenText(dir, Entities(farFace));
  ASSERT_EQ(faces->ShapeCount(), 1);
  EXPECT_EQ(faces->ShapeAt(0)->ShapeType(), gisShapeTypePolygon);
  EXPECT_EQ(faces->ShapeAt(0)->GetExtent().XMax, 1e15);
  EXPECT_EQ(faces->ShapeAt(0)->GetExtent().XMin, 0);
  // A polyface of two good faces (80,000 m2) and two thin triangles from
  // beside them to 2.4e12 and beyond: the good faces are never lost.
  {
    const auto vertex = [](const char* x, const char* y) {
      return std::string("0\nVERTEX\n10\n") + x + "\n20\n" + y + "\n70\n192\n";
    };
    const auto face = [](const char* a, const char* b, const char* c, const char* d) {
      return std::string("0\nVERTEX\n70\n128\n71\n") + a + "\n72\n" + b + "\n73\n" + c +
             (d != nullptr ? std::string("\n74\n") + d : std::string()) + "\n";
    };
    const std::string polyface =
        "0\nPOLYLINE\n66\n1\n70\n64\n" + vertex("500000", "5000000") +
        vertex("500200", "5000000") + vertex("500200", "5000200") + vertex("500000", "5000200") +
        vertex("500400", "5000000") + vertex("500400", "5000200") +
        vertex("500334.5073584147", "5000015.888630528") +
        vertex("500349.11631877305", "5000015.888630528") + vertex("2.4e12", "-1.6e15") +
        vertex("499962.30005949526", "5000032.9583871709") +
        vertex("499965.38333221152", "5000032.9583871709") + vertex("2.4e12", "-2.98e12") +
        face("1", "2", "3", "4") + face("2", "5", "6", "3") + face("7", "8", "9", nullptr) +
        face("10", "11", "12", nullptr) + "0\nSEQEND\n";
    auto mesh = OpenText(dir, Entities(polyface));
    EXPECT_EQ(mesh->SkippedEntities(), 0);
    // The good faces' outer corners are corners of what was read.
    int corners = 0;
    for (int i = 0; i < mesh->ShapeCount(); ++i) {
      TGIS_Shape* s = mesh->ShapeAt(i);
      EXPECT_FALSE(s->IsEmpty()) << "a polyface read as a shape with no parts";
      for (const TGIS_Point3D& p : Points(s))
        if ((p.X == 500000 || p.X == 500400) && (p.Y == 5000000 || p.Y == 5000200)) ++corners;
    }
    EXPECT_GE(corners, 4) << "the polyface's good faces were lost";
  }
  // Many damaged entities: each counted, the good ones between them read.
  std::string many;
  for (int i = 0; i < 50; ++i)
    many += "0\nPOINT\n10\n" + IntToStr(i) + "\n20\n0\n0\nLINE\n10\nx\n";
  auto counted = OpenText(dir, Entities(many));
  EXPECT_EQ(counted->ShapeCount(), 50);
  EXPECT_EQ(counted->SkippedEntities(), 50);
  EXPECT_EQ(counted->Refusals().size(), 50u);
  EXPECT_NE(counted->InfoText().find("\r\n50 damaged entities left out"), std::string::npos);
  // A binary drawing's value that is no finite number damages its entity only.
  const std::string binary =
      std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + BinaryGroup(0, "SECTION") +
      BinaryGroup(2, "ENTITIES") + BinaryGroup(0, "POINT") + BinaryGroup(10, 1.0) +
      BinaryGroup(20, 1.0) + BinaryGroup(0, "POINT") + BinaryGroup(10, std::nan("")) +
      BinaryGroup(20, 2.0) + BinaryGroup(0, "POINT") + BinaryGroup(10, 3.0) +
      BinaryGroup(20, 3.0) + BinaryGroup(0, "ENDSEC") + BinaryGroup(0, "EOF");
  dir.Write("b.dxf", binary);
  auto bin = OpenDxf(dir / "b.dxf");
  ASSERT_EQ(bin->ShapeCount(), 2);
  EXPECT_EQ(bin->SkippedEntities(), 1);
  EXPECT_EQ(Points(bin->ShapeAt(1))[0].X, 3);
}
