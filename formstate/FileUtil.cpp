/*
 * Copies, moves, renames and deletes files and folders, and drives two kinds of progress control
 * through their published properties. FileCopyChunked copies through a replacing file in 8192-byte
 * chunks and updates the progress control as it goes. With the dialog flag it hands the work to
 * ShellCopyOrMove instead. ShellCopyOrMove configures a TUxFileOperator, whose Run splits the ';'
 * or '|' separated name lists and handles one source at a time in runOne; runOne falls back to
 * FileCopy when a rename is not possible. TProgressList maps a control class to its max, min and
 * position property names, and the SetProgress functions look these names up.
 */
#include "formstate/FileUtil.h"

#include "formstate/FsGuards.h"
#include "formstate/VisUtils.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Properties.h"
#include "platform/forms/Shell.h"
#include "platform/forms/Trash.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

#include <cerrno>

// ---- folders and paths ---------------------------------------------------------------

bool FolderExists(const std::string& path) {
  // An empty path is false without asking the file system.
  return !path.empty() && DirectoryExists(ToSlashes(path));
}

std::string AppendPathSeparator(const std::string& path) {
  if (path.empty()) return path;
  const std::string p = ToSlashes(path);
  // Exactly one trailing slash is ensured, e.g. "a\\b" gives "a/b/" and "a/b/" stays as it is; an
  // empty path stays empty.
  return p.back() == '/' ? p : p + "/";
}

std::string DropPathSeparator(const std::string& path) {
  const std::string p = ToSlashes(path);
  // A lone "/" is kept, so the root never becomes an empty string.
  if (p.size() > 1 && p.back() == '/') return p.substr(0, p.size() - 1);
  return p;
}

// Creates missing parents first by recursing on the parent path, e.g. for "/x/y/z" with only "/x"
// present it creates "/x/y" and then "/x/y/z".
void CreateFolderPath(const std::string& path) {
  if (path.empty()) return;
  std::string p = ToSlashes(path);
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/" || FolderExists(p)) return;
  const std::string parent = ExtractFilePath(p);
  // The recursion stops when the parent equals the path or is empty, so a path with no parent part
  // cannot recurse forever.
  if (parent != p && !parent.empty()) CreateFolderPath(parent);
  CreateDir(p);
}

bool HasFileAttributes(const std::string& path, int mask) {
  TSearchRec rec;
  const std::string p = DropPathSeparator(ExpandFileName(ToSlashes(path)));
  // The root is treated as a folder: it matches only masks that ask for nothing but faDirectory.
  if (p == "/") return (mask & ~faDirectory) == 0;
  int attr = -1;
  if (FindFirst(p, faAnyFile, rec) == 0) attr = rec.Attr;
  FindClose(rec);
  // Every bit of mask must be set; a path that is not found leaves attr at -1 and gives false.
  return attr >= 0 && (attr & mask) == mask;
}

// ---- copying -------------------------------------------------------------------------

namespace {

constexpr int kCopyBufferSize = 8192;

std::unique_ptr<TFileStream> openSource(const std::string& source) {
  try {
    return std::make_unique<TFileStream>(source, fmOpenRead | fmShareDenyWrite);
  } catch (const EStreamError&) {
    throw EFOpenError(Format(ResourceText("Cannot open file %s"), {source}));
  }
}

[[noreturn]] void cannotCreate(const std::string& target) {
  throw EFCreateError(Format(ResourceText("Cannot create file %s"), {target}));
}

// A target we may not replace: the source itself, or a read-only file.
void checkTarget(const std::string& source, const std::string& target, bool clearReadOnly) {
  if (SameFileIdentity(source, target)) cannotCreate(target);
  if (FileExists(target) && FileIsReadOnly(target)) {
    // A read-only target is replaced only if clearReadOnly is set and clearing the flag succeeds;
    // otherwise creation fails before anything is written.
    if (!clearReadOnly || !SetFileReadOnly(target, false)) cannotCreate(target);
  }
  if (DirectoryExists(target)) cannotCreate(target);
}

void copyChunks(TStream& in, TStream& out, TControl* progress) {
  std::vector<char> buffer(kCopyBufferSize);
  Int64 total = 0;
  for (;;) {
    // Reads stop at the first short read, e.g. 20000 bytes give reads of 8192, 8192 and 3616 and
    // progress positions 8192, 16384 and 20000; exactly 16384 bytes end with a zero read, which
    // writes nothing.
    const int64_t n = in.Read(buffer.data(), kCopyBufferSize);
    if (n < 0) throw EReadError(ResourceText("Stream read error"));
    if (n > 0 && out.Write(buffer.data(), n) != n)
      throw EWriteError(ResourceText("Stream write error"));
    total += n;
    // Progress takes the running total cast to int, in step with the max set from the low 32 bits
    // of the size.
    if (progress != nullptr) SetProgressPosition(progress, int(total));
    if (n < kCopyBufferSize) break;
  }
}

void commit(TReplacingFile& out, const std::string& target) {
  if (out.Commit()) return;
  const int err = GetLastError();
  // Errors that point at the target path report "Cannot create file"; any other failed commit
  // reports a write error.
  if (err == EISDIR || err == EACCES || err == EPERM || err == ENOTDIR || err == EEXIST)
    cannotCreate(target);
  throw EWriteError(ResourceText("Stream write error"));
}

} // namespace

void FileCopyChunked(const std::string& source, const std::string& target, bool clearReadOnly,
                     TControl* progress, bool shellDialog) {
  if (shellDialog) {
    // In the shell path clearReadOnly becomes the inverse of the confirm flag, and undo and move
    // are off.
    ShellCopyOrMove(source, target, !clearReadOnly, false, false);
    return;
  }
  std::string dest = target;
  if (HasFileAttributes(dest, faDirectory))
    dest = AppendPathSeparator(dest) + ExtractFileName(ToSlashes(source));
  const int64_t size = FileSizeOf(source);
  std::unique_ptr<TFileStream> in = openSource(source);
  // The position goes back to 0 on every exit, including a throw from any later step.
  auto resetProgress = ScopeExit([progress] {
    if (progress != nullptr) SetProgressPosition(progress, 0);
  });
  if (progress != nullptr) {
    // Only the low 32 bits of the size reach the control, e.g. 4294967396 bytes give a max of 100.
    SetProgressMax(progress, int(std::uint32_t(std::uint64_t(size) & 0xFFFFFFFFu)));
    SetProgressMin(progress, 0);
    SetProgressPosition(progress, 0);
  }
  // Parent folders are created before checkTarget, so the target checks run against a path whose
  // folder exists.
  CreateFolderPath(ExtractFilePath(ToSlashes(dest)));
  checkTarget(source, dest, clearReadOnly);
  std::unique_ptr<TReplacingFile> out;
  try {
    out = std::make_unique<TReplacingFile>(dest);
  } catch (const EStreamError&) {
    cannotCreate(dest);
  }
  copyChunks(*in, out->Stream(), progress);
  out->CopyModifiedTime(source);
  // The target is committed only after the data and the modified time are in place; a throw
  // earlier leaves the commit undone.
  commit(*out, dest);
}

void FileCopy(const std::string& source, const std::string& target, TControl* progress) {
  FileCopyChunked(source, target, false, progress, false);
}

void ShellCopyOrMove(const std::string& source, const std::string& target, bool confirm,
                     bool allowUndo, bool move) {
  TUxFileOperator op(nullptr);
  op.SetSource(source);
  op.SetDestination(target);
  // A move whose source and target folders match, compared without regard to case, becomes a
  // rename.
  if (!move)
    op.SetOperation(TFileOperation::foCopy);
  else if (AnsiSameText(ExtractFilePath(ToSlashes(source)), ExtractFilePath(ToSlashes(target))))
    op.SetOperation(TFileOperation::foRename);
  else
    op.SetOperation(TFileOperation::foMove);
  TFileOperFlags options = op.Options();
  if (!allowUndo) options.Exclude(TFileOperFlag::flAllowUndo);
  if (!confirm) options.Include(TFileOperFlag::flNoConfirmation);
  op.SetOptions(options);
  // A failed or aborted run ends in Abort().
  if (!op.Run() || op.Aborted()) Abort();
}

std::string LongNameOf(const std::string& path) {
  // Each of these four returns the path unchanged.
  return path;
}
std::string ShortNameOf(const std::string& path) {
  return path;
}
std::string LongPathOf(const std::string& path) {
  return path;
}
std::string ShortPathOf(const std::string& path) {
  return path;
}

// ---- TUxFileOperator -----------------------------------------------------------------------

namespace {

// Splits on ';' and '|' and drops empty pieces, e.g. "a;;b|c" gives a, b, c.
std::vector<std::string> splitNames(const std::string& list) {
  std::vector<std::string> names;
  std::string current;
  for (char c : list) {
    if (c == ';' || c == '|') {
      if (!current.empty()) names.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) names.push_back(current);
  return names;
}

} // namespace

TUxFileOperator::TUxFileOperator(TComponent* owner) : TComponent(owner) {}

bool TUxFileOperator::confirmReplace(const std::string& target) {
  if (options_.Contains(TFileOperFlag::flNoConfirmation)) return true;
  const std::string caption = progressTitle_.empty() ? Application()->Title() : progressTitle_;
  if (ShowMessageBox(Format("Replace the existing file %s?", {target}), caption,
                     MB_YESNO | MB_ICONQUESTION) == IDYES)
    return true;
  // Declining sets aborted_, which ends Run's loop before the next source.
  aborted_ = true;
  return false;
}

bool TUxFileOperator::runOne(const std::string& from, const std::string& to) {
  const bool folder = DirectoryExists(from);
  // A source that does not exist fails; with flFilesOnly a folder source counts as done without
  // being touched.
  if (!folder && !FileExists(from)) return false;
  if (options_.Contains(TFileOperFlag::flFilesOnly) && folder) return true;
  if (operation_ == TFileOperation::foDelete) {
    if (options_.Contains(TFileOperFlag::flAllowUndo)) return MoveToTrash(from);
    return DeleteTree(from);
  }
  if (operation_ == TFileOperation::foRename) return RenameFile(from, to);
  std::string target = to;
  // Naming an existing folder as target means placing the source inside it.
  if (DirectoryExists(target)) target = AppendPathSeparator(target) + ExtractFileName(from);
  if (SameFileIdentity(from, target)) return false;
  if (folder) {
    // A move first tries a rename; if that fails it copies the tree and then deletes the source.
    if (operation_ == TFileOperation::foMove && RenameFile(from, target)) return true;
    if (!CopyTree(from, target)) return false;
    return operation_ == TFileOperation::foCopy || DeleteTree(from);
  }
  if (FileExists(target) && !confirmReplace(target)) return false;
  if (operation_ == TFileOperation::foMove && RenameFile(from, target)) return true;
  try {
    FileCopy(from, target);
  } catch (const Exception&) {
    return false;
  }
  // A move deletes the source only after the copy succeeded; FileCopy exceptions become false.
  return operation_ == TFileOperation::foCopy || DeleteFile(from);
}

bool TUxFileOperator::Run() {
  aborted_ = false;
  const std::vector<std::string> sources = splitNames(source_);
  const std::vector<std::string> targets = splitNames(destination_);
  if (sources.empty()) return false;
  const bool multi = options_.Contains(TFileOperFlag::flMultiDest);
  std::vector<HWND> disabled;
  // Every enabled form is disabled while the operation runs, and only those forms are re-enabled
  // afterwards if their windows still exist.
  for (int i = 0; i < Screen()->FormCount(); ++i) {
    TForm* f = Screen()->Forms(i);
    if (f->HandleAllocated() && IsWindowEnabled(f->Handle())) {
      disabled.push_back(f->Handle());
      EnableWindow(f->Handle(), false);
    }
  }
  auto enableAgain = ScopeExit([&disabled] {
    for (HWND h : disabled)
      if (IsWindow(h)) EnableWindow(h, true);
  });
  bool ok = true;
  for (size_t i = 0; i < sources.size() && ok && !aborted_; ++i) {
    std::string to;
    // With flMultiDest the i-th target is used and the first one fills in for missing entries,
    // e.g. sources a;b;c and targets x;y give a→x, b→y, c→x; without it every source uses the
    // first target.
    if (!targets.empty()) to = multi && i < targets.size() ? targets[i] : targets.front();
    // Any operation but delete needs a target; without one Run returns false, and the scope guard
    // still re-enables the forms.
    if (operation_ != TFileOperation::foDelete && to.empty()) return false;
    ok = runOne(sources[i], to);
  }
  return ok && !aborted_;
}

// ---- the folder dialog ---------------------------------------------------------------------

TBrowseFolderDlg::TBrowseFolderDlg(TComponent* owner) : TComponent(owner) {}

bool TBrowseFolderDlg::Browse() {
  if (browseKind_ == TBrowseKind::bfComputers) return false;
  if (OnInitialized) OnInitialized(this);
  // A folder name that does not exist is not passed as the start folder.
  const std::string start = FolderExists(folderName_) ? folderName_ : std::string();
  const std::string chosen = ::BrowseForFolder(dialogText_, start);
  if (chosen.empty()) return false;
  // OnSelChanged sees the choice as returned; the trailing separator is dropped only after it.
  selectedName_ = chosen;
  if (OnSelChanged) OnSelChanged(this);
  folderName_ = DropPathSeparator(chosen);
  selectedName_ = folderName_;
  return true;
}

bool BrowseForFolder(std::string& folder, const std::string& caption, int helpContext) {
  TBrowseFolderDlg dialog(nullptr);
  dialog.SetDialogText(caption);
  dialog.SetFolderName(folder);
  dialog.SetHelpContext(helpContext);
  const bool chosen = dialog.Browse();
  // The caller's folder is changed only when a folder was chosen.
  if (chosen) folder = dialog.FolderName();
  return chosen;
}

// ---- progress controls -----------------------------------------------------------------------

TProgressList::TProgressList() {
  Add("TProgressBar", "Max", "Min", "Position");
  Add("TGauge", "MaxValue", "MinValue", "Progress");
}

void TProgressList::Add(const std::string& className, const std::string& maxName,
                        const std::string& minName, const std::string& positionName) {
  // Names are cut to 63 characters, and their order sets the role index: 0 max, 1 min, 2 position.
  entries_.push_back(
      {className, {maxName.substr(0, 63), minName.substr(0, 63), positionName.substr(0, 63)}});
}

const std::vector<std::string>* TProgressList::FindFor(const TControl& control) const {
  // The search runs from the last entry, so a later Add for a subclass wins over an earlier one
  // for its base.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (control.InheritsFrom(it->className)) return &it->names;
  return nullptr;
}

TProgressList& ProgressListInstance() {
  static TProgressList list;
  return list;
}

namespace {

bool setProgressProp(TControl* control, int role, int value) {
  if (control == nullptr) return false;
  const std::vector<std::string>* names = ProgressListInstance().FindFor(*control);
  if (names == nullptr) return false;
  const TPropInfo* info = GetPropInfo(*control, (*names)[size_t(role)]);
  if (info == nullptr || !info->Set) return false;
  // Only integer, int64 and float properties are set; any other kind, a missing setter or an
  // unlisted class returns false.
  if (info->Kind == TTypeKind::tkInteger || info->Kind == TTypeKind::tkInt64)
    info->Set(*control, TPropValue(value));
  else if (info->Kind == TTypeKind::tkFloat)
    info->Set(*control, TPropValue(static_cast<long double>(value)));
  else
    return false;
  return true;
}

} // namespace

bool SetProgressMax(TControl* control, int value) {
  return setProgressProp(control, 0, value);
}
bool SetProgressMin(TControl* control, int value) {
  return setProgressProp(control, 1, value);
}
bool SetProgressPosition(TControl* control, int value) {
  return setProgressProp(control, 2, value);
}
