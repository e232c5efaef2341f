#pragma once
// The editor-authored maps of the catalogues: a ball template and a cup material per colour.
#include "level/level_data.h"
#include "platform/core/authored_dictionary.h"
#include "platform/core/object_template.h"
#include "platform/render/rendering.h"

class BallBehaviour;

class BallColorDictionary final : public engine::AuthoredDictionary<BallColor, engine::Template<BallBehaviour>> {
 public:
  using AuthoredDictionary::AuthoredDictionary;
};

class ColorMaterialDictionary final : public engine::AuthoredDictionary<BallColor, engine::MaterialPtr> {
 public:
  using AuthoredDictionary::AuthoredDictionary;
};
