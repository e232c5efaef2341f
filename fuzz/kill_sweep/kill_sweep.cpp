// The kill sweep: a child saves in a loop through the real store, and is killed with SIGKILL at
// a random moment, right after a temporary file appears, or right after a rename lands. After
// each kill the save must be whole (one old state or one new, never a mix or a torn file), must
// hold every save the child had seen succeed, and must never go back from the round before.
//   kill_sweep FOLDER ROUNDS [SEED]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/preferences.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* Kept = "from the start";
constexpr int MaxDelayMicros = 20000;
constexpr int EventTimeoutMillis = 5000;

enum class Moment { Random, TemporaryAppeared, Renamed };
const char* Names[] = {"at a random moment", "right after a temporary appeared", "right after a rename"};

// Sizes go up and down, so that a torn or in-place write would show.
std::string Derived(int n) {
  return std::string(static_cast<std::size_t>(n % 40) * 25, static_cast<char>('a' + n % 26)) + "#" + std::to_string(n);
}

[[noreturn]] void SaveForever(const fs::path& folder, int ackFd) {
  engine::FilePreferenceStore store(folder);
  // The string goes first: every state on disk then has s == Derived(n) or Derived(n + 1).
  for (int n = store.GetInt("n", 0) + 1;; ++n) {
    if (!store.SetString("s", Derived(n)) || !store.SetInt("n", n)) ::_exit(3);
    if (::write(ackFd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) ::_exit(4);
  }
}

bool IsTemporary(const std::string& name) { return name.rfind("prefs.json.tmp.", 0) == 0; }

std::vector<std::string> Leftovers(const fs::path& folder, bool (*match)(const std::string&)) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (match(name)) found.push_back(name);
  }
  return found;
}

// Waits for the next entry that `wanted` accepts to be created or renamed into the folder.
bool WaitFor(int inotifyFd, uint32_t mask, bool (*wanted)(const std::string&)) {
  alignas(inotify_event) char buffer[64 * 1024];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EventTimeoutMillis);
  for (;;) {
    const ssize_t got = ::read(inotifyFd, buffer, sizeof buffer);
    if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & mask) && event->len > 0 && wanted(event->name)) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (got > 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{inotifyFd, POLLIN, 0};
    (void)::poll(&pfd, 1, static_cast<int>(left.count()));
  }
}

void Drain(int fd) {
  char buffer[64 * 1024];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER ROUNDS [SEED]\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  const int rounds = std::atoi(argv[2]);
  const std::uint32_t seed = argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10))
                                      : std::random_device{}();
  std::mt19937 random(seed);
  engine::Log::AddSink(std::make_shared<engine::StderrLogSink>());
  const fs::path file = folder / "prefs.json";
  {
    engine::FilePreferenceStore store(folder);
    if (!store.SetString("keep", Kept)) return 1;
  }

  int failures = 0;
  auto fail = [&failures](int round, const std::string& what) {
    ++failures;
    std::fprintf(stderr, "kill sweep: round %d: %s\n", round, what.c_str());
  };
  int kills[3] = {0, 0, 0};
  int midSave = 0;
  int lastN = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto moment = static_cast<Moment>(round % 3);
    const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0 || ::inotify_add_watch(inotifyFd, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
      std::perror("kill sweep: inotify");
      return 1;
    }
    int ack[2];
    if (::pipe2(ack, O_CLOEXEC) != 0) return 1;
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
      ::close(ack[0]);
      ::close(inotifyFd);
      SaveForever(folder, ack[1]);
    }
    ::close(ack[1]);

    // The child's load and first save are done: kill it in the saves that follow.
    int acked = 0;
    bool started = ::read(ack[0], &acked, sizeof acked) == static_cast<ssize_t>(sizeof acked);
    if (started) {
      Drain(inotifyFd);
      switch (moment) {
        case Moment::Random:
          ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, MaxDelayMicros)(random)));
          break;
        case Moment::TemporaryAppeared:
          if (!WaitFor(inotifyFd, IN_CREATE, IsTemporary)) fail(round, "no temporary appeared");
          break;
        case Moment::Renamed:
          if (!WaitFor(inotifyFd, IN_MOVED_TO, [](const std::string& name) { return name == "prefs.json"; })) {
            fail(round, "no rename landed");
          }
          break;
      }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(inotifyFd);
    for (int n = 0; ::read(ack[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n);) acked = n;
    ::close(ack[0]);
    if (!started) {
      fail(round, "the saver never saved (status " + std::to_string(status) + ")");
      continue;
    }
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      fail(round, "the saver stopped by itself (status " + std::to_string(status) + ")");
    }
    ++kills[static_cast<int>(moment)];
    if (!Leftovers(folder, IsTemporary).empty()) ++midSave;

    // Whole: exactly the three keys, each of its kind, the pair from one step of the loop.
    if (!fs::exists(file)) {
      fail(round, "prefs.json is gone");
      continue;
    }
    const engine::DecodedPreferences decoded = engine::DecodePreferences(ReadAll(file), {});
    const auto& values = decoded.values;
    const auto* keep = values.count("keep") ? std::get_if<std::string>(&values.at("keep")) : nullptr;
    const auto* n = values.count("n") ? std::get_if<int>(&values.at("n")) : nullptr;
    const auto* s = values.count("s") ? std::get_if<std::string>(&values.at("s")) : nullptr;
    if (!decoded.Clean() || values.size() != 3 || !keep || *keep != Kept || !n || !s) {
      fail(round, "torn: prefs.json is not the whole of one save");
      continue;
    }
    if (*s != Derived(*n) && *s != Derived(*n + 1)) fail(round, "torn: s and n are from different saves");
    if (*n < acked) {
      fail(round, "lost: the saver saw save " + std::to_string(acked) + " succeed, the file has " + std::to_string(*n));
    }
    if (*n < lastN) fail(round, "backwards: from " + std::to_string(lastN) + " to " + std::to_string(*n));
    lastN = *n;
    if (!Leftovers(folder, [](const std::string& name) { return name.find(".corrupt") != std::string::npos; }).empty()) {
      fail(round, "a .corrupt copy appeared: a start found a damaged save");
    }
  }

  // The next start clears what the kills left.
  engine::FilePreferenceStore store(folder);
  if (store.GetInt("n", 0) != lastN) fail(rounds, "the last start reads another value");
  if (!Leftovers(folder, IsTemporary).empty()) fail(rounds, "a start left temporaries behind");

  std::printf("kill sweep (seed %u): %d kills: %d %s, %d %s, %d %s; %d mid-save (a temporary left behind); "
              "save %d reached; %d problems\n",
              seed, kills[0] + kills[1] + kills[2], kills[0], Names[0], kills[1], Names[1], kills[2], Names[2], midSave,
              lastN, failures);
  return failures == 0 ? 0 : 1;
}
