#pragma once
// A fingerprint of a content folder, so that a replay can tell whether it is played on the
// content it was recorded with.
#include <filesystem>
#include <string>

namespace content {

struct ContentHash {
  // "fnv1a64:" and 16 hex digits; empty when the folder could not be read.
  std::string hash;
  std::string error;
};

// Every .json file below `folder` (the files the loader reads), by path relative to the folder
// in byte order, each as its path, its size and its bytes: a renamed, edited, added or removed
// file changes the hash, a README does not.
ContentHash HashContentFolder(const std::filesystem::path& folder);

}  // namespace content
