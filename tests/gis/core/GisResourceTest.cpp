/*
 * Checks the kernel's message table and the routines built on it: how many entries there are,
 * their order and families, and their default texts. It also checks the error texts and area codes
 * against expected rows and, when SQLite is built in, the area names against PROJ's EPSG extents.
 * Each entry pairs a key (empty for two entries) with a pointer to the live string variable and
 * its default, so the tests read texts both through the table and through the variables.
 * EGIS_Exception is checked for how it formats a message and reads an error number from it. The
 * localiser tests drive GisLocalizeMessages, its notification list and kernel shutdown and
 * start-up, all of which write to those same variables.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "GisCoreTestSupport.h"
#include "GisResourceExpected.h"
#include "gis/core/GisResource.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#ifdef SK_HAVE_SQLITE3
#include <sqlite3.h>
#include "tests/support/Oracles.h"
#endif

namespace {

using GisMessageTable = GisCoreTest;
using GisExceptionTest = GisCoreTest;
using GisLocalizer = GisCoreTest;

// Returns the first of the eight prefixes the key starts with. An empty key matches none and
// counts as "unkeyed", and a non-empty key outside the eight counts as "basic".
std::string FamilyOf(const TGIS_MessageEntry& e) {
  static const char* const families[] = {"GIS_RS_BTN_",    "GIS_RS_ERR_",        "GIS_RS_GENERAL_",
                                         "GIS_RS_LEGEND_", "GIS_RS_ATTRIBUTES_", "GIS_RS_PREVIEW_",
                                         "GIS_RS_GPS_",    "GIS_RS_EPSG_"};
  // Unkeyed texts belong to the family of their neighbours; their variables
  // carry the family prefix too.
  for (const char* f : families) {
    const std::string key = e.Key.empty() ? std::string() : std::string(e.Key);
    if (key.rfind(f, 0) == 0) return f;
  }
  return e.Key.empty() ? "unkeyed" : "basic";
}

// Of the 733 entries, 731 carry keys but only 730 keys are distinct, so one key is held by two
// entries. That is the print key, checked in the next test. The family counts add up to the whole
// table: 3 + 9 + 68 + 7 + 140 + 16 + 6 + 9 + 473 + 2 = 733.
TEST_F(GisMessageTable, CountsKeysAndFamilies) {
  const auto table = GisMessages();
  ASSERT_EQ(table.size(), 733u);
  EXPECT_EQ(GIS_RS_COUNT, 733);
  std::set<std::string> keys;
  std::map<std::string, int> families;
  int keyed = 0;
  for (const auto& e : table) {
    if (!e.Key.empty()) {
      ++keyed;
      keys.insert(std::string(e.Key));
    }
    ++families[FamilyOf(e)];
  }
  EXPECT_EQ(keyed, 731);
  EXPECT_EQ(keys.size(), 730u);
  EXPECT_EQ(families["basic"], 3);
  EXPECT_EQ(families["GIS_RS_BTN_"], 9);
  EXPECT_EQ(families["GIS_RS_ERR_"], 68);
  EXPECT_EQ(families["GIS_RS_GENERAL_"], 7);
  EXPECT_EQ(families["GIS_RS_LEGEND_"], 140);
  EXPECT_EQ(families["GIS_RS_ATTRIBUTES_"], 16);
  EXPECT_EQ(families["GIS_RS_PREVIEW_"], 6);
  EXPECT_EQ(families["GIS_RS_GPS_"], 9);
  EXPECT_EQ(families["GIS_RS_EPSG_"], 473);
  EXPECT_EQ(families["unkeyed"], 2);

  // Every variable holds its default after start-up, and distinct variables
  // back distinct entries.
  std::set<const std::string*> variables;
  for (const auto& e : table) {
    // The text is read through the entry's pointer, so this checks the variable itself against the
    // default the table holds.
    EXPECT_EQ(*e.Text, e.Default) << e.Key;
    variables.insert(e.Text);
  }
  // There are 733 distinct addresses, so no two entries share a variable, not even the two that
  // share a key.
  EXPECT_EQ(variables.size(), 733u);
}

TEST_F(GisMessageTable, FamilyOrderAndSpecialTexts) {
  const auto table = GisMessages();
  // The families follow one another in table order.
  std::vector<std::string> order;
  // Unkeyed entries are skipped so they do not break a run. A name is pushed only when the family
  // changes, so a family split into two runs would appear twice and fail the comparison.
  for (const auto& e : table) {
    const std::string f = FamilyOf(e);
    if (f == "unkeyed") continue;
    if (order.empty() || order.back() != f) order.push_back(f);
  }
  const std::vector<std::string> expected = {
      "basic",           "GIS_RS_BTN_",    "GIS_RS_ERR_",
      "GIS_RS_GENERAL_", "GIS_RS_LEGEND_", "GIS_RS_ATTRIBUTES_",
      "GIS_RS_PREVIEW_", "GIS_RS_GPS_",    "GIS_RS_EPSG_"};
  EXPECT_EQ(order, expected);

  EXPECT_EQ(GIS_RS_CHARSET, "DEFAULT");
  EXPECT_EQ(GIS_RS_NOT_IMPLEMENTED, "Feature not implemented");
  EXPECT_EQ(GIS_RS_SHOULD_NOT_BE_CALLED, "Method should not be called");
  EXPECT_EQ(GIS_RS_BTN_PREVIOUS, "<< &Previous");
  // The combo box items are separated by carriage returns, with one after the last item as well.
  EXPECT_EQ(GIS_RS_ATTRIBUTES_DLG_CMBTYPE, "String\rNumber\rFloat\rBoolean\rDate\r");
  EXPECT_EQ(GIS_RS_ATTRIBUTES_DLG_MODIFY, "Modify field \"%s\"");
  EXPECT_EQ(GIS_RS_LEGEND_DLGSYMBOL_FILTER,
            "Computer Graphic Metafile (*.CGM)|*.cgm|Windows Bitmap (*.BMP)|*.bmp|"
            "Windows Metafile (*.WMF)|*.wmf");
  EXPECT_EQ(GIS_RS_LEGEND_WIZARD_OVERLIMIT, "First %d values");
  EXPECT_EQ(GIS_RS_GPS_UNDEFINED, "undefined");
  EXPECT_EQ(GIS_RS_EPSG_1024, "Afghanistan");
  EXPECT_EQ(GIS_RS_EPSG_1025, "Albania");
  EXPECT_EQ(GIS_RS_EPSG_1178, "Nigeria");
  EXPECT_EQ(GIS_RS_EPSG_2372, "Italy - mainland");
  EXPECT_EQ(GIS_RS_EPSG_901048, "Burkina Faso; Niger");

  // The two unkeyed texts and the text sharing the print key, in place.
  auto indexOf = [&](const std::string* v) {
    for (std::size_t i = 0; i < table.size(); ++i)
      if (table[i].Text == v) return static_cast<long>(i);
    return -1L;
  };
  // indexOf finds an entry by the address of its variable. The neighbour keys checked next pin
  // where each special entry sits in the table.
  const long info = indexOf(&GIS_RS_LEGEND_TAB_INFO);
  EXPECT_EQ(table[info].Default, "&Info");
  EXPECT_TRUE(table[info].Key.empty());
  EXPECT_EQ(table[info - 1].Key, "GIS_RS_LEGEND_TAB_PRAMS");
  EXPECT_EQ(table[info + 1].Key, "GIS_RS_LEGEND_TAB_FIRST");

  const long south = indexOf(&GIS_RS_EPSG_2371);
  EXPECT_EQ(table[south].Default, "Nigeria - south");
  EXPECT_TRUE(table[south].Key.empty());
  EXPECT_EQ(table[south - 1].Key, "GIS_RS_EPSG_2370");
  EXPECT_EQ(table[south + 1].Key, "GIS_RS_EPSG_2372");

  const long setup = indexOf(&GIS_RS_PREVIEW_PRINTSETUP);
  EXPECT_EQ(table[setup].Default, "Printer setup");
  // The print-setup text is stored under the print key, and its predecessor is the print entry
  // itself; this is the duplicated key counted in the first test.
  EXPECT_EQ(table[setup].Key, "GIS_RS_PREVIEW_PRINT");
  EXPECT_EQ(table[setup - 1].Text, &GIS_RS_PREVIEW_PRINT);
}

TEST_F(GisMessageTable, ErrorTextsMatchTheExpectedRowsByteForByte) {
  std::vector<std::pair<std::string, std::string>> expected;
  std::istringstream rows(kExpectedErrorRows);
  std::string line;
  while (std::getline(rows, line)) {
    if (line.empty()) continue;
    // | `KEY` | "text" |
    const auto k1 = line.find('`'), k2 = line.find('`', k1 + 1);
    // The key lies between the first two backticks. The text lies between the first and the last
    // double quote, so quotes inside it, as in \"%s\", are kept.
    const auto q1 = line.find('"'), q2 = line.rfind('"');
    // With no double quote both searches give npos, and with one they give the same position, so a
    // row without a quoted text stops the test here.
    ASSERT_NE(q2, q1) << line;
    expected.emplace_back(line.substr(k1 + 1, k2 - k1 - 1), line.substr(q1 + 1, q2 - q1 - 1));
  }
  ASSERT_EQ(expected.size(), 68u);

  std::vector<std::pair<std::string, std::string>> ours;
  // The texts are collected in table order, so the comparison checks order as well as content.
  for (const auto& e : GisMessages())
    if (e.Key.rfind("GIS_RS_ERR_", 0) == 0) ours.emplace_back(std::string(e.Key), *e.Text);
  EXPECT_EQ(ours, expected);
  // Every error text starts with four digits and a blank.
  for (const auto& [key, text] : ours)
    EXPECT_TRUE(std::regex_search(text, std::regex("^[0-9]{4} "))) << key;
  // The texts other callers quote, as the table has them.
  EXPECT_EQ(GIS_RS_ERR_NORTHING_INVALID, "0216 Northing %s out of scope");
  EXPECT_EQ(GIS_RS_ERR_STANDARDPARALLEL_2_FIXED,
            "0247 Second standard parallel out of scope - corrected.");
}

TEST_F(GisMessageTable, AreaCodesInExpectedOrder) {
  std::vector<std::string> expected;
  std::istringstream codes(kExpectedAreaCodes);
  std::string code;
  // The codes form one comma-separated list, and the leading blanks of each item are dropped
  // before the prefix is added.
  while (std::getline(codes, code, ',')) {
    const auto b = code.find_first_not_of(' ');
    expected.push_back("GIS_RS_EPSG_" + code.substr(b));
  }
  ASSERT_EQ(expected.size(), 473u);
  std::vector<std::string> ours;
  for (const auto& e : GisMessages())
    if (e.Key.rfind("GIS_RS_EPSG_", 0) == 0) ours.emplace_back(e.Key);
  // The keys must come in the listed order. The loop after this also requires each code, with its
  // 12-character prefix cut off, to be strictly greater than the one before.
  EXPECT_EQ(ours, expected);
  // The codes rise.
  for (std::size_t i = 1; i < expected.size(); ++i)
    EXPECT_LT(StrToInt64(expected[i - 1].substr(12)), StrToInt64(expected[i].substr(12)));
}

#ifdef SK_HAVE_SQLITE3
// The area names against the EPSG dataset of PROJ's database, when installed.
TEST_F(GisMessageTable, AreaNamesAgreeWithTheEpsgDataset) {
  const char* path = "/usr/share/proj/proj.db";
  SK_REQUIRE_ORACLE(std::filesystem::exists(path), "PROJ's database proj.db", "proj-data");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Maps each EPSG extent code to its name. The statement is finalised and the database closed
  // before any comparison runs.
  std::map<long, std::string> names;
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "select code, name from extent where auth_name = 'EPSG'", -1,
                               &st, nullptr),
            SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW)
    names[sqlite3_column_int64(st, 0)] = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
  sqlite3_finalize(st);
  sqlite3_close(db);

  int compared = 0;
  for (const auto& e : GisMessages()) {
    if (e.Key.rfind("GIS_RS_EPSG_", 0) != 0) continue;
    // The 12 characters cut off are the prefix "GIS_RS_EPSG_", which leaves the numeric code.
    const long code = StrToInt64(std::string(e.Key.substr(12)));
    // The 24 codes from 901024 to 901047 must hold the generated text "Area <code>" rather than a
    // dataset name.
    if (code >= 901024 && code <= 901047) {
      EXPECT_EQ(*e.Text, "Area " + IntToStr(code)); // not in the dataset
      continue;
    }
    if (code == 901048) continue; // a text of its own, not in the dataset
    ASSERT_TRUE(names.count(code)) << code;
    EXPECT_EQ(*e.Text, names[code]) << code;
    ++compared;
  }
  // Of the 473 keyed area texts, 24 are generated and 901048 has its own text, which leaves 473 -
  // 24 - 1 = 448 compared with the dataset.
  EXPECT_EQ(compared, 448);
  // The unkeyed 2371 text never reaches the loop because its key is empty, so it is compared here
  // on its own.
  EXPECT_EQ(GIS_RS_EPSG_2371, names[2371]);
}
#endif

// Each row builds an exception from a template, a text and a value. The error number is read from
// the first three characters as a signed integer: "0080" gives 8, "0217" gives 21 and "0003" gives
// 0. A leading blank or sign is accepted, so "-12" gives -12 and "+07" gives 7. A blank after the
// digits, a blank inside them, a "$" prefix, letters or fewer than three characters give 0.
TEST_F(GisExceptionTest, CreateTable) {
  struct Row {
    const char* name;
    std::string message;
    std::string text;
    int value;
    std::string expectedMessage;
    int expectedNumber;
  };
  // A template that begins with %d, asks for a second %s, or ends in a lone % comes back
  // unformatted, and %% becomes a single %.
  const Row rows[] = {
      {"layer exists", GIS_RS_ERR_LAYEREXIST, "roads", 0, "0080 Layer \"roads\" already exist", 8},
      {"file mapping", GIS_RS_ERR_FILEMAPPING, "/data/x.shp", 5,
       "0030 Error during mapping file \"/data/x.shp\" (code 5)", 3},
      {"three digits only", GIS_RS_ERR_COORIDINATE_INVALID, "1.5", 0,
       "0217 Coordinate \"1.5\" invalid", 21},
      {"0230", GIS_RS_ERR_COORDINATES_INVALID, "", 0,
       "0230 Coordinates not valid for the current datum", 23},
      {"0003 gives 0", GIS_RS_ERR_INI_PARAMS, "", 0, "0003 Ini params are incorrect", 0},
      {"text then integer", GIS_RS_ERR_ZONE_INVALID, "", 33, "0225 Zone \"33\" out of scope", 22},
      {"integer first: raw", "%d items of %s", "abc", 4, "%d items of %s", 0},
      {"missing argument: raw", "0145 %s %s", "x", 1, "0145 %s %s", 14},
      {"malformed specifier: raw", "0099 bad %", "x", 1, "0099 bad %", 9},
      {"no digits", "Plain message %s", "x", 1, "Plain message x", 0},
      {"shorter than three", "12", "", 0, "12", 0},
      {"hexadecimal prefix", "$1F message", "", 0, "$1F message", 0},
      {"blank-led number", " 12 message", "", 0, " 12 message", 12},
      {"signed number", "-12 message", "", 0, "-12 message", -12},
      {"plus sign", "+07 message", "", 0, "+07 message", 7},
      {"trailing blank", "+7 message", "", 0, "+7 message", 0},
      {"blank inside", "1 2 message", "", 0, "1 2 message", 0},
      {"three letters", "abc message", "", 0, "abc message", 0},
      {"empty", "", "", 0, "", 0},
      {"percent escape", "0050 100%% of %s", "it", 0, "0050 100% of it", 5},
  };
  for (const auto& r : rows) {
    const EGIS_Exception e(r.message, r.text, r.value);
    EXPECT_EQ(e.Message(), r.expectedMessage) << r.name;
    EXPECT_EQ(e.ErrorNumber(), r.expectedNumber) << r.name;
    // The text and the value come back exactly as they were passed, whether or not the template
    // used them.
    EXPECT_EQ(e.ErrorText(), r.text) << r.name;
    EXPECT_EQ(e.ErrorValue(), r.value) << r.name;
  }
  // It is the runtime's exception, so handlers that catch Exception see it.
  try {
    // The exception is caught as the runtime's Exception base, and its message is already
    // formatted at that point.
    throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, "NAME", 0);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "0051 Field \"NAME\" does not exist or is marked as deleted");
  }
}

TEST_F(GisLocalizer, LocaliserThatAssignsNothingChangesNothing) {
  int calls = 0;
  GisLocalizeMessages([&](std::string&, const std::string&) { ++calls; });
  // The localiser is called once for each keyed entry, 731 times. Since it assigns nothing, every
  // text, unkeyed ones included, keeps its default.
  EXPECT_EQ(calls, 731);
  for (const auto& e : GisMessages())
    EXPECT_EQ(*e.Text, e.Default);
}

TEST_F(GisLocalizer, FixedTextReachesEveryKeyedTextOnly) {
  std::vector<std::string> asked;
  GisLocalizeMessages([&](std::string& text, const std::string& key) {
    asked.push_back(key);
    text = "X";
  });
  // Asked in table order, the print key twice.
  std::vector<std::string> expected;
  // The expected list is built from keyed entries in table order, so unkeyed texts are never
  // offered and the shared print key appears twice.
  for (const auto& e : GisMessages())
    if (!e.Key.empty()) expected.emplace_back(e.Key);
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "GIS_RS_PREVIEW_PRINT"), 2);

  int changed = 0;
  for (const auto& e : GisMessages())
    changed += *e.Text == "X";
  EXPECT_EQ(changed, 731);
  // The two unkeyed texts keep their defaults. The print-setup text, stored under the print key,
  // takes the localised value.
  EXPECT_EQ(GIS_RS_LEGEND_TAB_INFO, "&Info");
  EXPECT_EQ(GIS_RS_EPSG_2371, "Nigeria - south");
  EXPECT_EQ(GIS_RS_PREVIEW_PRINTSETUP, "X");

  // Without a localiser every default comes back, the unkeyed ones included.
  GIS_RS_LEGEND_TAB_INFO = "changed by hand";
  // The unkeyed text was changed by hand just before this call, so its return shows that the call
  // without a localiser resets every variable, not only the keyed ones.
  GisLocalizeMessages();
  for (const auto& e : GisMessages())
    EXPECT_EQ(*e.Text, e.Default) << e.Key;
}

TEST_F(GisLocalizer, NotifyRunsLastAndInListOrder) {
  auto* list = GisLocalizedNotification();
  ASSERT_NE(list, nullptr);
  // The list is empty at this point, and Notify on an empty list must return without effect.
  EXPECT_EQ(list->Count(), 0);
  list->Notify(); // an empty list does nothing

  int localised = 0;
  std::vector<std::string> events;
  // Owners are told apart by address. These are two distinct objects even though both hold 0,
  // which lets Remove take out only one of them.
  const int ownerA = 0, ownerB = 0;
  // A records how many texts had been localised when it ran. The value 731 shows the notification
  // runs only after the whole pass.
  list->Add(&ownerA, [&] { events.push_back("A after " + IntToStr(localised)); });
  list->Add(&ownerB, [&] { events.push_back("B, ok=" + GIS_RS_BTN_OK); });
  GisLocalizeMessages([&](std::string& text, const std::string& key) {
    ++localised;
    if (key == "GIS_RS_BTN_OK") text = "Potrdi";
  });
  // A comes before B, the order in which they were added. B reads the variable and already sees
  // the localised "Potrdi".
  EXPECT_EQ(events, (std::vector<std::string>{"A after 731", "B, ok=Potrdi"}));

  events.clear();
  list->Remove(&ownerA);
  // After A is removed only B runs. The call without a localiser notifies too, and B sees the
  // default "OK" again.
  GisLocalizeMessages();
  EXPECT_EQ(events, (std::vector<std::string>{"B, ok=OK"}));
}

TEST_F(GisLocalizer, RaisingLocaliserLeavesLaterTextsUnvisited) {
  bool notified = false;
  GisLocalizedNotification()->Add(this, [&] { notified = true; });
  // The throw comes before the assignment, so the raising entry keeps its default. The exception
  // leaves GisLocalizeMessages, and no later entry is visited.
  EXPECT_THROW(GisLocalizeMessages([](std::string& text, const std::string& key) {
                 if (key == "GIS_RS_ERR_UNIMPLEMENTED") throw std::runtime_error("stop");
                 text = "L";
               }),
               std::runtime_error);
  // The notification list is not run when the localiser throws.
  EXPECT_FALSE(notified);
  EXPECT_EQ(GIS_RS_BTN_HELP, "L");                                   // visited before
  EXPECT_EQ(GIS_RS_ERR_UNIMPLEMENTED, "0001 Unimplemented feature"); // the raising one
  EXPECT_EQ(GIS_RS_ERR_UNTESTED, "0002 Untested case");              // not visited
}

TEST_F(GisLocalizer, ShutdownClearsAndStartUpRefills) {
  // Shutdown destroys the notification list and empties every variable. Start-up creates the list
  // again and puts every default back.
  GisKernelDone();
  EXPECT_EQ(GisLocalizedNotification(), nullptr);
  for (const auto& e : GisMessages())
    EXPECT_TRUE(e.Text->empty());
  GisKernelInit();
  EXPECT_NE(GisLocalizedNotification(), nullptr);
  EXPECT_EQ(GIS_RS_ERR_LAYEREXIST, "0080 Layer \"%s\" already exist");
}

} // namespace
