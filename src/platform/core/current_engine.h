#pragma once
// What the areas below the engine reach of the running one. The engine (platform/engine/) owns
// these and sits above every area: they are declared here and defined there. The Current ones
// assert, as Engine::Current() does, that an engine is running.
namespace engine {

class Engine;
class GameObject;
class RoutineScheduler;
class Scene;
class TweenManager;

bool HasCurrentEngine();
Scene& CurrentScene();
RoutineScheduler& CurrentRoutines();
TweenManager& CurrentTweens();
// The scene's word to its engine that one of its objects has gone inactive.
void NotifyObjectDeactivated(Engine& engine, GameObject& object);

}  // namespace engine
