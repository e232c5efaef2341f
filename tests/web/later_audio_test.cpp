// The browser's sound opened after the first frame: whatever the game told it before then reaches
// the device as it opens, and nothing plays or is made before.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../app/web_later_audio.h"

namespace {

// Every call the opened device gets, in order, as text.
class CallLog final : public engine::Audio {
 public:
  // The log belongs to the test and is held by reference, so it must outlive the device, and it
  // can still be read after the device has been handed over.
  explicit CallLog(std::vector<std::string>& calls) : _calls(calls) {}
  void Load(const engine::SoundBank& bank) override { _calls.push_back("load " + std::to_string(bank.sounds.size())); }
  bool Play(std::string_view name, float, float, engine::SoundGroup) override {
    _calls.push_back("play " + std::string(name));
    // True sets this device's answer apart from the false returned before opening.
    return true;
  }
  void StartMusic() override { _calls.push_back("music start"); }
  void StopMusic() override { _calls.push_back("music stop"); }
  void SetEffectsEnabled(bool on) override { _calls.push_back(std::string("effects ") + (on ? "on" : "off")); }
  void SetMusicEnabled(bool on) override { _calls.push_back(std::string("music ") + (on ? "on" : "off")); }
  void SetPaused(bool paused) override { _calls.push_back(paused ? "paused" : "unpaused"); }
  void Advance(double) override { _calls.push_back("advance"); }

 private:
  std::vector<std::string>& _calls;
};

// The log records only how many sounds a bank has, so banks in one case need different sizes to be
// told apart.
engine::SoundBank Bank(int sounds) {
  engine::SoundBank bank;
  for (int i = 0; i < sounds; ++i) bank.sounds.push_back({"s" + std::to_string(i), {}});
  return bank;
}

TEST(LaterAudioTest, WhatTheGameSetBeforeItOpensReachesTheDevice) {
  // The calls made before opening, and the exact log the device must hold once opened.
  struct Case {
    const char* name;
    std::function<void(engine::Audio&)> before;
    std::vector<std::string> atOpen;
  };
  const std::vector<Case> cases = {
      {"nothing set", [](engine::Audio&) {}, {}},
      {"the bank, loaded again: the last one",
       [](engine::Audio& a) {
         a.Load(Bank(2));
         a.Load(Bank(3));
       },
       {"load 3"}},
      {"switches, the last of each",
       [](engine::Audio& a) {
         // Only the final value of a switch is replayed, so off followed by on arrives as a single
         // "effects on".
         a.SetEffectsEnabled(false);
         a.SetMusicEnabled(false);
         a.SetEffectsEnabled(true);
         a.SetPaused(true);
       },
       {"effects on", "music off", "paused"}},
      {"music started under the switches",
       [](engine::Audio& a) {
         a.Load(Bank(1));
         // Music is started before it is switched off here, yet the replay sends the switch first,
         // so the device knows the setting by the time it is told to start.
         a.StartMusic();
         a.SetMusicEnabled(false);
       },
       {"load 1", "music off", "music start"}},
      {"music started, then stopped", [](engine::Audio& a) {
         a.StartMusic();
         // Stopping cancels the remembered start, so the device hears of neither.
         a.StopMusic();
       }, {}},
      {"sounds and frames before it opens are dropped",
       [](engine::Audio& a) {
         EXPECT_FALSE(a.Play("hit", 1.0f, 1.0f, engine::SoundGroup::Game));
         a.Advance(0.016);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> calls;
    int opened = 0;
    // Counts how often the device is made, which shows both that nothing creates it early and that
    // it is created once.
    LaterAudio audio([&] {
      ++opened;
      return std::make_unique<CallLog>(calls);
    });
    c.before(audio);
    EXPECT_EQ(opened, 0) << "the device was made before it was asked for";
    audio.Open();
    // A second opening must neither make another device nor replay the stored state again.
    audio.Open();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(calls, c.atOpen);
    // Open, it passes every call straight on.
    calls.clear();
    audio.SetPaused(false);
    EXPECT_TRUE(audio.Play("hit", 1.0f, 1.0f, engine::SoundGroup::Interface));
    audio.Advance(0.016);
    EXPECT_EQ(calls, (std::vector<std::string>{"unpaused", "play hit", "advance"}));
  }
}

// The factory returns null. Music is requested first so that there is state to replay with no
// device to receive it; opening still counts as done, and playing reports false.
TEST(LaterAudioTest, ADeviceThatCannotOpenLeavesTheGameSilent) {
  LaterAudio audio([] { return std::unique_ptr<engine::Audio>(); });
  audio.StartMusic();
  audio.Open();
  EXPECT_TRUE(audio.Opened());
  EXPECT_FALSE(audio.Play("hit", 1.0f, 1.0f, engine::SoundGroup::Game));
}

}  // namespace
