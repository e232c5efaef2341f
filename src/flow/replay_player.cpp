/*
 * Plays a recorded run again on a live engine and tells where it parts from the recording.
 * PlayReplay hooks one ReplayPlayer in twice, as the input source (through ReplaySource) and as
 * the input observer, then lets RunHeadless drive the frames. Level lines come back through the
 * run's callback and state checks through FrameInput, both into one ReplayResult. The level lines
 * and the limit decide the verdict; the hashes only help to place where the state drifted.
 * ReplayMismatch is a separate question that PlayReplay does not ask itself.
 */
#include "flow/replay_player.h"

#include <cstdio>
#include <memory>

#include "flow/state_hash.h"

namespace {

// Feeds a replay's inputs back and checks its state hashes as the frames come.
class ReplayPlayer final : public engine::InputObserver {
 public:
  // The start frame is taken here, so the player must be made before the run's first frame, which
  // then counts as frame 1.
  ReplayPlayer(engine::Engine& engine, const ReplayFile& replay, ReplayResult& result)
      : _engine(engine), _replay(replay), _result(result), _startFrame(engine.Time().frameCount) {}

  std::uint64_t Frame() const { return _engine.Time().frameCount - _startFrame; }

  // The input phase, before the frame takes its events: this frame's screen and pointer events.
  void Poll(engine::InputState& state) {
    const std::uint64_t frame = Frame();
    // Events are in frame order, so one cursor is enough and the loop ends at the first event of a
    // later frame. An event whose frame has already gone by is dropped, not fed late.
    for (; _event < _replay.events.size() && _replay.events[_event].frame <= frame; ++_event) {
      const ReplayEvent& e = _replay.events[_event];
      if (e.frame < frame) continue;
      // Read again for each event, since a Screen event earlier in the same frame changes the size
      // the next point is scaled to.
      const glm::vec2 screen(_engine.Settings().screenWidth, _engine.Settings().screenHeight);
      using Kind = engine::PointerEvent::Kind;
      switch (e.kind) {
        case ReplayEvent::Kind::Screen: _engine.SetScreenSize(e.point.x, e.point.y); break;
        case ReplayEvent::Kind::Press: state.Queue({Kind::Press, FromReferencePixels(e.point, screen)}); break;
        case ReplayEvent::Kind::Release: state.Queue({Kind::Release, FromReferencePixels(e.point, screen)}); break;
        case ReplayEvent::Kind::Move: state.Queue({Kind::Move, FromReferencePixels(e.point, screen)}); break;
        case ReplayEvent::Kind::Cancel: state.Queue({Kind::Cancel, FromReferencePixels(e.point, screen)}); break;
      }
    }
  }

  void FrameInput(const std::vector<engine::PointerEvent>&) override {
    const std::uint64_t frame = Frame();
    for (; _check < _replay.checks.size() && _replay.checks[_check].frame <= frame; ++_check) {
      const ReplayCheck& check = _replay.checks[_check];
      // After the first divergence the remaining checks are passed over unhashed, so matchedAt
      // stays at the last match before it.
      if (check.frame < frame || _result.divergedBy) continue;
      if (HashGameState(_engine) == check.hash)
        _result.matchedAt = check.frame;
      else
        _result.divergedBy = check.frame;
    }
  }

 private:
  engine::Engine& _engine;
  const ReplayFile& _replay;
  ReplayResult& _result;
  std::uint64_t _startFrame;
  std::size_t _event = 0;
  std::size_t _check = 0;
};

// The engine owns its input source, while the player must stay with PlayReplay, being the observer
// too; so this only forwards to it.
class ReplaySource final : public engine::InputSource {
 public:
  explicit ReplaySource(ReplayPlayer& player) : _player(player) {}
  void Poll(engine::InputState& state) override { _player.Poll(state); }

 private:
  ReplayPlayer& _player;
};

// 11 to 13 take "th" in every hundred: 11th and 112th, but 21st and 102nd.
std::string Ordinal(std::size_t n) {
  const std::size_t tens = n % 100;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

ReplayResult PlayReplay(engine::Engine& engine, const ReplayFile& replay,
                        const std::function<void(const std::string&)>& onLine, const ReplayLimits& limits) {
  ReplayResult result;
  ReplayPlayer player(engine, replay, result);
  // The recorded run's bot was a root object, which the state hash counts: one stands in for it.
  if (replay.autoplay) engine.Scene().CreateObject("Replay");
  engine.SetInputSource(std::make_unique<ReplaySource>(player));
  engine.Input().SetObserver(&player);

  HeadlessRunOptions run;
  run.maxFrames = replay.frames;
  // The recording's end stops the replay; without a limit a run would stop after an hour.
  run.maxGameSeconds = limits.maxGameSeconds > 0.0 ? limits.maxGameSeconds : 1e12;
  // The line callback below sets differingLevel, which ends the run through this test.
  run.stopWhen = [&] { return result.differingLevel.has_value(); };
  // No frames stop a run of maxFrames 0: a replay of none plays none.
  if (replay.frames > 0) {
    result.summary = RunHeadless(engine, run, [&](const std::string& line) {
      // Taken before the line is added, so it is the line's own place: a fourth line against three
      // recorded has index 3 and counts as extra. Only texts are compared, not frames.
      const std::size_t index = result.lines.size();
      result.lines.push_back(line);
      if (onLine) onLine(line);
      if (!result.differingLevel && (index >= replay.lines.size() || replay.lines[index].text != line))
        result.differingLevel = index;
    });
  }
  const std::uint64_t played = player.Frame();
  // Both hooks lead to the local player, so they must be off before this returns.
  engine.Input().SetObserver(nullptr);
  engine.SetInputSource(nullptr);
  // A time limit met once the recorded frames are all played is no stop; the line count below then
  // decides.
  if (result.summary.timedOut && !result.differingLevel && played < replay.frames) {
    result.stoppedAt = played;
  } else if (!result.differingLevel && result.lines.size() < replay.lines.size()) {
    // With 2 lines played of 3 recorded, index 2 is the first one missing.
    result.differingLevel = result.lines.size();
  }
  // A state divergence alone does not fail the replay; DescribeReplayResult mentions it beside the
  // match.
  result.matches = !result.differingLevel && !result.stoppedAt;
  return result;
}

std::string ReplayMismatch(const ReplayFile& replay, const std::string& program, const std::string& contentHash,
                           const std::filesystem::path& contentFolder) {
  if (replay.program != program)
    return "recorded by cupmatch " + EscapeReplayText(replay.program) + ", and this is cupmatch " + program;
  if (replay.content != contentHash)
    return "recorded on other content (" + EscapeReplayText(replay.content) + ") than the content in " +
           contentFolder.string() + " (" + contentHash + ")";
  return "";
}

std::string DescribeReplayResult(const ReplayResult& result, const ReplayFile& replay, const ReplayLimits& limits) {
  std::string text;
  if (result.stoppedAt) {
    text = "replay stopped at its limit of " + Seconds(limits.maxGameSeconds) + " game seconds, at frame " +
           std::to_string(*result.stoppedAt) + " of " + std::to_string(replay.frames) + ", after " +
           std::to_string(result.lines.size()) + " of " + std::to_string(replay.lines.size()) + " levels";
  } else if (result.matches) {
    text = "replay matches the recording: " + std::to_string(replay.lines.size()) + " level" +
           (replay.lines.size() == 1 ? "" : "s");
    if (result.divergedBy) text += ", though the state differs by frame " + std::to_string(*result.divergedBy);
    return text;
  } else {
    // Needs a result from PlayReplay, where one that neither matches nor stopped has a differing
    // level.
    const std::size_t level = *result.differingLevel;
    // As the file writes them, so that a line break or a CR in a line shows as what it is.
    const std::string recorded =
        level < replay.lines.size() ? "'" + EscapeReplayText(replay.lines[level].text) + "'" : "no such level";
    const std::string replayed = level < result.lines.size() ? "'" + EscapeReplayText(result.lines[level]) + "'" : "none";
    text = "replay differs at the " + Ordinal(level + 1) + " level played: recorded " + recorded + ", replayed " +
           replayed;
  }
  if (result.divergedBy) {
    // "By", because states are compared only at the checks: a match at 30 and a difference at 60
    // place the change between them.
    text += "; the state first differs by frame " + std::to_string(*result.divergedBy);
    if (result.matchedAt) text += " (it matched at frame " + std::to_string(*result.matchedAt) + ")";
  }
  return text;
}
