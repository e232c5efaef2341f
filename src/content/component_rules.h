#pragma once
// Rules that look across components: what a component of one type needs of the objects around
// it, beyond what its own fields say. Run once every tree's fields are read.
#include <memory>
#include <vector>

#include "content/model.h"

namespace content {

void CheckComponentRules(const Library& library, const std::vector<std::shared_ptr<AuthoredTree>>& trees,
                         Diagnostics& diagnostics);

}  // namespace content
