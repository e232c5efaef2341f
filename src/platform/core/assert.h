#pragma once
// Broken invariants (a bug in the code, not bad data) go through one hook, so that
// tests can turn them into exceptions and the game can log and abort.
#include <functional>
#include <stdexcept>
#include <string>

namespace engine {

struct InvariantBroken : std::logic_error {
  using std::logic_error::logic_error;
};

using AssertHook = std::function<void(const char* condition, const std::string& message, const char* file, int line)>;

// The default hook logs the failure and aborts; tests install one that throws InvariantBroken.
void SetAssertHook(AssertHook hook);
void ResetAssertHook();
[[noreturn]] void ThrowingAssertHook(const char* condition, const std::string& message, const char* file, int line);
void AssertFailed(const char* condition, const std::string& message, const char* file, int line);

}  // namespace engine

#define ENGINE_ASSERT(cond, msg)                                   \
  do {                                                             \
    if (!(cond)) ::engine::AssertFailed(#cond, (msg), __FILE__, __LINE__); \
  } while (false)
