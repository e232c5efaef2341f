/*
 * Sends a failed ENGINE_ASSERT to the installed hook, or logs it and aborts when there is none.
 */
#include "platform/core/assert.h"

#include <cstdlib>

#include "platform/core/log.h"

namespace engine {
namespace {

AssertHook& Hook() {
  // Built on first use, so a hook can be set even while other statics are being initialised.
  static AssertHook hook;
  return hook;
}

}  // namespace

void SetAssertHook(AssertHook hook) { Hook() = std::move(hook); }
void ResetAssertHook() { Hook() = nullptr; }

void ThrowingAssertHook(const char* condition, const std::string& message, const char*, int) {
  throw InvariantBroken(message + " (" + condition + ")");
}

void AssertFailed(const char* condition, const std::string& message, const char* file, int line) {
  if (auto& hook = Hook()) {
    // If the hook returns, the caller carries on past the failed assertion.
    hook(condition, message, file, line);
    return;
  }
  Log::Error("Invariant broken: " + message + " (" + condition + ") at " + file + ":" + std::to_string(line));
  std::abort();
}

}  // namespace engine
