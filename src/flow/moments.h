#pragma once
// The key moments of play, as a player sees them: a ball leaves a launcher, a hand meets a ball,
// a ball drops into a cup that wants its colour or into one that wants another, a ball hits the
// character, the winning ball. A watcher in the scene notes each one at the frame it happens;
// the window's capture keeps a picture of the first of each kind, a few frames on, and lays them
// out as one contact sheet.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/render/picture.h"

namespace engine {
class Engine;
class SceneRenderer;
}  // namespace engine
class BallBehaviour;
class CupBehaviour;
class LevelBehaviour;

enum class MomentKind { Shot, Contact, Score, WrongColour, Hit, Win };
inline constexpr std::array<MomentKind, 6> kMomentKinds = {MomentKind::Shot,        MomentKind::Contact,
                                                           MomentKind::Score,       MomentKind::WrongColour,
                                                           MomentKind::Hit,         MomentKind::Win};

struct MomentLook {
  const char* name;    // the picture's file name, without ".png"
  const char* title;   // under it on the sheet
  const char* detail;  // and under that
  // Frames from the moment to its picture: long enough for the feedback to show.
  int delayFrames;
};
const MomentLook& LookOf(MomentKind kind);

struct Moment {
  MomentKind kind = MomentKind::Shot;
  std::uint64_t frame = 0;  // the engine's frame count when it was noted
};

class MomentWatcher final : public engine::Component {
 public:
  // A ball this close to a bat's drawn box (beyond touching) counts as met by the hand.
  static constexpr float kReach = 0.05f;

  // Every moment noted so far, in order.
  const std::vector<Moment>& Moments() const { return _moments; }
  std::optional<Moment> First(MomentKind kind) const;
  // Notes a moment at the current frame; the watcher's own events call it.
  void Note(MomentKind kind);

 protected:
  void OnCreate() override;
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  void Follow(LevelBehaviour& level);
  void WatchLaunchers();
  void WatchHands();
  void OnBallDropped(CupBehaviour& cup, BallBehaviour& ball);
  void OnPlayerDied();

  engine::Ref<LevelBehaviour> _level;
  // Per launcher of the level, how many balls it had in flight last frame.
  std::vector<std::size_t> _launched;
  // The balls of this level a hand has met already.
  std::vector<engine::Ref<BallBehaviour>> _met;
  std::vector<Moment> _moments;
};

// Adds a watcher to the game's scene.
MomentWatcher* AddMomentWatcher(engine::Engine& engine);

// Keeps, after each picture, the picture of each kind whose first moment is its delay behind,
// and writes it as `folder`/NAME.png; at the end, the sheet of all six. A kind whose picture is
// in the folder already keeps it, so that several runs can fill one sheet.
class MomentCapture {
 public:
  MomentCapture(MomentWatcher& watcher, engine::SceneRenderer& renderer, std::filesystem::path folder);
  std::filesystem::path PictureFile(MomentKind kind) const;

  // After each picture is drawn. Problems writing are kept for Finish.
  void AfterPicture();
  // Every kind has its picture.
  bool Done() const;
  // Writes `folder`/sheet.png: the six pictures in three columns, each with its caption, those
  // not seen left grey with a note. Prints a line per picture; false on any problem.
  bool Finish(const std::filesystem::path& font);

 private:
  engine::Ref<MomentWatcher> _watcher;
  engine::SceneRenderer& _renderer;
  std::filesystem::path _folder;
  std::array<std::optional<engine::Picture>, kMomentKinds.size()> _pictures;
  std::vector<std::string> _problems;
};
