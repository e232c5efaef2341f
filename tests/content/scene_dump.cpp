/*
 * Writes a tree of scene objects as indented text that can be compared line by line. The walk is
 * depth first: an object's name and local pose, then its components, then its children one level
 * deeper. Engine components have their fields picked by hand, while the game's own components list
 * theirs through Reflect. Both routes turn values into text with the same helpers and append to
 * one stream, so the order of calls is the order of the text. References are written as paths
 * relative to the dumped root, not as addresses, which differ between runs.
 */
#include "content/scene_dump.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "level/ball_feedback.h"
#include "level/ball_launcher_behaviour.h"
#include "level/click_object.h"
#include "level/slowmo_toggler.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/hand_movement_behaviour.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/physics/physics.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"

namespace {

using engine::Component;
using engine::GameObject;

// Depends on a template parameter so that the static_assert using it fires only when that branch
// is instantiated; a plain false could be rejected even if the branch were never used.
template <class>
inline constexpr bool kAlwaysFalse = false;

// Lets Value recognise a reference whatever it points to.
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<engine::Ref<T>> : std::true_type {};

// The allocator is matched too, so vectors with a custom one also count.
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// Serves one dump: the stream is not cleared, so a second Run would repeat the first text in front
// of its own. It keeps a reference to the root, which must outlive it.
class Dumper {
 public:
  explicit Dumper(const GameObject& root) : _root(root) {}

  std::string Run() {
    Object(_root, 0);
    return _out.str();
  }

 private:
  // Nine significant digits are enough to tell any two floats apart, so a change in the last bit
  // shows up: 0.1f reads 0.100000001, while 0.5f stays 0.5. The longest result fits well within 32
  // characters.
  static std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
  }
  static std::string Vec(const glm::vec3& v) { return "(" + Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + ")"; }
  // Writes w first, so no rotation reads (1 0 0 0).
  static std::string Quat(const glm::quat& q) {
    return "(" + Number(q.w) + " " + Number(q.x) + " " + Number(q.y) + " " + Number(q.z) + ")";
  }

  // "." for the root, "A/B" below it, "/X/Y" for an object elsewhere in the scene.
  std::string PathOf(const GameObject* object) const {
    if (object == nullptr) return "null";
    std::string path;
    const engine::Transform* at = &object->GetTransform();
    // Climbs from the object to the root, putting each name in front. With a root "Level" holding
    // "Cups" holding "Cup1", the path grows from "Cup1" to "Cups/Cup1"; the root's own name is
    // left out.
    for (; at != nullptr && at != &_root.GetTransform(); at = at->Parent())
      path = at->GetGameObject().Name() + (path.empty() ? "" : "/" + path);
    // The climb ran out of parents without meeting the root, so the object lies outside the dumped
    // tree and the leading slash says so.
    if (at == nullptr) return "/" + path;
    return path.empty() ? "." : path;
  }

  // Names a component by its object's path and its position there, such as "Cups/Cup1:#2". The
  // position separates two components of the same type on one object; it counts the transform as
  // 0, so the first component line under an object is #1.
  std::string ComponentRef(const Component* component) const {
    if (component == nullptr) return "null";
    const GameObject& object = component->GetGameObject();
    const auto& all = object.Components();
    std::size_t index = 0;
    while (index < all.size() && all[index].get() != component) ++index;
    return PathOf(&object) + ":#" + std::to_string(index);
  }

  // Picks the text form at compile time by exact type. A reflected field of a type not listed here
  // stops the build instead of vanishing from the dump, so a new field type needs a branch of its
  // own.
  template <class V>
  std::string Value(const V& value) const {
    if constexpr (std::is_same_v<V, bool>) {
      return value ? "true" : "false";
    } else if constexpr (std::is_same_v<V, int>) {
      return std::to_string(value);
    } else if constexpr (std::is_same_v<V, float>) {
      return Number(value);
    } else if constexpr (std::is_same_v<V, glm::vec3>) {
      return Vec(value);
    } else if constexpr (std::is_same_v<V, BallColor>) {
      return ToString(value);
    } else if constexpr (IsRef<V>::value) {
      // Get may give null, which each of the three branches below writes as "null". The pointer
      // and const are stripped to find which branch fits.
      auto* target = value.Get();
      using T = std::remove_cv_t<std::remove_pointer_t<decltype(target)>>;
      if constexpr (std::is_same_v<T, GameObject>)
        return PathOf(target);
      else if constexpr (std::is_same_v<T, engine::Transform>)
        return target == nullptr ? "null" : PathOf(&target->GetGameObject()) + ":Transform";
      else
        return ComponentRef(target);
    } else if constexpr (IsVector<V>::value) {
      // Elements go through Value again, so vectors of references or of vectors work as well; {1,
      // 2} reads "[1, 2]" and an empty one "[]".
      std::string text = "[";
      for (std::size_t i = 0; i < value.size(); ++i) text += (i == 0 ? "" : ", ") + Value(value[i]);
      return text + "]";
    } else if constexpr (std::is_same_v<V, engine::BoundEvent<>>) {
      // Shows how many listeners are bound, not which ones: swapping one for another leaves the
      // text unchanged.
      return std::to_string(value.ListenerCount()) + " bound";
    } else {
      static_assert(kAlwaysFalse<V>, "a field type the dump does not know");
    }
  }

  template <class C>
  void Reflected(C& component) {
    // Reflect calls this once per field with its name and the field itself, so the fields appear
    // in the order in which Reflect visits them.
    component.Reflect([&](std::string_view name, auto& slot) { Field(name, Value(slot)); });
  }

  // Sizes and centers are written as stored on the shape, without the object's scale.
  static std::string Shape(const engine::ColliderShape& shape) {
    return std::visit(
        [](const auto& s) -> std::string {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, engine::SphereShape>) {
            return "sphere r=" + Number(s.radius) + " c=" + Vec(s.center);
          } else if constexpr (std::is_same_v<S, engine::BoxShape>) {
            return "box h=" + Vec(s.halfExtents) + " c=" + Vec(s.center);
          } else if constexpr (std::is_same_v<S, engine::CapsuleShape>) {
            return "capsule r=" + Number(s.radius) + " h=" + Number(s.height) + " axis=" + std::to_string(s.axis) +
                   " c=" + Vec(s.center);
          } else {
            std::string text = "compound {";
            for (const auto& child : s.children) {
              // A child's part is wrapped in a ColliderShape again so that this same function can
              // write it. One sphere child gives "compound { [sphere r=0.5 c=(0 0 0) at (0 1 0) (1
              // 0 0 0)] }".
              text += " [" + std::visit([](const auto& part) { return Shape(engine::ColliderShape(part)); }, child.shape);
              text += " at " + Vec(child.position) + " " + Quat(child.rotation) + "]";
            }
            return text + " }";
          }
        },
        shape);
  }

  // The leading space separates the field from the type name or from the field before it.
  void Field(std::string_view name, const std::string& value) { _out << " " << name << "=" << value; }

  // Each branch wants the exact type as well as a successful cast. The cast alone would also
  // accept a derived class and write it under its base's name, without the fields it adds; such a
  // class ends up as "unknown" instead.
  void ComponentLine(Component& component, int depth) {
    // Two spaces deeper than the owner's line: at depth 1 the object is indented by 2 and its
    // components by 4.
    _out << std::string(static_cast<std::size_t>(depth) * 2 + 2, ' ') << "- ";
    const std::type_info& type = typeid(component);
    if (auto* c = dynamic_cast<engine::Collider*>(&component); c != nullptr && type == typeid(engine::Collider)) {
      _out << "Collider";
      Field("trigger", Value(c->IsTrigger()));
      Field("enabled", Value(c->Enabled()));
      Field("shape", Shape(c->Shape()));
    } else if (auto* b = dynamic_cast<engine::RigidBody*>(&component); b != nullptr && type == typeid(engine::RigidBody)) {
      _out << "RigidBody";
      Field("mass", Value(b->Mass()));
      Field("bounce", Value(b->Bounciness()));
      Field("friction", Value(b->Friction()));
      Field("linearDamping", Value(b->LinearDamping()));
      Field("angularDamping", Value(b->AngularDamping()));
      Field("rollingFriction", Value(b->RollingFriction()));
      Field("spinningFriction", Value(b->SpinningFriction()));
      Field("kinematic", Value(b->IsKinematic()));
      Field("gravity", Value(b->UseGravity()));
    } else if (auto* v = dynamic_cast<engine::PlayVolume*>(&component); v != nullptr && type == typeid(engine::PlayVolume)) {
      _out << "PlayVolume";
      Field("shape", Shape(v->Box()));
    } else if (auto* d = dynamic_cast<engine::DampingVolume*>(&component); d != nullptr && type == typeid(engine::DampingVolume)) {
      _out << "DampingVolume";
      Field("damping", Number(d->Damping()));
      Field("shape", Shape(d->Box()));
    } else if (auto* r = dynamic_cast<engine::Renderer*>(&component); r != nullptr && type == typeid(engine::Renderer)) {
      _out << "Renderer";
      std::string names;
      // An empty material slot is written as "null" rather than skipped, so the later materials
      // keep their places in the list.
      for (const auto& m : r->Materials()) names += (names.empty() ? "" : ", ") + (m ? m->name : std::string("null"));
      Field("materials", "[" + names + "]");
      // Written only for a disabled renderer, unlike the collider's flag; a missing field here
      // means enabled.
      if (!r->Enabled()) Field("enabled", Value(r->Enabled()));
      if (const engine::MeshShape& m = r->Mesh(); m.kind != engine::MeshKind::Auto) {
        // Indexed by the enum's value, so the names must stay in MeshKind's order and a new kind
        // needs an entry here. An Auto mesh is not written at all.
        static const char* const kKinds[] = {"auto", "box", "sphere", "capsule", "cylinder", "cup"};
        std::string mesh = std::string(kKinds[static_cast<int>(m.kind)]) + " size " + Vec(m.size) + " center " + Vec(m.center);
        // Only these kinds have a direction worth writing. The axis is a number added to 'x': 0
        // gives x, 1 gives y, 2 gives z, and larger values would leave the letters meant here.
        if (m.kind == engine::MeshKind::Capsule || m.kind == engine::MeshKind::Cylinder || m.kind == engine::MeshKind::Cup)
          mesh += std::string(" axis ") + static_cast<char>('x' + m.axis);
        if (m.kind == engine::MeshKind::Cup) mesh += " wall " + Number(m.wall);
        Field("mesh", mesh);
      }
    } else if (auto* p = dynamic_cast<engine::ParticleSystem*>(&component); p != nullptr && type == typeid(engine::ParticleSystem)) {
      _out << "ParticleSystem";
      Field("duration", Value(p->Duration()));
      Field("count", Value(p->Count()));
      Field("size", Value(p->Size()));
      Field("speed", Value(p->Speed()));
      // The vec3 drops alpha, which then follows outside the brackets: half-transparent red reads
      // "(1 0 0) 0.5".
      Field("color", Vec(glm::vec3(p->Color())) + " " + Number(p->Color().a));
    } else if (auto* rope = dynamic_cast<engine::Rope*>(&component); rope != nullptr && type == typeid(engine::Rope)) {
      _out << "Rope";
      Field("restLength", Value(rope->RestLength()));
      Field("particleCount", Value(rope->ParticleCount()));
      Field("mass", Value(rope->Mass()));
      Field("reelSpeed", Value(rope->ReelSpeed()));
    } else if (type == typeid(engine::RopeCursor)) {
      _out << "RopeCursor";
    } else if (auto* a = dynamic_cast<engine::ParticleAttachment*>(&component); a != nullptr && type == typeid(engine::ParticleAttachment)) {
      _out << "ParticleAttachment";
      Field("rope", ComponentRef(a->GetRope()));
      Field("target", a->Target() == nullptr ? "null" : PathOf(&a->Target()->GetGameObject()));
      Field("particles", Value(a->Particles()));
      Field("enabled", Value(a->Enabled()));
    } else if (auto* ik = dynamic_cast<engine::IKChain*>(&component); ik != nullptr && type == typeid(engine::IKChain)) {
      _out << "IKChain";
      Field("joints", Value(ik->Joints()));
      Field("target", ik->Target() == nullptr ? "null" : PathOf(&ik->Target()->GetGameObject()));
      Field("tolerance", Value(ik->Tolerance()));
      Field("maxIterations", Value(ik->MaxIterations()));
    } else if (auto* rag = dynamic_cast<engine::RagdollSwitcher*>(&component); rag != nullptr && type == typeid(engine::RagdollSwitcher)) {
      _out << "RagdollSwitcher";
      Field("limbs", Value(rag->Limbs()));
      std::string joints;
      for (const auto& j : rag->Joints()) {
        // Limits and spans are written for both kinds of joint, so every entry has the same
        // layout.
        joints += std::string(" [") + (j.kind == engine::RagdollJoint::Kind::Hinge ? "Hinge" : "ConeTwist");
        joints += " " + Value(j.parent) + " " + Value(j.child) + " pivot=" + Vec(j.pivot) + " axis=" + Vec(j.axis);
        joints += " limits=" + Number(j.lowLimit) + ".." + Number(j.highLimit) + " spans=" + Number(j.swingSpan) + "," +
                  Number(j.twistSpan) + "]";
      }
      Field("joints", "{" + joints + " }");
    } else if (auto* g = dynamic_cast<LevelBehaviour*>(&component); g != nullptr && type == typeid(LevelBehaviour)) {
      _out << "LevelBehaviour";
      // For the game's own components a newly reflected field appears without a change here, as
      // long as Value knows its type.
      Reflected(*g);
    } else if (auto* cups = dynamic_cast<CupController*>(&component); cups != nullptr && type == typeid(CupController)) {
      _out << "CupController";
      Reflected(*cups);
    } else if (auto* cup = dynamic_cast<CupBehaviour*>(&component); cup != nullptr && type == typeid(CupBehaviour)) {
      _out << "CupBehaviour";
      Reflected(*cup);
    } else if (auto* l = dynamic_cast<BallLauncherBehaviour*>(&component); l != nullptr && type == typeid(BallLauncherBehaviour)) {
      _out << "BallLauncherBehaviour";
      Reflected(*l);
    } else if (auto* player = dynamic_cast<PlayerBehaviour*>(&component); player != nullptr && type == typeid(PlayerBehaviour)) {
      _out << "PlayerBehaviour";
      Reflected(*player);
    } else if (auto* hands = dynamic_cast<HandMovementBehaviour*>(&component); hands != nullptr && type == typeid(HandMovementBehaviour)) {
      _out << "HandMovementBehaviour";
      Reflected(*hands);
    } else if (auto* click = dynamic_cast<ClickObject*>(&component); click != nullptr && type == typeid(ClickObject)) {
      _out << "ClickObject";
      Reflected(*click);
    } else if (auto* slowmo = dynamic_cast<SlowmoToggler*>(&component); slowmo != nullptr && type == typeid(SlowmoToggler)) {
      _out << "SlowmoToggler";
      Reflected(*slowmo);
    } else if (auto* feedback = dynamic_cast<BallFeedback*>(&component); feedback != nullptr && type == typeid(BallFeedback)) {
      _out << "BallFeedback";
      Reflected(*feedback);
    } else {
      // Still takes a line, so the positions used in component references keep matching the lines.
      // The name is the implementation's raw one, which may be mangled.
      _out << "unknown " << type.name();
    }
    _out << "\n";
  }

  void Object(const GameObject& object, int depth) {
    const engine::Transform& t = object.GetTransform();
    // The pose is relative to the parent, so moving a parent changes its own line and not those of
    // its children. "inactive" reflects the object's own flag; a child under an inactive parent is
    // not marked for that.
    _out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << object.Name() << (object.ActiveSelf() ? "" : " inactive")
         << " at " << Vec(t.LocalPosition()) << " " << Quat(t.LocalRotation()) << " " << Vec(t.LocalScale()) << "\n";
    // Components()[0] is the transform, written above.
    for (std::size_t i = 1; i < object.Components().size(); ++i) ComponentLine(*object.Components()[i], depth);
    // Children follow all the component lines of their parent, in the order the transform holds
    // them.
    for (const engine::Transform* child : t.Children()) Object(child->GetGameObject(), depth + 1);
  }

  const GameObject& _root;
  std::ostringstream _out;
};

}  // namespace

// A new Dumper for each call starts with an empty stream.
std::string DumpTree(const engine::GameObject& root) { return Dumper(root).Run(); }
