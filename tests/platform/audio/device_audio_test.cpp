// A desktop without a sound card: the game goes silent and says why, and nothing fails. Each case
// runs in a fresh process, since OpenAL Soft picks its drivers once.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "assembly/game_assembly.h"
#include "platform/audio/audio.h"
#include "support/scoped_environment.h"

namespace {

TEST(DeviceAudio, WithoutASoundCardIsSilentAndSaysWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedEnvironment environment;
  environment.Set("ALSOFT_DRIVERS", "no-such-driver");
  EXPECT_EXIT(
      {
        std::string note;
        const std::unique_ptr<engine::Audio> audio = MakeDeviceAudio(note);
        const bool silent = dynamic_cast<engine::NullAudio*>(audio.get()) != nullptr;
        // The silent audio takes every call.
        audio->Load({});
        audio->Play("bat", 1.0f, 1.0f, engine::SoundGroup::Game);
        audio->StartMusic();
        std::fprintf(stderr, "%s\n", note.c_str());
        std::exit(silent ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "no audio device could be opened; the game plays without sound");
}

}  // namespace
