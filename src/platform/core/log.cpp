/*
 * Stamps each message with the clock's time and hands it to the registered sinks in the order they
 * were added, before the logging call returns. The sinks and the clock sit in one shared state
 * that the static functions work on.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <cstdio>

namespace engine {
namespace {

struct LogState {
  std::vector<std::shared_ptr<LogSink>> sinks;
  double (*clock)() = nullptr;
};

LogState& State() {
  // Built on first use, so logging during another file's static initialization finds it ready.
  static LogState state;
  return state;
}

}  // namespace

void StderrLogSink::Write(const LogEntry& entry) {
  std::fprintf(stderr, "[%s %9.3f] %s\n", entry.level == LogLevel::Info ? "info " : "error", entry.gameTime,
               entry.message.c_str());
}

std::vector<std::string> CaptureLogSink::Messages() const {
  std::vector<std::string> out;
  out.reserve(_entries.size());
  for (const auto& e : _entries) out.push_back(e.message);
  return out;
}

std::vector<std::string> CaptureLogSink::Messages(LogLevel level) const {
  std::vector<std::string> out;
  for (const auto& e : _entries)
    if (e.level == level) out.push_back(e.message);
  return out;
}

int CaptureLogSink::Count(LogLevel level, std::string_view message) const {
  return static_cast<int>(std::count_if(_entries.begin(), _entries.end(), [&](const LogEntry& e) {
    return e.level == level && e.message == message;
  }));
}

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

void Log::Write(LogLevel level, std::string_view message) {
  auto& state = State();
  // With no clock set, the time is 0.
  LogEntry entry{level, std::string(message), state.clock ? state.clock() : 0.0};
  // A sink may be removed by a test while we write; iterate over a copy.
  auto sinks = state.sinks;
  // The copied shared pointers keep a sink alive if it is removed during the loop; it still gets
  // this entry, while one added meanwhile starts with the next message.
  for (auto& sink : sinks) sink->Write(entry);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) { State().sinks.push_back(std::move(sink)); }

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
  auto& sinks = State().sinks;
  // Drops every registration of this sink, and does nothing if there is none.
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void Log::ClearSinks() { State().sinks.clear(); }

void Log::SetClock(double (*clock)()) { State().clock = clock; }

}  // namespace engine
