/*
 * Notes key moments of play as they happen and turns the first of each kind into a picture on a
 * contact sheet. The watcher polls launchers and hands on each update and takes drops, deaths and
 * wins from events; both ways end in Note, which appends the kind and the current frame to one
 * list. The capture reads that list after each drawn picture, waits out the kind's delay and keeps
 * the renderer's pixels. Finish then lays out whatever was kept, so it belongs after the last
 * AfterPicture.
 */
#include "flow/moments.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "flow/contact_sheet.h"
#include "level/ball_behaviour.h"
#include "level/ball_launcher_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/hand_movement_behaviour.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/core/game_object.h"
#include "platform/core/game_time.h"
#include "platform/core/scene.h"
#include "platform/engine/engine.h"
#include "platform/render/draw_list.h"
#include "platform/render/scene_renderer.h"
#include "platform/rig/rig.h"
#include "platform/ui/ui_texture.h"

namespace {

// Both the table in LookOf and the capture's picture slots are indexed by this value, so a new
// kind needs its row in that table at the same position as its enumerator.
std::size_t IndexOf(MomentKind kind) { return static_cast<std::size_t>(kind); }

// Starts inside out, lo at 1e9 and hi at -1e9, so the first point merged sets both corners. A box
// that no point reached stays inside out and reads as empty.
struct Box {
  glm::vec3 lo{1e9f};
  glm::vec3 hi{-1e9f};
  bool Empty() const { return lo.x > hi.x; }
};

Box BoxOf(const std::vector<glm::vec3>& points) {
  Box box;
  for (const glm::vec3& p : points) {
    box.lo = glm::min(box.lo, p);
    box.hi = glm::max(box.hi, p);
  }
  return box;
}

// What a hand holds (its bat), as drawn now; the hand itself when it holds nothing.
Box HeldBox(const engine::IKChain* chain) {
  // The hand is the last joint of its chain. Without one the box comes back empty, and WatchHands
  // skips it.
  if (chain == nullptr || chain->Joints().empty() || chain->Joints().back().Get() == nullptr) return {};
  const engine::Transform* hand = chain->Joints().back().Get();
  std::vector<glm::vec3> corners;
  // Only the joint's children are gathered, so the hand's own drawing does not widen the bat's
  // box. With nothing drawn below it the box shrinks to one point, the hand's position.
  for (engine::Transform* child : hand->Children()) engine::AppendDrawnCorners(child->GetGameObject(), corners);
  if (corners.empty()) corners.push_back(hand->Position());
  return BoxOf(corners);
}

}  // namespace

const MomentLook& LookOf(MomentKind kind) {
  // The shot's ball clear of the barrel, the cup's mark up, the character falling, the confetti.
  static const std::array<MomentLook, kMomentKinds.size()> looks = {{
      {"shot", "shot", "a ball leaves a launcher", 8},
      {"contact", "contact", "a bat meets the ball", 5},
      {"score", "score", "into the cup that wants its colour", 12},
      {"wrong-colour", "wrong colour", "into a cup that wants another", 12},
      {"hit", "hit", "a ball reaches the character", 18},
      {"win", "win", "the cups meet the goal", 30},
  }};
  return looks[IndexOf(kind)];
}

std::optional<Moment> MomentWatcher::First(MomentKind kind) const {
  // Notes are appended as frames go by, so the first match is also the earliest.
  const auto found = std::find_if(_moments.begin(), _moments.end(), [&](const Moment& m) { return m.kind == kind; });
  if (found == _moments.end()) return std::nullopt;
  return *found;
}

void MomentWatcher::Note(MomentKind kind) { _moments.push_back({kind, engine::Time::FrameCount()}); }

// The event is reached through the class and not through one player, so Follow does not have to
// renew this subscription for each level.
void MomentWatcher::OnCreate() { PlayerBehaviour::PlayerDied.Subscribe<&MomentWatcher::OnPlayerDied>(this); }

void MomentWatcher::OnDestroy() { PlayerBehaviour::PlayerDied.Unsubscribe<&MomentWatcher::OnPlayerDied>(this); }

void MomentWatcher::OnUpdate() {
  LevelBehaviour* level = GetGameObject().Scene().FindObjectOfType<LevelBehaviour>();
  if (level == nullptr) return;
  if (level != _level.Get()) Follow(*level);
  WatchLaunchers();
  WatchHands();
}

// Moves the watch to another level: launch counts and met balls start over, while the noted
// moments stay, so the first of a kind may come from an earlier level.
void MomentWatcher::Follow(LevelBehaviour& level) {
  _level = &level;
  _launched.assign(level.BallLaunchers().size(), 0);
  _met.clear();
  if (const CupController* row = level.Cups())
    for (const auto& ref : row->Cups())
      if (CupBehaviour* cup = ref.Get()) cup->BallDropped.Subscribe<&MomentWatcher::OnBallDropped>(this);
  // The level celebrates at the ball that meets its goal.
  if (PlayerBehaviour* player = level.Player()) player->OnWin.AddListener([this] { Note(MomentKind::Win); }, this);
}

// A launch shows as a rise in a launcher's ball count since the last update: from 0 to 1 notes one
// Shot, and so does 1 to 3. A fall notes nothing but is stored, so that the next launch is a rise
// again.
void MomentWatcher::WatchLaunchers() {
  const auto& launchers = _level->BallLaunchers();
  // The second bound keeps the index inside the counts sized in Follow, should the launcher list
  // have grown since.
  for (std::size_t i = 0; i < launchers.size() && i < _launched.size(); ++i) {
    const BallLauncherBehaviour* launcher = launchers[i].Get();
    const std::size_t count = launcher != nullptr ? launcher->LaunchedBalls().size() : 0;
    if (count > _launched[i]) Note(MomentKind::Shot);
    _launched[i] = count;
  }
}

void MomentWatcher::WatchHands() {
  const PlayerBehaviour* player = _level->Player();
  const HandMovementBehaviour* hands = player != nullptr ? player->Hands() : nullptr;
  if (hands == nullptr) return;
  const Box bats[] = {HeldBox(hands->RightHand()), HeldBox(hands->LeftHand())};
  for (const auto& launcher : _level->BallLaunchers()) {
    if (launcher.Get() == nullptr) continue;
    for (const auto& ref : launcher->LaunchedBalls()) {
      BallBehaviour* ball = ref.Get();
      if (ball == nullptr || !ball->GetGameObject().ActiveInHierarchy()) continue;
      // A ball already met is passed over, so one that rests on a bat notes a single Contact and
      // not one per frame.
      if (std::any_of(_met.begin(), _met.end(), [&](const auto& m) { return m.Get() == ball; })) continue;
      std::vector<glm::vec3> corners;
      engine::AppendDrawnCorners(ball->GetGameObject(), corners);
      if (corners.empty()) continue;
      const Box drawn = BoxOf(corners);
      for (const Box& bat : bats) {
        if (bat.Empty()) continue;
        // On each axis this is the distance between the two boxes, or 0 where they overlap. A bat
        // from 0 to 1 and a ball from 1.03 to 1.2 on x, overlapping on y and z, are 0.03 apart and
        // within kReach. Gaps of 0.04 on two axes make about 0.057, which is too far.
        const glm::vec3 gap = glm::max(glm::max(bat.lo - drawn.hi, drawn.lo - bat.hi), glm::vec3(0.0f));
        if (glm::length(gap) <= kReach) {
          _met.emplace_back(ball);
          Note(MomentKind::Contact);
          // One bat is enough: going on to the other hand could note the same ball twice.
          break;
        }
      }
    }
  }
}

void MomentWatcher::OnBallDropped(CupBehaviour& cup, BallBehaviour& ball) {
  // A cup that wants nothing is no goal of the level: neither right nor wrong.
  if (cup.WantedColor() == BallColor::None) return;
  Note(ball.BallColor == cup.WantedColor() ? MomentKind::Score : MomentKind::WrongColour);
}

void MomentWatcher::OnPlayerDied() { Note(MomentKind::Hit); }

MomentWatcher* AddMomentWatcher(engine::Engine& engine) {
  return engine.Scene().CreateObject("Moments").AddComponent<MomentWatcher>();
}

MomentCapture::MomentCapture(MomentWatcher& watcher, engine::SceneRenderer& renderer, std::filesystem::path folder)
    : _watcher(&watcher), _renderer(renderer), _folder(std::move(folder)) {
  // What an earlier run left in the folder stays: runs that each make some moments happen add up
  // to one sheet.
  for (const MomentKind kind : kMomentKinds) {
    const std::filesystem::path file = PictureFile(kind);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    std::string error;
    const std::shared_ptr<const engine::UiTexture> read = engine::LoadUiTexture(file, error);
    if (read == nullptr) {
      // The slot stays empty after a failed read, so this run may still take the picture, but the
      // stored problem makes Finish return false.
      _problems.push_back(error);
      continue;
    }
    engine::Picture& kept = _pictures[IndexOf(kind)].emplace();
    kept.width = read->width;
    kept.height = read->height;
    kept.rgba.resize(read->pixels.size());
    // Four bytes to a pixel. The rows are copied in reverse order, since the loaded texture and a
    // Picture run opposite ways vertically: with a height of 3, rows 0, 1, 2 go to 2, 1, 0.
    const std::size_t row = static_cast<std::size_t>(read->width) * 4;
    for (int y = 0; y < read->height; ++y)
      std::copy_n(read->pixels.data() + static_cast<std::size_t>(y) * row, row,
                  kept.rgba.data() + static_cast<std::size_t>(read->height - 1 - y) * row);
  }
}

std::filesystem::path MomentCapture::PictureFile(MomentKind kind) const {
  return _folder / (std::string(LookOf(kind).name) + ".png");
}

void MomentCapture::AfterPicture() {
  const MomentWatcher* watcher = _watcher.Get();
  if (watcher == nullptr) return;
  const std::uint64_t now = engine::Time::FrameCount();
  for (const MomentKind kind : kMomentKinds) {
    std::optional<engine::Picture>& kept = _pictures[IndexOf(kind)];
    if (kept) continue;
    const std::optional<Moment> first = watcher->First(kind);
    // A shot noted at frame 100 with a delay of 8 is pictured at frame 108, or at the first call
    // after it.
    if (!first || now < first->frame + static_cast<std::uint64_t>(LookOf(kind).delayFrames)) continue;
    // The slot is filled before the file is written, so a failed write is not tried again each
    // frame and the sheet still gets the picture.
    kept = _renderer.ReadPixels();
    std::string error;
    if (!engine::WritePng(*kept, PictureFile(kind), error))
      _problems.push_back(error);
  }
}

bool MomentCapture::Done() const {
  return std::all_of(_pictures.begin(), _pictures.end(), [](const auto& p) { return p.has_value(); });
}

bool MomentCapture::Finish(const std::filesystem::path& font) {
  std::vector<SheetCell> cells;
  for (const MomentKind kind : kMomentKinds) {
    const std::optional<engine::Picture>& kept = _pictures[IndexOf(kind)];
    const MomentLook& look = LookOf(kind);
    if (kept)
      std::printf("moment %s: %s\n", look.name, PictureFile(kind).c_str());
    else
      std::printf("moment %s: did not happen\n", look.name);
    // The cell points into _pictures, which must stay unchanged until ComposeSheet returns.
    cells.push_back({kept ? &*kept : nullptr, look.title, kept ? look.detail : "did not happen in this run"});
  }
  std::ifstream in(font, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  const engine::Picture sheet = ComposeSheet(cells, bytes, SheetLayout{}, error);
  if (sheet.Empty())
    _problems.push_back("the contact sheet was not made: " + error + " (" + font.string() + ")");
  else if (!engine::WritePng(sheet, _folder / "sheet.png", error))
    _problems.push_back(error);
  else
    std::printf("contact sheet: %s\n", (_folder / "sheet.png").c_str());
  for (const std::string& problem : _problems) std::fprintf(stderr, "cupmatch: %s\n", problem.c_str());
  // Problems from the constructor and AfterPicture count here too. A kind that did not happen is
  // no problem.
  return _problems.empty();
}
