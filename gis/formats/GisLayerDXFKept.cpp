// TGIS_LayerDXF: a save over the drawing the layer read, writing back every
// byte of it the layer did not change (TGIS_LayerDXF::TKeptWriter, see
// GisLayerDXFKept.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsSystem.h"
#include "gis/core/GisMappedFiles.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/formats/GisFormatsWriter.h"
#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerDXFGroups.h"
#include "gis/formats/GisLayerDXFKept.h"
#include "gis/formats/GisLayerDXFText.h"
#include "gis/formats/GisLayerDXFWriter.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

/// Whether `a` and `b` differ by no more than a rounding of coordinates as
/// large as `size`.
bool Near(double a, double b, double size) {
  return std::fabs(a - b) <= 1e-9 * size;
}

/// The largest coordinate of a shape, at least 1: the size a tolerance
/// of its coordinates is taken of.
double CoordinateSize(TGIS_Shape& shape) {
  double size = 1;
  for (int part = 0; part < shape.GetNumParts(); ++part)
    for (int i = 0; i < shape.GetPartSize(part); ++i) {
      const TGIS_Point3D p = shape.GetPoint3D(part, i);
      size = std::max({size, std::fabs(p.X), std::fabs(p.Y), std::fabs(p.Z)});
    }
  return size;
}

/// The value most of `values` take (the least of those as often taken).
double MostTaken(std::vector<double>& values) {
  std::sort(values.begin(), values.end());
  double best = values.empty() ? 0 : values[0];
  std::size_t bestRun = 0;
  for (std::size_t i = 0, j = 0; i < values.size(); i = j) {
    for (j = i; j < values.size() && values[j] == values[i]; ++j) {
    }
    if (j - i > bestRun) best = values[i], bestRun = j - i;
  }
  return best;
}

/// The offset by which every vertex of `now` stands from the same vertex of
/// `was`, where the shape moved whole; false where its parts or vertices
/// are others, or moved apart. (Each vertex's sum with the offset rounds:
/// the offset is the difference most vertices give, so a move by 3 is 3.)
bool WholeShapeOffset(TGIS_Shape& now, TGIS_Shape& was, TGIS_Point3D& offset) {
  if (now.GetNumParts() != was.GetNumParts() || now.GetNumParts() == 0) return false;
  std::vector<double> dx, dy, dz;
  for (int part = 0; part < now.GetNumParts(); ++part) {
    if (now.GetPartSize(part) != was.GetPartSize(part)) return false;
    for (int i = 0; i < now.GetPartSize(part); ++i) {
      const TGIS_Point3D p = now.GetPoint3D(part, i), q = was.GetPoint3D(part, i);
      dx.push_back(p.X - q.X), dy.push_back(p.Y - q.Y), dz.push_back(p.Z - q.Z);
    }
  }
  if (dx.empty()) return false;
  const double size = std::max(CoordinateSize(now), CoordinateSize(was));
  auto all = [&](const std::vector<double>& d, double by) {
    return std::all_of(d.begin(), d.end(), [&](double v) { return Near(v, by, size); });
  };
  offset = {MostTaken(dx), MostTaken(dy), MostTaken(dz), 0};
  return all(dx, offset.X) && all(dy, offset.Y) && all(dz, offset.Z);
}

/// Of two values that differ by a rounding, the one written in fewer digits.
double Rounder(double a, double b) {
  return GisFloatToStrExact(b).size() < GisFloatToStrExact(a).size() ? b : a;
}

} // namespace

// ---- the drawing and its pages ----------------------------------------------------------

TGIS_LayerDXF::TKeptWriter::TKeptWriter(TGIS_LayerDXF& layer, TDxfText& out, TKeptDrawing& next,
                                        bool& written)
    : layer_(layer), kept_(layer.kept_), out_(out), next_(next), written_(written),
      stream_(layer.path_, false, layer.OnAfterRead, layer.OnBeforeWrite), size_(stream_.Size()),
      data_(layer.DrawingBytes(stream_, copy_)), groups_(data_, size_, layer.path_) {
  if (size_ != kept_.Size || kept_.TailStart > size_)
    throw EGIS_Exception("File \"%s\" changed on disk since it was read", layer_.path_);
  // A save in another code page than the drawing's writes its kept text
  // in that page, a line at a time (codes and numbers are ASCII in every
  // page a drawing is written in); a character the page lacks fails the
  // save naming the line, nothing is replaced.
  pageChanged_ =
      GisDxfDrawingCodePage(layer_.GetCodePage()) != GisDxfDrawingCodePage(kept_.CodePage);
  savePage_ = kept_.VersionUtf8 ? CP_UTF8
              : pageChanged_    ? GisDxfDrawingCodePage(layer_.GetCodePage())
                                : 0;
  source_ = kept_.VersionUtf8 || kept_.TextUtf8 ? CP_UTF8
            : kept_.PageUnnamed                 ? 1252
                                                : kept_.CodePage;
  recode_ = pageChanged_ && savePage_ != source_;
  // The page an entity's text is written in, patched or written anew: the
  // page of the save, else the page the drawing's own text is in.
  entityPage_ = savePage_ != 0       ? savePage_
                : source_ == CP_UTF8 ? CP_UTF8
                                     : GisDxfDrawingCodePage(source_);
  pageOfNext_ = pageChanged_ ? layer_.GetCodePage() : kept_.CodePage;
  GisDxfPageTexts().ReadPage = pageOfNext_;
  next_.TextUtf8 = !pageChanged_ && kept_.TextUtf8;
  next_.PageUnnamed = !pageChanged_ && kept_.PageUnnamed;
  binary_ = kept_.Binary;
  shortCodes_ = kept_.ShortCodes;
  // (the names a save puts in another page stand in that page after it)
  for (const auto& [name, held] : kept_.FieldNames)
    for (const std::string& stored : held) {
      try {
        next_.FieldNames[name].push_back(
            recode_ ? GisFieldTextToCodePage(name, stored, source_, savePage_) : stored);
      } catch (const Exception&) {
        // (a name the page lacks fails the save where the drawing holds it)
      }
    }
  next_.SavedNames = kept_.SavedNames;
  GisDxfKeptDrawingPage() = pageChanged_ ? savePage_ : 0;
}

TGIS_LayerDXF::TKeptWriter::~TKeptWriter() {
  GisDxfKeptDrawingPage() = 0;
}

void TGIS_LayerDXF::TKeptWriter::CopyRaw(std::int64_t from, std::int64_t to) {
  const char* bytes = reinterpret_cast<const char*>(data_);
  std::int64_t plain = from;
  // a binary drawing's text a group at a time
  for (groups_.Seek(from); binary_ && recode_ && groups_.Position() < to;) {
    const std::int64_t start = groups_.Position();
    groups_.Read();
    const std::string_view text = groups_.Raw();
    if (groups_.IsNumeric() || !GisDxfIsTextCode(groups_.Code()) ||
        std::none_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }))
      continue;
    out_.Buffer().append(bytes + plain, std::size_t(start - plain));
    out_.Buffer() += GisDxfBinaryGroup(
        groups_.Code(),
        GisFieldTextToCodePage(Format("Group %d at byte %d", {groups_.Code(), Integer(start)}),
                               std::string(text), source_, savePage_),
        shortCodes_);
    plain = groups_.Position();
  }
  for (std::int64_t line = from; !binary_ && recode_ && line < to;) {
    const std::int64_t end = std::min(GisDxfNextLine(data_, size_, line), to);
    if (std::any_of(bytes + line, bytes + end, [](char c) { return (c & 0x80) != 0; })) {
      out_.Buffer().append(bytes + plain, std::size_t(line - plain));
      std::int64_t textEnd = end;
      while (textEnd > line && (bytes[textEnd - 1] == '\n' || bytes[textEnd - 1] == '\r'))
        --textEnd;
      lineNumber_ += std::count(bytes + countedTo_, bytes + line, '\n');
      countedTo_ = line;
      out_.Buffer() += GisFieldTextToCodePage(
          "Line " + IntToStr(lineNumber_), std::string(bytes + line, std::size_t(textEnd - line)),
          source_, savePage_);
      out_.Buffer().append(bytes + textEnd, std::size_t(end - textEnd));
      plain = end;
    }
    line = end;
  }
  out_.Buffer().append(bytes + plain, std::size_t(to - plain));
  out_.Flush(false);
}

std::string TGIS_LayerDXF::TKeptWriter::GroupsText(const std::string& ascii) const {
  return binary_ ? GisDxfBinaryGroups(ascii, shortCodes_) : ascii;
}

std::string TGIS_LayerDXF::TKeptWriter::EolOf(const TGroup& g) const {
  // (a binary drawing's groups are made of ASCII lines)
  if (binary_) return "\n";
  return g.End - g.Start >= 2 && data_[g.End - 2] == '\r' ? "\r\n" : "\n";
}

bool TGIS_LayerDXF::TKeptWriter::ReadGroups(const TKeptEntity& e, TGroups& gs) {
  groups_.Seek(e.Start);
  for (bool sub = false, xdata = false, ade = false, other = false; groups_.Position() < e.End;) {
    TGroup g;
    g.Start = groups_.Position();
    groups_.Read();
    g.End = groups_.Position();
    g.Code = groups_.Code();
    g.Value = groups_.IsNumeric() ? groups_.Text() : std::string(groups_.Raw());
    if (g.Code == 0 && !gs.empty()) sub = true, xdata = ade = false;
    // Extended data as the reader takes it: every group of 1000 and more
    // (a group below 1000 after one that is no 1001 is the entity's), and
    // everything from a 1001 to the entity's end; the "ADE" application's
    // from its 1001 up to its closing brace or another application's 1001
    // (names compared as the reader compares them).
    if (g.Code == 1001) xdata = true, ade = GisDxfName(g.Value) == "ADE";
    // A text's groups by their subclass, as the reader takes them.
    if (g.Code == 100 && !gs.empty() && (gs[0].Value == "TEXT" || gs[0].Value == "MTEXT"))
      other = !GisDxfTextSubclass(gs[0].Value == "MTEXT", g.Value);
    g.Sub = sub, g.XData = xdata || g.Code >= 1000, g.Ade = ade, g.Other = other && !g.XData;
    if (g.Code == 1002 && GisDxfName(g.Value) == "}") ade = false;
    if (((g.Code >= 10 && g.Code < 60) || (g.Code >= 210 && g.Code < 240)) && !g.XData) {
      try {
        g.Number = groups_.Double();
        g.HasNumber = true;
      } catch (const Exception&) {
      }
    }
    if (g.End <= g.Start) return false;
    gs.push_back(std::move(g));
  }
  return !gs.empty() && gs[0].Code == 0;
}

// ---- the head ---------------------------------------------------------------------------

void TGIS_LayerDXF::TKeptWriter::ExtentMarks(std::vector<TMark>& marks) {
  const TGIS_Extent box = kept_.Box;
  const bool corners = kept_.Corners[0] >= 0 && kept_.Corners[1] >= 0 && kept_.Corners[2] >= 0 &&
                       kept_.Corners[3] >= 0 && !GisIsEmptyExtent(box);
  const TGIS_Extent shapes = layer_.Extent();
  next_.Box = box;
  const bool grow = corners && layer_.clipToHeader_ && !GisIsEmptyExtent(shapes) &&
                    !GisIsExtentInside(shapes, box);
  const TGIS_Extent grown = grow ? GisExtentUnion(box, shapes) : box;
  const double values[4] = {grown.XMin, grown.YMin, grown.XMax, grown.YMax};
  for (int i = 0; i < 4; ++i) {
    next_.Corners[i] = -1;
    if (kept_.Corners[i] >= 0)
      marks.push_back(
          {kept_.Corners[i], grow ? GisFloatToStrExact(values[i]) : "", "", &next_.Corners[i]});
  }
  if (grow) next_.Box = grown;
}

void TGIS_LayerDXF::TKeptWriter::PageMarks(std::vector<TMark>& marks, const std::string& eol) {
  if (pageChanged_ && !kept_.VersionUtf8 && kept_.HeaderAt < 0) {
    // A drawing without a header gets one at its start (after a binary
    // drawing's sentinel), naming the page and, for UTF-8, the version.
    const std::int64_t start = binary_ ? 22 : 0;
    const std::string section = "  0" + eol + "SECTION" + eol + "  2" + eol + "HEADER" + eol;
    const std::string page = "  9" + eol + "$DWGCODEPAGE" + eol;
    const std::string version = "  9" + eol + "$ACADVER" + eol;
    marks.push_back({start, "", GroupsText(section), &next_.HeaderAt,
                     std::int64_t(GroupsText(section).size())});
    const std::string named = page + "  3" + eol + "ANSI_" + IntToStr(savePage_) + eol;
    marks.push_back(
        {start, "", GroupsText(named), &next_.PageAt, std::int64_t(GroupsText(page).size())});
    if (savePage_ == CP_UTF8) {
      marks.push_back({start, "", GroupsText(version + "  1" + eol + "AC1021" + eol),
                       &next_.VersionAt, std::int64_t(GroupsText(version).size())});
      next_.VersionUtf8 = true;
    }
    marks.push_back({start, "", GroupsText("  0" + eol + "ENDSEC" + eol), &headerPutInEnd_});
  } else if (pageChanged_ && !kept_.VersionUtf8) {
    const std::string page = "ANSI_" + IntToStr(savePage_);
    const std::string name = "  9" + eol + "$DWGCODEPAGE" + eol;
    if (kept_.PageAt >= 0)
      marks.push_back({kept_.PageAt, page, "", &next_.PageAt});
    else
      marks.push_back({kept_.HeaderAt, "", GroupsText(name + "  3" + eol + page + eol),
                       &next_.PageAt, std::int64_t(GroupsText(name).size())});
    // a drawing's text is UTF-8 from AC1021 on, so its version says so
    if (savePage_ == CP_UTF8) {
      const std::string name = "  9" + eol + "$ACADVER" + eol;
      if (kept_.VersionAt >= 0)
        marks.push_back({kept_.VersionAt, "AC1021", "", &next_.VersionAt});
      else
        marks.push_back({kept_.HeaderAt, "", GroupsText(name + "  1" + eol + "AC1021" + eol),
                         &next_.VersionAt, std::int64_t(GroupsText(name).size())});
      next_.VersionUtf8 = true;
    }
  } else {
    if (kept_.PageAt >= 0) marks.push_back({kept_.PageAt, "", "", &next_.PageAt});
    if (kept_.VersionAt >= 0) marks.push_back({kept_.VersionAt, "", "", &next_.VersionAt});
    next_.VersionUtf8 = kept_.VersionUtf8;
  }
}

void TGIS_LayerDXF::TKeptWriter::WriteHead() {
  // The header, the tables and the blocks as they stand; the extent the
  // header gives grows to hold the shapes, which an open keeps to it, and
  // the header names the page a save in another one writes.
  const std::string eol = kept_.HeadEnd >= 2 && data_[kept_.HeadEnd - 2] == '\r' ? "\r\n" : "\n";
  std::vector<TMark> marks;
  ExtentMarks(marks);
  PageMarks(marks, eol);
  if (kept_.HeaderAt >= 0) marks.push_back({kept_.HeaderAt, "", "", &next_.HeaderAt});
  std::stable_sort(marks.begin(), marks.end(),
                   [](const TMark& a, const TMark& b) { return a.Start < b.Start; });
  std::int64_t from = 0;
  for (const TMark& m : marks) {
    // (a group beyond the header's part keeps no place: a later save
    // writes a new drawing where it needs it)
    if (m.Start < from || m.Start > kept_.HeadEnd) continue;
    CopyRaw(from, m.Start);
    from = m.Start;
    const std::int64_t here = out_.At();
    out_.Buffer() += m.Insert;
    *m.NewStart = here + m.Offset;
    if (m.Value.empty()) continue;
    if (binary_) {
      // the group with its new value, its code as the drawing writes codes
      groups_.Seek(m.Start);
      groups_.Read();
      out_.Buffer() += GisDxfBinaryGroup(groups_.Code(), m.Value, shortCodes_);
      from = groups_.Position();
      continue;
    }
    const std::int64_t valueLine = GisDxfNextLine(data_, size_, m.Start);
    const std::int64_t after = GisDxfNextLine(data_, size_, valueLine);
    CopyRaw(m.Start, valueLine);
    // the line ends as the file's lines do
    out_.Buffer() += m.Value;
    out_.Buffer() += after - valueLine >= 2 && data_[after - 2] == '\r' ? "\r\n" : "\n";
    from = after;
  }
  CopyRaw(from, kept_.HeadEnd);
  next_.HeadEnd = out_.At();
}

// ---- the entities -----------------------------------------------------------------------

bool TGIS_LayerDXF::TKeptWriter::Run(TGIS_SourcePass& pass, const TGIS_Extent& extent) {
  WriteHead();
  // Each entity whose shapes are all as stored (or that gave none) as
  // the file holds it; the shapes of any other in its place, as the
  // layer holds them; then the new shapes.
  lastUid_ = layer_.GetLastUid();
  done_.assign(std::size_t(lastUid_) + 1, 0);
  for (int i = 0; i < layer_.FieldCount(); ++i) {
    const TGIS_FieldInfo& f = *layer_.GetFieldInfo(i);
    if (!f.Deleted && f.NewName == HeldName(f.Name)) continue;
    fieldChanges_.push_back({StoredNames(f.Name), f.NewName, f.Deleted});
    // The file holds it by its new name after this save, or not at all.
    next_.FieldNames.erase(f.Name);
    next_.SavedNames.erase(f.Name);
    if (f.Deleted) continue;
    next_.SavedNames[f.Name] = f.NewName;
    const int oldPage = GisDxfKeptDrawingPage();
    GisDxfKeptDrawingPage() = entityPage_;
    auto repage = ScopeExit([&] { GisDxfKeptDrawingPage() = oldPage; });
    try {
      next_.FieldNames[f.Name].push_back(GisDxfValueLine(layer_, f.NewName, f.NewName, false));
    } catch (const Exception&) {
      // (a name the page lacks fails the save where an entity holds it)
    }
  }
  bool aborted = false;
  int counter = 0;
  for (const TKeptEntity& e : kept_.Entities) {
    if (IsUnchanged(e)) {
      CopyUnchanged(e);
      continue;
    }
    if (!MovedInsert(e)) WriteShapesOf(e);
    if (pass.Shake(counter++, e.Last >= e.First ? e.Last : 0)) {
      aborted = true;
      break;
    }
  }
  pass.ClearScope();
  layer_.MoveFirst(extent, "", true, "", nullptr);
  for (; !aborted && !layer_.Eof(); ++counter) {
    TGIS_Shape* shape = layer_.GetCurrentShape();
    if (shape != nullptr && shape->Uid() >= 0 && shape->Uid() <= lastUid_ &&
        done_[std::size_t(shape->Uid())] == 0 && !shape->IsDeleted())
      WriteAnew(*shape);
    if (shape != nullptr && pass.Shake(counter, shape->Uid())) {
      aborted = true;
      break;
    }
    layer_.MoveNext();
  }
  pass.RestoreScope();
  next_.TailStart = out_.At();
  CopyRaw(kept_.TailStart, size_);
  next_.Size = out_.At();
  return aborted;
}

TGIS_Shape* TGIS_LayerDXF::TKeptWriter::Present(std::int32_t uid) {
  int position = 0;
  return layer_.FindUidIndex(uid, position) ? layer_.ShapeAt(position) : nullptr;
}

bool TGIS_LayerDXF::TKeptWriter::IsUnchanged(const TKeptEntity& e) {
  // (a field renamed or deleted may be held by the extended data of an
  // entity that gave one shape)
  bool same = fieldChanges_.empty() || e.First != e.Last;
  for (std::int32_t uid = e.First; same && uid <= e.Last; ++uid) {
    TGIS_Shape* s = Present(uid);
    same = s == nullptr || (!s->IsDeleted() && layer_.IsStoredUnedited(uid));
  }
  return same;
}

void TGIS_LayerDXF::TKeptWriter::CopyUnchanged(const TKeptEntity& e) {
  TKeptEntity moved = e;
  moved.Start = out_.At();
  CopyRaw(e.Start, e.End);
  moved.End = out_.At();
  next_.Entities.push_back(moved);
  for (std::int32_t uid = e.First; uid <= e.Last; ++uid)
    if (Present(uid) != nullptr) done_[std::size_t(uid)] = 1;
  if (e.Last >= e.First) written_ = true;
}

void TGIS_LayerDXF::TKeptWriter::WriteShapesOf(const TKeptEntity& e) {
  for (std::int32_t uid = e.First; uid <= e.Last; ++uid) {
    TGIS_Shape* s = Present(uid);
    if (s == nullptr || done_[std::size_t(uid)] != 0) continue;
    if (s->IsDeleted()) {
      done_[std::size_t(uid)] = 1;
      continue;
    }
    const std::size_t noted = GisDxfPageTexts().Texts.size();
    auto name = [&] {
      return Format("Entity %s %s",
                    {GisDxfFieldText(*s, "DXF_TYPE"), GisDxfFieldText(*s, "DXF_HANDLE")});
    };
    try {
      if (Patch(e, *s)) {
        GisDxfPageTextsOf(noted, name());
        continue;
      }
      // A shape without a vertex makes no entity written anew: the save
      // fails rather than drop the entity and its values, whether the
      // entity gave it so (by its extended data alone) or the edit removed
      // every vertex (deleting the shape leaves the entity out).
      TGIS_Shape* was = layer_.IsStoredUnedited(uid) ? s : layer_.StoredCopy(uid);
      if (s->GetNumPoints() == 0 && was != nullptr && was->GetNumPoints() == 0)
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM,
                             "a shape without vertices takes no value its groups cannot hold");
      if (s->GetNumPoints() == 0)
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM,
                             "every vertex removed; a shape without vertices makes no entity "
                             "(delete the shape to leave the entity out)");
      WriteAnew(*s);
      GisDxfPageTextsOf(noted, name());
    } catch (const EGIS_Exception& x) {
      // a value the drawing cannot hold: which entity, and the text
      if (x.ErrorNumber() != EGIS_Exception(GIS_RS_ERR_BADPARAM).ErrorNumber()) throw;
      throw EGIS_Exception(GIS_RS_ERR_BADPARAM, Format("%s: %s", {name(), x.ErrorText()}));
    }
  }
}

void TGIS_LayerDXF::TKeptWriter::WriteAnew(TGIS_Shape& shape) {
  const int oldPage = GisDxfKeptDrawingPage();
  GisDxfKeptDrawingPage() = entityPage_;
  auto repage = ScopeExit([&] { GisDxfKeptDrawingPage() = oldPage; });
  TKeptEntity e;
  e.Start = out_.At();
  const std::size_t mark = out_.Buffer().size();
  if (GisDxfWriteShape(out_, shape, layer_)) {
    // a binary drawing's entity in binary groups
    if (binary_) {
      const std::string groupsOf = GroupsText(out_.Buffer().substr(mark));
      out_.Buffer().resize(mark);
      out_.Buffer() += groupsOf;
    }
    written_ = true;
    e.End = out_.At();
    e.First = e.Last = shape.Uid();
    next_.Entities.push_back(e);
    out_.Flush(false);
  }
  done_[std::size_t(shape.Uid())] = 1;
}

void TGIS_LayerDXF::TKeptWriter::WriteEdited(const TKeptEntity& e, const TGroups& gs,
                                             TEdits& edits) {
  // The entity: its groups as they stand but for those edited.
  std::stable_sort(edits.begin(), edits.end(), [](const TEdit& a, const TEdit& b) {
    return a.At < b.At ||
           (a.At == b.At && a.Kind == TEditKind::Insert && b.Kind != TEditKind::Insert);
  });
  TKeptEntity kept = e;
  kept.Start = out_.At();
  std::int64_t from = e.Start;
  for (const TEdit& d : edits) {
    const std::int64_t place = d.At < gs.size() ? gs[d.At].Start : e.End;
    if (place < from) continue; // (a group edited twice: the first edit)
    CopyRaw(from, place);
    from = place;
    if (d.Kind == TEditKind::Insert) {
      out_.Buffer() += GroupsText(d.Text);
      continue;
    }
    const TGroup& g = gs[d.At];
    from = g.End;
    if (d.Kind == TEditKind::Drop) continue;
    if (binary_) {
      out_.Buffer() += GisDxfBinaryGroup(g.Code, d.Text, shortCodes_);
    } else {
      // the code line as it stands, the value line's end as the file's
      CopyRaw(g.Start, GisDxfNextLine(data_, size_, g.Start));
      out_.Buffer() += d.Text;
      out_.Buffer() += EolOf(g);
    }
  }
  CopyRaw(from, e.End);
  kept.End = out_.At();
  next_.Entities.push_back(kept);
  for (std::int32_t uid = e.First; uid <= e.Last; ++uid)
    done_[std::size_t(uid)] = 1;
  written_ = true;
  out_.Flush(false);
}

bool TGIS_LayerDXF::TKeptWriter::Replace(TEdits& edits, int at, const std::string& value) {
  if (at < 0) return false;
  edits.push_back({std::size_t(at), TEditKind::Replace, value});
  return true;
}

// A changed entity that gave one shape keeps every group the edit did not
// touch, in its order: only the groups that carry a value typed or a vertex
// moved are written anew (and a light polyline's vertices, where vertices
// were added or removed). False where the shape no longer fits the entity
// (a curve reshaped, another vertex count, a value typed that the entity
// has no group for): it is written anew.
bool TGIS_LayerDXF::TKeptWriter::Patch(const TKeptEntity& e, TGIS_Shape& shape) {
  // (a shape as stored: only its extended data may change)
  TGIS_Shape* before =
      layer_.IsStoredUnedited(shape.Uid()) ? &shape : layer_.StoredCopy(shape.Uid());
  if (e.First != e.Last || before == nullptr) return false;
  TGroups gs;
  if (!ReadGroups(e, gs)) return false;
  // (kinds whose groups hold the shape's values: an insert's shapes
  // take theirs from its block)
  const std::string& kind = gs[0].Value;
  static const char* const own[] = {"POINT",    "LINE",   "TEXT", "MTEXT",   "LWPOLYLINE",
                                    "POLYLINE", "CIRCLE", "ARC",  "ELLIPSE", "SPLINE",
                                    "3DFACE",   "SOLID",  "HATCH"};
  const bool holdsValues =
      std::any_of(std::begin(own), std::end(own), [&](const char* k) { return kind == k; });
  const int oldPage = GisDxfKeptDrawingPage();
  GisDxfKeptDrawingPage() = entityPage_;
  auto repage = ScopeExit([&] { GisDxfKeptDrawingPage() = oldPage; });
  shape.Lock(2);
  before->Lock(2);
  auto unlock = ScopeExit([&] {
    shape.Unlock();
    before->Unlock();
  });
  TEdits edits;
  std::vector<char> xdataDone(gs.size(), 0);
  if (!PatchVertices(gs, holdsValues, shape, *before, edits) ||
      !PatchValues(gs, holdsValues, shape, *before, edits, xdataDone))
    return false;
  PatchFieldChanges(gs, xdataDone, edits);
  WriteEdited(e, gs, edits);
  return true;
}

bool TGIS_LayerDXF::TKeptWriter::PatchVertices(const TGroups& gs, bool holdsValues,
                                               TGIS_Shape& shape, TGIS_Shape& before,
                                               TEdits& edits) {
  const std::string& kind = gs[0].Value;
  auto first = [&](int code) { return FirstGroup(gs, code); };
  auto replace = [&](int at, const std::string& value) { return Replace(edits, at, value); };
  auto same = [](const TGIS_Point3D& a, const TGIS_Point3D& b) {
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
  };
  bool moved = shape.GetNumParts() != before.GetNumParts();
  for (int part = 0; !moved && part < shape.GetNumParts(); ++part) {
    moved = shape.GetPartSize(part) != before.GetPartSize(part);
    for (int i = 0; !moved && i < shape.GetPartSize(part); ++i)
      moved = !same(shape.GetPoint3D(part, i), before.GetPoint3D(part, i));
  }
  if (!moved) return true;
  // (a curve moved whole, a light polyline with arcs: rules of their own)
  if (kind == "CIRCLE" || kind == "ARC" || kind == "ELLIPSE")
    return MovedCurve(gs, shape, before, edits);
  if (kind == "LWPOLYLINE" && HasBulge(gs))
    return MovedBulgedLightPolyline(gs, shape, before, edits);
  if (!holdsValues || shape.GetNumParts() != 1 || before.GetNumParts() != 1) return false;
  const bool light = kind == "LWPOLYLINE", heavy = kind == "POLYLINE";
  struct TSlot {
    int X = -1, Y = -1, Z = -1;
  };
  std::vector<TSlot> slots;
  auto slotOf = [&](std::size_t i, int offset) {
    const int code = gs[i].Code - offset;
    if (code == 10) slots.back().X = int(i);
    if (code == 20) slots.back().Y = int(i);
    if (code == 30) slots.back().Z = int(i);
  };
  if (kind == "POINT" || kind == "TEXT" || kind == "MTEXT" || kind == "LINE") {
    for (int k = 0; k < (kind == "LINE" ? 2 : 1); ++k) {
      slots.emplace_back();
      for (std::size_t i = 1; i < gs.size(); ++i)
        if (!gs[i].Sub && !gs[i].XData && !gs[i].Other && gs[i].Code % 10 == k) slotOf(i, k);
    }
  } else if (light || heavy) {
    const int flags = first(70) >= 0 && gs[std::size_t(first(70))].HasNumber
                          ? int(gs[std::size_t(first(70))].Number)
                          : 0;
    if (heavy && (flags & (16 | 64))) return false; // a mesh
    bool vertex = false;
    for (std::size_t i = 1; i < gs.size(); ++i) {
      const TGroup& g = gs[i];
      if (g.XData) continue;
      // an arc's bulge or an object coordinate system: no vertex of
      // the shape stands for the drawing's
      if (g.Code == 42 && (!g.HasNumber || g.Number != 0)) return false;
      if ((g.Code == 210 || g.Code == 220) && (!g.HasNumber || g.Number != 0)) return false;
      if (g.Code == 230 && (!g.HasNumber || g.Number != 1)) return false;
      if (g.Code == 0) vertex = heavy && GisDxfName(g.Value) == "VERTEX";
      if (g.Sub ? !vertex : heavy) continue;
      if (g.Code == 10) slots.emplace_back();
      if (!slots.empty()) slotOf(i, 0);
    }
  } else {
    return false;
  }
  const int m = int(slots.size());
  const int before0 = before.GetPartSize(0), now0 = shape.GetPartSize(0);
  for (const TSlot& t : slots)
    if (t.X < 0 || t.Y < 0 || !gs[std::size_t(t.X)].HasNumber || !gs[std::size_t(t.Y)].HasNumber)
      return false;
  auto flat = [](const TGIS_Point3D& a, const TGIS_Point3D& b) { return a.X == b.X && a.Y == b.Y; };
  // a ring's closing vertex, which the drawing does not repeat
  const bool closing =
      m > 0 && before0 == m + 1 && flat(before.GetPoint3D(0, 0), before.GetPoint3D(0, m));
  if (m == 0 || (before0 != m && !closing)) return false;
  for (int i = 0; i < m; ++i) {
    const TGIS_Point3D p = before.GetPoint3D(0, i);
    if (p.X != gs[std::size_t(slots[std::size_t(i)].X)].Number ||
        p.Y != gs[std::size_t(slots[std::size_t(i)].Y)].Number)
      return false;
  }
  if (closing && (now0 < 2 || !flat(shape.GetPoint3D(0, 0), shape.GetPoint3D(0, now0 - 1))))
    return false;
  const int count = closing ? now0 - 1 : now0;
  if (count == m) {
    for (int i = 0; i < m; ++i) {
      const TGIS_Point3D p = shape.GetPoint3D(0, i), q = before.GetPoint3D(0, i);
      const TSlot& t = slots[std::size_t(i)];
      if (p.X != q.X) replace(t.X, GisFloatToStrExact(p.X));
      if (p.Y != q.Y) replace(t.Y, GisFloatToStrExact(p.Y));
      if (p.Z != q.Z && !replace(t.Z, GisFloatToStrExact(p.Z))) return false;
      // a text's alignment point goes with it
      if (kind == "TEXT" && !same(p, q)) {
        const double shift[3] = {p.X - q.X, p.Y - q.Y, p.Z - q.Z};
        for (int axis = 0; axis < 3; ++axis) {
          const int at = first(11 + 10 * axis);
          if (at < 0 || shift[axis] == 0) continue;
          if (!gs[std::size_t(at)].HasNumber) return false;
          replace(at, GisFloatToStrExact(gs[std::size_t(at)].Number + shift[axis]));
        }
      }
    }
  } else {
    // a light polyline takes any count of vertices of 10 and 20 alone
    const int countAt = first(90);
    if (!light || count < 1 || countAt < 0) return false;
    for (const TGroup& g : gs)
      if (!g.XData && !g.Sub &&
          (g.Code == 30 || g.Code == 40 || g.Code == 41 || g.Code == 42 || g.Code == 91))
        return false;
    // (its vertices lie at its elevation: one added in the plane too)
    for (int i = 0; i < now0; ++i)
      if (const double z = shape.GetPoint3D(0, i).Z; z != before.GetPoint3D(0, 0).Z && z != 0)
        return false;
    replace(countAt, IntToStr(count));
    // The vertices in order: one the drawing holds as it was keeps its
    // groups; one added goes in before the next kept one; one removed
    // leaves its groups out; one moved where the counts agree takes
    // its new value.
    const TGroup& x = gs[std::size_t(slots[0].X)];
    const TGroup& y = gs[std::size_t(slots[0].Y)];
    const char* bytes = reinterpret_cast<const char*>(data_);
    const auto codeLine = [&](const TGroup& g) {
      return binary_ ? std::string(g.Code == 10 ? " 10\n" : " 20\n")
                     : std::string(bytes + g.Start,
                                   std::size_t(GisDxfNextLine(data_, size_, g.Start) - g.Start));
    };
    for (int i = 0, j = 0; i < count || j < m;) {
      const TSlot* t = j < m ? &slots[std::size_t(j)] : nullptr;
      if (t != nullptr && i < count && flat(shape.GetPoint3D(0, i), before.GetPoint3D(0, j))) {
        ++i, ++j;
      } else if (i < count && count - i > m - j) {
        const TGIS_Point3D p = shape.GetPoint3D(0, i++);
        const std::size_t place =
            t != nullptr ? std::size_t(t->X) : std::size_t(slots[std::size_t(m - 1)].Y) + 1;
        edits.push_back({place, TEditKind::Insert,
                         codeLine(x) + GisFloatToStrExact(p.X) + EolOf(x) + codeLine(y) +
                             GisFloatToStrExact(p.Y) + EolOf(y)});
      } else if (i < count) {
        const TGIS_Point3D p = shape.GetPoint3D(0, i++);
        const TGIS_Point3D q = before.GetPoint3D(0, j++);
        if (p.X != q.X) replace(t->X, GisFloatToStrExact(p.X));
        if (p.Y != q.Y) replace(t->Y, GisFloatToStrExact(p.Y));
      } else {
        edits.push_back({std::size_t(t->X), TEditKind::Drop, ""});
        edits.push_back({std::size_t(t->Y), TEditKind::Drop, ""});
        ++j;
      }
    }
  }
  return true;
}

int TGIS_LayerDXF::TKeptWriter::AdeAt(const TGroups& gs, const std::vector<std::string>& stored,
                                      std::size_t from) {
  for (std::size_t k = from; k < gs.size(); ++k) {
    if (!gs[k].Ade || gs[k].Code != 1000) continue;
    const std::string text = GisDxfUnescapeText(gs[k].Value);
    for (const std::string& name : stored)
      if (text.size() > name.size() && text[name.size()] == '=' &&
          text.compare(0, name.size(), name) == 0)
        return int(k);
  }
  return -1;
}

std::string TGIS_LayerDXF::TKeptWriter::HeldName(const std::string& name) const {
  const auto saved = kept_.SavedNames.find(name);
  return saved != kept_.SavedNames.end() ? saved->second : name;
}

std::vector<std::string> TGIS_LayerDXF::TKeptWriter::StoredNames(const std::string& name) const {
  std::vector<std::string> out;
  if (const auto read = kept_.FieldNames.find(name); read != kept_.FieldNames.end())
    out = read->second;
  try {
    const std::string held = HeldName(name);
    const std::string written =
        GisFieldTextToCodePage(held, held, layer_.GetOutCodePage(), source_);
    if (std::find(out.begin(), out.end(), written) == out.end()) out.push_back(written);
  } catch (const Exception&) {
    // (a name the drawing's page lacks was written by none)
  }
  return out;
}

// The values typed: in the groups that hold them, and in the entity's own
// extended data where that holds them too (an entity written anew by an
// earlier save), so that both say the same.
bool TGIS_LayerDXF::TKeptWriter::PatchValues(const TGroups& gs, bool holdsValues, TGIS_Shape& shape,
                                             TGIS_Shape& before, TEdits& edits,
                                             std::vector<char>& xdataDone) {
  const std::string& kind = gs[0].Value;
  auto first = [&](int code) { return FirstGroup(gs, code); };
  auto replace = [&](int at, const std::string& value) { return Replace(edits, at, value); };
  // A value the entity holds in more than one group of its own (two colour
  // groups, a second text) goes into each: the reader takes the last,
  // other programs the first or the last.
  auto replaceOwn = [&](int code, const std::string& value) {
    bool any = false;
    for (std::size_t k = 1; k < gs.size(); ++k)
      if (!gs[k].Sub && !gs[k].XData && !gs[k].Other && gs[k].Code == code)
        any = replace(int(k), value);
    return any;
  };
  for (int i = 0; i < layer_.FieldCount(); ++i) {
    const TGIS_FieldInfo& f = *layer_.GetFieldInfo(i);
    // (what the field stands for is the name it was read by)
    const std::string& name = f.NewName;
    const std::string& role = f.Name;
    if (f.Deleted) continue;
    const std::string now = GisDxfFieldText(shape, name);
    if (GisDxfFieldText(before, name) == now) continue;
    if (!holdsValues) return false;
    const std::vector<std::string> stored = StoredNames(role);
    if (stored.empty()) return false;
    // (each of its places: the reader takes the last)
    const int own = AdeAt(gs, stored);
    for (int k = own; k >= 0; k = AdeAt(gs, stored, std::size_t(k) + 1)) {
      const std::string prefix = GisDxfValueLine(layer_, name, name, true) + "=";
      replace(k, GisDxfValueLine(layer_, name, now, true, prefix));
      xdataDone[std::size_t(k)] = 1;
    }
    if (role == "DXF_TYPE" || role == "DXF_ELEVATION") return false;
    if (role == "DXF_HANDLE") {
      if (!replaceOwn(5, GisDxfValueLine(layer_, name, now, false)) && own < 0) return false;
    } else if (role == "DXF_LAYER") {
      // the entity's and its vertices'
      if (now.empty()) return false;
      const std::string value = GisDxfValueLine(layer_, "layer", now, false);
      bool any = false;
      for (std::size_t k = 1; k < gs.size(); ++k)
        if (gs[k].Code == 8 && !gs[k].XData && !gs[k].Other) any = replace(int(k), value);
      if (!any) return false;
    } else if (role == "DXF_COLOR") {
      Integer colour = 0;
      if (!TryStrToInt(now, colour)) return false;
      if (!replaceOwn(62, now)) {
        // a colour where the entity took its layer's: after the layer
        const int layerAt = first(8);
        if (layerAt < 0) return false;
        edits.push_back(
            {std::size_t(layerAt) + 1, TEditKind::Insert,
             " 62" + EolOf(gs[std::size_t(layerAt)]) + now + EolOf(gs[std::size_t(layerAt)])});
      }
    } else if (role == "DXF_WEIGHT") {
      if (!replaceOwn(370, now) && own < 0) return false;
    } else if (role == "DXF_LABEL" || role == "DXF_LABEL_HEIGHT" || role == "DXF_LABEL_ANGLE") {
      if (kind != "TEXT" && kind != "MTEXT") return false;
      if (role != "DXF_LABEL") {
        if (!replaceOwn(role == "DXF_LABEL_HEIGHT" ? 40 : 50, now)) return false;
      } else {
        // (a long text's leading chunks would stay before it)
        if (kind == "MTEXT" && first(3) >= 0) return false;
        const std::string label =
            kind == "MTEXT" ? GisDxfMTextLabelEscape(now) : GisDxfTextSpecialEscape(now);
        if (!replaceOwn(1, GisDxfValueLine(layer_, name, label, true))) return false;
      }
    } else if (own < 0) {
      // an attribute the entity's own extended data does not hold
      return false;
    }
  }
  return true;
}

void TGIS_LayerDXF::TKeptWriter::PatchFieldChanges(const TGroups& gs,
                                                   const std::vector<char>& xdataDone,
                                                   TEdits& edits) {
  // A field renamed or deleted: its value in the entity's own extended
  // data under the new name, or left out.
  for (const TFieldChange& c : fieldChanges_) {
    for (int k = AdeAt(gs, c.Stored); k >= 0; k = AdeAt(gs, c.Stored, std::size_t(k) + 1)) {
      if (xdataDone[std::size_t(k)] != 0) continue;
      if (c.Deleted) {
        edits.push_back({std::size_t(k), TEditKind::Drop, ""});
        continue;
      }
      const std::string& value = gs[std::size_t(k)].Value;
      // (the value as it stands: '=' takes no escape)
      const std::string prefix = GisDxfValueLine(layer_, c.NewName, c.NewName, true) + "=";
      const std::string line = prefix + value.substr(value.find('=') + 1);
      if (int(line.size()) > GIS_DXF_MAX_VALUE_BYTES)
        GisRaiseFieldValue(c.NewName, line, entityPage_,
                           Format("longer than %d bytes", {GIS_DXF_MAX_VALUE_BYTES}));
      Replace(edits, k, line);
    }
  }
}

// An insert all of whose shapes moved by one offset, nothing else of
// them changed: its insertion point moves, its attributes with it, every
// other group stays. (Where only some of its shapes changed, the insert
// would still draw the block as it was: those are written anew.)
bool TGIS_LayerDXF::TKeptWriter::MovedInsert(const TKeptEntity& e) {
  if (e.Last < e.First) return false;
  TGroups gs;
  if (!ReadGroups(e, gs) || gs[0].Value != "INSERT") return false;
  bool any = false;
  TGIS_Point3D offset;
  double size = 1;
  for (std::int32_t uid = e.First; uid <= e.Last; ++uid) {
    TGIS_Shape* s = Present(uid);
    if (s == nullptr || s->IsDeleted()) return false;
    TGIS_Shape* was = layer_.IsStoredUnedited(uid) ? s : layer_.StoredCopy(uid);
    if (was == nullptr) return false;
    for (int i = 0; i < layer_.FieldCount(); ++i) {
      const TGIS_FieldInfo& f = *layer_.GetFieldInfo(i);
      if (!f.Deleted && GisDxfFieldText(*s, f.NewName) != GisDxfFieldText(*was, f.NewName))
        return false;
    }
    s->Lock(2);
    was->Lock(2);
    auto unlock = ScopeExit([&] {
      s->Unlock();
      was->Unlock();
    });
    TGIS_Point3D by;
    if (!WholeShapeOffset(*s, *was, by)) return false;
    size = std::max({size, CoordinateSize(*s), CoordinateSize(*was)});
    if (any &&
        (!Near(by.X, offset.X, size) || !Near(by.Y, offset.Y, size) || !Near(by.Z, offset.Z, size)))
      return false;
    if (!any) offset = by;
    any = true;
  }
  // (nothing moved: the insert's extended data may still change)
  if (offset.X == 0 && offset.Y == 0 && offset.Z == 0) return false;
  TEdits edits;
  if (!MovePlacement(gs, offset, true, edits) || !MoveAttributes(gs, offset, edits)) return false;
  WriteEdited(e, gs, edits);
  return true;
}

// ---- the kinds kept through a move ------------------------------------------------------

/// Where the entity's own group of `code` stands (not a vertex's, an
/// attribute's, another program's subclass's or extended data); -1: it has
/// none.
int TGIS_LayerDXF::TKeptWriter::FirstGroup(const TGroups& gs, int code) {
  for (std::size_t i = 1; i < gs.size(); ++i)
    if (!gs[i].Sub && !gs[i].XData && !gs[i].Other && gs[i].Code == code) return int(i);
  return -1;
}

/// Whether the entity's own coordinates are the world's: no extrusion, or
/// (0, 0, 1).
bool TGIS_LayerDXF::TKeptWriter::InWorldPlane(const TGroups& gs) {
  for (const TGroup& g : gs) {
    if (g.Sub || g.XData || g.Code < 210 || g.Code > 230 || g.Code % 10 != 0) continue;
    if (!g.HasNumber || g.Number != (g.Code == 230 ? 1 : 0)) return false;
  }
  return true;
}

/// An entity placed by one point (a curve's centre, an insert's insertion
/// point, its own groups 10, 20 and 30) moved by `offset`: the point's groups
/// take it. False where the entity lies in another plane than the world's
/// (and `inWorld` asks for it) or the point lacks a group the offset changes.
bool TGIS_LayerDXF::TKeptWriter::MovePlacement(const TGroups& gs, const TGIS_Point3D& offset,
                                               bool inWorld, TEdits& edits) {
  if (inWorld && !InWorldPlane(gs)) return false;
  const double shift[3] = {offset.X, offset.Y, offset.Z};
  for (int axis = 0; axis < 3; ++axis) {
    const int at = FirstGroup(gs, 10 * (axis + 1));
    if (shift[axis] == 0) continue;
    if (at < 0 || !gs[std::size_t(at)].HasNumber) return false;
    edits.push_back({std::size_t(at), TEditKind::Replace,
                     GisFloatToStrExact(gs[std::size_t(at)].Number + shift[axis])});
  }
  return true;
}

/// The attributes of an insert moved with it: each one's insertion and
/// alignment points take the offset, its tag, its value and every other
/// group stay. False where one lies in another plane than the world's.
bool TGIS_LayerDXF::TKeptWriter::MoveAttributes(const TGroups& gs, const TGIS_Point3D& offset,
                                                TEdits& edits) {
  bool attribute = false;
  for (std::size_t i = 1; i < gs.size(); ++i) {
    const TGroup& g = gs[i];
    if (!g.Sub || g.XData) continue;
    if (g.Code == 0) attribute = GisDxfName(g.Value) == "ATTRIB";
    if (!attribute) continue;
    if (g.Code >= 210 && g.Code <= 230 && g.Code % 10 == 0 &&
        (!g.HasNumber || g.Number != (g.Code == 230 ? 1 : 0)))
      return false;
    const int axis = g.Code == 10 || g.Code == 11   ? 0
                     : g.Code == 20 || g.Code == 21 ? 1
                     : g.Code == 30 || g.Code == 31 ? 2
                                                    : -1;
    const double shift = axis == 0 ? offset.X : axis == 1 ? offset.Y : offset.Z;
    if (axis < 0 || shift == 0) continue;
    if (!g.HasNumber) return false;
    edits.push_back({i, TEditKind::Replace, GisFloatToStrExact(g.Number + shift)});
  }
  return true;
}

/// A circle, an arc or an ellipse moved whole stays one, about its centre
/// moved (a circle's and an arc's centre in their plane, an ellipse's in the
/// world's); false where the curve was reshaped.
bool TGIS_LayerDXF::TKeptWriter::MovedCurve(const TGroups& gs, TGIS_Shape& now, TGIS_Shape& was,
                                            TEdits& edits) {
  TGIS_Point3D offset;
  if (!WholeShapeOffset(now, was, offset)) return false;
  return MovePlacement(gs, offset, gs[0].Value != "ELLIPSE", edits);
}

/// Whether a light polyline has a segment that is an arc.
bool TGIS_LayerDXF::TKeptWriter::HasBulge(const TGroups& gs) {
  return std::any_of(gs.begin(), gs.end(), [](const TGroup& g) {
    return !g.Sub && !g.XData && g.Code == 42 && (!g.HasNumber || g.Number != 0);
  });
}

/// A light polyline with arcs whose vertices moved. The shape holds each arc
/// cut into points (as the reader cuts it), so each vertex of the drawing
/// stands at a known point of it, twice where an arc ends there: a vertex
/// moved takes the point's new place (where both moved, they agree), its
/// widths and every bulge stay, so an arc whose end moved follows it with
/// the same bulge; an arc left without length (its ends brought together)
/// is a straight segment. False (the entity is written anew) where the
/// shape cannot be mapped back: a point inside an arc moved otherwise than
/// its ends, the vertex count changed, or a vertex given another height.
bool TGIS_LayerDXF::TKeptWriter::MovedBulgedLightPolyline(const TGroups& gs, TGIS_Shape& now,
                                                          TGIS_Shape& was, TEdits& edits) {
  if (!InWorldPlane(gs) || now.GetNumParts() != 1 || was.GetNumParts() != 1 ||
      now.GetPartSize(0) != was.GetPartSize(0))
    return false;
  struct TVertex {
    TGIS_DxfVec At;
    double Bulge = 0;
    int X = -1, Y = -1, BulgeAt = -1;
  };
  std::vector<TVertex> vs;
  double elevation = 0;
  int flags = 0;
  for (std::size_t i = 1; i < gs.size(); ++i) {
    const TGroup& g = gs[i];
    if (g.Sub || g.XData) continue;
    if (g.Code >= 10 && g.Code < 60 && !g.HasNumber) return false;
    if (Integer v = 0; g.Code == 70 && TryStrToInt(Trim(g.Value), v)) flags = int(v);
    if (g.Code == 38) elevation = g.Number;
    if (g.Code == 10) vs.push_back({{g.Number, 0, elevation}, 0, int(i)});
    if (vs.empty()) continue;
    if (g.Code == 20) vs.back().At.Y = g.Number, vs.back().Y = int(i);
    if (g.Code == 30) vs.back().At.Z = g.Number;
    if (g.Code == 42) vs.back().Bulge = g.Number, vs.back().BulgeAt = int(i);
  }
  const std::size_t n = vs.size();
  if (n < 2 || std::any_of(vs.begin(), vs.end(), [](const TVertex& v) { return v.Y < 0; }))
    return false;
  // Each segment's points as the reader makes them, with where they start.
  const bool closed = (flags & 1) != 0;
  auto arcOf = [&](std::size_t i) {
    return vs[i].Bulge != 0 && (i + 1 < n || closed)
               ? DxfBulgeArc(vs[i].At, vs[(i + 1) % n].At, vs[i].Bulge)
               : TGIS_DxfArc();
  };
  auto isArc = [&](std::size_t i) { return vs[i].Bulge != 0 && (i + 1 < n || closed); };
  std::vector<int> first(n + 1, 0);
  std::vector<TGIS_DxfVec> points;
  for (std::size_t i = 0; i < n; ++i) {
    first[i] = int(points.size());
    if (isArc(i)) {
      const auto arc = DxfArcPoints(arcOf(i));
      points.insert(points.end(), arc.begin(), arc.end());
    } else {
      points.push_back(vs[i].At);
    }
  }
  first[n] = int(points.size());
  if (int(points.size()) != was.GetPartSize(0)) return false;
  const double size = std::max(CoordinateSize(now), CoordinateSize(was));
  auto at = [](TGIS_Shape& s, int i) { return s.GetPoint3D(0, i); };
  auto same = [&](const TGIS_Point3D& p, const TGIS_Point3D& q) {
    return Near(p.X, q.X, size) && Near(p.Y, q.Y, size) && Near(p.Z, q.Z, size);
  };
  for (std::size_t k = 0; k < points.size(); ++k)
    if (!same(at(was, int(k)), {points[k].X, points[k].Y, points[k].Z, 0})) return false;
  // Where each vertex went: the points standing for it.
  std::vector<TGIS_DxfVec> to(n);
  std::vector<char> movedVertex(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<int> standsAt = {first[i]};
    const std::size_t before = (i + n - 1) % n;
    if ((i > 0 || closed) && isArc(before)) standsAt.push_back(first[before + 1] - 1);
    // (first the point that stood exactly on the vertex, where one did: an
    // arc's ends are computed, a straight segment's start is the vertex)
    std::stable_partition(standsAt.begin(), standsAt.end(), [&](int k) {
      return at(was, k).X == vs[i].At.X && at(was, k).Y == vs[i].At.Y;
    });
    bool found = false;
    TGIS_Point3D place{vs[i].At.X, vs[i].At.Y, vs[i].At.Z, 0};
    for (int k : standsAt) {
      const TGIS_Point3D p = at(now, k);
      if (same(p, at(was, k))) continue;
      if (found && !same(p, place)) return false; // its two points moved apart
      if (!found) {
        // (the point's new place, or the vertex moved as far as the point:
        // the one of fewer digits, where rounding made them two)
        const TGIS_Point3D q = at(was, k);
        place = {Rounder(p.X, vs[i].At.X + (p.X - q.X)), Rounder(p.Y, vs[i].At.Y + (p.Y - q.Y)),
                 p.Z, 0};
      }
      found = true;
    }
    if (found && !Near(place.Z, vs[i].At.Z, size)) return false;
    to[i] = found ? TGIS_DxfVec{place.X, place.Y, vs[i].At.Z} : vs[i].At;
    movedVertex[i] = found ? 1 : 0;
  }
  // The points inside each arc: as they stood, or where the arc between its
  // new ends puts them.
  for (std::size_t i = 0; i < n; ++i) {
    if (!isArc(i)) continue;
    const int from = first[i] + 1, end = first[i + 1] - 1;
    bool still = true;
    for (int k = from; still && k < end; ++k)
      still = same(at(now, k), at(was, k));
    if (still) continue;
    const std::size_t j = (i + 1) % n;
    if (!movedVertex[i] && !movedVertex[j]) return false;
    const auto arc = DxfArcPoints(DxfBulgeArc(to[i], to[j], vs[i].Bulge));
    if (int(arc.size()) != end + 1 - first[i]) return false;
    for (int k = from; k < end; ++k)
      if (!same(at(now, k), {arc[std::size_t(k - first[i])].X, arc[std::size_t(k - first[i])].Y,
                             arc[std::size_t(k - first[i])].Z, 0}))
        return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!movedVertex[i]) continue;
    if (to[i].X != vs[i].At.X)
      edits.push_back({std::size_t(vs[i].X), TEditKind::Replace, GisFloatToStrExact(to[i].X)});
    if (to[i].Y != vs[i].At.Y)
      edits.push_back({std::size_t(vs[i].Y), TEditKind::Replace, GisFloatToStrExact(to[i].Y)});
  }
  // an arc whose ends came together has no bulge left
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    if (isArc(i) && (movedVertex[i] || movedVertex[j]) && to[i].X == to[j].X && to[i].Y == to[j].Y)
      edits.push_back({std::size_t(vs[i].BulgeAt), TEditKind::Replace, "0"});
  }
  return true;
}

bool TGIS_LayerDXF::WriteKeptDrawing(TDxfText& out, TGIS_SourcePass& pass,
                                     const TGIS_Extent& extent, TKeptDrawing& next, int& pageOfNext,
                                     bool& written) {
  TKeptWriter drawing(*this, out, next, written);
  pageOfNext = drawing.PageOfNext();
  return drawing.Run(pass, extent);
}
