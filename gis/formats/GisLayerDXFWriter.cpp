// TGIS_LayerDXF: writing a minimal ASCII drawing through a file set.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisDefsSystem.h"
#include "gis/core/GisMappedFiles.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/formats/GisFileSet.h"
#include "gis/formats/GisFormatsWriter.h"
#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerDXFGroups.h"
#include "gis/formats/GisLayerDXFText.h"
#include "gis/formats/GisLayerDXFWriter.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

int GisDxfDrawingCodePage(int codePage) {
  switch (codePage) {
  case 874:
  case 932:
  case 936:
  case 949:
  case 950:
  case 1250:
  case 1251:
  case 1252:
  case 1253:
  case 1254:
  case 1255:
  case 1256:
  case 1257:
  case 1258:
    return codePage;
  default:
    return CP_UTF8;
  }
}

TDxfPageTexts& GisDxfPageTexts() {
  thread_local TDxfPageTexts texts;
  return texts;
}

void GisDxfPageTextsOf(std::size_t from, const std::string& where) {
  auto& texts = GisDxfPageTexts().Texts;
  for (std::size_t i = from; i < texts.size(); ++i)
    if (texts[i].Where.empty()) texts[i].Where = where;
}

int& GisDxfKeptDrawingPage() {
  thread_local int page = 0;
  return page;
}

namespace {

/// A text of the drawing in its code page; a character the page lacks fails
/// the write, naming where it stands and the value.
std::string DrawingText(TGIS_LayerDXF& target, const std::string& what, const std::string& text) {
  const int to = GisDxfKeptDrawingPage() != 0 ? GisDxfKeptDrawingPage()
                                              : GisDxfDrawingCodePage(target.GetCodePage());
  std::string out = GisFieldTextToCodePage(what, text, target.GetOutCodePage(), to);
  if (to == CP_UTF8) out = ToValidUtf8(out);
  TDxfPageTexts& noted = GisDxfPageTexts();
  const bool first = std::none_of(noted.Texts.begin(), noted.Texts.end(),
                                  [to](const TDxfPageText& t) { return t.Page == to; });
  std::string inPage;
  if (first && noted.ReadPage != 0 &&
      std::any_of(out.begin(), out.end(), [](char c) { return (c & 0x80) != 0; }) &&
      (to != CP_UTF8 || !TryConvertCodePage(out, CP_UTF8, noted.ReadPage, inPage)))
    noted.Texts.push_back({"", what, text, out, to});
  return out;
}

} // namespace

std::string GisDxfValueLine(TGIS_LayerDXF& target, const std::string& what, const std::string& text,
                            bool escaped, const std::string& prefix) {
  std::string value = DrawingText(target, what, text);
  if (escaped) value = GisDxfEscapeText(value);
  if (value.find_first_of("\r\n") != std::string::npos)
    GisRaiseFieldValue(what, text, target.GetOutCodePage(), "a line break ends a value line");
  const int room = GIS_DXF_MAX_VALUE_BYTES - int(prefix.size());
  if (int(value.size()) > room)
    GisRaiseFieldValue(what, text, target.GetOutCodePage(),
                       Format("longer than %d bytes", {room < 0 ? 0 : room}));
  return prefix + value;
}

std::string GisDxfFieldText(TGIS_Shape& shape, const std::string& name) {
  if (shape.Layer() == nullptr || shape.Layer()->FindField(name) < 0) return "";
  try {
    const Variant v = shape.GetFieldEx(name);
    if (v.IsNull() || v.IsEmpty()) return "";
    // a number with every digit it holds, whatever the decimal separator
    if (VarIsOrdinal(v) || v.VarType() == varDouble) return GisNumberToStrExact(v);
    return v.AsString();
  } catch (const Exception&) {
    return "";
  }
}

namespace {

std::string ColourOf(TGIS_Shape& shape) {
  const std::string own = GisDxfFieldText(shape, "DXF_COLOR");
  if (!own.empty() && own != "0") return own;
  TGIS_ParamsSectionVector& p = shape.GetParamsSection();
  std::uint32_t c = 0;
  switch (shape.ShapeType()) {
  case gisShapeTypeArc: c = p.GetLine().Color(); break;
  case gisShapeTypePolygon: c = p.GetArea().OutlineColor(); break;
  default: c = p.GetMarker().Color(); break;
  }
  const auto& palette = DxfPalette();
  for (std::size_t i = 0; i < palette.size(); ++i)
    if (palette[i][0] == (c & 0xFF) && palette[i][1] == ((c >> 8) & 0xFF) &&
        palette[i][2] == ((c >> 16) & 0xFF))
      return IntToStr(int(i));
  return "0";
}

/// Horizontal (72) and vertical (73) text codes of a label position set.
void TextCodes(TGIS_LabelPositions p, std::string& h, std::string& v) {
  auto has = [p](TGIS_LabelPosition x) { return (p & LabelPositionBit(x)) != 0; };
  if (has(gisLabelPositionUpCenter))
    h = "1";
  else if (has(gisLabelPositionUpRight) || has(gisLabelPositionUpLeft) ||
           has(gisLabelPositionMiddleLeft))
    h = has(gisLabelPositionUpRight) ? "0" : "2";
  else if (has(gisLabelPositionMiddleCenter) || has(gisLabelPositionMiddleRight))
    h = has(gisLabelPositionMiddleCenter) ? "1" : "0";
  else if (has(gisLabelPositionDownLeft) || has(gisLabelPositionDownRight))
    h = has(gisLabelPositionDownLeft) ? "2" : "0";
  else
    h = has(gisLabelPositionDownCenter) ? "1" : "2";
  if (has(gisLabelPositionUpCenter) || has(gisLabelPositionUpRight) ||
      has(gisLabelPositionUpLeft))
    v = "1";
  else if (has(gisLabelPositionMiddleLeft) || has(gisLabelPositionMiddleCenter) ||
           has(gisLabelPositionMiddleRight))
    v = "0";
  else if (has(gisLabelPositionDownLeft) || has(gisLabelPositionDownRight))
    v = "3";
  else
    v = has(gisLabelPositionDownCenter) ? "3" : "0";
}

/// Values an entity holds in its own groups (field name, the group's value):
/// its extended data holds the same, so that a reader of either reads one.
using TGroupValues = std::vector<std::pair<const char*, std::string>>;

/// The extended data of a shape: its layer's fields as name=value.
void WriteXData(TDxfText& out, TGIS_Shape& shape, TGIS_LayerDXF& target,
                const TGroupValues& inGroups) {
  TGIS_LayerVector* layer = shape.Layer();
  if (layer == nullptr || layer->FieldCount() == 0) return;
  out.Lines({"1001", "ADE", "1002", "{", "1011", "0", "1021", "0", "1031", "0"});
  for (int i = 0; i < layer->FieldCount(); ++i) {
    const TGIS_FieldInfo& f = *layer->GetFieldInfo(i);
    if (f.Deleted) continue;
    const std::string name = GisDxfValueLine(target, f.NewName, f.NewName, true) + "=";
    std::string value = GisDxfFieldText(shape, f.NewName);
    for (const auto& [field, group] : inGroups)
      if (f.NewName == field) value = group;
    out.Line("1000");
    out.Line(GisDxfValueLine(target, f.NewName, value, true, name));
  }
  out.Lines({"1002", "}"});
}

} // namespace

bool GisDxfWriteShape(TDxfText& out, TGIS_Shape& shape, TGIS_LayerDXF& target) {
  shape.Lock(2);
  auto unlock = ScopeExit([&] { shape.Unlock(); });
  if (shape.GetNumParts() == 0 || shape.GetNumPoints() == 0) return false;
  // The drawing layer the entity was read from stays its layer; a shape
  // without one goes on the layer named after its own.
  const std::string own = GisDxfFieldText(shape, "DXF_LAYER");
  const std::string drawingLayer =
      !own.empty() ? own
                   : GisFileNameWithoutExt(shape.Layer() != nullptr ? shape.Layer()->Name() : "");
  const std::string layerName = GisDxfValueLine(target, "layer", drawingLayer, false);
  // A shape of a drawing layer without a colour of its own takes its
  // layer's (no group 62), as the entity it was read from did.
  const std::string ownColour = GisDxfFieldText(shape, "DXF_COLOR");
  const bool byLayer = !own.empty() && (ownColour.empty() || ownColour == "0");
  const std::string colour = byLayer ? std::string() : ColourOf(shape);
  TGroupValues inGroups = {{"DXF_LAYER", drawingLayer}};
  if (!byLayer) inGroups.push_back({"DXF_COLOR", colour});
  auto common = [&](const TGIS_Point3D& p) {
    out.Line("  8");
    out.Line(layerName);
    if (!byLayer) {
      out.Line(" 62");
      out.Line(colour);
    }
    out.Number(" 10", p.X);
    out.Number(" 20", p.Y);
    out.Number(" 30", p.Z);
  };
  switch (shape.ShapeType()) {
  case gisShapeTypePoint: {
    const TGIS_Point3D p = shape.GetPoint3D(0, 0);
    const std::string label = GisDxfFieldText(shape, "DXF_LABEL");
    if (!label.empty()) {
      std::string height = GisDxfFieldText(shape, "DXF_LABEL_HEIGHT");
      std::string angle = GisDxfFieldText(shape, "DXF_LABEL_ANGLE");
      if (height.empty() || height == "0") height = "0.05";
      if (angle.empty()) angle = "0";
      inGroups.push_back({"DXF_LABEL_HEIGHT", height});
      inGroups.push_back({"DXF_LABEL_ANGLE", angle});
      std::string h, v;
      TextCodes(shape.GetParamsSection().GetLabel().Position(), h, v);
      out.Lines({"0", "TEXT", "1"});
      out.Line(GisDxfValueLine(target, "DXF_LABEL", GisDxfTextSpecialEscape(label), true));
      out.Line("40");
      out.Line(height);
      out.Line("50");
      out.Line(angle);
      out.Line("72");
      out.Line(h);
      out.Line("73");
      out.Line(v);
      out.Number(" 11", p.X);
      out.Number(" 21", p.Y);
      out.Number(" 31", p.Z);
    } else {
      out.Lines({"  0", "POINT"});
    }
    common(p);
    WriteXData(out, shape, target, inGroups);
    break;
  }
  case gisShapeTypeMultiPoint:
    for (int i = 0; i < shape.GetPartSize(0); ++i) {
      out.Lines({"  0", "POINT"});
      common(shape.GetPoint3D(0, i));
      WriteXData(out, shape, target, inGroups);
    }
    break;
  case gisShapeTypeArc:
  case gisShapeTypePolygon:
    for (int part = 0; part < shape.GetNumParts(); ++part) {
      out.Lines({"  0", "POLYLINE"});
      out.Line("  8");
      out.Line(layerName);
      if (!byLayer) {
        out.Line(" 62");
        out.Line(colour);
      }
      out.Lines({" 66", "     1", " 10", "0", " 20", "0", " 30", "0", " 70"});
      out.Line(shape.ShapeType() == gisShapeTypePolygon ? "     1" : "     0");
      WriteXData(out, shape, target, inGroups);
      for (int i = 0; i < shape.GetPartSize(part); ++i) {
        const TGIS_Point3D p = shape.GetPoint3D(part, i);
        out.Lines({"  0", "VERTEX", "  8"});
        out.Line(layerName);
        out.Lines({" 70", "     0"});
        out.Number(" 10", p.X);
        out.Number(" 20", p.Y);
        out.Number(" 30", p.Z);
      }
      out.Lines({"  0", "SEQEND"});
    }
    break;
  default:
    return false;
  }
  return true;
}

std::string GisDxfMTextLabelEscape(const std::string& text) {
  std::string out;
  for (const char c : GisDxfTextSpecialEscape(text)) {
    if (c == '\\' || c == '{' || c == '}') out += '\\';
    out += c;
  }
  return out;
}

std::int64_t GisDxfNextLine(const std::uint8_t* data, std::int64_t size, std::int64_t at) {
  while (at < size && data[at] != '\n')
    ++at;
  return at < size ? at + 1 : size;
}

namespace {

/// Fails a save whose drawing, as written, a reader here would take in
/// another page than its text is in (see GisDxfTextReadsAsUtf8): text of a
/// one-byte page whose bytes, all told, form UTF-8 of the page's letters
/// ("Ã¼" typed reads "ü"), or UTF-8 under a one-byte page's name holding
/// letters the page lacks, which would read in the page. Names the value
/// written that makes it so, and the entity it went with.
void CheckPageOfText(const std::uint8_t* data, std::int64_t size, const std::string& path,
                     int textPage, int readPage, int outPage) {
  bool ascii = true;
  const bool utf8 = data != nullptr && GisDxfTextReadsAsUtf8(data, size, path, readPage, ascii);
  if (ascii || (textPage == CP_UTF8 ? utf8 || readPage == CP_UTF8 : !utf8)) return;
  for (const TDxfPageText& t : GisDxfPageTexts().Texts) {
    if (t.Page != textPage) continue;
    try {
      GisRaiseFieldValue(
          t.What, t.Text, outPage,
          textPage == CP_UTF8
              ? Format("the drawing, UTF-8 under the name of code page %d, would read in "
                       "that page: \"%s\"",
                       {readPage, GisConvertCodePage(t.Bytes, readPage, CP_UTF8)})
              : Format("its bytes in code page %d form UTF-8: the drawing would read \"%s\"",
                       {textPage, t.Bytes}));
    } catch (const EGIS_Exception& x) {
      if (t.Where.empty()) throw;
      throw EGIS_Exception(GIS_RS_ERR_BADPARAM, Format("%s: %s", {t.Where, x.ErrorText()}));
    }
  }
  throw EGIS_Exception(GIS_RS_ERR_BADPARAM,
                       textPage == CP_UTF8
                           ? Format("the drawing's text in UTF-8 would read in code page %d",
                                    {readPage})
                           : Format("the drawing's text in code page %d would read as UTF-8",
                                    {textPage}));
}

} // namespace

bool TGIS_LayerDXF::KeepsDrawing(TGIS_LayerVector* source, const TGIS_Extent& extent,
                                 TGIS_ShapeType shapeType, const std::string& query, bool clip) {
  // Only a whole save of the layer into the drawing it read, unchanged on
  // disk since: anything else is written as a new drawing. The layer's
  // style (its configuration, UseFileParams, a style set since) is how a
  // viewer draws it, no edit of the drawing; a field renamed or deleted
  // touches the extended data of the entities holding it.
  if (source != this || kept_.HeadEnd < 0 || clip || shapeType != gisShapeTypeUnknown ||
      !query.empty() || !GisIsWholeWorld(extent))
    return false;
  // another page is named in the header, which must have a place for it
  // (and its version too, for UTF-8); a drawing without a header is given
  // one, but a header's variables outside a HEADER section have no place
  if (GisDxfDrawingCodePage(GetCodePage()) != GisDxfDrawingCodePage(kept_.CodePage) &&
      !kept_.VersionUtf8 && kept_.HeaderAt < 0 && (kept_.PageAt >= 0 || kept_.VersionAt >= 0))
    return false;
  return FileExists(path_) && FileSizeOf(path_) == kept_.Size && GisFileAge(path_) == kept_.Age;
}

void TGIS_LayerDXF::Build(const std::string& path, const TGIS_Extent& extent,
                          TGIS_ShapeType shapeType) {
  GisBuildByImport(*this, path, extent, shapeType);
}

void TGIS_LayerDXF::SaveData() {
  GisSaveByImport(*this);
}

void TGIS_LayerDXF::ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent,
                                TGIS_ShapeType shapeType, const std::string& query, bool clip) {
  if (layer == nullptr) return;
  TGIS_FileSet::Recover(path_);
  TGIS_SourcePass pass(*layer, layer->GetLastUid());
  if (layer != this) ImportStructure(*layer);
  PrepareExportNames(32, false);
  const bool sameFile = GisIsSameLayerFile(*layer, *this);
  const bool keep = sameFile && KeepsDrawing(layer, extent, shapeType, query, clip);

  TGIS_FileSet set({path_});
  std::unique_ptr<TGIS_BufferedFileStream> file;
  TDxfText out;
  bool written = false, aborted = false;
  TKeptDrawing next; // where the new file holds what a later save keeps
  int pageOfNext = 0;
  const int codePage = GisDxfDrawingCodePage(GetCodePage());
  GisDxfPageTexts() = TDxfPageTexts{codePage, {}};
  auto forget = ScopeExit([] { GisDxfPageTexts() = TDxfPageTexts(); });
  try {
    file = std::make_unique<TGIS_BufferedFileStream>(set.Temp(0), true, OnAfterRead,
                                                     OnBeforeWrite);
    out.SetFile(file.get());
    if (keep) {
      aborted = WriteKeptDrawing(out, pass, extent, next, pageOfNext, written);
    } else {
      const TGIS_Extent box = GisExtentIntersection(layer->Extent(), extent);
      // The header says what the text is in: AC1021 drawings are UTF-8 (and
      // the code page says so too, for readers that go by it alone), older
      // ones name their code page.
      out.Lines({"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1"});
      out.Line(codePage == CP_UTF8 ? "AC1021" : "AC1009");
      out.Lines({"  9", "$DWGCODEPAGE", "  3"});
      out.Line("ANSI_" + IntToStr(codePage));
      out.Lines({"  9", "$EXTMIN"});
      out.Number(" 10", box.XMin);
      out.Number(" 20", box.YMin);
      out.Lines({"  9", "$EXTMAX"});
      out.Number(" 10", box.XMax);
      out.Number(" 20", box.YMax);
      out.Lines({"  0", "ENDSEC", "  0", "SECTION", "   2", "TABLES", "  0", "TABLE", "   2",
                 "APPID", " 70", "     1", "  0", "APPID", "  2", "ADE", " 70", "    64", "  0",
                 "ENDTAB", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"});
      pass.ClearScope();
      layer->MoveFirst(extent, query, true, "", nullptr);
      for (int counter = 0; !layer->Eof(); ++counter) {
        TGIS_Shape* shape = layer->GetCurrentShape();
        std::unique_ptr<TGIS_Shape> clipped;
        if (clip && shape != nullptr) {
          clipped = shape->GetClipped(extent);
          if (clipped != nullptr) clipped->CopyFields(*shape);
        }
        TGIS_Shape* one = clip ? clipped.get() : shape;
        if (one != nullptr && !one->IsDeleted() &&
            (shapeType == gisShapeTypeUnknown || one->ShapeType() == shapeType) &&
            GisDxfWriteShape(out, *one, *this)) {
          GisDxfPageTextsOf(0, "Shape " + IntToStr(one->Uid()));
          written = true;
          out.Flush(false);
        }
        if (shape != nullptr && pass.Shake(counter, shape->Uid())) {
          aborted = true;
          break;
        }
        layer->MoveNext();
      }
      pass.RestoreScope();
      out.Lines({"  0", "ENDSEC", "  0", "EOF"});
    }
    out.Flush(true);
    file.reset();
    // The drawing as written reads back in the page its text is in.
    const int textPage = keep ? next.VersionUtf8 || next.TextUtf8 ? CP_UTF8
                                : next.PageUnnamed               ? 1252
                                                   : GisDxfDrawingCodePage(pageOfNext)
                              : codePage;
    const int readPage = keep ? pageOfNext : codePage;
    if (!(keep && next.VersionUtf8) && (textPage != CP_UTF8 || readPage != CP_UTF8)) {
      TGIS_MappedStream written(set.Temp(0), false, OnAfterRead, OnBeforeWrite);
      std::vector<std::uint8_t> copy;
      CheckPageOfText(DrawingBytes(written, copy), written.Size(), path_, textPage, readPage,
                      GetOutCodePage());
    }
  } catch (const EGIS_Exception&) {
    file.reset();
    set.Abort();
    throw;
  } catch (const Exception&) {
    const int code = errno != 0 ? errno : EIO;
    file.reset();
    set.Fail(0, code);
  }
  // A source without shapes gives a drawing without entities where no
  // drawing was; one that was stays as it was.
  if (aborted || (!written && !sameFile && FileExists(path_))) {
    set.Abort();
    return;
  }
  set.Commit();
  // A later save keeps what this one wrote as the file now holds it; a
  // drawing written anew keeps nothing of the one it replaced.
  if (keep) {
    next.CodePage = pageOfNext;
    next.Age = GisFileAge(path_);
    kept_ = std::move(next);
    // the file holds every shape as the layer does now: an edit after this
    // is told from what it holds (as a save through SaveData leaves it)
    MarkStored();
  } else if (sameFile || layer == this) {
    kept_ = TKeptDrawing();
  }
}
