/*
 * Saves and restores a form's window placement, along with optional extra settings, in an INI file
 * or a registry key. TFormPlacement replaces the form's OnShow, OnCloseQuery and OnDestroy
 * handlers and keeps the previous ones to call in turn. Showing the form restores state through
 * LoadState; closing or destroying it saves through SaveState, and the destroy path saves only if
 * nothing was saved yet. Each read or write opens the store and drops it again, unless a load or
 * save already holds it open. TWinMinMaxInfo limits and the prevent-resize mode are applied by a
 * window hook that answers WM_GETMINMAXINFO. TFormStorage adds stored component properties and
 * named TStoredValues to the same section.
 */
#include "formstate/Placement.h"

#include "formstate/FsGuards.h"
#include "formstate/StrUtils.h"
#include "formstate/UxHook.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

// ---- TWinMinMaxInfo ----------------------------------------------------------------

void TWinMinMaxInfo::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TWinMinMaxInfo*>(source)) {
    info_ = other->info_;
    // The owner is told once, after all fields are copied.
    if (owner_ != nullptr) owner_->MinMaxInfoChanged();
    return;
  }
  TPersistent::Assign(source);
}

bool TWinMinMaxInfo::HasLimits() const {
  // A zero field means no limit, so only nonzero values count.
  return MaxPosLeft() || MaxPosTop() || MaxSizeHeight() || MaxSizeWidth() || MaxTrackHeight() ||
         MaxTrackWidth() || MinTrackHeight() || MinTrackWidth();
}

void TWinMinMaxInfo::set(LONG& field, int value) {
  if (field == value) return;
  field = value;
  // Every real change reaches the owner, which updates the max position and the hook.
  if (owner_ != nullptr) owner_->MinMaxInfoChanged();
}

// ---- TFormPlacement: construction and names ---------------------------------------------

TFormPlacement::TFormPlacement(TComponent* owner)
    : TComponent(owner), minMaxInfo_(std::make_unique<TWinMinMaxInfo>(this)) {
  // Only a form owner gets state and position saved by default.
  if (dynamic_cast<TForm*>(owner) != nullptr)
    options_ = TPlacementOptions{TPlacementOption::fpState, TPlacementOption::fpPosition};
  hook_ = new TUxWindowHook(this);
  // Hooked messages reach handleHookedMessage after the form has handled them.
  hook_->AfterMessage = [this](TPersistent*, TMessage& msg, bool&) { handleHookedMessage(msg); };
}

TFormPlacement::~TFormPlacement() {
  // The store is released without a flush.
  dropStore();
  if (hook_ != nullptr) {
    // The callback is cleared before the hook is detached, so no message reaches this object after
    // it is destroyed.
    hook_->AfterMessage = nullptr;
    hook_->SetWinControl(nullptr);
  }
  unhookFormEvents();
}

std::string TFormPlacement::IniFileName() const {
  // At design time the stored value is returned even when empty, so defaults are never saved into
  // the design.
  if (!iniFileName_.empty() || ComponentState().Contains(TComponentStateItem::csDesigning))
    return iniFileName_;
  // With no name set, the default depends on the store type: a registry key or an INI file name.
  return useRegistry_ ? DefaultRegistryKey() : DefaultIniFileName();
}

std::string TFormPlacement::IniSection() const {
  if (!iniSection_.empty() || ComponentState().Contains(TComponentStateItem::csDesigning))
    return iniSection_;
  return DefaultSectionName(Owner());
}

// ---- the store -----------------------------------------------------------------------------

TSettingsStore TFormPlacement::Store() const {
  // The INI store wins when both are open; with neither open the result is empty.
  if (iniStore_) return iniStore_.get();
  if (regStore_) return regStore_.get();
  return {};
}

void TFormPlacement::OpenStore(bool readOnly) {
  // A store already open is kept, so nested calls share it.
  if (iniStore_ || regStore_) return;
  if (!useRegistry_) {
    iniStore_ = std::make_unique<TStoreIniFile>(IniFileName());
    return;
  }
  constexpr HKEY kCurrentConfig = 0x80000005u, kDynData = 0x80000006u;
  static const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, kCurrentConfig,
                               HKEY_CLASSES_ROOT, HKEY_USERS,         kDynData};
  regStore_ = std::make_unique<TRegIniFile>(IniFileName(), readOnly ? KEY_READ : KEY_ALL_ACCESS);
  // registryRoot_ indexes the roots table in the order listed there.
  regStore_->SetRootKey(roots[int(registryRoot_)]);
}

void TFormPlacement::CloseStore() {
  // The pointer is moved out first, so iniStore_ is empty even if Flush throws.
  std::unique_ptr<TStoreIniFile> ini = std::move(iniStore_);
  regStore_.reset();
  if (ini) ini->Flush();
}

void TFormPlacement::dropStore() {
  iniStore_.reset();
  regStore_.reset();
}

void TFormPlacement::EraseSection(const std::string& section) {
  StoreEraseSection(Store(), section);
}

std::string TFormPlacement::ReadIniString(const std::string& section, const std::string& ident,
                                          const std::string& def) {
  // An open store is reused. Otherwise a read-only store is opened for this one read and dropped
  // afterwards, with no flush.
  if (iniStore_ || regStore_) return StoreReadString(Store(), section, ident, def);
  OpenStore(true);
  auto close = ScopeExit([this] { dropStore(); });
  return StoreReadString(Store(), section, ident, def);
}

void TFormPlacement::WriteIniString(const std::string& section, const std::string& ident,
                                    const std::string& value) {
  if (iniStore_ || regStore_) {
    StoreWriteString(Store(), section, ident, value);
    return;
  }
  // A store opened here is flushed by CloseStore; if the write throws, the scope guard only drops
  // it.
  OpenStore(false);
  auto close = ScopeExit([this] { dropStore(); });
  StoreWriteString(Store(), section, ident, value);
  CloseStore();
}

std::string TFormPlacement::ReadSectionString(const std::string& ident, const std::string& def) {
  return ReadIniString(IniSection(), ident, def);
}

void TFormPlacement::WriteSectionString(const std::string& ident, const std::string& value) {
  WriteIniString(IniSection(), ident, value);
}

int TFormPlacement::ReadSectionInteger(const std::string& ident, int def) {
  if (iniStore_ || regStore_) return StoreReadInteger(Store(), IniSection(), ident, def);
  OpenStore(true);
  auto close = ScopeExit([this] { dropStore(); });
  return StoreReadInteger(Store(), IniSection(), ident, def);
}

void TFormPlacement::WriteSectionInteger(const std::string& ident, int value) {
  if (iniStore_ || regStore_) {
    StoreWriteInteger(Store(), IniSection(), ident, value);
    return;
  }
  OpenStore(false);
  auto close = ScopeExit([this] { dropStore(); });
  StoreWriteInteger(Store(), IniSection(), ident, value);
  CloseStore();
}

// ---- restore and save ------------------------------------------------------------------------

void TFormPlacement::LoadState() {
  saved_ = false;
  OpenStore(true);
  {
    auto close = ScopeExit([this] { dropStore(); });
    // A missing FormVersion reads as 0, so saved data is used only when its version is at least
    // version_, e.g. version_ 2 against a stored 1 skips loading.
    if (StoreReadInteger(Store(), IniSection(), "FormVersion", 0) >= version_) {
      LoadWindowState();
      restored_ = true;
      if (OnRestorePlacement) OnRestorePlacement(this);
      if (options_.Contains(TPlacementOption::fpActiveControl) && Form() != nullptr) {
        const std::string name = StoreReadString(Store(), IniSection(), "ActiveControl", "");
        auto* control = dynamic_cast<TWinControl*>(Form()->FindComponent(name));
        if (control != nullptr && control->CanFocus()) Form()->SetActiveControl(control);
      }
    }
    // restored_ is set even when loading was skipped, so a later SaveState still writes.
    restored_ = true;
  }
  // Runs after the store is dropped and applies to the form as it now stands.
  adjustMaxPosition();
}

void TFormPlacement::LoadWindowState() {
  if (TForm* form = Form())
    ReadWindowPlacement(form, Store(), IniSection(), options_.Contains(TPlacementOption::fpState),
                        options_.Contains(TPlacementOption::fpPosition));
}

void TFormPlacement::SaveState() {
  // An active placement that was never restored does not save, so saved values are not overwritten
  // before they were read.
  if (!restored_ && active_) return;
  OpenStore(false);
  auto close = ScopeExit([this] {
    // A save that failed on the way still writes what it collected.
    CloseStore();
  });
  // The version is written first, so LoadState can trust it for what follows.
  StoreWriteInteger(Store(), IniSection(), "FormVersion", version_);
  SaveWindowState();
  if (OnSavePlacement) OnSavePlacement(this);
  // What a damaged file held beside the values written (lines without a
  // value, a second header, repeated keys) is not written back.
  if (iniStore_) iniStore_->TidySection(IniSection());
  saved_ = true;
  // On success the guard is dismissed and CloseStore runs directly, so a throw from it is not
  // repeated by the guard.
  close.Dismiss();
  CloseStore();
}

void TFormPlacement::SaveWindowState() {
  TForm* form = Form();
  if (form == nullptr) return;
  if (options_.Contains(TPlacementOption::fpState) ||
      options_.Contains(TPlacementOption::fpPosition)) {
    WriteWindowPlacement(form, Store(), IniSection());
    // "Visible" is "1" only when saving during destruction.
    StoreWriteString(Store(), IniSection(), "Visible", destroying_ ? "1" : "0");
  }
  if (options_.Contains(TPlacementOption::fpActiveControl) && form->ActiveControl() != nullptr)
    StoreWriteString(Store(), IniSection(), "ActiveControl", form->ActiveControl()->Name());
}

// ---- form events ---------------------------------------------------------------------------

void TFormPlacement::Loaded() {
  // Read before the base Loaded runs, so it reports the streaming state.
  const bool streamedIn = IsLoading();
  TComponent::Loaded();
  if (Form() == nullptr || ComponentState().Contains(TComponentStateItem::csDesigning)) return;
  if (streamedIn) hookFormEvents();
  updateHook();
}

void TFormPlacement::hookFormEvents() {
  TForm* form = Form();
  // eventsHooked_ stops a second hook from replacing the saved handlers with this object's own.
  if (form == nullptr || eventsHooked_) return;
  savedShow_ = form->OnShow;
  savedCloseQuery_ = form->OnCloseQuery;
  savedDestroy_ = form->OnDestroy;
  form->OnShow = [this](TPersistent* s) { formShow(s); };
  form->OnCloseQuery = [this](TPersistent* s, bool& canClose) { formCloseQuery(s, canClose); };
  form->OnDestroy = [this](TPersistent* s) { formDestroy(s); };
  eventsHooked_ = true;
  // The form's maximize button state is recorded before applyPreventResize can remove it.
  defaultMaximize_ = FormHasMaximizeButton(form);
  if (preventResize_) applyPreventResize();
}

void TFormPlacement::unhookFormEvents() {
  TForm* form = Form();
  if (!eventsHooked_ || form == nullptr) return;
  eventsHooked_ = false;
  // A form being freed has let go of its members already.
  if (form->IsDestroying()) return;
  form->OnShow = savedShow_;
  form->OnCloseQuery = savedCloseQuery_;
  form->OnDestroy = savedDestroy_;
}

void TFormPlacement::formShow(TPersistent* sender) {
  if (active_) {
    try {
      LoadState();
    } catch (...) {
      // A failing restore is reported and the form still shows.
      Application()->HandleException(this);
    }
  }
  // Limits are applied only while the hook is attached to a window.
  if (hook_->WinControl() != nullptr) ApplyMinMaxInfo(Form());
  if (savedShow_) savedShow_(sender);
}

void TFormPlacement::formCloseQuery(TPersistent* sender, bool& canClose) {
  // The earlier handler runs first and may veto; a vetoed close saves nothing.
  if (savedCloseQuery_) savedCloseQuery_(sender, canClose);
  if (!canClose || !active_ || Form() == nullptr || !Form()->HandleAllocated()) return;
  try {
    SaveState();
  } catch (...) {
    Application()->HandleException(this);
  }
}

void TFormPlacement::formDestroy(TPersistent* sender) {
  if (active_ && !saved_) {
    // destroying_ stays true only for this save and is restored afterwards.
    TFlagGuard destroying(destroying_, true);
    try {
      SaveState();
    } catch (...) {
      Application()->HandleException(this);
    }
  }
  if (savedDestroy_) savedDestroy_(sender);
}

void TFormPlacement::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // A removed hook is forgotten, so updateHook and the destructor skip it.
  if (operation == TOperation::opRemove && component == hook_) hook_ = nullptr;
}

// ---- limits and resizing ---------------------------------------------------------------------

void TFormPlacement::MinMaxInfoChanged() {
  adjustMaxPosition();
  // While loading, the hook update waits for Loaded.
  if (!IsLoading()) updateHook();
}

void TFormPlacement::updateHook() {
  TForm* form = Form();
  if (hook_ == nullptr || form == nullptr ||
      ComponentState().Contains(TComponentStateItem::csDesigning))
    return;
  const bool wanted = minMaxInfo_->HasLimits() || preventResize_;
  // The hook is attached only when there are limits or resizing is prevented.
  hook_->SetWinControl(wanted ? form : nullptr);
  if (!form->IsDestroying() && form->HandleAllocated()) ApplyMinMaxInfo(form);
}

void TFormPlacement::adjustMaxPosition() {
  TForm* form = Form();
  // With limits or prevent-resize set, the hook provides the max position, so this step is
  // skipped.
  if (form == nullptr || !form->HandleAllocated() || IsLoading() || preventResize_ ||
      minMaxInfo_->HasLimits())
    return;
  WINDOWPLACEMENT p;
  GetWindowPlacement(form->Handle(), &p);
  // A hidden form is written back as SW_HIDE, so setting the placement does not show it.
  if (!form->Visible()) p.showCmd = SW_HIDE;
  switch (form->BorderStyle()) {
  case TBorderStyle::bsSingle:
  case TBorderStyle::bsToolWindow:
    // The maximized position is the negated border size for the style, e.g. a border metric of 1
    // gives (-1, -1); other styles use (0, 0).
    p.ptMaxPosition = {-GetSystemMetrics(SM_CXBORDER), -GetSystemMetrics(SM_CYBORDER)};
    break;
  case TBorderStyle::bsSizeable:
  case TBorderStyle::bsSizeToolWin:
    p.ptMaxPosition = {-GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME)};
    break;
  case TBorderStyle::bsDialog:
    p.ptMaxPosition = {-GetSystemMetrics(SM_CXDLGFRAME), -GetSystemMetrics(SM_CYDLGFRAME)};
    break;
  default:
    p.ptMaxPosition = {0, 0};
    break;
  }
  SetWindowPlacement(form->Handle(), &p);
}

void TFormPlacement::SetPreventResize(bool value) {
  // Without a form the value is not stored at all.
  if (Form() == nullptr || value == preventResize_) return;
  preventResize_ = value;
  adjustMaxPosition();
  applyPreventResize();
}

void TFormPlacement::applyPreventResize() {
  TForm* form = Form();
  if (form == nullptr || ComponentState().Contains(TComponentStateItem::csDesigning)) return;
  if (preventResize_) defaultMaximize_ = FormHasMaximizeButton(form);
  {
    TFlagGuard inactive(active_, false);
    // The maximize button goes when resizing is prevented, when the form had none, or for dialog
    // borders.
    const bool removeMax =
        preventResize_ || !defaultMaximize_ || form->BorderStyle() == TBorderStyle::bsDialog;
    SetFormMaximizeButton(form, !removeMax);
  }
  if (!IsLoading()) updateHook();
}

void TFormPlacement::handleHookedMessage(TMessage& msg) {
  TForm* form = Form();
  if (preventResize_ && form != nullptr) {
    switch (msg.Msg) {
    case WM_GETMINMAXINFO:
      if (form->HandleAllocated() && form->Visible()) {
        auto* info = reinterpret_cast<MINMAXINFO*>(msg.LParam);
        // Equal min and max track sizes keep the window at its current size; a hidden form or one
        // without a handle is not answered.
        info->ptMinTrackSize = {form->Width(), form->Height()};
        info->ptMaxTrackSize = {form->Width(), form->Height()};
        msg.Result = 1;
      }
      break;
    case WM_NCHITTEST:
      // Hit-test results from 10 through 17 are turned into 0.
      if (msg.Result >= 10 && msg.Result <= 17) msg.Result = 0;
      break;
    case WM_INITMENUPOPUP:
      // The system menu's Size and Maximize entries: there is no system menu
      // on this platform, the message is only answered.
      if (msg.LParamHi() != 0) msg.Result = 1;
      break;
    default:
      break;
    }
    return;
  }
  if (msg.Msg != WM_GETMINMAXINFO) return;
  auto* info = reinterpret_cast<MINMAXINFO*>(msg.LParam);
  const TWinMinMaxInfo& limits = *minMaxInfo_;
  if (limits.HasLimits()) {
    // Only nonzero limits replace the values the system offered, e.g. MinTrackWidth 300 with all
    // else 0 changes only the minimum width.
    auto take = [](LONG& field, int value) {
      if (value != 0) field = value;
    };
    take(info->ptMinTrackSize.x, limits.MinTrackWidth());
    take(info->ptMinTrackSize.y, limits.MinTrackHeight());
    take(info->ptMaxTrackSize.x, limits.MaxTrackWidth());
    take(info->ptMaxTrackSize.y, limits.MaxTrackHeight());
    take(info->ptMaxSize.x, limits.MaxSizeWidth());
    take(info->ptMaxSize.y, limits.MaxSizeHeight());
    take(info->ptMaxPosition.x, limits.MaxPosLeft());
    take(info->ptMaxPosition.y, limits.MaxPosTop());
  } else {
    info->ptMaxPosition = {0, 0};
  }
  msg.Result = 1;
}

// ---- stored values ------------------------------------------------------------------------

void TStoredValue::SetName(const std::string& value) {
  // Clearing the name, or changing only its case, skips the duplicate check and Changed, e.g.
  // "Width" to "WIDTH".
  if (value.empty() || AnsiSameText(value, name_)) {
    name_ = value;
    return;
  }
  if (auto* values = dynamic_cast<TStoredValues*>(Collection());
      values != nullptr && values->FindValueIndex(value) >= 0)
    throw EStringListError("String list does not allow duplicates");
  name_ = value;
  Changed(false);
}

std::string TStoredValue::DisplayName() const {
  return name_.empty() ? TCollectionItem::DisplayName() : name_;
}

void TStoredValue::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TStoredValue*>(source)) {
    // An empty source value becomes a fresh Variant; a duplicate name throws from SetName before
    // keyString_ is copied.
    value_ = other->value_.IsEmpty() ? Variant() : other->value_;
    SetName(other->name_);
    keyString_ = other->keyString_;
    return;
  }
  TCollectionItem::Assign(source);
}

TFormStorage* TStoredValue::storage() const {
  auto* values = dynamic_cast<TStoredValues*>(Collection());
  return values != nullptr ? values->Storage() : nullptr;
}

void TStoredValue::SaveValue() {
  TFormStorage* fs = storage();
  if (fs == nullptr) return;
  Variant v = value_;
  // OnSave edits a copy, so value_ itself is not changed by saving.
  if (OnSave) OnSave(this, v);
  std::string text = VarToStr(v);
  if (!keyString_.empty()) text = StrXorHexEncode(keyString_, text);
  fs->WriteSectionString(name_, text);
}

void TStoredValue::RestoreValue() {
  TFormStorage* fs = storage();
  if (fs == nullptr) return;
  std::string current = value_.IsNull() ? std::string() : VarToStr(value_);
  // The current value is encoded as the default, so a missing key decodes back to the current
  // value.
  if (!keyString_.empty()) current = StrXorHexEncode(keyString_, current);
  std::string text = fs->ReadSectionString(name_, current);
  if (!keyString_.empty()) text = StrXorHexDecode(keyString_, text);
  Variant v(text);
  if (OnRestore) OnRestore(this, v);
  value_ = v;
}

TStoredValues::TStoredValues(TFormStorage* storage)
    : TOwnedCollection(storage, [](TCollection* c) { return new TStoredValue(c); }),
      storage_(storage) {}

int TStoredValues::FindValueIndex(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), name)) return i;
  return -1;
}

void TStoredValues::SaveValues() {
  for (int i = 0; i < Count(); ++i)
    Items(i)->SaveValue();
}

void TStoredValues::RestoreValues() {
  for (int i = 0; i < Count(); ++i)
    Items(i)->RestoreValue();
}

// ---- TFormStorage ------------------------------------------------------------------------

TFormStorage::TFormStorage(TComponent* owner)
    : TFormPlacement(owner), storedValues_(std::make_unique<TStoredValues>(this)) {}

TFormStorage::~TFormStorage() {
  storedValues_.reset();
  storedProps_.Clear();
}

void TFormStorage::SetStoredProps(const TStrings& lines) {
  storedProps_.Assign(lines);
  // Each listed component reports its removal, and Notification then drops its entries.
  watchStoredComponents();
}

void TFormStorage::watchStoredComponents() {
  for (int i = 0; i < storedProps_.Count(); ++i)
    if (auto* c = static_cast<TComponent*>(storedProps_.GetObject(i))) c->FreeNotification(this);
}

void TFormStorage::Loaded() {
  TFormPlacement::Loaded();
  if (ComponentState().Contains(TComponentStateItem::csDesigning)) return;
  SyncStoredProps(Owner(), storedProps_, true);
  watchStoredComponents();
}

void TFormStorage::Notification(TComponent* component, TOperation operation) {
  TFormPlacement::Notification(component, operation);
  if (operation != TOperation::opRemove || IsDestroying()) return;
  // The loop runs backwards, so Delete does not shift entries still to be checked; nothing is
  // pruned while this storage is itself being destroyed.
  for (int i = storedProps_.Count() - 1; i >= 0; --i)
    if (storedProps_.GetObject(i) == component) storedProps_.Delete(i);
}

void TFormStorage::SaveWindowState() {
  // Properties and values go into the store SaveState opened, because WriteIniString reuses an
  // open store.
  TFormPlacement::SaveWindowState();
  SaveStoredProps();
  storedValues_->SaveValues();
}

void TFormStorage::LoadWindowState() {
  TFormPlacement::LoadWindowState();
  // restored_ is set before properties and values are read.
  restored_ = true;
  LoadStoredProps();
  storedValues_->RestoreValues();
}

void TFormStorage::SaveStoredProps() {
  TPropsStorage storage;
  storage.Section = IniSection();
  storage.OnWriteString = [this](const std::string& s, const std::string& k, const std::string& v) {
    // Writes and section erases go through this placement's store and section.
    WriteIniString(s, k, v);
  };
  storage.OnEraseSection = [this](const std::string& s) { EraseSection(s); };
  storage.StoreProperties(Owner(), storedProps_);
}

void TFormStorage::LoadStoredProps() {
  try {
    TPropsStorage storage;
    storage.Section = IniSection();
    storage.OnReadString = [this](const std::string& s, const std::string& k,
                                  const std::string& d) { return ReadIniString(s, k, d); };
    storage.LoadProperties(Owner(), storedProps_);
  } catch (...) {
    // A failing restore of stored properties leaves the rest of the restore.
  }
}
