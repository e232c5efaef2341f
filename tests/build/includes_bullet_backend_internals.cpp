// The Bullet backend's internal header brings Bullet with it: this file must not compile in the
// game target either, and must fail on Bullet's header, not on a missing header of ours.
#include "platform/physics/bullet/bullet_world.h"

int ProbeUsesBackendInternals() { return static_cast<int>(sizeof(engine::bullet::Actor)); }
