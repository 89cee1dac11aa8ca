#include "platform/rtl/Files.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/Runtime.h"
#include "platform/rtl/Strings.h"

#include "RtlTempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string processDir() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

void setMtime(const std::string& path, time_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Restores the logical folder after each test.
class FilesTest : public ::testing::Test {
protected:
  TCurrentDirGuard keepFolder;
  RtlTempDir dir;
};
} // namespace

TEST(PathNames, Table) {
  const struct {
    const char* name;
    const char* path;
    const char* file;
    const char* ext;
    const char* changed; // ChangeFileExt(name, ".new")
  } rows[] = {
      {"/a/b/c.txt", "/a/b/", "c.txt", ".txt", "/a/b/c.new"},
      {"c:\\maps\\roads.shp", "c:/maps/", "roads.shp", ".shp", "c:/maps/roads.new"},
      {"maps\\sub/x.tar.gz", "maps/sub/", "x.tar.gz", ".gz", "maps/sub/x.tar.new"},
      {"pic.bmp?NO", "", "pic.bmp?NO", ".bmp?NO", "pic.new"},
      {"/a.b/noext", "/a.b/", "noext", "", "/a.b/noext.new"},
      {"/a/b/", "/a/b/", "", "", "/a/b/.new"},
      {".hidden", "", ".hidden", ".hidden", ".new"},
      {"name.", "", "name.", ".", "name.new"},
      {"", "", "", "", ".new"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ExtractFilePath(row.name), row.path) << row.name;
    EXPECT_EQ(ExtractFileName(row.name), row.file) << row.name;
    EXPECT_EQ(ExtractFileExt(row.name), row.ext) << row.name;
    EXPECT_EQ(ChangeFileExt(row.name, ".new"), row.changed) << row.name;
  }
  // The backup name the kernel builds: roads.shp -> roads.~shp.
  const std::string shp = "/a/roads.shp";
  EXPECT_EQ(ChangeFileExt(shp, ".~" + ExtractFileExt(shp).substr(1)), "/a/roads.~shp");

  EXPECT_EQ(ExtractFileDir("c:\\a\\b.txt"), "c:/a");
  EXPECT_EQ(ExtractFileDir("/b.txt"), "/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("\\a\\"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a\\"), "a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST_F(FilesTest, ExpandFileNameWorksOnTextAgainstTheLogicalFolder) {
  ASSERT_TRUE(SetCurrentDir(dir.Path()));
  const std::string cur = dir.Path();
  const struct {
    const char* name;
    std::string expected;
  } rows[] = {
      {"x.shp", cur + "/x.shp"},
      {"sub\\y.shp", cur + "/sub/y.shp"},
      {"./a/./b", cur + "/a/b"},
      {"a/../b", cur + "/b"},
      {"missing/folder/", cur + "/missing/folder/"},
      {"/abs//double/./x/../y", "/abs/double/y"},
      {"\\abs\\z", "/abs/z"},
      {"/../../x", "/x"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ExpandFileName(row.name), row.expected) << row.name;
}

TEST_F(FilesTest, LogicalFolderNeverChangesTheProcessFolder) {
  const std::string before = processDir();
  ASSERT_TRUE(SetCurrentDir(dir.Path()));
  EXPECT_EQ(GetCurrentDir(), dir.Path());
  EXPECT_EQ(processDir(), before);

  dir.Write("here.txt", "x");
  EXPECT_TRUE(FileExists("here.txt")); // resolved against the logical folder
  ASSERT_TRUE(CreateDir("inner"));
  EXPECT_TRUE(DirectoryExists(dir / "inner"));
  ASSERT_TRUE(SetCurrentDir("inner")); // relative to the current one
  EXPECT_EQ(GetCurrentDir(), dir / "inner");
  EXPECT_TRUE(FileExists("../here.txt"));

  EXPECT_FALSE(SetCurrentDir(dir / "nope"));
  EXPECT_EQ(GetLastError(), ENOENT);
  EXPECT_FALSE(SetCurrentDir(dir / "here.txt"));
  EXPECT_FALSE(SetCurrentDir(""));
  EXPECT_EQ(GetCurrentDir(), dir / "inner"); // unchanged by the failures

  {
    TCurrentDirGuard guard;
    try {
      SetCurrentDir("/");
      throw std::runtime_error("open failed");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_EQ(GetCurrentDir(), dir / "inner");
  ResetCurrentDir();
  EXPECT_EQ(GetCurrentDir(), before);
}

TEST_F(FilesTest, ExistenceAndDeletion) {
  const std::string file = dir.Write("f.txt", "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir.Path())); // a folder is no file
  EXPECT_TRUE(DirectoryExists(dir.Path()));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_FALSE(FileExists(""));
  EXPECT_EQ(FileSizeOf(file), 1);
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
  EXPECT_EQ(GetLastError(), ENOENT);
  EXPECT_EQ(FileSizeOf(file), -1);

  const struct {
    const char* what;
    std::function<bool()> step;
    int error; // 0: succeeds; otherwise the last error of the failure
  } steps[] = {
      {"CreateDir", [&] { return CreateDir(dir / "sub"); }, 0},
      {"CreateDir again", [&] { return CreateDir(dir / "sub"); }, EEXIST},
      {"RemoveDir of a folder that is not empty",
       [&] { return dir.Write("sub/x", "x"), RemoveDir(dir / "sub"); }, ENOTEMPTY},
      {"RemoveDir", [&] { return DeleteFile(dir / "sub/x") && RemoveDir(dir / "sub"); }, 0},
      {"RemoveDir again", [&] { return RemoveDir(dir / "sub"); }, ENOENT},
      {"CreateDir without a name", [] { return CreateDir(""); }, ENOENT},
  };
  for (const auto& row : steps) {
    SetLastError(0);
    EXPECT_EQ(row.step(), row.error == 0) << row.what;
    if (row.error != 0) {
      EXPECT_EQ(GetLastError(), row.error) << row.what;
    }
  }
  EXPECT_FALSE(DirectoryExists(dir / "sub"));
}

TEST_F(FilesTest, CopyFileNeverOverwritesWhenAskedAndKeepsTheTime) {
  const std::string source = dir.Write("roads.ini", "new contents");
  setMtime(source, 1000000000, 250000000);
  const std::string backup = dir.Write("roads.~ini", "old backup");

  EXPECT_FALSE(CopyFile(source, backup, true));
  EXPECT_EQ(GetLastError(), EEXIST);
  EXPECT_EQ(RtlTempDir::Read(backup), "old backup");

  const std::string fresh = dir / "copy.ini";
  ASSERT_TRUE(CopyFile(source, fresh, true));
  EXPECT_EQ(RtlTempDir::Read(fresh), "new contents");
  EXPECT_DOUBLE_EQ(FileAge(fresh), FileAge(source));

  ASSERT_TRUE(CopyFile(source, backup, false)); // replacing is allowed when asked
  EXPECT_EQ(RtlTempDir::Read(backup), "new contents");
  EXPECT_DOUBLE_EQ(FileAge(backup), FileAge(source));

  EXPECT_FALSE(CopyFile(dir / "missing", dir / "t", true));
  EXPECT_EQ(GetLastError(), ENOENT);
  EXPECT_FALSE(FileExists(dir / "t"));
  EXPECT_FALSE(CopyFile(source, dir / "no/such/folder/t", false));
}

TEST_F(FilesTest, RenameFileNeverReplaces) {
  const std::string a = dir.Write("a.shp", "AAAA");
  const std::string b = dir.Write("b.shp", "BB");
  EXPECT_FALSE(RenameFile(a, b));
  EXPECT_EQ(GetLastError(), EEXIST);
  EXPECT_EQ(RtlTempDir::Read(a), "AAAA");
  EXPECT_EQ(RtlTempDir::Read(b), "BB");

  ASSERT_TRUE(SetCurrentDir(dir.Path()));
  EXPECT_TRUE(RenameFile("a.shp", "c.shp")); // relative names use the logical folder
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(RtlTempDir::Read(dir / "c.shp"), "AAAA");
  EXPECT_FALSE(RenameFile("missing", "d.shp"));
  EXPECT_EQ(GetLastError(), ENOENT);
}

TEST_F(FilesTest, RenameFileReplacingReplacesInOneStep) {
  const std::string a = dir.Write("a.jpg.new", "NEW");
  const std::string b = dir.Write("b.jpg", "OLD!");
  EXPECT_TRUE(RenameFileReplacing(a, b));
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(RtlTempDir::Read(b), "NEW");

  ASSERT_TRUE(SetCurrentDir(dir.Path()));
  dir.Write("c.new", "C");
  EXPECT_TRUE(RenameFileReplacing("c.new", "d.jpg")); // no target yet; the logical folder
  EXPECT_EQ(RtlTempDir::Read(dir / "d.jpg"), "C");
  // Failures leave both as they were.
  EXPECT_FALSE(RenameFileReplacing("missing", "d.jpg"));
  EXPECT_EQ(GetLastError(), ENOENT);
  EXPECT_EQ(RtlTempDir::Read(dir / "d.jpg"), "C");
  ASSERT_TRUE(CreateDir(dir / "folder"));
  dir.Write("folder/inside", "x");
  EXPECT_FALSE(RenameFileReplacing(dir / "d.jpg", dir / "folder"));
  EXPECT_EQ(RtlTempDir::Read(dir / "d.jpg"), "C");
  EXPECT_EQ(RtlTempDir::Read(dir / "folder/inside"), "x");
}

TEST_F(FilesTest, ForceDirectories) {
  EXPECT_TRUE(ForceDirectories(dir / "a\\b/c/"));
  EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
  EXPECT_TRUE(ForceDirectories(dir / "a/b")); // already there
  dir.Write("file", "x");
  EXPECT_FALSE(ForceDirectories(dir / "file/sub"));
  EXPECT_FALSE(ForceDirectories(dir / "file"));
  EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(FilesTest, FindFileNoCase) {
  ASSERT_TRUE(ForceDirectories(dir / "Data/TILEREF"));
  const std::string aft = dir.Write("Data/TILEREF/TileRef.AFT", "x");
  const std::string upper = dir.Write("Data/img.JGW", "1");
  const std::string lower = dir.Write("Data/img.jgw", "2");

  EXPECT_EQ(FindFileNoCase(dir / "data/tileref/TILEREF.aft"), aft);
  EXPECT_EQ(FindFileNoCase(dir / "Data\\TILEREF\\TileRef.AFT"), aft); // exact
  EXPECT_EQ(FindFileNoCase(dir / "Data/img.jgw"), lower);             // exact name first
  EXPECT_EQ(FindFileNoCase(dir / "Data/IMG.Jgw"), upper);             // first in byte order
  EXPECT_EQ(FindFileNoCase(dir / "Data/img.tfw"), "");
  EXPECT_EQ(FindFileNoCase(dir / "nope/img.jgw"), "");
  ASSERT_TRUE(SetCurrentDir(dir.Path()));
  EXPECT_EQ(FindFileNoCase("DATA/img.JGW"), upper);
  EXPECT_EQ(FindFileNoCase(""), "");
}

// A finder answers what FindFileNoCase answers for each name, and lists each
// folder that a name's exact spelling misses once, however many names it
// is asked for there (a product set of thousands of files in a folder
// copied with its names lower-cased).
TEST_F(FilesTest, AFinderListsEachFolderOnceAndAnswersAsFindFileNoCase) {
  ASSERT_TRUE(ForceDirectories(dir / "Set/Frames"));
  ASSERT_TRUE(ForceDirectories(dir / "Set/other"));
  std::vector<std::string> frames;
  for (int i = 0; i < 40; ++i)
    frames.push_back(dir.Write("Set/Frames/F" + IntToStr(i) + ".I21", "f"));
  const std::string upper = dir.Write("Set/other/img.JGW", "1");
  const std::string lower = dir.Write("Set/other/img.jgw", "2");
  const std::string mixed = dir.Write("Set/other/IMG.Jgw", "3");
  struct TCase {
    std::string Asked, Found;
  };
  std::vector<TCase> cases;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "F" + IntToStr(i) + ".I21";
    cases.push_back({dir / ("set/frames/" + LowerCase(name)), frames[std::size_t(i)]}); // every part
    cases.push_back({dir / ("Set/Frames/" + name), frames[std::size_t(i)]});             // exact
  }
  cases.push_back({dir / "Set/other/img.jgw", lower});          // the exact spelling first
  cases.push_back({dir / "SET/OTHER/img.jGw", mixed});          // else the first in byte order
  cases.push_back({dir / "Set/other/IMG.JGW", mixed});
  cases.push_back({dir / "Set/Other/img.JGW", upper});
  cases.push_back({dir / "set/frames/f40.i21", ""});            // no such file
  cases.push_back({dir / "set/nothing/f1.i21", ""});            // no such folder
  cases.push_back({dir / "set/frames/f1.i21/x", ""});           // a file is no folder
  cases.push_back({"", ""});
  TFileFinderNoCase finder;
  for (int round = 0; round < 2; ++round)
    for (const TCase& c : cases) {
      EXPECT_EQ(finder.Find(c.Asked), c.Found) << c.Asked << " (round " << round << ")";
      EXPECT_EQ(FindFileNoCase(c.Asked), c.Found) << c.Asked;
    }
  // listed: the temporary folder (for "set", "SET"), Set (for "frames",
  // "Other", "OTHER", "nothing"), Set/Frames and Set/other
  EXPECT_EQ(finder.Listings(), 4);
  // names found by their exact spelling list nothing
  TFileFinderNoCase exact;
  for (const std::string& f : frames)
    EXPECT_EQ(exact.Find(f), f);
  EXPECT_EQ(exact.Listings(), 0);
}

// A path of tens of thousands of folders (a frame path record, a symbol's
// name in a style) is walked folder by folder up to the first one missing:
// no recursion a folder, nothing kept a folder, no listing past it.
TEST_F(FilesTest, AFinderWalksAPathOfManyFoldersToTheFirstMissingOne) {
  constexpr int kReal = 40, kMany = 32000;
  std::string real = "d", asked = "D";
  for (int i = 1; i < kReal; ++i)
    real += "/d", asked += "/D";
  ASSERT_TRUE(ForceDirectories(dir / real));
  const std::string file = dir.Write(real + "/x.txt", "x");
  std::string many;
  for (int i = 0; i < kMany; ++i)
    many += "m/";
  struct TCase {
    std::string Asked, Found;
    int Listings; // more folders listed by the finder
  } cases[] = {
      // every folder in another case: each listed once
      {dir / (asked + "/X.TXT"), file, kReal + 1},
      // a missing folder first: its parent was listed already
      {dir / (many + "x.txt"), "", 0},
      // the real folders, then a missing one and many more
      {dir / (asked + "/" + many + "x.txt"), "", 0},
      {dir / (real + "/" + many + "x.txt"), "", 0},
      // a file where a folder is asked for
      {dir / (real + "/x.txt/" + many + "x.txt"), "", 0},
  };
  TFileFinderNoCase finder;
  for (const TCase& c : cases) {
    const int before = finder.Listings();
    EXPECT_EQ(finder.Find(c.Asked), c.Found) << c.Asked.substr(0, 200);
    EXPECT_EQ(finder.Listings(), before + c.Listings) << c.Asked.substr(0, 200);
    EXPECT_EQ(FindFileNoCase(c.Asked), c.Found) << c.Asked.substr(0, 200);
  }
}

// A finder's answers follow the folders as they change after it listed
// them: a file renamed in letter case again and again, a file gone and
// back, a folder moved away and back. A folder is listed again once it has
// changed, never while it stays as it was.
TEST_F(FilesTest, AFinderFollowsFoldersChangedAfterItListedThem) {
  ASSERT_TRUE(ForceDirectories(dir / "Set/Frames"));
  dir.Write("Set/Frames/A.I21", "a");
  dir.Write("Set/Frames/B.I21", "b");
  const std::string asked = dir / "set/frames/a.i21", other = dir / "set/frames/b.i21";
  auto rename = [&](const std::string& from, const std::string& to) {
    ASSERT_TRUE(RenameFile(dir / from, dir / to)) << from;
  };
  struct TStep {
    const char* Name;
    std::function<void()> Change;
    std::string Found; // for `asked`
    bool OtherFound;   // `other`, beside it
    int Listings;      // more folders listed, over two rounds of both names
  } steps[] = {
      {"as made", [] {}, dir / "Set/Frames/A.I21", true, 3},
      {"unchanged", [] {}, dir / "Set/Frames/A.I21", true, 0},
      {"renamed in case", [&] { rename("Set/Frames/A.I21", "Set/Frames/a.I21"); },
       dir / "Set/Frames/a.I21", true, 1},
      {"renamed in case again", [&] { rename("Set/Frames/a.I21", "Set/Frames/A.i21"); },
       dir / "Set/Frames/A.i21", true, 1},
      {"gone", [&] { rename("Set/Frames/A.i21", "A.i21"); }, "", true, 1},
      {"still gone", [] {}, "", true, 0},
      {"back in another case", [&] { rename("A.i21", "Set/Frames/A.I21"); }, dir / "Set/Frames/A.I21", true, 1},
      {"its folder away", [&] { rename("Set/Frames", "Frames"); }, "", false, 1},
      {"its folder back in another case", [&] { rename("Frames", "Set/FRAMES"); },
       dir / "Set/FRAMES/A.I21", true, 2},
  };
  TFileFinderNoCase finder;
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    const int before = finder.Listings();
    step.Change();
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(finder.Find(asked), step.Found);
      EXPECT_EQ(!finder.Find(other).empty(), step.OtherFound);
      EXPECT_EQ(FindFileNoCase(asked), step.Found);
    }
    EXPECT_EQ(finder.Listings(), before + step.Listings);
  }
}

TEST_F(FilesTest, FolderNamesAreReadOnceAndMatchedWithoutCase) {
  ASSERT_TRUE(ForceDirectories(dir / "Data"));
  dir.Write("Data/img.JGW", "1");
  dir.Write("Data/img.jgw", "2");
  dir.Write("Data/IMG.Jgw", "3");
  dir.Write("Data/img.jpg", "4");
  const TFolderNames names(dir / "Data");
  ASSERT_TRUE(names.Listed());
  EXPECT_EQ(names.Folder(), dir / "Data/");
  EXPECT_EQ(names.Spellings("Img.JGW"), (std::vector<std::string>{"IMG.Jgw", "img.JGW", "img.jgw"}));
  EXPECT_EQ(names.Find("img.jgw"), "img.jgw"); // the exact name first
  EXPECT_EQ(names.Find("img.jGw"), "IMG.Jgw"); // then the first in byte order
  EXPECT_EQ(names.Find("img.tfw"), "");
  // the listing is what the folder held when it was read
  dir.Write("Data/img.tfw", "5");
  EXPECT_EQ(names.Find("img.tfw"), "");
  EXPECT_EQ(TFolderNames(dir / "Data").Find("IMG.TFW"), "img.tfw");
  // relative names follow the logical current folder; '' is that folder
  ASSERT_TRUE(SetCurrentDir(dir / "Data"));
  EXPECT_EQ(TFolderNames("").Find("IMG.JPG"), "img.jpg");
  EXPECT_EQ(TFolderNames("").Folder(), "");
  ASSERT_TRUE(SetCurrentDir(dir.Path()));
  EXPECT_EQ(TFolderNames("data\\").Find("img.jpg"), "");
  EXPECT_EQ(TFolderNames("Data\\").Find("img.jpg"), "img.jpg");
  EXPECT_EQ(TFolderNames("Data\\").Folder(), "Data/");
  // a missing folder, or a file, lists nothing
  EXPECT_FALSE(TFolderNames(dir / "nope").Listed());
  EXPECT_FALSE(TFolderNames(dir / "Data/img.jpg").Listed());
  EXPECT_EQ(TFolderNames(dir / "nope").Find("img.jpg"), "");
}

TEST_F(FilesTest, FileAgeIsLocalTimeWithSubSeconds) {
  const std::string a = dir.Write("a", "x");
  const std::string b = dir.Write("b", "x");
  setMtime(a, 1700000000, 0);
  setMtime(b, 1700000001, 500000000);
  EXPECT_NEAR((FileAge(b) - FileAge(a)) * 86400.0, 1.5, 1e-5);
  EXPECT_EQ(FileAge(dir / "missing"), -1);
  EXPECT_EQ(FileAge(dir.Path()), -1);

  const char* oldTz = std::getenv("TZ");
  const std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  setMtime(a, 0, 0);
  const double utc = FileAge(a);
  setenv("TZ", "CET-1", 1); // one hour east of Greenwich, no summer time
  tzset();
  const double cet = FileAge(a);
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_DOUBLE_EQ(utc, 25569.0); // 1970-01-01
  EXPECT_NEAR(cet - utc, 1.0 / 24.0, 1e-9);
}

TEST_F(FilesTest, FindFirstListsMatchesInByteOrder) {
  dir.Write("b.TXT", "12");
  dir.Write("a.txt", "1");
  dir.Write("c.dat", "");
  dir.Write(".hidden.txt", "");
  ASSERT_TRUE(CreateDir(dir / "sub.txt"));

  const auto list = [&](const std::string& mask, int attr) {
    std::string names;
    TSearchRec rec;
    for (int r = FindFirst(dir / mask, attr, rec); r == 0; r = FindNext(rec))
      names += rec.Name + ";";
    FindClose(rec);
    return names;
  };
  EXPECT_EQ(list("*.txt", faAnyFile & ~faDirectory & ~faHidden), "a.txt;b.TXT;");
  EXPECT_EQ(list("*.txt", faAnyFile), ".hidden.txt;a.txt;b.TXT;sub.txt;");
  EXPECT_EQ(list("*.*", 0), "a.txt;b.TXT;c.dat;");
  EXPECT_EQ(list("?.dat", 0), "c.dat;");
  EXPECT_EQ(list("*.none", 0), "");

  TSearchRec rec;
  ASSERT_EQ(FindFirst(dir / "b.txt", 0, rec), 0);
  EXPECT_EQ(rec.Size, 2);
  EXPECT_EQ(rec.Attr & faDirectory, 0);
  EXPECT_EQ(FindNext(rec), ENOENT);
  EXPECT_NE(FindFirst(dir / "nope/*", faAnyFile, rec), 0);
}

// Folders with their contents, names taken against the logical folder:
// a link inside is removed (never followed) and copied as what it leads to.
TEST_F(FilesTest, DeleteTreeAndCopyTree) {
  for (const char* folder : {"outside", "tree", "tree/sub"})
    ASSERT_TRUE(CreateDir(dir / folder));
  dir.Write("outside/kept", "somebody else's");
  dir.Write("tree/a.txt", "a");
  dir.Write("tree/sub/b.txt", "b");
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "tree/sub/link").c_str()), 0);
  ASSERT_TRUE(SetCurrentDir(dir.Path()));

  EXPECT_TRUE(CopyTree("tree", "copy"));
  EXPECT_EQ(FileSizeOf(dir / "copy/sub/b.txt"), 1);
  EXPECT_TRUE(FileExists(dir / "copy/sub/link/kept"));
  SetLastError(0);
  EXPECT_FALSE(CopyTree("tree", "copy")); // a file at a name is not replaced
  EXPECT_EQ(GetLastError(), EEXIST);
  EXPECT_FALSE(CopyTree("missing", "elsewhere"));
  EXPECT_NE(GetLastError(), 0);

  EXPECT_TRUE(DeleteTree("tree"));
  EXPECT_FALSE(DirectoryExists(dir / "tree"));
  EXPECT_TRUE(FileExists(dir / "outside/kept"));
  SetLastError(0);
  EXPECT_FALSE(DeleteTree("tree"));
  EXPECT_EQ(GetLastError(), ENOENT);
  EXPECT_FALSE(DeleteTree(""));
  EXPECT_TRUE(DeleteTree(dir / "copy/a.txt")); // a file alone
  EXPECT_FALSE(FileExists(dir / "copy/a.txt"));
}

TEST(Files, EnvironmentVariables) {
  ::setenv("SK_FILES_TEST_VALUE", "a value", 1);
  EXPECT_EQ(GetEnvironmentVariable("SK_FILES_TEST_VALUE"), "a value");
  ::unsetenv("SK_FILES_TEST_VALUE");
  EXPECT_EQ(GetEnvironmentVariable("SK_FILES_TEST_VALUE"), "");
}

TEST(Files, ExeNameIsTheTestProgram) {
  const std::string exe = ExeName();
  EXPECT_EQ(exe.front(), '/');
  EXPECT_NE(ExtractFileName(exe).find("test_rtl"), std::string::npos);
}

TEST_F(FilesTest, RuntimeResetRestoresFolderAndCodePage) {
  const std::string before = processDir();
  const int page = GetACP();
  ASSERT_TRUE(SetCurrentDir(dir.Path()));
  SetACP(page == 1250 ? 1251 : 1250);
  rtl_reset_for_tests();
  EXPECT_EQ(GetCurrentDir(), before);
  EXPECT_EQ(GetACP(), page);
}
