// The openers every reader and writer goes through: what may lie at a name
// (a regular file, a symbolic link inside or outside the folder, a dangling
// one, a hard link, a FIFO, a folder) against reading, mapping, creating a
// temporary and writing one in place. Nothing waits, a refusal names the
// file, and a temporary never writes through what lay at its name.
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/MappedFile.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/Streams.h"

#include "RtlTempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

enum class TAtName { Regular, LinkInside, LinkOutside, Dangling, HardLink, Fifo, Folder };

struct TNameCase {
  const char* Name;
  TAtName What;
  bool Readable; // a reader opens it (a link to a regular file is followed)
};

const TNameCase kNameCases[] = {
    {"regular file", TAtName::Regular, true},
    {"link inside the folder", TAtName::LinkInside, true},
    {"link outside the folder", TAtName::LinkOutside, true},
    {"dangling link", TAtName::Dangling, false},
    {"hard link", TAtName::HardLink, true},
    {"fifo", TAtName::Fifo, false},
    {"folder", TAtName::Folder, false},
};

// Lays out data/ with "target" (a file of the folder), outside/secret (a
// file beyond it) and `what` at data/x.
std::string MakeAtName(const RtlTempDir& dir, TAtName what) {
  fs::create_directory(dir / "data");
  fs::create_directory(dir / "outside");
  dir.Write("data/target", "inside bytes");
  dir.Write("outside/secret", "outside bytes");
  const std::string at = dir / "data/x";
  switch (what) {
  case TAtName::Regular:
    dir.Write("data/x", "own bytes");
    break;
  case TAtName::LinkInside:
    fs::create_symlink("target", at);
    break;
  case TAtName::LinkOutside:
    fs::create_symlink("../outside/secret", at);
    break;
  case TAtName::Dangling:
    fs::create_symlink("../outside/none", at);
    break;
  case TAtName::HardLink:
    fs::create_hard_link(dir / "outside/secret", at);
    break;
  case TAtName::Fifo:
    EXPECT_EQ(::mkfifo(at.c_str(), 0600), 0);
    break;
  case TAtName::Folder:
    fs::create_directory(at);
    break;
  }
  return at;
}

} // namespace

// Reading opens regular files only and never waits on a FIFO: a refusal is
// immediate, and its message names the file.
TEST(SafeFiles, ReadersOpenRegularFilesOnlyAndNeverWait) {
  for (const TNameCase& c : kNameCases) {
    SCOPED_TRACE(c.Name);
    RtlTempDir dir;
    const std::string at = MakeAtName(dir, c.What);
    const struct {
      const char* How;
      std::function<void()> Open;
    } openers[] = {
        {"stream", [&] { TFileStream s(at, fmOpenRead | fmShareDenyNone); }},
        {"stream for writing", [&] { TFileStream s(at, fmOpenReadWrite); }},
        {"mapped view", [&] { TMappedFile m(at); }},
        {"text file", [&] {
           TTextFile t(at);
           t.Reset();
         }},
        {"copy", [&] {
           if (!CopyFile(at, dir / "data/copy", true))
             throw Exception("Cannot copy " + at + ": " + LastOsErrorText());
         }},
    };
    for (const auto& opener : openers) {
      SCOPED_TRACE(opener.How);
      try {
        opener.Open();
        EXPECT_TRUE(c.Readable) << "opened";
      } catch (const Exception& e) {
        EXPECT_FALSE(c.Readable) << e.Message();
        EXPECT_NE(e.Message().find(at), std::string::npos) << e.Message();
      }
    }
    const int fd = OpenRegularFile(at, ofRead | ofNoFollow);
    const bool regularHere = c.What == TAtName::Regular || c.What == TAtName::HardLink;
    EXPECT_EQ(fd >= 0, regularHere);
    if (fd < 0 && c.What != TAtName::Dangling) {
      EXPECT_TRUE(IsNotRegularFileError(GetLastError()));
    }
    CloseFile(fd);
  }
}

// A temporary is a new regular file of its writer: whatever lay at its name
// is removed without being followed, the bytes beyond it stay, and only a
// folder in the way refuses the create, naming the temporary.
TEST(SafeFiles, ATemporaryIsAlwaysANewFileOfItsOwn) {
  for (const TNameCase& c : kNameCases) {
    SCOPED_TRACE(c.Name);
    RtlTempDir dir;
    const std::string at = MakeAtName(dir, c.What);
    try {
      TFileStream s(at, fmCreateTemporary);
      s.WriteBuffer("new bytes", 9);
      EXPECT_NE(c.What, TAtName::Folder) << "written into a folder";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(c.What, TAtName::Folder) << e.Message();
      EXPECT_EQ(e.Message(), "Cannot create file " + at + " (not a regular file)");
    }
    EXPECT_EQ(RtlTempDir::Read(dir / "data/target"), "inside bytes");
    EXPECT_EQ(RtlTempDir::Read(dir / "outside/secret"), "outside bytes");
    const TFileEntry entry = GetFileEntry(at);
    if (c.What == TAtName::Folder) {
      EXPECT_EQ(entry.Kind, TFileEntry::Folder);
    } else {
      EXPECT_EQ(entry.Kind, TFileEntry::Regular);
      EXPECT_EQ(entry.Links, 1u);
      EXPECT_EQ(RtlTempDir::Read(at), "new bytes");
    }
  }
}

// The small-file helpers of the set writers: reading refuses links and
// anything not regular, writing goes through a new temporary.
TEST(SafeFiles, SmallFilesAreReadAndWrittenWithoutFollowingLinks) {
  for (const TNameCase& c : kNameCases) {
    SCOPED_TRACE(c.Name);
    RtlTempDir dir;
    const std::string at = MakeAtName(dir, c.What);
    std::string text;
    const bool read = ReadSmallFile(at, text, 100);
    EXPECT_EQ(read, c.What == TAtName::Regular || c.What == TAtName::HardLink);
    const int code = WriteTemporaryFile(at, "marker", false);
    EXPECT_EQ(code == 0, c.What != TAtName::Folder) << OsErrorText(code);
    EXPECT_EQ(RtlTempDir::Read(dir / "outside/secret"), "outside bytes");
    EXPECT_EQ(RtlTempDir::Read(dir / "data/target"), "inside bytes");
  }
  RtlTempDir dir;
  const std::string big = dir.Write("big", std::string(5000, 'b'));
  std::string text;
  ASSERT_TRUE(ReadSmallFile(big, text, 4097));
  EXPECT_EQ(text.size(), 4097u);
}

// A temporary some reader maps is not taken from under it.
TEST(SafeFiles, AMappedFileAtATemporarysNameIsRefused) {
  RtlTempDir dir;
  const std::string at = dir.Write("x~tmp", std::string(100, 'm'));
  {
    TMappedFile view(at);
    EXPECT_THROW(TFileStream(at, fmCreateTemporary), EFCreateError);
    EXPECT_EQ(GetLastError(), EBUSY);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Data()), 100), std::string(100, 'm'));
  }
  TFileStream s(at, fmCreateTemporary);
  EXPECT_EQ(s.Size(), 0);
}

// A kept temporary is written over in place only when it is a regular file
// of one name that nobody holds: a link, a second name, a FIFO, a folder, an
// open reader or a mapping each refuse it (the writer then makes it anew),
// without waiting and without touching what lies beyond the name.
TEST(SafeFiles, OnlyAnIdleTemporaryIsWrittenOverInPlace) {
  for (const TNameCase& c : kNameCases) {
    SCOPED_TRACE(c.Name);
    RtlTempDir dir;
    const std::string at = MakeAtName(dir, c.What);
    const int fd = OpenIdleTemporary(at);
    EXPECT_EQ(fd >= 0, c.What == TAtName::Regular);
    CloseFile(fd);
    EXPECT_EQ(RtlTempDir::Read(dir / "data/target"), "inside bytes");
    EXPECT_EQ(RtlTempDir::Read(dir / "outside/secret"), "outside bytes");
  }
  RtlTempDir dir;
  const std::string at = dir.Write("x.new", std::string(100, 'k'));
  {
    const int reader = OpenRegularFile(at, ofRead);
    ASSERT_GE(reader, 0);
    EXPECT_LT(OpenIdleTemporary(at), 0) << "a reader holds it open";
    CloseFile(reader);
  }
  {
    TMappedFile view(at);
    EXPECT_LT(OpenIdleTemporary(at), 0) << "a view maps it";
  }
  const int fd = OpenIdleTemporary(at);
  EXPECT_GE(fd, 0) << "idle again";
  CloseFile(fd);
  EXPECT_LT(OpenIdleTemporary(dir / "missing.new"), 0);
}

// Two names exchange their files in one step; a missing name refuses it and
// leaves the other as it was.
TEST(SafeFiles, ExchangingTwoNamesSwapsTheirFiles) {
  RtlTempDir dir;
  const std::string a = dir.Write("a", "first"), b = dir.Write("b", "second");
  ASSERT_TRUE(ExchangeFiles(a, b)) << LastOsErrorText();
  EXPECT_EQ(RtlTempDir::Read(a), "second");
  EXPECT_EQ(RtlTempDir::Read(b), "first");
  EXPECT_FALSE(ExchangeFiles(a, dir / "missing"));
  EXPECT_EQ(GetLastError(), ENOENT);
  EXPECT_EQ(RtlTempDir::Read(a), "second");
}
