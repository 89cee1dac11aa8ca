// The GisFileSet module: TGIS_FileSet, the safe replacement of a set of files
// that belong together (a shapefile's .shp, .shx, .dbf and index; a MIF's
// .mif and .mid). Whatever fails, and wherever the process is killed, the old
// set or the new one survives whole.
//
// A writer asks for the members' temporary names (final + "~tmp"), writes
// them with its own streams and closes them, then calls Commit:
//   1. the temporaries are flushed to disk;
//   2. the marker `<first member>~commit` names the members and records of
//      each whether it had an old file and the device, inode and size of
//      the temporary written and of the old file; it is written beside them
//      through its own temporary and renamed into place (the commit point),
//      then the folder is flushed;
//   3. for every member the old backup (GisBackupFileName) is deleted and the
//      old final is hard-linked to it (copied and flushed where links are
//      refused);
//   4. member by member the temporary is renamed over its final, an atomic
//      replace, so a final never disappears;
//   5. the folder is flushed and the marker deleted.
// A refused replace in step 4 rewrites the marker as "rollback", brings every
// backup back over its final (a member that had no old file is removed),
// deletes the temporaries and the marker, and raises 0032.
//
// Recover (called by readers and writers before they touch the set) finishes
// what a killed process left: after the commit point the replacement is
// completed, during a rollback the rollback is. Without a marker nothing is
// done: a stray temporary is never written into, since every writer makes
// its temporary anew. A data set comes with whatever files lay beside it, so
// a marker is trusted only as far as it proves that this set's own save
// wrote it: it names only the caller's own members, and every final,
// temporary and backup it would touch is a regular file that still carries
// the identity the marker recorded for it. Anything else (a foreign or cut
// text, a name beside the set, a link, a FIFO, a file the save never wrote)
// changes nothing and is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The boundaries a commit passes (a test hook sees each one).
enum class TGIS_FileSetStep {
  TempsSynced,    // temporaries on disk, no marker yet
  MarkerWritten,  // the commit point has passed
  Backup,         // before the backup link of a member
  Replace,        // before the replace of a member (a non-zero hook result refuses it)
  Replaced,       // every member replaced, marker still there
  RollbackMarker, // the rollback marker is written
  Restore,        // before a member is restored from its backup
};

/// A file as a commit marker records it.
struct TGIS_FileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
};

/// What a commit marker records of one member at the commit point.
struct TGIS_FileSetMemberState {
  bool HadOld = false;    // a final existed
  TGIS_FileIdentity Temp; // the temporary written
  TGIS_FileIdentity Old;  // the old final (zeros without one)
};

class TGIS_FileSet {
public:
  /// `members`: the final paths in the order they are replaced; the first
  /// names the marker. Every member lives in one folder.
  explicit TGIS_FileSet(std::vector<std::string> members);
  /// Deletes the temporaries of a set neither committed nor aborted. Never raises.
  ~TGIS_FileSet();
  TGIS_FileSet(const TGIS_FileSet&) = delete;
  TGIS_FileSet& operator=(const TGIS_FileSet&) = delete;

  int Count() const { return static_cast<int>(members_.size()); }
  const std::string& Final(int member) const { return members_[member]; }
  /// final + "~tmp". Writers create it with fmCreateTemporary (or NewTemp):
  /// a new regular file of their own, never one that lay at the name.
  std::string Temp(int member) const;
  /// Creates the temporary of `member` anew, empty (whatever lay at its name
  /// is removed, never followed), for a writer that opens it by name
  /// afterwards; returns its name. EFCreateError naming it when that fails.
  std::string NewTemp(int member) const;
  /// GisBackupFileName of the final (roads.~shp, roads.shp.~RTREE).
  std::string Backup(int member) const;
  /// Whether the commit flushes files and the folder (on by default).
  void SetSync(bool on) { sync_ = on; }

  /// Deletes the temporaries silently; the finals stay as they are.
  void Abort();
  /// Abort, then EGIS_Exception 0032 with the final of `member` and `code`
  /// (the temporary's name where its name is taken by what no writer may
  /// remove or open, a folder or a FIFO).
  [[noreturn]] void Fail(int member, int code);
  /// Steps 2 to 5; on failure the old set is restored and 0032 raised.
  void Commit();

  /// The marker of a set whose first member is `main`.
  static std::string MarkerPath(const std::string& main);
  /// Finishes an interrupted commit or rollback of the set `members` (the
  /// names the caller derives from its main file, the main file first; the
  /// marker may name any of them); true when a marker was acted on. A marker
  /// that is no whole marker, names a file outside `members` or one twice,
  /// is itself no regular file, or meets a final, temporary or backup that
  /// does not carry what it recorded (a link, a FIFO, another file) changes
  /// nothing: EGIS_Exception 0034 with the marker's path.
  static bool Recover(const std::vector<std::string>& members);
  /// Recover of a set of one file.
  static bool Recover(const std::string& main) { return Recover(std::vector<std::string>{main}); }

  /// Called at every step boundary; a non-zero result at TGIS_FileSetStep::Replace
  /// is taken as the error code of a refused replace. For tests only.
  using TStepHook = std::function<int(TGIS_FileSetStep step, int member)>;
  static void SetStepHook(TStepHook hook);

private:
  void Rollback(int member, int code);

  std::vector<std::string> members_;
  std::vector<TGIS_FileSetMemberState> states_;
  bool done_ = false;
  bool sync_ = true;
};

/// Whether two paths name one file: the same device and inode when both
/// exist, else equal canonical paths (letter case counts).
bool GisIsSameFile(const std::string& a, const std::string& b);
