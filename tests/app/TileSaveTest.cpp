// Saving tiles: names from the counters, the byte copy, the description file
// and the refusals.
#include "app/TileSave.h"

#include "app/AppFiles.h"
#include "app/MapPage.h"
#include "app/Readouts.h"
#include "app/WebMercator.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace {

struct TileSaveTest : ::testing::Test {
  sktest::TTempDir app{"app-save"};
  sktest::TTempDir store{"app-store"};
  TTileSaveRequest request;

  void SetUp() override {
    app.Write("image1.bmp", std::string("BM fake capture \0 bytes", 24));
    request.AppDir = app.Path() + "/";
    request.StoreFolder = store.Path();
    request.Prefix = "ym";
    request.Nx = 3;
    request.Ny = -1;
    request.Template = "1\r\n0\r\n0\r\n-1\r\n<#WX>\r\n<#WY>\r\n";
    request.Wleft = "50.48826";
    request.Wtop = "5.2439";
    request.Utmleft = "8430.656";
    request.Utmtop = "5521.801";
    SetNowSourceForTests([] { return EncodeDate(2026, 12, 10) + EncodeTime(20, 5, 7, 0); });
  }
  void TearDown() override { SetNowSourceForTests(nullptr); }
};

TEST_F(TileSaveTest, CopiesThePictureAndWritesTheDescription) {
  const TTileSaveResult result = SaveTile(request);
  EXPECT_EQ(result.Message, "");
  EXPECT_EQ(result.ResultLine, store / "ym_3_-1.bmp file created at: 20:05:07");
  EXPECT_EQ(sktest::TTempDir::Read(store / "ym_3_-1.bmp"),
            sktest::TTempDir::Read(app / "image1.bmp"));
  EXPECT_EQ(sktest::TTempDir::Read(store / "ym_3_-1.jgw"),
            "1\r\n0\r\n0\r\n-1\r\n50.48826\r\n5.2439\r\n");

  // A second save refuses and leaves both files alone.
  app.Write("image1.bmp", "BM another capture");
  const TTileSaveResult again = SaveTile(request);
  EXPECT_EQ(again.Message, "File: " + (store / "ym_3_-1") +
                               ".bmp already exists. To save new file first remove old one. ");
  EXPECT_EQ(again.ResultLine, "");
  EXPECT_EQ(sktest::TTempDir::Read(store / "ym_3_-1.bmp"),
            std::string("BM fake capture \0 bytes", 24));
}

TEST_F(TileSaveTest, NamesUseTheCountersAsTheyStand) {
  request.Nx = 2.7L;
  request.Ny = 0;
  request.Template = "<#UX>;<#UY>";
  SaveTile(request);
  EXPECT_TRUE(std::filesystem::exists(store / "ym_2.7_0.bmp"));
  EXPECT_EQ(sktest::TTempDir::Read(store / "ym_2.7_0.jgw"), "8430.656;5521.801\r\n");
}

TEST_F(TileSaveTest, Refusals) {
  request.WithDescription = false;
  EXPECT_EQ(SaveTile(request).Message, "");
  EXPECT_TRUE(std::filesystem::exists(store / "ym_3_-1.bmp"));
  EXPECT_FALSE(std::filesystem::exists(store / "ym_3_-1.jgw"));

  request.StoreFolder = store / "missing";
  EXPECT_EQ(SaveTile(request).Message,
            "Folder: " + (store / "missing") +
                " not exists. Before saving - create or select store directory ... ");

  request.StoreFolder = store.Path();
  request.Prefix = "no-such-folder/ym";
  const TTileSaveResult failed = SaveTile(request);
  EXPECT_EQ(failed.Message.rfind("Picture is not saved, please repeat procedure: ", 0), 0u);
  EXPECT_EQ(failed.ResultLine, "");

  std::filesystem::remove(app / "image1.bmp");
  request.Prefix = "ym2";
  const TTileSaveResult nothing = SaveTile(request);
  EXPECT_EQ(nothing.Message, "");
  EXPECT_FALSE(std::filesystem::exists(store / "ym2_3_-1.bmp"));
}

} // namespace

namespace {

namespace fs = std::filesystem;

enum class TAtTileName { LinkInside, LinkOutside, Dangling, HardLink, Fifo, Folder };

const struct {
  const char* Name;
  TAtTileName What;
} kTileNameKinds[] = {
    {"link inside", TAtTileName::LinkInside}, {"link outside", TAtTileName::LinkOutside},
    {"dangling link", TAtTileName::Dangling}, {"hard link", TAtTileName::HardLink},
    {"fifo", TAtTileName::Fifo},              {"folder", TAtTileName::Folder},
};

/// Every regular file below `root` with its bytes, links with their targets.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> seen;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().lexically_relative(root).string();
    if (e.is_symlink())
      seen[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      seen[name] = sktest::TTempDir::Read(e.path().string());
  }
  return seen;
}

} // namespace

// Whatever lies at a name a tile save touches (the picture, the description
// and their temporaries), the save never waits, never writes outside its own
// files, and when it refuses the message names the file in the way.
TEST_F(TileSaveTest, WhatLiesAtATilesNamesNeitherHangsNorLeaks) {
  const std::string names[] = {"ym_3_-1.bmp", "ym_3_-1.jgw", "ym_3_-1.bmp.new", "ym_3_-1.jgw.new",
                               "ym_3_-1.jgw.new.new"};
  for (const std::string& name : names) {
    for (const auto& kind : kTileNameKinds) {
      SCOPED_TRACE(name + " as " + kind.Name);
      sktest::TTempDir root("tile-names");
      fs::create_directory(root / "store");
      fs::create_directory(root / "outside");
      root.Write("store/mine.txt", "the user's notes");
      root.Write("outside/secret", "somebody else's bytes");
      request.StoreFolder = root / "store";
      const std::string at = root / ("store/" + name);
      switch (kind.What) {
      case TAtTileName::LinkInside:
        fs::create_symlink("mine.txt", at);
        break;
      case TAtTileName::LinkOutside:
        fs::create_symlink("../outside/secret", at);
        break;
      case TAtTileName::Dangling:
        fs::create_symlink("../outside/none", at);
        break;
      case TAtTileName::HardLink:
        fs::create_hard_link(root / "outside/secret", at);
        break;
      case TAtTileName::Fifo:
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
        break;
      case TAtTileName::Folder:
        fs::create_directory(at);
        break;
      }
      const bool temporary = name.size() > 4 && name.substr(name.size() - 4) == ".new";
      const auto before = Files(root.Path());
      const TTileSaveResult result = SaveTile(request);
      if (temporary && kind.What != TAtTileName::Folder) {
        // A temporary's name is the save's own: what lay there is replaced.
        EXPECT_EQ(result.Message, "");
        EXPECT_EQ(sktest::TTempDir::Read(root / "store/ym_3_-1.bmp"),
                  sktest::TTempDir::Read(app / "image1.bmp"));
        EXPECT_EQ(sktest::TTempDir::Read(root / "store/ym_3_-1.jgw"),
                  "1\r\n0\r\n0\r\n-1\r\n50.48826\r\n5.2439\r\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
      } else {
        // The file named is the one in the way: a second name of somebody
        // else's file is no picture of this capture, and a folder at a
        // temporary's name is neither removed nor replaced.
        EXPECT_EQ(result.Message,
                  "File: " + at + " already exists. To save new file first remove old one. ");
        EXPECT_EQ(Files(root.Path()), before);
      }
      EXPECT_EQ(sktest::TTempDir::Read(root / "outside/secret"), "somebody else's bytes");
      EXPECT_EQ(sktest::TTempDir::Read(root / "store/mine.txt"), "the user's notes");
    }
  }
}

// A picture of this capture saved without its description is finished by the
// next Save, but not through a folder at the description's temporaries: the
// folder is named, and nothing changes.
TEST_F(TileSaveTest, AFolderAtTheDescriptionsTemporaryIsNamedWhenFinishing) {
  for (const char* name : {"ym_3_-1.jgw.new", "ym_3_-1.jgw.new.new"}) {
    SCOPED_TRACE(name);
    sktest::TTempDir dir("tile-finish");
    request.StoreFolder = dir.Path();
    dir.Write("ym_3_-1.bmp", sktest::TTempDir::Read(app / "image1.bmp"));
    fs::create_directory(dir / name);
    const auto before = Files(dir.Path());
    const TTileSaveResult result = SaveTile(request);
    EXPECT_EQ(result.Message,
              "File: " + (dir / name) + " already exists. To save new file first remove old one. ");
    EXPECT_EQ(result.ResultLine, "");
    EXPECT_EQ(Files(dir.Path()), before);
    EXPECT_TRUE(fs::is_directory(dir / name));
  }
}

// A save stopped anywhere leaves a tile the next Save finishes or names:
// the description is kept whole beside its place before the picture is put
// in place, and a picture without its description is finished with that
// description, or with this capture's when it is this capture; any other
// picture is named, never described with a capture it does not show.
TEST_F(TileSaveTest, AStoppedSaveIsFinishedByTheNextOne) {
  const std::string capture = sktest::TTempDir::Read(app / "image1.bmp");
  const std::string description = "1\r\n0\r\n0\r\n-1\r\n50.48826\r\n5.2439\r\n";
  const struct {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Left; // what the stopped save left
    const char* Message;     // '' or the file named
    const char* ResultFile;  // the file the result line names
    const char* Picture;     // the picture afterwards ('' for this capture)
    const char* Description; // the description afterwards ('' for this capture's)
  } cases[] = {
      {"stopped in the picture's temporary", {{"ym_3_-1.bmp.new", ""}}, "", "ym_3_-1.bmp", "", ""},
      {"stopped at the picture's rename",
       {{"ym_3_-1.bmp.new", "PICTURE"}, {"ym_3_-1.jgw.new", "KEPT"}}, "", "ym_3_-1.bmp", "", ""},
      {"stopped at the description's rename",
       {{"ym_3_-1.bmp", "PICTURE"}, {"ym_3_-1.jgw.new", "KEPT"}}, "", "ym_3_-1.jgw", "PICTURE",
       "KEPT"},
      {"this capture saved before its description was asked for",
       {{"ym_3_-1.bmp", std::string("BM fake capture \0 bytes", 24)}}, "", "ym_3_-1.jgw", "", ""},
      {"another capture saved without its description", {{"ym_3_-1.bmp", "PICTURE"}},
       "ym_3_-1.bmp", "", "", ""},
      {"a finished tile", {{"ym_3_-1.bmp", "PICTURE"}, {"ym_3_-1.jgw", "D"}}, "ym_3_-1.bmp", "",
       "", ""},
      {"a description without a picture", {{"ym_3_-1.jgw", "D"}}, "ym_3_-1.jgw", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    sktest::TTempDir dir("tile-stopped");
    request.StoreFolder = dir.Path();
    for (const auto& [name, bytes] : c.Left)
      dir.Write(name, bytes);
    const TTileSaveResult result = SaveTile(request);
    if (*c.Message != '\0') {
      EXPECT_EQ(result.Message, "File: " + (dir / c.Message) +
                                    " already exists. To save new file first remove old one. ");
      EXPECT_EQ(result.ResultLine, "");
      EXPECT_EQ(Files(dir.Path()), (std::map<std::string, std::string>(c.Left.begin(), c.Left.end())));
      continue;
    }
    EXPECT_EQ(result.Message, "");
    EXPECT_EQ(result.ResultLine, (dir / c.ResultFile) + " file created at: 20:05:07");
    EXPECT_EQ(sktest::TTempDir::Read(dir / "ym_3_-1.bmp"), *c.Picture ? c.Picture : capture);
    EXPECT_EQ(sktest::TTempDir::Read(dir / "ym_3_-1.jgw"),
              *c.Description ? c.Description : description);
    EXPECT_FALSE(fs::exists(dir / "ym_3_-1.bmp.new"));
    EXPECT_FALSE(fs::exists(dir / "ym_3_-1.jgw.new"));
    // Finished: the next save says so.
    EXPECT_NE(SaveTile(request).Message, "");
  }
}

// The user's own order of things: a picture saved without its description,
// then another view, then Save with the description asked for. The picture
// shows the first view: it is named, and no description of the second is
// written beside it. A description kept by a save stopped before its picture
// was in place belongs to no later picture either.
TEST_F(TileSaveTest, APictureIsDescribedOnlyByItsOwnCapture) {
  const std::string first = sktest::TTempDir::Read(app / "image1.bmp");
  const std::string refused =
      "File: " + (store / "ym_3_-1.bmp") + " already exists. To save new file first remove old one. ";
  const auto anotherView = [&] {
    app.Write("image1.bmp", "BM Sydney");
    request.Wleft = "-27.06";
    request.Wtop = "142.47";
  };

  request.WithDescription = false;
  EXPECT_EQ(SaveTile(request).Message, "");
  anotherView();
  request.WithDescription = true;
  EXPECT_EQ(SaveTile(request).Message, refused);
  EXPECT_EQ(Files(store.Path()), (std::map<std::string, std::string>{{"ym_3_-1.bmp", first}}));

  // A save that stopped at its picture's rename, then one without a description.
  fs::remove(store / "ym_3_-1.bmp");
  store.Write("ym_3_-1.bmp.new", "BM half");
  store.Write("ym_3_-1.jgw.new", "the stopped save's description\r\n");
  request.WithDescription = false;
  EXPECT_EQ(SaveTile(request).Message, "");
  EXPECT_EQ(Files(store.Path()), (std::map<std::string, std::string>{{"ym_3_-1.bmp", "BM Sydney"}}));
  app.Write("image1.bmp", "BM Belgium");
  request.WithDescription = true;
  EXPECT_EQ(SaveTile(request).Message, refused);
  EXPECT_FALSE(fs::exists(store / "ym_3_-1.jgw"));
}

// Only the default template writes the corner's degrees with the digits that
// place a tile at the deepest levels; any template of the user's own keeps
// the read-outs' formats, and the global pixels keep theirs in every one.
// The file written is read back.
TEST_F(TileSaveTest, TheDefaultTemplateAloneWritesTheLongerDegrees) {
  struct TRow {
    const char* What;
    std::string Template;
    bool Default;
  };
  const std::string standard = kDefaultDescriptionTemplate;
  const TRow rows[] = {
      {"the default", standard, true},
      {"the default without its last line end", standard.substr(0, standard.size() - 2), true},
      {"the default and an empty line", standard + "\r\n", false},
      {"the default less its last line", "1\r\n0\r\n0\r\n-1\r\n<#WX>\r\n", false},
      {"the degrees swapped", "1\r\n0\r\n0\r\n-1\r\n<#WY>\r\n<#WX>\r\n", false},
      {"a pixel size of one's own", "2\r\n0\r\n0\r\n-1\r\n<#WX>\r\n<#WY>\r\n", false},
      {"degrees and pixels", "<#WX>\r\n<#WY>\r\n<#UX>\r\n<#UY>\r\n", false},
      {"empty", "", false},
  };
  EXPECT_EQ(IsDefaultDescriptionTemplate(standard), true);
  // Near the north edge at the deepest level: the corner of a 796 x 613
  // capture is half a pixel beyond its top-left pixel's centre.
  const int zoom = LastPageZoom("ve");
  const Extended lat = 85.0491234L, lon = 179.9999L;
  const TGlobalPixel c = LatLonToPixel(zoom, lat, lon);
  const Extended x = c.X - 398.5L, y = c.Y - 307;
  const TLatLon corner = PixelToLatLon(zoom, x, y);
  int nx = 0;
  for (const TRow& row : rows) {
    request.Template = row.Template;
    request.Nx = nx++;
    DescribeCapture(request, zoom, lat, lon, 796, 613);
    EXPECT_EQ(IsDefaultDescriptionTemplate(row.Template), row.Default) << row.What;
    EXPECT_EQ(request.Utmleft, FormatPixelReadout(x)) << row.What;
    EXPECT_EQ(request.Utmtop, FormatPixelReadout(y)) << row.What;
    if (row.Default) {
      EXPECT_NEAR(StrToFloat(request.Wleft), double(corner.Lat), 6e-10) << row.What;
      EXPECT_NEAR(StrToFloat(request.Wtop), double(corner.Lon), 6e-10) << row.What;
      EXPECT_EQ(request.Wleft, FormatDescriptionDegrees(corner.Lat)) << row.What;
    } else {
      EXPECT_EQ(request.Wleft, FormatDegreesReadout(corner.Lat)) << row.What;
      EXPECT_EQ(request.Wtop, FormatDegreesReadout(corner.Lon)) << row.What;
    }
    ASSERT_EQ(SaveTile(request).Message, "") << row.What;
    // The description as written: the template's lines with the values.
    std::string want = row.Template;
    ReplaceToken("<#WX>", request.Wleft, want);
    ReplaceToken("<#WY>", request.Wtop, want);
    ReplaceToken("<#UX>", request.Utmleft, want);
    ReplaceToken("<#UY>", request.Utmtop, want);
    if (!want.empty() && want.back() != '\n') want += "\r\n";
    EXPECT_EQ(sktest::TTempDir::Read(TileBaseName(request) + ".jgw"), want) << row.What;
  }
}

// What interrupted writes of the program left beside it is removed at start;
// nothing else is.
TEST(AppFiles, StaleTemporariesAreRemovedAtStart) {
  sktest::TTempDir dir("app-stale");
  const char* stale[] = {".skorvaplinth.ini.Ab12Cd", ".skorvaplinth.ini.XXXXXX",
                         "image1.bmp.new",           "image1.jgw.new",
                         ".image1.jpg.q1w2e3",       "print.bmp.new",
                         "mapg.htm.new"};
  const char* kept[] = {"skorvaplinth.ini",       ".skorvaplinth.ini.Ab12Cd7", ".skorvaplinth.ini.Ab-2Cd",
                        "other.ini.new",          ".other.ini.Ab12Cd",         "image1.bmp",
                        "ym_3_-1.bmp.new"};
  for (const char* name : stale)
    dir.Write(name, "left over");
  for (const char* name : kept)
    dir.Write(name, "kept");
  fs::create_symlink("skorvaplinth.ini", dir / "image1.jpg.new");
  RemoveStaleTemporaries(dir.Path());
  for (const char* name : stale)
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "image1.jpg.new")));
  for (const char* name : kept)
    EXPECT_EQ(sktest::TTempDir::Read(dir / name), "kept") << name;
}
