#pragma once
// A built object tree as text: every object with its placement and active flag, every
// component with the values the content can set, references as paths inside the tree. Two
// trees that dump alike are built alike, whichever files described them.
#include <string>

#include "platform/core/game_object.h"

std::string DumpTree(const engine::GameObject& root);
