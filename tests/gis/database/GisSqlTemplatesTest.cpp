// Macro expansion, dialects, support files and SQL identifiers.
#include "gis/database/GisSqlTemplates.h"

#include "gis/core/GisDefsSystem.h"
#include "platform/rtl/StringList.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace sqltemplates_test {

// Loads `lines` as NAME=VALUE entries into a string list and expands `text` against it, so each
// case gives its whole macro table as one newline-separated string.
std::string ExpandWith(const std::string& text, const std::string& lines) {
  TStringList list;
  list.SetText(lines);
  return GisExpandTemplate(text, &list);
}

// The cases pin the scanner down: a macro name runs from "<#" up to "#>", so "<#A#B#>" names
// "A#B". A lone "<" at the end, or a macro never closed, is dropped. "<<#DOUBLE#>" is expected
// back unchanged.
TEST(GisSqlTemplates, MacroScanner) {
  struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"CREATE TABLE <#vrkGISLayerSQL#> (X <#DOUBLE#>)", "CREATE TABLE vrkGISLayerSQL (X DOUBLE PRECISION)"},
      {"a <#NOT NULL PRIMARY KEY#> b", "a NOT NULL PRIMARY KEY b"},
      {"x < y and x<=y", "x < y and x<=y"},
      {"ends with <", "ends with "},
      {"ends with <#", "ends with "},
      {"unfinished <#NAME", "unfinished "},
      {"<<#DOUBLE#>", "<<#DOUBLE#>"},
      {"<#A#B#>", "value of A#B"},
      {"<#A##>", "value of A#"},
      {"<#EMPTY#>|", "|"},
      {"<#double#>", "DOUBLE PRECISION"},
      {"<#LOOP#>", "<#DOUBLE#>"}, // values are not expanded again
  };
  // Names match in any case ("<#double#>" finds DOUBLE). EMPTY's value expands to nothing. LOOP's
  // value goes in as plain text. Names with no entry, such as vrkGISLayerSQL, come out as their
  // own name.
  const std::string lines = "DOUBLE=DOUBLE PRECISION\nA#B=value of A#B\nA#=value of A#\nEMPTY=\nLOOP=<#DOUBLE#>\n";
  for (const auto& c : cases) EXPECT_EQ(ExpandWith(c.Text, lines), c.Expected) << c.Text;
  // With no list, the callback receives the macro name and supplies the text. With neither a list
  // nor a callback, the macro expands to "".
  EXPECT_EQ(GisExpandTemplate("a<#X#>b", nullptr, [](const std::string& n) { return "[" + n + "]"; }), "a[X]b");
  EXPECT_EQ(GisExpandTemplate("a<#X#>b", nullptr), "ab");
}

TEST(GisSqlTemplates, BuiltinDialects) {
  TStringList db2;
  db2.SetText(GisSqlBuiltinDialect("db2"));
  // The db2 table maps vrkGISLayerSQL to vrkGIS, where the default table keeps the name.
  EXPECT_EQ(GisExpandTemplate("SELECT * FROM <#vrkGISLayerSQL#>", &db2), "SELECT * FROM vrkGIS");
  TStringList jet;
  // An unknown dialect name falls back to the table whose first line is ENGINE=MSJET.
  jet.SetText(GisSqlBuiltinDialect("no such"));
  EXPECT_EQ(GisExpandTemplate("SELECT * FROM <#vrkGISLayerSQL#>", &jet), "SELECT * FROM vrkGISLayerSQL");
  EXPECT_EQ(jet[0], "ENGINE=MSJET");
  TStringList ib;
  ib.SetText(GisSqlBuiltinDialect("INTERBASE"));
  // In the InterBase table, DESC is empty and OPERATOR is a single space, so the bars show exactly
  // what each macro gives.
  EXPECT_EQ(GisExpandTemplate("<#BLOB#>|<#DESC#>|<#OPERATOR#>|", &ib), "BLOB|| |");
  TStringList oracle;
  oracle.SetText(GisSqlBuiltinDialect("Oracle"));
  EXPECT_EQ(oracle.Values("ENGINEOPTIONS"), "1");
  EXPECT_EQ(oracle.Values("UID"), "FUID");
  EXPECT_EQ(oracle.Values(":WKB_GEOMETRY"), "empty_blob()");
}

TEST(GisSqlTemplates, DialectFilesReplaceTheBuiltinTableWhole) {
  sktest::TTempDir dir("dialect");
  std::filesystem::create_directories(dir / "Vornakel/SQLDIALECT");
  dir.Write("Vornakel/SQLDIALECT/MSJET", "ENGINE=MSJET\nBLOB=IMAGE\n");
  // CommonFilesDir is saved, then pointed at the temp folder, so dialects are read from
  // Vornakel/SQLDIALECT below it. It is put back, or unset, at the end.
  const char* old = std::getenv("CommonFilesDir");
  const std::string saved = old ? old : "";
  ::setenv("CommonFilesDir", dir.Path().c_str(), 1);
  TStringList d;
  d.SetText(GisSqlDialect("MSJET"));
  // The file replaces the built-in MSJET table as a whole: DOUBLE and BIGINT are not in the file,
  // so they expand to their own names.
  EXPECT_EQ(GisExpandTemplate("<#BLOB#> <#DOUBLE#> <#BIGINT#>", &d), "IMAGE DOUBLE BIGINT");
  EXPECT_EQ(GisLoadSupportFile("SQLDIALECT", "MSJET"), "ENGINE=MSJET\r\nBLOB=IMAGE\r\n");
  EXPECT_EQ(GisLoadSupportFile("SQLDIALECT", "NONE"), "");
  // The shipped list: the built-in dialects, then the files of the folder
  // with plain names (upper case, once); folders and other names are none.
  dir.Write("Vornakel/SQLDIALECT/custom", "ENGINE=CUSTOM\n");
  dir.Write("Vornakel/SQLDIALECT/not-plain", "ENGINE=X\n");
  std::filesystem::create_directories(dir / "Vornakel/SQLDIALECT/FOLDER");
  // The built-in names come first, in a fixed order, then "custom" upper-cased. "not-plain" and
  // FOLDER are left out.
  EXPECT_EQ(GisSqlShippedDialects(),
            (std::vector<std::string>{"MSJET", "MSSQL", "INTERBASE", "MYSQL", "DB2", "ORACLE",
                                      "ADVANTAGE", "SAPDB", "CUSTOM"}));
  EXPECT_EQ(GisLoadSupportFile("SQLDIALECT", "FOLDER"), "");
  // The shipped dialects of the two engines.
  const char* share = std::getenv("SK_SHARE_DIR");
  // The shipped POSTGRES and SQLITE dialect files are read from SK_SHARE_DIR.
  ASSERT_NE(share, nullptr);
  ::setenv("CommonFilesDir", share, 1);
  TStringList pg;
  pg.SetText(GisSqlDialect("POSTGRES"));
  EXPECT_EQ(pg.Values("ENGINE"), "POSTGRES");
  EXPECT_EQ(pg.Values("XMIN"), "GIS_XMIN");
  EXPECT_EQ(pg.Values("BLOB"), "BYTEA");
  TStringList lite;
  lite.SetText(GisSqlDialect("SQLITE"));
  EXPECT_EQ(lite.Values("ENGINE"), "SQLITE");
  EXPECT_EQ(lite.IndexOfName("ALTER"), -1);
  if (old) ::setenv("CommonFilesDir", saved.c_str(), 1);
  else ::unsetenv("CommonFilesDir");
}

// The name is matched in any case. Text inside single-quoted literals (with '' escapes) and inside
// double-quoted names is left alone, as is a name after a dot.
TEST(GisSqlTemplates, IdentifiersOutsideLiteralsAndQuotes) {
  EXPECT_EQ(GisSqlReplaceIdentifier("GIS_UID=5 AND NAME='GIS_UID'", "gis_uid", "GEO.UID"),
            "GEO.UID=5 AND NAME='GIS_UID'");
  EXPECT_EQ(GisSqlReplaceIdentifier("\"GIS_UID\" = T.GIS_UID OR _GIS_UID<>1", "GIS_UID", "X"),
            "\"GIS_UID\" = T.GIS_UID OR _X<>1");
  EXPECT_EQ(GisSqlReplaceIdentifier("A='it''s' AND B=1.5E3", "B", "C"), "A='it''s' AND C=1.5E3");
  // The list of names is CRLF-separated. A single use outside literals and quotes is enough for
  // true.
  EXPECT_TRUE(GisSqlUsesIdentifier("NAME='x''y' AND GIS_AREA>1", "GIS_LENGTH\r\nGIS_AREA\r\n"));
  EXPECT_FALSE(GisSqlUsesIdentifier("NAME='GIS_AREA'", "GIS_AREA"));
  EXPECT_FALSE(GisSqlUsesIdentifier("\"GIS_AREA\" > 1", "GIS_AREA"));
}

TEST(GisSqlTemplates, SafeIdentifiers) {
  // Letters are upper-cased, and a space or a leading digit becomes '_'.
  EXPECT_EQ(GisSafeIdentifier("roads 2004", "NAME"), "ROADS_2004");
  EXPECT_EQ(GisSafeIdentifier("2roads", "NAME"), "_ROADS");
  EXPECT_EQ(GisSafeIdentifier("ab cd", "NAME"), "AB_CD");
  // '_' is a name character: names with it keep their own name.
  EXPECT_EQ(GisSafeIdentifier("a_b", "NAME"), "A_B");
  EXPECT_EQ(GisSafeIdentifier("_x", "NAME"), "_X");
  EXPECT_EQ(GisSafeIdentifier("road__x_1", "NAME"), "ROAD__X_1");
  EXPECT_EQ(GisSafeIdentifier("__", "NAME"), "__");
  // A text mostly replaced gets the fallback and a name made of the text
  // alone: the same text the same name whatever the clock says, another
  // text another name.
  const char* const replacedTexts[] = {"a b", "", "ąęł", "ą_ę", "b a"};
  std::vector<std::string> names;
  for (const char* text : replacedTexts) {
    // The tick source is set to two different values to show the fallback does not follow the
    // clock. The source is cleared before the checks.
    GisSetTickCountSource([] { return 0xBEEF; });
    const std::string first = GisSafeIdentifier(text, "NAME");
    GisSetTickCountSource([] { return 0x1234; });
    EXPECT_EQ(GisSafeIdentifier(text, "NAME"), first) << text;
    GisSetTickCountSource(nullptr);
    EXPECT_EQ(first.rfind("NAME_", 0), 0u) << first;
    EXPECT_GT(first.size(), 5u) << first;
    for (const char c : first.substr(5))
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << first;
    // Each fallback must differ from those of the texts before it, "a b" and "b a" included.
    for (const std::string& other : names)
      EXPECT_NE(first, other) << text;
    names.push_back(first);
  }
}

} // namespace sqltemplates_test
