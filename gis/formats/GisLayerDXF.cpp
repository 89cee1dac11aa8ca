// TGIS_LayerDXF: the open, the section walk, the tables, the drawing-layer
// and style rules, extended data and block inserts.
#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerDXFText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <vector>

#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisDefsSystem.h"
#include "gis/core/GisMappedFiles.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/formats/GisFileSet.h"
#include "gis/formats/GisLayerDXFReader.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/graphics/Colors.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

constexpr char DXF_DESCRIPTION_START[] = "Autocad Export (";
/// Deepest nesting of block inserts that is expanded.
constexpr int MAX_BLOCK_DEPTH = 32;
/// Messages kept of the damaged entities left out (all are counted).
constexpr std::size_t MAX_REFUSALS = 100;
/// Items read inside blocks: at least this many, else 20 per item of the file.
constexpr std::int64_t MIN_BLOCK_BUDGET = 10000000;

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ')
      ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ')
      ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

/// The linetype class of a description: 0 solid, 1 dash, 2 dash-dot,
/// 3 dash-dot-dot, 4 dot.
int LineTypeClass(const std::string& description) {
  const auto w = Words(description);
  int cls = 0;
  if (w.empty()) return cls;
  if ((w[0] == "Dash" || w[0] == "Dashed") && w.size() >= 2) cls = w[1] == "dot" ? 2 : 1;
  if (w[0][0] == '_') cls = 2;
  if (w[0] == "Hidden" || w[0][0] == '.') cls = 4;
  if (w[0] == "ISO" && w.size() >= 3 && (w[1] == "long-dash" || w[1] == "dash"))
    cls = w[2] == "dot" ? 2 : w[2] == "double-dot" ? 3 : 1;
  return cls;
}

template <class List> void AddFirst(List& list, const std::string& name, int value) {
  list.emplace(name, value); // an existing entry wins
}

} // namespace

bool TGIS_DxfNameLess::operator()(const std::string& a, const std::string& b) const {
  // Letters compare by their ASCII capitals; every other byte by its value.
  auto upper = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
  };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const unsigned char x = upper(a[i]), y = upper(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// ---- the reader: walk, header, tables ---------------------------------------------------

TGIS_LayerDXF::TReader::TReader(TGIS_LayerDXF& layer, const std::uint8_t* data,
                                std::int64_t size, const std::string& path)
    : layer_(layer), g_(data, size, path), path_(path), data_(data), size_(size) {
  header_ = GisEmptyExtent3D();
  if (layer_.viewer_ != nullptr) background_ = ColorToRGB(layer_.viewer_->Color());
  blockBudget_ = std::max<std::int64_t>(MIN_BLOCK_BUDGET, 20 * (size / 4));
}

void TGIS_LayerDXF::TReader::Next() {
  const std::int64_t before = g_.Items();
  g_.Read();
  // An entity's extended data runs from its first 1001 to its end: a group
  // below 1000 after it is none of the entity's (as other programs read
  // it) and is passed over. A section's own groups (its name, a header's
  // variables) are no entity's: a 1001 among them opens nothing.
  auto opened = [&] {
    if (g_.Code() != 0) return;
    xdata_ = false;
    inSectionHead_ = g_.Is(0, "SECTION");
  };
  opened();
  if (g_.Code() == 1001 && !inSectionHead_) xdata_ = true;
  while (xdata_ && g_.Code() > 0 && g_.Code() < 1000 && !g_.EndOfData())
    g_.Read();
  opened();
  if (depth_ > 0) {
    blockItems_ += g_.Items() - before;
    // Inserts multiply their blocks' contents: past the budget the drawing is refused.
    if (blockItems_ > blockBudget_) {
      overBudget_ = true;
      g_.Fail();
    }
  }
  if (g_.Items() >= nextShake_) {
    nextShake_ = g_.Items() + 5000;
    if (layer_.viewer_ != nullptr) {
      bool abort = false;
      layer_.viewer_->BusyShake(&layer_, int(g_.Position() >> 10), int(g_.Size() >> 10), abort);
    }
  }
}

std::string TGIS_LayerDXF::TReader::EntityLayer() const {
  std::string name = g_.Text();
  // Inside a block, layer "0" stands for the layer of the insert.
  if (depth_ > 0 && !blockLayer_.empty() && name == "0") return blockLayer_;
  return name;
}

std::string TGIS_LayerDXF::TReader::LayerValue() const {
  return Decode(EntityLayer());
}

namespace {

/// Whether a drawing's text read in this code page may be UTF-8 instead:
/// pages of one byte per character, whose text forms UTF-8's sequences of
/// several bytes only by chance (drawings written in UTF-8 under the header
/// "ANSI_1252" are common).
bool SingleBytePage(int codePage) {
  switch (codePage) {
  case CP_UTF8:
  case 932:
  case 936:
  case 949:
  case 950:
  case 1361:
    return false;
  default:
    return true;
  }
}

bool DxfTextIsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

/// Whether each character of the valid UTF-8 `text` is the one-byte
/// `page`'s, a letter of another Latin page (Central European, Turkish,
/// Baltic, Vietnamese), or of a script past the Latin ones (Greek,
/// Cyrillic, Hebrew, Arabic, CJK ...). Text of the page forms UTF-8 by
/// chance mostly as a letter and a symbol that make a character no page
/// holds (an "É" and a no-break space are "ɠ"), seldom one of another
/// script and seldom in sequences of three bytes.
bool PageOrOtherScript(const std::string& text, int page) {
  std::string out;
  if (TryConvertCodePage(text, CP_UTF8, page, out)) return true;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 2) {
      const unsigned code = (unsigned(lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
      if (code < 0x370) {
        const std::string one = text.substr(i, 2);
        bool held = false;
        for (const int latin : {page, 1250, 1254, 1257, 1258})
          held = held || TryConvertCodePage(one, CP_UTF8, latin, out);
        if (!held) return false;
      }
    }
    i += length;
  }
  return true;
}

/// Whether a text of the drawing beyond ASCII would say the drawing is no
/// text of the one-byte `page`: valid UTF-8 (`utf8`), whose characters are
/// the page's or of another script (`fits`, PageOrOtherScript), or whose
/// reading in the page gives bytes the page leaves undefined (read as C1
/// controls: `undefined`).
void WeighText(std::string_view text, int page, bool& utf8, bool& fits, bool& undefined) {
  utf8 = utf8 && IsValidUtf8(text);
  if (!utf8 || page == CP_UTF8 || !SingleBytePage(page)) return;
  const std::string bytes(text);
  fits = fits && PageOrOtherScript(bytes, page);
  if (!undefined) {
    const std::string read = GisConvertCodePage(bytes, page, CP_UTF8);
    for (std::size_t i = 0; i + 1 < read.size() && !undefined; ++i)
      undefined = read[i] == '\xC2' && static_cast<unsigned char>(read[i + 1]) <= 0x9F;
  }
}

} // namespace

bool GisDxfTextReadsAsUtf8(const std::uint8_t* data, std::int64_t size, const std::string& path,
                           int page, bool& ascii) {
  // Decided once for the whole drawing: a text of a one-byte page may form
  // a UTF-8 sequence by chance ("Ã¼"), a drawing written in UTF-8 has no
  // text that fails to. Such chance text mostly forms Latin characters the
  // page lacks ("É" and a no-break space give "ɠ"), while a drawing in
  // UTF-8 under a one-byte page's name holds the page's own letters or
  // those of another script: it reads as UTF-8 where its characters are
  // all such (PageOrOtherScript), or where its bytes are none of the
  // page's text.
  bool utf8 = true, fits = true, undefined = false;
  ascii = true;
  if (page != CP_UTF8 && !SingleBytePage(page)) return false;
  TGIS_DxfGroups groups(data, size, path);
  if (!groups.IsBinary()) {
    // codes and numbers are ASCII: each line of the file is one text
    const std::string_view all(reinterpret_cast<const char*>(data), std::size_t(size));
    for (std::size_t at = 0; utf8 && at < all.size();) {
      std::size_t end = all.find('\n', at);
      if (end == std::string_view::npos) end = all.size();
      const std::string_view line = all.substr(at, end - at);
      if (!DxfTextIsAscii(line)) {
        ascii = false;
        WeighText(line, page, utf8, fits, undefined);
      }
      at = end + 1;
    }
  } else {
    try {
      while (utf8 && !groups.EndOfData()) {
        groups.Read();
        if (groups.IsNumeric() || DxfTextIsAscii(groups.Raw())) continue;
        ascii = false;
        WeighText(groups.Raw(), page, utf8, fits, undefined);
      }
    } catch (const EGIS_Exception&) {
      // the reading itself reports where the drawing breaks
    }
  }
  return utf8 && (fits || undefined);
}

bool TGIS_LayerDXF::TReader::TextIsUtf8() const {
  if (textIsUtf8_ >= 0) return textIsUtf8_ != 0;
  bool ascii = true;
  const bool utf8 = GisDxfTextReadsAsUtf8(data_, size_, path_, layer_.GetCodePage(), ascii);
  if (view_ != nullptr) view_->DropPages(droppedTo_, size_ - droppedTo_);
  textIsUtf8_ = utf8 ? 1 : 0;
  textIsAscii_ = ascii ? 1 : 0;
  return utf8;
}

bool TGIS_LayerDXF::TReader::TextIsAscii() const {
  TextIsUtf8();
  return textIsAscii_ != 0;
}

bool TGIS_LayerDXF::TReader::TextReadsAsUtf8() const {
  if (textReadsAsUtf8_ >= 0) return textReadsAsUtf8_ != 0;
  TUtf8Tally tally;
  if (!g_.IsBinary()) {
    // codes and numbers are ASCII: each line of the file is one text
    const std::string_view all(reinterpret_cast<const char*>(data_), std::size_t(size_));
    for (std::size_t at = 0; at < all.size();) {
      std::size_t end = all.find('\n', at);
      if (end == std::string_view::npos) end = all.size();
      std::string_view line = all.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!DxfTextIsAscii(std::string(line))) tally.Add(std::string(line));
      at = end + 1;
    }
  } else {
    TGIS_DxfGroups groups(data_, size_, path_);
    try {
      while (!groups.EndOfData()) {
        groups.Read();
        if (!groups.IsNumeric()) tally.Add(std::string(groups.Raw()));
      }
    } catch (const EGIS_Exception&) {
      // the reading itself reports where the drawing breaks
    }
  }
  if (view_ != nullptr) view_->DropPages(droppedTo_, size_ - droppedTo_);
  textReadsAsUtf8_ = tally.ReadsAsUtf8() ? 1 : 0;
  return textReadsAsUtf8_ != 0;
}

std::string TGIS_LayerDXF::TReader::Decode(const std::string& text) const {
  const int from = layer_.GetCodePage(), to = layer_.GetOutCodePage();
  if (to != CP_UTF8) {
    // A drawing that names UTF-8: each bad piece U+FFFD before the page.
    if (from == CP_UTF8 && layer_.IsCodePageNamed())
      return GisConvertCodePage(RepairUtf8(text), from, to);
    return from != to ? GisConvertCodePage(text, from, to) : text;
  }
  // a drawing in UTF-8 under the name of a one-byte page is taken as UTF-8
  const bool utf8 =
      from == CP_UTF8 || (SingleBytePage(from) && !DxfTextIsAscii(text) && TextIsUtf8());
  // A drawing that names no code page may hold single-byte text in any value.
  const std::string decoded = utf8 ? text : GisConvertCodePage(text, from, to);
  // A text that by itself reads both ways reads as the drawing does.
  return GisDxfUnicodeUnescape(
      layer_.IsCodePageNamed()
          ? RepairUtf8(decoded)
          : ToValidUtf8(decoded, !IsValidUtf8(decoded) && TextReadsAsUtf8()));
}

std::string TGIS_LayerDXF::TReader::HandleValue() const {
  const std::string handle = g_.Text();
  return DxfTextIsAscii(handle) ? handle : Decode(handle);
}

void TGIS_LayerDXF::TReader::Run() {
  // A shape being built when the drawing fails stays, unlocked.
  auto unlock = ScopeExit([&] {
    if (shape_ != nullptr) shape_->Unlock();
    shape_ = nullptr;
  });
  Next();
  Walk();
  // The filter: the visibility list when nothing was asked, with layer "0".
  if (layer_.layerFilter_.empty()) layer_.layerFilter_ = layer_.layerVisibility_;
  if (!layer_.layerFilter_.empty()) AddFirst(layer_.layerFilter_, "0", 1);
  if (g_.Is(2, "ENTITIES")) {
    // A drawing keeps where each entity of the section lies, with the
    // shapes it gave, for a save over the same file; the vertices, the
    // attributes and the SEQEND that follow an entity are of it.
    TKeptDrawing& kept = layer_.kept_;
    bool inSection = true;
    kept.Binary = g_.IsBinary();
    kept.ShortCodes = g_.ShortCodes();
    auto close = [&](std::int64_t at) {
      if (kept.Entities.empty()) return;
      kept.Entities.back().End = at;
      kept.Entities.back().Last = layer_.GetLastUid();
    };
    Next();
    if (inSection) kept.HeadEnd = g_.Start();
    bool lateBlocks = false;
    while (!g_.EndOfData() && !g_.Is(0, "EOF")) {
      DropReadPages();
      if (!inSection) {
        // Past the section's end no entity is a shape of the drawing (a
        // second ENTITIES section, OBJECTS): a block defined there is
        // drawn through the inserts that name it.
        if (g_.Is(0, "BLOCK")) {
          const std::size_t known = blocks_.size();
          RegisterBlock();
          lateBlocks = lateBlocks || blocks_.size() > known;
        }
        Next();
        continue;
      }
      if (g_.Code() == 0) {
        // (named as the entity readers compare names: a vertex whose name
        // the readers take as their own is of the entity before it)
        const std::string_view n = GisDxfName(g_.Raw());
        // (groups before the first entity, which no entity holds, are
        // kept with what comes before it)
        if (kept.Entities.empty()) kept.HeadEnd = g_.Start();
        if (n == "ENDSEC") {
          close(g_.Start());
          kept.TailStart = g_.Start();
          inSection = false;
          kept.Size = size_;
        } else if (n != "VERTEX" && n != "ATTRIB" && n != "SEQEND") {
          close(g_.Start());
          TKeptEntity e;
          e.Start = g_.Start();
          e.First = layer_.GetLastUid() + 1;
          kept.Entities.push_back(e);
        }
      }
      if (g_.Code() == 0 && ReadEntity(false)) continue;
      Next();
    }
    // The inserts of a block defined after the section, read again now
    // that it is known: their shapes follow the others.
    for (const auto& [at, index] : lateInserts_) {
      if (!lateBlocks) break;
      const std::int32_t first = layer_.GetLastUid() + 1;
      resolvingLate_ = true;
      xdata_ = false;
      g_.Seek(at);
      Next();
      ReadEntity(false);
      resolvingLate_ = false;
      if (index < kept.Entities.size() && layer_.GetLastUid() >= first) {
        kept.Entities[index].First = first;
        kept.Entities[index].Last = layer_.GetLastUid();
      }
    }
    // a section without its end keeps nothing
    if (inSection || kept.Size == 0) layer_.kept_ = TKeptDrawing();
    // The page its kept text is in: the one its header names, but for a
    // drawing whose text beyond ASCII reads as UTF-8 under a one-byte
    // page's name (an all-ASCII drawing agrees with every page). A drawing before
    // AC1021 that names none is 1252 to other programs, but where its text
    // reads as UTF-8 here (each text read alone, see Decode).
    const int page = layer_.GetCodePage();
    const bool unnamed = page == CP_UTF8 && !layer_.kept_.VersionUtf8 && !layer_.IsCodePageNamed();
    if (layer_.kept_.HeadEnd >= 0 && page != CP_UTF8 && SingleBytePage(page))
      layer_.kept_.TextUtf8 = TextIsUtf8() && !TextIsAscii();
    if (layer_.kept_.HeadEnd >= 0 && unnamed) {
      layer_.kept_.PageUnnamed = true;
      layer_.kept_.TextUtf8 = !TextIsAscii() && (TextIsUtf8() || TextReadsAsUtf8());
    }
  }
  if (haveMin_ && haveMax_)
    layer_.kept_.Box = TGIS_Extent{header_.XMin, header_.YMin, header_.XMax, header_.YMax};
  ClipToHeader();
  if (layer_.layerVisibility_.empty())
    for (int i = 0; i < layer_.ShapeCount(); ++i) {
      const Variant v = layer_.ShapeAt(i)->GetField("DXF_LAYER");
      if (!v.IsNull() && !v.IsEmpty()) AddFirst(layer_.layerVisibility_, v.AsString(), 1);
    }
}

void TGIS_LayerDXF::TReader::DropReadPages() {
  // The file's pages would otherwise stay resident beside the shapes made
  // of them; an insert that reads a block again brings its pages back.
  constexpr std::int64_t kStep = std::int64_t(1) << 20;
  if (view_ == nullptr || g_.Position() - droppedTo_ < kStep) return;
  droppedTo_ = g_.Position();
  view_->DropPages(0, droppedTo_);
}

void TGIS_LayerDXF::TReader::Walk() {
  while (!g_.EndOfData() && !g_.Is(0, "EOF")) {
    if (g_.Is(2, "ENTITIES")) return;
    if (g_.Is(2, "HEADER") && layer_.kept_.HeaderAt < 0) layer_.kept_.HeaderAt = g_.Position();
    if (g_.Is(9, "$ACADVER")) {
      ReadVersion();
    } else if (g_.Is(9, "$DWGCODEPAGE")) {
      ReadCodePage();
    } else if (g_.Is(2, "TABLES")) {
      ReadTables();
      continue; // on the group that ended the tables
    } else if (g_.Is(0, "BLOCK")) {
      RegisterBlock();
    } else if (g_.Is(9, "$EXTMIN") || g_.Is(9, "$EXTMAX")) {
      ReadExtentCorner(g_.Is(9, "$EXTMAX"));
      continue; // on the group that ended the corner
    }
    Next();
  }
}

void TGIS_LayerDXF::TReader::ReadVersion() {
  Next();
  if (g_.Code() == 1) layer_.kept_.VersionAt = g_.Start();
  const std::string v = Trim(g_.Text());
  version_ = v == "AC1006"   ? "R10"
             : v == "AC1009" ? "R11 or R12"
             : v == "AC1012" ? "R13"
             : v == "AC1014" ? "R14"
             : v == "AC1015" ? "AutoCAD 2000"
             : v == "AC1018" ? "AutoCAD 2004"
                             : "Unknown";
  if (g_.IsBinary()) version_ += " binary";
  // From AC1021 on a drawing's text is UTF-8.
  if (v.size() == 6 && v.rfind("AC", 0) == 0 && v >= "AC1021") {
    utf8Drawing_ = true;
    layer_.kept_.VersionUtf8 = true;
    layer_.SetFileCodePage(CP_UTF8);
  }
}

void TGIS_LayerDXF::TReader::ReadCodePage() {
  Next();
  if (g_.Code() == 3) layer_.kept_.PageAt = g_.Start();
  if (utf8Drawing_ || g_.Code() != 3) return;
  // "ANSI_1252", "DOS850", "UTF-8": a name the runtime knows, or nothing.
  std::string name = UpperCase(Trim(g_.Text()));
  if (name.rfind("ANSI_", 0) == 0)
    name.erase(0, 5);
  else if (name.rfind("DOS", 0) == 0)
    name.erase(0, 3);
  const int codePage = CodePageFromName(name);
  if (codePage != 0) layer_.SetFileCodePage(codePage);
}

void TGIS_LayerDXF::TReader::ReadExtentCorner(bool maximum) {
  // A corner ends at the next variable or section group, so a corner
  // without Z leaves the next one alone.
  Next();
  while (!g_.EndOfData() && g_.Code() != 0 && g_.Code() != 9) {
    double* x = maximum ? &header_.XMax : &header_.XMin;
    double* y = maximum ? &header_.YMax : &header_.YMin;
    double* z = maximum ? &header_.ZMax : &header_.ZMin;
    if (g_.Code() == 10) *x = g_.Double();
    if (g_.Code() == 20) *y = g_.Double();
    if (g_.Code() == 30) *z = g_.Double();
    if (g_.Code() == 10 || g_.Code() == 20 || g_.Code() == 30) (maximum ? haveMax_ : haveMin_) = true;
    if (g_.Code() == 10 || g_.Code() == 20)
      layer_.kept_.Corners[(maximum ? 2 : 0) + (g_.Code() == 20 ? 1 : 0)] = g_.Start();
    Next();
  }
}

void TGIS_LayerDXF::TReader::RegisterBlock() {
  TBlock block;
  block.Position = g_.Position();
  std::string name;
  bool haveName = false, inHeader = true;
  Next();
  while (!g_.EndOfData() && !g_.Is(0, "ENDBLK") && !g_.Is(1, "ENDBLK")) {
    if (g_.Code() == 0) inHeader = false;
    if (g_.Code() == 2 && !haveName) {
      name = g_.Text();
      haveName = true;
    }
    if (inHeader && g_.Code() == 10) block.Base.X = g_.Double();
    if (inHeader && g_.Code() == 20) block.Base.Y = g_.Double();
    if (inHeader && g_.Code() == 30) block.Base.Z = g_.Double();
    Next();
  }
  if (haveName) blocks_.emplace(name, block);
}

void TGIS_LayerDXF::TReader::ReadTables() {
  Next();
  while (!g_.EndOfData() && !g_.Is(0, "SECTION")) {
    if (g_.Is(0, "LAYER")) {
      ReadLayerEntry();
    } else if (g_.Is(0, "LTYPE")) {
      ReadLineTypeEntry();
      continue; // on the code-0 group that ended the entry
    }
    Next();
  }
}

void TGIS_LayerDXF::TReader::ReadLayerEntry() {
  // One pass over the table's entries; values carry over from entry to entry.
  std::string name;
  int colour = 0, visible = 1, cls = 0, weight = 0;
  Next();
  while (!g_.EndOfData() && !g_.Is(0, "ENDTAB")) {
    int v = 0;
    switch (g_.Code()) {
    case 2:
      name = g_.Text();
      break;
    case 62:
      if (g_.TryIntNonEmpty(v)) {
        colour = v;
        AddFirst(layerColors_, name, colour);
      }
      break;
    case 70:
      if (g_.TryIntNonEmpty(v)) {
        visible = v == 65 || v == 1 ? 0 : 1;
        AddFirst(layer_.layerVisibility_, name, visible);
      }
      break;
    case 6:
      if (!g_.Text().empty()) {
        auto it = lineTypes_.find(g_.Text());
        if (it != lineTypes_.end()) cls = it->second;
        AddFirst(layerLineTypes_, name, cls);
      }
      break;
    case 370:
      if (g_.TryIntNonEmpty(v)) {
        weight = v;
        AddFirst(layerWeights_, name, weight);
      }
      break;
    default:
      break;
    }
    Next();
  }
}

void TGIS_LayerDXF::TReader::ReadLineTypeEntry() {
  // The entry ends at any code-0 group, so one without a pattern count
  // leaves the rest of the file alone.
  std::string name, description;
  int count = 0;
  bool pattern = false;
  Next();
  while (!g_.EndOfData() && g_.Code() != 0) {
    if (!pattern && g_.Code() == 2) name = g_.Text();
    if (!pattern && g_.Code() == 3) description = g_.Text();
    if (!pattern && g_.Code() == 73) {
      count = g_.Int();
      pattern = true; // the pattern's groups follow and are not used
    }
    Next();
  }
  if (!pattern) return;
  AddFirst(lineTypes_, name, !name.empty() && count > 0 ? LineTypeClass(description) : 0);
}

void TGIS_LayerDXF::TReader::ClipToHeader() {
  if (!layer_.clipToHeader_ || !haveMin_ || !haveMax_) return;
  const TGIS_Extent box{header_.XMin, header_.YMin, header_.XMax, header_.YMax};
  if (GisIsEmptyExtent(box)) return;
  layer_.SetExtent(box);
  for (int i = layer_.ShapeCount() - 1; i >= 0; --i)
    if (!GisIsExtentIntersecting(layer_.ShapeAt(i)->GetExtentRaw(), box)) layer_.RevertShape(layer_.ShapeAt(i)->Uid());
}

// ---- drawing layers and styles ------------------------------------------------------------

bool TGIS_LayerDXF::TReader::AcceptLayer(const std::string& name) {
  auto v = layer_.layerVisibility_.find(name);
  if (v == layer_.layerVisibility_.end()) {
    layer_.layerVisibility_.emplace(name, 1);
    return true;
  }
  auto f = layer_.layerFilter_.find(name);
  if (f != layer_.layerFilter_.end()) return f->second == 1;
  return v->second != 0;
}

bool TGIS_LayerDXF::TReader::IsLayerHidden(const std::string& name) {
  auto v = layer_.layerVisibility_.find(name);
  if (v == layer_.layerVisibility_.end() || v->second == 1) return false;
  auto f = layer_.layerFilter_.find(name);
  return f != layer_.layerFilter_.end() && f->second != 1;
}

TGIS_ParamsSectionVector& TGIS_LayerDXF::TReader::Own() {
  if (!shape_->HasOwnParams()) shape_->UseOwnParams(true);
  return *shape_->GetOwnSection();
}

void TGIS_LayerDXF::TReader::ApplyColor(const std::string& name, int index) {
  if (shape_ == nullptr) return;
  if (!name.empty()) {
    auto it = layerColors_.find(name);
    if (it != layerColors_.end()) index = it->second;
  } else if (index == 256) {
    return; // by layer: what the drawing layer gave stays
  }
  if (static_cast<std::uint32_t>(index) >= 256) {
    shape_->SetIsHidden(true); // a switched-off drawing layer
    return;
  }
  const auto& rgb = DxfPalette()[std::size_t(index)];
  int r = rgb[0], g = rgb[1], b = rgb[2];
  const int br = int(background_ & 0xFF), bg = int((background_ >> 8) & 0xFF),
            bb = int((background_ >> 16) & 0xFF);
  if (std::abs(br - r) < 16 && std::abs(bg - g) < 16 && std::abs(bb - b) < 16)
    r ^= br, g ^= bg, b ^= bb;
  const std::uint32_t colour = GisColorRGB(r, g, b);
  TGIS_ParamsSectionVector& p = Own();
  switch (shape_->ShapeType()) {
  case gisShapeTypeArc:
    p.GetLine().SetColor(colour);
    break;
  case gisShapeTypePolygon:
    p.GetArea().SetOutlineColor(colour);
    p.GetArea().SetColor(colour);
    break;
  default:
    p.GetMarker().SetColor(colour);
    p.GetLabel().SetColor(colour);
    p.GetLabel().Font().Color = GisNonBlackColor(colour);
    break;
  }
  p.GetLine().SetStyle(psSolid);
  ApplyLineType(name);
  if (!name.empty()) ApplyLayerWeight(name);
}

void TGIS_LayerDXF::TReader::ApplyLineType(const std::string& name) {
  if (shape_ == nullptr) return;
  int cls = 0;
  auto it = lineTypes_.find(name);
  if (it != lineTypes_.end()) {
    cls = it->second;
  } else {
    auto lt = layerLineTypes_.find(name);
    if (lt != layerLineTypes_.end()) cls = lt->second;
  }
  const TPenStyle style = cls == 1   ? psDash
                          : cls == 2 ? psDashDot
                          : cls == 3 ? psDashDotDot
                          : cls == 4 ? psDot
                                     : psSolid;
  if (shape_->ShapeType() == gisShapeTypeArc)
    Own().GetLine().SetStyle(style);
  else if (shape_->ShapeType() == gisShapeTypePolygon)
    Own().GetArea().SetOutlineStyle(style);
}

void TGIS_LayerDXF::TReader::ApplyLayerWeight(const std::string& name) {
  auto it = layerWeights_.find(name);
  // By-layer, by-block and default weights (negative) draw as 1, like none.
  ApplyWeight(it == layerWeights_.end() || it->second <= 0 ? 1 : it->second);
}

void TGIS_LayerDXF::TReader::ApplyWeight(int width) {
  if (shape_ == nullptr) return;
  if (shape_->ShapeType() == gisShapeTypeArc)
    Own().GetLine().SetWidth(width);
  else if (shape_->ShapeType() == gisShapeTypePolygon)
    Own().GetArea().SetOutlineWidth(width);
}

void TGIS_LayerDXF::TReader::ReadXData() {
  // Entered on (1001, "ADE"); ends after (1002, "}") or on the first group
  // that is no extended data (left for the caller).
  Next();
  while (!g_.EndOfData() && g_.Code() >= 1000) {
    if (g_.Is(1002, "}")) {
      Next();
      return;
    }
    if (g_.Code() == 1001) return; // another application's data
    if (g_.Code() == 1000 && shape_ != nullptr) {
      const std::string text = GisDxfUnescapeText(g_.Text());
      const std::size_t eq = text.find('=');
      if (eq != std::string::npos && eq > 0) {
        const std::string stored = text.substr(0, eq);
        const std::string name = Decode(stored);
        try {
          if (layer_.FindField(name) < 0) layer_.AddFieldEx(name, gisFieldTypeString, 1, 0, true, 0);
          // (a save finds the field's values by the bytes it was read from)
          std::vector<std::string>& held =
              layer_.kept_.FieldNames[layer_.GetFieldInfo(layer_.FindField(name))->Name];
          if (std::find(held.begin(), held.end(), stored) == held.end()) held.push_back(stored);
          shape_->SetField(name, Decode(text.substr(eq + 1)));
        } catch (const Exception&) {
          // One value that cannot be stored does not end the drawing.
        }
      }
    }
    Next();
  }
}

// ---- transforms and inserts ---------------------------------------------------------------

void TGIS_LayerDXF::TReader::SetEntityOCS(const TGIS_DxfVec& extrusion) {
  entityT_ = DxfOcs(extrusion);
  if (depth_ > 0) entityT_ = DxfMultiply(entityT_, blockT_);
}

void TGIS_LayerDXF::TReader::AddPoint(const TGIS_DxfVec& p) {
  const TGIS_DxfVec t = Transform(p);
  shape_->AddPoint3D(TGIS_Point3D{t.X, t.Y, t.Z, 0});
}

void TGIS_LayerDXF::TReader::ReadInsert() {
  const std::int64_t start = g_.Start();
  const TGIS_DxfMatrix outer = blockT_;
  const std::string outerLayer = blockLayer_;
  auto restore = ScopeExit([&] {
    blockT_ = outer;
    blockLayer_ = outerLayer;
  });
  TGIS_DxfVec extrusion{0, 0, 1}, scale{1, 1, 1}, at{0, 0, 0};
  double rotation = 0;
  std::string name, insertLayer = depth_ > 0 ? blockLayer_ : std::string();
  Next();
  if (g_.Code() == 8 && !AcceptLayer(EntityLayer())) return;
  while (!g_.EndOfData() && g_.Code() != 0) {
    switch (g_.Code()) {
    case 2: name = g_.Text(); break;
    case 8: insertLayer = EntityLayer(); break;
    case 10: at.X = g_.Double(); break;
    case 20: at.Y = g_.Double(); break;
    case 30: at.Z = g_.Double(); break;
    case 41: scale.X = g_.Double(); break;
    case 42: scale.Y = g_.Double(); break;
    case 43: scale.Z = g_.Double(); break;
    case 50: rotation = g_.Double() * M_PI / 180; break;
    case 210: extrusion.X = g_.Double(); break;
    case 220: extrusion.Y = g_.Double(); break;
    case 230: extrusion.Z = g_.Double(); break;
    default: break;
    }
    Next();
  }
  if (g_.Code() != 0) return; // the drawing ended inside the insert
  const std::int64_t resume = g_.Start();
  // The insert's own transform: the block's base point to the origin, then
  // scale, rotation, the insertion point and the insert's coordinate system.
  auto found = blocks_.find(name);
  if (found == blocks_.end()) {
    // (a block defined after the entities: read again once it is known)
    if (depth_ == 0 && !resolvingLate_ && !layer_.kept_.Entities.empty())
      lateInserts_.emplace_back(start, layer_.kept_.Entities.size() - 1);
    return;
  }
  const TBlock block = found->second;
  if (depth_ >= MAX_BLOCK_DEPTH) return;
  for (const std::string& open : blockStack_)
    if (!TGIS_DxfNameLess()(open, name) && !TGIS_DxfNameLess()(name, open)) return; // a cycle
  const TGIS_DxfMatrix own =
      DxfMultiply(DxfMultiply(DxfMultiply(DxfMultiply(DxfTranslation({-block.Base.X, -block.Base.Y,
                                                                      -block.Base.Z}),
                                                      DxfScale(scale)),
                                          DxfRotation(rotation)),
                              DxfTranslation(at)),
                  DxfOcs(extrusion));
  blockT_ = DxfMultiply(own, outer);
  blockLayer_ = insertLayer;
  ++depth_;
  blockStack_.push_back(name);
  auto leave = ScopeExit([&] {
    --depth_;
    blockStack_.pop_back();
  });
  xdata_ = false;
  g_.Seek(block.Position);
  Next();
  while (!g_.EndOfData() && !g_.Is(0, "ENDBLK")) {
    if (g_.Code() == 0 && ReadEntity(true)) continue;
    Next();
  }
  leave.Run();
  xdata_ = false;
  g_.Seek(resume);
  Next();
}

bool TGIS_LayerDXF::TReader::ReadEntity(bool inBlock) {
  const std::int64_t start = g_.Start();
  const int shapesBefore = layer_.ShapeCount();
  const std::string kind(g_.Raw());
  try {
    return ReadEntityOfKind(inBlock);
  } catch (const Exception& e) {
    if (g_.Broken() || overBudget_) throw;
    if (refusals_.size() < MAX_REFUSALS) refusals_.push_back(kind + " left out: " + e.what());
  }
  // The damaged entity goes whole, what was made of it included; the
  // drawing reads on from the entity after it.
  if (shape_ != nullptr) shape_->Unlock();
  shape_ = nullptr;
  for (int i = layer_.ShapeCount() - 1; i >= shapesBefore; --i)
    layer_.RevertShape(layer_.ShapeAt(i)->Uid());
  ++skipped_;
  if (g_.Start() == start) Next();
  while (!g_.EndOfData() && g_.Code() != 0)
    Next();
  return true;
}

bool TGIS_LayerDXF::TReader::ReadEntityOfKind(bool inBlock) {
  const std::string_view n = g_.Raw();
  if (n == "POINT" || n == "LINE" || n == "ARC" || n == "SOLID") {
    ReadSimple(n == "POINT" ? "POINT" : n == "LINE" ? "LINE" : n == "ARC" ? "ARC" : "SOLID");
  } else if (n == "TEXT" || n == "MTEXT") {
    ReadText();
  } else if (n == "CIRCLE") {
    ReadCircle();
  } else if (n == "INSERT") {
    ReadInsert();
  } else if (n == "POLYLINE") {
    ReadPolyline();
  } else if (n == "LWPOLYLINE") {
    ReadLWPolyline();
  } else if (n == "HATCH") {
    ReadHatch();
  } else if (inBlock) {
    return false; // the remaining kinds are not read inside blocks
  } else if (n == "3DFACE") {
    ReadSimple("3DFACE");
  } else if (n == "SPLINE") {
    ReadSpline();
  } else if (n == "ELLIPSE") {
    ReadEllipse();
  } else if (n == "MPOLYGON") {
    ReadMPolygon();
  } else {
    return false;
  }
  return true;
}

// ---- the layer ---------------------------------------------------------------------------

TGIS_LayerDXF::TGIS_LayerDXF() {
  capabilities_ =
      GIS_CAPABILITY_OWN_FILE | GIS_CAPABILITY_WRITES_FORMAT | GIS_CAPABILITY_READS_WHOLE;
  StyleSerials(serials_);
}

TGIS_LayerDXF::~TGIS_LayerDXF() = default;

void TGIS_LayerDXF::StyleSerials(std::int32_t (&out)[4]) {
  TGIS_ParamsSectionVector& p = GetParamsSection();
  out[0] = p.GetLine().Serial();
  out[1] = p.GetArea().Serial();
  out[2] = p.GetMarker().Serial();
  out[3] = p.GetLabel().Serial();
}

bool TGIS_LayerDXF::StyleUnchanged() {
  std::int32_t now[4];
  StyleSerials(now);
  return UseFileParams() && std::equal(now, now + 4, serials_);
}

void TGIS_LayerDXF::ResetShapeStyle(TGIS_Shape* shape) {
  if (shape == nullptr || !shape->HasOwnParams()) return;
  // Read where it stands: a section shared by shapes of one style stays one.
  const TGIS_ParamsSectionVector& p = *shape->OwnSection();
  auto serial = [](const TGIS_ParamsAbstract* part) { return part ? part->Serial() : 1; };
  if (serial(p.PeekLine()) > serials_[0] || serial(p.PeekArea()) > serials_[1] ||
      serial(p.PeekMarker()) > serials_[2] || serial(p.PeekLabel()) > serials_[3])
    shape->UseOwnParams(false);
}

void TGIS_LayerDXF::MoveFirst(const TGIS_Extent& extent, const std::string& query,
                              bool skipDeleted, const std::string& de9im, TGIS_Shape* shape) {
  const bool unchanged = StyleUnchanged();
  if (!unchanged && styleUnchangedBefore_)
    for (int i = 0; i < ShapeCount(); ++i)
      ResetShapeStyle(ShapeAt(i));
  styleUnchangedBefore_ = unchanged;
  TGIS_LayerVector::MoveFirst(extent, query, skipDeleted, de9im, shape);
}

TGIS_Shape* TGIS_LayerDXF::GetShape(std::int32_t uid) {
  TGIS_Shape* shape = TGIS_LayerVector::GetShape(uid);
  if (!StyleUnchanged()) ResetShapeStyle(shape);
  return shape;
}

void TGIS_LayerDXF::TrimKeptEntities() {
  // ClipToHeader and damaged entities take shapes away: an entity keeps the
  // UIDs of those left, so a later shape never counts as one of its own.
  auto lowerBound = [this](std::int32_t uid) {
    int lo = 0, hi = ShapeCount();
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (ShapeAt(mid)->Uid() < uid)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  for (TKeptEntity& e : kept_.Entities) {
    if (e.Last < e.First) continue;
    const int from = lowerBound(e.First), to = lowerBound(e.Last + 1);
    if (from >= to) {
      e.First = 0;
      e.Last = -1;
    } else {
      e.First = ShapeAt(from)->Uid();
      e.Last = ShapeAt(to - 1)->Uid();
    }
  }
}

const std::uint8_t* TGIS_LayerDXF::DrawingBytes(TGIS_MappedStream& stream,
                                                std::vector<std::uint8_t>& copy) const {
  const std::int64_t size = stream.Size();
  if (size <= 0) return nullptr;
  if (!OnAfterRead) return stream.Peek(size);
  copy.resize(std::size_t(size));
  stream.Read(copy.data(), size);
  return copy.data();
}

void TGIS_LayerDXF::Open() {
  TGIS_FileSet::Recover(path_);
  TGIS_LayerVector::Open();
  kept_ = TKeptDrawing();
  std::string version = "Unknown";
  skippedEntities_ = 0;
  refusals_.clear();
  if (!path_.empty()) {
    AddFieldEx("DXF_HANDLE", gisFieldTypeString, 1, 0, true, 0);
    AddFieldEx("DXF_TYPE", gisFieldTypeString, 1, 0, true, 0);
    AddFieldEx("DXF_LAYER", gisFieldTypeString, 1, 0, true, 0);
    AddFieldEx("DXF_ELEVATION", gisFieldTypeNumber, 18, 6, true, 0);
    AddFieldEx("DXF_LABEL", gisFieldTypeString, 1, 0, true, 0);
    // a text's angle and height keep their fractions, as the elevation does
    AddFieldEx("DXF_LABEL_ANGLE", gisFieldTypeNumber, 18, 6, true, 0);
    AddFieldEx("DXF_COLOR", gisFieldTypeNumber, 5, 0, true, 0);
    AddFieldEx("DXF_WEIGHT", gisFieldTypeNumber, 5, 0, true, 0);
    AddFieldEx("DXF_LABEL_HEIGHT", gisFieldTypeNumber, 18, 6, true, 0);
    TGIS_MappedStream stream(path_, false, OnAfterRead, OnBeforeWrite);
    const std::int64_t size = stream.Size();
    std::vector<std::uint8_t> copy;
    const std::uint8_t* data = DrawingBytes(stream, copy);
    if (viewer_ != nullptr) viewer_->BusyPrepare(this);
    auto done = ScopeExit([&] {
      modified_ = false;
      MarkStored();
      if (viewer_ != nullptr) viewer_->BusyRelease(this);
    });
    TReader reader(*this, data, size, path_);
    if (copy.empty()) reader.SetView(stream.SharedView());
    kept_ = TKeptDrawing();
    try {
      reader.Run();
    } catch (const EGIS_Exception& e) {
      kept_ = TKeptDrawing();
      if (e.ErrorNumber() == 90) throw;
      reader.Groups().Fail();
    } catch (const Exception&) {
      kept_ = TKeptDrawing();
      reader.Groups().Fail();
    }
    // a drawing that broke off keeps nothing (its end is not known)
    if (reader.Groups().Broken()) kept_ = TKeptDrawing();
    TrimKeptEntities();
    kept_.CodePage = GetCodePage();
    version = reader.Version();
    skippedEntities_ = reader.Skipped();
    refusals_ = std::move(reader.Refusals());
  }
  if (FileExists(path_)) openTime_ = GisFileAge(path_);
  if (kept_.HeadEnd >= 0) kept_.Age = FileExists(path_) ? GisFileAge(path_) : 0;
  std::string info = std::string(DXF_DESCRIPTION_START) + version + " DXF)";
  if (skippedEntities_ > 0)
    info += Format("\r\n%d damaged %s left out", {Integer(skippedEntities_),
                                                  skippedEntities_ == 1 ? "entity" : "entities"});
  SetInfoText(info);
}

void GisRegisterLayerDXF() {
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerDXF", "Autocad Export (DXF)",
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerDXF>();
      });
}
