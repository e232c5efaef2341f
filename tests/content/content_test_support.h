#pragma once
// Content folders for loader tests: the sample content, and copies of it in a temporary folder
// that a test breaks one rule at a time.
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

using ContentJson = nlohmann::ordered_json;

// tests/content/data/minimal, found beside this file.
std::filesystem::path SampleContent();

class ContentFolder {
 public:
  // A fresh copy of the sample content, or of another content folder.
  explicit ContentFolder(const std::filesystem::path& source = SampleContent());
  ~ContentFolder();
  ContentFolder(const ContentFolder&) = delete;
  ContentFolder& operator=(const ContentFolder&) = delete;

  const std::filesystem::path& Path() const { return _path; }
  ContentJson Read(const std::string& file) const;
  void Write(const std::string& file, const ContentJson& document) const;
  void WriteText(const std::string& file, const std::string& text) const;
  void Edit(const std::string& file, const std::function<void(ContentJson&)>& edit) const;

 private:
  std::filesystem::path _path;
};
