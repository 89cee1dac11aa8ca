// A point shapefile made byte by byte, for tests of tables whose bytes
// matter (code pages, damaged names).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace cptest {

using sktest::TTempDir;

inline std::string Be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string Le32(std::uint32_t v) {
  return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
inline std::string Le64(double d) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &d, 8);
  return out;
}

/// A point shapefile made byte by byte: one point per row at (i, i), the
/// table's columns (name bytes as given, text of the width) and rows (bytes
/// as given, padded), a language driver byte and, when given, a ".cpg".
inline void WriteByteShapefile(const TTempDir& dir, const std::string& stem,
                        const std::vector<std::pair<std::string, int>>& columns,
                        const std::vector<std::vector<std::string>>& rows, std::uint8_t driver,
                        const std::string& cpg) {
  const auto n = std::uint32_t(rows.size());
  auto header = [&](std::uint32_t words) {
    std::string h = Be32(9994) + std::string(20, '\0') + Be32(words) + Le32(1000) + Le32(1);
    h += Le64(1) + Le64(1) + Le64(double(n)) + Le64(double(n)) + std::string(32, '\0');
    return h;
  };
  std::string shp = header(50 + n * 14), shx = header(50 + n * 4);
  for (std::uint32_t i = 0; i < n; ++i) {
    shx += Be32(50 + i * 14) + Be32(10);
    shp += Be32(i + 1) + Be32(10) + Le32(1) + Le64(double(i + 1)) + Le64(double(i + 1));
  }
  int recordLength = 1;
  std::string fields;
  for (const auto& [name, width] : columns) {
    std::string d(32, '\0');
    std::memcpy(d.data(), name.data(), std::min<std::size_t>(name.size(), 11));
    d[11] = 'C';
    d[16] = char(width);
    fields += d;
    recordLength += width;
  }
  std::string dbf(32, '\0');
  dbf[0] = 3;
  dbf[1] = 124, dbf[2] = 1, dbf[3] = 1;
  std::memcpy(dbf.data() + 4, Le32(n).data(), 4);
  const auto headerLength = std::uint16_t(32 + fields.size() + 1);
  dbf[8] = char(headerLength & 0xFF), dbf[9] = char(headerLength >> 8);
  dbf[10] = char(recordLength & 0xFF), dbf[11] = char(recordLength >> 8);
  dbf[29] = char(driver);
  dbf += fields + '\x0D';
  for (const auto& row : rows) {
    dbf += ' ';
    for (std::size_t k = 0; k < columns.size(); ++k)
      dbf += row[k] + std::string(std::size_t(columns[k].second) - row[k].size(), ' ');
  }
  dbf += '\x1A';
  dir.Write(stem + ".shp", shp);
  dir.Write(stem + ".shx", shx);
  dir.Write(stem + ".dbf", dbf);
  if (!cpg.empty()) dir.Write(stem + ".cpg", cpg);
}

} // namespace cptest
