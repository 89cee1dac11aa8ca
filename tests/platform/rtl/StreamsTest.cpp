/*
 * Exercises the stream classes through their public calls. Read and Write return short counts,
 * while ReadBuffer, WriteBuffer and CopyFrom raise on any shortfall. Sizes and positions are
 * derived from Seek, and file streams report open and create failures with the file's name and a
 * readable OS error. Share modes decide whether a second opener gets in, and reservation hints
 * never change what a stream holds. Memory, string and handle streams go through the same calls,
 * and the text-file reader is checked on every line-end style, including a CR LF split across its
 * read blocks.
 */
#include "platform/rtl/Streams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/OsError.h"

#include "RtlTempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// The count is Size minus Position, so this reads from wherever the stream stands to its end;
// ReadBuffer raises if fewer bytes come.
std::string readAll(TStream& s) {
  std::string out(static_cast<size_t>(s.Size() - s.Position()), '\0');
  s.ReadBuffer(out.data(), static_cast<int64_t>(out.size()));
  return out;
}
} // namespace

// The same rows run over a file stream and a string stream of the same ten bytes, so both must
// keep one rule: Read gives what there is, ReadBuffer raises on any shortfall.
TEST(Streams, ShortTransfersRaise) {
  RtlTempDir dir;
  const std::string path = dir.Write("ten.bin", "0123456789");
  const struct {
    const char* what;
    std::function<std::unique_ptr<TStream>()> open;
  } rows[] = {
      {"file", [&] { return std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone); }},
      {"memory", [] { return std::make_unique<TStringStream>("0123456789"); }},
  };
  for (const auto& row : rows) {
    auto s = row.open();
    char buf[8] = {};
    s->SetPosition(6);
    // From position 6 of 10 only four bytes remain, so asking for eight gives 4.
    EXPECT_EQ(s->Read(buf, 8), 4) << row.what; // Read gives what there is
    s->SetPosition(6);
    try {
      // Five asked from position 6 is one more than remains, so EReadError comes, with a message
      // that names no file.
      s->ReadBuffer(buf, 5);
      ADD_FAILURE() << row.what << ": no exception";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), "Stream read error");
    }
    s->SetPosition(6);
    // Exactly the four that remain: no exception, and buf then holds 6789.
    EXPECT_NO_THROW(s->ReadBuffer(buf, 4)) << row.what;
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_NO_THROW(s->ReadBuffer(buf, 0)) << row.what; // nothing asked, nothing missing
  }

  // Writing to a descriptor opened for reading only.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    // The handle stream wraps a descriptor opened read-only, so the write fails in the OS; the
    // stream raises EWriteError and the OS error stays readable afterwards as EBADF.
    THandleStream handle(fd);
    try {
      handle.WriteBuffer("xy", 2);
      ADD_FAILURE() << "no exception";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), "Stream write error");
    }
    EXPECT_EQ(GetLastError(), EBADF);
  }
  ::close(fd);
  // The refused write left the file's bytes as they were.
  EXPECT_EQ(RtlTempDir::Read(path), "0123456789");
}

namespace {
// A stream whose origin 2 counts backwards from the end (the kernel's
// streams do this): the base helpers must still find the size.
class BackwardsEndStream : public TMemoryStream {
public:
  // Turns an end-relative offset into an absolute one by subtracting: Seek(10, soEnd) on 100 bytes
  // lands on 90, where TMemoryStream would need -10 for the same place.
  int64_t Seek(int64_t offset, int origin) override {
    if (origin == soEnd) return TMemoryStream::Seek(RealSize() - offset, soBeginning);
    return TMemoryStream::Seek(offset, origin);
  }
  // Sends Size back to the base helper, which finds the size by seeking and then restores the
  // position, so the test reaches that path with the backward end origin.
  int64_t Size() override { return TStream::Size(); } // derived from Seek
  int64_t RealSize() { return TMemoryStream::Size(); }
};
} // namespace

TEST(Streams, SizeAndPositionComeFromSeek) {
  BackwardsEndStream s;
  s.SetSize(0);
  std::string hundred(100, 'x');
  s.WriteBuffer(hundred.data(), 100);
  s.SetPosition(42);
  // The seek-based helper must still come to 100 although soEnd counts backwards here.
  EXPECT_EQ(s.Size(), 100);
  EXPECT_EQ(s.Position(), 42); // Size() put it back
  // Ten before the end: 100 - 10 = 90.
  EXPECT_EQ(s.Seek(10, soEnd), 90);

  TMemoryStream m;
  m.WriteBuffer(hundred.data(), 100);
  EXPECT_EQ(m.Seek(-10, soEnd), 90); // the ordinary streams add the offset
  EXPECT_EQ(m.Seek(5, soCurrent), 95);
  EXPECT_EQ(m.Seek(3, 7), 95); // an unknown origin leaves the position
}

// A refused open raises EFOpenError and a refused create EFCreateError; each message carries the
// full path, and the OS error code survives the throw.
TEST(Streams, FileOpenAndCreateErrors) {
  RtlTempDir dir;
  try {
    TFileStream s(dir / "missing.dbf", fmOpenRead);
    ADD_FAILURE() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + (dir / "missing.dbf"));
    EXPECT_EQ(GetLastError(), ENOENT);
  }
  try {
    TFileStream s(dir / "no/folder/new.dbf", fmCreate);
    ADD_FAILURE() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + (dir / "no/folder/new.dbf"));
    EXPECT_EQ(GetLastError(), ENOENT);
  }
  // A folder and an empty name are refused as opens too.
  EXPECT_THROW(TFileStream(dir.Path(), fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream("", fmOpenRead), EFOpenError);
}

TEST(Streams, FileCreateWriteReadAndTruncate) {
  RtlTempDir dir;
  // Restores the process's current folder when the test ends, so the relative name used below
  // cannot reach other tests.
  TCurrentDirGuard keepFolder;
  ASSERT_TRUE(SetCurrentDir(dir.Path()));
  dir.Write("index.rtree", "old contents that are longer");
  {
    TFileStream s("index.rtree", fmCreate); // relative: the logical folder
    // fmCreate cuts the longer old contents to nothing.
    EXPECT_EQ(s.Size(), 0);
    s.WriteBuffer("0123456789", 10);
    s.SetPosition(2);
    char buf[3];
    s.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "234");
    // FileName keeps the name as it was given, not a resolved path.
    EXPECT_EQ(s.FileName(), "index.rtree");
  }
  EXPECT_EQ(RtlTempDir::Read(dir / "index.rtree"), "0123456789");
  {
    TFileStream s(dir / "index.rtree", fmOpenReadWrite | fmShareDenyWrite);
    // Cutting to four bytes also moves the position to the new end, so the following write
    // appends: 0123 plus AB gives 0123AB.
    s.SetSize(4);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(s.Size(), 4);
    s.WriteBuffer("AB", 2);
  }
  EXPECT_EQ(RtlTempDir::Read(dir / "index.rtree"), "0123AB");
  {
    TFileStream s(dir / "index.rtree", fmOpenWrite);
    // fmOpenWrite keeps the contents and starts at position 0, so one byte overwrites the first:
    // z123AB.
    EXPECT_EQ(s.Write("z", 1), 1);
  }
  EXPECT_EQ(RtlTempDir::Read(dir / "index.rtree"), "z123AB");
}

TEST(Streams, ReservedRoomLeavesTheFileAsItsWritesMakeIt) {
  RtlTempDir dir;
  {
    TFileStream s(dir / "picture.bmp", fmCreate);
    s.WriteBuffer("head", 4);
    // The reservation is only a hint: neither Size nor Position moves, and the file closes at the
    // 8 bytes written, not at a megabyte.
    s.Reserve(std::int64_t(1) << 20); // more than is written
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(s.Size(), 4);
    s.WriteBuffer("rows", 4);
    // Negative and zero hints are taken without raising.
    s.Reserve(-1);
    s.Reserve(0);
  }
  EXPECT_EQ(RtlTempDir::Read(dir / "picture.bmp"), "headrows");
  // A stream that cannot set room aside (a pipe) writes as before.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    THandleStream s(ends[1]);
    // A pipe end cannot set room aside; the hint must not fail, and the three bytes still arrive.
    s.Reserve(1000);
    s.WriteBuffer("abc", 3);
  }
  ::close(ends[1]);
  char got[4] = {};
  EXPECT_EQ(::read(ends[0], got, sizeof got), 3);
  EXPECT_EQ(std::string(got, 3), "abc");
  ::close(ends[0]);
  // In memory the room is taken at once: the bytes written into it stay
  // where the first were put (a cell of a pixel store, 768 KiB, was copied
  // ten times over as it grew), and a hint it cannot take changes nothing.
  TMemoryStream m;
  m.WriteBuffer("head", 4);
  m.Reserve(std::int64_t(1) << 20);
  EXPECT_EQ(m.Position(), 4);
  EXPECT_EQ(m.Size(), 4);
  const std::uint8_t* const first = m.Memory();
  const std::string row(1536, 'r');
  // 600 rows of 1536 bytes plus the 4-byte head make 921604 bytes, under the 1048576 reserved, so
  // the buffer never moves and Memory() keeps its first address.
  for (int i = 0; i < 600; ++i) m.WriteBuffer(row.data(), std::int64_t(row.size()));
  EXPECT_EQ(m.Memory(), first);
  EXPECT_EQ(m.Size(), 4 + 600 * 1536);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 5), "headr");
  // A negative, zero or impossibly large hint changes neither size nor position.
  for (const std::int64_t count : {std::int64_t(-1), std::int64_t(0), std::numeric_limits<std::int64_t>::max()}) {
    m.Reserve(count);
    EXPECT_EQ(m.Size(), 4 + 600 * 1536);
    EXPECT_EQ(m.Position(), 4 + 600 * 1536);
  }
  // Even with a negative position a hint leaves the size alone.
  m.SetPosition(-2);
  m.Reserve(10);
  EXPECT_EQ(m.Size(), 4 + 600 * 1536);
}

TEST(Streams, ShareFlags) {
  RtlTempDir dir;
  const std::string path = dir.Write("index.bin", "keep me");
  // Short names for the access modes; each row joins one of them with a share flag.
  const uint16_t R = fmOpenRead, W = fmOpenWrite, RW = fmOpenReadWrite;
  const struct {
    uint16_t first, second;
    bool secondOpens;
  } rows[] = {
      {RW | fmShareDenyWrite, RW | fmShareDenyWrite, false}, // second index opener...
      {RW | fmShareDenyWrite, R | fmShareDenyNone, true},    // ...falls back to read-only
      {R | fmShareDenyWrite, R | fmShareDenyWrite, true},
      {R | fmShareDenyWrite, W | fmShareDenyNone, false},
      {RW | fmShareDenyNone, R | fmShareDenyWrite, false},
      {R | fmShareDenyNone, RW | fmShareDenyNone, true},
      {R | fmShareExclusive, R | fmShareDenyNone, false},
      {R | fmShareDenyNone, R | fmShareExclusive, false},
      {R | fmShareDenyRead, W | fmShareDenyNone, true},
      {R | fmShareDenyRead, R | fmShareDenyNone, false},
      {R, RW, true}, // compatibility mode shares everything
  };
  // Each row holds the first stream open while the second tries, and records only whether the
  // second open succeeded; the first closes at the end of the iteration, so rows do not affect one
  // another.
  for (const auto& row : rows) {
    TFileStream first(path, row.first);
    bool opened = true;
    try {
      TFileStream second(path, row.second);
    } catch (const EFOpenError&) {
      opened = false;
    }
    EXPECT_EQ(opened, row.secondOpens) << std::hex << row.first << " then " << row.second;
  }
  {
    TFileStream holder(path, R | fmShareDenyWrite);
    // A create while another stream holds the file with deny-write is refused before it truncates
    // anything.
    EXPECT_THROW(TFileStream(path, fmCreate), EFCreateError);
  }
  EXPECT_EQ(RtlTempDir::Read(path), "keep me");   // the refused create cut nothing
  TFileStream again(path, RW | fmShareExclusive); // every lock went with its stream
}

TEST(Streams, MemoryStream) {
  TMemoryStream m;
  m.SetPosition(4);
  m.WriteBuffer("ab", 2); // the gap reads as zero bytes
  EXPECT_EQ(m.Size(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 6),
            std::string("\0\0\0\0ab", 6));
  // Shrinking below the position pulls the position back to the new end, 5.
  m.SetSize(5);
  EXPECT_EQ(m.Position(), 5);
  // At a negative position Read and Write do nothing and return 0 rather than raising.
  m.SetPosition(-3);
  char c;
  EXPECT_EQ(m.Read(&c, 1), 0);
  EXPECT_EQ(m.Write("x", 1), 0);
  EXPECT_THROW(m.SetSize(-1), EStreamError);

  RtlTempDir dir;
  TStringStream source("line one\r\nline two");
  TMemoryStream copy;
  source.SetPosition(5);
  EXPECT_EQ(copy.CopyFrom(source, 0), 18); // 0: the whole source from its start
  // Saving and loading carry the 18 bytes through a file unchanged, CR LF included.
  copy.SaveToFile(dir / "m.txt");
  TMemoryStream loaded;
  loaded.LoadFromFile(dir / "m.txt");
  EXPECT_EQ(readAll(loaded), "line one\r\nline two");
  loaded.Clear();
  EXPECT_EQ(loaded.Size(), 0);

  TStringStream partial("abc");
  TMemoryStream target;
  partial.SetPosition(1);
  // Five bytes asked from position 1 of a 3-byte source leave two missing, so CopyFrom raises
  // EReadError.
  EXPECT_THROW(target.CopyFrom(partial, 5), EReadError);
}

// ReadString gives what remains when asked for more and nothing at the end; a write at the end
// appends, a write at 0 overwrites in place.
TEST(Streams, StringStream) {
  TStringStream s("hello");
  EXPECT_EQ(s.ReadString(3), "hel");
  EXPECT_EQ(s.ReadString(10), "lo");
  EXPECT_EQ(s.ReadString(1), "");
  s.WriteString(" world");
  EXPECT_EQ(s.DataString(), "hello world");
  s.SetPosition(0);
  s.WriteString("J");
  EXPECT_EQ(s.DataString(), "Jello world");
}

TEST(Streams, TextFiles) {
  RtlTempDir dir;
  const std::string path = dir / "out.e00";
  {
    TTextFile text(path);
    // Lines are written with CR LF; reading from a file opened for writing raises EInOutError.
    text.Rewrite();
    text.WriteLn("EXP  0");
    text.Write("no line end");
    text.Write("|");
    text.WriteLn();
    EXPECT_THROW(text.ReadLn(), EInOutError);
  } // the destructor writes what is buffered
  EXPECT_EQ(RtlTempDir::Read(path), "EXP  0\r\nno line end|\r\n");
  TTextFile more(path);
  // Append opens at the end and Close writes the buffer out, so the new line follows the old
  // contents.
  more.Append();
  more.WriteLn("EOS");
  more.Close();
  EXPECT_EQ(RtlTempDir::Read(path), "EXP  0\r\nno line end|\r\nEOS\r\n");

  // Reading accepts CR LF, LF and CR, also where a CR LF straddles blocks.
  std::string mixed = "a\r\nb\nc\rd\r\n\r\n";
  // The prefix is 12 bytes, so the long line gets 65523: the CR after it is byte 65535, the last
  // of a 65536-byte block, and its LF is the first byte of the next block.
  std::string longLine(65536 - mixed.size() - 1, 'x');
  mixed += longLine + "\r\nlast"; // the CR is the last byte of the first block
  dir.Write("in.txt", mixed);
  TTextFile in(dir / "in.txt");
  EXPECT_THROW(in.ReadLn(), EInOutError); // not open yet
  in.Reset();
  std::vector<std::string> lines;
  while (!in.Eof())
    lines.push_back(in.ReadLn());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "b");
  EXPECT_EQ(lines[2], "c");
  EXPECT_EQ(lines[3], "d");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], longLine);
  EXPECT_EQ(lines[6], "last");
  // Past the end ReadLn returns an empty string instead of raising.
  EXPECT_EQ(in.ReadLn(), "");

  dir.Write("cr.txt", "one\r");
  TTextFile cr(dir / "cr.txt");
  cr.Reset();
  // A lone CR at the very end closes the line without starting an empty one, so Eof follows at
  // once.
  EXPECT_EQ(cr.ReadLn(), "one");
  EXPECT_TRUE(cr.Eof());
  TTextFile missing(dir / "none.txt");
  EXPECT_THROW(missing.Reset(), EFOpenError);
}
