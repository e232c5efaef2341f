// sounds.json: each broken recipe is one line naming the file and the entry; a good one loads
// into the bank the audio renders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/content_loader.h"
#include "content/content_test_support.h"
#include "flow/game_sounds.h"
#include "support/shipped_game.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The sample content with the shipped sounds.
class SoundsFolder : public ContentFolder {
 public:
  // The base is built first, as a copy of the sample. The inner folder is a temporary copy of the
  // shipped content that lives only until this statement ends, long enough to read its
  // sounds.json.
  SoundsFolder() { Write("sounds.json", ContentFolder(ShippedContent()).Read("sounds.json")); }
};

// Covers the good path, with and without a sounds file in the folder.
TEST(ContentSounds, TheShippedSoundsLoadIntoTheBank) {
  const SoundsFolder folder;
  const content::ContentLoadResult loaded = content::LoadContent(folder.Path());
  // Stops the test on failure, since the next line dereferences the loaded content.
  ASSERT_THAT(loaded.problems, IsEmpty());
  const engine::SoundBank& bank = content::Sounds(*loaded.content);
  // Compares counts only; that the names agree as well is the business of the "trumpet" and
  // "cup_wrong" cases below, one for an extra sound and one for a missing cue.
  EXPECT_EQ(bank.sounds.size(), GameSoundNames().size());
  EXPECT_FALSE(bank.music.tracks.empty());
  // A content folder without the file plays in silence.
  EXPECT_TRUE(content::Sounds(*content::LoadContent(SampleContent()).content).sounds.empty());
}

// Starts from content that loads and makes one change per case, so the single expected line can be
// traced to that change.
TEST(ContentSounds, EachBrokenEntryIsOneLineNamingIt) {
  // The trumpet case copies a valid recipe, which leaves the unknown name as its one fault. The
  // loop case writes 16 against a loop of 16 beats, so it tests the boundary itself: the end of
  // the loop already counts as outside.
  const struct {
    const char* name;
    // Takes the parsed document by reference and changes it in place.
    std::function<void(ContentJson&)> edit;
    std::string expected;
  } cases[] = {
      {"unknown wave", [](ContentJson& d) { d["sounds"]["swing"]["layers"][0]["wave"] = "buzz"; },
       "sounds.json: /sounds/swing/layers/0/wave: \"buzz\" is not a wave (sine, square, triangle, saw, noise)"},
      {"no wave", [](ContentJson& d) { d["sounds"]["bat"]["layers"][1].erase("wave"); },
       "sounds.json: /sounds/bat/layers/1/wave: is missing"},
      {"inaudible frequency", [](ContentJson& d) { d["sounds"]["coin"]["layers"][0]["frequency"] = 5; },
       "sounds.json: /sounds/coin/layers/0/frequency: 5 is out of range: must be from 20 to 20000"},
      {"sustain above one", [](ContentJson& d) { d["sounds"]["win"]["layers"][0]["sustain"] = 2; },
       "sounds.json: /sounds/win/layers/0/sustain: 2 is out of range: must be from 0 to 1"},
      {"unknown layer key", [](ContentJson& d) { d["sounds"]["hit"]["layers"][0]["volume"] = 1; },
       "sounds.json: /sounds/hit/layers/0/volume: a layer has no key \"volume\""},
      {"no layers", [](ContentJson& d) { d["sounds"]["button"]["layers"] = ContentJson::array(); },
       "sounds.json: /sounds/button/layers: is empty: a sound needs a layer"},
      {"a sound the game never plays", [](ContentJson& d) { d["sounds"]["trumpet"] = d["sounds"]["swing"]; },
       "sounds.json: /sounds/trumpet: the game plays no sound \"trumpet\""},
      {"a cue missing", [](ContentJson& d) { d["sounds"].erase("cup_wrong"); },
       "sounds.json: /sounds: has no \"cup_wrong\": the game plays it"},
      {"not a note", [](ContentJson& d) { d["music"]["tracks"][0]["notes"][1][0] = "X9"; },
       "sounds.json: /music/tracks/0/notes/1/0: \"X9\" is not a note (C4, F#3, Bb2)"},
      {"a note past the loop", [](ContentJson& d) { d["music"]["tracks"][1]["notes"][0][1] = 16; },
       "sounds.json: /music/tracks/1/notes/0/1: must lie within the loop's 16 beats"},
      {"a voice with a frequency", [](ContentJson& d) { d["music"]["tracks"][0]["voice"]["frequency"] = 440; },
       "sounds.json: /music/tracks/0/voice/frequency: a track's voice has no key \"frequency\""},
      {"tempo out of range", [](ContentJson& d) { d["music"]["tempo"] = 0; },
       "sounds.json: /music/tempo: 0 is out of range: must be from 30 to 300"},
  };
  for (const auto& c : cases) {
    // Adds the case's name to any failure below, which the shared loop body could not otherwise
    // tell apart.
    SCOPED_TRACE(c.name);
    // A new folder for each round keeps one case's damage out of the next.
    const SoundsFolder folder;
    folder.Edit("sounds.json", c.edit);
    const content::ContentLoadResult loaded = content::LoadContent(folder.Path());
    // Demands exactly one problem with exactly this text; a second line caused by the same fault
    // would fail the case too.
    EXPECT_THAT(loaded.problems, ElementsAre(c.expected));
    // One problem is enough to withhold the content altogether: the loader hands back no partly
    // loaded result.
    EXPECT_EQ(loaded.content, nullptr);
  }
}

}  // namespace
