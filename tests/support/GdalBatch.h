// Many small files converted by GDAL in one process: each gdal_translate
// command loads GDAL and its drivers anew, which on a busy machine costs far
// more than converting a small picture. The batch runs GDAL's Python
// bindings once for the whole list.
#pragma once

#include <string>
#include <vector>

#include "tests/support/RunTool.h"

namespace sktest {

struct TGdalTranslateJob {
  std::string Source;
  std::string Target;
  std::string Options; // gdal_translate's options, as on its command line
};

/// Runs every job through GDAL's Translate in one Python process; returns
/// what the process printed (the names of the jobs GDAL refused).
inline std::string GdalTranslateBatch(const std::vector<TGdalTranslateJob>& jobs) {
  // One job a line: source, target and options separated by tabs.
  std::string list;
  for (const TGdalTranslateJob& j : jobs)
    list += j.Source + "\t" + j.Target + "\t" + j.Options + "\n";
  const std::string script =
      "import sys\n"
      "from osgeo import gdal\n"
      "gdal.UseExceptions()\n"
      "for line in sys.stdin.read().splitlines():\n"
      "    src, dst, opts = line.split('\\t')\n"
      "    try:\n"
      "        gdal.Translate(dst, src, options=opts)\n"
      "    except Exception as e:\n"
      "        print(dst, e)\n";
  std::string quotedScript;
  for (char c : script) {
    if (c == '\'') quotedScript += "'\\''";
    else quotedScript += c;
  }
  std::string quotedList;
  for (char c : list) {
    if (c == '\'') quotedList += "'\\''";
    else quotedList += c;
  }
  return RunCommand("printf '%s' '" + quotedList + "' | /usr/bin/python3 -c '" + quotedScript + "' 2>&1");
}

} // namespace sktest
