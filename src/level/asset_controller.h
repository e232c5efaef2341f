#pragma once
// The cup materials: one per ball colour, and the look of an empty cup.
#include "level/catalogue_dictionaries.h"
#include "platform/render/rendering.h"
#include "util/singleton.h"

class AssetController final : public Singleton<AssetController> {
 public:
  ColorMaterialDictionary ColorMatPairs;
  engine::MaterialPtr DefaultCupMaterial;

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("ColorMatPairs", ColorMatPairs);
    visit("DefaultCupMaterial", DefaultCupMaterial);
  }
};
