/*
 * Logs an Info line whenever the component exception is default-constructed.
 */
#include "util/scene_object_extensions.h"

#include "platform/core/log.h"

ComponentMissingException::ComponentMissingException() {
  engine::Log::Info("Component not found and couldn't be applied.");
}
