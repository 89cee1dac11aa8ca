// Writing files without ever leaving a half-written one behind.
//
// TReplacingFile writes into a temporary file in the target's folder; Commit
// flushes it to disk and renames it over the target in one step. Until then
// the old target is untouched, and a replacing file that is not committed
// removes its temporary file. WriteFileAtomically does the whole round for a
// text held in memory.
//
// Every file the runtime, the kernel, the codecs and the program open goes
// through the openers here, so two rules hold everywhere:
//   - a file opened to be read (or written in place) is a regular file, and
//     the open never waits: a FIFO, a device, a socket or a folder at the
//     name is refused at once (ENODEV, EISDIR for a folder);
//   - a temporary is always a new regular file of the writer's own: whatever
//     lay at its name (a stale temporary, a symbolic or hard link, a FIFO) is
//     removed without following it, and the file is created exclusively,
//     never through a link. A folder at the name is refused (EISDIR).
// The entry helpers below (lstat, link, rename, flush) never follow a link
// either; they serve the writers that replace sets of files.
//
// Also: file identity (the same file under two names), the read-only test
// and switch, and copying a file's modification time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Streams.h"

// ---- Opening and creating -----------------------------------------------------

/// How OpenRegularFile opens: one access, optionally with ofNoFollow (a
/// symbolic link at the name is then refused, ELOOP).
enum TOpenFlags : int { ofRead = 0, ofWrite = 1, ofReadWrite = 2, ofNoFollow = 4 };

/// Opens an existing regular file (relative names against the logical
/// current folder) with `flags` (TOpenFlags). Never
/// waits; anything but a regular file is refused (ENODEV, EISDIR). Returns
/// the descriptor (close-on-exec, blocking), or -1 with the OS error recorded.
int OpenRegularFile(const std::string& fileName, int flags);
/// Creates `fileName` as a new, empty regular file (read and write): what
/// lay at the name is removed first, never followed. Returns the descriptor,
/// or -1 with the OS error recorded (the name is then free or unchanged).
int CreateTemporaryFile(const std::string& fileName);
/// Opens for writing over it in place the temporary a recycling writer kept
/// at `fileName` (its file's previous contents): only a regular file with
/// no other name (one link), reached without a link, that nobody holds open
/// or mapped, in this process or another (the file system grants a write
/// lease only then; it is given back at once). -1 when there is none such,
/// with nothing recorded: the writer then makes its temporary anew
/// (CreateTemporaryFile).
int OpenIdleTemporary(const std::string& fileName);
/// Creates `fileName` as a new, empty regular file where nothing lies at the
/// name yet (no link followed); -1 with the OS error recorded (EEXIST when
/// anything is there).
int CreateNewFile(const std::string& fileName);
/// Takes the exclusive lock of a writer on an open file without waiting
/// (released when the descriptor is closed); false when another holds it.
bool TryLockFileExclusively(int handle);
/// Takes an advisory lock, shared or exclusive, on `length` bytes from
/// `offset` of an open file (the range may lie beyond its end). The lock
/// belongs to the open file, not to the process: two openers conflict also
/// within one process, and it goes with the last descriptor of the open
/// file. Tries again for up to `waitMs` milliseconds (0: once); false when
/// another opener still holds a conflicting lock (EBUSY recorded) or on
/// another OS error (recorded).
bool LockFileRange(int handle, int64_t offset, int64_t length, bool exclusive, uint32_t waitMs);
/// Lets go of what this open file holds of the range.
void UnlockFileRange(int handle, int64_t offset, int64_t length) noexcept;
/// Sets the modification time of an open file to the current time, or to
/// one nanosecond after `after` (nanoseconds since the epoch) when the clock
/// is not past it, so that every call shows as a change; false with the OS
/// error recorded.
bool AdvanceFileHandleModified(int handle, int64_t after);
/// Closes a descriptor the openers above gave.
void CloseFile(int handle) noexcept;
/// The size and the modification time (nanoseconds since the epoch) of an
/// open file as they are now; false with the OS error recorded.
bool GetFileHandleStamp(int handle, int64_t& size, int64_t& modified);
/// Whether an OS error code is the refusal of something that is no regular
/// file (a FIFO, a device, a socket, a folder, or a link where none may be).
bool IsNotRegularFileError(int code);

// ---- Entries, never followed ----------------------------------------------------

/// What lies at a name, not following a link there.
struct TFileEntry {
  enum TKind { Missing, Regular, Link, Folder, Other };
  TKind Kind = Missing;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  uint64_t Links = 0;
  /// The last modification: seconds and nanoseconds since 1970 (UTC).
  int64_t ModifiedSeconds = 0;
  int64_t ModifiedNanoseconds = 0;
};
/// Looks at the entry `fileName` (lstat); Kind Missing when there is none.
TFileEntry GetFileEntry(const std::string& fileName);
/// Whether anything (a file, a link, a FIFO...) lies at the name.
bool EntryExists(const std::string& fileName);
/// A second name for the file `existing` (a hard link; a link at `existing`
/// is linked as itself, never followed). False with the OS error recorded
/// when the name is taken or the file system refuses.
bool LinkFile(const std::string& existing, const std::string& newName);
/// Exchanges the entries `a` and `b` in one step (neither followed): each
/// name then leads to what the other led to. False with the OS error
/// recorded when either is missing or the file system cannot (EINVAL).
bool ExchangeFiles(const std::string& a, const std::string& b);
/// Flushes a regular file's contents to disk; the OS error code, 0 on success.
int SyncFile(const std::string& fileName);
/// Flushes a folder's entries to disk; the OS error code, 0 on success.
int SyncFolder(const std::string& folder);
/// Reads a whole small regular file into `text` (at most `limit` bytes are
/// kept). A link at the name is refused (ELOOP), as is anything that is no
/// regular file. False with the OS error recorded.
bool ReadSmallFile(const std::string& fileName, std::string& text, int64_t limit);
/// Writes `text` into a new temporary `fileName` (CreateTemporaryFile),
/// flushed to disk when `sync`; the OS error code, 0 on success.
int WriteTemporaryFile(const std::string& fileName, const std::string& text, bool sync);

// ---- Replacing ----------------------------------------------------------------

class TReplacingFile {
public:
  /// Creates the temporary file beside `target` (relative names against the
  /// logical current folder); EFCreateError "Cannot create file <target>"
  /// when that fails.
  explicit TReplacingFile(const std::string& target);
  /// Removes the temporary file unless it was committed. Never throws.
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  /// The stream over the temporary file.
  TStream& Stream() { return *stream_; }
  const std::string& Target() const { return target_; }
  const std::string& TempName() const { return temp_; }
  /// Flushes to disk and renames the temporary file over the target; the
  /// file gets the permissions an ordinary new file would get. False (with
  /// the OS error recorded) when that fails; the old target then stays.
  bool Commit();
  /// Gives the temporary file the modification time of `source`.
  bool CopyModifiedTime(const std::string& source);

private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  std::unique_ptr<THandleStream> stream_;
  bool committed_ = false;
};

/// Replaces `fileName` with `contents` through a temporary file; raises
/// EFCreateError "Cannot create file <name>" or EWriteError naming the file
/// on failure (the old file is left as it was).
void WriteFileAtomically(const std::string& fileName, const std::string& contents);

/// True when both names lead to one file (device and inode).
bool SameFileIdentity(const std::string& a, const std::string& b);
/// True for an existing file nobody may write (no write permission bit).
bool FileIsReadOnly(const std::string& fileName);
/// Adds or removes the owner's write permission.
bool SetFileReadOnly(const std::string& fileName, bool readOnly);
