/*
 * Collects the relative paths of the .json files, sorts them, and feeds each file into one running
 * 64-bit value that is printed as the hash. A detected failure returns at once with only the error
 * set, so the hash is filled only at the very end.
 */
#include "content/content_hash.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace content {

namespace {

// FNV-1a, 64 bits: a fingerprint that tells one content folder from another, the same on every
// platform and compiler; nothing here has to resist a forger.
struct Fingerprint {
  std::uint64_t value = 0xcbf29ce484222325ull;
  void Add(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      // The cast stops bytes above 0x7f from sign-extending: 0xe9 must touch only the low eight
      // bits.
      value ^= static_cast<unsigned char>(data[i]);
      value *= 0x100000001b3ull;
    }
  }
};

}  // namespace

ContentHash HashContentFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  ContentHash result;
  std::error_code ec;
  std::vector<std::string> files;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".json")
      files.push_back(it->path().lexically_relative(folder).generic_string());
  }
  if (ec) {
    result.error = folder.string() + ": " + ec.message();
    return result;
  }
  // Directory iteration has no specified order, and the fingerprint depends on order.
  std::sort(files.begin(), files.end());

  Fingerprint fingerprint;
  std::vector<char> buffer(1 << 16);
  for (const std::string& name : files) {
    const fs::path file = folder / name;
    std::ifstream in(file, std::ios::binary);
    const auto size = fs::file_size(file, ec);
    if (!in || ec) {
      result.error = file.string() + ": cannot be read";
      return result;
    }
    // A 12-byte a.json contributes its name, a null, "12" and a null before its bytes, which marks
    // where each part ends.
    const std::string head = name + '\0' + std::to_string(size) + '\0';
    fingerprint.Add(head.data(), head.size());
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      // The last read may be short or empty, so gcount tells how much of the buffer is new.
      fingerprint.Add(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
      result.error = file.string() + ": cannot be read";
      return result;
    }
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fingerprint.value));
  result.hash = std::string("fnv1a64:") + hex;
  return result;
}

}  // namespace content
