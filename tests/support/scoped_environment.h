#pragma once
// Sets or unsets environment variables for one scope; every variable touched gets its old value
// back when the scope ends, even when an assertion leaves the test early.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  ~ScopedEnvironment() {
    // Backwards, so that a variable set twice ends with the value from before the first.
    for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) Put(it->first, it->second);
  }

  // An empty optional unsets the variable.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    _saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    Put(name, value);
  }
  void Unset(const std::string& name) { Set(name, std::nullopt); }

 private:
  static void Put(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};
