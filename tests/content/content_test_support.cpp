/*
 * Gives loader tests a private temporary copy of a content folder that lives as long as its
 * object. Edit reads a file as JSON, hands it to the callback and writes it back through Write and
 * WriteText.
 */
#include "content/content_test_support.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

fs::path SampleContent() { return fs::path(CUPMATCH_SOURCE_DIR) / "tests" / "content" / "data" / "minimal"; }

ContentFolder::ContentFolder(const fs::path& source) {
  std::string pattern = (fs::temp_directory_path() / "cupmatch-content-XXXXXX").string();
  // mkdtemp makes the folder and replaces the trailing XXXXXX in place, so pattern holds the real
  // path only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  _path = pattern;
  fs::copy(source, _path, fs::copy_options::recursive);
}

ContentFolder::~ContentFolder() {
  // With an error code remove_all reports failure instead of throwing, which a destructor must not
  // do.
  std::error_code ignored;
  fs::remove_all(_path, ignored);
}

ContentJson ContentFolder::Read(const std::string& file) const {
  std::ifstream in(_path / file);
  return ContentJson::parse(in);
}

void ContentFolder::Write(const std::string& file, const ContentJson& document) const {
  WriteText(file, document.dump(2));
}

void ContentFolder::WriteText(const std::string& file, const std::string& text) const {
  fs::create_directories((_path / file).parent_path());
  std::ofstream out(_path / file, std::ios::binary | std::ios::trunc);
  out << text;
}

void ContentFolder::Edit(const std::string& file, const std::function<void(ContentJson&)>& edit) const {
  ContentJson document = Read(file);
  edit(document);
  Write(file, document);
}
