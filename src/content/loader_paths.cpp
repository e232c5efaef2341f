// The content folder's files: reading one with its size cap, and checking the file names that
// the data itself gives.
#include <algorithm>
#include <fstream>

#include "content/json_values.h"
#include "content/loader.h"

namespace content {

namespace fs = std::filesystem;

namespace {

// In bytes. A file of exactly this size is still read; the message in ReadFile spells the limit
// out and has to change with it.
constexpr std::uintmax_t kLargestFile = 16u << 20;

}  // namespace

// Returns a document only if it is a JSON object. A missing optional file gives nothing, silently;
// the other failures are reported and go through Unread.
std::optional<Json> Loader::ReadFile(const std::string& name, bool required) {
  const fs::path path = _folder / name;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    if (!required) return std::nullopt;
    _diag.Add(name, "", "cannot be read: there is no such file in " + _folder.string());
    return Unread(name);
  }
  const std::uintmax_t size = fs::file_size(path, error);
  if (size > kLargestFile) {
    _diag.Add(name, "", "is larger than 16 MiB");
    return Unread(name);
  }
  // Read whole into a string of its size: through a string stream it took the browser's start
  // some 24 ms.
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  // A read that ends short sets the fail state, so a file that shrank after it was measured is
  // reported below.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in) {
    _diag.Add(name, "", "cannot be read");
    return Unread(name);
  }
  std::optional<Json> document = ParseDocument(text, R(name));
  if (!document) return Unread(name);
  // The readers look up keys straight away, so a list or a bare value is stopped here.
  if (!document->is_object()) {
    R(name).TypeError("", *document, "an object");
    return Unread(name);
  }
  return document;
}

// The flags let later checks hold back errors that only follow from the unread file, as ReadBalls
// does for materials. Names not listed count as template sources; levels.json sets no flag.
std::nullopt_t Loader::Unread(const std::string& name) {
  if (name == "materials.json")
    _lib.unread.materials = true;
  else if (name == "scene.json" || name == "ui.json")
    _lib.unread.scene = true;
  else if (name != "levels.json")
    _lib.unread.templates = true;
  return std::nullopt;
}

std::optional<std::string> Loader::ContainedFile(const Json& value, const Reporter& r, const std::string& at) const {
  std::string name;
  if (!ReadValue(value, r, at, name)) return std::nullopt;
  if (name.empty()) {
    r.Error(at, "is empty: expected a file name such as \"templates/level_01.json\"");
    return std::nullopt;
  }
  const fs::path relative(name);
  // The colon test catches drive prefixes such as "C:" even where the platform does not treat them
  // as absolute.
  if (relative.is_absolute() || name.front() == '/' || name.find('\\') != std::string::npos ||
      (name.size() > 1 && name[1] == ':')) {
    r.Error(at, "\"" + name + "\" is not a relative path: files are named from the content folder, with '/'");
    return std::nullopt;
  }
  // Compares whole path parts, so a name like "a..b.json" passes.
  for (const auto& part : relative)
    if (part == "..") {
      r.Error(at, "\"" + name + "\" leaves the content folder: \"..\" is not allowed in file names");
      return std::nullopt;
    }
  const fs::path full = _folder / relative;
  std::error_code error;
  if (fs::is_directory(full, error)) {
    r.Error(at, "\"" + name + "\" is a folder, not a file");
    return std::nullopt;
  }
  if (!fs::is_regular_file(full, error)) {
    r.Error(at, "no file \"" + name + "\" in the content folder");
    return std::nullopt;
  }
  // A link may still lead elsewhere.
  const fs::path base = fs::canonical(_folder, error);
  const fs::path real = fs::canonical(full, error);
  // Compares part by part: with base /data/content, the path /data/content2/x.json differs at the
  // last base part, where a plain text prefix would match.
  if (error || std::mismatch(base.begin(), base.end(), real.begin(), real.end()).first != base.end()) {
    r.Error(at, "\"" + name + "\" leads outside the content folder");
    return std::nullopt;
  }
  // Normalised, so "templates/./a.json" and "templates/a.json" give the same name.
  return relative.lexically_normal().generic_string();
}

}  // namespace content
