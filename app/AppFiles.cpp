#include "app/AppFiles.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

#include <vector>

namespace {

std::string& ExeNameOverride() {
  static std::string name;
  return name;
}

} // namespace

std::string ApplicationFolder() {
  const std::string& exe = ExeNameOverride().empty() ? ExeName() : ExeNameOverride();
  return IncludeTrailingPathDelimiter(ExtractFileDir(exe));
}

void SetExeNameForTests(const std::string& exeName) {
  ExeNameOverride() = exeName;
}

namespace {

/// Makes the temporary of a replacing write anew as a regular file of this
/// writer (what lay at its name is removed, never followed), so that `write`
/// may open it by name, and runs `write` on it. An error names `fileName`:
/// the user knows the file, not the temporary one beside it.
void WriteTemporary(const std::string& fileName, const std::string& temporary,
                    const std::function<void(const std::string& temporary)>& write) {
  try {
    const int handle = CreateTemporaryFile(temporary);
    if (handle < 0) {
      const int err = GetLastError();
      throw EFCreateError("Cannot create file " + temporary + ": " + SysErrorMessage(err));
    }
    CloseFile(handle);
    write(temporary);
  } catch (Exception& e) {
    e.SetMessage(StringReplace(e.Message(), temporary, fileName, rfReplaceAll));
    throw;
  }
}

} // namespace

void SaveFileReplacing(const std::string& fileName,
                       const std::function<void(const std::string& temporary)>& write) {
  const std::string temporary = fileName + ".new";
  auto removeTemporary = ScopeExit([&] { DeleteFile(temporary); });
  WriteTemporary(fileName, temporary, write);
  if (!RenameFileReplacing(temporary, fileName))
    throw Exception("Cannot write " + fileName + ": " + SysErrorMessage(GetLastError()));
}

void SaveFileNew(const std::string& fileName,
                 const std::function<void(const std::string& temporary)>& write) {
  const std::string temporary = fileName + ".new";
  auto removeTemporary = ScopeExit([&] { DeleteFile(temporary); });
  WriteTemporary(fileName, temporary, write);
  // A rename that never replaces (a hard link where the file system has no
  // such rename): a file that appeared at the name meanwhile stays.
  if (!RenameFile(temporary, fileName))
    throw Exception("Cannot write " + fileName + ": " + SysErrorMessage(GetLastError()));
}

void SaveFileRecycling(const std::string& fileName, const std::function<void(TStream&)>& write) {
  const std::string temporary = fileName + ".new";
  auto removeTemporary = ScopeExit([&] { DeleteFile(temporary); });
  try {
    int handle = OpenIdleTemporary(temporary);
    if (handle < 0) handle = CreateTemporaryFile(temporary);
    if (handle < 0) {
      const int err = GetLastError();
      throw EFCreateError("Cannot create file " + temporary + ": " + SysErrorMessage(err));
    }
    auto close = ScopeExit([handle] { CloseFile(handle); });
    THandleStream stream(handle);
    write(stream);
    // A kept temporary that held more than was written is cut to it; one
    // that ends where the writing ended (a capture of the same size) is
    // left as it is.
    const int64_t end = stream.Position();
    int64_t size = 0, modified = 0;
    if (!GetFileHandleStamp(handle, size, modified) || size != end) stream.SetSize(end);
  } catch (Exception& e) {
    e.SetMessage(StringReplace(e.Message(), temporary, fileName, rfReplaceAll));
    throw;
  }
  // Names are exchanged only with a regular file: anything else at the
  // name (a link, a folder) is left to the rename, as a replacing write does.
  if (GetFileEntry(fileName).Kind == TFileEntry::Regular && ExchangeFiles(temporary, fileName)) {
    removeTemporary.Dismiss();
    return;
  }
  if (!RenameFileReplacing(temporary, fileName))
    throw Exception("Cannot write " + fileName + ": " + SysErrorMessage(GetLastError()));
}

void SaveTextRecycling(const std::string& fileName, const std::string& text) {
  SaveFileRecycling(fileName, [&](TStream& stream) {
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  });
}

void RemoveRecycledTemporary(const std::string& fileName) {
  DeleteFile(fileName + ".new");
}

void SaveTextReplacing(const std::string& fileName, const std::string& text) {
  SaveFileReplacing(fileName, [&](const std::string& temporary) {
    TFileStream file(temporary, fmCreateTemporary);
    file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  });
}

namespace {

/// The files of the program in its folder that are written through
/// temporaries.
const char* const kWrittenFiles[] = {"skorvaplinth.ini", "image1.bmp", "image1.jpg",
                                     "image1.jgw",       "print.bmp",  "mapg.htm"};

/// Whether `name` is a temporary of `file`: `file` + ".new" (a replacing
/// write) or "." + `file` + "." + six letters or digits (an atomic write).
bool IsTemporaryOf(const std::string& name, const std::string& file) {
  if (name == file + ".new") return true;
  const std::string head = "." + file + ".";
  if (name.size() != head.size() + 6 || name.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      return false;
  }
  return true;
}

} // namespace

void RemoveStaleTemporaries(const std::string& folder) {
  const std::string dir = IncludeTrailingPathDelimiter(folder);
  std::vector<std::string> stale;
  TSearchRec rec;
  for (int found = FindFirst(dir + "*", faAnyFile & ~faDirectory, rec); found == 0;
       found = FindNext(rec))
    for (const char* file : kWrittenFiles)
      if (IsTemporaryOf(rec.Name, file)) stale.push_back(dir + rec.Name);
  FindClose(rec);
  for (const std::string& path : stale)
    DeleteFile(path);
}
