#pragma once
// Progression events (a level started, a level completed) for the game's analytics.
// The JSONL sink keeps them in a local file, one JSON object per line.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class ProgressionStatus { Start, Complete };

struct ProgressionEvent {
  ProgressionStatus status;
  std::string name;
  std::optional<int> score;

  bool operator==(const ProgressionEvent&) const = default;
};

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void Initialize() = 0;
  virtual void AddProgressionEvent(ProgressionStatus status, const std::string& name,
                                   std::optional<int> score = std::nullopt) = 0;
};

class NullAnalytics final : public Analytics {
 public:
  void Initialize() override {}
  void AddProgressionEvent(ProgressionStatus, const std::string&, std::optional<int> = std::nullopt) override {}
};

// Keeps every call for tests to read.
class AnalyticsRecorder final : public Analytics {
 public:
  void Initialize() override { ++_initializeCount; }
  void AddProgressionEvent(ProgressionStatus status, const std::string& name,
                           std::optional<int> score = std::nullopt) override {
    _events.push_back({status, name, score});
  }
  int InitializeCount() const { return _initializeCount; }
  const std::vector<ProgressionEvent>& Events() const { return _events; }
  void Clear() {
    _events.clear();
    _initializeCount = 0;
  }

 private:
  std::vector<ProgressionEvent> _events;
  int _initializeCount = 0;
};

// Appends {"t":<unix ms>,"status":"start"|"complete","name":...,"score":...} lines to a file.
// Analytics must never stop the game: a failure is logged once, until a write succeeds again.
// Not thread-safe: the game sends events from its one thread.
class JsonlAnalyticsSink final : public Analytics {
 public:
  // An empty clock reads the system clock.
  explicit JsonlAnalyticsSink(std::filesystem::path file, std::function<std::int64_t()> unixMillis = {});
  ~JsonlAnalyticsSink() override;
  JsonlAnalyticsSink(const JsonlAnalyticsSink&) = delete;
  JsonlAnalyticsSink& operator=(const JsonlAnalyticsSink&) = delete;

  // $XDG_STATE_HOME/cupmatch/analytics.jsonl, or ~/.local/state/cupmatch/analytics.jsonl; empty
  // when there is no such place. `note`, when given, receives why the usual place was not used.
  static std::filesystem::path DefaultPath(std::string* note = nullptr);

  const std::filesystem::path& FilePath() const { return _file; }

  // Opens the file early; events sent before it are written all the same.
  void Initialize() override;
  void AddProgressionEvent(ProgressionStatus status, const std::string& name,
                           std::optional<int> score = std::nullopt) override;

 private:
  bool Open();
  void Fail(const std::string& problem);

  std::filesystem::path _file;
  std::function<std::int64_t()> _unixMillis;
  int _fd = -1;
  // The file does not end in a newline (a torn write): start the next line on its own.
  bool _needsNewline = false;
  bool _failing = false;
};

}  // namespace engine
