/*
 * Walks the authored trees component by component and reports arrangements that would not work in
 * play. CheckComponentRules looks up the rules for a component's type, packs the component with
 * its surroundings into a Site and hands that to each rule in turn. A rule returns nothing and
 * changes nothing in the tree: it reports errors through the Site's reporter, so one component can
 * collect several. Whatever a rule cannot find, such as an absent reference or list, it mostly
 * passes over in silence.
 */
#include "content/component_rules.h"

#include <algorithm>
#include <map>
#include <typeindex>

#include "level/click_object.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/player_behaviour.h"
#include "platform/physics/physics.h"
#include "platform/rig/rig.h"
#include "ui/moving_coins_element.h"

namespace content {

namespace {

// One component of an authored tree, with what its rules may look at.
struct Site {
  // References only, so a Site must not outlive the loop pass that made it, above all the local
  // reporter.
  const Library& library;
  const AuthoredTree& tree;
  int node;
  const AuthoredComponent& component;
  const Reporter& report;

  const AuthoredNode& Node() const { return tree.nodes[static_cast<std::size_t>(node)]; }
  std::string FieldAt(std::string_view field) const { return Child(component.path, field); }
  // The field's list as authored, when it is one.
  const Json* List(const char* field) const {
    // Null covers both a missing field and one that is not an array, so the counting rules skip
    // either.
    const auto it = component.data.find(field);
    return it != component.data.end() && it->is_array() ? &*it : nullptr;
  }
};

using Rule = void (*)(const Site&);

// Compares addresses, not names: it relies on the component's type pointing at the same registry
// entry that FindComponentType returns.
template <class T>
bool Is(const AuthoredComponent& c) {
  return c.type == FindComponentType(std::type_index(typeid(T)));
}

bool IsTrigger(const AuthoredComponent& c) {
  // The presence test comes first because at() throws on a missing key; a Collider without the
  // field counts as no trigger.
  return Is<engine::Collider>(c) && c.data.contains("trigger") && c.data.at("trigger") == true;
}

template <bool (*Matches)(const AuthoredComponent&)>
bool Has(const AuthoredNode& node) {
  return std::any_of(node.components.begin(), node.components.end(), Matches);
}

// Trigger entries and pointer presses reach only the components on the collider's own object.
void CupTriggerOnItsOwnObject(const Site& s) {
  const auto trigger = s.component.refs.find("/_trigger");
  if (trigger == s.component.refs.end()) return;
  const AuthoredComponent* collider = AuthoredComponentAt(s.library, trigger->second);
  // A node index only has meaning within its tree, so both must match: node 2 of another tree is
  // not node 2 here. The trigger flag is checked only once the place is right, which gives one
  // error at most.
  if (trigger->second.tree != s.tree.id || trigger->second.node != s.node)
    s.report.Error(s.FieldAt("_trigger"), "the trigger is on \"" + NodeAt(s.library, trigger->second)->name +
                                              "\", not on the cup's own object \"" + s.Node().name +
                                              "\": trigger entries reach only the components of the collider's own "
                                              "object");
  else if (collider != nullptr && !IsTrigger(*collider))
    s.report.Error(s.FieldAt("_trigger"), "the collider is not a trigger (\"trigger\": true)");
}

void CharacterHasATrigger(const Site& s) {
  // One trigger among the node's components is enough; further colliders that are not triggers do
  // no harm.
  if (!Has<&IsTrigger>(s.Node()))
    s.report.Error(s.component.path, "\"" + s.Node().name + "\" has no trigger Collider: the character notices a ball "
                                     "through one on its own object");
}

void RopesHaveCursors(const Site& s) {
  for (const char* rope : {"_leftrope", "_rightRope"}) {
    // Child gives the key the same leading slash as "/_trigger" above. Each rope is checked by
    // itself, so two bad ropes give two errors.
    const auto target = s.component.refs.find(Child("", rope));
    if (target == s.component.refs.end()) continue;
    const AuthoredNode* ropeNode = NodeAt(s.library, target->second);
    // A reference that resolves to no node is reported too, with an empty name, which is why the
    // message tests the pointer again.
    if (ropeNode == nullptr || !Has<&Is<engine::RopeCursor>>(*ropeNode))
      s.report.Error(s.FieldAt(rope), "the rope's object \"" + (ropeNode ? ropeNode->name : "") +
                                          "\" has no RopeCursor: the level shortens the rope through it");
  }
}

void ClickTargetHasACollider(const Site& s) {
  if (!Has<&Is<engine::Collider>>(s.Node()))
    s.report.Error(s.component.path, "\"" + s.Node().name + "\" has no Collider: presses reach it through one on its "
                                     "own object");
}

void AtMostFiveCups(const Site& s) {
  const Json* cups = s.List("_cups");
  // A list of exactly kCupSlots passes. The limit is that constant, not the number in this
  // function's name.
  if (cups != nullptr && cups->size() > static_cast<std::size_t>(kCupSlots))
    s.report.Error(s.FieldAt("_cups"), "has " + std::to_string(cups->size()) + " cups; a level has at most " +
                                           std::to_string(kCupSlots));
}

void AtLeastTwoCoins(const Site& s) {
  const Json* coins = s.List("_coinList");
  // An authored empty list is an error ("has 0 coins"), as is a single entry ("has 1 coin"), while
  // an absent list passes.
  if (coins != nullptr && coins->size() < 2)
    s.report.Error(s.FieldAt("_coinList"), "has " + std::to_string(coins->size()) +
                                               (coins->size() == 1 ? " coin" : " coins") +
                                               "; a coin burst needs at least 2 (the first and the last report the "
                                               "arrivals)");
}

// Each type's rules, in the order they report.
const std::map<std::type_index, std::vector<Rule>>& Rules() {
  static const std::map<std::type_index, std::vector<Rule>> rules{
      {typeid(CupBehaviour), {&CupTriggerOnItsOwnObject}},
      {typeid(PlayerBehaviour), {&CharacterHasATrigger, &RopesHaveCursors}},
      {typeid(ClickObject), {&ClickTargetHasACollider}},
      {typeid(CupController), {&AtMostFiveCups}},
      {typeid(MovingCoinsElement), {&AtLeastTwoCoins}},
  };
  return rules;
}

}  // namespace

void CheckComponentRules(const Library& library, const std::vector<std::shared_ptr<AuthoredTree>>& trees,
                         Diagnostics& diagnostics) {
  for (const auto& tree : trees) {
    // Skipped whole: no component of such a tree is checked here.
    if (tree->incomplete) continue;
    for (std::size_t n = 0; n < tree->nodes.size(); ++n)
      for (const auto& component : tree->nodes[n].components) {
        // Only the first kind selects rules, so those of a type listed later in kinds do not run.
        // The type must be set and have at least one kind, as front() needs an element.
        const auto rules = Rules().find(component.type->kinds.front());
        if (rules == Rules().end()) continue;
        const Reporter report = component.MakeReporter(diagnostics);
        const Site site{library, *tree, static_cast<int>(n), component, report};
        for (Rule rule : rules->second) rule(site);
      }
  }
}

}  // namespace content
