/*
 * Counts a component as active only while its object is active and not torn down.
 */
#include "platform/core/component.h"

#include "platform/core/game_object.h"

namespace engine {

bool Component::IsActiveAndEnabled() const { return _gameObject->ActiveInHierarchy() && !_gameObject->IsTornDown(); }

}  // namespace engine
