#pragma once
// The engine's log: information for the flow of the game, error for misuse and bad content.
// Messages go to every installed sink; the stderr sink stamps them with level and game time.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error };

struct LogEntry {
  LogLevel level;
  std::string message;
  double gameTime;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(const LogEntry& entry) = 0;
};

// Writes "[info  12.345] message" lines to stderr.
class StderrLogSink final : public LogSink {
 public:
  void Write(const LogEntry& entry) override;
};

// Keeps every entry for tests to read.
class CaptureLogSink final : public LogSink {
 public:
  void Write(const LogEntry& entry) override { _entries.push_back(entry); }
  const std::vector<LogEntry>& Entries() const { return _entries; }
  std::vector<std::string> Messages() const;
  std::vector<std::string> Messages(LogLevel level) const;
  // How many entries at `level` carry exactly `message`.
  int Count(LogLevel level, std::string_view message) const;
  bool Contains(LogLevel level, std::string_view message) const { return Count(level, message) > 0; }
  void Clear() { _entries.clear(); }

 private:
  std::vector<LogEntry> _entries;
};

class Log {
 public:
  static void Info(std::string_view message);
  static void Error(std::string_view message);
  static void Write(LogLevel level, std::string_view message);

  // Sinks are shared so that a test can keep reading the one it installed.
  static void AddSink(std::shared_ptr<LogSink> sink);
  static void RemoveSink(const std::shared_ptr<LogSink>& sink);
  static void ClearSinks();
  // Game time stamped on each entry; the engine sets it at every frame.
  static void SetClock(double (*clock)());
};

}  // namespace engine
