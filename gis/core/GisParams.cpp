// Rendering parameters: the class roots, the sections and the section list.

#include "gis/core/GisParams.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <tuple>
#include <unordered_map>

#include "gis/core/GisIni.h"
#include "gis/core/GisResource.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// The header put above loose key lines so the ini reads them as its default section;
// SaveIniToLines drops the header again by position, not by this name.
const char LAYER_SECTION[] = "Vornakel Layer";

// A memory-only ini holding `lines` under the default section's header.
void LoadIniFromLines(TGIS_Ini& ini, TStrings& lines) {
  // The header goes in at index 0, and the ScopeExit deletes it again even when SetStrings raises,
  // so the caller gets its lines back as they were.
  lines.Insert(0, Format("[%s]", {LAYER_SECTION}));
  auto removeHeader = ScopeExit([&] { lines.Delete(0); });
  ini.IniFile().SetStrings(lines);
  // Removes the header right after the ini has taken the lines, before SetLayer runs.
  removeHeader.Run();
  ini.SetLayer(nullptr);
}

// The ini's text lines without the first one (the default section's header).
void SaveIniToLines(TGIS_Ini& ini, TStrings& lines) {
  // Gathers every line of the ini and drops the first one, taken to be the default section's
  // header. AddStrings appends, so whatever `lines` held stays in front; an empty ini adds
  // nothing.
  TStringList all;
  ini.IniFile().GetStrings(all);
  if (all.Count() > 0) all.Delete(0);
  lines.AddStrings(all);
}

} // namespace

// ------------------------------------------------------------------- roots

namespace {

// One counter for the whole process, atomic so objects made on different threads get distinct
// stamps; relaxed order is enough because only distinctness matters.
std::atomic<uint64_t> lastParamsStamp{0};

uint64_t NewParamsStamp() {
  // Returns the value after the increment, so the first stamp is 1: a counter at 0 gives fetch_add
  // 0, plus 1.
  return lastParamsStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

// Each new object starts with a stamp no other object has received.
TGIS_ParamsAbstract::TGIS_ParamsAbstract() : stamp_(NewParamsStamp()) {}

// An assignment counts as a change: it is recorded, the serial moves on and a fresh stamp is
// drawn.
void TGIS_ParamsAbstract::AssignRoot() {
  assigned_ = true;
  ++serial_;
  Restamp();
}

void TGIS_ParamsAbstract::Restamp() {
  stamp_ = NewParamsStamp();
}

// The root copies no fields of the source. Subclasses copy their own fields and then call this to
// record the assignment.
void TGIS_ParamsAbstract::Assign(const TGIS_ParamsAbstract&) {
  AssignRoot();
}

// CreateNew gives an empty object of the same kind (each CreateNew shown makes its own class), and
// Assign fills it. The copy therefore has a new stamp and a serial moved by the assignment, not
// the source's counters.
std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsAbstract::CreateCopy() const {
  std::unique_ptr<TGIS_ParamsAbstract> copy = CreateNew();
  copy->Assign(*this);
  return copy;
}

void TGIS_ParamsAbstract::Change() {
  ++serial_;
  Restamp();
}

// A feature's change also changes its owning section, so section-level serials (which StyleHash
// mixes in) move when a feature is edited.
void TGIS_ParamsSpecific::Change() {
  TGIS_ParamsAbstract::Change();
  if (section_) section_->Change();
}

void TGIS_ParamsSpecific::Restamp() {
  TGIS_ParamsAbstract::Restamp();
  if (section_) section_->Restamp();
}

// Loads loose key lines by wrapping them in the default section of a memory-only ini.
void TGIS_ParamsSpecific::LoadFromStrings(TStrings& lines) {
  TGIS_Ini ini(nullptr, "");
  LoadIniFromLines(ini, lines);
  LoadFromIni(ini);
}

// Appends this object's keys to `lines` without a section header.
void TGIS_ParamsSpecific::SaveToStrings(TStrings& lines) {
  TGIS_Ini ini(nullptr, "");
  SaveToIni(ini);
  SaveIniToLines(ini, lines);
}

// ------------------------------------------------------ per-shape copies

namespace {

// The own section of the shape `reached` stands for, ready for a change: made
// as a copy of `reached` (without query and render values) when the shape has
// none.
TGIS_ParamsSectionVector* EnsureOwnSection(TGIS_ParamsSectionVector& reached) {
  // A shape that already has its own section keeps it; nothing is copied again.
  TGIS_ParamsShape* shape = reached.CurrentShape();
  if (TGIS_ParamsSectionVector* own = shape->GetOwnSection()) return own;
  auto made = std::make_unique<TGIS_ParamsSectionVector>();
  // The shape is set before copying on purpose: with a current shape, CopyFromSection skips the
  // query and render values.
  made->SetCurrentShape(shape);
  made->CopyFromSection(reached); // without query and render: it has a current shape
  TGIS_ParamsSectionVector* raw = made.get();
  // The shape takes ownership; the raw pointer returned stays valid as long as the shape keeps the
  // section.
  shape->SetOwnSection(std::move(made));
  return raw;
}

} // namespace

// Each Share adds a holder and each dropped hold removes one; the section is deleted when the last
// hold goes.
void TGIS_ParamsSectionDrop::operator()(TGIS_ParamsSectionVector* section) const {
  if (--section->holders_ <= 0) delete section;
}

// Null when the section is not a vector section or no shape is current, since only then is there a
// per-shape copy to make.
TGIS_ParamsSectionVector* TGIS_ParamsVector::EnsureShapeSection() {
  auto* section = dynamic_cast<TGIS_ParamsSectionVector*>(Section());
  if (!section || !section->CurrentShape()) return nullptr;
  return EnsureOwnSection(*section);
}

// Only a shared section with a current shape needs a per-shape copy; in every other case the
// object itself is returned.
TGIS_ParamsVector* TGIS_ParamsVector::Unshared() {
  TGIS_ParamsSection* section = Section();
  if (!section || !section->IsShared() || !section->CurrentShape()) return this;
  return GetWritable();
}

TGIS_ParamsVector* TGIS_ParamsVector::GetWritable() {
  auto* section = dynamic_cast<TGIS_ParamsSectionVector*>(Section());
  if (!section || !section->CurrentShape()) return this;
  TGIS_ParamsSectionVector* own = EnsureShapeSection();
  // Reuses the parameters of this kind already present in the shape's own section.
  if (TGIS_ParamsVector* same = KindIn(*own)) return same;
  // Otherwise a copy of this object is attached to the own section and kept aside there. HoldAside
  // keeps one object, so a new one replaces the old.
  std::unique_ptr<TGIS_ParamsAbstract> copy = CreateCopy();
  static_cast<TGIS_ParamsVector*>(copy.get())->SetSection(own);
  return own->HoldAside(std::move(copy));
}

void TGIS_ParamsVector::CopyFrom(const TGIS_ParamsVector& source) {
  TGIS_ParamsAbstract::Assign(source);
}

// Assigning from vector parameters goes through GetWritable, so the values land in the shape's own
// copy rather than in a section that other shapes share.
void TGIS_ParamsVector::Assign(const TGIS_ParamsAbstract& source) {
  if (auto* vector = dynamic_cast<const TGIS_ParamsVector*>(&source))
    GetWritable()->CopyFrom(*vector);
  else
    TGIS_ParamsAbstract::Assign(source);
}

// ----------------------------------------------------------------- sections

void TGIS_ParamsSection::Assign(const TGIS_ParamsAbstract& source) {
  // Only a section source supplies the seven common fields; the root Assign afterwards moves
  // serial and stamp in either case.
  if (auto* s = dynamic_cast<const TGIS_ParamsSection*>(&source)) {
    style_ = s->style_;
    visible_ = s->visible_;
    minZoom_ = s->minZoom_;
    maxZoom_ = s->maxZoom_;
    minScale_ = s->minScale_;
    maxScale_ = s->maxScale_;
    legend_ = s->legend_;
  }
  TGIS_ParamsAbstract::Assign(source);
}

TGIS_ParamsSection& TGIS_ParamsSection::WritableSection() {
  // Unshared sections, sections without a current shape, and non-vector sections are written in
  // place.
  if (!IsShared() || !currentShape_) return *this;
  auto* section = dynamic_cast<TGIS_ParamsSectionVector*>(this);
  if (!section) return *this;
  return *EnsureOwnSection(*section);
}

// Two sections match when their counters agree (SameCounters) and all seven common fields are
// equal.
bool TGIS_ParamsSection::SameSection(const TGIS_ParamsSection& o) const {
  return SameCounters(o) &&
         std::tie(style_, visible_, minZoom_, maxZoom_, minScale_, maxScale_, legend_) ==
             std::tie(o.style_, o.visible_, o.minZoom_, o.maxZoom_, o.minScale_, o.maxScale_,
                      o.legend_);
}

void TGIS_ParamsSection::LoadFromIni(TGIS_Ini& ini) {
  // Each key defaults to the current value, so keys missing from the ini leave the field
  // unchanged.
  SetStyle(ini.ReadString("Style", style_));
  SetVisible(ini.ReadBoolean("Visible", visible_));
  SetMinZoom(ini.ReadFloat("MinZoom", minZoom_));
  SetMaxZoom(ini.ReadFloat("MaxZoom", maxZoom_));
  SetMinScale(ini.ReadFloat("MinScale", minScale_));
  SetMaxScale(ini.ReadFloat("MaxScale", maxScale_));
  SetLegend(ini.ReadString("Legend", legend_));
  // The limits are ordered by magnitude: MinZoom -3 with MaxZoom 2 gives |-3| > |2|, so min
  // becomes 2 and max -3. Both values are read into locals first because SetMinZoom changes
  // minZoom_ before SetMaxZoom runs.
  if (std::fabs(minZoom_) > std::fabs(maxZoom_)) {
    double low = maxZoom_, high = minZoom_;
    SetMinZoom(low);
    SetMaxZoom(high);
  }
  if (std::fabs(minScale_) > std::fabs(maxScale_)) {
    double low = maxScale_, high = minScale_;
    SetMinScale(low);
    SetMaxScale(high);
  }
}

// Writes all seven common keys, including the ones that still hold their defaults.
void TGIS_ParamsSection::SaveToIni(TGIS_Ini& ini) {
  ini.WriteString("Style", style_);
  ini.WriteBoolean("Visible", visible_);
  ini.WriteFloat("MinZoom", minZoom_);
  ini.WriteFloat("MaxZoom", maxZoom_);
  ini.WriteFloat("MinScale", minScale_);
  ini.WriteFloat("MaxScale", maxScale_);
  ini.WriteString("Legend", legend_);
}

TGIS_ParamsSectionVector::TGIS_ParamsSectionVector() = default;
TGIS_ParamsSectionVector::~TGIS_ParamsSectionVector() = default;

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsSectionVector::CreateNew() const {
  return std::make_unique<TGIS_ParamsSectionVector>();
}

// Empty when there is no compiled query.
std::string TGIS_ParamsSectionVector::GetQuery() const {
  return query_ ? query_->Text() : std::string();
}

void TGIS_ParamsSectionVector::SetQuery(const std::string& text) {
  // With a shared section and a current shape, the text goes to the shape's own section instead.
  if (auto& w = static_cast<TGIS_ParamsSectionVector&>(WritableSection()); &w != this) {
    w.SetQuery(text);
    return;
  }
  // Text equal to the compiled query's leaves everything untouched, without a Change.
  if (query_ && query_->Text() == text) return;
  query_.reset();
  if (text.empty()) return;
  // Compiles the new text, then Change moves serial and stamp.
  query_ = GisCompileSqlQuery(text);
  Change();
}

TGIS_ParamsRender& TGIS_ParamsSectionVector::GetRender() {
  return Make(render_);
}
TGIS_ParamsLine& TGIS_ParamsSectionVector::GetLine() {
  return Make(line_);
}
TGIS_ParamsArea& TGIS_ParamsSectionVector::GetArea() {
  return Make(area_);
}
TGIS_ParamsMarker& TGIS_ParamsSectionVector::GetMarker() {
  return Make(marker_);
}
TGIS_ParamsLabel& TGIS_ParamsSectionVector::GetLabel() {
  return Make(label_);
}
TGIS_ParamsChart& TGIS_ParamsSectionVector::GetChart() {
  return Make(chart_);
}

// Takes ownership, replacing any object held aside before. The caller, GetWritable, passes a copy
// of vector parameters, which is why the cast holds.
TGIS_ParamsVector* TGIS_ParamsSectionVector::HoldAside(std::unique_ptr<TGIS_ParamsAbstract> copy) {
  aside_ = std::move(copy);
  return static_cast<TGIS_ParamsVector*>(aside_.get());
}

void TGIS_ParamsSectionVector::CopyFromSection(const TGIS_ParamsSection& source) {
  if (auto* s = dynamic_cast<const TGIS_ParamsSectionVector*>(&source)) {
    // A per-shape copy (current shape set) keeps no query or render of its own; only a section
    // without a shape takes them over.
    if (!CurrentShape()) {
      SetQuery(s->GetQuery());
      if (s->render_)
        GetRender().CopyFrom(*s->render_);
      else
        GetRender().CopyFrom(TGIS_ParamsRender());
    }
    // Missing features are created and attached to this section. An absent source feature is
    // copied from a default-made one, so stale values are reset rather than kept.
    auto copy = [](auto& mine, const auto& theirs, auto& self) {
      using P = typename std::remove_reference_t<decltype(mine)>::element_type;
      if (!mine) {
        mine = std::make_unique<P>();
        mine->SetSection(&self);
      }
      if (theirs)
        mine->CopyFrom(*theirs);
      else
        mine->CopyFrom(P());
    };
    copy(line_, s->line_, *this);
    copy(area_, s->area_, *this);
    copy(marker_, s->marker_, *this);
    copy(label_, s->label_, *this);
    copy(chart_, s->chart_, *this);
  }
  // The common fields and the root assignment come last, after the features.
  TGIS_ParamsSection::Assign(source);
}

void TGIS_ParamsSectionVector::Assign(const TGIS_ParamsAbstract& source) {
  auto* s = dynamic_cast<const TGIS_ParamsSection*>(&source);
  // A source that is not a section only records the assignment.
  if (!s) {
    TGIS_ParamsSection::Assign(source);
    return;
  }
  TGIS_ParamsSectionVector* target = this;
  // With a current shape, the values go into that shape's own section, reached through the line
  // feature, whose section is this one.
  if (CurrentShape()) target = GetLine().EnsureShapeSection();
  target->CopyFromSection(*s);
}

void TGIS_ParamsSectionVector::LoadFromIni(TGIS_Ini& ini) {
  // Keys read for a shape on a shared section go into the shape's own section.
  if (TGIS_ParamsSection& w = WritableSection(); &w != this) {
    w.LoadFromIni(ini);
    return;
  }
  TGIS_ParamsSection::LoadFromIni(ini);
  // A missing Query key keeps the current query text.
  SetQuery(ini.ReadString("Query", GetQuery()));
  GetRender().LoadFromIni(ini);
  GetLine().LoadFromIni(ini);
  GetArea().LoadFromIni(ini);
  GetMarker().LoadFromIni(ini);
  GetLabel().LoadFromIni(ini);
  GetChart().LoadFromIni(ini);
}

void TGIS_ParamsSectionVector::SaveToIni(TGIS_Ini& ini) {
  TGIS_ParamsSection::SaveToIni(ini);
  ini.WriteString("Query", GetQuery());
  GetRender().SaveToIni(ini);
  GetLine().SaveToIni(ini);
  GetArea().SaveToIni(ini);
  GetMarker().SaveToIni(ini);
  GetLabel().SaveToIni(ini);
  GetChart().SaveToIni(ini);
}

// Unlike CreateCopy, the clone takes over the counters of the section and of each feature, so it
// compares as equal to the original. The query is compiled again from its text, absent features
// stay absent, and no object held aside is copied.
std::unique_ptr<TGIS_ParamsSectionVector> TGIS_ParamsSectionVector::Clone() const {
  auto made = std::make_unique<TGIS_ParamsSectionVector>();
  made->TGIS_ParamsSection::Assign(*this);
  made->TakeCounters(*this);
  if (query_) made->query_ = GisCompileSqlQuery(query_->Text());
  auto copy = [&made](auto& mine, const auto& theirs) {
    if (!theirs) return;
    made->Make(mine).CopyFrom(*theirs);
    mine->TakeCounters(*theirs);
  };
  copy(made->render_, render_);
  copy(made->line_, line_);
  copy(made->area_, area_);
  copy(made->marker_, marker_);
  copy(made->label_, label_);
  copy(made->chart_, chart_);
  return made;
}

// Only sections with no query, nothing held aside, no render expressions and no pictures in any
// feature may go into the pool.
bool TGIS_ParamsSectionVector::Shareable() const {
  auto pictures = [](const auto& p) { return p && p->HasPictures(); };
  return !query_ && !aside_ && !(render_ && render_->HasExpressions()) && !pictures(line_) &&
         !pictures(area_) && !pictures(marker_) && !pictures(label_) && !pictures(chart_);
}

bool TGIS_ParamsSectionVector::SameStyle(const TGIS_ParamsSectionVector& o) const {
  // Two features match when both are absent or both are present and Same.
  auto same = [](const auto& a, const auto& b) { return a ? b && a->Same(*b) : !b; };
  return SameSection(o) && !query_ && !o.query_ && !aside_ && !o.aside_ &&
         same(render_, o.render_) && same(line_, o.line_) && same(area_, o.area_) &&
         same(marker_, o.marker_) && same(label_, o.label_) && same(chart_, o.chart_);
}

std::size_t TGIS_ParamsSectionVector::StyleHash() const {
  // Starts from the section's serial. mix applies an xor and a multiply by the 64-bit FNV prime.
  // An absent feature mixes 0, so a missing feature and a present one still hash differently.
  std::size_t h = std::size_t(Serial());
  auto mix = [&h](std::uint64_t v) { h = (h ^ std::size_t(v)) * 0x100000001B3ull; };
  auto feature = [&mix](const auto& p) {
    if (!p) {
      mix(0);
      return;
    }
    mix(std::uint64_t(p->Serial()));
    mix(p->Color());
    mix(p->OutlineColor());
    mix(std::uint64_t(p->OutlineWidth()));
  };
  feature(line_);
  feature(area_);
  feature(marker_);
  feature(label_);
  feature(chart_);
  // Width and style are packed together: width 3 with style 1 gives 0x301.
  if (line_) mix(std::uint64_t(line_->Width()) << 8 | std::uint64_t(line_->Style()));
  if (label_) mix(std::hash<std::string>()(label_->Value()));
  return h;
}

// The returned hold owns one count; its deleter gives it back.
TGIS_ParamsSectionHold TGIS_ParamsSectionVector::Share() {
  ++holders_;
  return TGIS_ParamsSectionHold(this);
}

TGIS_ParamsSectionPixel::TGIS_ParamsSectionPixel() = default;
TGIS_ParamsSectionPixel::~TGIS_ParamsSectionPixel() = default;

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsSectionPixel::CreateNew() const {
  return std::make_unique<TGIS_ParamsSectionPixel>();
}

TGIS_ParamsPixel& TGIS_ParamsSectionPixel::GetPixel() {
  // The pixel feature is created on first use and attached to this section.
  if (!pixel_) {
    pixel_ = std::make_unique<TGIS_ParamsPixel>();
    pixel_->SetSection(this);
  }
  return *pixel_;
}

void TGIS_ParamsSectionPixel::Assign(const TGIS_ParamsAbstract& source) {
  // An absent source pixel resets this one to default values.
  if (auto* s = dynamic_cast<const TGIS_ParamsSectionPixel*>(&source)) {
    if (s->pixel_)
      GetPixel().Assign(*s->pixel_);
    else
      GetPixel().Assign(TGIS_ParamsPixel());
  }
  TGIS_ParamsSection::Assign(source);
}

void TGIS_ParamsSectionPixel::LoadFromIni(TGIS_Ini& ini) {
  TGIS_ParamsSection::LoadFromIni(ini);
  GetPixel().LoadFromIni(ini);
}

void TGIS_ParamsSectionPixel::SaveToIni(TGIS_Ini& ini) {
  TGIS_ParamsSection::SaveToIni(ini);
  GetPixel().SaveToIni(ini);
}

// --------------------------------------------------------------------- pool

struct TGIS_ParamsSectionPool::TEntries {
  // A multimap, because different styles may share a hash; Intern tests each entry of a bucket
  // with SameStyle.
  std::unordered_multimap<std::size_t, TGIS_ParamsSectionHold> Map;
};

TGIS_ParamsSectionPool::TGIS_ParamsSectionPool() : entries_(std::make_unique<TEntries>()) {}
TGIS_ParamsSectionPool::~TGIS_ParamsSectionPool() = default;

TGIS_ParamsSectionHold TGIS_ParamsSectionPool::Intern(TGIS_ParamsSectionHold section) {
  // A null or unshareable section is returned unchanged and never pooled.
  if (!section || !section->Shareable()) return section;
  const std::size_t hash = section->StyleHash();
  auto [first, last] = entries_->Map.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (it->second->SameStyle(*section)) return it->second->Share();
  // A pooled section serves many shapes, so it is detached from any one shape. The pool keeps the
  // given hold and the caller gets a second one: a section with one holder ends with two.
  section->SetCurrentShape(nullptr);
  TGIS_ParamsSectionHold held = section->Share();
  entries_->Map.emplace(hash, std::move(section));
  return held;
}

// The number of distinct sections the pool holds.
std::size_t TGIS_ParamsSectionPool::Count() const {
  return entries_->Map.size();
}

// --------------------------------------------------------------------- list

TGIS_ParamsList::TGIS_ParamsList(TGIS_ParamsSection** ownerSection) : ownerSection_(ownerSection) {}

TGIS_ParamsList::~TGIS_ParamsList() {
  // The owner's pointer is cleared first, so it never points at a freed section. Sections then go
  // from the back, so the default one at index 0 is freed last.
  if (ownerSection_) *ownerSection_ = nullptr;
  while (!sections_.empty())
    sections_.pop_back(); // last first
}

void TGIS_ParamsList::SetCurrent(int index) {
  SK_ASSERT(!sections_.empty(), "Assertion failure", "GisParams", __LINE__);
  // A negative index is ignored and leaves the current section unchanged.
  if (index < 0) return;
  SK_ASSERT(index < GetCount(), "Assertion failure", "GisParams", __LINE__);
  current_ = index;
  if (ownerSection_) *ownerSection_ = sections_[static_cast<size_t>(index)].get();
}

TGIS_ParamsSection& TGIS_ParamsList::GetItem(int index) {
  SK_ASSERT(!sections_.empty(), "Assertion failure", "GisParams", __LINE__);
  SK_ASSERT(index >= 0 && index < GetCount(), "Assertion failure", "GisParams", __LINE__);
  TGIS_ParamsSection& section = *sections_[static_cast<size_t>(index)];
  // The current shape is cleared, so edits reach this section itself rather than being redirected
  // to a shape's own copy.
  section.SetCurrentShape(nullptr);
  return section;
}

void TGIS_ParamsList::AddDefault(std::unique_ptr<TGIS_ParamsSection> section) {
  // Allowed only on an empty list; the section becomes item 0 and the current one.
  SK_ASSERT(sections_.empty(), "Assertion failure", "GisParams", __LINE__);
  sections_.push_back(std::move(section));
  SetCurrent(0);
}

void TGIS_ParamsList::Clear() {
  // Keeps only item 0, the default section, and makes it current again.
  while (sections_.size() > 1)
    sections_.pop_back();
  if (!sections_.empty()) SetCurrent(0);
}

void TGIS_ParamsList::Add() {
  SK_ASSERT(!sections_.empty(), "Assertion failure", "GisParams", __LINE__);
  // A new section starts as a copy of the default section, not of the current one; the default is
  // detached from any shape first. The copy becomes current.
  TGIS_ParamsSection& first = *sections_[0];
  first.SetCurrentShape(nullptr);
  std::unique_ptr<TGIS_ParamsAbstract> copy = first.CreateCopy();
  sections_.emplace_back(static_cast<TGIS_ParamsSection*>(copy.release()));
  SetCurrent(GetCount() - 1);
}

void TGIS_ParamsList::LoadFromIni(TGIS_Ini& ini) {
  ini.SelectSection(0);
  // Section 0 loads into the default section.
  GetItem(0).LoadFromIni(ini);
  for (int m = 1; ini.SelectSection(m); ++m) {
    // Older extra sections are dropped only when the ini has a section 1; without one they stay.
    // Each extra section starts as a copy of the freshly loaded default, so keys it lacks take the
    // default's values.
    if (m == 1) Clear();
    Add();
    GetItem(m).LoadFromIni(ini);
  }
  ini.SelectSection(0);
}

void TGIS_ParamsList::SaveToIni(TGIS_Ini& ini) {
  // Old sub-sections are erased first, so none from a longer earlier list survive.
  ini.EraseSubSections();
  for (int i = 0; i < GetCount(); ++i) {
    ini.SelectSection(i);
    GetItem(i).SaveToIni(ini);
  }
  ini.SelectSection(0);
}

// Appends the keys of every section, without the default section's header.
void TGIS_ParamsList::SaveToStrings(TStrings& lines) {
  TGIS_Ini ini(nullptr, "");
  SaveToIni(ini);
  SaveIniToLines(ini, lines);
}
