/*
 * Records a run's inputs and plays them back to see whether the same level lines come out. The
 * recorder gathers screen sizes, pointer events, button presses and state hashes as an input
 * observer; playback feeds the pointers through an input source, presses buttons from a
 * component's update and compares hashes as an observer. Both sides count frames from their own
 * construction, so recorder and player have to be set up at the same point of a run. The lines
 * alone decide a match, while the hashes tell where the states parted. The remaining functions
 * carry stored progress, describe results and manage replay files.
 */
#include "flow/replay.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "flow/button_press.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/io/atomic_file.h"
#include "platform/io/file_helpers.h"
#include "progress/player_data.h"

namespace {

// FNV-1a: a checksum of the state, which only has to be the same for the same bytes.
class StateHash {
 public:
  // Hashes the raw bytes, so equality here is stricter than ==: 0.0f and -0.0f give different
  // hashes. A type with padding must not come through here, as its unused bytes may vary; vectors
  // and quaternions have overloads that add them number by number.
  template <class T>
  void Add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (const unsigned char b : bytes) {
      _hash ^= b;
      _hash *= 0x100000001b3ull;
    }
  }
  void Add(const glm::vec3& v) {
    Add(v.x);
    Add(v.y);
    Add(v.z);
  }
  void Add(const glm::quat& q) {
    Add(q.x);
    Add(q.y);
    Add(q.z);
    Add(q.w);
  }
  std::uint64_t Value() const { return _hash; }

 private:
  // The start must not be zero: a zero byte would then leave the hash at zero, and leading zero
  // bytes would go unnoticed.
  std::uint64_t _hash = 0xcbf29ce484222325ull;
};

// The child count goes in ahead of the children so that the shape of the tree matters. A parent
// with children B and C gives counts 2, 0, 0, while a parent with B followed by a sibling C gives
// 1, 0, 0; without counts both could hash alike. Sibling order matters too.
void HashTree(StateHash& hash, const engine::GameObject& object) {
  const engine::Transform& t = object.GetTransform();
  hash.Add(static_cast<std::uint8_t>(object.ActiveSelf()));
  hash.Add(t.LocalPosition());
  hash.Add(t.LocalRotation());
  hash.Add(t.LocalScale());
  hash.Add(t.Children().size());
  for (const engine::Transform* child : t.Children()) HashTree(hash, child->GetGameObject());
}

glm::vec2 ScreenOf(const engine::Engine& engine) {
  return {engine.Settings().screenWidth, engine.Settings().screenHeight};
}

// Screen changes count as pointer events here, since Poll has to apply both in the input phase.
bool IsPointer(const ReplayEvent& e) { return e.kind != ReplayEvent::Kind::Button; }

// Feeds a replay's inputs back and checks its state hashes as the frames come.
class ReplayPlayer final : public engine::InputObserver {
 public:
  ReplayPlayer(engine::Engine& engine, const ReplayFile& replay, ReplayResult& result)
      : _engine(engine), _replay(replay), _result(result), _startFrame(engine.Time().frameCount) {}

  std::uint64_t Frame() const { return _engine.Time().frameCount - _startFrame; }

  // The input phase, before the frame takes its events: this frame's screen and pointer events.
  void Poll(engine::InputState& state) {
    // The cursor only moves forward and stops at the first event of a later frame, so events must
    // be in ascending frame order. With events at frames 3, 3 and 5, frame 3 takes two and leaves
    // the third waiting. Events of a frame already past are dropped, not delivered late.
    const std::uint64_t frame = Frame();
    for (; _pointer < _replay.events.size() && _replay.events[_pointer].frame <= frame; ++_pointer) {
      const ReplayEvent& e = _replay.events[_pointer];
      if (!IsPointer(e) || e.frame < frame) continue;
      using Kind = engine::PointerEvent::Kind;
      switch (e.kind) {
        // The recorder stores a size change ahead of that frame's pointer events, so the new size
        // is set before their points are converted.
        case ReplayEvent::Kind::Screen: _engine.SetScreenSize(e.point.x, e.point.y); break;
        case ReplayEvent::Kind::Press:
          state.Queue({Kind::Press, FromReferencePixels(e.point, ScreenOf(_engine))});
          break;
        case ReplayEvent::Kind::Release:
          state.Queue({Kind::Release, FromReferencePixels(e.point, ScreenOf(_engine))});
          break;
        case ReplayEvent::Kind::Move: state.Queue({Kind::Move, FromReferencePixels(e.point, ScreenOf(_engine))}); break;
        case ReplayEvent::Kind::Button: break;
      }
    }
  }

  void FrameInput(const std::vector<engine::PointerEvent>&) override {
    // The recorder takes its hashes in this same callback, so both sides look at the state at the
    // same moment of a frame. Comparing stops at the first difference: if checks at frames 10 and
    // 20 match and the one at 30 does not, matchedAt stays 20 and divergedBy is 30, and the states
    // parted somewhere in between.
    const std::uint64_t frame = Frame();
    for (; _check < _replay.checks.size() && _replay.checks[_check].frame <= frame; ++_check) {
      const ReplayCheck& check = _replay.checks[_check];
      if (check.frame < frame || _result.divergedBy) continue;
      if (HashGameState(_engine) == check.hash)
        _result.matchedAt = check.frame;
      else
        _result.divergedBy = check.frame;
    }
  }

  // The update phase, where the recorded run's bot pressed its buttons.
  void PressButtons() {
    // Walks the same event list as Poll but with a cursor of its own, because the two run in
    // different phases and each skips what belongs to the other. A button that is missing or
    // refuses the press is noted, and the replay goes on.
    const std::uint64_t frame = Frame();
    for (; _button < _replay.events.size() && _replay.events[_button].frame <= frame; ++_button) {
      const ReplayEvent& e = _replay.events[_button];
      if (IsPointer(e) || e.frame < frame) continue;
      engine::GameObject* object = FindObjectByPath(_engine.Scene(), e.button);
      engine::Button* button = object != nullptr ? object->GetComponent<engine::Button>() : nullptr;
      if (button == nullptr || !PressButton(*button))
        _result.missedButtons.push_back("frame " + std::to_string(e.frame) + ": " + e.button);
    }
  }

 private:
  engine::Engine& _engine;
  const ReplayFile& _replay;
  ReplayResult& _result;
  std::uint64_t _startFrame;
  std::size_t _pointer = 0;
  std::size_t _button = 0;
  std::size_t _check = 0;
};

// The engine takes ownership of its input source, while the player belongs to PlayReplay; this
// thin forwarder keeps the two lifetimes apart.
class ReplaySource final : public engine::InputSource {
 public:
  explicit ReplaySource(ReplayPlayer& player) : _player(player) {}
  void Poll(engine::InputState& state) override { _player.Poll(state); }

 private:
  ReplayPlayer& _player;
};

// Stands where the recorded run's bot stood, so that its presses come at the same moment.
class ReplayButtons final : public engine::Component {
 public:
  ReplayPlayer* Player = nullptr;

 protected:
  void OnUpdate() override {
    if (Player != nullptr) Player->PressButtons();
  }
};

// The last two digits are looked at first, because 11 to 13 break the rule of the last digit: 21
// gives 21st, but 111 gives 111th.
std::string Ordinal(std::size_t n) {
  const std::size_t tens = n % 100;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

}  // namespace

// Covers the clock, the time scale, the screen size and the active flags and transforms of the
// object tree. Other state, such as a component's fields, shows up only once it affects one of
// these. Recorded hashes depend on the order of the Add calls, so changing it makes older
// recordings appear to diverge.
std::uint64_t HashGameState(engine::Engine& engine) {
  StateHash hash;
  hash.Add(engine.Time().time);
  hash.Add(engine.Time().timeScale);
  hash.Add(engine.Settings().screenWidth);
  hash.Add(engine.Settings().screenHeight);
  const std::vector<engine::GameObject*> roots = engine.Scene().RootObjects();
  hash.Add(roots.size());
  for (const engine::GameObject* root : roots) HashTree(hash, *root);
  return hash.Value();
}

engine::PreferenceMap ReadProgress(const engine::PreferenceStore& store) {
  engine::PreferenceMap progress;
  for (const auto& [key, kind] : PlayerData::StoredKinds()) {
    // Keys the store lacks are left out instead of saved with a default, so a restored store lacks
    // them as well.
    if (!store.HasKey(key)) continue;
    if (kind == engine::PreferenceKind::Int)
      progress[key] = store.GetInt(key, 0);
    else
      progress[key] = store.GetString(key, "");
  }
  return progress;
}

std::unique_ptr<engine::PreferenceStore> ProgressStore(const engine::PreferenceMap& progress) {
  auto store = std::make_unique<engine::MemoryPreferenceStore>();
  for (const auto& [key, value] : progress) {
    if (const int* number = std::get_if<int>(&value))
      store->SetInt(key, *number);
    else
      store->SetString(key, std::get<std::string>(value));
  }
  return store;
}

// Scales each axis separately, so a point halfway across the screen lands halfway across the
// reference screen. The lower bound of one pixel prevents a division by zero when a screen has no
// size.
glm::vec2 ToReferencePixels(const glm::vec2& point, const glm::vec2& screen) {
  return point * kReferenceScreen / glm::max(screen, glm::vec2(1.0f));
}

// Inverse of ToReferencePixels; both must clamp the screen alike or points would not survive the
// round trip.
glm::vec2 FromReferencePixels(const glm::vec2& point, const glm::vec2& screen) {
  return point * glm::max(screen, glm::vec2(1.0f)) / kReferenceScreen;
}

ReplayRecorder::ReplayRecorder(engine::Engine& engine, ReplayFile start)
    : _engine(engine), _file(std::move(start)), _startFrame(engine.Time().frameCount) {
  // Only the descriptive fields of the given file are kept; whatever run it held is emptied. The
  // observer and the subscription below both hold this object's address, so it has to stay in
  // place while it records.
  _file.events.clear();
  _file.checks.clear();
  _file.lines.clear();
  _file.frames = 0;
  _engine.Input().SetObserver(this);
  _buttons = ButtonPresses::Pressed.SubscribeScoped([this](const std::string& path) {
    ReplayEvent e;
    e.kind = ReplayEvent::Kind::Button;
    e.frame = Frame();
    e.button = path;
    _file.events.push_back(std::move(e));
  });
}

ReplayRecorder::~ReplayRecorder() { _engine.Input().SetObserver(nullptr); }

std::uint64_t ReplayRecorder::Frame() const { return _engine.Time().frameCount - _startFrame; }

void ReplayRecorder::FrameInput(const std::vector<engine::PointerEvent>& events) {
  const std::uint64_t frame = Frame();
  const glm::vec2 screen = ScreenOf(_engine);
  // Stored before this frame's pointer events, which are converted with this size; playback relies
  // on that order.
  if (screen != _screen) {
    _screen = screen;
    _file.events.push_back({ReplayEvent::Kind::Screen, frame, screen, {}});
  }
  // Frame 0 is a multiple as well, so a run that begins in a different state is noticed at its
  // first check.
  if (frame % kStateCheckFrames == 0) _file.checks.push_back({frame, HashGameState(_engine)});
  for (const engine::PointerEvent& e : events) {
    ReplayEvent::Kind kind = ReplayEvent::Kind::Move;
    if (e.kind == engine::PointerEvent::Kind::Press) kind = ReplayEvent::Kind::Press;
    if (e.kind == engine::PointerEvent::Kind::Release) kind = ReplayEvent::Kind::Release;
    _file.events.push_back({kind, frame, ToReferencePixels(e.position, screen), {}});
  }
}

void ReplayRecorder::AddLine(const std::string& text) { _file.lines.push_back({Frame(), text}); }

ReplayFile ReplayRecorder::Recorded() const {
  ReplayFile file = _file;
  // Playback runs for at most this many frames, so the count must not fall short of the frame of
  // the last line.
  file.frames = std::max<std::uint64_t>(Frame(), file.lines.empty() ? 0 : file.lines.back().frame);
  return file;
}

ReplayResult PlayReplay(engine::Engine& engine, const ReplayFile& replay,
                        const std::function<void(const std::string&)>& onLine) {
  ReplayResult result;
  ReplayPlayer player(engine, replay, result);
  // The helper object joins the scene tree that is hashed, so it is added only when the recorded
  // run had a bot or pressed buttons. An autoplay run gets it even if no button was pressed.
  const bool pressesButtons = replay.autoplay || std::any_of(replay.events.begin(), replay.events.end(),
                                                             [](const ReplayEvent& e) { return !IsPointer(e); });
  if (pressesButtons) engine.Scene().CreateObject("Replay").AddComponent<ReplayButtons>()->Player = &player;
  engine.SetInputSource(std::make_unique<ReplaySource>(player));
  engine.Input().SetObserver(&player);

  HeadlessRunOptions run;
  run.maxFrames = replay.frames;
  // Set far out of reach so that the recorded frame count is what limits the run.
  run.maxGameSeconds = 1e12;
  run.stopWhen = [&] { return result.differingLevel.has_value(); };
  result.summary = RunHeadless(engine, run, [&](const std::string& line) {
    const std::size_t index = result.lines.size();
    result.lines.push_back(line);
    if (onLine) onLine(line);
    // The index is taken before the line is appended, so it is the line's position in both lists.
    // With two lines recorded, a third one has index 2 and differs just for being there. Only the
    // first difference is kept, and it also stops the run.
    if (!result.differingLevel && (index >= replay.lines.size() || replay.lines[index].text != line))
      result.differingLevel = index;
  });
  // The player is a local of this function, so the engine must let go of the observer and the
  // source before it returns.
  engine.Input().SetObserver(nullptr);
  engine.SetInputSource(nullptr);
  // Catches a replay that ended early without a wrong line: with five lines recorded and three
  // replayed, the first missing one is index 3, reported as the 4th level.
  if (!result.differingLevel && result.lines.size() < replay.lines.size()) result.differingLevel = result.lines.size();
  result.matches = !result.differingLevel.has_value();
  return result;
}

// An empty answer means that program and content both agree; a different program is reported
// first, without looking at the content.
std::string ReplayMismatch(const ReplayFile& replay, const std::string& program, const std::string& contentHash,
                           const std::filesystem::path& contentFolder) {
  if (replay.program != program) return "recorded by cupmatch " + replay.program + ", and this is cupmatch " + program;
  if (replay.content != contentHash)
    return "recorded on other content (" + replay.content + ") than the content in " + contentFolder.string() + " (" +
           contentHash + ")";
  return "";
}

std::string DescribeReplayResult(const ReplayResult& result, const ReplayFile& replay) {
  std::string text;
  if (result.matches) {
    text = "replay matches the recording: " + std::to_string(replay.lines.size()) + " level" +
           (replay.lines.size() == 1 ? "" : "s");
    if (result.divergedBy) text += ", though the state differs by frame " + std::to_string(*result.divergedBy);
  } else {
    // Set whenever matches is false, as PlayReplay derives one from the other. The index may lie
    // past the end of either list, when one run had more levels, so each is checked before it is
    // read.
    const std::size_t level = *result.differingLevel;
    const std::string recorded = level < replay.lines.size() ? "'" + replay.lines[level].text + "'" : "no such level";
    const std::string replayed = level < result.lines.size() ? "'" + result.lines[level] + "'" : "none";
    text = "replay differs at the " + Ordinal(level + 1) + " level played: recorded " + recorded + ", replayed " +
           replayed;
    if (result.divergedBy) {
      text += "; the state first differs by frame " + std::to_string(*result.divergedBy);
      if (result.matchedAt) text += " (it matched at frame " + std::to_string(*result.matchedAt) + ")";
    }
  }
  if (!result.missedButtons.empty())
    text += "; " + std::to_string(result.missedButtons.size()) + " recorded button press" +
            (result.missedButtons.size() == 1 ? "" : "es") + " found no button, the first at " +
            result.missedButtons.front();
  return text;
}

std::string WriteReplay(const std::filesystem::path& file, const ReplayFile& replay) {
  // A bare file name has no parent path, so the current folder stands in for it.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  if (std::string problem = engine::EnsureFolder(folder); !problem.empty()) return problem;
  const std::string prefix = file.filename().string() + ".tmp.";
  // Clears temporaries left by earlier writes of this same file; the prefix contains the file
  // name, so those of other replays stay.
  engine::RemoveTemporaries(folder, prefix);
  return engine::WriteFileAtomically(file, EncodeReplay(replay), prefix, engine::FileCalls::System());
}

// Returns an empty path when there is no base folder, so callers must test for that; the note is
// passed on in either case.
std::filesystem::path KeptReplayFolder(std::string* note) {
  const engine::BaseFolder base = engine::XdgBaseFolder("XDG_STATE_HOME", ".local/state");
  if (note) *note = base.note;
  return base.path.empty() ? std::filesystem::path() : base.path / "cupmatch" / "replays";
}

std::filesystem::path NewKeptReplayFile(const std::filesystem::path& folder, std::uint64_t seed) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // The stamp takes 15 characters and a terminator. Its fixed width and order from year to second
  // make sorting by name follow time, which KeepNewestReplays depends on, and UTC keeps clock
  // changes for summer time out of it.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const std::string base = std::string(stamp) + "-seed" + std::to_string(seed);
  std::filesystem::path file = folder / (base + ".replay");
  std::error_code ec;
  // A second run with the same seed in the same second gets "-2", the next "-3". Nothing is
  // created here, so the name is only free at the time of the check. If the check itself fails,
  // exists returns false and the loop ends.
  for (int n = 2; std::filesystem::exists(file, ec); ++n) file = folder / (base + "-" + std::to_string(n) + ".replay");
  return file;
}

std::vector<std::string> KeepNewestReplays(const std::filesystem::path& folder, std::size_t keep) {
  std::vector<std::string> problems;
  std::vector<std::filesystem::path> replays;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec) && entry.path().extension() == ".replay") replays.push_back(entry.path());
  // A folder that cannot be opened gives no entries and leaves the error set, so it is returned as
  // the only problem and nothing is removed.
  if (ec) return {folder.string() + ": " + ec.message()};
  // The names start with the time the run began.
  std::sort(replays.begin(), replays.end());
  // Removes from the oldest end: with 12 files and 10 to keep, indices 0 and 1 go. Adding keep to
  // the index, not subtracting it from the unsigned size, avoids a wrap to a huge number when
  // there are fewer files than that. A failed removal is noted and the rest still go.
  for (std::size_t i = 0; i + keep < replays.size(); ++i) {
    std::filesystem::remove(replays[i], ec);
    if (ec) problems.push_back(replays[i].string() + ": " + ec.message());
  }
  return problems;
}
