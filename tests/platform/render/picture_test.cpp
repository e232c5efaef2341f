/*
 * Checks how WritePng puts a picture on disk: its row order, and what is left behind when writing
 * fails. A small picture is written and read back through LoadUiTexture, while noise pictures are
 * driven into failure by an injected write call, by the process's file size limit and by a device
 * path. After each failure the tests look at the error text and at what the folder or the path
 * then holds.
 */
#include "platform/render/picture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/io/atomic_file.h"
#include "platform/ui/ui_texture.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Noise, so that the PNG stays large: a full disk must meet it part way.
Picture Noise(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  // Four bytes a pixel, so 64 by 64 gives 16384. The casts come before the multiplication so that
  // it is done in std::size_t, not int.
  picture.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::uint32_t state = 12345;
  for (auto& byte : picture.rgba) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short cycles.
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return picture;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

bool IsCharacterDevice(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

TEST(WritePngTest, WritesTheTopRowFirst) {
  TempFolder temp;
  Picture picture;
  picture.width = 1;
  picture.height = 2;
  picture.rgba = {255, 0, 0, 255, 0, 0, 255, 255};  // red at the bottom, blue on top
  std::string error;
  ASSERT_TRUE(WritePng(picture, temp.path / "two.png", error)) << error;
  const auto loaded = LoadUiTexture(temp.path / "two.png", error);
  ASSERT_NE(loaded, nullptr) << error;
  ASSERT_EQ(loaded->pixels.size(), 8u);
  // Byte 2 is the blue of the first pixel read and byte 4 the red of the second, so blue came
  // first.
  EXPECT_EQ(loaded->pixels[2], 255) << "the file's first row is the picture's top";
  EXPECT_EQ(loaded->pixels[4], 255);
  EXPECT_EQ(Names(temp.path), std::vector<std::string>{"two.png"});
}

// A write that fails part way leaves no file, not a cut-off picture, and no temporary.
TEST(WritePngTest, FullDiskLeavesNoFileAndSaysSo) {
  TempFolder temp;
  const fs::path file = temp.path / "shot.png";
  FileCalls calls;
  int writes = 0;
  calls.Write = [&writes](int fd, const void* data, std::size_t size) -> ssize_t {
    if (++writes > 1) {
      errno = ENOSPC;
      return -1;
    }
    // The first call takes at most 100 bytes and returns that short count, so the writer has to
    // call again for the rest and then meets ENOSPC.
    return ::write(fd, data, std::min<std::size_t>(size, 100));
  };
  std::string error;
  EXPECT_FALSE(WritePng(Noise(64, 64), file, error, calls));
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_TRUE(Names(temp.path).empty());
}

// Root ignores permissions, so the disk is made to refuse through the file size limit.
TEST(WritePngTest, RealWriteFailureKeepsTheOldPicture) {
  TempFolder temp;
  const fs::path file = temp.path / "shot.png";
  std::string error;
  ASSERT_TRUE(WritePng(Noise(4, 4), file, error)) << error;
  const auto oldSize = fs::file_size(file);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 4096) GTEST_SKIP() << "file size hard limit too low";
  rlimit small = saved;
  small.rlim_cur = 4096;
  const Picture large = Noise(128, 128);
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG, which the
  // error must then name.
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Nothing may print while the limit holds: gtest's own output could be cut.
  const bool written = WritePng(large, file, error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(written);
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
  EXPECT_EQ(fs::file_size(file), oldSize);
  EXPECT_EQ(Names(temp.path), std::vector<std::string>{"shot.png"});
}

TEST(WritePngTest, DeviceIsRefusedAndStaysADevice) {
  ASSERT_TRUE(IsCharacterDevice("/dev/full"));
  std::string error;
  EXPECT_FALSE(WritePng(Noise(8, 8), "/dev/full", error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  // A write to this device would fail with ENOSPC anyway, so the wording shows that it was refused
  // for its kind.
  EXPECT_NE(error.find("a character device"), std::string::npos) << error;
  EXPECT_TRUE(IsCharacterDevice("/dev/full"));
}

}  // namespace
}  // namespace engine
