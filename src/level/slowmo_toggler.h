#pragma once
// Switches the whole game between normal speed and a quarter of it.
#include "platform/core/component.h"

class SlowmoToggler final : public engine::Component {
 public:
  void Slowmo(bool slowmo);
};
