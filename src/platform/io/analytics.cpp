#include "platform/io/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/io/atomic_file.h"
#include "platform/io/file_helpers.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

std::int64_t SystemUnixMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

JsonlAnalyticsSink::JsonlAnalyticsSink(fs::path file, std::function<std::int64_t()> unixMillis)
    : _file(std::move(file)), _unixMillis(unixMillis ? std::move(unixMillis) : SystemUnixMillis) {}

JsonlAnalyticsSink::~JsonlAnalyticsSink() {
  if (_fd >= 0) ::close(_fd);
}

fs::path JsonlAnalyticsSink::DefaultPath(std::string* note) {
  BaseFolder base = XdgBaseFolder("XDG_STATE_HOME", ".local/state");
  if (note) *note = base.note;
  return base.path.empty() ? fs::path() : base.path / "cupmatch" / "analytics.jsonl";
}

void JsonlAnalyticsSink::Initialize() {
  if (_fd < 0) Open();
}

void JsonlAnalyticsSink::Fail(const std::string& problem) {
  if (_failing) return;
  _failing = true;
  Log::Error("Analytics: cannot append to " + _file.string() + ": " + problem);
}

bool JsonlAnalyticsSink::Open() {
  if (std::string problem = EnsureFolder(_file.parent_path()); !problem.empty()) {
    Fail(problem);
    return false;
  }
  // The same rule as for every file the game writes: a FIFO nobody reads would stop the game once
  // full, and a device is nobody's log.
  if (std::string refusal = RefusalToWrite(_file); !refusal.empty()) {
    Fail(refusal);
    return false;
  }
  // Read access too, to look at the last byte; a file we may only write to is fine all the same.
  // Non-blocking, should a FIFO have taken the file's place since the look.
  constexpr int flags = O_APPEND | O_CLOEXEC | O_NONBLOCK;
  _fd = ::open(_file.c_str(), O_RDWR | O_CREAT | flags, 0600);
  if (_fd < 0 && errno == EACCES) _fd = ::open(_file.c_str(), O_WRONLY | flags);
  if (_fd < 0) {
    Fail(std::string("cannot open: ") + std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string problem = _file.string() + " is not a regular file";
    ::close(_fd);
    _fd = -1;
    Fail(problem);
    return false;
  }
  // A line torn by an earlier crash or a full disk would swallow the next one.
  char last = '\n';
  if (st.st_size > 0 && ::pread(_fd, &last, 1, st.st_size - 1) == 1) _needsNewline = last != '\n';
  return true;
}

void JsonlAnalyticsSink::AddProgressionEvent(ProgressionStatus status, const std::string& name,
                                             std::optional<int> score) {
  nlohmann::ordered_json event;
  event["t"] = _unixMillis();
  event["status"] = status == ProgressionStatus::Start ? "start" : "complete";
  event["name"] = name;
  if (score) event["score"] = *score;
  // Analytics can live with a replacement character; an exception here would stop the game.
  const std::string line = event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";

  if (_fd < 0 && !Open()) return;
  const std::string text = _needsNewline ? "\n" + line : line;
  // One write per line: with O_APPEND, lines from any writer land whole and in order.
  ssize_t written;
  do {
    written = ::write(_fd, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0 || static_cast<std::size_t>(written) < text.size()) {
    const std::string problem = written < 0 ? std::strerror(errno)
                                            : "wrote only " + std::to_string(written) + " of " +
                                                  std::to_string(text.size()) + " bytes";
    // Reopening on the next event also finds out whether this write tore the last line.
    ::close(_fd);
    _fd = -1;
    Fail(problem);
    return;
  }
  _needsNewline = false;
  _failing = false;
}

}  // namespace engine
