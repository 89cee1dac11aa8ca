// The pool of large pixel blocks gives memory back: a picture that fits
// alone still opens when closed pictures' blocks are pooled, and blocks that
// stay unused are let go.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "GraphicsTestUtil.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/Jpeg.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/support/Sanitizers.h"

namespace {

// The address space the process holds now (bytes), from /proc.
std::int64_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::int64_t(std::stoll(line.substr(7))) * 1024;
  return 0;
}

void WritePlainJpeg(const std::string& path, int w, int h) {
  TBitmap b(w, h, pf24bit);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = std::uint8_t(x >> 5);
      row[3 * x + 1] = std::uint8_t(y >> 5);
      row[3 * x + 2] = 128;
    }
  }
  TFileStream out(path, fmCreate);
  EncodeJpeg(b, 75, false, out);
}

// Runs `work` in a child process and returns its exit status (or -1).
template <typename F> int InChild(F work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(work());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

} // namespace

// Three pictures of 62, 64 and 66 MB opened and closed fill the pool;
// an 8000x6000 JPEG must still open under an address-space limit that it
// fits alone (400 MB, or what this process already holds plus 300 MB).
TEST(PixelPool, ALargePictureOpensAfterOthersWereClosedUnderAnAddressSpaceLimit) {
  if (SK_ADDRESS_SANITIZER) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit";
  const std::string folder = std::filesystem::temp_directory_path().string();
  const std::string big = folder + "/pool_big.jpg";
  const int heights[3] = {3968, 4096, 4224};
  auto other = [&](int i) { return folder + "/pool_other" + IntToStr(i) + ".jpg"; };
  // made in a child of their own: their memory never is this process's
  ASSERT_EQ(InChild([&] {
              WritePlainJpeg(big, 8000, 6000);
              for (int i = 0; i < 3; ++i) WritePlainJpeg(other(i), 5456, heights[i]);
              return 0;
            }),
            0);
  const int status = InChild([&] {
    const std::int64_t limit = std::max<std::int64_t>(std::int64_t(400) << 20, AddressSpaceInUse() + (std::int64_t(300) << 20));
    const struct rlimit r = {rlim_t(limit), rlim_t(limit)};
    if (::setrlimit(RLIMIT_AS, &r) != 0) return 3;
    try {
      for (int i = 0; i < 3; ++i) {
        TJPEGImage picture;
        TFileStream in(other(i), fmOpenRead);
        picture.LoadFromStream(in);
        picture.DIBNeeded();
      }
      TJPEGImage picture;
      TFileStream in(big, fmOpenRead);
      picture.LoadFromStream(in);
      picture.DIBNeeded();
      return picture.Bitmap().Width() == 8000 && picture.Bitmap().Height() == 6000 ? 0 : 2;
    } catch (const std::bad_alloc&) {
      return 1;
    } catch (...) {
      return 4;
    }
  });
  std::filesystem::remove(big);
  for (int i = 0; i < 3; ++i) std::filesystem::remove(other(i));
  EXPECT_EQ(status, 0) << "1: out of memory, 2: wrong size, 3: no limit, 4: another error";
}

// Blocks that later large allocations keep passing over are let go: after
// blocks of three sizes were freed, eight allocations of a fourth size give
// their address space back.
TEST(PixelPool, BlocksLeftUnusedAreLetGo) {
  if (SK_ADDRESS_SANITIZER) GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
  const int status = InChild([] {
    constexpr std::size_t kMB = std::size_t(1) << 20;
    const std::int64_t before = AddressSpaceInUse();
    for (std::size_t mb : {20, 24, 28}) FreePixelMemory(AllocatePixelMemory(mb * kMB), mb * kMB);
    const std::int64_t pooled = AddressSpaceInUse();
    if (pooled - before < std::int64_t(60 * kMB)) return 2; // not pooled: nothing to show
    for (int i = 0; i < 8; ++i) FreePixelMemory(AllocatePixelMemory(32 * kMB), 32 * kMB);
    // the 32 MB block stays pooled; the three others are gone
    const std::int64_t after = AddressSpaceInUse();
    return after - before < std::int64_t(48 * kMB) ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "1: the unused blocks stayed, 2: nothing was pooled";
}
