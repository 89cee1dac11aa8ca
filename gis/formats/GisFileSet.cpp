// TGIS_FileSet: temporaries, the commit marker, backups, replacing, rollback
// and recovery.
#include "gis/formats/GisFileSet.h"

#include <cerrno>
#include <utility>

#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/SafeFiles.h"

namespace {

TGIS_FileSet::TStepHook& StepHook() {
  static TGIS_FileSet::TStepHook hook;
  return hook;
}

int Step(TGIS_FileSetStep step, int member) {
  const auto& hook = StepHook();
  return hook ? hook(step, member) : 0;
}

/// Flushes a file (or a folder) to disk; the error code, 0 on success.
int SyncPath(const std::string& path, bool folder) {
  return folder ? SyncFolder(path) : SyncFile(path);
}

std::string FolderOf(const std::string& path) {
  const std::string dir = ExtractFileDir(path);
  return dir.empty() ? std::string(".") : dir;
}

bool Exists(const std::string& path) {
  return EntryExists(path);
}

bool IsLink(const std::string& path) {
  return GetFileEntry(path).Kind == TFileEntry::Link;
}

/// The error code of the last failed runtime call (EIO when none was recorded).
int LastCode() {
  const int code = GetLastError();
  return code != 0 ? code : EIO;
}

/// The marker: its state line, then one line per member: '1' or '0' (an old
/// file existed), a blank and the file name.
std::string MarkerText(const char* state, const std::vector<std::string>& members,
                       const std::vector<bool>& hadOld) {
  std::string text = state;
  text += '\n';
  for (std::size_t i = 0; i < members.size(); ++i) {
    text += hadOld[i] ? '1' : '0';
    text += ' ';
    text += ExtractFileName(members[i]);
    text += '\n';
  }
  return text;
}

/// The marker goes in through its own temporary: it is whole or absent.
int PutMarker(const std::string& marker, const std::string& text, bool sync) {
  const std::string temp = marker + "~tmp";
  int code = WriteTemporaryFile(temp, text, sync);
  if (code == 0 && !RenameFileReplacing(temp, marker)) code = LastCode();
  if (code != 0) {
    DeleteFile(temp);
    return code;
  }
  return sync ? SyncPath(FolderOf(marker), true) : 0;
}

/// Makes `backup` a copy of `final` (a hard link where the file system has them).
int LinkBackup(const std::string& final, const std::string& backup, bool sync) {
  if (!DeleteFile(backup) && GetLastError() != ENOENT) return LastCode();
  if (LinkFile(final, backup)) return 0;
  if (!CopyFile(final, backup, true)) return LastCode();
  return sync ? SyncPath(backup, false) : 0;
}

/// The member names of a marker (the bare names, as written), false for a
/// foreign text.
bool ParseMarker(const std::string& text, std::string& state, std::vector<std::string>& names,
                 std::vector<bool>& hadOld) {
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      state = line;
      first = false;
      continue;
    }
    if (line.size() < 3 || (line[0] != '0' && line[0] != '1') || line[1] != ' ') return false;
    names.push_back(line.substr(2));
    hadOld.push_back(line[0] == '1');
  }
  return (state == "commit" || state == "rollback") && !names.empty();
}

/// The paths of a marker's names when each is one of `members` (by its bare
/// name, once) and no file recovery would touch is a link; false otherwise.
bool OwnMembers(const std::vector<std::string>& names, const std::vector<std::string>& members,
                std::vector<std::string>& paths) {
  std::vector<bool> used(members.size(), false);
  for (const std::string& name : names) {
    std::size_t found = members.size();
    for (std::size_t m = 0; m < members.size(); ++m)
      if (ExtractFileName(members[m]) == name) found = m;
    if (found == members.size() || used[found]) return false;
    used[found] = true;
    const std::string& path = members[found];
    if (IsLink(path) || IsLink(GisTempFileName(path)) || IsLink(GisBackupFileName(path)))
      return false;
    paths.push_back(path);
  }
  return true;
}

/// Brings every backup back over its final and removes the temporaries.
void RestoreMembers(const std::vector<std::string>& members, const std::vector<bool>& hadOld) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    Step(TGIS_FileSetStep::Restore, int(i));
    const std::string backup = GisBackupFileName(members[i]);
    if (hadOld[i]) {
      // A backup already renamed back is gone: the final is the old file.
      if (Exists(backup)) RenameFileReplacing(backup, members[i]);
    } else {
      DeleteFile(members[i]);
    }
    DeleteFile(GisTempFileName(members[i]));
  }
}

} // namespace

TGIS_FileSet::TGIS_FileSet(std::vector<std::string> members)
    : members_(std::move(members)), hadOld_(members_.size(), false) {}

TGIS_FileSet::~TGIS_FileSet() {
  if (!done_) Abort();
}

std::string TGIS_FileSet::Temp(int member) const {
  return GisTempFileName(members_[member]);
}

std::string TGIS_FileSet::Backup(int member) const {
  return GisBackupFileName(members_[member]);
}

std::string TGIS_FileSet::NewTemp(int member) const {
  const std::string temp = Temp(member);
  const int handle = CreateTemporaryFile(temp);
  if (handle < 0) throw EFCreateError("Cannot create file " + temp);
  CloseFile(handle);
  return temp;
}

void TGIS_FileSet::Abort() {
  for (int i = 0; i < Count(); ++i)
    DeleteFile(Temp(i));
  done_ = true;
}

void TGIS_FileSet::Fail(int member, int code) {
  // What lies in the temporary's way is named: the user has to move it.
  const TFileEntry::TKind kind = GetFileEntry(Temp(member)).Kind;
  const bool inTheWay = kind == TFileEntry::Folder || kind == TFileEntry::Other;
  const std::string name = inTheWay ? Temp(member) : Final(member);
  Abort();
  throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, name, code);
}

std::string TGIS_FileSet::MarkerPath(const std::string& main) {
  return main + "~commit";
}

void TGIS_FileSet::SetStepHook(TStepHook hook) {
  StepHook() = std::move(hook);
}

void TGIS_FileSet::Commit() {
  // 1. The temporaries reach the disk before anything names them.
  for (int i = 0; i < Count(); ++i) {
    if (!Exists(Temp(i))) Fail(i, ENOENT);
    const int code = sync_ ? SyncPath(Temp(i), false) : 0;
    if (code != 0) Fail(i, code);
    hadOld_[i] = Exists(Final(i));
  }
  Step(TGIS_FileSetStep::TempsSynced, -1);
  // 2. The commit point.
  const std::string marker = MarkerPath(Final(0));
  if (const int code = PutMarker(marker, MarkerText("commit", members_, hadOld_), sync_))
    Fail(0, code);
  Step(TGIS_FileSetStep::MarkerWritten, -1);
  // 3. Backups of every old member.
  for (int i = 0; i < Count(); ++i) {
    Step(TGIS_FileSetStep::Backup, i);
    if (!hadOld_[i]) continue;
    if (const int code = LinkBackup(Final(i), Backup(i), sync_)) {
      DeleteFile(marker);
      Fail(i, code);
    }
  }
  // 4. Atomic replaces in order.
  for (int i = 0; i < Count(); ++i) {
    int code = Step(TGIS_FileSetStep::Replace, i);
    if (code == 0 && !RenameFileReplacing(Temp(i), Final(i))) code = LastCode();
    if (code != 0) Rollback(i, code);
  }
  Step(TGIS_FileSetStep::Replaced, -1);
  // 5. Done.
  if (sync_) SyncPath(FolderOf(marker), true);
  DeleteFile(marker);
  done_ = true;
}

void TGIS_FileSet::Rollback(int member, int code) {
  const std::string marker = MarkerPath(Final(0));
  PutMarker(marker, MarkerText("rollback", members_, hadOld_), sync_);
  Step(TGIS_FileSetStep::RollbackMarker, member);
  RestoreMembers(members_, hadOld_);
  if (sync_) SyncPath(FolderOf(marker), true);
  DeleteFile(marker);
  done_ = true;
  throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Final(member), code);
}

bool TGIS_FileSet::Recover(const std::vector<std::string>& own) {
  if (own.empty()) return false;
  const std::string marker = MarkerPath(own[0]);
  std::string text;
  if (!ReadSmallFile(marker, text, 1 << 20)) {
    // No marker: nothing to finish. Anything but a regular file there (a
    // link, a FIFO, a folder) is refused at once, never waited on.
    if (GetLastError() == ENOENT) return false;
    throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, marker, 0);
  }
  std::string state;
  std::vector<std::string> names;
  std::vector<bool> hadOld;
  if (!ParseMarker(text, state, names, hadOld)) {
    // Not ours, or not whole: a marker only appears whole, so leave it.
    return false;
  }
  // The members of the set, never a file that merely lies beside it.
  std::vector<std::string> members;
  if (!OwnMembers(names, own, members)) throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, marker, 0);
  if (state == "commit") {
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string temp = GisTempFileName(members[i]);
      if (!Exists(temp)) continue; // replaced already
      if (hadOld[i] && Exists(members[i])) LinkBackup(members[i], GisBackupFileName(members[i]), true);
      RenameFileReplacing(temp, members[i]);
    }
  } else {
    RestoreMembers(members, hadOld);
  }
  SyncPath(FolderOf(marker), true);
  DeleteFile(marker);
  return true;
}

bool GisIsSameFile(const std::string& a, const std::string& b) {
  if (FileExists(a) && FileExists(b)) return SameFileIdentity(a, b);
  return ExpandFileName(a) == ExpandFileName(b);
}
