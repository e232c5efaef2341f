#pragma once
// Object trees: reading a node list into authored trees, and building them into live objects.
#include <memory>
#include <string>

#include "content/model.h"
#include "platform/core/scene.h"

namespace content {

// Reads a node and its descendants into `tree` (structure and component types only).
void ReadNode(const Json& value, const std::string& at, int parent, AuthoredTree& tree, const Reporter& reporter);
// Reads every component's fields; run once all trees are known, since references cross them.
void ReadComponents(AuthoredTree& tree, const Library& library, Diagnostics& diagnostics);

// Makes the objects of a tree with their placement and components, without fields.
TreeInstance CreateObjects(const AuthoredTree& tree, engine::Scene& scene);
// Sets the authored fields and active flags; inside a creation batch no component has seen them.
void FinishObjects(const AuthoredTree& tree, const TreeInstance& instance, const SceneIndex* scene);

// A template that builds the tree; scene paths resolve through `scene` once it is installed.
engine::TemplatePtr MakeTreeTemplate(std::shared_ptr<const AuthoredTree> tree, std::shared_ptr<const SceneIndex> scene);

}  // namespace content
