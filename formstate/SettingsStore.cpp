/*
 * Gives settings a store-neutral layer over an ini file or a registry object. It also supplies
 * default section, file and key names and saves and restores a form's window placement.
 * TStoreIniFile keeps its contents in memory, marks itself changed on each write or erase, and
 * writes the whole file atomically on Flush. The Store* functions take a variant holding either
 * store pointer and forward to whichever is set and non-null. The screen-key and placement
 * functions build on them, writing positions under a key for the current screen size and under a
 * plain key.
 */
#include "formstate/SettingsStore.h"

#include "formstate/FsGuards.h"
#include "formstate/StrUtils.h"
#include "platform/forms/Forms.h"
#include "platform/forms/WindowPlacement.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <utility>
#include <vector>

// When set, it supplies DefaultIniFileName instead of the executable's name.
std::function<std::string()> DefaultIniNameProvider;
// Inserted below Software in DefaultRegistryKey when not empty.
std::string RegistryCompanyKey;
// When true and the application title is not empty, the title replaces the executable's name in
// DefaultRegistryKey.
bool RegistryUseAppTitle = false;

// ---- the ini store ----------------------------------------------------------------

namespace {

// Strips one pair of matching outer quotes: "\"a b\"" and "'a b'" both give a b; a lone quote or
// mismatched quotes stay.
std::string dequote(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Each CR or LF becomes a blank, since an ini line holds no line break: "a\r\nb" gives "a  b".
std::string withoutLineBreaks(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  return value;
}

} // namespace

// An empty name leaves the in-memory file unnamed; Flush then writes to DefaultIniFileName().
TStoreIniFile::TStoreIniFile(const std::string& fileName)
    : fileName_(fileName), ini_(fileName.empty() ? std::string() : ExpandFileName(fileName)) {}

std::string TStoreIniFile::ReadString(const std::string& section, const std::string& ident,
                                      const std::string& defaultValue) {
  // A missing key returns the default as given, without dequoting.
  if (!ini_.ValueExists(section, ident)) return defaultValue;
  return dequote(ini_.ReadString(section, ident, defaultValue));
}

int TStoreIniFile::ReadInteger(const std::string& section, const std::string& ident,
                               int defaultValue) {
  // Missing or non-numeric text gives the default.
  return StrToIntDef(ReadString(section, ident, ""), defaultValue);
}

void TStoreIniFile::WriteString(const std::string& section, const std::string& ident,
                                const std::string& value) {
  ini_.WriteString(section, ident, withoutLineBreaks(value));
  // Each write marks the file for Flush, even when the value is unchanged.
  changed_ = true;
}

void TStoreIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

void TStoreIniFile::EraseSection(const std::string& section) {
  // When the direct check fails, the section list is searched before giving up; a section found in
  // neither is not erased and does not mark the file changed.
  if (!ini_.SectionExists(section)) {
    TStringList sections;
    ini_.ReadSections(sections);
    if (sections.IndexOf(section) < 0) return;
  }
  ini_.EraseSection(section);
  changed_ = true;
}

// Keeps the first spelling of each key, compared ignoring case, in order of first appearance, then
// rewrites the section with one line per key; the file is marked changed even when nothing was
// duplicated.
void TStoreIniFile::TidySection(const std::string& section) {
  if (!ini_.SectionExists(section)) return;
  TStringList keys;
  ini_.ReadSection(section, keys);
  std::vector<std::pair<std::string, std::string>> values;
  for (int i = 0; i < keys.Count(); ++i) {
    const std::string key = keys.Get(i);
    const bool seen = std::any_of(values.begin(), values.end(),
                                  [&](const auto& v) { return AnsiSameText(v.first, key); });
    if (!seen) values.emplace_back(key, ini_.ReadString(section, key, ""));
  }
  ini_.EraseSection(section);
  for (const auto& [key, value] : values)
    ini_.WriteString(section, key, value);
  changed_ = true;
}

void TStoreIniFile::Flush() {
  // Nothing is written until a write or erase has marked the file changed.
  if (!changed_) return;
  TStringList lines;
  ini_.GetStrings(lines);
  std::string text;
  for (int i = 0; i < lines.Count(); ++i)
    text += lines.Get(i) + "\r\n";
  // changed_ is cleared only after the write returns, so a throwing write leaves it set for the
  // next Flush.
  WriteFileAtomically(fileName_.empty() ? DefaultIniFileName() : fileName_, text);
  changed_ = false;
}

// ---- default names ----------------------------------------------------------------

std::string DefaultSectionName(const TComponent* component) {
  // A form gives its class name; a control named Panel1 on a form of class TMainForm gives
  // "TMainFormPanel1"; a non-control owned by that form gives "TMainForm.Timer1"; anything else
  // gives its own name.
  if (component == nullptr) return {};
  if (dynamic_cast<const TForm*>(component) != nullptr) return component->ClassName();
  if (auto* control = dynamic_cast<const TControl*>(component)) {
    if (TForm* form = GetParentForm(const_cast<TControl*>(control)))
      return form->ClassName() + control->Name();
    // A control with a parent but no parent form is named after that parent.
    if (control->Parent() != nullptr) return control->Parent()->Name() + control->Name();
  }
  if (dynamic_cast<const TForm*>(component->Owner()) != nullptr)
    return Format("%s.%s", {component->Owner()->ClassName(), component->Name()});
  return component->Name();
}

std::string DefaultIniFileName() {
  if (DefaultIniNameProvider) return DefaultIniNameProvider();
  // The executable's file name without its directory, with extension .INI: tool.exe gives
  // tool.INI.
  return ChangeFileExt(ExtractFileName(ExeName()), ".INI");
}

std::string DefaultRegistryKey() {
  // Builds "Software\", then the company key when set, then the title or the executable's name
  // without extension, for example "Software\tool".
  std::string key = "Software\\";
  if (!RegistryCompanyKey.empty()) key += RegistryCompanyKey + "\\";
  const std::string title = Application()->Title();
  if (RegistryUseAppTitle && !title.empty()) return key + title;
  return key + ChangeFileExt(ExtractFileName(ExeName()), "");
}

// ---- store-neutral access -----------------------------------------------------------

std::string StoreReadString(TSettingsStore store, const std::string& section,
                            const std::string& ident, const std::string& defaultValue) {
  // A variant holding a null pointer of either kind reads as the default, and writes or erases
  // through it do nothing.
  if (auto* ini = std::get_if<TStoreIniFile*>(&store); ini && *ini)
    return (*ini)->ReadString(section, ident, defaultValue);
  if (auto* reg = std::get_if<TRegIniFile*>(&store); reg && *reg)
    return (*reg)->ReadString(section, ident, defaultValue);
  return defaultValue;
}

int StoreReadInteger(TSettingsStore store, const std::string& section, const std::string& ident,
                     int defaultValue) {
  if (auto* ini = std::get_if<TStoreIniFile*>(&store); ini && *ini)
    return (*ini)->ReadInteger(section, ident, defaultValue);
  if (auto* reg = std::get_if<TRegIniFile*>(&store); reg && *reg)
    return (*reg)->ReadInteger(section, ident, defaultValue);
  return defaultValue;
}

void StoreWriteString(TSettingsStore store, const std::string& section, const std::string& ident,
                      const std::string& value) {
  if (auto* ini = std::get_if<TStoreIniFile*>(&store); ini && *ini) {
    // A value already in matching quotes, or a lone quote, is wrapped in one more pair so that
    // dequote returns it as written: 'x' is stored as "'x'". Registry values are stored as given.
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    const bool lone = value.size() == 1 && (value[0] == '"' || value[0] == '\'');
    (*ini)->WriteString(section, ident, quoted || lone ? "\"" + value + "\"" : value);
  } else if (auto* reg = std::get_if<TRegIniFile*>(&store); reg && *reg) {
    (*reg)->WriteString(section, ident, value);
  }
}

void StoreWriteInteger(TSettingsStore store, const std::string& section, const std::string& ident,
                       int value) {
  if (auto* ini = std::get_if<TStoreIniFile*>(&store); ini && *ini)
    (*ini)->WriteInteger(section, ident, value);
  else if (auto* reg = std::get_if<TRegIniFile*>(&store); reg && *reg)
    (*reg)->WriteInteger(section, ident, value);
}

void StoreEraseSection(TSettingsStore store, const std::string& section) {
  if (auto* ini = std::get_if<TStoreIniFile*>(&store); ini && *ini)
    (*ini)->EraseSection(section);
  else if (auto* reg = std::get_if<TRegIniFile*>(&store); reg && *reg)
    (*reg)->EraseSection(section);
}

// ---- screen keys ------------------------------------------------------------------

std::string ScreenSizeSuffix() {
  // For example "(1920x1080)" on a 1920 by 1080 screen.
  return Format("(%dx%d)", {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

std::string ReadScreenKey(TSettingsStore store, const std::string& section,
                          const std::string& ident) {
  // The key for the current screen size wins; the plain key, holding whatever was saved last at
  // any size, is the fallback.
  std::string value = StoreReadString(store, section, ident + ScreenSizeSuffix(), "");
  if (value.empty()) value = StoreReadString(store, section, ident, "");
  return value;
}

void WriteScreenKey(TSettingsStore store, const std::string& section, const std::string& ident,
                    const std::string& value) {
  StoreWriteString(store, section, ident + ScreenSizeSuffix(), value);
  StoreWriteString(store, section, ident, value);
}

// ---- placement keys ----------------------------------------------------------------

void WriteWindowPlacement(TForm* form, TSettingsStore store, const std::string& section) {
  WINDOWPLACEMENT p;
  GetWindowPlacement(form->Handle(), &p);
  // While the application is minimised, the main form is stored as minimised.
  if (form == Application()->MainForm() && IsIconic(Application()->Handle()))
    p.showCmd = SW_SHOWMINIMIZED;
  // A minimised MDI child gets WPF_SETMINPOSITION, so the minimised position written below is used
  // when the placement is set again.
  if (form->FormStyle() == TFormStyle::fsMDIChild &&
      form->WindowState() == TWindowState::wsMinimized)
    p.flags |= WPF_SETMINPOSITION;
  StoreWriteInteger(store, section, "Flags", int(p.flags));
  StoreWriteInteger(store, section, "ShowCmd", int(p.showCmd));
  // The resolution is stored so that readPositionKeys can refuse positions saved at another one.
  StoreWriteInteger(store, section, "PixelsPerInch", Screen()->PixelsPerInch());
  WriteScreenKey(store, section, "MinMaxPos",
                 Format("%d,%d,%d,%d", {p.ptMinPosition.x, p.ptMinPosition.y, p.ptMaxPosition.x,
                                        p.ptMaxPosition.y}));
  const TRect& r = p.rcNormalPosition;
  WriteScreenKey(store, section, "NormPos",
                 Format("%d,%d,%d,%d", {r.Left, r.Top, r.Right, r.Bottom}));
}

namespace {

const TCharSet kPositionDelimiters{' ', ','};

int wordAsInteger(const std::string& text, int n, int defaultValue) {
  return StrToIntDef(StrWordAt(n, text, kPositionDelimiters), defaultValue);
}

bool isMainOrNoMain(TForm* form) {
  return Application()->MainForm() == nullptr || Application()->MainForm() == form;
}

// Reads the position keys into `p`; true when either key gave text and the
// screen's resolution in pixels per inch is the stored one.
bool readPositionKeys(TForm* form, TSettingsStore store, const std::string& section,
                      WINDOWPLACEMENT& p) {
  // The current flags are the default for a missing key.
  p.flags = UINT(StoreReadInteger(store, section, "Flags", int(p.flags)));
  const std::string minMax = ReadScreenKey(store, section, "MinMaxPos");
  if (!minMax.empty()) {
    // Missing words give 0 here, while missing NormPos words give the form's current edges.
    p.ptMinPosition = {wordAsInteger(minMax, 1, 0), wordAsInteger(minMax, 2, 0)};
    p.ptMaxPosition = {wordAsInteger(minMax, 3, 0), wordAsInteger(minMax, 4, 0)};
  }
  const std::string norm = ReadScreenKey(store, section, "NormPos");
  if (!norm.empty()) {
    p.rcNormalPosition = {wordAsInteger(norm, 1, form->Left()), wordAsInteger(norm, 2, form->Top()),
                          wordAsInteger(norm, 3, form->Left() + form->Width()),
                          wordAsInteger(norm, 4, form->Top() + form->Height())};
  }
  const int ppi = Screen()->PixelsPerInch();
  // Positions count only when saved at the current pixels per inch; a missing PixelsPerInch key
  // counts as the current one.
  return (!minMax.empty() || !norm.empty()) &&
         StoreReadInteger(store, section, "PixelsPerInch", ppi) == ppi;
}

void applyPosition(TForm* form, WINDOWPLACEMENT& p) {
  TRect& r = p.rcNormalPosition;
  // Forms that cannot be resized keep their size; only the stored top-left corner is used.
  if (form->BorderStyle() != TBorderStyle::bsSizeable &&
      form->BorderStyle() != TBorderStyle::bsSizeToolWin) {
    r.Right = r.Left + form->Width();
    r.Bottom = r.Top + form->Height();
  }
  // An empty or inverted rectangle is not applied.
  if (r.Right <= r.Left) return;
  const bool designing = form->ComponentState().Contains(TComponentStateItem::csDesigning);
  // A centring position would move the form again, so outside design time it is switched to
  // poDesigned.
  if ((form->Position() == TPosition::poScreenCenter ||
       form->Position() == TPosition::poDesktopCenter) &&
      !designing)
    form->SetPosition(TPosition::poDesigned);
  SetWindowPlacement(form->Handle(), &p);
}

TWindowState defaultState(TForm* form) {
  // With no stored ShowCmd, the main form, or any form when there is none, opens maximised if it
  // is an MDI parent or a normal form with default position.
  const bool wantsMax =
      form->FormStyle() == TFormStyle::fsMDIForm ||
      (form->FormStyle() == TFormStyle::fsNormal && form->Position() == TPosition::poDefault);
  return isMainOrNoMain(form) && wantsMax ? TWindowState::wsMaximized : TWindowState::wsNormal;
}

TWindowState stateFromShowCmd(int showCmd, TWindowState fallback) {
  // Values not listed, including the 0 read for a missing key, give the fallback.
  switch (showCmd) {
  case 1:
  case 5:
  case 9:
    return TWindowState::wsNormal;
  case 2:
  case 6:
  case 7:
    return TWindowState::wsMinimized;
  case 3:
    return TWindowState::wsMaximized;
  default:
    return fallback;
  }
}

} // namespace

void ReadWindowPlacement(TForm* form, TSettingsStore store, const std::string& section,
                         bool loadState, bool loadPosition) {
  // Nothing is read when neither part is asked for, and the form is not updated.
  if (!loadState && !loadPosition) return;
  WINDOWPLACEMENT p;
  GetWindowPlacement(form->Handle(), &p);
  // A hidden form keeps SW_HIDE so that SetWindowPlacement does not show it.
  if (!form->Visible()) p.showCmd = SW_HIDE;
  if (loadPosition && readPositionKeys(form, store, section, p)) applyPosition(form, p);
  if (loadState) {
    const TWindowState state =
        stateFromShowCmd(StoreReadInteger(store, section, "ShowCmd", 0), defaultState(form));
    // A minimised main form is minimised through the application, and the function returns before
    // form->Update().
    if (state == TWindowState::wsMinimized && isMainOrNoMain(form)) {
      // Shown normal first; the posted command minimises it (also when it
      // shows only later).
      InstallApplicationMinimize();
      PostMessage(Application()->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
      return;
    }
    // MDI parent and child forms keep their window state.
    if (form->FormStyle() != TFormStyle::fsMDIChild && form->FormStyle() != TFormStyle::fsMDIForm)
      form->SetWindowState(state);
  }
  form->Update();
}
