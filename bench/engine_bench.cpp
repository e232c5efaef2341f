// Figures for the engine's hot paths. Run: build/bench/cupmatch_bench
#include <benchmark/benchmark.h>

#include "platform/engine/engine.h"
#include "platform/core/event.h"
#include "platform/core/tween.h"

namespace {

class Listener final : public engine::Component {
 public:
  void OnValue(int value) { total += value; }
  // Grows by one per raise in this benchmark, giving each handler call a result that is read after
  // the loop.
  long total = 0;
};

// A fixed seed keeps runs comparable, and logging is off so that writing to stderr does not enter
// the timings.
engine::EngineSettings QuietSettings() {
  engine::EngineSettings settings;
  settings.logToStderr = false;
  settings.randomSeed = 1;
  return settings;
}

// One raise of an event with ten component subscribers.
void BM_EventRaiseTenSubscribers(benchmark::State& state) {
  engine::Engine engine(QuietSettings());
  engine::Event<int> event;
  std::vector<Listener*> listeners;
  for (int i = 0; i < 10; ++i) {
    auto* l = engine::CreateObject("listener").AddComponent<Listener>();
    event.Subscribe<&Listener::OnValue>(l);
    listeners.push_back(l);
  }
  // Subscribing stays outside the timed loop; one iteration is ten OnValue calls, so a
  // subscriber's share is a tenth of the figure.
  for (auto _ : state) event.Raise(1);
  benchmark::DoNotOptimize(listeners[0]->total);
}
BENCHMARK(BM_EventRaiseTenSubscribers);

// One frame of the tweens phase with 1,000 running position tweens.
void BM_FrameWithThousandTweens(benchmark::State& state) {
  engine::Engine engine(QuietSettings());
  std::vector<engine::GameObject*> objects;
  for (int i = 0; i < 1000; ++i) {
    auto& object = engine::CreateObject("coin");
    // Looping without end keeps all 1,000 tweens running however many iterations are timed; a
    // single one-second pass would be over after about 60 frames, leaving later ones nothing to
    // move.
    engine::Tweens::Move(object.GetTransform(), glm::vec3(static_cast<float>(i), 1.0f, 0.0f), 1.0f)
        .SetLoops(-1, engine::LoopType::Yoyo);
    objects.push_back(&object);
  }
  // The step is fixed, so tween progress depends on the iteration count, not on the machine's
  // speed.
  for (auto _ : state) engine.RunFrame(1.0f / 60.0f);
  benchmark::DoNotOptimize(objects[0]->GetTransform().Position());
}
BENCHMARK(BM_FrameWithThousandTweens);

}  // namespace
