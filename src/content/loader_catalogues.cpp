// materials.json, balls.json and boards.json: the materials, and the ball and board templates
// that the loader makes from their short forms.
#include "content/component_types.h"
#include "content/field_readers.h"
#include "content/json_values.h"
#include "content/loader.h"
#include "level/ball_behaviour.h"
#include "level/ball_board_behaviour.h"
#include "platform/core/authoring.h"
#include "platform/physics/physics.h"
#include "platform/render/rendering.h"

namespace content {

namespace {

// The type is looked up by its registered name, while file and path are those of the short-form
// entry, so a generated component points back to what was written there. The caller adds the plans
// that set its fields.
AuthoredComponent Generated(const char* type, const char* file, const std::string& path) {
  AuthoredComponent authored;
  authored.type = FindComponentType(type);
  authored.file = file;
  authored.path = path;
  return authored;
}

// A trail behind the flying ball, in its colour: {"lifetime", "width"}, both > 0; nothing when
// the entry has none or it is wrong (reported).
std::optional<std::pair<float, float>> ReadTrail(const Json& b, const std::string& at, const Reporter& r) {
  const auto t = b.find("trail");
  if (t == b.end()) return std::nullopt;
  const std::string trailAt = Child(at, "trail");
  if (!t->is_object()) {
    r.TypeError(trailAt, *t, "a trail {\"lifetime\", \"width\"}");
    return std::nullopt;
  }
  ReportUnknownKeys(*t, trailAt, {"lifetime", "width"}, r, "a trail");
  // These stand for a key that is left out, so an empty trail object gives a trail of 0.25 and
  // 0.2.
  float lifetime = 0.25f, width = 0.2f;
  bool good = true;
  if (ReadOptional(*t, "lifetime", r, trailAt, lifetime))
    good = Range::Above(0.0f).Check(lifetime, r, Child(trailAt, "lifetime")) && good;
  // Check stands before good in the condition, so a bad lifetime does not keep the width from
  // being checked too.
  if (ReadOptional(*t, "width", r, trailAt, width)) good = Range::Above(0.0f).Check(width, r, Child(trailAt, "width")) && good;
  if (!good) return std::nullopt;
  return std::pair{lifetime, width};
}

}  // namespace

// Fills _lib.materials first, because the colour pairs and the cup fallback below are resolved by
// name against it. ReadBalls and ReadBoards in turn need what is stored here, so this has to run
// before them.
void Loader::ReadMaterials(const Json& doc) {
  const Reporter r = R("materials.json");
  ReportUnknownKeys(doc, "", {"materials", "colorMaterials", "defaultCupMaterial"}, r, "materials.json");
  if (const Json* list = RequiredList(doc, "materials", r, "", "a list of materials {\"name\", \"color\"}")) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Json& m = (*list)[i];
      const std::string at = Child("/materials", i);
      if (!m.is_object()) {
        r.TypeError(at, m, "a material {\"name\", \"color\"}");
        continue;
      }
      ReportUnknownKeys(m, at, {"name", "color"}, r, "a material");
      std::string name;
      glm::vec4 color(1.0f);
      // A bad colour is reported and the material kept, so that its users do not report it again.
      ReadRequired(m, "color", r, at, color);
      // Tested only after the colour was read, so an entry with both values wrong has both
      // reported. Without a name there is no key to store the material under.
      if (!ReadRequired(m, "name", r, at, name)) continue;
      // The first material of a name wins; a later one is reported and dropped instead of
      // replacing what was stored.
      if (_lib.materials.count(name) != 0) {
        r.Error(Child(at, "name"), "material name \"" + name + "\" is used twice");
        continue;
      }
      _lib.materials[name] = engine::MakeMaterial(name, color);
    }
  }
  FieldContext ctx(r, _lib, nullptr, nullptr, "");
  if (const Json* pairs = RequiredEntries(doc, "colorMaterials", r, "", "an object from ball colour to material name")) {
    for (const auto& [key, value] : pairs->items()) {
      const std::string at = Child("/colorMaterials", key);
      BallColor color = BallColor::None;
      // The key is wrapped as a JSON string so that it goes through the same enum reader as a
      // colour given as a value.
      if (!ReadValue(Json(key), r, at, color)) continue;
      if (color == BallColor::None) {
        r.Error(at, "None is not a ball colour");
        continue;
      }
      // A pair whose material does not resolve adds nothing, so ColorMaterial returns null for
      // that colour.
      if (auto material = ctx.ResolveMaterial(value, at)) _content.colorMaterials.emplace_back(color, *material);
    }
  }
  if (const auto fallback = doc.find("defaultCupMaterial"); fallback == doc.end()) {
    r.Error("/defaultCupMaterial", "is missing: empty cups show it");
  } else if (auto material = ctx.ResolveMaterial(*fallback, "/defaultCupMaterial")) {
    _content.defaultCupMaterial = *material;
  }
}

// Searches the pairs in authored order and returns null for a colour without one. ReadBalls relies
// on that null both to report the colour and to leave the renderer's materials alone.
engine::MaterialPtr Loader::ColorMaterial(BallColor color) const {
  for (const auto& [c, m] : _content.colorMaterials)
    if (c == color) return m;
  return nullptr;
}

// Turns each entry into a tree of one node that carries the ball's components, registers it as a
// template and, if its colour is valid and still free, adds it to _content.balls.
void Loader::ReadBalls(const Json& doc) {
  const Reporter r = R("balls.json");
  ReportUnknownKeys(doc, "", {"balls"}, r, "balls.json");
  const Json* list = RequiredList(doc, "balls", r, "", "a list of balls");
  if (list == nullptr) return;
  // Set even for an empty list, but not when there is no list: CheckRecordColors would otherwise
  // report each colour used in the level records on top of the one real problem.
  _ballsAuthored = true;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& b = (*list)[i];
    const std::string at = Child("/balls", i);
    if (!b.is_object()) {
      r.TypeError(at, b, "a ball {\"name\", \"color\", \"radius\", ...}");
      continue;
    }
    ReportUnknownKeys(b, at,
                      {"name", "color", "radius", "mass", "bounce", "friction", "linearDamping", "angularDamping",
                       "rollingFriction", "spinningFriction", "material", "trail"},
                      r, "a ball");
    std::string name;
    BallColor color = BallColor::None;
    float radius = 0.25f, mass = 1.0f, bounce = 0.0f, friction = 0.6f;
    // Bad values are reported and the ball kept, so that what refers to it still resolves.
    const bool named = ReadRequired(b, "name", r, at, name);
    const bool colorRead = ReadRequired(b, "color", r, at, color);
    if (ReadRequired(b, "radius", r, at, radius)) Range::Above(0.0f).Check(radius, r, Child(at, "radius"));
    if (ReadOptional(b, "mass", r, at, mass)) Range::Above(0.0f).Check(mass, r, Child(at, "mass"));
    if (ReadOptional(b, "bounce", r, at, bounce)) Range::Between(0.0f, 1.0f).Check(bounce, r, Child(at, "bounce"));
    if (ReadOptional(b, "friction", r, at, friction)) Range::AtLeast(0.0f).Check(friction, r, Child(at, "friction"));
    // Left out, they keep the body's own defaults.
    std::optional<float> linearDamping, angularDamping, rollingFriction, spinningFriction;
    // Unlike the values above, these are stored only when in range: a linearDamping of -0.1 is
    // reported and its optional stays empty, so the plan below does not set it.
    for (auto [key, value] : {std::pair{"linearDamping", &linearDamping}, std::pair{"angularDamping", &angularDamping},
                              std::pair{"rollingFriction", &rollingFriction}, std::pair{"spinningFriction", &spinningFriction}}) {
      float read = 0.0f;
      if (ReadOptional(b, key, r, at, read) && Range::AtLeast(0.0f).Check(read, r, Child(at, key))) *value = read;
    }
    const std::optional<std::pair<float, float>> trail = ReadTrail(b, at, r);
    engine::MaterialPtr material;
    // An authored material takes the place of the colour's own. If it does not resolve, the
    // pointer stays null and there is no fallback to the colour, since the bad name is already
    // reported.
    if (const auto m = b.find("material"); m != b.end()) {
      FieldContext ctx(r, _lib, nullptr, nullptr, "");
      if (auto found = ctx.ResolveMaterial(*m, Child(at, "material"))) material = *found;
    } else {
      material = ColorMaterial(color);
    }
    if (!named || !colorRead) continue;
    // Tells the template apart from its place in the colour catalogue. A ball with colour None or
    // with a colour already taken still becomes a template that can be named, but is not added to
    // _content.balls.
    bool inCatalogue = true;
    if (color == BallColor::None) {
      r.Error(Child(at, "color"), "None is not a ball colour");
      inCatalogue = false;
    } else if (ColorMaterial(color) == nullptr && !_lib.unread.materials) {
      // Held back when materials.json could not be read, because then each ball would be reported
      // for that one cause.
      r.Error(Child(at, "color"), ToString(color) + " has no material in materials.json \"colorMaterials\": a cup "
                                  "that catches this ball could not show it");
    }
    // Keeps one ball per colour. With two entries of the same colour, the first stays in the
    // catalogue and the second is reported, though both templates exist.
    for (const auto& [c, t] : _content.balls)
      if (inCatalogue && c == color) {
        r.Error(Child(at, "color"), ToString(color) + " already has a ball template (\"" + t->Name() + "\")");
        inCatalogue = false;
      }
    // The name is claimed last, so an entry given up earlier does not occupy it. A refused claim
    // drops the ball entirely.
    if (!ClaimTemplateName(name, "balls.json", r, Child(at, "name"))) continue;

    auto tree = NewTree("balls.json", false);
    tree->name = name;
    AuthoredNode root;
    root.name = name;
    root.path = at;
    const int id = tree->id;
    AuthoredComponent ball = Generated("BallBehaviour", "balls.json", at);
    // References are addressed as tree, node and component: {id, 0, 1} is the second component of
    // the root, the body, and {id, 0, 2} the third, the collider. The plan captures the id and not
    // the tree, which would otherwise hold a pointer to itself.
    ball.plans.push_back([id, color](engine::Component& c, const BuildContext& build) {
      auto& behaviour = static_cast<BallBehaviour&>(c);
      behaviour.BallColor = color;
      engine::SetField(behaviour, "_rigidbody", engine::Ref<engine::RigidBody>(build.Get<engine::RigidBody>({id, 0, 1})));
      engine::SetField(behaviour, "_collider", engine::Ref<engine::Collider>(build.Get<engine::Collider>({id, 0, 2})));
    });
    AuthoredComponent body = Generated("RigidBody", "balls.json", at);
    // Captures by value, because the plan is stored in the tree and outlives this turn of the
    // loop.
    body.plans.push_back([=](engine::Component& c, const BuildContext&) {
      auto& rb = static_cast<engine::RigidBody&>(c);
      rb.SetMass(mass);
      rb.SetBounciness(bounce);
      rb.SetFriction(friction);
      if (linearDamping) rb.SetLinearDamping(*linearDamping);
      if (angularDamping) rb.SetAngularDamping(*angularDamping);
      if (rollingFriction) rb.SetRollingFriction(*rollingFriction);
      if (spinningFriction) rb.SetSpinningFriction(*spinningFriction);
    });
    AuthoredComponent collider = Generated("Collider", "balls.json", at);
    collider.plans.push_back([radius](engine::Component& c, const BuildContext&) {
      static_cast<engine::Collider&>(c).SetShape(engine::SphereShape{radius, glm::vec3(0.0f)});
    });
    AuthoredComponent renderer = Generated("Renderer", "balls.json", at);
    renderer.plans.push_back([material](engine::Component& c, const BuildContext&) {
      if (material) static_cast<engine::Renderer&>(c).SetMaterials({material});
    });
    // This order fixes the component indices 0 to 3 that the ball's plan uses for its body and
    // collider. Moving or inserting an entry here means changing those numbers as well.
    for (auto* authored : {&ball, &body, &collider, &renderer}) root.components.push_back(std::move(*authored));
    // The optional trail goes last, at index 4, so its presence does not shift the other
    // components.
    if (trail) {
      AuthoredComponent drawn = Generated("TrailRenderer", "balls.json", at);
      drawn.plans.push_back([trail](engine::Component& c, const BuildContext&) {
        auto& t = static_cast<engine::TrailRenderer&>(c);
        t.SetLifetime(trail->first);
        t.SetWidth(trail->second);
      });
      root.components.push_back(std::move(drawn));
    }
    tree->nodes.push_back(std::move(root));
    AddTemplate(tree);
    // The lookup with at() throws for an unknown name, so it has to follow AddTemplate.
    if (inCatalogue) _content.balls.emplace_back(color, _lib.templates.at(name));
  }
}

// Builds one template per BallCountType key: a root with the board's behaviour and one child node
// per slot. It also records the slot counts that CheckPair later compares level records with.
void Loader::ReadBoards(const Json& doc) {
  const Reporter r = R("boards.json");
  ReportUnknownKeys(doc, "", {"boards"}, r, "boards.json");
  const Json* boards = RequiredEntries(doc, "boards", r, "", "an object from BallCountType to board");
  if (boards == nullptr) return;
  for (const auto& [key, b] : boards->items()) {
    const std::string at = Child("/boards", key);
    BallCountType type = BallCountType::Single;
    if (!ReadValue(Json(key), r, at, type)) continue;
    // The enum's numeric value is the number of balls, which the slot count is measured against
    // below.
    const int balls = static_cast<int>(type);
    if (!b.is_object()) {
      r.TypeError(at, b, "a board {\"name\", \"slots\"}");
      continue;
    }
    ReportUnknownKeys(b, at, {"name", "slots", "material", "mesh"}, r, "a board");
    std::string name;
    // A failure only clears ok, so the rest of the entry is still read and reported before the
    // board is dropped.
    bool ok = ReadRequired(b, "name", r, at, name);
    bool shortBoard = false;
    std::vector<glm::vec3> slots;
    const std::string slotsAt = Child(at, "slots");
    if (const Json* list = RequiredList(b, "slots", r, at, "a list of slot positions [x, y, z]"); list == nullptr) {
      ok = false;
    } else {
      for (std::size_t i = 0; i < list->size(); ++i) {
        glm::vec3 p(0.0f);
        // One unreadable position rejects the whole board. The slots that reach the tree therefore
        // keep their authored indices, which the node paths below depend on.
        if (ReadValue((*list)[i], r, Child(slotsAt, i), p))
          slots.push_back(p);
        else
          ok = false;
      }
      // Skipped once something failed, since unreadable slots are missing from the vector and
      // would make the count look short. More slots than balls are accepted; 2 slots for 3 balls
      // are not.
      if (ok && static_cast<int>(slots.size()) < balls) {
        r.Error(slotsAt, "has " + std::to_string(slots.size()) + " slots, fewer than the " + std::to_string(balls) +
                             " balls of a " + key + " board");
        // Kept as a template; records are not checked against a board that is wrong itself.
        shortBoard = true;
      }
    }
    // A material that does not resolve is reported and simply left off, whereas a bad mesh below
    // drops the board.
    engine::MaterialPtr material;
    if (const auto m = b.find("material"); m != b.end()) {
      FieldContext ctx(r, _lib, nullptr, nullptr, "");
      if (auto found = ctx.ResolveMaterial(*m, Child(at, "material"))) material = *found;
    }
    std::optional<engine::MeshShape> mesh;
    if (const auto m = b.find("mesh"); m != b.end()) {
      mesh = ReadMesh(*m, r, Child(at, "mesh"));
      if (!mesh) ok = false;
    }
    // The test of ok comes first, so a broken board does not claim its name.
    if (!ok || !ClaimTemplateName(name, "boards.json", r, Child(at, "name"))) continue;

    auto tree = NewTree("boards.json", false);
    tree->name = name;
    const int id = tree->id;
    AuthoredNode root;
    root.name = name;
    root.path = at;
    AuthoredComponent board = Generated("BallBoardBehaviour", "boards.json", at);
    const int count = static_cast<int>(slots.size());
    // Slot k is node k + 1 because the root is node 0: three slots give nodes 1, 2 and 3, in
    // authored order. The -1 stands where a component index would, as a Transform is not in the
    // component list.
    board.plans.push_back([id, count](engine::Component& c, const BuildContext& build) {
      std::vector<engine::Ref<engine::Transform>> positions;
      for (int k = 0; k < count; ++k) positions.emplace_back(build.Get<engine::Transform>({id, k + 1, -1}));
      engine::SetField(static_cast<BallBoardBehaviour&>(c), "_ballPositions", positions);
    });
    root.components.push_back(std::move(board));
    // A board with neither material nor mesh gets no renderer at all.
    if (material || mesh) {
      AuthoredComponent renderer = Generated("Renderer", "boards.json", at);
      renderer.plans.push_back([material, mesh](engine::Component& c, const BuildContext&) {
        auto& drawn = static_cast<engine::Renderer&>(c);
        if (material) drawn.SetMaterials({material});
        if (mesh) drawn.SetMesh(*mesh);
      });
      root.components.push_back(std::move(renderer));
    }
    // The root has to be pushed before the slots, which name it as parent 0 and are numbered from
    // 1.
    tree->nodes.push_back(std::move(root));
    for (int k = 0; k < count; ++k) {
      AuthoredNode slot;
      slot.name = "Slot" + std::to_string(k);
      slot.path = Child(slotsAt, static_cast<std::size_t>(k));
      slot.parent = 0;
      slot.position = slots[static_cast<std::size_t>(k)];
      tree->nodes.push_back(std::move(slot));
      // The root is reached through the vector each time, because push_back may move the nodes and
      // leave a kept reference dangling.
      tree->nodes[0].children.push_back(k + 1);
    }
    AddTemplate(tree);
    _content.boards[type] = _lib.templates.at(name);
    // A short board gets no entry, so CheckPair finds none and passes -1 in place of a slot count.
    if (!shortBoard) _boardSlots[type] = count;
  }
  // Looks at the keys and not at the boards made, so a board that is present but broken is not
  // reported a second time as missing.
  for (BallCountType type : {BallCountType::Single, BallCountType::Triple, BallCountType::Quadruple,
                             BallCountType::Quintuple})
    if (!boards->contains(ToString(type)))
      r.Error("/boards", "has no " + ToString(type) + " board: every BallCountType needs one");
}

}  // namespace content
