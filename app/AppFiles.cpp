#include "app/AppFiles.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

#include <memory>

namespace {

std::string& ExeNameOverride() {
  static std::string name;
  return name;
}

/// The spare temporary file `spare` opened for writing over: the one there
/// when nobody else has it open, a new one otherwise.
std::unique_ptr<TFileStream> OpenSpare(const std::string& spare) {
  if (FileExists(spare)) {
    try {
      return std::make_unique<TFileStream>(spare, fmOpenWrite | fmShareExclusive);
    } catch (const EFOpenError&) {
      DeleteFile(spare); // its reader keeps what it opened
    }
  }
  return std::make_unique<TFileStream>(spare, fmCreate);
}

} // namespace

std::string ApplicationFolder() {
  const std::string& exe = ExeNameOverride().empty() ? ExeName() : ExeNameOverride();
  return IncludeTrailingPathDelimiter(ExtractFileDir(exe));
}

void SetExeNameForTests(const std::string& exeName) {
  ExeNameOverride() = exeName;
}

void SaveFileReplacing(const std::string& fileName,
                       const std::function<void(const std::string& temporary)>& write) {
  const std::string temporary = fileName + ".new";
  auto removeTemporary = ScopeExit([&] { DeleteFile(temporary); });
  try {
    write(temporary);
  } catch (Exception& e) {
    // The user knows the file, not the temporary one beside it.
    e.SetMessage(StringReplace(e.Message(), temporary, fileName, rfReplaceAll));
    throw;
  }
  if (!RenameFileReplacing(temporary, fileName))
    throw Exception("Cannot write " + fileName + ": " + SysErrorMessage(GetLastError()));
}

void SaveFileOverSpare(const std::string& fileName,
                       const std::function<void(TStream& file)>& write) {
  const std::string spare = fileName + ".new";
  auto removeSpare = ScopeExit([&] { DeleteFile(spare); });
  try {
    std::unique_ptr<TFileStream> file = OpenSpare(spare);
    write(*file);
    file->SetSize(file->Position()); // the end of a longer file before
  } catch (Exception& e) {
    e.SetMessage(StringReplace(e.Message(), spare, fileName, rfReplaceAll));
    throw;
  }
  if (ExchangeFiles(spare, fileName)) {
    removeSpare.Dismiss();
    return;
  }
  if (!RenameFileReplacing(spare, fileName))
    throw Exception("Cannot write " + fileName + ": " + SysErrorMessage(GetLastError()));
}

void SaveTextReplacing(const std::string& fileName, const std::string& text) {
  SaveFileReplacing(fileName, [&](const std::string& temporary) {
    TFileStream file(temporary, fmCreate);
    file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  });
}
