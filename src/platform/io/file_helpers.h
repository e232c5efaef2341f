#pragma once
// File-system helpers that the stores share: folder creation and the XDG base folders.
#include <filesystem>
#include <functional>
#include <string>

namespace engine {

std::string ErrnoText(int error);

// Creates the missing folders of `folder`, owner-only. With `fsyncFolder`, each new folder's
// entry in its parent is flushed through it too. Returns the problem, empty on success.
std::string EnsureFolder(const std::filesystem::path& folder, const std::function<int(int folderFd)>& fsyncFolder = {});

// Flushes the folder's entries through `fsyncFolder`. Returns the problem, empty on success.
std::string FlushFolder(const std::filesystem::path& folder, const std::function<int(int folderFd)>& fsyncFolder);

// $variable when set, else $HOME/belowHome, else belowHome under the current folder.
std::filesystem::path XdgBaseFolder(const char* variable, const std::filesystem::path& belowHome);

}  // namespace engine
