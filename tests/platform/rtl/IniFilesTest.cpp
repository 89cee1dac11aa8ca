/*
 * Tests two ini-file classes against the same rules. TMemIniFile loads a whole file into memory,
 * answers reads and writes from there, and writes back only on UpdateFile. TIniFile's writes reach
 * the file at once. Each test writes its input through RtlTempDir, opens it, and checks either the
 * returned values or the exact bytes left on disk. The rules covered are case-insensitive section
 * and key names, which of several equal keys wins, trimming, quotes, the byte-order mark, relative
 * paths and typed conversions.
 */
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"

#include "RtlTempDir.h"

#include <gtest/gtest.h>

namespace {
// Each odd line here drives a row below: mixed CRLF and LF endings, a key before any section, keys
// equal but for case, a header repeated in another case so that "late" joins the first section, a
// line without '=', and no line break after the last line.
const char* const kLayerIni = "; written by hand\r\n"
                              "orphan=before any section\r\n"
                              "[Vornakel Layer]\r\n"
                              "  Name =  Roads  \r\n"
                              "key=first\r\n"
                              "KEY=second\r\n"
                              "quoted=\"with quotes\"\r\n"
                              "empty=\r\n"
                              "  ; indented comment\r\n"
                              "no equals here\r\n"
                              "\r\n"
                              "[ vornakel layer 2 ]\n"
                              "a=1\n"
                              "[VORNAKEL LAYER]\r\n"
                              "key=third\r\n"
                              "late=merged";

// Joins the entries with '|' so that a whole list, order included, is checked in one comparison;
// an empty list gives "".
std::string joined(const TStrings& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i)
    out += (i ? "|" : "") + list.Get(i);
  return out;
}
} // namespace

TEST(TMemIniFileTest, ReadingRules) {
  RtlTempDir dir;
  TMemIniFile ini(dir.Write("roads.ini", kLayerIni));
  const struct {
    const char* section;
    const char* key;
    const char* expected;
  } rows[] = {
      {"Vornakel Layer", "Name", "Roads"},             // key and value trimmed
      {"vornakel layer", "NAME", "Roads"},             // sections and keys ignore case
      {"Vornakel Layer", "key", "first"},              // the first of equal keys wins
      {"Vornakel Layer", "quoted", "\"with quotes\""}, // no unquoting
      {"Vornakel Layer", "empty", ""},                 // present but empty: not the default
      {"Vornakel Layer", "late", "merged"},            // a section named twice is one
      {"Vornakel Layer 2", "a", "1"},                  // the header's name is trimmed
      {"Vornakel Layer", "no equals here", "<default>"},
      {"Vornakel Layer", "missing", "<default>"},
      {"", "orphan", "<default>"}, // lines before any section are skipped
      {"Missing Section", "a", "<default>"},
  };
  // The default "<default>" marks a missing value, which keeps it apart from "empty=", where the
  // key is present and reads as "".
  for (const auto& row : rows)
    EXPECT_EQ(ini.ReadString(row.section, row.key, "<default>"), row.expected)
        << row.section << "/" << row.key;

  TStringList list;
  ini.ReadSections(list);
  // Each section is listed once, in the spelling first seen: "[VORNAKEL LAYER]" folds into the
  // first header, and "[ vornakel layer 2 ]" comes back trimmed.
  EXPECT_EQ(joined(list), "Vornakel Layer|vornakel layer 2");
  ini.ReadSection("VORNAKEL LAYER", list);
  // Every key line of the merged section is listed in file order, duplicates included: five from
  // the first header, then "key" and "late" from the repeated one. The line without '=' and the
  // comment are left out.
  EXPECT_EQ(joined(list), "Name|key|KEY|quoted|empty|key|late");
  TStringList sortedKeys; // a sorted target keeps its own rules
  sortedKeys.SetSorted(true);
  int changes = 0;
  sortedKeys.OnChange = [&](TStrings*) { ++changes; };
  // The sorted target drops the repeated key/KEY/key entries and sorts without regard to case,
  // giving five names. A single OnChange call shows the fill ran inside one update bracket.
  ini.ReadSection("Vornakel Layer", sortedKeys);
  EXPECT_EQ(joined(sortedKeys), "empty|key|late|Name|quoted");
  EXPECT_EQ(changes, 1);
  sortedKeys.SetDuplicates(dupError);
  // Under dupError the repeated key throws, and the next line shows the update bracket is still
  // closed after the throw.
  EXPECT_THROW(ini.ReadSection("Vornakel Layer", sortedKeys), EStringListError);
  EXPECT_EQ(sortedKeys.UpdateCount(), 0) << "left in update mode";
  ini.ReadSectionValues("vornakel layer 2", list);
  EXPECT_EQ(joined(list), "a=1");
  EXPECT_TRUE(ini.SectionExists("VORNAKEL LAYER 2"));
  EXPECT_FALSE(ini.SectionExists("nope"));
  // ValueExists finds a key whose value is empty, but not a line that has no '='.
  EXPECT_TRUE(ini.ValueExists("Vornakel Layer", "EMPTY"));
  EXPECT_FALSE(ini.ValueExists("Vornakel Layer", "no equals here"));
}

TEST(TMemIniFileTest, RoundTripThroughUpdateFile) {
  RtlTempDir dir;
  const std::string path = dir.Write("roads.ini", kLayerIni);
  {
    TMemIniFile ini(path);
    ini.WriteString("vornakel layer", "NAME", "Streets"); // replaces the first Name
    ini.WriteString("Vornakel Layer", "Added", "x = y");
    ini.DeleteKey("Vornakel Layer", "key"); // the first of the two
    ini.EraseSection("VORNAKEL LAYER 2");
    ini.WriteString("New Section", "k", "v");
    ini.UpdateFile();
  }
  // The lines before the first section are gone. Both headers' keys sit under one header, and
  // "Name" keeps its stored spelling but loses its padding. The erased section's lines and the
  // blank line before it are gone. "Added" goes at the end of its section, the new section follows
  // a blank line, and every line, the last included, ends in CRLF.
  EXPECT_EQ(RtlTempDir::Read(path), "[Vornakel Layer]\r\n"
                                    "Name=Streets\r\n"
                                    "KEY=second\r\n"
                                    "quoted=\"with quotes\"\r\n"
                                    "empty=\r\n"
                                    "  ; indented comment\r\n" // kept where it stood
                                    "no equals here\r\n"
                                    "key=third\r\n"
                                    "late=merged\r\n"
                                    "Added=x = y\r\n"
                                    "\r\n"
                                    "[New Section]\r\n"
                                    "k=v\r\n");
  TMemIniFile again(path);
  // With "key=first" deleted, "KEY=second" is now the first match.
  EXPECT_EQ(again.ReadString("Vornakel Layer", "key", ""), "second");
  // Only the first '=' splits the line, so "x = y" reads back whole.
  EXPECT_EQ(again.ReadString("Vornakel Layer", "added", ""), "x = y");
  EXPECT_EQ(again.ReadString("new section", "K", ""), "v");

  TStringList lines;
  // GetStrings copies the loaded lines, and SetStrings feeds them to an instance built with an
  // empty name.
  again.GetStrings(lines);
  TMemIniFile memory("");
  memory.SetStrings(lines);
  EXPECT_EQ(memory.ReadString("Vornakel Layer", "late", ""), "merged");
  memory.UpdateFile(); // no name: nothing written
  memory.Clear();
  memory.GetStrings(lines);
  EXPECT_EQ(lines.Count(), 0);
}

// The file starts with a UTF-8 byte-order mark and holds one key three times in different cases.
TEST(TMemIniFileTest, ByteOrderMarkAndFoldedNames) {
  RtlTempDir dir;
  const std::string path = dir.Write("bom.ini", "\xEF\xBB\xBF[Łódź]\r\n"
                                                "Ulica=Piotrkowska\r\n"
                                                "ulica=second\r\n"
                                                "ULICA=third\r\n"
                                                "[Other]\r\n"
                                                "a=1\r\n");
  TMemIniFile ini(path);
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(joined(sections), "Łódź|Other") << "the mark must not hide the first section";
  // Case folding covers letters beyond ASCII, so "łÓDŹ" finds "Łódź".
  EXPECT_EQ(ini.ReadString("łÓDŹ", "ULICA", ""), "Piotrkowska");
  // Deleting a repeated key uncovers the next of the same name, in order.
  ini.DeleteKey("ŁÓDŹ", "ulica");
  EXPECT_EQ(ini.ReadString("Łódź", "Ulica", ""), "second");
  ini.DeleteKey("Łódź", "Ulica");
  EXPECT_EQ(ini.ReadString("Łódź", "Ulica", ""), "third");
  ini.DeleteKey("Łódź", "Ulica");
  EXPECT_FALSE(ini.ValueExists("Łódź", "ulica"));
  // A section whose last key is deleted no longer counts as existing.
  EXPECT_FALSE(ini.SectionExists("Łódź")) << "no keys left";
  // An erased section written again comes last.
  ini.EraseSection("łódź");
  ini.WriteString("ŁÓDŹ", "k", "v");
  ini.ReadSections(sections);
  // The rewritten section keeps the spelling of the call that wrote it.
  EXPECT_EQ(joined(sections), "Other|ŁÓDŹ");

  // TIniFile reads through the mark and keeps it when it rewrites the file.
  TIniFile direct(path);
  EXPECT_EQ(direct.ReadString("Łódź", "ulica", ""), "Piotrkowska");
  direct.WriteString("Other", "b", "2");
  const std::string head = "\xEF\xBB\xBF[Łódź]";
  // The byte-order mark and the first header still lead the file after TIniFile rewrites it.
  EXPECT_EQ(RtlTempDir::Read(path).substr(0, head.size()), head);
  EXPECT_EQ(TMemIniFile(path).ReadString("other", "B", ""), "2");
}

// The marked key and "key" stay two separate keys, so ReadSection finds two names.
TEST(TMemIniFileTest, ByteOrderMarkOnlyAtTheFileStart) {
  // U+FEFF inside the file belongs to the name it starts: a key beginning
  // with it keeps it through a save and a reload, in both ini classes.
  RtlTempDir dir;
  const std::string path = dir / "feff.ini";
  const std::string marked = "\xEF\xBB\xBFkey";
  {
    TMemIniFile ini(path);
    ini.WriteString("S", marked, "v");
    ini.WriteString("S", "key", "plain");
    ini.UpdateFile();
  }
  TMemIniFile again(path);
  EXPECT_EQ(again.ReadString("S", marked, ""), "v");
  EXPECT_EQ(again.ReadString("S", "key", ""), "plain");
  TStringList keys;
  again.ReadSection("S", keys);
  EXPECT_EQ(keys.Count(), 2);
  TIniFile direct(path);
  EXPECT_EQ(direct.ReadString("S", marked, ""), "v");
  direct.WriteString("S", marked, "w");
  EXPECT_EQ(TMemIniFile(path).ReadString("S", marked, ""), "w");
  EXPECT_EQ(TMemIniFile(path).ReadString("S", "key", ""), "plain");
}

// TCurrentDirGuard restores the current directory when the test ends, so SetCurrentDir here
// reaches no other test.
TEST(TMemIniFileTest, MissingFileAndLogicalFolder) {
  RtlTempDir dir;
  TCurrentDirGuard keepFolder;
  ASSERT_TRUE(SetCurrentDir(dir.Path()));
  {
    TMemIniFile ini("layer.shp.ini"); // relative: the logical folder
    TStringList sections;
    ini.ReadSections(sections);
    // A file that does not exist loads as empty without an error.
    EXPECT_EQ(sections.Count(), 0);
    ini.WriteInteger("S", "n", 5);
    ini.UpdateFile();
  }
  // UpdateFile creates the missing file from the relative name.
  EXPECT_EQ(RtlTempDir::Read(dir / "layer.shp.ini"), "[S]\r\nn=5\r\n");
  TMemIniFile renamed(dir / "layer.shp.ini");
  renamed.Rename(dir / "other.ini", true); // reloads: nothing there
  EXPECT_EQ(renamed.ReadInteger("S", "n", -1), -1);
}

// For i from 10 to 12 the name gets "1" followed by '0' + i % 10, giving RedMapZone10, 11 and 12;
// below 10 it is just the digit.
TEST(TMemIniFileTest, StringListKeysAreReplacedNotMerged) {
  // Writing a 2-line list over a section that held RedMapZone1..12: delete
  // every key named after the list, then write the new lines.
  TMemIniFile ini("");
  for (int i = 1; i <= 12; ++i)
    ini.WriteString(
        "Vornakel Layer",
        "Pixel.RedMapZone" + std::string(i < 10 ? "" : "1") + static_cast<char>('0' + i % 10), "z");
  TStringList keys;
  ini.ReadSection("Vornakel Layer", keys);
  // keys is a separate snapshot, so deleting from ini while looping over it skips nothing. Both
  // spellings of the prefix are matched.
  for (int i = 0; i < keys.Count(); ++i)
    if (keys[i].rfind("pixel.redmapzone", 0) == 0 || keys[i].rfind("Pixel.RedMapZone", 0) == 0)
      ini.DeleteKey("Vornakel Layer", keys[i]);
  ini.WriteString("Vornakel Layer", "Pixel.RedMapZone1", "a");
  ini.WriteString("Vornakel Layer", "Pixel.RedMapZone2", "b");
  ini.ReadSection("Vornakel Layer", keys);
  // Only the two new keys remain.
  EXPECT_EQ(joined(keys), "Pixel.RedMapZone1|Pixel.RedMapZone2");
}

TEST(IniFilesTest, TypedValues) {
  TMemIniFile ini("");
  const struct {
    const char* text;
    int integer;  // ReadInteger with default -7
    bool boolean; // ReadBool with default true
  } rows[] = {
      {"12", 12, true}, {"$FF", 255, true}, {"0x10", 16, true}, {"0", 0, false},
      {"-3", -3, true}, {"abc", -7, true},  {"", -7, true},     {"1 ", -7, true},
  };
  for (const auto& row : rows) {
    ini.WriteString("S", "v", row.text);
    EXPECT_EQ(ini.ReadInteger("S", "v", -7), row.integer) << row.text;
    EXPECT_EQ(ini.ReadBool("S", "v", true), row.boolean) << row.text;
  }
  ini.WriteBool("S", "b", true);
  // WriteBool stores the digits "1" and "0".
  EXPECT_EQ(ini.ReadString("S", "b", ""), "1");
  ini.WriteBool("S", "b", false);
  EXPECT_EQ(ini.ReadString("S", "b", ""), "0");
  ini.WriteFloat("S", "f", 0.1);
  // WriteFloat writes the shortest text that reads back as the same double.
  EXPECT_EQ(ini.ReadString("S", "f", ""), "0.1");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f", 9), 0.1);
  ini.WriteString("S", "f", "1,5"); // not a number under '.'
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f", 9), 9);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "none", 9), 9);
}

TEST(TIniFileTest, WritesGoStraightToDiskAndKeepOtherLines) {
  RtlTempDir dir;
  const std::string path = dir.Write("skorvaplinth.ini", "; user notes\r\n"
                                                         "[Form]\r\n"
                                                         "Left=10\r\n"
                                                         "\r\n"
                                                         "; about the edits\r\n"
                                                         "[Edits]\r\n"
                                                         "Folder=\"C:\\tiles\"\r\n"
                                                         "Prefix='x'\r\n"
                                                         "Odd=\"a'\r\n");
  TIniFile ini(path);
  ini.WriteInteger("form", "LEFT", 20); // replaced in place
  ini.WriteInteger("Form", "Top", 5);   // added after the section's last line
  ini.WriteBool("New", "Flag", true);   // a new section at the end
  // Another reader sees the changes at once, without UpdateFile.
  TMemIniFile reader(path);
  EXPECT_EQ(reader.ReadString("Form", "Top", ""), "5");
  // The replaced line takes the key spelling of the writing call ("LEFT"), whereas TMemIniFile's
  // UpdateFile kept the stored "Name". The quoted values stay on disk as written.
  EXPECT_EQ(RtlTempDir::Read(path), "; user notes\r\n"
                                    "[Form]\r\n"
                                    "LEFT=20\r\n"
                                    "Top=5\r\n"
                                    "\r\n"
                                    "; about the edits\r\n"
                                    "[Edits]\r\n"
                                    "Folder=\"C:\\tiles\"\r\n"
                                    "Prefix='x'\r\n"
                                    "Odd=\"a'\r\n"
                                    "\r\n"
                                    "[New]\r\n"
                                    "Flag=1\r\n");

  EXPECT_EQ(ini.ReadString("Edits", "Folder", ""), "C:\\tiles"); // one pair of quotes removed
  EXPECT_EQ(ini.ReadString("Edits", "Prefix", ""), "x");
  EXPECT_EQ(ini.ReadString("Edits", "Odd", ""), "\"a'"); // quotes that do not match stay
  EXPECT_EQ(ini.ReadString("Edits", "Missing", "d"), "d");
  TStringList values;
  ini.ReadSectionValues("Edits", values);
  // ReadSectionValues returns values with their quotes removed as well.
  EXPECT_EQ(values.Get(1), "Prefix=x");
  TStringList sorted;
  sorted.SetSorted(true);
  ini.ReadSectionValues("Edits", sorted);
  // Text ends every entry, the last included, with CRLF; the sort ignores the values' quotes.
  EXPECT_EQ(sorted.Text(), "Folder=C:\\tiles\r\nOdd=\"a'\r\nPrefix=x\r\n");

  ini.DeleteKey("Edits", "prefix");
  ini.EraseSection("FORM");
  // EraseSection removes the header and its keys, but the blank line and comment that follow stay.
  EXPECT_EQ(RtlTempDir::Read(path), "; user notes\r\n"
                                    "\r\n"
                                    "; about the edits\r\n"
                                    "[Edits]\r\n"
                                    "Folder=\"C:\\tiles\"\r\n"
                                    "Odd=\"a'\r\n"
                                    "\r\n"
                                    "[New]\r\n"
                                    "Flag=1\r\n");
  EXPECT_TRUE(ini.ReadBool("New", "Flag", false));
  TIniFile missing(dir / "none.ini");
  EXPECT_EQ(missing.ReadString("a", "b", "def"), "def");
  EXPECT_FALSE(missing.SectionExists("a"));
  missing.DeleteKey("a", "b"); // nothing to do: the file is not created
  EXPECT_FALSE(FileExists(dir / "none.ini"));
}
