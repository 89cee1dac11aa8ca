/*
 * String helpers for file paths that treat both '/' and '\' as separators. They strip extensions,
 * derive backup and temporary names, and convert between absolute and relative forms. Texts
 * containing "://" or a carriage return count as non-paths, and the absolute and relative
 * conversions pass them through unchanged.
 */
#include "gis/core/GisDefsPaths.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Text with a scheme separator or a carriage return is not treated as a file path.
bool IsNotAPath(const std::string& text) {
  return text.find("://") != std::string::npos || text.find('\r') != std::string::npos;
}

// Index of the extension's '.' in the last component, or npos.
std::size_t ExtensionDot(const std::string& path) {
  // Scans back from the end and stops at the first separator, so a dot only in a folder name, as
  // in "a.b/c", gives npos.
  for (std::size_t i = path.size(); i-- > 0;) {
    if (path[i] == '.') return i;
    if (IsSeparator(path[i])) break;
  }
  return std::string::npos;
}

bool IsAbsolute(const std::string& name) {
  return !name.empty() && IsSeparator(name[0]);
}

} // namespace

std::string GisPathWithoutExt(const std::string& path) {
  std::string s = Trim(path);
  const std::size_t dot = ExtensionDot(s);
  // Blanks are trimmed first; "dir/name.shp" gives "dir/name", and a name with several dots loses
  // only its last extension.
  if (dot != std::string::npos) s.erase(dot);
  return s;
}

std::string GisFileNameWithoutExt(const std::string& path) {
  const std::string s = Trim(path);
  std::size_t start = 0;
  for (std::size_t i = s.size(); i-- > 0;) {
    if (IsSeparator(s[i])) {
      start = i + 1;
      break;
    }
  }
  return GisPathWithoutExt(s.substr(start));
}

std::string GisBackupFileName(const std::string& name) {
  const std::string trimmed = Trim(name);
  const std::size_t dot = ExtensionDot(trimmed);
  // Without an extension the untrimmed name gets ".~" appended; with one, "~" goes between dot and
  // extension: "map.shp" gives "map.~shp".
  if (dot == std::string::npos) return name + ".~";
  return GisPathWithoutExt(trimmed) + ".~" + trimmed.substr(dot + 1);
}

std::string GisTempFileName(const std::string& name) {
  return name + "~tmp";
}

std::string GisPathAbsolute(const std::string& baseFolder, const std::string& name) {
  if (IsNotAPath(name)) return name;
  if (name.empty()) return std::string();
  // A relative name is joined to the base folder only when that folder exists; otherwise it is
  // expanded on its own.
  if (IsAbsolute(name) || baseFolder.empty() || !DirectoryExists(baseFolder))
    return ExpandFileName(name);
  return ExpandFileName(IncludeTrailingPathDelimiter(ExpandFileName(baseFolder)) + name);
}

std::string GisPathRelative(const std::string& base, const std::string& path) {
  if (IsNotAPath(path) || path.empty()) return path;
  // Both sides are expanded without a base folder before they are compared character by character.
  const std::string b = GisPathAbsolute(std::string(), base);
  const std::string p = GisPathAbsolute(std::string(), path);
  const std::size_t common = [&] {
    std::size_t n = 0;
    while (n < b.size() && n < p.size() && b[n] == p[n])
      ++n;
    return n;
  }();
  std::size_t cut = 0;
  // Cuts after the last '/' inside the shared prefix, so partial folder names do not match: base
  // "/a/bc/x" and path "/a/bd/y" share "/a/b", cut is 3, and the result is "../bd/y"; only '/' is
  // counted here, not '\'.
  for (std::size_t i = 0; i < common; ++i)
    if (b[i] == '/') cut = i + 1;
  std::string prefix;
  for (std::size_t i = cut; i < b.size(); ++i)
    if (b[i] == '/') prefix += "../";
  return prefix + p.substr(cut);
}

std::string GisCommonFilesDir() {
  // The folder is built from the environment variable and is not checked to exist.
  return GetEnvironmentVariable("CommonFilesDir") + "/Vornakel";
}
