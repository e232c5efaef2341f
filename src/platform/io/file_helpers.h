#pragma once
// File-system helpers that the stores share: folder creation, links, and the XDG base folders.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace engine {

std::string ErrnoText(int error);

// What a stat() mode is, for a message: "a regular file", "a FIFO", "a character device", ...
std::string FileKindName(mode_t mode);

// Creates the missing folders of `folder`, owner-only. With `fsyncFolder`, each new folder's
// entry in its parent is flushed through it too. Returns the problem, empty on success.
std::string EnsureFolder(const std::filesystem::path& folder, const std::function<int(int folderFd)>& fsyncFolder = {});

// Flushes the folder's entries through `fsyncFolder`. Returns the problem, empty on success.
std::string FlushFolder(const std::filesystem::path& folder, const std::function<int(int folderFd)>& fsyncFolder);

// Where a chain of symbolic links ends: `path` itself when it is no link. The end need not
// exist. A chain that loops or runs too long is given back as `path`, for open() to report.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// The home folder of the user running the game, from the user database.
std::optional<std::filesystem::path> AccountHome();

struct BaseFolder {
  // Empty when there is none.
  std::filesystem::path path;
  // Why the usual place was not used, for the player to read; empty when it was.
  std::string note;
};

// An XDG base folder: $variable when it is an absolute path (a relative one is ignored, as the
// XDG rules say), else $HOME/belowHome, else belowHome in the account's home folder. Never the
// current folder.
BaseFolder XdgBaseFolder(const char* variable, const std::filesystem::path& belowHome,
                         const std::function<std::optional<std::filesystem::path>()>& accountHome = AccountHome);

}  // namespace engine
