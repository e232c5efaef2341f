/*
 * Finds and creates the folders that small saved files live in, and words system failures as
 * one-line messages. The folder functions return such a message, or an empty string on success, so
 * callers can chain them by testing for empty. EnsureFolder walks a path from its root down and
 * hands the parent of each folder it makes to FlushFolder, while XdgBaseFolder picks a path from
 * the environment or the account entry without touching the disk for it. Nothing is remembered
 * between calls.
 */
#include "platform/io/file_helpers.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace engine {
namespace fs = std::filesystem;

namespace {

// The kernel's own limit on the links it follows for one path.
constexpr int MaxLinkHops = 40;

bool IsAbsolute(const char* text) { return text && text[0] == '/'; }

}  // namespace

std::string ErrnoText(int error) { return std::strerror(error); }

std::string FileKindName(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

std::string FlushFolder(const fs::path& folder, const std::function<int(int)>& fsyncFolder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "cannot open folder " + folder.string() + ": " + ErrnoText(errno);
  const int result = fsyncFolder(fd);
  // Saved before close(), which may overwrite errno and so change the reason reported.
  const int error = errno;
  ::close(fd);
  if (result != 0) return "cannot flush folder " + folder.string() + " to disk: " + ErrnoText(error);
  return {};
}

std::string EnsureFolder(const fs::path& folder, const std::function<int(int)>& fsyncFolder) {
  if (folder.empty()) return {};
  struct stat st {};
  // stat() follows links, so a link to a folder counts as one. Nothing is created here, so nothing
  // is flushed either.
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    // Not every file system answers mkdir("/") with EEXIST (the browser's do not).
    if (partial == partial.root_path()) continue;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      // The new folder's entry in its parent must reach the disk too, or a power cut can drop it.
      if (!fsyncFolder) continue;
      // For "a/b" the first pass makes "a", which has no parent path, so "." is flushed; the
      // second makes "a/b" and flushes "a".
      const fs::path parent = partial.has_parent_path() ? partial.parent_path() : fs::path(".");
      if (std::string problem = FlushFolder(parent, fsyncFolder); !problem.empty()) return problem;
      continue;
    }
    int error = errno;
    // EEXIST also comes back for a file of that name, which the stat tells from a folder; ENOTDIR
    // then names the real obstacle.
    if (error == EEXIST) {
      if (::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      error = ENOTDIR;
    }
    return "cannot create folder " + partial.string() + ": " + ErrnoText(error);
  }
  return {};
}

fs::path FollowLinks(const fs::path& path) {
  fs::path current = path;
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    std::error_code ec;
    // A path that is missing or cannot be looked at is not a symlink to this test, so it ends the
    // chain and is returned.
    if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
    const fs::path target = fs::read_symlink(current, ec);
    if (ec) return path;
    // A relative target counts from the link's own folder: /a/link to b/c gives /a/b/c.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return path;
}

std::optional<fs::path> AccountHome() {
  // sysconf() gives -1 when it has no figure, hence the fallback size.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with `found` null, so both must be checked.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  if (!IsAbsolute(found->pw_dir)) return std::nullopt;
  // pw_dir points into `buffer`, so it is copied into a path before the buffer goes.
  return fs::path(found->pw_dir);
}

BaseFolder XdgBaseFolder(const char* variable, const fs::path& belowHome,
                         const std::function<std::optional<fs::path>()>& accountHome) {
  BaseFolder result;
  const char* base = std::getenv(variable);
  if (IsAbsolute(base)) {
    result.path = base;
    return result;
  }
  std::vector<std::string> notes;
  // An unset or empty variable is ordinary and earns no note.
  if (base && *base) notes.push_back(std::string(variable) + " is not an absolute path, so it is ignored");
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) {
    result.path = fs::path(home) / belowHome;
  } else {
    const std::string why = home && *home ? "HOME is not an absolute path" : "HOME is not set";
    if (const auto account = accountHome ? accountHome() : std::nullopt) {
      result.path = *account / belowHome;
      notes.push_back(why + ", so the home folder is taken from the user database");
    } else {
      // The path stays empty here, and the note is all that tells the caller why.
      notes.push_back(why + " and the user database names no home folder");
    }
  }
  for (std::size_t i = 0; i < notes.size(); ++i) result.note += (i ? "; " : "") + notes[i];
  return result;
}

}  // namespace engine
