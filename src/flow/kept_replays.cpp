/*
 * Names, finds and prunes replay files so that sorting by name is sorting by age.
 * NewKeptReplayFile builds a name from a UTC stamp, a sequence number and the seed, and
 * KeepNewestReplays relies on that order to delete from the front. Both read the folder afresh
 * through Replays, so no state is kept between calls.
 */
#include "flow/kept_replays.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/io/file_helpers.h"

namespace {

// "20261224-100000.250000": UTC, fixed width, so that it sorts as the time goes.
constexpr std::size_t kStampSize = 22;

// The zero-padded microseconds keep the width fixed: 15 characters of date and time, a dot and 6
// digits make kStampSize.
std::string Stamp(std::chrono::system_clock::time_point now) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  std::snprintf(stamp + n, sizeof stamp - n, ".%06lld", static_cast<long long>(micros % 1000000));
  return stamp;
}

// Checks the form only, digits and two separators; a month of 99 would pass.
bool IsStamp(std::string_view text) {
  if (text.size() != kStampSize || text[8] != '-' || text[15] != '.') return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != 8 && i != 15 && (text[i] < '0' || text[i] > '9')) return false;
  return true;
}

std::vector<std::filesystem::path> Replays(const std::filesystem::path& folder, std::error_code& ec) {
  std::vector<std::filesystem::path> replays;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec) && entry.path().extension() == ".replay") replays.push_back(entry.path());
  return replays;
}

}  // namespace

std::filesystem::path KeptReplayFolder(std::string* note) {
  const engine::BaseFolder base = engine::XdgBaseFolder("XDG_STATE_HOME", ".local/state");
  if (note) *note = base.note;
  return base.path.empty() ? std::filesystem::path() : base.path / "cupmatch" / "replays";
}

std::filesystem::path NewKeptReplayFile(const std::filesystem::path& folder, std::uint64_t seed,
                                        std::chrono::system_clock::time_point now) {
  std::error_code ec;
  // The greatest name in the folder is the one the new name has to sort after.
  std::string last;
  for (const std::filesystem::path& replay : Replays(folder, ec)) last = std::max(last, replay.filename().string());
  std::string stamp = Stamp(now);
  // A clock set back would name the new run before the old ones: it takes the last run's moment.
  if (last.compare(0, kStampSize, stamp) > 0 && IsStamp(std::string_view(last).substr(0, kStampSize)))
    stamp = last.substr(0, kStampSize);
  const auto name = [&](unsigned sequence) {
    char text[96];
    std::snprintf(text, sizeof text, "%s-%06u-seed%llu.replay", stamp.c_str(), sequence,
                  static_cast<unsigned long long>(seed));
    return std::string(text);
  };
  constexpr unsigned kLastSequence = 999999;
  // Names compare as text, seed included. After "...-000000-seed9.replay", seed 10 in the same
  // microsecond sorts lower at sequence 0 ('1' before '9'), so it takes 000001.
  unsigned sequence = 0;
  while (sequence < kLastSequence && name(sequence) <= last) ++sequence;
  return folder / name(sequence);
}

std::vector<std::string> KeepNewestReplays(const std::filesystem::path& folder, std::size_t keep) {
  std::error_code ec;
  std::vector<std::filesystem::path> replays = Replays(folder, ec);
  if (ec) return {folder.string() + ": " + ec.message()};
  // The names sort as the runs began (NewKeptReplayFile).
  std::sort(replays.begin(), replays.end());
  std::vector<std::string> problems;
  // Adding `keep` to the index avoids the unsigned wrap of size minus keep in a folder with fewer
  // files. Of 5 replays with 3 kept, indices 0 and 1 go.
  for (std::size_t i = 0; i + keep < replays.size(); ++i) {
    // A file that cannot be removed is reported and the loop goes on to the next.
    std::filesystem::remove(replays[i], ec);
    if (ec) problems.push_back(replays[i].string() + ": " + ec.message());
  }
  return problems;
}
