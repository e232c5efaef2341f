/*
 * Sets up one engine and the global hooks around it for the length of a test. A derived fixture
 * can make objects in its own constructor, and time moves on as Frames steps the clock.
 */
#pragma once
// A fresh engine per test on a stepped 60 Hz clock, with the log captured and broken
// invariants thrown as exceptions.
#include <memory>

#include <gtest/gtest.h>

#include "platform/core/assert.h"
#include "platform/engine/engine.h"

class EngineFixture : public ::testing::Test {
 protected:
  // The hook and the log sink go in before the engine, so they cover its construction too.
  EngineFixture() {
    engine::SetAssertHook(&engine::ThrowingAssertHook);
    log = std::make_shared<engine::CaptureLogSink>();
    engine::Log::AddSink(log);
    engine::EngineSettings settings;
    settings.logToStderr = false;
    settings.randomSeed = 1234;
    world = std::make_unique<engine::Engine>(settings);
    clock = std::make_unique<engine::SteppedClock>(*world);
  }
  // The clock refers to the engine and goes first; the sink and hook stay until the engine is
  // gone.
  ~EngineFixture() override {
    clock.reset();
    world.reset();
    engine::Log::RemoveSink(log);
    engine::ResetAssertHook();
  }

  engine::Scene& scene() { return world->Scene(); }
  engine::GameObject& Make(const char* name, engine::Transform* parent = nullptr) {
    return scene().CreateObject(name, parent);
  }
  void Frames(int n) { clock->AdvanceFrames(n); }
  double Now() const { return world->Time().time; }
  std::uint64_t Frame() const { return world->Time().frameCount; }

  std::shared_ptr<engine::CaptureLogSink> log;
  std::unique_ptr<engine::Engine> world;
  std::unique_ptr<engine::SteppedClock> clock;
};
