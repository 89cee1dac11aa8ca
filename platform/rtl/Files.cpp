/*
 * Gives name helpers, file operations over POSIX calls, a caseless file finder and a folder
 * listing, all resolving relative names against one logical current folder kept in this process
 * rather than the process working folder. Every operation that takes a name runs it through
 * ExpandFileName, which joins it to that folder under its mutex and folds out ".", ".." and
 * doubled separators, so a name's meaning changes only through SetCurrentDir or ResetCurrentDir.
 * Failures are reported as false, -1 or an empty text, with the OS error recorded through
 * SetLastError or CaptureOsError for the caller to read. TFileFinderNoCase keeps folder listings
 * and resolved folders between calls and checks them against each folder's stamp. FindFirst takes
 * a sorted snapshot of a folder that FindNext then hands out one entry at a time.
 */
#include "platform/rtl/Files.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/ResetHooks.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

// ---- The logical current folder ---------------------------------------------

namespace {

// Falls back to "/" when getcwd fails, for example when the working folder has been removed or its
// path is longer than the buffer.
std::string processWorkingDir() {
  std::vector<char> buf(PATH_MAX);
  if (getcwd(buf.data(), buf.size()) == nullptr) return "/";
  return std::string(buf.data());
}

// Reads the working folder once, at first use of currentFolder, since the instance is a
// function-local static; the mutex guards every read and write of value.
struct CurrentFolder {
  std::mutex mutex;
  std::string value = processWorkingDir();
};

CurrentFolder& currentFolder() {
  static CurrentFolder folder;
  return folder;
}

bool isSep(char c) {
  return c == '/' || c == '\\';
}

// Position of the first character of the last component.
size_t lastComponentStart(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (isSep(path[i - 1])) return i;
  return 0;
}

// The position of the extension's '.', or npos.
size_t extensionDot(const std::string& path) {
  const size_t start = lastComponentStart(path);
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < start) return std::string::npos;
  return dot;
}

// Runs `call` on the absolute form of `name`: false with the OS error
// recorded when the name is empty or the call fails.
template <typename Call> bool onPath(const std::string& name, Call call) {
  // Reports ENOENT without a system call, because an empty name would otherwise expand to nothing.
  if (name.empty()) {
    SetLastError(ENOENT);
    return false;
  }
  // The call follows POSIX and returns 0 on success; the expanded name is what keeps relative
  // names tied to the logical current folder.
  if (call(ExpandFileName(name).c_str()) != 0) {
    CaptureOsError();
    return false;
  }
  return true;
}

bool statPath(const std::string& name, struct stat& st) {
  return onPath(name, [&st](const char* path) { return ::stat(path, &st); });
}

// Local time of a file time, converted as every file time is.
double toDateTime(const struct timespec& ts) {
  return UnixToDateTime(static_cast<Int64>(ts.tv_sec), static_cast<Integer>(ts.tv_nsec));
}

// Loops because write may take fewer bytes than asked and retries after a signal (EINTR); on any
// other error errno stays as set, for the caller's CaptureOsError.
bool writeAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool copyContents(int from, int to) {
  // Copies in 64 KiB blocks; a read of 0 bytes marks the end of the source.
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!writeAll(to, buf.data(), static_cast<size_t>(n))) return false;
  }
}

// Copies the contents, permissions and times of `from` to the open `to`.
bool copyInto(int from, const struct stat& st, int to) {
  if (!copyContents(from, to)) return false;
  // Sets permissions and times only after the contents, because writing the contents would change
  // the modification time again; futimens takes the access time first, then the modification time.
  if (::fchmod(to, st.st_mode & 07777) != 0) return false;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(to, times) != 0) return false;
  return true;
}

// True when `path` names an existing folder; otherwise false with the OS
// error set (ENOTDIR for something that is not a folder).
bool IsExistingFolder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    CaptureOsError();
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ENOTDIR);
    return false;
  }
  return true;
}

} // namespace

std::string GetCurrentDir() {
  auto& folder = currentFolder();
  std::lock_guard<std::mutex> lock(folder.mutex);
  return folder.value;
}

// Changes only the logical folder and never calls chdir. The name is expanded against the current
// logical folder and loses a trailing '/', so "/tmp/" is stored as "/tmp", while "/" stays "/".
bool SetCurrentDir(const std::string& dir) {
  if (dir.empty()) {
    SetLastError(ENOENT);
    return false;
  }
  const std::string full = ExcludeTrailingPathDelimiter(ExpandFileName(dir));
  if (!IsExistingFolder(full)) return false;
  auto& folder = currentFolder();
  std::lock_guard<std::mutex> lock(folder.mutex);
  folder.value = full;
  return true;
}

void ResetCurrentDir() {
  auto& folder = currentFolder();
  std::lock_guard<std::mutex> lock(folder.mutex);
  folder.value = processWorkingDir();
}

namespace {
// Registers ResetCurrentDir with the reset hooks under the name "Files".
const TResetHookRegistrar resetFolder("Files", &ResetCurrentDir);
} // namespace

// ---- Name helpers -------------------------------------------------------------

std::string ToSlashes(std::string path) {
  // Turns Windows-style backslashes into '/'; a backslash that is part of a POSIX name is
  // converted as well.
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool IsPathDelimiter(char c) {
  return isSep(c);
}

// Keeps the trailing separator: "a\\b.txt" gives "a/", and a bare name gives "".
std::string ExtractFilePath(const std::string& fileName) {
  return ToSlashes(fileName.substr(0, lastComponentStart(fileName)));
}

// "/x/y.txt" gives "/x" and "/y.txt" gives "/", because the root keeps its only '/'.
std::string ExtractFileDir(const std::string& fileName) {
  return ExcludeTrailingPathDelimiter(ExtractFilePath(fileName));
}

std::string ExtractFileName(const std::string& fileName) {
  return fileName.substr(lastComponentStart(fileName));
}

std::string ExtractFileExt(const std::string& fileName) {
  const size_t dot = extensionDot(fileName);
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

// The extension is appended as given, so it carries its own dot: "a/b.txt" with ".dat" gives
// "a/b.dat", and "a/b" with ".dat" gives "a/b.dat".
std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
  const size_t dot = extensionDot(fileName);
  return ToSlashes(dot == std::string::npos ? fileName : fileName.substr(0, dot)) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  std::string result = ToSlashes(path);
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  std::string result = ToSlashes(path);
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// Works on the text alone: it neither checks existence nor resolves links. With "/home" current,
// "x/../y/./z/" gives "/home/y/z/". A ".." at the root stays at the root, so "/.." gives "/".
std::string ExpandFileName(const std::string& fileName) {
  if (fileName.empty()) return std::string();
  std::string text = ToSlashes(fileName);
  if (text.front() != '/') text = IncludeTrailingPathDelimiter(GetCurrentDir()) + text;
  const bool trailing = text.back() == '/';

  std::vector<std::string> parts;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('/', i);
    if (j == std::string::npos) j = text.size();
    const std::string part = text.substr(i, j - i);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string result;
  for (const auto& part : parts)
    result += "/" + part;
  // Returns here before a trailing '/' could be appended, so the root is "/" and not "//".
  if (result.empty()) return "/";
  if (trailing) result += '/';
  return result;
}

// ---- File system --------------------------------------------------------------

bool FileExists(const std::string& fileName) {
  // stat follows links. A folder gives false with no error recorded, because the stat itself
  // succeeded.
  struct stat st {};
  return statPath(fileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& dir) {
  struct stat st {};
  return statPath(dir, st) && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& fileName) {
  return onPath(fileName, ::unlink);
}

bool CreateDir(const std::string& dir) {
  // 0777 is narrowed by the process umask.
  return onPath(dir, [](const char* path) { return ::mkdir(path, 0777); });
}

bool RemoveDir(const std::string& dir) {
  return onPath(dir, ::rmdir);
}

// Makes each prefix in turn: "/a/b/c" tries "/a", then "/a/b", then "/a/b/c". pos starts at 1 so
// the leading '/' does not yield an empty prefix. EEXIST is ignored even when the name is a file,
// so the last check reports ENOTDIR in that case.
bool ForceDirectories(const std::string& dir) {
  if (dir.empty()) {
    SetLastError(ENOENT);
    return false;
  }
  const std::string full = ExcludeTrailingPathDelimiter(ExpandFileName(dir));
  size_t pos = 1;
  for (;;) {
    const size_t next = full.find('/', pos);
    const std::string prefix = full.substr(0, next);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      CaptureOsError();
      return false;
    }
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return IsExistingFolder(full);
}

bool CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
  if (source.empty() || target.empty()) {
    SetLastError(ENOENT);
    return false;
  }
  const std::string from = ExpandFileName(source);
  const std::string to = ExpandFileName(target);
  // A regular file only, opened without waiting (a FIFO is refused).
  const int in = OpenRegularFile(from, ofRead);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    CaptureOsError();
    ::close(in);
    return false;
  }

  // With failIfExists, O_EXCL: an existing target (or a link in its place) is
  // never opened. Otherwise the old target stays whole until the copy is
  // complete and then is replaced by the temporary copy.
  std::string written = failIfExists ? to : to + ".XXXXXX";
  // mkostemp replaces the X's with a unique suffix and creates the file mode 0600 beside the
  // target; copyInto then gives it the source's mode. Being in the same folder, the file can be
  // renamed onto the target.
  const int out = failIfExists
                      ? ::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                      : ::mkostemp(written.data(), O_CLOEXEC);
  bool ok = false;
  if (out < 0) {
    CaptureOsError();
  } else {
    ok = copyInto(in, st, out);
    if (!ok) CaptureOsError();
    // A close error counts only when the copy had succeeded, so the first error recorded is the
    // one kept.
    if (::close(out) != 0 && ok) {
      CaptureOsError();
      ok = false;
    }
    // rename replaces an existing target in one step, so readers see either the old file or the
    // full copy.
    if (ok && written != to && ::rename(written.c_str(), to.c_str()) != 0) {
      CaptureOsError();
      ok = false;
    }
    // Removes the temporary file, or with failIfExists the target this call created; a target that
    // existed before is never touched.
    if (!ok) ::unlink(written.c_str());
  }
  ::close(in);
  return ok;
}

// Never replaces an existing target: RENAME_NOREPLACE, or the link fallback, fails with EEXIST
// instead.
bool RenameFile(const std::string& oldName, const std::string& newName) {
  if (oldName.empty() || newName.empty()) {
    SetLastError(ENOENT);
    return false;
  }
  const std::string from = ExpandFileName(oldName);
  const std::string to = ExpandFileName(newName);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  const int err = errno;
  // These errors mean the kernel or the file system lacks RENAME_NOREPLACE; any other error, such
  // as EEXIST, is final.
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) {
    SetLastError(err);
    return false;
  }
  // The file system cannot rename without replacing: a hard link fails on an
  // existing target just the same.
  if (::link(from.c_str(), to.c_str()) != 0) {
    CaptureOsError();
    return false;
  }
  // Removes the new link when the old name cannot be unlinked, so the file keeps only its old
  // name.
  if (::unlink(from.c_str()) != 0) {
    CaptureOsError();
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

bool RenameFileReplacing(const std::string& oldName, const std::string& newName) {
  if (oldName.empty() || newName.empty()) {
    SetLastError(ENOENT);
    return false;
  }
  const std::string from = ExpandFileName(oldName);
  const std::string to = ExpandFileName(newName);
  // Unlike RenameFile, this replaces an existing target in one step.
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  CaptureOsError();
  return false;
}

TFolderNames::TFolderNames(const std::string& folder)
    : folder_(folder.empty() ? std::string() : IncludeTrailingPathDelimiter(ToSlashes(folder))) {
  DIR* d = ::opendir(ExpandFileName(folder.empty() ? "." : folder).c_str());
  if (d == nullptr) return;
  // listed_ is set only when the folder could be opened; an unreadable folder leaves an empty
  // list.
  listed_ = true;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names_.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names_.begin(), names_.end());
  folded_.reserve(names_.size());
  // Each pair holds a lowercase name and its index into the sorted names_. Sorting the pairs puts
  // names equal but for case in the byte order of their exact spellings.
  for (std::size_t i = 0; i < names_.size(); ++i)
    folded_.emplace_back(LowerCase(names_[i]), i);
  std::sort(folded_.begin(), folded_.end());
}

// Gives every spelling equal to name but for case, in byte order; lower_bound with index 0 lands
// on the first pair of that key.
std::vector<std::string> TFolderNames::Spellings(const std::string& name) const {
  std::vector<std::string> found;
  const std::string key = LowerCase(name);
  for (auto it = std::lower_bound(folded_.begin(), folded_.end(), std::make_pair(key, std::size_t(0)));
       it != folded_.end() && it->first == key; ++it)
    found.push_back(names_[it->second]);
  return found;
}

std::string TFolderNames::Find(const std::string& name) const {
  // The exact spelling wins; otherwise the first caseless match, the smallest in byte order, and
  // "" when none matches.
  if (std::binary_search(names_.begin(), names_.end(), name)) return name;
  const std::string key = LowerCase(name);
  const auto it = std::lower_bound(folded_.begin(), folded_.end(), std::make_pair(key, std::size_t(0)));
  return it != folded_.end() && it->first == key ? names_[it->second] : std::string();
}

namespace {

// What a folder's own entry says of its names: any name made, removed or
// renamed in it changes its modification or change time.
struct TFolderStamp {
  dev_t Device = 0;
  ino_t Node = 0;
  timespec Modified{}, Changed{};
  // Device and inode tell apart a different folder put at the same path; the two times reveal any
  // name made, removed or renamed in it.
  bool operator==(const TFolderStamp& o) const {
    return Device == o.Device && Node == o.Node && Modified.tv_sec == o.Modified.tv_sec &&
           Modified.tv_nsec == o.Modified.tv_nsec && Changed.tv_sec == o.Changed.tv_sec &&
           Changed.tv_nsec == o.Changed.tv_nsec;
  }
};

std::optional<TFolderStamp> StampOf(const std::string& folder) {
  struct stat st {};
  // Gives nullopt for a missing path or one that is not a folder; two nullopt stamps compare
  // equal.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return TFolderStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

} // namespace

struct TFileFinderNoCase::TState {
  // a folder's names as listed, with the folder's stamp taken before
  struct TListing {
    std::unique_ptr<TFolderNames> Names;
    std::optional<TFolderStamp> Stamp;
  };
  // the folders listed, by their resolved path ("/" for the root)
  std::map<std::string, TListing> listings;
  // the existing folder found for each folder path asked ("" for the root);
  // a path found missing is not kept (walked again when asked again)
  std::map<std::string, std::string> folders;
  int listed = 0; // folders listed (read), again included

  void List(const std::string& key, TListing& listing) {
    // The stamp is taken before reading, so a change made during the read leaves a later stamp
    // different and forces a new listing.
    listing.Stamp = StampOf(key);
    listing.Names = std::make_unique<TFolderNames>(key);
    if (listing.Names->Listed()) ++listed;
  }

  /// The entry `part` of the existing folder `parent` ("" the root): its
  /// exact spelling, else the first caseless one; nullopt when none. A
  /// listing is read again where it names an entry that is gone (renamed
  /// since, even only in letter case) or misses one and the folder has
  /// changed since it was read; a folder unchanged is not read again.
  std::optional<std::string> Step(const std::string& parent, const std::string& part) {
    struct stat st {};
    const std::string exact = parent + "/" + part;
    // lstat counts a dangling link as an entry, and an exact spelling needs no listing at all.
    if (::lstat(exact.c_str(), &st) == 0) return exact;
    // The parent "" stands for the root, so the exact path is "/part" and the listing key is "/".
    const std::string key = parent.empty() ? "/" : parent;
    TListing& listing = listings[key];
    if (!listing.Names) List(key, listing);
    // Runs at most two passes. The first trusts the kept listing; it is stale when the entry found
    // is gone, or when nothing was found and the folder's stamp has changed. The folder is then
    // listed again, and a second stale result gives nullopt.
    for (bool again = true;; again = false) {
      const std::string entry = listing.Names->Find(part);
      const bool stale = entry.empty() ? StampOf(key) != listing.Stamp
                                       : ::lstat((parent + "/" + entry).c_str(), &st) != 0;
      if (!stale) return entry.empty() ? std::nullopt : std::optional<std::string>(parent + "/" + entry);
      if (!again) return std::nullopt;
      List(key, listing);
    }
  }

  /// The existing folder for the absolute, expanded `path`: its folders
  /// walked from the root in turn, up to the first one missing. Only the
  /// folder asked is remembered, so that a path of many folders costs memory
  /// in proportion to its length; a folder remembered that is gone is
  /// walked to again.
  std::optional<std::string> Folder(const std::string& path) {
    // A path of slashes alone is the root; trimming trailing slashes makes "/a/b/" and "/a/b"
    // share one entry.
    const std::size_t last = path.find_last_not_of('/');
    if (last == std::string::npos) return std::string(); // the root
    const std::string trimmed = path.substr(0, last + 1);
    const auto known = folders.find(trimmed);
    if (known != folders.end()) {
      // Trusts a remembered folder only if it is still a folder; otherwise the entry is dropped
      // and the path is walked again.
      if (StampOf(known->second.empty() ? "/" : known->second)) return known->second;
      folders.erase(known);
    }
    std::optional<std::string> found;
    // Only absolute paths are walked, and a relative one gives nullopt. With "/data/X" on disk,
    // "/Data/x" steps ("", "Data") to "/data", then ("/data", "x") to "/data/X".
    if (trimmed.front() == '/') {
      found = std::string();
      for (std::size_t at = 0; at < trimmed.size() && found;) {
        const std::size_t from = trimmed.find_first_not_of('/', at);
        if (from == std::string::npos) break;
        const std::size_t to = std::min(trimmed.find('/', from), trimmed.size());
        found = Step(*found, trimmed.substr(from, to - from));
        at = to;
      }
    }
    if (found) folders.emplace(trimmed, *found);
    return found;
  }
};

TFileFinderNoCase::TFileFinderNoCase() : state_(std::make_unique<TState>()) {}
TFileFinderNoCase::~TFileFinderNoCase() = default;

int TFileFinderNoCase::Listings() const {
  return state_->listed;
}

std::string TFileFinderNoCase::Find(const std::string& fileName) {
  if (fileName.empty()) return std::string();
  const std::string full = ExpandFileName(fileName);
  struct stat st {};
  // A name that exists as spelled is returned at once, without any listing.
  if (::stat(full.c_str(), &st) == 0) return full;
  const std::size_t end = full.find_last_not_of('/');
  // end skips trailing slashes: "/a/B/" gives end at 'B' and cut 2, so folder "/a" and part "B".
  const std::size_t cut = end == std::string::npos ? std::string::npos : full.rfind('/', end);
  std::optional<std::string> found;
  if (cut != std::string::npos) {
    const std::optional<std::string> folder = state_->Folder(full.substr(0, cut));
    if (folder) found = state_->Step(*folder, full.substr(cut + 1, end - cut));
  }
  if (!found) {
    SetLastError(ENOENT);
    return std::string();
  }
  // stat follows links, so a found entry that is a dangling link fails with its OS error.
  if (::stat(found->c_str(), &st) != 0) {
    CaptureOsError();
    return std::string();
  }
  return *found;
}

std::string FindFileNoCase(const std::string& fileName) {
  // Uses a fresh finder, so nothing is kept between calls; callers that look up many names keep a
  // TFileFinderNoCase instead.
  return TFileFinderNoCase().Find(fileName);
}

double FileAge(const std::string& fileName) {
  struct stat st {};
  // Gives -1 for a missing name or a folder; a folder records no error.
  if (!statPath(fileName, st) || S_ISDIR(st.st_mode)) return -1;
  return toDateTime(st.st_mtim);
}

int64_t FileSizeOf(const std::string& fileName) {
  struct stat st {};
  if (!statPath(fileName, st) || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::string ExeName() {
  std::vector<char> buf(PATH_MAX + 1);
  // readlink does not terminate the text, so the length n bounds it; /proc/self/exe exists on
  // Linux.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n < 0) {
    CaptureOsError();
    return std::string();
  }
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string GetEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable and an empty one both give "".
  return value != nullptr ? std::string(value) : std::string();
}

// ---- Folders with their contents ------------------------------------------------

namespace {
/// Records the error of a folder operation; true when there was none.
bool recordError(const std::error_code& ec) {
  if (!ec) return true;
  SetLastError(ec.value());
  return false;
}
} // namespace

bool DeleteTree(const std::string& path) {
  if (path.empty()) {
    SetLastError(ENOENT);
    return false;
  }
  std::error_code ec;
  // remove_all removes a link itself, not what it points to, and returns the count removed; 0
  // means the path did not exist, reported as ENOENT.
  const std::uintmax_t removed = std::filesystem::remove_all(ExpandFileName(path), ec);
  if (!recordError(ec)) return false;
  if (removed == 0) {
    SetLastError(ENOENT);
    return false;
  }
  return true;
}

bool CopyTree(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) {
    SetLastError(ENOENT);
    return false;
  }
  std::error_code ec;
  // Copies recursively with the default options, so a file that already exists in the target makes
  // the copy fail.
  std::filesystem::copy(ExpandFileName(source), ExpandFileName(target),
                        std::filesystem::copy_options::recursive, ec);
  return recordError(ec);
}

// ---- Directory listing ----------------------------------------------------------

struct TSearchRec::State {
  // A snapshot taken by FindFirst, with next as the index of the entry to hand out; copies of a
  // TSearchRec share this state and its cursor through the shared_ptr.
  std::vector<TSearchRec> entries;
  size_t next = 0;
};

namespace {
// Copies the next entry's fields into rec and returns 0; gives ENOENT when the search is closed or
// exhausted.
int nextEntry(TSearchRec& rec) {
  if (!rec.state || rec.state->next >= rec.state->entries.size()) {
    SetLastError(ENOENT);
    return ENOENT;
  }
  auto state = rec.state;
  const TSearchRec& e = state->entries[state->next++];
  rec.Name = e.Name;
  rec.Size = e.Size;
  rec.Attr = e.Attr;
  rec.Time = e.Time;
  return 0;
}
} // namespace

int FindFirst(const std::string& path, int attr, TSearchRec& rec) {
  // Ends any previous search held by rec before starting a new one.
  FindClose(rec);
  const std::string full = ExpandFileName(path);
  const std::string dir = ExtractFileDir(full);
  std::string mask = ExtractFileName(full);
  // "*.*" and an empty mask match every name, including names without a dot.
  if (mask == "*.*" || mask.empty()) mask = std::string(1, '*');

  DIR* d = ::opendir(dir.c_str());
  // Returns the value CaptureOsError gives, for a folder that cannot be opened.
  if (d == nullptr) return CaptureOsError();
  auto state = std::make_shared<TSearchRec::State>();
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // FNM_CASEFOLD matches the mask regardless of case.
    if (::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    struct stat st {};
    // Entries whose stat fails, such as dangling links or names removed meanwhile, are skipped.
    if (::stat((IncludeTrailingPathDelimiter(dir) + name).c_str(), &st) != 0) continue;
    TSearchRec entry;
    entry.Name = name;
    entry.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    entry.Time = toDateTime(st.st_mtim);
    if (S_ISDIR(st.st_mode))
      entry.Attr |= faDirectory;
    else
      entry.Attr |= faArchive;
    if (name[0] == '.') entry.Attr |= faHidden;
    if (::access((IncludeTrailingPathDelimiter(dir) + name).c_str(), W_OK) != 0)
      entry.Attr |= faReadOnly;
    // Folders and dot-named entries are kept only when attr asks for them; no other bit of attr
    // filters anything.
    if ((entry.Attr & faDirectory) && !(attr & faDirectory)) continue;
    if ((entry.Attr & faHidden) && !(attr & faHidden)) continue;
    state->entries.push_back(std::move(entry));
  }
  ::closedir(d);
  // Sorted by name in byte order, so the order does not depend on readdir; an empty result makes
  // nextEntry return ENOENT.
  std::sort(state->entries.begin(), state->entries.end(),
            [](const TSearchRec& a, const TSearchRec& b) { return a.Name < b.Name; });
  rec.state = state;
  return nextEntry(rec);
}

int FindNext(TSearchRec& rec) {
  return nextEntry(rec);
}

void FindClose(TSearchRec& rec) {
  rec.state.reset();
}
