// Game code must not see Bullet: this file must not compile in the game target.
#include <btBulletDynamicsCommon.h>

int ProbeUsesBullet() { return static_cast<int>(sizeof(btVector3)); }
