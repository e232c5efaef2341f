#include "content/content_hash.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace content {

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
  std::sort(files.begin(), files.end());

  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    result.error = "cannot compute SHA-256";
    return result;
  }
  std::vector<char> buffer(1 << 16);
  for (const std::string& name : files) {
    const fs::path file = folder / name;
    std::ifstream in(file, std::ios::binary);
    const auto size = fs::file_size(file, ec);
    if (!in || ec) {
      result.error = file.string() + ": cannot be read";
      return result;
    }
    const std::string head = name + '\0' + std::to_string(size) + '\0';
    EVP_DigestUpdate(context.get(), head.data(), head.size());
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
      result.error = file.string() + ": cannot be read";
      return result;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  result.hash = "sha256:";
  for (unsigned int i = 0; i < length; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    result.hash += hex;
  }
  return result;
}

}  // namespace content
