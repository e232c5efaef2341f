#pragma once
// A scratch folder for one fuzzing process, in memory when the machine has it. libFuzzer ends a
// timed run without atexit handlers, so each process clears the folders of processes that are
// gone instead.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

inline std::filesystem::path ScratchFolder(const std::string& prefix) {
  namespace fs = std::filesystem;
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
  }
  const fs::path mine = base / (prefix + std::to_string(::getpid()));
  fs::remove_all(mine, ec);
  return mine;
}

}  // namespace fuzzing
