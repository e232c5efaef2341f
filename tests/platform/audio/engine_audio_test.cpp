// The engine's audio: silent by default, and told every frame's real seconds, slow motion or not.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "support/engine_fixture.h"

namespace {

// Records the seconds passed to each Advance and ignores the other calls.
class FrameLog final : public engine::Audio {
 public:
  // The list belongs to the test, because SetAudio takes ownership of the log itself.
  explicit FrameLog(std::vector<double>& advanced) : _advanced(advanced) {}
  void Load(const engine::SoundBank&) override {}
  bool Play(std::string_view, float, float, engine::SoundGroup) override { return true; }
  void StartMusic() override {}
  void StopMusic() override {}
  void SetEffectsEnabled(bool) override {}
  void SetMusicEnabled(bool) override {}
  void SetPaused(bool) override {}
  void Advance(double seconds) override { _advanced.push_back(seconds); }

 private:
  std::vector<double>& _advanced;
};

using EngineAudio = EngineFixture;

TEST_F(EngineAudio, IsSilentUntilGivenOneAndAgainWhenGivenNone) {
  EXPECT_NE(dynamic_cast<engine::NullAudio*>(&world->Audio()), nullptr);
  std::vector<double> advanced;
  world->SetAudio(std::make_unique<FrameLog>(advanced));
  EXPECT_EQ(dynamic_cast<engine::NullAudio*>(&world->Audio()), nullptr);
  // Null brings back the silent audio, so Audio() still has an object to refer to.
  world->SetAudio(nullptr);
  EXPECT_NE(dynamic_cast<engine::NullAudio*>(&world->Audio()), nullptr);
}

TEST_F(EngineAudio, HearsEveryFramesRealSecondsUnderAnyTimeScale) {
  std::vector<double> advanced;
  world->SetAudio(std::make_unique<FrameLog>(advanced));
  Frames(2);
  world->SetTimeScale(0.25f);
  Frames(1);
  world->SetTimeScale(0.0f);
  Frames(1);
  // Two frames at normal speed, one at a quarter and one stopped: even a frozen game advances its
  // audio.
  ASSERT_EQ(advanced.size(), 4u);
  // Scaled time would have given a quarter of a frame for the third entry and zero for the fourth.
  for (const double seconds : advanced) EXPECT_FLOAT_EQ(static_cast<float>(seconds), engine::kFrameSeconds);
}

}  // namespace
