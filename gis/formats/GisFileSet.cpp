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
#include "platform/rtl/Format.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/Strings.h"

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

/// Whether what lies at a name of the set is something no writer removes or
/// opens: a folder, a FIFO, a device.
bool InTheWay(const std::string& path) {
  const TFileEntry::TKind kind = GetFileEntry(path).Kind;
  return kind == TFileEntry::Folder || kind == TFileEntry::Other;
}

/// The error code of the last failed runtime call (EIO when none was recorded).
int LastCode() {
  const int code = GetLastError();
  return code != 0 ? code : EIO;
}

TGIS_FileIdentity IdentityOf(const TFileEntry& entry) {
  return {entry.Device, entry.Inode, entry.Size};
}

bool Carries(const TFileEntry& entry, const TGIS_FileIdentity& id) {
  return entry.Kind == TFileEntry::Regular && entry.Device == id.Device &&
         entry.Inode == id.Inode && entry.Size == id.Size;
}

void AppendIdentity(std::string& text, const TGIS_FileIdentity& id) {
  text += IntToStr(Int64(id.Device)) + ' ' + IntToStr(Int64(id.Inode)) + ' ' + IntToStr(id.Size) +
          ' ';
}

/// The marker: its state line, then one line per member: '1' or '0' (an old
/// file existed), the device, inode and size of the temporary written and of
/// the old file at the commit point (zeros without one), and the file name:
///   1 2049 1835013 1180 2049 1835007 1100 points.shp
/// Recovery acts only where the files on disk still carry these.
std::string MarkerText(const char* state, const std::vector<std::string>& members,
                       const std::vector<TGIS_FileSetMemberState>& states) {
  std::string text = state;
  text += '\n';
  for (std::size_t i = 0; i < members.size(); ++i) {
    text += states[i].HadOld ? "1 " : "0 ";
    AppendIdentity(text, states[i].Temp);
    AppendIdentity(text, states[i].Old);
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

/// Reads the next blank-separated number of `line` from `at`.
bool NextNumber(const std::string& line, std::size_t& at, Int64& value) {
  const std::size_t end = line.find(' ', at);
  if (end == std::string::npos || end == at) return false;
  if (!TryStrToInt64(std::string_view(line).substr(at, end - at), value)) return false;
  at = end + 1;
  return true;
}

bool NextIdentity(const std::string& line, std::size_t& at, TGIS_FileIdentity& id) {
  Int64 device = 0, inode = 0, size = 0;
  if (!NextNumber(line, at, device) || !NextNumber(line, at, inode) ||
      !NextNumber(line, at, size) || size < 0)
    return false;
  id = {std::uint64_t(device), std::uint64_t(inode), size};
  return true;
}

/// The members of a marker (the bare names, as written, and what was
/// recorded of each), false for a text that is no whole marker of ours.
bool ParseMarker(const std::string& text, std::string& state, std::vector<std::string>& names,
                 std::vector<TGIS_FileSetMemberState>& states) {
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false; // every line ends: a cut text is no marker
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      state = line;
      first = false;
      continue;
    }
    if (line.size() < 3 || (line[0] != '0' && line[0] != '1') || line[1] != ' ') return false;
    TGIS_FileSetMemberState member;
    member.HadOld = line[0] == '1';
    std::size_t pos = 2;
    if (!NextIdentity(line, pos, member.Temp) || !NextIdentity(line, pos, member.Old) ||
        pos >= line.size())
      return false;
    names.push_back(line.substr(pos));
    states.push_back(member);
  }
  return (state == "commit" || state == "rollback") && !names.empty();
}

/// The paths of a marker's names when each is one of `members` (by its bare
/// name, once); false otherwise.
bool OwnMembers(const std::vector<std::string>& names, const std::vector<std::string>& members,
                std::vector<std::string>& paths) {
  std::vector<bool> used(members.size(), false);
  for (const std::string& name : names) {
    std::size_t found = members.size();
    for (std::size_t m = 0; m < members.size(); ++m)
      if (ExtractFileName(members[m]) == name) found = m;
    if (found == members.size() || used[found]) return false;
    used[found] = true;
    paths.push_back(members[found]);
  }
  return true;
}

/// Whether the files of one member are those this set's own save left at the
/// recorded point: every file recovery would touch is a regular file (no
/// link, FIFO or folder) and carries the identity the marker recorded for it.
bool CarriesMarker(const std::string& final, const TGIS_FileSetMemberState& m, bool commit) {
  const TFileEntry finalEntry = GetFileEntry(final);
  const TFileEntry temp = GetFileEntry(GisTempFileName(final));
  const TFileEntry backup = GetFileEntry(GisBackupFileName(final));
  for (const TFileEntry* e : {&finalEntry, &temp, &backup})
    if (e->Kind != TFileEntry::Missing && e->Kind != TFileEntry::Regular) return false;
  const bool finalIsOld = m.HadOld && Carries(finalEntry, m.Old);
  const bool finalIsNew = Carries(finalEntry, m.Temp);
  if (temp.Kind != TFileEntry::Missing) {
    // Not replaced yet: the temporary is the one written, the final the old one.
    if (!Carries(temp, m.Temp)) return false;
    if (commit) return m.HadOld ? finalIsOld : finalEntry.Kind == TFileEntry::Missing;
    return finalIsOld || finalIsNew || (!m.HadOld && finalEntry.Kind == TFileEntry::Missing);
  }
  if (commit) return finalIsNew; // replaced already
  if (!m.HadOld) return finalIsNew || finalEntry.Kind == TFileEntry::Missing;
  if (finalIsOld) return true; // restored already
  // Replaced: its old file comes back from the backup, a link to it (or a
  // copy of the same size on the same device where links are refused).
  return finalIsNew && backup.Kind == TFileEntry::Regular && backup.Device == m.Old.Device &&
         backup.Size == m.Old.Size;
}

/// Brings every backup back over its final where the final is not the old
/// file already, and removes the temporaries.
void RestoreMembers(const std::vector<std::string>& members,
                    const std::vector<TGIS_FileSetMemberState>& states) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    Step(TGIS_FileSetStep::Restore, int(i));
    const std::string backup = GisBackupFileName(members[i]);
    if (states[i].HadOld) {
      // A backup already renamed back is gone: the final is the old file.
      if (!Carries(GetFileEntry(members[i]), states[i].Old) && Exists(backup))
        RenameFileReplacing(backup, members[i]);
    } else {
      DeleteFile(members[i]);
    }
    DeleteFile(GisTempFileName(members[i]));
  }
}

} // namespace

TGIS_FileSet::TGIS_FileSet(std::vector<std::string> members)
    : members_(std::move(members)), states_(members_.size()) {}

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
  // What lies in the way is named: the user has to move it.
  std::string name = Final(member);
  for (const std::string& path : {Backup(member), Temp(member)})
    if (InTheWay(path)) name = path;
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
    const TFileEntry temp = GetFileEntry(Temp(i));
    if (temp.Kind == TFileEntry::Missing) Fail(i, ENOENT);
    if (temp.Kind != TFileEntry::Regular) Fail(i, ENODEV);
    const int code = sync_ ? SyncPath(Temp(i), false) : 0;
    if (code != 0) Fail(i, code);
    const TFileEntry old = GetFileEntry(Final(i));
    states_[i].HadOld = old.Kind != TFileEntry::Missing;
    states_[i].Temp = IdentityOf(temp);
    states_[i].Old = states_[i].HadOld ? IdentityOf(old) : TGIS_FileIdentity{};
  }
  Step(TGIS_FileSetStep::TempsSynced, -1);
  // 2. The commit point.
  const std::string marker = MarkerPath(Final(0));
  if (const int code = PutMarker(marker, MarkerText("commit", members_, states_), sync_)) {
    Abort();
    for (const std::string& path : {marker, marker + "~tmp"})
      if (InTheWay(path)) throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, code);
    throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Final(0), code);
  }
  Step(TGIS_FileSetStep::MarkerWritten, -1);
  // 3. Backups of every old member.
  for (int i = 0; i < Count(); ++i) {
    Step(TGIS_FileSetStep::Backup, i);
    if (!states_[i].HadOld) continue;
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
  PutMarker(marker, MarkerText("rollback", members_, states_), sync_);
  Step(TGIS_FileSetStep::RollbackMarker, member);
  RestoreMembers(members_, states_);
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
    const int code = GetLastError();
    if (code == ENOENT) return false;
    if (code == 0 || IsNotRegularFileError(code))
      throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, marker, 0);
    // It could not be looked for (a folder the user may not enter) or read:
    // the cause, naming the marker only where it is seen to be there.
    const std::string named = Exists(marker) ? marker : own[0];
    throw EFOpenError(Format(GIS_RS_ERR_FILEREAD, {named, code}) + ", " + OsErrorText(code));
  }
  std::string state;
  std::vector<std::string> names;
  std::vector<TGIS_FileSetMemberState> states;
  if (!ParseMarker(text, state, names, states)) {
    // A marker only ever appears whole: this text was never written by a
    // save of this set, and nothing is done on its word.
    throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, marker, 0);
  }
  // The members of the set, never a file that merely lies beside it, and
  // only where the files on disk are still those the save recorded.
  std::vector<std::string> members;
  if (!OwnMembers(names, own, members)) throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, marker, 0);
  const bool commit = state == "commit";
  for (std::size_t i = 0; i < members.size(); ++i)
    if (!CarriesMarker(members[i], states[i], commit))
      throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, marker, 0);
  if (commit) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string temp = GisTempFileName(members[i]);
      if (!Exists(temp)) continue; // replaced already
      if (states[i].HadOld) LinkBackup(members[i], GisBackupFileName(members[i]), true);
      RenameFileReplacing(temp, members[i]);
    }
  } else {
    RestoreMembers(members, states);
  }
  SyncPath(FolderOf(marker), true);
  DeleteFile(marker);
  return true;
}

bool GisIsSameFile(const std::string& a, const std::string& b) {
  if (FileExists(a) && FileExists(b)) return SameFileIdentity(a, b);
  return ExpandFileName(a) == ExpandFileName(b);
}
