// The SQL text of every command template of the native, OpenGIS and
// GeoMedia layers and of the second-version pixel store, expanded under each
// dialect the system knows and filled with representative arguments, against
// expected files; and every statement of them checked on its engine.
//
// Expected texts: tests/data/sql/<family>/<DIALECT>.sql, one line per step of
// the family's table below, in command order: the command number, a tab and
// the filled text (CR, LF, tab and backslash written \r, \n, \t, \\); lines
// starting with '#' are comments. Run the test with SK_UPDATE_GOLDEN=1 to
// rewrite them from the code, then read every changed line against the
// schema before committing it.
//
// The engine check prepares each statement the layers run (SQLite:
// sqlite3_prepare_v2; PostgreSQL: the server parses and analyses it) and then
// runs the DDL, so that later statements find their tables and PostgreSQL,
// which analyses DDL only when it runs it, checks types and names too. MSJET,
// SQLITE, MYSQL and ORACLE run on a SQLite file, as the layers run them;
// POSTGRES on the test server. The other dialects (SQL Server, InterBase,
// DB2, Advantage, SAP DB) have no engine here: their texts are checked
// against the expected files only.
#include "gis/core/GisDefsSystem.h"
#include "gis/database/GisFilePixelStore2.h"
#include "gis/database/GisLayerSqlAdo.h"
#include "gis/database/GisLayerSqlGm.h"
#include "gis/database/GisLayerSqlOgis.h"
#include "gis/database/GisSqlTemplates.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DataEngines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>

namespace sqlgolden_test {

// What a step is:
//   'r' a statement the layer runs on this family's engines: checked on them;
//   'x' a statement no operation runs, checked as well (the metadata indexes);
//   's' a statement for SQL Server warehouses only (no server here);
//   'n' a statement no operation runs (kept as data);
//   'f' a name or a fragment of a statement.
struct TGoldenStep {
  int N;
  char Kind;
  /// The Format arguments, '|' between them: "$X" a name of the family (see
  /// the Names functions), "#n" an integer, "@n" the filled text of the last
  /// step of command n, "~" an empty text, anything else the text itself.
  const char* Args;
};

const char* const kDialects[] = {"MSJET", "MSSQL", "INTERBASE", "MYSQL", "DB2",
                                 "ORACLE", "ADVANTAGE", "SAPDB", "SQLITE", "POSTGRES"};

// Names made the way the layers make them from user text (a tick and blanks).
std::string SafeName(const std::string& text) {
  return GisSafeIdentifier(text, "NAME");
}

// ---- the native layer -----------------------------------------------------------------------

const TGoldenStep kNativeSteps[] = {
    {0, 'r', ""}, {4, 'r', ""}, {1, 'r', "$G"}, {5, 'r', "$G|$G"}, {6, 'r', "$G|$G"},
    {7, 'r', "$G|$G"}, {8, 'r', "$G|$G"}, {9, 'r', "$G|$G"}, {2, 'r', "$F"}, {5, 'r', "$F|$F"},
    {10, 'r', "$L|-10.5|20.25|-5|45.125|#5"}, {11, 'r', "$L|-10.5|20.25|-5|45.125|#5"},
    {12, 'r', "-10.5|20.25|-5|45.125|#5|$L"}, {13, 'r', "$L"}, {14, 'r', "$F"}, {15, 'r', "$F|$U=0"},
    {16, 'r', "$F|$G|#7"}, {17, 'r', "$F|$G|-10.5|20.25|-5|45.125|$Q"},
    {18, 'r', "$F|$G|$Q>10|-10.5|20.25|-5|45.125|$Q"}, {19, 'r', "$F|$G|$Q"},
    {20, 'r', "$F|$G|$Q>10|$Q"}, {21, 'r', "$G"}, {22, 'r', "$G|#7"}, {24, 'f', ""},
    {25, 'n', "$G|@24|$U|$U|~"}, {26, 'f', ""}, {27, 'f', ""}, {28, 'f', ""}, {29, 'f', ""},
    {31, 'f', ""}, {30, 'n', "$G|@28|@29|~"}, {33, 'r', "$F|$C|#20"}, {34, 'r', "$F|$C|#30"},
    {35, 'r', "$F|SURVEYED"}, {36, 'r', "$F|PAVED"}, {37, 'r', "$F|LANES"}, {38, 'r', "$F|TRAFFIC"},
    {39, 'r', "$F|WIDTH"}, {32, 'r', "$F|$C"}, {40, 'f', ""}, {41, 'f', "$U|#7"},
    {42, 'f', "$Q|#7|$Q|#107"}, {43, 'f', "$L"}, {44, 'f', ""}, {45, 'f', ""}, {46, 'f', ""},
    {47, 'f', ""}, {48, 'f', ""}, {49, 'f', ""}, {50, 'f', ""}, {51, 'f', ""}, {52, 'f', ""},
    {53, 'f', ""}, {54, 'f', ""}, {55, 'f', ""}, {23, 'r', "$L"}, {3, 'r', "$F"}, {3, 'r', "$G"},
};

std::map<std::string, std::string> NativeNames(const std::vector<std::string>& c) {
  const std::string layer = SafeName("O'Neil roads");
  return {{"L", layer},
          {"G", layer + "_" + c[54]},
          {"F", layer + "_" + c[55]},
          {"U", c[52]},
          {"Q", c[54] + "." + c[52]},
          {"C", SafeName("street's name")}};
}

// ---- the OpenGIS layer ----------------------------------------------------------------------

const TGoldenStep kOgisSteps[] = {
    {0, 'r', ""}, {75, 'r', ""}, {1, 'r', "$R"}, {1, 'r', "$RS"}, {31, 'r', "$R|#1|~|#0|~"},
    {2, 'r', "$T"}, {69, 'r', "$T|$T"}, {70, 'r', "$T|$T"}, {71, 'r', "$T|$T"}, {72, 'r', "$T|$T"},
    {73, 'r', "$T|$T"}, {4, 'r', "$F"}, {69, 'r', "$F|$F"}, {3, 'r', "$N"}, {74, 'r', "$N|$N"},
    {4, 'r', "$NF"}, {30, 'r', "~|gis|$F|$K|~|gis|$T|#1|#9|#2|#0|#1"}, {7, 'f', ""}, {8, 'f', ""},
    {9, 'f', ""}, {6, 'r', "$R|$W"}, {10, 'r', "$T"}, {11, 'r', "$T"}, {12, 'r', "$T"},
    {13, 'r', "$T"}, {14, 'r', "$T"}, {15, 'r', "$F"}, {16, 'r', "$F|$K=0"},
    {17, 'r', "$F|$T|$K|#7|$K|$K"}, {18, 'r', "$F|$T|-10.5|20.25|-5|45.125|$K|$K|$K"},
    {19, 'r', "$F|$T|$Q>10|-10.5|20.25|-5|45.125|$K|$K|$Q"}, {20, 'r', "$F|$T|$K|$K|$K"},
    {21, 'r', "$F|$T|$K|$K|$Q>10|$Q"}, {22, 'r', "$N|$NF|$K|$K|$K"},
    {23, 'r', "$N|$NF|$K|$K|$Q>10|$K"}, {24, 'r', "$T|$K|#7"}, {24, 'r', "$N|$K|#7"},
    {26, 'r', "#9|$WU"}, {27, 'f', ""}, {28, 'f', ""}, {29, 'n', "$T|@27|$K|$K|~"}, {32, 'f', ""},
    {33, 'f', ""}, {34, 'f', ""}, {35, 'f', ""}, {37, 'f', ""}, {36, 'n', "$T|@32|@34|~"},
    {39, 'r', "$F|$C|#20"}, {40, 'r', "$F|$C|#30"}, {41, 'r', "$F|SURVEYED"}, {42, 'r', "$F|PAVED"},
    {43, 'r', "$F|LANES"}, {44, 'r', "$F|TRAFFIC"}, {45, 'r', "$F|WIDTH"}, {38, 'r', "$F|$C"},
    {46, 'f', ""}, {47, 'f', "$K|#7"}, {48, 'f', "$Q|#7|$Q|#107"}, {49, 'f', "~|gis|$T"},
    {50, 'f', ""}, {51, 'f', ""}, {52, 'f', ""}, {53, 'f', ""}, {54, 'f', ""}, {55, 'f', ""},
    {56, 'f', ""}, {57, 'f', ""}, {58, 'f', ""}, {59, 'f', ""}, {60, 'f', ""}, {61, 'f', ""},
    {62, 'f', ""}, {63, 'f', ""}, {64, 'f', ""}, {65, 'f', ""}, {66, 'f', ""}, {67, 'f', ""},
    {68, 'f', ""}, {76, 'f', ""}, {77, 'f', ""}, {78, 'f', ""}, {25, 'r', "$WU"}, {5, 'r', "$NF"},
    {5, 'r', "$N"}, {5, 'r', "$F"}, {5, 'r', "$T"},
};

// The catalogue condition as the layer builds it (catalog empty, schema
// "gis"), with or without the catalogue alias.
std::string OgisCondition(const std::vector<std::string>& c, const std::string& table, bool prefixed) {
  const std::string p = prefixed ? "GC." : "";
  const std::string catalog = p + c[7], schema = p + c[8], name = p + c[9];
  return Format("%s AND %s AND %s", {Format("((%s='') OR (%s IS NULL)) ", {catalog, catalog}),
                                     Format("(%s='%s')", {schema, "gis"}),
                                     Format("(%s='%s')", {name, table})});
}

std::map<std::string, std::string> OgisNames(const std::vector<std::string>& c) {
  const std::string table = SafeName("O'Neil roads"), normalized = SafeName("O'Neil rivers");
  return {{"T", table},
          {"F", table + c[67]},
          {"N", normalized},
          {"NF", normalized + c[67]},
          {"R", c[52]},
          {"RS", c[53]},
          {"K", c[64]},
          {"Q", c[66] + "." + c[64]},
          {"W", OgisCondition(c, table, true)},
          {"WU", OgisCondition(c, table, false)},
          {"C", SafeName("street's name")}};
}

// ---- the GeoMedia layer ---------------------------------------------------------------------

const TGoldenStep kGmSteps[] = {
    {0, 'r', ""}, {1, 'r', ""}, {2, 'r', ""}, {3, 'r', ""}, {4, 'r', ""}, {5, 'r', ""}, {6, 'r', ""},
    {61, 'r', "GAliasTable|TableType, TableName|'INGRFeatures','GFeatures'|~"}, {9, 'r', ""},
    {10, 'r', ""}, {11, 'r', ""},
    {61, 'r',
     "GSQLOperatorTable|[Operator], [OperatorClass], [Description]|'AVG','gdbStatistics','Finds the "
     "average of a column''s values.'|~"},
    {7, 's', ""}, {8, 's', ""}, {12, 's', ""}, {13, 's', ""}, {36, 'r', "$GUID"}, {58, 'r', "$GUID"},
    {19, 'r', "$T|$T"}, {92, 'r', "$T|$T"}, {14, 's', "$T|$T"}, {15, 's', "$T|$T"}, {16, 's', "$T|$T"},
    {17, 's', "$T|$T"}, {18, 's', "$T|$T"}, {56, 'r', "$T|$K"},
    {55, 'r', "#-1|General Number|#4|#-1|#0|$T|$K"}, {59, 's', "$T|$K|NULL|NULL|NULL|1"},
    {56, 'r', "$T|$G"}, {54, 'r', "#-1|#1|$GUID|$T|$G"}, {57, 'r', "$T|#1|$G"}, {23, 'r', "$T"},
    {25, 'r', "$T"}, {26, 'r', "$T|#-1"}, {27, 'r', "$T"}, {28, 's', "$T"}, {29, 'r', "$T"},
    {30, 'r', "$T|$K=0"}, {31, 'r', "$T|$K|#7"}, {32, 's', "$T|-10.5|20.25|-5|45.125|$K"},
    {33, 's', "$T|$Q>10|-10.5|20.25|-5|45.125|$Q"}, {34, 'r', "$T|$K"}, {35, 'r', "$T|$Q>10|$Q"},
    {37, 'r', "$T|$K|#7"}, {60, 's', "$T|$T|#7|$T"}, {49, 's', "$T"}, {64, 'r', "$T|$C|#20"},
    {65, 'r', "$T|$C|#30"}, {66, 'r', "$T|SURVEYED"}, {67, 'r', "$T|PAVED"}, {68, 'r', "$T|LANES"},
    {69, 'r', "$T|TRAFFIC"}, {70, 'r', "$T|WIDTH"}, {56, 'r', "$T|$C"},
    {55, 'r', "#0|~|#10|#-1|#0|$T|$C"}, {43, 'r', "$T|$C"}, {44, 'r', "$T|$C"}, {63, 'r', "$T|$C"},
    {20, 'n', "$T"}, {22, 'n', "$T"}, {24, 'n', "$T"}, {42, 'n', "$T|$C"}, {46, 'n', "#1|$T"},
    {47, 'n', "#1|~|gis|$T"}, {48, 'n', "#7|~|gis|$T"}, {50, 'f', ""}, {51, 'f', ""},
    {52, 'n', "$T|@51|$K|$K|~"}, {53, 'n', ""}, {62, 'n', "$T|7"}, {71, 'f', ""}, {72, 'f', "$K|#7"},
    {73, 'f', "$Q|#7|$Q|#107"}, {74, 'f', "~|gis|$T"}, {75, 'f', ""}, {76, 'f', ""}, {77, 'f', ""},
    {78, 'f', ""}, {79, 'f', ""}, {80, 'f', ""}, {81, 'f', ""}, {82, 'f', ""}, {83, 'f', ""},
    {84, 'f', ""}, {85, 'f', ""}, {86, 'f', ""}, {87, 'f', ""}, {88, 'f', ""}, {89, 'f', ""},
    {90, 'n', "$T|$T"}, {91, 'n', "$T|$T"}, {93, 'x', ""}, {94, 'x', ""}, {95, 'x', ""}, {96, 'x', ""},
    {97, 'x', ""}, {98, 'x', ""}, {99, 's', ""}, {100, 'f', ""}, {101, 'x', ""}, {102, 'x', ""},
    {103, 'f', ""}, {104, 'f', ""}, {38, 'r', "$T"}, {39, 'r', "$T"}, {40, 'r', "$T"}, {41, 'r', "$T"},
    {45, 's', "$T"}, {21, 'r', "$T"},
};

std::map<std::string, std::string> GmNames(const std::vector<std::string>& c) {
  return {{"T", SafeName("O'Neil roads")},
          {"K", c[85]},
          {"G", c[86]},
          {"Q", c[89] + "." + c[85]},
          {"GUID", "{090EBEC3-B278-4920-ACEE-1DAC2A55DCAF}"},
          {"C", SafeName("street's name")}};
}

// ---- the second-version pixel store ---------------------------------------------------------

const TGoldenStep kPixelSteps[] = {
    {0, 'r', ""}, {3, 'r', ""}, {1, 'r', "$N"}, {4, 'r', "$N|$N"}, {5, 'r', "$N|$N"}, {6, 'r', "$N|$N"},
    {7, 'r', "$N|-10.5|20.25|-5|45.125|0.5|#3|#75|#4|~"}, {8, 'r', "#4|$N"}, {9, 'r', "$N"},
    {11, 'r', "$N"}, {19, 'f', "#1|#2|#3"}, {12, 'r', "$N|@19"}, {13, 'f', ""}, {14, 'f', ""},
    {15, 'n', "$N|@13|@14|~"}, {16, 'f', ""}, {17, 'f', ""}, {18, 'n', "$N|@16|~"}, {20, 'f', ""},
    {21, 'f', ""}, {22, 'f', ""}, {23, 'f', ""}, {24, 'f', ""}, {25, 'f', ""}, {26, 'f', ""},
    {27, 'f', ""}, {28, 'f', ""}, {29, 'f', ""}, {30, 'f', ""}, {31, 'f', ""}, {32, 'f', ""},
    {33, 'f', ""}, {34, 'f', ""}, {35, 'r', "$N|#1|#-2|#400|#0|#300"}, {10, 'r', "$N"}, {2, 'r', "$N"},
};

std::map<std::string, std::string> PixelNames(const std::vector<std::string>&) {
  return {{"N", SafeName("O'Neil ortho")}};
}

// ---- families ---------------------------------------------------------------------------------

struct TGoldenFamily {
  const char* Name;
  std::vector<std::string> (*Templates)();
  std::span<const TGoldenStep> Steps;
  std::map<std::string, std::string> (*Names)(const std::vector<std::string>&);
  /// The configuration lines the layer holds (they come first in the lookup).
  const char* Config;
};

const TGoldenFamily kFamilies[] = {
    {"native", [] { return TGIS_LayerSqlAdo().CommandTemplates(); }, kNativeSteps, NativeNames,
     "Storage=Native\nLayer=O_NEIL_ROADS\n"},
    {"opengis", [] { return TGIS_LayerSqlOgisAdo().CommandTemplates(); }, kOgisSteps, OgisNames,
     "Storage=OpenGisBlob\nLayer=O_NEIL_ROADS;gis\n"},
    {"geomedia", [] { return TGIS_LayerSqlGmAdo().CommandTemplates(); }, kGmSteps, GmNames,
     "Storage=Geomedia\nLayer=O_NEIL_ROADS\n"},
    {"pixelstore2", [] { return TGIS_FilePixelStoreAbstract2::CommandTemplates(); }, kPixelSteps,
     PixelNames, "Storage=PixelStore2\nLayer=O_NEIL_ORTHO\n"},
};

const TGoldenFamily& FamilyNamed(const std::string& name) {
  for (const TGoldenFamily& f : kFamilies)
    if (name == f.Name) return f;
  throw Exception("no family " + name);
}

/// Points the common-files folder at the shipped dialect files for a scope.
class TShareDir {
public:
  TShareDir() {
    const char* old = std::getenv("CommonFilesDir");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    const char* share = std::getenv("SK_SHARE_DIR");
    ::setenv("CommonFilesDir", share != nullptr ? share : "", 1);
  }
  ~TShareDir() {
    if (had_) ::setenv("CommonFilesDir", saved_.c_str(), 1);
    else ::unsetenv("CommonFilesDir");
  }

private:
  bool had_ = false;
  std::string saved_;
};

/// The lookup list of a family's layer: its configuration lines, then the
/// dialect's (GeoMedia adds its naming lines to the dialect, and `extra`
/// stands for what a layer sets on its engine).
void LookupList(const TGoldenFamily& family, const std::string& dialect, bool oldNaming,
                const std::string& extra, TStringList& lookup) {
  lookup.SetText(std::string(family.Config) + "Dialect=" + dialect + "\n");
  TStringList d;
  d.SetText(GisSqlDialect(dialect));
  lookup.AddStrings(d);
  if (std::string(family.Name) == "geomedia") {
    if (oldNaming)
      for (const char* line : {"FeatureName=Name", "FieldName=Field", "IsKeyField=Key",
                               "FeatureDescription=Description", "FieldDescription=Description",
                               "FieldFormat=Format", "FieldType=Type", "IsFieldDisplayable=Displayable",
                               "FieldPrecision=Precision"})
        lookup.Add(line);
    else
      lookup.Add("Table=FeatureName");
  }
  if (!extra.empty()) lookup.Add(extra);
}

/// One filled step.
struct TFilledStep {
  int N;
  char Kind;
  std::string Sql;
};

std::vector<TFilledStep> FillSteps(const TGoldenFamily& family, const std::string& dialect, bool oldNaming,
                                   const std::string& extra = "") {
  TStringList lookup;
  LookupList(family, dialect, oldNaming, extra, lookup);
  std::vector<std::string> commands;
  for (const std::string& t : family.Templates()) commands.push_back(GisExpandTemplate(t, &lookup));
  const std::map<std::string, std::string> names = family.Names(commands);
  std::map<int, std::string> filled;
  std::vector<TFilledStep> out;
  for (const TGoldenStep& step : family.Steps) {
    std::vector<FormatArg> args;
    if (*step.Args != '\0') {
      std::vector<std::string> tokens(1);
      for (const char* p = step.Args; *p != '\0'; ++p)
        if (*p == '|') tokens.emplace_back();
        else tokens.back() += *p;
      for (std::string t : tokens) {
        if (t == "~") {
          args.emplace_back(std::string());
        } else if (t[0] == '#') {
          args.emplace_back(StrToInt64(t.substr(1)));
        } else if (t[0] == '@') {
          const int n = StrToInt(t.substr(1));
          args.emplace_back(filled.count(n) != 0 ? filled[n] : commands.at(static_cast<std::size_t>(n)));
        } else {
          // "$X" names, possibly followed by more text ("$Q>10").
          if (t[0] == '$') {
            std::size_t e = 1;
            while (e < t.size() && ((t[e] >= 'A' && t[e] <= 'Z'))) ++e;
            const auto it = names.find(t.substr(1, e - 1));
            if (it == names.end()) throw Exception("no name " + t);
            t = it->second + t.substr(e);
          }
          args.emplace_back(t);
        }
      }
    }
    std::string sql;
    try {
      sql = FormatList(commands.at(static_cast<std::size_t>(step.N)), args);
    } catch (const Exception& e) {
      throw Exception(std::string(family.Name) + " command " + IntToStr(step.N) + ": " + e.Message());
    }
    filled[step.N] = sql;
    out.push_back({step.N, step.Kind, sql});
  }
  return out;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
    case '\r': out += "\\r"; break;
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    case '\\': out += "\\\\"; break;
    default: out += c;
    }
  }
  return out;
}

/// The expected file's lines: "<n>\t<escaped text>", in command order.
std::vector<std::string> GoldenLines(std::vector<TFilledStep> steps) {
  std::stable_sort(steps.begin(), steps.end(), [](const TFilledStep& a, const TFilledStep& b) { return a.N < b.N; });
  std::vector<std::string> lines;
  for (const TFilledStep& s : steps) lines.push_back(IntToStr(s.N) + "\t" + Escape(s.Sql));
  return lines;
}

std::string GoldenPath(const std::string& family, const std::string& file) {
  const char* root = std::getenv("SK_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/sql/" + family + "/" + file + ".sql";
}

struct TGoldenCase {
  const char* Family;
  const char* Dialect;
  bool OldNaming;
};

std::vector<TGoldenCase> GoldenCases() {
  std::vector<TGoldenCase> cases;
  for (const TGoldenFamily& f : kFamilies) {
    for (const char* d : kDialects) cases.push_back({f.Name, d, false});
    if (std::string(f.Name) == "geomedia") cases.push_back({f.Name, "MSJET", true});
  }
  return cases;
}

std::string FileOf(const TGoldenCase& c) {
  return std::string(c.Dialect) + (c.OldNaming ? "-OLDNAMING" : "");
}

TEST(GisSqlGolden, EveryCommandHasAStep) {
  for (const TGoldenFamily& f : kFamilies) {
    const std::size_t count = f.Templates().size();
    std::set<int> seen;
    for (const TGoldenStep& s : f.Steps) {
      EXPECT_LT(static_cast<std::size_t>(s.N), count) << f.Name;
      seen.insert(s.N);
    }
    EXPECT_EQ(seen.size(), count) << f.Name << ": every command number has a step";
  }
}

TEST(GisSqlGolden, ExpansionsMatchTheExpectedFiles) {
  TShareDir share;
  GisSetTickCountSource([] { return 0xBEEF; });
  const bool update = std::getenv("SK_UPDATE_GOLDEN") != nullptr &&
                      std::string(std::getenv("SK_UPDATE_GOLDEN")) == "1";
  for (const TGoldenCase& c : GoldenCases()) {
    SCOPED_TRACE(std::string(c.Family) + "/" + FileOf(c));
    const std::vector<std::string> lines =
        GoldenLines(FillSteps(FamilyNamed(c.Family), c.Dialect, c.OldNaming));
    const std::string path = GoldenPath(c.Family, FileOf(c));
    if (update) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream out(path, std::ios::binary);
      out << "# " << c.Family << " commands under " << FileOf(c)
          << ": command number, tab, the text filled with the test's arguments\n";
      for (const std::string& l : lines) out << l << "\n";
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.good()) {
      ADD_FAILURE() << path << " is missing (SK_UPDATE_GOLDEN=1 writes it)";
      continue;
    }
    std::vector<std::string> expected;
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#') expected.push_back(line);
    for (std::size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
      const std::string got = i < lines.size() ? lines[i] : "(none)";
      const std::string want = i < expected.size() ? expected[i] : "(none)";
      EXPECT_EQ(got, want) << path << " line " << i + 2;
    }
  }
  GisSetTickCountSource(nullptr);
}

// ---- the engine check -------------------------------------------------------------------------

struct TEngineCase {
  const char* Family;
  const char* Dialect;
  bool OldNaming;
  const char* Engine; // "sqlite" or "postgres"
};

std::ostream& operator<<(std::ostream& os, const TEngineCase& c) {
  return os << c.Family << "_" << c.Dialect << (c.OldNaming ? "_old" : "") << "_" << c.Engine;
}

// Statements that fail on an engine by design.
struct TExpectedFailure {
  const char* Family;
  const char* Engine; // "" both
  int N;
  const char* Why;
};

const TExpectedFailure kExpectedFailures[] = {
    {"native", "sqlite", 34, "no ALTER COLUMN on SQLite: widening falls back and the width stays"},
    {"opengis", "sqlite", 40, "no ALTER COLUMN on SQLite: widening falls back and the width stays"},
    {"geomedia", "sqlite", 65, "no ALTER COLUMN on SQLite: widening falls back and the width stays"},
    {"native", "", 11, "the fallback for a catalogue of seven columns; this one has six"},
};

const TExpectedFailure* ExpectedFailure(const TEngineCase& c, int n) {
  for (const TExpectedFailure& f : kExpectedFailures)
    if (std::string(f.Family) == c.Family && f.N == n && (*f.Engine == '\0' || std::string(f.Engine) == c.Engine))
      return &f;
  return nullptr;
}

bool IsDdl(const std::string& sql) {
  const std::string head = UpperCase(Trim(sql)).substr(0, 6);
  return head == "CREATE" || head == "ALTER " || head == "DROP T";
}

class GisSqlGoldenEngine : public ::testing::TestWithParam<TEngineCase> {};

TEST_P(GisSqlGoldenEngine, StatementsPrepareOnTheirEngine) {
  const TEngineCase& c = GetParam();
  sktest::TTestEngine engine;
  if (std::string(c.Engine) == "sqlite") {
    SK_MAKE_TEST_ENGINE(engine, "sqlite");
  } else {
    // A schema per family (the test's own name is too long to tell them apart).
    std::string reason;
    engine.ConnectionString = sktest::PgSchemaConnection(std::string("golden_") + c.Family, reason);
    if (engine.ConnectionString.empty()) {
      if (sktest::PgRequired()) FAIL() << reason;
      GTEST_SKIP() << reason;
    }
  }
  TShareDir share;
  // What the GeoMedia layer sets on a SQLite connection (a single-column
  // INTEGER key is numbered by the engine).
  const std::string extra = std::string(c.Family) == "geomedia" ? "COUNTER=INTEGER" : "";
  const std::vector<TFilledStep> steps = FillSteps(FamilyNamed(c.Family), c.Dialect, c.OldNaming, extra);
  data::Connection conn;
  conn.Open(engine.ConnectionString);
  int checked = 0;
  for (const TFilledStep& s : steps) {
    if (s.Kind != 'r' && s.Kind != 'x') continue;
    SCOPED_TRACE(IntToStr(s.N) + ": " + s.Sql);
    if (const TExpectedFailure* f = ExpectedFailure(c, s.N)) {
      EXPECT_THROW(conn.Prepare(s.Sql), data::EDataError) << f->Why;
      continue;
    }
    try {
      conn.Prepare(s.Sql);
      if (IsDdl(s.Sql)) conn.Execute(s.Sql);
      ++checked;
    } catch (const Exception& e) {
      ADD_FAILURE() << "command " << s.N << " fails on " << c.Engine << ": " << e.Message();
    }
  }
  EXPECT_GT(checked, 10);
}

const TEngineCase kEngineCases[] = {
    {"native", "MSJET", false, "sqlite"},      {"native", "SQLITE", false, "sqlite"},
    {"native", "MYSQL", false, "sqlite"},      {"native", "ORACLE", false, "sqlite"},
    {"native", "POSTGRES", false, "postgres"}, {"opengis", "MSJET", false, "sqlite"},
    {"opengis", "SQLITE", false, "sqlite"},    {"opengis", "MYSQL", false, "sqlite"},
    {"opengis", "ORACLE", false, "sqlite"},    {"opengis", "POSTGRES", false, "postgres"},
    {"geomedia", "MSJET", false, "sqlite"},    {"geomedia", "MSJET", true, "sqlite"},
    {"pixelstore2", "MSJET", false, "sqlite"}, {"pixelstore2", "SQLITE", false, "sqlite"},
    {"pixelstore2", "MYSQL", false, "sqlite"}, {"pixelstore2", "ORACLE", false, "sqlite"},
    {"pixelstore2", "POSTGRES", false, "postgres"},
};

INSTANTIATE_TEST_SUITE_P(Dialects, GisSqlGoldenEngine, ::testing::ValuesIn(kEngineCases),
                         [](const ::testing::TestParamInfo<TEngineCase>& info) {
                           std::ostringstream os;
                           os << info.param;
                           return os.str();
                         });

} // namespace sqlgolden_test
