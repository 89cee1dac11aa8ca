#include "platform/rtl/MappedFile.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Streams.h"

#include "RtlTempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

TEST(MappedFile, FailuresCarryTheirStepCode) {
  RtlTempDir dir;
  const struct {
    const char* what;
    std::string path;
    int code;
    int osError;
  } rows[] = {
      {"missing file", dir / "missing.shp", 1000000, ENOENT},
      {"folder", dir.Path(), 3000000, EISDIR},
  };
  for (const auto& row : rows) {
    try {
      TMappedFile file(row.path);
      ADD_FAILURE() << row.what << ": no exception";
    } catch (const EMappedFileError& e) {
      EXPECT_EQ(e.Code(), row.code) << row.what;
      EXPECT_EQ(e.OsError(), row.osError) << row.what;
      EXPECT_NE(e.Message().find("\"" + row.path + "\" (code "), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("(errno "), std::string::npos) << e.Message();
    }
  }
  EXPECT_THROW(TMappedFile(dir / "missing"), EFOpenError); // catchable as the open error
  EXPECT_EQ(SharedViews::Count(), 0);                      // failed views are not kept
}

TEST(MappedFile, EmptyFileHasNoMapping) {
  RtlTempDir dir;
  TMappedFile file(dir.Write("empty.txt", ""));
  EXPECT_EQ(file.Size(), 0);
  EXPECT_EQ(file.Data(), nullptr);
  char c = 0;
  EXPECT_TRUE(file.ReadAt(0, &c, 0));
  EXPECT_FALSE(file.ReadAt(0, &c, 1));
}

TEST(MappedFile, ReadsAreBoundsChecked) {
  RtlTempDir dir;
  TMappedFile file(dir.Write("data.bin", "0123456789"));
  ASSERT_EQ(file.Size(), 10);
  char buf[4] = {};
  EXPECT_TRUE(file.ReadAt(6, buf, 4));
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_FALSE(file.ReadAt(7, buf, 4));
  EXPECT_FALSE(file.ReadAt(-1, buf, 1));
  EXPECT_FALSE(file.ReadAt(2, buf, -1));
  EXPECT_FALSE(file.ReadAt(INT64_MAX, buf, 2));
}

namespace {

/// The KiB of files mapped into the process that are resident now (-1 when
/// the system does not say).
Int64 ResidentFileKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("RssFile:", 0) == 0) return StrToInt64Def(Trim(line.substr(8, line.size() - 11)), -1);
  return -1;
}

} // namespace

TEST(MappedFile, DroppedPagesLeaveTheProcessAndReadBackAlike) {
  RtlTempDir dir;
  const int64_t page = ::sysconf(_SC_PAGESIZE);
  std::string bytes(std::size_t(page * 64 + 100), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = char(i * 7 + i / 4096);
  TMappedFile file(dir.Write("pages.bin", bytes));
  ASSERT_EQ(file.Size(), int64_t(bytes.size()));
  auto same = [&] { return std::memcmp(file.Data(), bytes.data(), bytes.size()) == 0; };
  ASSERT_TRUE(same()); // every page resident
  const Int64 before = ResidentFileKiB();
  // A range reaching outside the file on both sides: cut to the file.
  file.View().DropPages(-page, page * 100);
  const Int64 after = ResidentFileKiB();
  ASSERT_GE(after, 0);
  EXPECT_GE(before - after, 48 * page / 1024) << before << " " << after;
  EXPECT_TRUE(same());
  // Partial pages at a range's ends stay; ranges outside, empty or at the
  // ends of the numbers change nothing.
  for (const auto& [offset, count] : std::vector<std::pair<int64_t, int64_t>>{
           {10, page * 3},
           {page * 5, 1},
           {file.Size(), page},
           {0, 0},
           {INT64_MIN, INT64_MAX},
           {-5, -5},
           {INT64_MAX, INT64_MAX},
           {page * 63, INT64_MAX}}) {
    file.View().DropPages(offset, count);
    EXPECT_TRUE(same()) << offset << " " << count;
  }
}

TEST(MappedFile, ViewsAreSharedPerPathAndCounted) {
  RtlTempDir dir;
  const std::string path = dir.Write("shared.txt", "shared bytes");
  TCurrentDirGuard keepFolder;
  ASSERT_TRUE(SetCurrentDir(dir.Path()));

  auto first = std::make_unique<TMappedFile>(path);
  TMappedFile second("./shared.txt"); // the same file through the logical folder
  EXPECT_EQ(&first->View(), &second.View());
  EXPECT_EQ(second.View().RefCount(), 2);
  EXPECT_EQ(SharedViews::Count(), 1);

  first.reset();
  EXPECT_EQ(second.View().RefCount(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.Data()), 12), "shared bytes");
  SharedViews::Release(nullptr); // ignored
}

TEST(MappedFile, LastReleaseUnmaps) {
  RtlTempDir dir;
  const std::string path = dir.Write("x.txt", "abc");
  {
    TMappedFile a(path);
    TMappedFile b(path);
  }
  EXPECT_EQ(SharedViews::Count(), 0);
}

TEST(MappedFile, AMappedFileIsNeverCut) {
  RtlTempDir dir;
  const std::string path = dir.Write("layer.shp", "mapped contents");
  {
    TMappedFile reader(path);
    EXPECT_THROW(TFileStream(path, fmCreate), EFCreateError);
    TFileStream writer(path, fmOpenReadWrite | fmShareDenyNone);
    EXPECT_THROW(writer.SetSize(3), EStreamError);
    writer.SetSize(20); // growing is harmless
    EXPECT_EQ(reader.Size(), 15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.Data()), 15), "mapped contents");
  }
  TFileStream recreated(path, fmCreate); // no reader left
  EXPECT_EQ(recreated.Size(), 0);
}

TEST(MappedFile, ANewReaderNeverGetsAStaleView) {
  RtlTempDir dir;
  const std::string path = dir.Write("layer.shp", "old bytes");
  TMappedFile oldReader(path);

  // A writer that may not cut the mapped file writes a new one and renames it over.
  const std::string temp = dir.Write("layer.shp.tmp", "new and longer bytes");
  ASSERT_TRUE(RenameFile(path, dir / "layer.shp.old"));
  ASSERT_TRUE(RenameFile(temp, path));
  TMappedFile newReader(path);
  EXPECT_NE(&newReader.View(), &oldReader.View());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(newReader.Data()), 20),
            "new and longer bytes");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(oldReader.Data()), 9), "old bytes");
  EXPECT_EQ(oldReader.View().RefCount(), 1);

  // The same file grown in place: the new size gets a new view.
  {
    TFileStream writer(path, fmOpenReadWrite | fmShareDenyNone);
    writer.Seek(0, soEnd);
    writer.WriteBuffer("!", 1);
  }
  TMappedFile grown(path);
  EXPECT_EQ(grown.Size(), 21);
  EXPECT_EQ(newReader.Size(), 20);
  TMappedFile again(path); // unchanged since: shared
  EXPECT_EQ(&again.View(), &grown.View());

  // A file gone from its path is not served from an old view.
  ASSERT_TRUE(DeleteFile(path));
  EXPECT_THROW(TMappedFile{path}, EMappedFileError);
}

TEST(MappedFile, ThreadsShareOneRegistry) {
  RtlTempDir dir;
  const std::string path = dir.Write("t.bin", std::string(4096, 'z'));
  TMappedFile keep(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        TMappedFile file(path);
        ASSERT_EQ(file.Data()[4095], 'z');
      }
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(keep.View().RefCount(), 1);
  EXPECT_EQ(SharedViews::Count(), 1);
}
