// The engine's components, each field read explicitly into the component's setter.
#include <algorithm>
#include <iterator>
#include <variant>

#include "content/component_types.h"
#include "platform/physics/physics.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"
#include "platform/ui/ui_texture.h"
#include "platform/ui/ui_widgets.h"

namespace content {

namespace {

using engine::BoxShape;
using engine::CapsuleShape;
using engine::ColliderShape;
using engine::CompoundChild;
using engine::CompoundShape;
using engine::SphereShape;

// {"kind": "sphere", "radius", "center"}, {"kind": "box", "halfExtents", "center"},
// {"kind": "capsule", "radius", "height", "axis": "x"|"y"|"z", "center"},
// {"kind": "compound", "children": [{"shape", "position", "rotation"}]}.
std::optional<ColliderShape> ReadShape(const Json& value, const Reporter& r, const std::string& at, bool allowCompound) {
  // The kind picks a branch that reads its own fields, reports what is wrong and returns the shape
  // if `ok` held, else nullopt. The caller says whether a compound may stand here; the call for a
  // compound's children passes false, so shapes nest one level deep at most.
  if (!value.is_object()) {
    r.TypeError(at, value, "a shape {\"kind\": \"sphere\", ...}");
    return std::nullopt;
  }
  std::string kind;
  // Without a kind there is no telling which keys belong, so nothing further is read.
  if (!ReadRequired(value, "kind", r, at, kind)) return std::nullopt;
  bool ok = true;
  // Reads one length that must be above zero and records failure in the shared `ok`, which is why
  // callers can ignore the result. The check also runs on the default when the key is absent. The
  // returned value is the state so far, not that of this key alone.
  auto positive = [&](const char* key, float& out) {
    if (!ReadOptional(value, key, r, at, out)) return ok = false;
    if (!Range::Above(0.0f).Check(out, r, Child(at, key))) ok = false;
    return ok;
  };
  if (kind == "sphere") {
    SphereShape s;
    positive("radius", s.radius);
    // The read stands before `&& ok`, so it happens even after an earlier failure and its own
    // mistake is reported in the same load.
    ok = ReadOptional(value, "center", r, at, s.center) && ok;
    // Stray keys are reported but do not touch `ok`: a sphere with an extra key is still returned.
    ReportUnknownKeys(value, at, {"kind", "radius", "center"}, r, "a sphere");
    return ok ? std::optional<ColliderShape>(s) : std::nullopt;
  }
  if (kind == "box") {
    BoxShape b;
    if (ReadOptional(value, "halfExtents", r, at, b.halfExtents)) {
      // Checked side by side, so the error points at the number itself: a zero height is reported
      // at halfExtents/1.
      for (int i = 0; i < 3; ++i) ok = Range::Above(0.0f).Check(b.halfExtents[i], r, Child(Child(at, "halfExtents"), static_cast<std::size_t>(i))) && ok;
    } else {
      ok = false;
    }
    ok = ReadOptional(value, "center", r, at, b.center) && ok;
    ReportUnknownKeys(value, at, {"kind", "halfExtents", "center"}, r, "a box");
    return ok ? std::optional<ColliderShape>(b) : std::nullopt;
  }
  if (kind == "capsule") {
    CapsuleShape c;
    positive("radius", c.radius);
    positive("height", c.height);
    ok = ReadOptional(value, "center", r, at, c.center) && ok;
    if (const auto axis = value.find("axis"); axis != value.end()) {
      // A value that is not a string becomes "", which fails the comparison below and ends in the
      // same message.
      const std::string name = axis->is_string() ? axis->get<std::string>() : "";
      // The letters are consecutive, so subtracting 'x' gives the axis index: "x" is 0, "y" is 1,
      // "z" is 2.
      if (name == "x" || name == "y" || name == "z")
        c.axis = name[0] - 'x';
      else
        ok = r.TypeError(Child(at, "axis"), *axis, "\"x\", \"y\" or \"z\"");
    }
    // Compared only once both numbers are known to be good. With a radius of 0.5 the height must
    // be at least 1.0, where the caps meet and no straight part is left.
    if (ok && c.height < 2.0f * c.radius) {
      r.Error(Child(at, "height"), "is less than twice the radius: a capsule's height includes both caps");
      ok = false;
    }
    ReportUnknownKeys(value, at, {"kind", "radius", "height", "axis", "center"}, r, "a capsule");
    return ok ? std::optional<ColliderShape>(c) : std::nullopt;
  }
  // Where compounds are not allowed, the kind falls through to the last error, whose list of
  // expected kinds then leaves "compound" out.
  if (kind == "compound" && allowCompound) {
    CompoundShape compound;
    const auto children = value.find("children");
    const std::string childrenAt = Child(at, "children");
    // The tests run in this order because the later ones need a list to look at. An empty compound
    // is refused, since it would have no geometry.
    if (children == value.end() || !children->is_array() || children->empty()) {
      r.Error(childrenAt, "a compound shape needs a non-empty list of children");
      return std::nullopt;
    }
    for (std::size_t i = 0; i < children->size(); ++i) {
      const Json& child = (*children)[i];
      const std::string childAt = Child(childrenAt, i);
      if (!child.is_object()) {
        // A bad child does not end the loop, so its siblings are still checked; `ok` stays false
        // and the compound is dropped in the end.
        ok = r.TypeError(childAt, child, "a child shape {\"shape\", \"position\", \"rotation\"}");
        continue;
      }
      ReportUnknownKeys(child, childAt, {"shape", "position", "rotation"}, r, "a compound child");
      CompoundChild part;
      // Authored as three angles in degrees and turned into the quaternion that the child stores.
      glm::vec3 euler(0.0f);
      ok = ReadOptional(child, "position", r, childAt, part.position) && ok;
      ok = ReadOptional(child, "rotation", r, childAt, euler) && ok;
      part.rotation = EulerDegrees(euler);
      // The shape is required for a child, while position and rotation may be left at their
      // defaults.
      const auto shape = child.find("shape");
      if (shape == child.end()) {
        r.Error(Child(childAt, "shape"), "is missing");
        ok = false;
        continue;
      }
      auto read = ReadShape(*shape, r, Child(childAt, "shape"), false);
      if (!read) {
        ok = false;
        continue;
      }
      // ColliderShape can hold a compound, but a child's shape is not given one. The `if
      // constexpr` leaves that assignment out of the instantiation for CompoundShape; at run time
      // the case does not arise, because the call above refused compounds.
      std::visit(
          [&](const auto& s) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, CompoundShape>) part.shape = s;
          },
          *read);
      compound.children.push_back(part);
    }
    ReportUnknownKeys(value, at, {"kind", "children"}, r, "a compound shape");
    return ok ? std::optional<ColliderShape>(compound) : std::nullopt;
  }
  r.Error(Child(at, "kind"), "\"" + kind + "\" is not a shape kind; expected sphere, box, capsule" +
                                 (allowCompound ? " or compound" : ""));
  return std::nullopt;
}

}  // namespace

// {"kind": "box"|"sphere"|"capsule"|"cylinder"|"cup", "size", "center", "axis": "x"|"y"|"z",
// "wall"}: a primitive fitted to `size`; axis is for the round kinds that stand along one, wall
// for the cup alone.
std::optional<engine::MeshShape> ReadMesh(const Json& value, const Reporter& r, const std::string& at) {
  // Works like ReadShape: the kind comes first, then the fields it allows, and the mesh is
  // returned only if none of them failed. The checks that combine fields come after the single
  // ones.
  if (!value.is_object()) {
    r.TypeError(at, value, "a mesh {\"kind\": \"box\", \"size\", ...}");
    return std::nullopt;
  }
  std::string kind;
  if (!ReadRequired(value, "kind", r, at, kind)) return std::nullopt;
  static const std::pair<const char*, engine::MeshKind> kKinds[] = {
      {"box", engine::MeshKind::Box},           {"sphere", engine::MeshKind::Sphere}, {"capsule", engine::MeshKind::Capsule},
      {"cylinder", engine::MeshKind::Cylinder}, {"cup", engine::MeshKind::Cup}};
  engine::MeshShape mesh;
  // An exact, case-sensitive match against the table; a new kind needs a row here and a place in
  // the message below.
  const auto known = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return kind == k.first; });
  if (known == std::end(kKinds)) {
    r.Error(Child(at, "kind"), "\"" + kind + "\" is not a mesh kind; expected box, sphere, capsule, cylinder or cup");
    return std::nullopt;
  }
  mesh.kind = known->second;
  // These kinds stand along an axis. A sphere is not among them, as turning it to another axis
  // would make no difference to its form.
  const bool round = mesh.kind == engine::MeshKind::Capsule || mesh.kind == engine::MeshKind::Cylinder ||
                     mesh.kind == engine::MeshKind::Cup;
  const bool cup = mesh.kind == engine::MeshKind::Cup;
  bool ok = true;
  // True also when the key is absent, so the loop then checks the default size.
  if (ReadOptional(value, "size", r, at, mesh.size)) {
    for (int i = 0; i < 3; ++i)
      ok = Range::Above(0.0f).Check(mesh.size[i], r, Child(Child(at, "size"), static_cast<std::size_t>(i))) && ok;
  } else {
    ok = false;
  }
  ok = ReadOptional(value, "center", r, at, mesh.center) && ok;
  // For a box or a sphere the key is not read here; the list of known keys at the end reports it
  // instead.
  if (const auto axis = value.find("axis"); axis != value.end() && round) {
    const std::string name = axis->is_string() ? axis->get<std::string>() : "";
    if (name == "x" || name == "y" || name == "z")
      mesh.axis = name[0] - 'x';
    else
      ok = r.TypeError(Child(at, "axis"), *axis, "\"x\", \"y\" or \"z\"");
  }
  // Thicker than half the diameter leaves no inside.
  if (cup) {
    // The wall is read for a cup alone, and its upper limit of 0.45 stays short of the half at
    // which the inside would vanish.
    if (ReadOptional(value, "wall", r, at, mesh.wall))
      ok = Range{0.0f, true, 0.45f}.Check(mesh.wall, r, Child(at, "wall")) && ok;
    else
      ok = false;
  }
  // Waits for `ok`, since comparing sides that were already refused would add a second, misleading
  // error.
  if (ok && mesh.kind == engine::MeshKind::Capsule) {
    const int along = mesh.axis;
    // One side across the axis stands for the diameter: y when the capsule lies along x, otherwise
    // x. With axis y and a size of [1, 0.8, 1], the length 0.8 is less than the diameter 1 and is
    // refused.
    const float diameter = mesh.size[along == 0 ? 1 : 0];
    if (mesh.size[along] < diameter) {
      r.Error(Child(at, "size"), "is shorter along the axis than across: a capsule's length includes both caps");
      ok = false;
    }
  }
  // Each group of kinds gets its own list, so a "wall" on a cylinder or an "axis" on a box is
  // reported as unknown.
  if (cup)
    ReportUnknownKeys(value, at, {"kind", "size", "center", "axis", "wall"}, r, "a cup mesh");
  else if (round)
    ReportUnknownKeys(value, at, {"kind", "size", "center", "axis"}, r, "a " + kind + " mesh");
  else
    ReportUnknownKeys(value, at, {"kind", "size", "center"}, r, "a " + kind + " mesh");
  return ok ? std::optional<engine::MeshShape>(mesh) : std::nullopt;
}

namespace {

// A joint as read from the data. Its two ends are kept as tree and node indices, because the live
// objects do not exist until a tree is built; `joint` carries the settings, and its own parent and
// child are filled in then.
struct JointPlan {
  engine::RagdollJoint joint;
  Target parent;
  Target child;
};

// [{"kind": "Hinge"|"ConeTwist", "parent", "child", "pivot", "axis", "lowLimit", "highLimit",
//   "swingSpan", "twistSpan"}], limbs by path.
std::optional<Apply<engine::RagdollSwitcher>> ReadJoints(const Json& value, FieldContext& ctx, const std::string& at) {
  // Reads in two stages: here the list is checked and its paths are resolved to Targets; the
  // returned Apply later turns those into live objects. One bad joint fails the list, but the rest
  // are still read for their own errors.
  if (!value.is_array()) {
    ctx.TypeError(at, value, "a list of joints");
    return std::nullopt;
  }
  std::vector<JointPlan> joints;
  bool ok = true;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const Json& j = value[i];
    const std::string jointAt = Child(at, i);
    if (!j.is_object()) {
      ok = ctx.TypeError(jointAt, j, "a joint object");
      continue;
    }
    ReportUnknownKeys(j, jointAt,
                      {"kind", "parent", "child", "pivot", "axis", "lowLimit", "highLimit", "swingSpan", "twistSpan"},
                      ctx, "a ragdoll joint");
    JointPlan plan;
    // A joint that names no kind is a hinge.
    std::string kind = "Hinge";
    bool jointOk = ReadOptional(j, "kind", ctx, jointAt, kind);
    if (kind == "ConeTwist")
      plan.joint.kind = engine::RagdollJoint::Kind::ConeTwist;
    else if (kind != "Hinge")
      jointOk = false, ctx.Error(Child(jointAt, "kind"), "\"" + kind + "\" is not a joint kind; expected Hinge or ConeTwist");
    // Both ends are required. The loop goes on after a missing one, so a joint lacking both gets
    // two errors.
    for (const char* key : {"parent", "child"}) {
      const auto it = j.find(key);
      if (it == j.end()) {
        ctx.Error(Child(jointAt, key), "is missing");
        jointOk = false;
        continue;
      }
      // Any scene object will do as an end; no particular component is asked for at this point.
      auto target = ctx.ResolveRef(*it, Child(jointAt, key), Want<engine::GameObject>());
      if (!target)
        jointOk = false;
      else
        (key == std::string("parent") ? plan.parent : plan.child) = *target;
    }
    jointOk = ReadOptional(j, "pivot", ctx, jointAt, plan.joint.pivot) && jointOk;
    jointOk = ReadOptional(j, "axis", ctx, jointAt, plan.joint.axis) && jointOk;
    // Pairs of key and address inside `plan`, so the four limits share one read; an absent key
    // leaves the joint's default in place.
    for (auto [key, slot] : {std::pair{"lowLimit", &plan.joint.lowLimit}, std::pair{"highLimit", &plan.joint.highLimit},
                             std::pair{"swingSpan", &plan.joint.swingSpan}, std::pair{"twistSpan", &plan.joint.twistSpan}})
      jointOk = ReadOptional(j, key, ctx, jointAt, *slot) && jointOk;
    // Equal limits are allowed. A limit that was left out takes part with its default, so writing
    // one of the two can be enough to fail.
    if (jointOk && plan.joint.lowLimit > plan.joint.highLimit) {
      ctx.Error(Child(jointAt, "lowLimit"), "is above highLimit");
      jointOk = false;
    }
    // An axis this short gives no usable direction, and normalising it would divide by almost
    // zero.
    if (jointOk && glm::length(plan.joint.axis) < 1e-6f) {
      ctx.Error(Child(jointAt, "axis"), "must not be zero");
      jointOk = false;
    }
    if (jointOk)
      joints.push_back(plan);
    else
      ok = false;
  }
  // A partial list is not handed on: a ragdoll missing a joint would come apart at that limb.
  if (!ok) return std::nullopt;
  // The plans are captured by value because the local list is gone when this runs, and it may run
  // for more than one built object.
  return Apply<engine::RagdollSwitcher>([joints](engine::RagdollSwitcher& ragdoll, const BuildContext& build) {
    std::vector<engine::RagdollJoint> made;
    for (const auto& plan : joints) {
      // Works on a copy, so the stored plan keeps its indices and no pointers from an earlier
      // build.
      engine::RagdollJoint joint = plan.joint;
      // Resolved through the build context, so each built tree joins its own limbs and not those
      // of another copy.
      joint.parent = build.Get<engine::GameObject>(plan.parent);
      joint.child = build.Get<engine::GameObject>(plan.child);
      made.push_back(joint);
    }
    ragdoll.SetJoints(std::move(made));
  });
}

using engine::Ref;
using engine::Transform;

}  // namespace

// Registers the engine's types, each with a name and a reader. The reader runs on the authored
// data: Add ties a key to a setter, with a range where one is given, and Custom takes a function
// that checks the value itself. Nothing is set on a component at this stage; the setters run
// later, when a component is built. To add a field, add a line to its type's reader, with limits
// that suit its setter.
void AddPlatformTypes(ComponentTypes& types) {
  auto add = [&](ComponentType type) { types.emplace(type.name, std::move(type)); };

  add(MakeType<engine::Collider>("Collider", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::Collider> f(data, ctx, plans, "Collider");
    f.Add<bool>("trigger", [](engine::Collider& c, bool v) { c.SetTrigger(v); });
    f.Add<bool>("enabled", [](engine::Collider& c, bool v) { c.SetEnabled(v); });
    // The reading function may hold ctx by reference, as it serves this read. The Apply it returns
    // is kept for later builds, so it must own a copy of the shape. The other Custom fields below
    // follow the same split.
    f.Custom("shape", [&ctx](const Json& value, const std::string& at) -> std::optional<Apply<engine::Collider>> {
      // A collider is the one component here that accepts a compound shape.
      auto shape = ReadShape(value, ctx, at, true);
      if (!shape) return std::nullopt;
      return Apply<engine::Collider>([s = *shape](engine::Collider& c, const BuildContext&) { c.SetShape(s); });
    });
  }));
  add(MakeType<engine::RigidBody>("RigidBody", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::RigidBody> f(data, ctx, plans, "RigidBody");
    // Zero is refused for the mass, while friction and damping below may be zero, which simply
    // switches that effect off.
    f.Add<float>("mass", [](engine::RigidBody& b, float v) { b.SetMass(v); }, Range::Above(0.0f));
    // A restitution above 1 would give a body more speed after a bounce than before it.
    f.Add<float>("bounce", [](engine::RigidBody& b, float v) { b.SetBounciness(v); }, Range::Between(0.0f, 1.0f));
    f.Add<float>("friction", [](engine::RigidBody& b, float v) { b.SetFriction(v); }, Range::AtLeast(0.0f));
    f.Add<float>("linearDamping", [](engine::RigidBody& b, float v) { b.SetLinearDamping(v); }, Range::AtLeast(0.0f));
    f.Add<float>("angularDamping", [](engine::RigidBody& b, float v) { b.SetAngularDamping(v); }, Range::AtLeast(0.0f));
    f.Add<float>("rollingFriction", [](engine::RigidBody& b, float v) { b.SetRollingFriction(v); }, Range::AtLeast(0.0f));
    f.Add<float>("spinningFriction", [](engine::RigidBody& b, float v) { b.SetSpinningFriction(v); }, Range::AtLeast(0.0f));
    f.Add<bool>("kinematic", [](engine::RigidBody& b, bool v) { b.SetKinematic(v); });
    f.Add<bool>("gravity", [](engine::RigidBody& b, bool v) { b.SetUseGravity(v); });
  }));
  add(MakeType<engine::PlayVolume>("PlayVolume", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::PlayVolume> f(data, ctx, plans, "PlayVolume");
    f.Custom("shape", [&ctx](const Json& value, const std::string& at) -> std::optional<Apply<engine::PlayVolume>> {
      // Compounds are refused inside ReadShape. A sphere or a capsule is read in full first and
      // then turned away by the test for a box.
      auto shape = ReadShape(value, ctx, at, false);
      if (!shape) return std::nullopt;
      // get_if gives null when the variant holds another kind, so no exception has to be caught.
      const auto* box = std::get_if<BoxShape>(&*shape);
      if (box == nullptr) {
        ctx.Error(at, "a play volume is a box");
        return std::nullopt;
      }
      return Apply<engine::PlayVolume>([b = *box](engine::PlayVolume& v, const BuildContext&) { v.SetBox(b); });
    });
  }));
  add(MakeType<engine::DampingVolume>("DampingVolume", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::DampingVolume> f(data, ctx, plans, "DampingVolume");
    f.Custom("shape", [&ctx](const Json& value, const std::string& at) -> std::optional<Apply<engine::DampingVolume>> {
      // The same box-only rule as for PlayVolume: a valid shape of another kind is an error at the
      // shape itself.
      auto shape = ReadShape(value, ctx, at, false);
      if (!shape) return std::nullopt;
      const auto* box = std::get_if<BoxShape>(&*shape);
      if (box == nullptr) {
        ctx.Error(at, "a damping volume is a box");
        return std::nullopt;
      }
      return Apply<engine::DampingVolume>([b = *box](engine::DampingVolume& v, const BuildContext&) { v.SetBox(b); });
    });
    // Zero is accepted and makes a volume that adds no damping; a negative value, which would
    // speed bodies up, is refused.
    f.Add<float>("damping", [](engine::DampingVolume& v, float d) { v.SetDamping(d); }, Range::AtLeast(0.0f));
  }));
  add(MakeType<engine::Renderer>("Renderer", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::Renderer> f(data, ctx, plans, "Renderer");
    // The list is taken by value and moved on, so the renderer gets it without a second copy.
    f.Add<std::vector<engine::MaterialPtr>>("materials", [](engine::Renderer& r, std::vector<engine::MaterialPtr> v) {
      r.SetMaterials(std::move(v));
    });
    f.Add<bool>("enabled", [](engine::Renderer& r, bool v) { r.SetEnabled(v); });
    // Renderer meshes go through ReadMesh, not ReadShape: they have their own kinds, such as
    // "cup", and give full sizes where a box collider gives half extents.
    f.Custom("mesh", [&ctx](const Json& value, const std::string& at) -> std::optional<Apply<engine::Renderer>> {
      auto mesh = ReadMesh(value, ctx, at);
      if (!mesh) return std::nullopt;
      return Apply<engine::Renderer>([m = *mesh](engine::Renderer& r, const BuildContext&) { r.SetMesh(m); });
    });
  }));
  add(MakeType<engine::ParticleSystem>("ParticleSystem", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::ParticleSystem> f(data, ctx, plans, "ParticleSystem");
    f.Add<float>("duration", [](engine::ParticleSystem& p, float v) { p.SetDuration(v); }, Range::Above(0.0f));
    // The limits are written as floats because Range holds floats, though the field is an int; 1
    // and 1000 are exact in both.
    f.Add<int>("count", [](engine::ParticleSystem& p, int v) { p.SetCount(v); }, Range::Between(1.0f, 1000.0f));
    f.Add<float>("size", [](engine::ParticleSystem& p, float v) { p.SetSize(v); }, Range::Above(0.0f));
    f.Add<float>("speed", [](engine::ParticleSystem& p, float v) { p.SetSpeed(v); }, Range::Above(0.0f));
    f.Add<glm::vec4>("color", [](engine::ParticleSystem& p, glm::vec4 v) { p.SetColor(v); });
  }));
  add(MakeType<engine::TrailRenderer>("TrailRenderer", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::TrailRenderer> f(data, ctx, plans, "TrailRenderer");
    // A lifetime or width of zero would leave nothing to draw, so both must be above it.
    f.Add<float>("lifetime", [](engine::TrailRenderer& t, float v) { t.SetLifetime(v); }, Range::Above(0.0f));
    f.Add<float>("width", [](engine::TrailRenderer& t, float v) { t.SetWidth(v); }, Range::Above(0.0f));
    f.Add<glm::vec4>("color", [](engine::TrailRenderer& t, glm::vec4 v) { t.SetColor(v); });
  }));
  add(MakeType<engine::Rope>("Rope", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::Rope> f(data, ctx, plans, "Rope");
    f.Add<float>("restLength", [](engine::Rope& r, float v) { r.SetRestLength(v); }, Range::AtLeast(0.0f));
    // Two particles are the fewest that can form a segment, one at each end.
    f.Add<int>("particleCount", [](engine::Rope& r, int v) { r.SetParticleCount(v); }, Range::Between(2.0f, 1000.0f));
    f.Add<float>("mass", [](engine::Rope& r, float v) { r.SetMass(v); }, Range::Above(0.0f));
    f.Add<float>("reelSpeed", [](engine::Rope& r, float v) { r.SetReelSpeed(v); }, Range::AtLeast(0.0f));
  }));
  add(MakeType<engine::RopeCursor>("RopeCursor", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    // No key is registered, so this component is authored by its type alone.
    Fields<engine::RopeCursor> f(data, ctx, plans, "RopeCursor");
  }));
  add(MakeType<engine::ParticleAttachment>("ParticleAttachment", [](const Json& data, FieldContext& ctx,
                                                                     std::vector<FieldPlan>& plans) {
    Fields<engine::ParticleAttachment> f(data, ctx, plans, "ParticleAttachment");
    // References arrive as handles to objects of the build at hand, and Get() turns them into the
    // pointers that the setter takes.
    f.Add<Ref<engine::Rope>>("rope", [](engine::ParticleAttachment& a, Ref<engine::Rope> v) { a.SetRope(v.Get()); });
    f.Add<Ref<Transform>>("target", [](engine::ParticleAttachment& a, Ref<Transform> v) { a.SetTarget(v.Get()); });
    // Negative entries down to -1000 are let through on purpose of the range; how they are
    // understood is up to SetParticles.
    f.Add<std::vector<int>>("particles", [](engine::ParticleAttachment& a, std::vector<int> v) { a.SetParticles(std::move(v)); },
                            Range::AtLeast(-1000.0f));
    f.Add<bool>("enabled", [](engine::ParticleAttachment& a, bool v) { a.SetEnabled(v); });
  }));
  add(MakeType<engine::IKChain>("IKChain", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::IKChain> f(data, ctx, plans, "IKChain");
    // The joints are passed on as handles, while the target below is unwrapped to a pointer, as
    // the two setters expect.
    f.Add<std::vector<Ref<Transform>>>("joints", [](engine::IKChain& c, std::vector<Ref<Transform>> v) { c.SetJoints(std::move(v)); });
    f.Add<Ref<Transform>>("target", [](engine::IKChain& c, Ref<Transform> v) { c.SetTarget(v.Get()); });
    f.Add<float>("tolerance", [](engine::IKChain& c, float v) { c.SetTolerance(v); }, Range::Above(0.0f));
    // At least one iteration, so the chain has a chance to move, and a ceiling to keep a typing
    // slip from stalling a frame.
    f.Add<int>("maxIterations", [](engine::IKChain& c, int v) { c.SetMaxIterations(v); }, Range::Between(1.0f, 1000.0f));
  }));
  add(MakeType<engine::RagdollSwitcher>("RagdollSwitcher", [](const Json& data, FieldContext& ctx,
                                                               std::vector<FieldPlan>& plans) {
    Fields<engine::RagdollSwitcher> f(data, ctx, plans, "RagdollSwitcher");
    // Limbs and joints are separate fields: nothing here checks that the ends of a joint are also
    // listed as limbs.
    f.Add<std::vector<Ref<engine::GameObject>>>("limbs", [](engine::RagdollSwitcher& r, std::vector<Ref<engine::GameObject>> v) {
      r.SetLimbs(std::move(v));
    });
    // ReadJoints already returns the optional Apply that Custom expects, so it is passed straight
    // through.
    f.Custom("joints", [&ctx](const Json& value, const std::string& at) { return ReadJoints(value, ctx, at); });
  }));
  add(MakeType<engine::Camera>("Camera", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::Camera> f(data, ctx, plans, "Camera");
    f.Add<float>("fieldOfView", [](engine::Camera& c, float v) { c.SetFieldOfView(v); }, Range{0.0f, true, 180.0f});
    // SetClipPlanes takes both planes, so each of these two setters passes the camera's current
    // value for the other. When both keys are written, the first call still sees the default of
    // the second, and the pair is complete once both have run.
    f.Add<float>("nearClip", [](engine::Camera& c, float v) { c.SetClipPlanes(v, c.FarClip()); },
                 Range::Above(0.0f));
    f.Add<float>("farClip", [](engine::Camera& c, float v) { c.SetClipPlanes(c.NearClip(), v); }, Range::Above(0.0f));
    // Either plane may be left at its default; the far one must still lie beyond the near one.
    const auto nearClip = data.find("nearClip");
    const auto farClip = data.find("farClip");
    // A default-built camera supplies the planes that were left out, so this check follows the
    // class if its defaults change.
    const engine::Camera defaults;
    // A plane written as something other than a number is left out of the comparison; its type is
    // a matter for the field's own read.
    const bool numbers = (nearClip == data.end() || nearClip->is_number()) && (farClip == data.end() || farClip->is_number());
    const double nearAt = nearClip != data.end() && nearClip->is_number() ? nearClip->get<double>() : defaults.NearClip();
    const double farAt = farClip != data.end() && farClip->is_number() ? farClip->get<double>() : defaults.FarClip();
    // A plane at or below zero is left to the range check, so it does not get a second error here.
    // Equal planes are refused: near 5 with far 5 fails. The error goes to farClip if it was
    // written, else to nearClip, since the default cannot be the mistake.
    if (numbers && nearAt > 0.0 && farAt > 0.0 && farAt <= nearAt)
      ctx.Error(Child(ctx.Base(), farClip != data.end() ? "farClip" : "nearClip"),
                farClip != data.end() ? "must be beyond nearClip" : "must be nearer than the default farClip");
  }));
  add(MakeType<engine::VirtualCamera>("VirtualCamera", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::VirtualCamera> f(data, ctx, plans, "VirtualCamera");
    // No range is given, so negative priorities are possible.
    f.Add<int>("priority", [](engine::VirtualCamera& c, int v) { c.SetPriority(v); });
  }));
  add(MakeType<engine::CameraNoise>("CameraNoise", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::CameraNoise> f(data, ctx, plans, "CameraNoise");
    // A gain of zero is allowed and stills that part of the noise.
    f.Add<float>("amplitudeGain", [](engine::CameraNoise& n, float v) { n.SetAmplitudeGain(v); }, Range::AtLeast(0.0f));
    f.Add<float>("frequencyGain", [](engine::CameraNoise& n, float v) { n.SetFrequencyGain(v); }, Range::AtLeast(0.0f));
    // [position amplitude, rotation amplitude in radians, frequency in hertz]
    f.Add<glm::vec3>("profile", [](engine::CameraNoise& n, glm::vec3 v) { n.SetProfile(v.x, v.y, v.z); });
  }));
  add(MakeType<engine::Canvas>("Canvas", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::Canvas> f(data, ctx, plans, "Canvas");
    // Custom rather than Add, because the lower limit applies to both sides and is reported as one
    // rule.
    f.Custom("referenceResolution", [&ctx](const Json& value, const std::string& at) -> std::optional<Apply<engine::Canvas>> {
      glm::vec2 size{0.0f};
      if (!ReadValue(value, ctx, at, size)) return std::nullopt;
      // Written as a negation so that NaN fails as well. [1920, 0.5] is refused for its height.
      if (!(size.x >= 1.0f && size.y >= 1.0f)) {
        ctx.Error(at, "needs a width and a height of at least 1 pixel");
        return std::nullopt;
      }
      return Apply<engine::Canvas>([size](engine::Canvas& c, const BuildContext&) { c.SetReferenceResolution(size); });
    });
    f.Custom("match", [&ctx](const Json& value, const std::string& at) -> std::optional<Apply<engine::Canvas>> {
      // A value of another type is treated as an empty name and so ends in the same message as a
      // misspelt one.
      const std::string name = value.is_string() ? value.get<std::string>() : "";
      if (name != "width" && name != "height" && name != "expand") {
        ctx.TypeError(at, value,
                      "\"width\" or \"height\" (the side of the screen the reference resolution spans) or \"expand\" "
                      "(whichever keeps it all on the screen)");
        return std::nullopt;
      }
      // The name is known to be one of the three by now, so the last branch can only mean
      // "expand".
      const auto side = name == "width"    ? engine::Canvas::Match::Width
                        : name == "height" ? engine::Canvas::Match::Height
                                           : engine::Canvas::Match::Expand;
      return Apply<engine::Canvas>([side](engine::Canvas& c, const BuildContext&) { c.SetMatchSide(side); });
    });
  }));
  add(MakeType<engine::RectTransform>("RectTransform", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::RectTransform> f(data, ctx, plans, "RectTransform");
    // Anchors are fractions of the parent's rectangle, the lower one below the upper one.
    glm::vec2 low{0.5f}, high{0.5f};
    // The two anchors are read ahead of the f.Add calls because their order is a rule between
    // fields, which a single field's setter cannot see. An anchor that is not written counts as
    // 0.5 here, so an anchorMin of [0.6, 0] alone is refused.
    bool anchorsRead = true;
    for (const char* key : {"anchorMin", "anchorMax"}) {
      const auto it = data.find(key);
      if (it == data.end()) continue;
      // Bound to the matching local, so the read below fills the lower or the upper anchor
      // directly.
      glm::vec2& out = key == std::string("anchorMin") ? low : high;
      const std::string at = Child(ctx.Base(), key);
      if (!ReadValue(*it, ctx, at, out)) {
        anchorsRead = false;
        continue;
      }
      // The check comes before `&& anchorsRead`, so the second axis is tested even when the first
      // has failed.
      for (std::size_t i = 0; i < 2; ++i)
        anchorsRead = Range::Between(0.0f, 1.0f).Check(out[static_cast<glm::length_t>(i)], ctx, Child(at, i)) && anchorsRead;
    }
    // Equal anchors are fine: they pin the rectangle to a point or a line of its parent instead of
    // stretching it. Skipped when an anchor was bad, as its numbers mean nothing.
    if (anchorsRead && (low.x > high.x || low.y > high.y))
      ctx.Error(Child(ctx.Base(), "anchorMax"), "is below anchorMin on an axis: the upper anchor must not be under the lower");
    f.Add<glm::vec2>("anchorMin", [](engine::RectTransform& r, glm::vec2 v) { r.anchorMin = v; });
    f.Add<glm::vec2>("anchorMax", [](engine::RectTransform& r, glm::vec2 v) { r.anchorMax = v; });
    // Unlike the anchors, pivot and size have no limits here, so a pivot outside the rectangle
    // goes through.
    f.Add<glm::vec2>("pivot", [](engine::RectTransform& r, glm::vec2 v) { r.pivot = v; });
    f.Add<glm::vec2>("size", [](engine::RectTransform& r, glm::vec2 v) { r.size = v; });
  }));
  add(MakeType<engine::Image>("Image", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::Image> f(data, ctx, plans, "Image");
    f.Add<glm::vec4>("color", [](engine::Image& i, glm::vec4 v) { i.SetColor(v); });
    f.Add<float>("cornerRadius", [](engine::Image& i, float v) { i.SetCornerRadius(v); }, Range::AtLeast(0.0f));
    f.Add<bool>("raycastTarget", [](engine::Image& i, bool v) { i.SetRaycastTarget(v); });
    // The picture is loaded while the data is read, so a bad file is reported at its field. The
    // Apply then carries the loaded texture, and components built from it share that one instead
    // of reading the file again.
    f.Custom("texture", [&ctx](const Json& value, const std::string& at) -> std::optional<Apply<engine::Image>> {
      std::string name;
      if (!ReadValue(value, ctx, at, name)) return std::nullopt;
      const std::filesystem::path relative(name);
      // Joining the folder with an absolute path would discard the folder, so such a name is
      // refused. The test for ".." looks at the text, not at path parts, and therefore also
      // refuses a name like "a..b.png".
      if (name.empty() || relative.is_absolute() || name.find("..") != std::string::npos) {
        ctx.Error(at, "\"" + name + "\" is not a picture file inside the content folder, such as \"images/hand.png\"");
        return std::nullopt;
      }
      std::string error;
      auto texture = engine::LoadUiTexture(ctx.Lib().folder / relative, error);
      if (texture == nullptr) {
        // The overload with an error code does not throw; if the lookup itself fails it returns
        // false, and the message is that there is no such file.
        std::error_code ec;
        ctx.Error(at, std::filesystem::exists(ctx.Lib().folder / relative, ec)
                          ? "\"" + name + "\" cannot be read as a PNG picture"
                          : "no file \"" + name + "\" in the content folder");
        return std::nullopt;
      }
      return Apply<engine::Image>([texture](engine::Image& i, const BuildContext&) { i.SetTexture(texture); });
    });
  }));
  add(MakeType<engine::Text>("Text", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::Text> f(data, ctx, plans, "Text");
    f.Add<std::string>("text", [](engine::Text& t, std::string v) { t.SetText(std::move(v)); });
    f.Add<float>("fontSize", [](engine::Text& t, float v) { t.SetFontSize(v); }, Range::AtLeast(1.0f));
    f.Add<glm::vec4>("color", [](engine::Text& t, glm::vec4 v) { t.SetColor(v); });
    f.Add<bool>("wrap", [](engine::Text& t, bool v) { t.SetWrap(v); });
    // "alignment": [horizontal, vertical], e.g. ["left", "top"].
    f.Custom("alignment", [&ctx](const Json& value, const std::string& at) -> std::optional<Apply<engine::Text>> {
      using Align = engine::Text::Align;
      // Maps one word to an alignment and leaves `out` alone when it fails. The caller gives the
      // words for the two ends, so one function serves both directions.
      auto pick = [](const Json& v, const char* start, const char* end, Align& out) {
        if (!v.is_string()) return false;
        const std::string n = v.get<std::string>();
        // Start is "left" across and "bottom" upwards, so ["left", "top"] gives Start and End.
        if (n == start) out = Align::Start;
        else if (n == "center") out = Align::Center;
        else if (n == end) out = Align::End;
        else return false;
        return true;
      };
      Align h = Align::Center, v = Align::Center;
      // The size is tested before the elements are touched, and the horizontal word comes first:
      // ["top", "left"] fails, while ["center", "center"] fits both.
      if (!value.is_array() || value.size() != 2 || !pick(value[0], "left", "right", h) || !pick(value[1], "bottom", "top", v)) {
        ctx.TypeError(at, value, "[\"left\"|\"center\"|\"right\", \"top\"|\"center\"|\"bottom\"]");
        return std::nullopt;
      }
      return Apply<engine::Text>([h, v](engine::Text& t, const BuildContext&) { t.SetAlignment(h, v); });
    });
  }));
  add(MakeType<engine::Button>("Button", [](const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans) {
    Fields<engine::Button> f(data, ctx, plans, "Button");
    f.Add<bool>("interactable", [](engine::Button& b, bool v) { b.SetInteractable(v); });
    // The tints are plain members of the button, set directly, with no range on their components.
    f.Add<glm::vec4>("pressedTint", [](engine::Button& b, glm::vec4 v) { b.pressedTint = v; });
    f.Add<glm::vec4>("disabledTint", [](engine::Button& b, glm::vec4 v) { b.disabledTint = v; });
    f.Custom("onClick", [&ctx](const Json& value, const std::string& at) -> std::optional<Apply<engine::Button>> {
      // The bindings are read and checked now, but they name their targets by index. The result is
      // a callable that fills an event once a build context can supply the live objects.
      auto bind = ReadBindings<engine::BoundEvent<>>(value, ctx, at);
      if (!bind) return std::nullopt;
      // Connects the bindings to this button's own event, using the context of the build it
      // belongs to.
      return Apply<engine::Button>([bind = *bind](engine::Button& b, const BuildContext& build) { bind(b.onClick, build); });
    });
  }));
}

}  // namespace content
