// The game's events as sounds: which cue each event plays, and the mix a seeded run renders.
#include "flow/game_sounds.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assembly/game_assembly.h"
#include "content/content_loader.h"
#include "flow/base_scene_controller.h"
#include "flow/headless_game.h"
#include "flow/state_hash.h"
#include "level/ball_behaviour.h"
#include "level/ball_launcher_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/level_behaviour.h"
#include "platform/audio/audio_measure.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui_widgets.h"
#include "ui/toggle_element.h"
#include "ui/ui.h"
#include "progress/game_settings.h"
#include "platform/io/settings_file.h"
#include "support/shipped_game.h"

namespace {

struct Played {
  std::string name;
  float gain = 0.0f;
  float pitch = 0.0f;
  engine::SoundGroup group = engine::SoundGroup::Game;
};

// Keeps what the game asks of its audio.
struct CueRecord {
  std::vector<Played> played;
  int musicStarts = 0;
  // How many sounds had played when the music first started.
  std::size_t musicFrom = 0;
  std::vector<bool> paused;
  // Each switch's state as the audio was last told it, and how many times it was told.
  bool effects = true;
  bool music = true;
  int switchCalls = 0;

  int Count(std::string_view name) const {
    int n = 0;
    for (const Played& p : played) n += p.name == name ? 1 : 0;
    return n;
  }
};

class RecordingAudio final : public engine::Audio {
 public:
  explicit RecordingAudio(CueRecord& record) : _record(record) {}
  void Load(const engine::SoundBank&) override {}
  bool Play(std::string_view name, float gain, float pitch, engine::SoundGroup group) override {
    _record.played.push_back({std::string(name), gain, pitch, group});
    return true;
  }
  void StartMusic() override {
    if (_record.musicStarts++ == 0) _record.musicFrom = _record.played.size();
  }
  void StopMusic() override {}
  void SetEffectsEnabled(bool on) override {
    _record.effects = on;
    ++_record.switchCalls;
  }
  void SetMusicEnabled(bool on) override {
    _record.music = on;
    ++_record.switchCalls;
  }
  void SetPaused(bool paused) override {
    if (_record.paused.empty() || _record.paused.back() != paused) _record.paused.push_back(paused);
  }

 private:
  CueRecord& _record;
};

const content::ContentLoadResult& Shipped() {
  static const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  return loaded;
}

std::unique_ptr<engine::Engine> Game(std::uint64_t seed, std::unique_ptr<engine::Audio> audio,
                                     std::unique_ptr<engine::SettingsStore> settings = nullptr) {
  GameSetup setup;
  setup.seed = seed;
  setup.logToStderr = false;
  setup.audio = std::move(audio);
  setup.settings = std::move(settings);
  return MakeGame(Shipped(), std::move(setup));
}

HeadlessRunOptions Levels(int levels, bool taps = true) {
  HeadlessRunOptions options;
  options.levels = levels;
  options.autoplay = true;
  options.autoplayTaps = taps;
  return options;
}

TEST(GameSounds, EveryCueOfARunIsInTheShippedSounds) {
  ASSERT_TRUE(Shipped().Ok());
  const engine::SoundBank& bank = content::Sounds(*Shipped().content);
  for (const std::string_view name : GameSoundNames()) {
    bool found = false;
    for (const engine::NamedSound& sound : bank.sounds) found = found || sound.name == name;
    EXPECT_TRUE(found) << name;
  }
  EXPECT_FALSE(bank.music.tracks.empty());
}

TEST(GameSounds, ARunPlaysTheCuesOfWhatHappensInIt) {
  struct RunCase {
    const char* name;
    bool taps;
    std::vector<std::string_view> heard;
    std::vector<std::string_view> unheard;
  };
  const RunCase cases[] = {
      {"bot_taps_and_wins", true,
       {cue::kLaunch, cue::kSwing, cue::kBat, cue::kWin, cue::kCoin, cue::kCoinArrived, cue::kButton},
       {cue::kHit, cue::kLoss}},
      {"no_taps_loses", false, {cue::kLaunch, cue::kHit, cue::kLoss, cue::kButton}, {cue::kSwing, cue::kWin}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    CueRecord record;
    const std::unique_ptr<engine::Engine> game = Game(1, std::make_unique<RecordingAudio>(record));
    ASSERT_NE(game, nullptr);
    const HeadlessRunSummary summary = RunHeadless(*game, Levels(2, c.taps), nullptr);
    ASSERT_EQ(summary.levels.size(), 2u);
    for (const std::string_view name : c.heard) EXPECT_GT(record.Count(name), 0) << name;
    for (const std::string_view name : c.unheard) EXPECT_EQ(record.Count(name), 0) << name;
    EXPECT_EQ(record.Count(cue::kWin), summary.won);
    EXPECT_EQ(record.Count(cue::kLoss), summary.lost);
    // The music is under play from its first shot on.
    ASSERT_GE(record.musicStarts, 1);
    for (std::size_t i = 0; i < record.musicFrom; ++i) EXPECT_NE(record.played[i].name, cue::kLaunch);
    for (const Played& p : record.played) {
      const bool ui = p.name == cue::kButton || p.name == cue::kSwitch || p.name == cue::kCoin ||
                      p.name == cue::kCoinArrived;
      EXPECT_EQ(p.group == engine::SoundGroup::Interface, ui) << p.name;
    }
  }
}

// A replay recorded in a window (with sound) is played headless (without): both must be the
// same game, frame for frame.
TEST(GameSounds, AGameWithSoundHasTheSameStateAsOneWithout) {
  std::uint64_t heard = 0;
  {
    CueRecord record;
    const std::unique_ptr<engine::Engine> game = Game(3, std::make_unique<RecordingAudio>(record));
    ASSERT_NE(game, nullptr);
    engine::SteppedClock(*game).AdvanceFrames(400);
    ASSERT_GT(record.Count(cue::kLaunch), 0);
    heard = HashGameState(*game);
  }
  const std::unique_ptr<engine::Engine> silent = Game(3, nullptr);
  ASSERT_NE(silent, nullptr);
  engine::SteppedClock(*silent).AdvanceFrames(400);
  EXPECT_EQ(HashGameState(*silent), heard);
}

TEST(GameSounds, ABallInACupSoundsRightOnlyInTheColourTheCupWants) {
  CueRecord record;
  const std::unique_ptr<engine::Engine> game = Game(1, std::make_unique<RecordingAudio>(record));
  ASSERT_NE(game, nullptr);
  // What each drop should sound like, from the cup and the ball themselves; bound after the
  // game's sounds (which start on the first frame), so the played cue is last when this runs.
  engine::SteppedClock(*game).AdvanceFrames(1);
  std::vector<std::pair<std::string, std::string>> drops;  // expected, played
  std::vector<engine::ObjectId> bound;
  auto bind = [&] {
    for (CupBehaviour* cup : game->Scene().FindObjectsOfType<CupBehaviour>()) {
      if (std::find(bound.begin(), bound.end(), cup->Id()) != bound.end()) continue;
      bound.push_back(cup->Id());
      cup->BallDropped.Subscribe([&](CupBehaviour& into, BallBehaviour& ball) {
        const bool right = into.WantedColor() == BallColor::None || into.WantedColor() == ball.BallColor;
        drops.emplace_back(right ? cue::kCupRight : cue::kCupWrong, record.played.empty() ? "" : record.played.back().name);
      });
    }
  };
  bind();
  const engine::ScopedSubscription prepared = BaseSceneController::LevelPrepared.SubscribeScoped(bind);
  // A careless bot, so that balls land in cups that want other colours too.
  HeadlessRunOptions careless = Levels(6);
  careless.tapJitterMs = 250.0f;
  RunHeadless(*game, careless, nullptr);
  int right = 0;
  int wrong = 0;
  for (const auto& [expected, played] : drops) {
    EXPECT_EQ(played, expected);
    (expected == cue::kCupRight ? right : wrong) += 1;
  }
  EXPECT_GT(right, 0);
  EXPECT_GT(wrong, 0);
}

TEST(GameSounds, ThePopupsButtonsAndSwitchesSoundOnceEach) {
  CueRecord record;
  const std::unique_ptr<engine::Engine> game = Game(1, std::make_unique<RecordingAudio>(record));
  ASSERT_NE(game, nullptr);
  engine::SteppedClock clock(*game);
  clock.AdvanceFrames(30);
  // The settings popup opens after the sounds were bound: its widgets are bound as it shows.
  UI::Popup().ChangePopup(ContentTypes::SettingsPopup);
  clock.AdvanceFrames(2);
  const std::vector<ToggleElement*> toggles = game->Scene().FindObjectsOfType<ToggleElement>();
  ASSERT_FALSE(toggles.empty());
  engine::Button* toggleButton = toggles.front()->GetGameObject().GetComponent<engine::Button>();
  ASSERT_NE(toggleButton, nullptr);
  record.played.clear();
  ASSERT_TRUE(toggleButton->Click());
  EXPECT_EQ(record.Count(cue::kSwitch), 1);
  EXPECT_EQ(record.Count(cue::kButton), 0);
  // A plain button of the popup: the button's sound, once.
  for (engine::Button* button : game->Scene().FindObjectsOfType<engine::Button>()) {
    if (button->GetGameObject().GetComponent<ToggleElement>() != nullptr) continue;
    record.played.clear();
    ASSERT_TRUE(button->Click());
    EXPECT_EQ(record.Count(cue::kButton), 1) << button->GetGameObject().Name();
    break;
  }
}

TEST(GameSounds, GameSoundsPauseWhileTimeStandsStill) {
  CueRecord record;
  const std::unique_ptr<engine::Engine> game = Game(1, std::make_unique<RecordingAudio>(record));
  ASSERT_NE(game, nullptr);
  engine::SteppedClock clock(*game);
  clock.AdvanceFrames(10);
  game->SetTimeScale(0.0f);
  clock.AdvanceFrames(2);
  game->SetTimeScale(1.0f);
  clock.AdvanceFrames(2);
  EXPECT_EQ(record.paused, (std::vector<bool>{false, true, false}));
}

// The stored switches reach the audio at the start and as the player changes them; the level
// standing under the settings popup holds the game's sounds.
TEST(GameSounds, TheAudioFollowsTheStoredSwitchesAndThePopupsPause) {
  struct SwitchCase {
    const char* name;
    engine::SwitchSettings stored;
  };
  const SwitchCase cases[] = {
      {"all_on", {true, true, true}},
      {"effects_off", {true, false, true}},
      {"music_off", {true, true, false}},
      {"both_off", {false, false, false}},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    CueRecord record;
    const std::unique_ptr<engine::Engine> game =
        Game(1, std::make_unique<RecordingAudio>(record), std::make_unique<engine::MemorySettingsStore>(c.stored));
    ASSERT_NE(game, nullptr);
    engine::SteppedClock clock(*game);
    clock.AdvanceFrames(30);
    EXPECT_GT(record.switchCalls, 0);
    EXPECT_EQ(record.effects, c.stored.sfx);
    EXPECT_EQ(record.music, c.stored.music);
    GameSettings::SetEffects(!c.stored.sfx);
    GameSettings::SetMusic(!c.stored.music);
    EXPECT_EQ(record.effects, !c.stored.sfx);
    EXPECT_EQ(record.music, !c.stored.music);
  }
  CueRecord record;
  const std::unique_ptr<engine::Engine> game = Game(1, std::make_unique<RecordingAudio>(record));
  ASSERT_NE(game, nullptr);
  engine::SteppedClock clock(*game);
  clock.AdvanceFrames(30);
  UI::Popup().ChangePopup(ContentTypes::SettingsPopup);
  clock.AdvanceFrames(3);
  ASSERT_FALSE(record.paused.empty());
  EXPECT_TRUE(record.paused.back()) << "the game's sounds play on under the popup";
  UI::Popup().Close();
  clock.AdvanceFrames(3);
  EXPECT_FALSE(record.paused.back());
}

TEST(GameSounds, ABatContactIsLouderAndHigherTheHarderItIs) {
  CueRecord record;
  const std::unique_ptr<engine::Engine> game = Game(1, std::make_unique<RecordingAudio>(record));
  ASSERT_NE(game, nullptr);
  const float strengths[] = {0.0f, 0.2f, 1.0f, 2.0f, GameSounds::kFullStrength, 40.0f};
  for (const float strength : strengths) GameSounds::PlayBatContact(strength);
  // No contact, no sound.
  ASSERT_EQ(record.Count(cue::kBat), 5);
  for (std::size_t i = 1; i + 1 < record.played.size(); ++i) {
    EXPECT_LT(record.played[i - 1].gain, record.played[i].gain);
    EXPECT_LT(record.played[i - 1].pitch, record.played[i].pitch);
  }
  EXPECT_FLOAT_EQ(record.played[3].gain, 1.0f);
  // Past full strength nothing grows.
  EXPECT_FLOAT_EQ(record.played[4].gain, 1.0f);
  EXPECT_FLOAT_EQ(record.played[4].pitch, record.played[3].pitch);
}

// The mix of a seeded run, on OpenAL Soft's loopback device.
struct Rendered {
  std::shared_ptr<engine::AudioTape> tape = std::make_shared<engine::AudioTape>();
  std::uint64_t frames = 0;
  std::map<std::string, std::vector<std::uint64_t>> eventFrames;
};

Rendered Render(std::uint64_t seed, int levels, bool music, bool effects = true) {
  Rendered out;
  std::string problem;
  std::unique_ptr<engine::Audio> audio = MakeRecordingAudio(out.tape, problem);
  EXPECT_NE(audio, nullptr) << problem;
  if (audio == nullptr) return out;
  // The player's stored switches are what the game tells its audio.
  const std::unique_ptr<engine::Engine> game =
      Game(seed, std::move(audio), std::make_unique<engine::MemorySettingsStore>(engine::SwitchSettings{true, effects, music}));
  EXPECT_NE(game, nullptr);
  if (game == nullptr) return out;
  auto note = [&](const char* name) { out.eventFrames[name].push_back(game->Time().frameCount); };
  const engine::ScopedSubscription shot = BallLauncherBehaviour::BallShot.SubscribeScoped([&] { note("shot"); });
  const engine::ScopedSubscription result =
      LevelBehaviour::LevelCompleted.SubscribeScoped([&](bool won) { note(won ? "won" : "lost"); });
  RunHeadless(*game, Levels(levels), nullptr);
  out.frames = game->Time().frameCount;
  return out;
}

TEST(AudioOut, TheSameSeedRendersTheSameSamplesEveryFrameItsOwn) {
  const Rendered first = Render(5, 2, true);
  const Rendered second = Render(5, 2, true);
  ASSERT_FALSE(first.tape->samples.empty());
  EXPECT_EQ(first.tape->samples, second.tape->samples);
  // Each 60 Hz frame renders its samples: the whole run is its frames' seconds, to the sample.
  EXPECT_EQ(first.tape->samples.size(), static_cast<std::size_t>(std::llround(static_cast<double>(first.frames) * 44100.0 / 60.0)));
  EXPECT_GT(Rms(first.tape->samples, 0, first.tape->samples.size()), kHeard);
  EXPECT_LT(Peak(first.tape->samples), 32767.0 / 32768.0);
  const Rendered other = Render(6, 2, true);
  EXPECT_NE(first.tape->samples, other.tape->samples);
}

TEST(AudioOut, AnEventIsHeardFromItsOwnFrameOverTheSilenceBeforeIt) {
  // Without the music, what comes before a shot or a result is silence.
  const Rendered run = Render(1, 2, false);
  const std::size_t perFrame = 44100 / 60;
  for (const char* event : {"shot", "won"}) {
    SCOPED_TRACE(event);
    const auto it = run.eventFrames.find(event);
    ASSERT_NE(it, run.eventFrames.end());
    // Its first occurrence with a quiet stretch before it.
    bool measured = false;
    for (const std::uint64_t frame : it->second) {
      const std::size_t at = static_cast<std::size_t>(frame - 1) * perFrame;
      if (at < 6 * perFrame || Rms(run.tape->samples, at - 6 * perFrame, at) > kSilence) continue;
      EXPECT_GT(Rms(run.tape->samples, at, at + 6 * perFrame), kHeard);
      measured = true;
      break;
    }
    EXPECT_TRUE(measured) << "no " << event << " after a silence";
  }
}

}  // namespace

// The stored switches decide what the rendered mix holds: the 150 ms after each shot carries the
// shot only with effects on, and the stretches between shots (1.2-1.8 s after one, where no cue
// of this run plays) carry the music only with music on.
TEST(AudioOut, TheSwitchesDecideWhatTheMixHolds) {
  struct MixCase {
    const char* name;
    bool effects;
    bool music;
  };
  const MixCase cases[] = {
      {"effects_only", true, false},
      {"music_only", false, true},
      {"neither", false, false},
  };
  const std::size_t perFrame = 44100 / 60;
  const std::size_t after = 44100 * 150 / 1000;
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Rendered run = Render(1, 2, c.music, c.effects);
    const auto shots = run.eventFrames.find("shot");
    ASSERT_NE(shots, run.eventFrames.end());
    ASSERT_GE(shots->second.size(), 3u);
    int heardShots = 0;
    int measuredShots = 0;
    double quietestBetween = 1.0;
    double loudestBetween = 0.0;
    for (const std::uint64_t frame : shots->second) {
      const std::size_t at = static_cast<std::size_t>(frame - 1) * perFrame;
      if (at + 2 * 44100 > run.tape->samples.size()) break;
      ++measuredShots;
      heardShots += Rms(run.tape->samples, at, at + after) > kHeard ? 1 : 0;
      const double between = Rms(run.tape->samples, at + 44100 * 12 / 10, at + 44100 * 18 / 10);
      quietestBetween = std::min(quietestBetween, between);
      loudestBetween = std::max(loudestBetween, between);
    }
    ASSERT_GT(measuredShots, 0);
    if (c.effects) {
      EXPECT_EQ(heardShots, measuredShots) << "every shot is heard in the 150 ms after it";
    } else if (!c.music) {
      EXPECT_LT(Peak(run.tape->samples), kSilence) << "with everything off the mix is silence";
    }
    if (c.music) {
      EXPECT_GT(quietestBetween, kHeard) << "the music is under play between the shots";
    } else if (!c.effects) {
      EXPECT_LT(loudestBetween, kSilence);
    }
  }
}
