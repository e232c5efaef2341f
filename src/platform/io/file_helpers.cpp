#include "platform/io/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace fs = std::filesystem;

std::string ErrnoText(int error) { return std::strerror(error); }

std::string FlushFolder(const fs::path& folder, const std::function<int(int)>& fsyncFolder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "cannot open folder " + folder.string() + ": " + ErrnoText(errno);
  const int result = fsyncFolder(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0) return "cannot flush folder " + folder.string() + " to disk: " + ErrnoText(error);
  return {};
}

std::string EnsureFolder(const fs::path& folder, const std::function<int(int)>& fsyncFolder) {
  if (folder.empty()) return {};
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      // The new folder's entry in its parent must reach the disk too, or a power cut can drop it.
      if (!fsyncFolder) continue;
      const fs::path parent = partial.has_parent_path() ? partial.parent_path() : fs::path(".");
      if (std::string problem = FlushFolder(parent, fsyncFolder); !problem.empty()) return problem;
      continue;
    }
    int error = errno;
    if (error == EEXIST) {
      if (::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      error = ENOTDIR;
    }
    return "cannot create folder " + partial.string() + ": " + ErrnoText(error);
  }
  return {};
}

fs::path XdgBaseFolder(const char* variable, const fs::path& belowHome) {
  const char* base = std::getenv(variable);
  if (base && *base) return fs::path(base);
  fs::path home;
  const char* homeEnv = std::getenv("HOME");
  if (homeEnv && *homeEnv) {
    home = homeEnv;
  } else {
    std::error_code ec;
    home = fs::current_path(ec);
    if (ec) home = ".";
  }
  return home / belowHome;
}

}  // namespace engine
