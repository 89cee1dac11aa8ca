// Settings files from disk: a good and a damaged sample restored into the
// tool window, and random mutations of the good one (more rounds with
// SK_FUZZ_ROUNDS): a restore never fails, and what is saved reads back.
#include <cstdlib>
#include <gtest/gtest.h>

#include "formstate/SettingsStore.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Ticks.h"

#include <algorithm>
#include <vector>
#include "tests/formstate/FormStateTestSupport.h"
#include "tests/formstate/ToolWindowStandIn.h"

namespace {

// Builds a sample path under the folder named by SK_TEST_DATA, or under "tests/data" when that
// variable is unset. For example, sample("good.ini") with no variable set gives
// "tests/data/settings/good.ini".
std::string sample(const std::string& name) {
  const char* root = std::getenv("SK_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/settings/" + name;
}

} // namespace

TEST(SettingsFile, GoodAndDamagedSamples) {
  TTestEnvironment env;
  TTempFolder tmp;
  const std::string ini = tmp / "skorvaplinth.ini";
  // The sample is copied into the temporary folder first. The form then loads from and saves to a
  // throwaway file, and the sample itself stays as it is for the other tests.
  WriteWholeFile(ini, ReadWholeFile(sample("good.ini")));
  {
    // The inner scope frees this form through TFormFree before the damaged sample is written. The
    // second form therefore starts from fresh controls and not from the values just loaded.
    std::unique_ptr<TFSkorvaplinth, TFormFree> form(new TFSkorvaplinth(nullptr, ini));
    form->fs->LoadState();
    EXPECT_EQ(form->elat->Value(), 46.5L);
    EXPECT_EQ(form->filep->Text(), "ym");
    // The expected rectangle is compared field by field with the form's bounds as restored from
    // the good sample.
    EXPECT_EQ(form->BoundsRect(), TRect(195, 194, 824, 537));
  }
  WriteWholeFile(ini, ReadWholeFile(sample("damaged.ini")));
  std::unique_ptr<TFSkorvaplinth, TFormFree> form(new TFSkorvaplinth(nullptr, ini));
  form->fs->LoadState();
  EXPECT_EQ(form->elat->Value(), 46.0L);     // "1e5000" is no number: kept
  EXPECT_EQ(form->Erwidth->Value(), 500.0L); // "abc": kept
  // Saving writes the values the controls hold after the load. These are the kept ones, not the
  // damaged texts, which is why the read-back below finds "46".
  form->fs->SaveState();
  TStoreIniFile back(ini);
  EXPECT_EQ(back.ReadString("TFSkorvaplinth", "elat_Value", ""), "46");
  // Placement is written as four comma-separated numbers, in the same field order as the TRect
  // compared above.
  EXPECT_EQ(back.ReadString("TFSkorvaplinth", "NormPos", ""), "195,194,824,537");
}

TEST(SettingsFile, RandomMutationsOfAGoodFile) {
  TTestEnvironment env;
  TTempFolder tmp;
  const std::string ini = tmp / "s.ini";
  const std::string good = ReadWholeFile(sample("good.ini"));
  const char* rounds = std::getenv("SK_FUZZ_ROUNDS");
  // StrToIntDef returns 60 when the variable's text is no number. For example, SK_FUZZ_ROUNDS=abc
  // still runs 60 rounds.
  const int n = rounds != nullptr ? StrToIntDef(rounds, 60) : 60;
  // A fixed seed gives the same mutations on every run, so a round number reported by a failing
  // assertion can be reproduced.
  SetRandSeed(20261210);
  // The alphabet holds ini delimiters, quotes, line breaks, digits, signs and exponent letters.
  // Mutations drawn from it therefore mostly hit the places where a line is split and a number is
  // parsed.
  const std::string alphabet = "=[]\r\n,.;\"' -0123456789eE\xff";
  // One form serves every round. Each LoadState starts from whatever the previous round left in
  // the controls.
  std::unique_ptr<TFSkorvaplinth, TFormFree> form(new TFSkorvaplinth(nullptr, ini));
  for (int round = 0; round < n; ++round) {
    std::string text = good;
    // Each round applies Random(8) + 1 mutations, so at least one, to a fresh copy of the good
    // text.
    for (int m = Random(8) + 1; m > 0; --m) {
      // The position is drawn against the current length, which earlier mutations of the same
      // round may have changed.
      const size_t at = size_t(Random(int(text.size())));
      // The three kinds are: overwrite one character (half the time with any byte, otherwise with
      // an alphabet character), erase a short run, or insert a run of one repeated alphabet
      // character.
      switch (Random(3)) {
      case 0:
        text[at] = Random(2) ? char(Random(256)) : alphabet[size_t(Random(int(alphabet.size())))];
        break;
      case 1:
        // std::string::erase stops at the end of the text, so a count that runs past the end only
        // shortens the tail.
        text.erase(at, size_t(Random(10)));
        break;
      default:
        text.insert(
            at, std::string(size_t(Random(20)), alphabet[size_t(Random(int(alphabet.size())))]));
      }
    }
    WriteWholeFile(ini, text);
    // Streaming round into the assertion puts the failing round number into the message.
    ASSERT_NO_THROW(form->fs->LoadState()) << round;
    ASSERT_NO_THROW(form->fs->SaveState()) << round;
    TStoreIniFile back(ini);
    // FormVersion reading "0" after every save shows that the form's section was written back in a
    // readable form, whatever the mutation did to it.
    ASSERT_EQ(back.ReadString("TFSkorvaplinth", "FormVersion", ""), "0") << round;
  }
}

TEST(SettingsFile, ADamagedSectionIsWrittenBackWithTheValuesUsed) {
  TTestEnvironment env;
  TTempFolder tmp;
  const std::string ini = tmp / "skorvaplinth.ini";
  WriteWholeFile(ini, "[Other]\r\nkept=1\r\nbroken line of another section\r\n"
                      "[TFSkorvaplinth]\r\nelon_Value=abc\r\na broken line\r\nnx_Value=3\r\n"
                      "[TFSkorvaplinth]\r\nelon_Value=7\r\nnx_Value=9\r\nstray=1\r\n");
  std::unique_ptr<TFSkorvaplinth, TFormFree> form(new TFSkorvaplinth(nullptr, ini));
  form->fs->LoadState();
  EXPECT_EQ(form->elon->Value(), 5.0L); // "abc" is no number: the value stays
  EXPECT_EQ(form->nx->Value(), 3.0L);   // the first of repeated keys
  form->fs->SaveState();

  TStringList lines;
  lines.SetText(ReadWholeFile(ini));
  int headers = 0;
  bool inTool = false;
  std::vector<std::string> keys;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string line = lines.Get(i);
    if (!line.empty() && line[0] == '[') {
      inTool = line == "[TFSkorvaplinth]";
      headers += inTool ? 1 : 0;
      continue;
    }
    if (!inTool || line.empty()) continue;
    const std::size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << line; // no line without a value
    const std::string key = line.substr(0, eq);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0) << key; // no key twice
    keys.push_back(key);
  }
  EXPECT_EQ(headers, 1);
  TStoreIniFile back(ini);
  EXPECT_EQ(back.ReadString("TFSkorvaplinth", "elon_Value", ""), "5");
  EXPECT_EQ(back.ReadString("TFSkorvaplinth", "nx_Value", ""), "3");
  EXPECT_EQ(back.ReadString("TFSkorvaplinth", "stray", ""), "1"); // a key of its own stays
  // Another section is not the form's to tidy.
  EXPECT_EQ(back.ReadString("Other", "kept", ""), "1");
  EXPECT_NE(ReadWholeFile(ini).find("broken line of another section"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(ini).find("abc"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(ini).find("elon_Value=7"), std::string::npos);
}
