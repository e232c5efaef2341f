#include "platform/io/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp.") != std::string::npos) found.push_back(name);
  }
  return found;
}

bool IsCharacterDevice(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Bytes waiting in a FIFO: what a writer that opened it would have left there.
std::string Pending(const fs::path& fifo) {
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot open: " + std::string(std::strerror(errno));
  char buffer[256];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// Only a regular file (or nothing at all) is ours to replace, wherever a chain of links ends;
// anything else is refused with a line naming the file, before a byte is written.
TEST(WriteFileAtomicallyTest, ReplacesOnlyRegularFilesAndRefusesTheRest) {
  struct Case {
    const char* name;
    // Makes what is at `file`; returns the path whose kind must not change (empty: none).
    std::function<fs::path(const fs::path& folder, const fs::path& file)> make;
    // Empty: the write works. Else what the refusal names beside the file.
    const char* refusal;
    // Where the new bytes must land when the write works.
    std::function<fs::path(const fs::path& folder, const fs::path& file)> landsIn;
  };
  const auto itself = [](const fs::path&, const fs::path& file) { return file; };
  const auto other = [](const fs::path& folder, const fs::path&) { return folder / "other"; };
  const std::vector<Case> cases = {
      {"regular file", [](const fs::path&, const fs::path& file) { WriteBytes(file, "old"); return fs::path(); },
       nullptr, itself},
      {"missing", [](const fs::path&, const fs::path&) { return fs::path(); }, nullptr, itself},
      {"link to a regular file",
       [](const fs::path& folder, const fs::path& file) {
         WriteBytes(folder / "other", "old");
         fs::create_symlink("other", file);
         return fs::path();
       },
       nullptr, other},
      {"link to a link to a regular file",
       [](const fs::path& folder, const fs::path& file) {
         WriteBytes(folder / "other", "old");
         fs::create_symlink(folder / "other", folder / "middle");
         fs::create_symlink("middle", file);
         return fs::path();
       },
       nullptr, other},
      // A first write through a link made ahead of its file: the file is created where it points.
      {"dangling link", [](const fs::path& folder, const fs::path& file) {
         fs::create_symlink(folder / "other", file);
         return fs::path();
       },
       nullptr, other},
      {"FIFO",
       [](const fs::path&, const fs::path& file) {
         EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
         return file;
       },
       "a FIFO", nullptr},
      {"link to a FIFO",
       [](const fs::path& folder, const fs::path& file) {
         EXPECT_EQ(::mkfifo((folder / "other").c_str(), 0600), 0);
         fs::create_symlink(folder / "other", file);
         return folder / "other";
       },
       "a FIFO", nullptr},
      // Root makes a node of its own (as /dev/null is); /dev/null itself only for one who cannot
      // write in /dev, so that no writer can replace it.
      {"character device",
       [](const fs::path&, const fs::path& file) {
         if (::mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return file;
         return ::access("/dev", W_OK) != 0 ? fs::path("/dev/null") : fs::path();
       },
       "a character device", nullptr},
      {"link to /dev/null",
       [](const fs::path&, const fs::path& file) {
         fs::create_symlink("/dev/null", file);
         return fs::path("/dev/null");
       },
       "a character device", nullptr},
      {"folder",
       [](const fs::path&, const fs::path& file) {
         fs::create_directory(file);
         WriteBytes(file / "inside", "kept");
         return file;
       },
       "a folder", nullptr},
      {"link that loops",
       [](const fs::path& folder, const fs::path& file) {
         fs::create_symlink("loop", folder / "loop2");
         fs::create_symlink("loop2", folder / "loop");
         fs::create_symlink("loop", file);
         return fs::path();
       },
       std::strerror(ELOOP), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    fs::path file = temp.path / "out.bin";
    fs::path kept = c.make(temp.path, file);
    if (c.refusal && kept.empty() && !fs::is_symlink(fs::symlink_status(file))) {
      ADD_FAILURE() << "no node could be made, and /dev/null is not safe to try";
      continue;
    }
    if (kept == "/dev/null" && !fs::is_symlink(fs::symlink_status(file))) file = kept;
    const auto linkBefore = fs::is_symlink(fs::symlink_status(file)) ? std::optional(fs::read_symlink(file)) : std::nullopt;
    std::error_code ec;
    const auto kindBefore = kept.empty() ? fs::file_type::none : fs::symlink_status(kept, ec).type();

    const std::string problem = WriteFileAtomically(file, "new", "out.bin.tmp.", FileCalls::System());

    if (c.refusal == nullptr) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(ReadBytes(c.landsIn(temp.path, file)), "new");
    } else {
      EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
      EXPECT_NE(problem.find(c.refusal), std::string::npos) << problem;
      EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
    if (linkBefore) {
      if (fs::is_symlink(fs::symlink_status(file))) {
        EXPECT_EQ(fs::read_symlink(file), *linkBefore);
      } else {
        ADD_FAILURE() << "the link itself was replaced";
      }
    }
    if (!kept.empty()) {
      EXPECT_EQ(fs::symlink_status(kept, ec).type(), kindBefore) << kept;
    }
    if (fs::is_fifo(fs::symlink_status(kept, ec))) {
      EXPECT_EQ(Pending(kept), "");
    }
    if (fs::is_directory(fs::symlink_status(kept, ec))) {
      EXPECT_EQ(ReadBytes(kept / "inside"), "kept");
    }
    EXPECT_TRUE(Temporaries(temp.path).empty());
  }
  EXPECT_TRUE(IsCharacterDevice("/dev/null"));
}

}  // namespace
}  // namespace engine
