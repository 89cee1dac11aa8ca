// File and folder helpers: paths, folder creation, the copy (sizes, targets,
// failures, a file size limit in a child process), progress properties, the
// file operator and the folder dialog through the chooser hook.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formstate/FileUtil.h"
#include "platform/forms/Properties.h"
#include "platform/forms/Shell.h"
#include "platform/rtl/Files.h"
#include "tests/formstate/FormStateTestSupport.h"

namespace {

// A gauge-like control registered under the name the progress list knows.
class TGauge : public TGraphicControl {
  SK_CLASS(TGauge, TGraphicControl)
public:
  using TGraphicControl::TGraphicControl;
  int MaxValue() const { return max_; }
  void SetMaxValue(int v) { max_ = v; }
  int MinValue() const { return min_; }
  void SetMinValue(int v) { min_ = v; }
  int Progress() const { return progress_; }
  // Every call is appended to positions, so the copy test sees the whole sequence of progress
  // updates and not only the last one.
  void SetProgress(int v) {
    progress_ = v;
    positions.push_back(v);
  }
  std::vector<int> positions;

private:
  int max_ = 100, min_ = 0, progress_ = 0;
};

// Adds nothing to TGauge and is registered with no properties of its own, so the copy test expects
// the progress properties to reach it through the base class registration.
class TMyGauge : public TGauge {
  SK_CLASS(TMyGauge, TGauge)
public:
  using TGauge::TGauge;
};

// Registers the three integer properties the copy is expected to drive. The tests call this before
// each copy that takes a gauge.
void registerGauges() {
  RegisterProperties<TGauge>()
      .Integer("MaxValue", &TGauge::MaxValue, &TGauge::SetMaxValue)
      .Integer("MinValue", &TGauge::MinValue, &TGauge::SetMinValue)
      .Integer("Progress", &TGauge::Progress, &TGauge::SetProgress);
  RegisterProperties<TMyGauge>();
}

// Builds content that varies with position, so a truncated or shifted copy compares unequal. Byte
// i is (i * 131 + 7) & 0xFF: i = 0 gives 7, i = 1 gives 138, and i = 2 gives 269 & 0xFF = 13.
std::string bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = char((i * 131 + 7) & 0xFF);
  return s;
}

// The result of stat is not checked, so a path that cannot be read yields 0 from the
// zero-initialised struct.
time_t mtimeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtime;
}

// Sets both the access time and the modification time to t seconds. Flag 0 follows a symlink to
// its target.
void setMtime(const std::string& path, time_t t) {
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

} // namespace

TEST(FileUtil, PathSeparatorsAndFolders) {
  TTempFolder tmp;
  // An empty path stays empty rather than becoming the root.
  EXPECT_EQ(AppendPathSeparator(""), "");
  EXPECT_EQ(AppendPathSeparator("/a"), "/a/");
  EXPECT_EQ(AppendPathSeparator("/a/"), "/a/");
  // Backslashes become forward slashes before the separator is appended.
  EXPECT_EQ(AppendPathSeparator("c:\\temp"), "c:/temp/");
  // The root keeps its only separator.
  EXPECT_EQ(DropPathSeparator("/"), "/");
  EXPECT_EQ(DropPathSeparator("/a/"), "/a");
  EXPECT_EQ(DropPathSeparator("\\a\\"), "/a");
  EXPECT_EQ(DropPathSeparator("a"), "a");

  EXPECT_TRUE(FolderExists("/"));
  EXPECT_TRUE(FolderExists(tmp.Path()));
  WriteWholeFile(tmp / "file", "x");
  EXPECT_FALSE(FolderExists(tmp / "file"));
  EXPECT_FALSE(FolderExists(tmp / "missing"));
  EXPECT_FALSE(FolderExists(""));
  EXPECT_TRUE(HasFileAttributes(tmp.Path(), 0x10));
  EXPECT_FALSE(HasFileAttributes(tmp / "file", 0x10));

  CreateFolderPath(tmp / "a/b/c/");
  EXPECT_TRUE(FolderExists(tmp / "a/b/c"));
  CreateFolderPath(tmp / "file/sub"); // under a file: silently nothing
  EXPECT_FALSE(FolderExists(tmp / "file/sub"));
  // An empty path must not throw; the test only requires that the call returns.
  CreateFolderPath("");

  // Both conversions hand these paths back unchanged.
  EXPECT_EQ(LongPathOf("/PROGRA~1/x"), "/PROGRA~1/x");
  EXPECT_EQ(ShortPathOf("/a b/c"), "/a b/c");
}

TEST(FileUtil, CopySizesTargetsAndProgress) {
  registerGauges();
  TTestEnvironment env;
  struct Row {
    size_t size;
    std::vector<int> positions; // the progress positions while copying
  };
  // Each row pairs a size with the progress positions it must produce. For 8193 bytes the gauge
  // shows 0 at the start, 8192 after the first full chunk, 8193 after the last byte, and 0 at the
  // end. An exact multiple such as 8192 shows its size twice, and an empty file shows only zeros.
  for (const Row& r : std::vector<Row>{{0, {0, 0, 0}},
                                       {8191, {0, 8191, 0}},
                                       {8192, {0, 8192, 8192, 0}},
                                       {8193, {0, 8192, 8193, 0}}}) {
    TTempFolder tmp;
    const std::string data = bytes(r.size);
    WriteWholeFile(tmp / "src.bin", data);
    // The fixed time lets the check at 312 see that the copy carries the modification time over.
    setMtime(tmp / "src.bin", 1000000000);
    TMyGauge gauge(nullptr); // a subclass of the registered gauge class

    FileCopy(tmp / "src.bin", tmp / "dst.bin", &gauge); // absent target
    EXPECT_EQ(ReadWholeFile(tmp / "dst.bin"), data) << r.size;
    EXPECT_EQ(mtimeOf(tmp / "dst.bin"), 1000000000);
    // The gauge's maximum is set to the source size, 0 for the empty row.
    EXPECT_EQ(gauge.MaxValue(), int(r.size));
    EXPECT_EQ(gauge.positions, r.positions) << r.size;

    WriteWholeFile(tmp / "old.bin", "old contents"); // an existing file
    // An existing target is overwritten without a gauge.
    FileCopy(tmp / "src.bin", tmp / "old.bin");
    EXPECT_EQ(ReadWholeFile(tmp / "old.bin"), data);

    CreateDir(tmp / "folder"); // a folder: the file goes into it
    FileCopy(tmp / "src.bin", tmp / "folder");
    EXPECT_EQ(ReadWholeFile(tmp / "folder/src.bin"), data);

    FileCopy(tmp / "src.bin", tmp / "new/deeper/dst.bin"); // a missing path is made
    EXPECT_EQ(ReadWholeFile(tmp / "new/deeper/dst.bin"), data);

    // No temporary file is left anywhere.
    EXPECT_EQ(FolderEntries(tmp.Path()),
              (std::vector<std::string>{"dst.bin", "folder", "new", "old.bin", "src.bin"}));
  }
}

TEST(FileUtil, CopyFailuresKeepTheOldTarget) {
  TTempFolder tmp;
  const std::string data = bytes(20000);
  WriteWholeFile(tmp / "src.bin", data);

  // The source itself: refused, the source intact.
  try {
    // Copying a file onto itself raises EFCreateError naming the path, before anything could
    // truncate the source.
    FileCopy(tmp / "src.bin", tmp / "src.bin");
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + tmp / "src.bin");
  }
  EXPECT_EQ(ReadWholeFile(tmp / "src.bin"), data);

  // A missing source.
  try {
    FileCopy(tmp / "none.bin", tmp / "x.bin");
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + tmp / "none.bin");
  }

  // A read-only target: refused unless clear-read-only is asked for.
  WriteWholeFile(tmp / "ro.bin", "keep me");
  chmod((tmp / "ro.bin").c_str(), 0444);
  // The refused copy leaves the read-only target's old contents in place.
  EXPECT_THROW(FileCopy(tmp / "src.bin", tmp / "ro.bin"), EFCreateError);
  EXPECT_EQ(ReadWholeFile(tmp / "ro.bin"), "keep me");
  FileCopyChunked(tmp / "src.bin", tmp / "ro.bin", true, nullptr, false);
  EXPECT_EQ(ReadWholeFile(tmp / "ro.bin"), data);

  // A folder in the target's place under the source's name.
  CreateDir(tmp / "dir");
  // The folder takes the name the copied file would get inside dir, so creating the target fails.
  CreateDir(tmp / "dir/src.bin");
  EXPECT_THROW(FileCopy(tmp / "src.bin", tmp / "dir"), EFCreateError);
  // The blocking folder is still the only entry, so the failed copy left no partial file behind.
  EXPECT_EQ(FolderEntries(tmp / "dir"), std::vector<std::string>{"src.bin"});
}

TEST(FileUtil, WriteErrorUnderAFileSizeLimitLeavesTheOldTarget) {
  TTempFolder tmp;
  WriteWholeFile(tmp / "src.bin", bytes(100000));
  WriteWholeFile(tmp / "dst.bin", "old tile");
  // Only the child takes the file size limit; the parent keeps writing freely and judges the
  // result from the exit status.
  const pid_t child = fork();
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    // A 20000-byte limit is far below the 100000-byte source, so the copy fails partway through.
    struct rlimit limit {
      20000, 20000
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      FileCopy(tmp / "src.bin", tmp / "dst.bin");
    } catch (const EWriteError& e) {
      _exit(e.Message() == "Stream write error" ? 0 : 2);
    } catch (...) {
      _exit(3);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal does not count as exited, which makes this assertion fail.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadWholeFile(tmp / "dst.bin"), "old tile");
  // Only the two original files remain, so no temporary file from the failed copy is left.
  EXPECT_EQ(FolderEntries(tmp.Path()), (std::vector<std::string>{"dst.bin", "src.bin"}));
}

TEST(FileUtil, FileOperatorRenameCopyAndConfirm) {
  TTestEnvironment env;
  TTempFolder tmp;
  WriteWholeFile(tmp / "a.txt", "A");
  WriteWholeFile(tmp / "b.txt", "B");
  TUxFileOperator op(nullptr);
  op.SetOperation(TFileOperation::foRename);
  op.SetSource(tmp / "a.txt");
  op.SetDestination(tmp / "b.txt");
  EXPECT_FALSE(op.Run()); // a rename never replaces
  EXPECT_EQ(ReadWholeFile(tmp / "a.txt"), "A");
  EXPECT_EQ(ReadWholeFile(tmp / "b.txt"), "B");

  op.SetOperation(TFileOperation::foCopy);
  // The test environment gives this reply to the confirmation box, and IDNO makes the copy abort.
  env.Answer = IDNO;
  EXPECT_FALSE(op.Run());
  EXPECT_TRUE(op.Aborted());
  EXPECT_EQ(env.Boxes.size(), 1u);
  EXPECT_EQ(ReadWholeFile(tmp / "b.txt"), "B");
  // The same operator run again with IDYES replaces b.txt with a's contents.
  env.Answer = IDYES;
  EXPECT_TRUE(op.Run());
  EXPECT_EQ(ReadWholeFile(tmp / "b.txt"), "A");

  op.SetOptions(op.Options() + TFileOperFlags{TFileOperFlag::flNoConfirmation});
  op.SetOperation(TFileOperation::foMove);
  op.SetSource(tmp / "a.txt");
  op.SetDestination(tmp / "c.txt");
  EXPECT_TRUE(op.Run());
  EXPECT_EQ(FolderEntries(tmp.Path()), (std::vector<std::string>{"b.txt", "c.txt"}));
  // Two boxes in all: one for each confirmed copy, none for the move made without confirmation.
  EXPECT_EQ(env.Boxes.size(), 2u);

  // A failed shell-style copy ends the action silently.
  EXPECT_THROW(ShellCopyOrMove(tmp / "none", tmp / "x", false, false, false), EAbort);
}

// Folders go whole; their names, like every name the operator takes, are
// taken against the logical current folder.
TEST(FileUtil, FileOperatorCopiesMovesAndDeletesFolders) {
  TTestEnvironment env;
  TTempFolder tmp;
  TCurrentDirGuard keepFolder;
  CreateFolderPath(tmp / "tree/sub/");
  WriteWholeFile(tmp / "tree/sub/a.txt", "A");
  // Relative sources and destinations such as "tree" and "copy" resolve against this folder.
  ASSERT_TRUE(SetCurrentDir(tmp.Path()));
  TUxFileOperator op(nullptr);
  // With no confirmation asked for, env.Boxes must stay empty, as checked at 463.
  op.SetOptions(TFileOperFlags{TFileOperFlag::flNoConfirmation});

  op.SetOperation(TFileOperation::foCopy);
  op.SetSource("tree");
  op.SetDestination("copy");
  EXPECT_TRUE(op.Run());
  EXPECT_EQ(ReadWholeFile(tmp / "copy/sub/a.txt"), "A");

  op.SetOperation(TFileOperation::foMove);
  op.SetSource("copy");
  op.SetDestination("tree"); // an existing folder: the item goes inside it
  EXPECT_TRUE(op.Run());
  EXPECT_EQ(ReadWholeFile(tmp / "tree/copy/sub/a.txt"), "A");
  EXPECT_FALSE(FolderExists(tmp / "copy"));

  op.SetOperation(TFileOperation::foDelete);
  op.SetSource("tree");
  EXPECT_TRUE(op.Run());
  EXPECT_EQ(FolderEntries(tmp.Path()), std::vector<std::string>{});
  EXPECT_FALSE(op.Run()); // nothing left to delete
  EXPECT_TRUE(env.Boxes.empty());
}

TEST(FileUtil, FolderDialogThroughTheChooser) {
  TTempFolder tmp;
  std::vector<std::pair<std::string, std::string>> asked;
  // The chooser answers with a trailing separator, which BrowseForFolder is expected to drop.
  std::string answer = tmp.Path() + "/";
  // Each request records its caption and starting folder, so the test can check what the dialog
  // offered.
  SetFolderChooser([&](const std::string& caption, const std::string& start) {
    asked.emplace_back(caption, start);
    return answer;
  });
  std::string folder = tmp / "missing";
  EXPECT_TRUE(BrowseForFolder(folder, "Store location", 0));
  EXPECT_EQ(folder, tmp.Path()); // the trailing separator dropped
  // The starting folder is empty because the initial folder does not exist; compare 486, where an
  // existing folder is offered.
  EXPECT_EQ(asked.back(), std::make_pair(std::string("Store location"), std::string()));

  TBrowseFolderDlg dialog(nullptr);
  int initialized = 0, changed = 0;
  dialog.OnInitialized = [&](TPersistent*) { ++initialized; };
  dialog.OnSelChanged = [&](TPersistent*) { ++changed; };
  dialog.SetFolderName(tmp.Path());
  // An empty answer acts as a cancel: Browse returns false and FolderName keeps its value.
  answer = "";
  EXPECT_FALSE(dialog.Browse());
  EXPECT_EQ(asked.back().second, tmp.Path()); // an existing start is preselected
  EXPECT_EQ(dialog.FolderName(), tmp.Path());
  // One Browse call fired OnInitialized once and never fired OnSelChanged.
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(changed, 0);
  dialog.SetBrowseKind(TBrowseKind::bfComputers);
  EXPECT_FALSE(dialog.Browse());
  // The hook captures asked and answer by reference, so it is cleared before those locals go out
  // of scope.
  SetFolderChooser(nullptr);
}
