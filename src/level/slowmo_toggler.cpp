/*
 * Sets the engine's time scale to one of two fixed values, so repeated calls do not compound.
 */
#include "level/slowmo_toggler.h"

#include "platform/core/game_time.h"

namespace {

constexpr float kSlowTimeScale = 0.25f;
constexpr float kNormalTimeScale = 1.0f;

}  // namespace

void SlowmoToggler::Slowmo(bool slowmo) { engine::Time::SetTimeScale(slowmo ? kSlowTimeScale : kNormalTimeScale); }
