#pragma once
// Problems found in the content files, one line each: "<file>: <json path>[ (line N)]: <problem>".
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace content {

// Authored order matters (dictionaries keep it), so objects keep their keys in file order.
using Json = nlohmann::ordered_json;

// JSON pointers (RFC 6901) below a base pointer.
std::string Child(const std::string& base, std::string_view key);
std::string Child(const std::string& base, std::size_t index);
// "/" for the whole document, so that no line has an empty path.
std::string ShownPath(const std::string& pointer);
// Whether `pointer` is `base` or lies below it.
bool IsWithin(const std::string& pointer, const std::string& base);

class Diagnostics {
 public:
  void Add(std::string_view file, const std::string& pointer, std::string_view message,
           std::optional<std::size_t> line = std::nullopt);
  const std::vector<std::string>& Lines() const { return _lines; }
  std::size_t Count() const { return _lines.size(); }

 private:
  std::vector<std::string> _lines;
  std::set<std::string> _seen;  // one rule reached twice by the same value is one problem
};

// A stretch of a document that was written elsewhere (a field set where a template is placed):
// problems at `pointer` or below it belong to `file` at `at`.
struct Relocation {
  std::string pointer;
  std::string file;
  std::string at;
};

// Reports problems of one file.
class Reporter {
 public:
  Reporter(Diagnostics& diagnostics, std::string file) : _diagnostics(&diagnostics), _file(std::move(file)) {}
  // The same reporter, with the stretches of its document that were written elsewhere.
  Reporter Relocated(std::vector<Relocation> moves) const;
  void Error(const std::string& pointer, std::string_view message) const;
  // Always false, so that readers can `return ctx.TypeError(...)`.
  bool TypeError(const std::string& pointer, const Json& value, std::string_view expected) const;
  const std::string& File() const { return _file; }
  Diagnostics& Sink() const { return *_diagnostics; }

 private:
  Diagnostics* _diagnostics;
  std::string _file;
  std::shared_ptr<const std::vector<Relocation>> _moves;
};

// Parses a document, reporting syntax errors with their line and duplicate keys with their path.
std::optional<Json> ParseDocument(const std::string& text, const Reporter& reporter);

// Keys of an object that are not in `known`, each reported as unknown.
void ReportUnknownKeys(const Json& object, const std::string& pointer, std::initializer_list<std::string_view> known,
                       const Reporter& reporter, std::string_view owner);

}  // namespace content
