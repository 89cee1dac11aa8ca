/*
 * Opens, creates, locks and replaces regular files through POSIX descriptors, with every path
 * first made absolute by ExpandFileName. The openers refuse anything that is not a regular file,
 * and the creators use O_EXCL with O_NOFOLLOW so a name that reappears or is a link is never
 * written through. Failures put the errno in the thread's last OS error and return -1, false or
 * the error code itself. TReplacingFile writes into a hidden temporary file beside its target and
 * renames it over the target on Commit; if Commit is never reached, its destructor deletes that
 * file. OpenIdleTemporary asks both a write lease and MappedFile's FileIsMapped before it calls a
 * file unused.
 */
#include "platform/rtl/SafeFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/MappedFile.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/Ticks.h"

namespace {

// The mask can only be read by setting it, so it is set to 0 and put back at once; Commit uses it
// to give a replacement the mode a freshly created file would get.
mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Clears O_NONBLOCK again: it served the open alone.
void MakeBlocking(int fd) {
  // If F_GETFL fails (-1), the flags are left as they are.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

} // namespace

// ---- Opening and creating -----------------------------------------------------

int OpenRegularFile(const std::string& fileName, int flags) {
  if (fileName.empty()) {
    SetLastError(ENOENT);
    return -1;
  }
  // Any other value of the low two bits opens the file read-only.
  const int access = (flags & 3) == ofReadWrite ? O_RDWR : (flags & 3) == ofWrite ? O_WRONLY : O_RDONLY;
  const int follow = (flags & ofNoFollow) != 0 ? O_NOFOLLOW : 0;
  // O_NONBLOCK: opening a FIFO or a device never waits for a peer; what is
  // no regular file is then refused before anything reads it.
  const int fd = ::open(ExpandFileName(fileName).c_str(),
                        access | follow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    CaptureOsError();
    return -1;
  }
  struct stat st {};
  int err = 0;
  // A directory gives EISDIR and a FIFO, device or socket gives ENODEV; IsNotRegularFileError
  // recognises both, so a view of such a path fails with code 3000000.
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err = ENODEV;
  if (err != 0) {
    ::close(fd);
    SetLastError(err);
    return -1;
  }
  // The checks are done, so reads and writes on the descriptor go back to waiting normally.
  MakeBlocking(fd);
  return fd;
}

int CreateTemporaryFile(const std::string& fileName) {
  if (fileName.empty()) {
    SetLastError(ENOENT);
    return -1;
  }
  const std::string path = ExpandFileName(fileName);
  // unlink removes a link itself, never its target; a folder stays (EISDIR).
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    // The lstat below confirms a folder; otherwise the unlink's own error is kept.
    const int err = errno == EPERM ? EISDIR : errno; // unlink of a folder says EPERM here
    struct stat st {};
    SetLastError(::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : err);
    return -1;
  }
  // If something takes the name between the unlink and this open, O_EXCL makes the open fail with
  // EEXIST rather than write into it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK |
                                          O_NOCTTY | O_CLOEXEC,
                        0666);
  if (fd < 0) {
    CaptureOsError();
    return -1;
  }
  MakeBlocking(fd);
  return fd;
}

int OpenIdleTemporary(const std::string& fileName) {
  // With ofNoFollow, a symbolic link at the path fails the open (ELOOP).
  const int fd = OpenRegularFile(fileName, ofReadWrite | ofNoFollow);
  if (fd < 0) return -1;
  struct stat st {};
  // A write lease is granted only while no other descriptor (of any
  // process, a mapping's included) holds the file.
  bool idle = ::fstat(fd, &st) == 0 && st.st_nlink == 1 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  // The lease is dropped at once, since it only served as a test; a file with a second hard link
  // never counts as idle. The shared views and their lock marker are then asked as well.
  if (idle) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    idle = !FileIsMapped(fd);
  }
  if (!idle) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int CreateNewFile(const std::string& fileName) {
  if (fileName.empty()) {
    SetLastError(ENOENT);
    return -1;
  }
  // Without O_NONBLOCK: O_CREAT with O_EXCL can only make a new regular file, and an existing name
  // fails with EEXIST.
  const int fd = ::open(ExpandFileName(fileName).c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) CaptureOsError();
  return fd;
}

bool TryLockFileExclusively(int handle) {
  // A whole-file flock lock, kept apart from the fcntl range locks below; LOCK_NB fails at once
  // instead of waiting.
  if (::flock(handle, LOCK_EX | LOCK_NB) == 0) return true;
  CaptureOsError();
  return false;
}

namespace {

struct flock RangeLock(int64_t offset, int64_t length, short type) {
  struct flock lk {};
  lk.l_type = type;
  lk.l_whence = SEEK_SET;
  lk.l_start = static_cast<off_t>(offset);
  lk.l_len = static_cast<off_t>(length);
  return lk;
}

} // namespace

bool LockFileRange(int handle, int64_t offset, int64_t length, bool exclusive, uint32_t waitMs) {
  const UInt64 start = GetTickCount64();
  Cardinal pause = 0;
  for (;;) {
    struct flock lk = RangeLock(offset, length, exclusive ? F_WRLCK : F_RDLCK);
    // OFD locks belong to the open file description: two descriptors of one process conflict with
    // each other, and closing another descriptor of the file does not drop them.
    if (::fcntl(handle, F_OFD_SETLK, &lk) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) {
      CaptureOsError();
      return false;
    }
    // With waitMs 0 there is exactly one attempt before EBUSY.
    if (GetTickCount64() - start >= waitMs) {
      SetLastError(EBUSY);
      return false;
    }
    // Short pauses first: the holders of these locks keep them briefly.
    Sleep(pause);
    // The pauses run 0, 1, 2, 4, 8, 8, ... milliseconds.
    pause = pause == 0 ? 1 : std::min<Cardinal>(pause * 2, 8);
  }
}

void UnlockFileRange(int handle, int64_t offset, int64_t length) noexcept {
  struct flock lk = RangeLock(offset, length, F_UNLCK);
  ::fcntl(handle, F_OFD_SETLK, &lk);
}

bool AdvanceFileHandleModified(int handle, int64_t after) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Nanoseconds since the epoch. If the clock reads at or before `after`, the stamp is `after` +
  // 1, so the modified time always moves strictly forward.
  int64_t ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  if (ns <= after) ns = after + 1;
  // UTIME_OMIT leaves the access time as it is.
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {time_t(ns / 1000000000), long(ns % 1000000000)}};
  if (::futimens(handle, times) == 0) return true;
  // Only the owner may set a time of its choice; a writer that is not gets
  // the clock's time.
  const struct timespec clock[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  if (errno == EPERM && ::futimens(handle, clock) == 0) return true;
  CaptureOsError();
  return false;
}

void CloseFile(int handle) noexcept {
  if (handle >= 0) ::close(handle);
}

bool GetFileHandleStamp(int handle, int64_t& size, int64_t& modified) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) {
    CaptureOsError();
    return false;
  }
  size = st.st_size;
  // Nanoseconds, the same scale as the `after` of AdvanceFileHandleModified.
  modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool IsNotRegularFileError(int code) {
  // ELOOP is what O_NOFOLLOW gives for a link.
  return code == ENODEV || code == EISDIR || code == ELOOP;
}

// ---- Entries ----------------------------------------------------------------------

TFileEntry GetFileEntry(const std::string& fileName) {
  TFileEntry entry;
  struct stat st {};
  // lstat reports a link as itself, not its target; an empty name or a failed lstat returns the
  // entry as default-constructed.
  if (fileName.empty() || ::lstat(ExpandFileName(fileName).c_str(), &st) != 0) return entry;
  entry.Kind = S_ISREG(st.st_mode)   ? TFileEntry::Regular
               : S_ISLNK(st.st_mode) ? TFileEntry::Link
               : S_ISDIR(st.st_mode) ? TFileEntry::Folder
                                     : TFileEntry::Other;
  entry.Device = static_cast<uint64_t>(st.st_dev);
  entry.Inode = static_cast<uint64_t>(st.st_ino);
  entry.Size = static_cast<int64_t>(st.st_size);
  entry.Links = static_cast<uint64_t>(st.st_nlink);
  entry.ModifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  entry.ModifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return entry;
}

bool EntryExists(const std::string& fileName) {
  return GetFileEntry(fileName).Kind != TFileEntry::Missing;
}

bool LinkFile(const std::string& existing, const std::string& newName) {
  if (existing.empty() || newName.empty()) {
    SetLastError(ENOENT);
    return false;
  }
  if (::linkat(AT_FDCWD, ExpandFileName(existing).c_str(), AT_FDCWD,
               ExpandFileName(newName).c_str(), 0) != 0) {
    CaptureOsError();
    return false;
  }
  return true;
}

bool ExchangeFiles(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) {
    SetLastError(ENOENT);
    return false;
  }
  // RENAME_EXCHANGE swaps the two names in one step, so both must exist.
  if (::renameat2(AT_FDCWD, ExpandFileName(a).c_str(), AT_FDCWD, ExpandFileName(b).c_str(),
                  RENAME_EXCHANGE) != 0) {
    CaptureOsError();
    return false;
  }
  return true;
}

int SyncFile(const std::string& fileName) {
  const int fd = OpenRegularFile(fileName, ofRead | ofNoFollow);
  // 0 on success, otherwise the errno of the open or the fsync.
  if (fd < 0) return GetLastError();
  int code = 0;
  if (::fsync(fd) != 0) code = errno;
  ::close(fd);
  return code;
}

int SyncFolder(const std::string& folder) {
  // An empty folder means the current one.
  const std::string path = ExpandFileName(folder.empty() ? std::string(".") : folder);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int code = 0;
  if (::fsync(fd) != 0) code = errno;
  ::close(fd);
  return code;
}

bool ReadSmallFile(const std::string& fileName, std::string& text, int64_t limit) {
  text.clear();
  const int fd = OpenRegularFile(fileName, ofRead | ofNoFollow);
  if (fd < 0) return false;
  char buffer[4096];
  bool ok = true;
  // The text is cut at `limit` bytes without an error. With limit 5000, the first read adds 4096
  // bytes and the second adds only 904, which ends the loop; a limit of 0 or less reads nothing
  // and returns true.
  while (int64_t(text.size()) < limit) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      CaptureOsError();
      ok = false;
    }
    // Both end of file and a read error stop here; after an error the text keeps what was read
    // before it.
    if (n <= 0) break;
    text.append(buffer, std::size_t(std::min<int64_t>(n, limit - int64_t(text.size()))));
  }
  ::close(fd);
  return ok;
}

int WriteTemporaryFile(const std::string& fileName, const std::string& text, bool sync) {
  const int fd = CreateTemporaryFile(fileName);
  if (fd < 0) return GetLastError();
  int code = 0;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      code = errno;
      break;
    }
    done += std::size_t(n);
  }
  if (code == 0 && sync && ::fsync(fd) != 0) code = errno;
  // A close error is reported only when nothing failed before it.
  if (::close(fd) != 0 && code == 0) code = errno;
  return code;
}

// ---- Replacing ----------------------------------------------------------------

TReplacingFile::TReplacingFile(const std::string& target) : target_(ExpandFileName(target)) {
  // The temporary file sits in the target's own folder, so the rename never crosses file systems:
  // /data/a.txt gives /data/.a.txt.XXXXXX, whose X's mkostemp replaces.
  temp_ = ExtractFilePath(target_) + "." + ExtractFileName(target_) + ".XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    CaptureOsError();
    throw EFCreateError("Cannot create file " + target);
  }
  stream_ = std::make_unique<THandleStream>(fd_);
}

TReplacingFile::~TReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  // Once the rename has succeeded, the temporary name no longer exists, so nothing is removed.
  if (!committed_) ::unlink(temp_.c_str());
}

bool TReplacingFile::CopyModifiedTime(const std::string& source) {
  struct stat st {};
  if (::stat(ExpandFileName(source).c_str(), &st) != 0) {
    CaptureOsError();
    return false;
  }
  // The source's modified time is copied and the access time is left alone.
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  if (::futimens(fd_, times) != 0) {
    CaptureOsError();
    return false;
  }
  return true;
}

bool TReplacingFile::Commit() {
  if (committed_) return true;
  // mkostemp makes the file 0600, so it gets the mode a normal create would give (0666 without the
  // umask); the fsync puts the contents on disk before the name points at them.
  if (::fchmod(fd_, 0666 & ~currentUmask()) != 0 || ::fsync(fd_) != 0) {
    CaptureOsError();
    return false;
  }
  const int fd = fd_;
  // fd_ is cleared before the close, so the destructor never closes it twice; if the close or the
  // rename fails, the destructor still deletes the temporary file.
  fd_ = -1;
  if (::close(fd) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    CaptureOsError();
    return false;
  }
  committed_ = true;
  return true;
}

void WriteFileAtomically(const std::string& fileName, const std::string& contents) {
  TReplacingFile file(fileName);
  // On a short write, throwing lets the destructor delete the temporary file, and the target is
  // left untouched.
  if (file.Stream().Write(contents.data(), int64_t(contents.size())) != int64_t(contents.size()))
    throw EWriteError("Cannot write file " + fileName);
  if (!file.Commit()) throw EWriteError("Cannot write file " + fileName);
}

bool SameFileIdentity(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(ExpandFileName(a).c_str(), &sa) != 0 || ::stat(ExpandFileName(b).c_str(), &sb) != 0)
    return false;
  // stat follows links, so a link and its target count as the same file.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FileIsReadOnly(const std::string& fileName) {
  struct stat st {};
  if (::stat(ExpandFileName(fileName).c_str(), &st) != 0) return false;
  // Read-only means no write bit for anyone; a file that cannot be stat'ed gives false.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool SetFileReadOnly(const std::string& fileName, bool readOnly) {
  const std::string name = ExpandFileName(fileName);
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    CaptureOsError();
    return false;
  }
  mode_t mode = st.st_mode & 07777;
  // Clearing removes all three write bits but setting adds only the owner's: 0444 becomes 0644,
  // and 0664 becomes 0444.
  mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (::chmod(name.c_str(), mode) != 0) {
    CaptureOsError();
    return false;
  }
  return true;
}
