// LoadContent: reads every file of a content folder, checks it, and keeps what InstallContent
// needs. Problems are collected, not thrown: a broken value is reported and left out, and the
// reading goes on so that one run reports everything it can find.
#include <algorithm>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>

#include "content/component_types.h"
#include "content/content_loader.h"
#include "content/field_readers.h"
#include "content/json_values.h"
#include "content/loaded_content.h"
#include "content/records.h"
#include "content/trees.h"
#include "level/ball_behaviour.h"
#include "level/level_behaviour.h"
#include "platform/core/authoring.h"
#include "platform/physics/physics.h"
#include "ui/moving_coins_element.h"
#include "ui/ui_controller.h"

namespace content {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kLargestFile = 16u << 20;

const std::vector<BallColor>& TutorialColors() {
  // The tutorial's launchers fire this fixed sequence; each colour needs a ball.
  static const std::vector<BallColor> colors{BallColor::Blue, BallColor::Green, BallColor::Orange, BallColor::Yellow,
                                             BallColor::Red};
  return colors;
}

// The class each content key must be.
const char* ContentClass(ContentTypes type) {
  switch (type) {
    case ContentTypes::SettingsPopup: return "SettingsPopup";
    case ContentTypes::MainMenuPanel: return "MainMenuPanel";
    case ContentTypes::InGamePanel: return "InGamePanel";
    case ContentTypes::GameOverPanel: return "GameOverPanel";
    case ContentTypes::None: break;
  }
  return "";
}

class Loader {
 public:
  Loader(fs::path folder, Diagnostics& diagnostics, LoadedContent& content)
      : _folder(std::move(folder)), _diag(diagnostics), _content(content), _lib(content.library) {}

  void Run() {
    const std::optional<Json> game = ReadFile("game.json", true);
    const std::optional<Json> materials = ReadFile("materials.json", true);
    const std::optional<Json> balls = ReadFile("balls.json", true);
    const std::optional<Json> boards = ReadFile("boards.json", true);
    const std::optional<Json> levels = ReadFile("levels.json", true);
    const std::optional<Json> ui = ReadFile("ui.json", true);
    const std::optional<Json> scene = ReadFile("scene.json", false);

    if (game) {
      ReportUnknownKeys(*game, "",
                        {"_winReward", "sceneController", "crossfade", "coinBurst", "screen", "pools", "templates"},
                        R("game.json"), "game.json");
    }
    if (materials) ReadMaterials(*materials);
    // Object trees first, fields after: references point across trees.
    if (balls) ReadBalls(*balls);
    if (boards) ReadBoards(*boards);
    if (game) ReadTemplateFiles(*game);
    if (scene) ReadSceneTree(*scene, "scene.json");
    const int uiTree = ui ? ReadSceneTree(*ui, "ui.json") : -1;
    for (const auto& tree : _authored) ReadComponents(*tree, _lib, _diag);

    if (game) ReadGame(*game);
    if (ui) ReadUiController(*ui, uiTree);
    if (levels) ReadLevels(*levels);
    CheckComponents();
    CheckBalls();
  }

 private:
  Reporter R(const std::string& file) const { return Reporter(_diag, file); }

  // --- files -------------------------------------------------------------------------------

  std::optional<Json> ReadFile(const std::string& name, bool required) {
    const fs::path path = _folder / name;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
      if (required) _diag.Add(name, "", "cannot be read: there is no such file in " + _folder.string());
      return std::nullopt;
    }
    if (fs::file_size(path, error) > kLargestFile) {
      _diag.Add(name, "", "is larger than 16 MiB");
      return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
      _diag.Add(name, "", "cannot be read");
      return std::nullopt;
    }
    std::optional<Json> document = ParseDocument(text.str(), R(name));
    if (document && !document->is_object()) {
      R(name).TypeError("", *document, "an object");
      return std::nullopt;
    }
    return document;
  }

  // A file named by the data: relative, inside the folder, and there.
  std::optional<std::string> ContainedFile(const Json& value, const Reporter& r, const std::string& at) const {
    std::string name;
    if (!ReadValue(value, r, at, name)) return std::nullopt;
    if (name.empty()) {
      r.Error(at, "is empty: expected a file name such as \"templates/level_01.json\"");
      return std::nullopt;
    }
    const fs::path relative(name);
    if (relative.is_absolute() || name.front() == '/' || name.find('\\') != std::string::npos ||
        (name.size() > 1 && name[1] == ':')) {
      r.Error(at, "\"" + name + "\" is not a relative path: files are named from the content folder, with '/'");
      return std::nullopt;
    }
    for (const auto& part : relative)
      if (part == "..") {
        r.Error(at, "\"" + name + "\" leaves the content folder: \"..\" is not allowed in file names");
        return std::nullopt;
      }
    const fs::path full = _folder / relative;
    std::error_code error;
    if (!fs::is_regular_file(full, error)) {
      r.Error(at, "no file \"" + name + "\" in the content folder");
      return std::nullopt;
    }
    // A link may still lead elsewhere.
    const fs::path base = fs::canonical(_folder, error);
    const fs::path real = fs::canonical(full, error);
    if (error || std::mismatch(base.begin(), base.end(), real.begin(), real.end()).first != base.end()) {
      r.Error(at, "\"" + name + "\" leads outside the content folder");
      return std::nullopt;
    }
    return relative.lexically_normal().generic_string();
  }

  // --- materials ---------------------------------------------------------------------------

  void ReadMaterials(const Json& doc) {
    const Reporter r = R("materials.json");
    ReportUnknownKeys(doc, "", {"materials", "colorMaterials", "defaultCupMaterial"}, r, "materials.json");
    if (const auto list = doc.find("materials"); list == doc.end() || !list->is_array()) {
      if (list == doc.end())
        r.Error("/materials", "is missing");
      else
        r.TypeError("/materials", *list, "a list of materials {\"name\", \"color\"}");
    } else {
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
        if (!ReadRequired(m, "name", r, at, name)) continue;
        if (_lib.materials.count(name) != 0) {
          r.Error(Child(at, "name"), "material name \"" + name + "\" is used twice");
          continue;
        }
        _lib.materials[name] = engine::MakeMaterial(name, color);
      }
    }
    FieldContext ctx(r, _lib, nullptr, nullptr, "");
    if (const auto pairs = doc.find("colorMaterials"); pairs == doc.end()) {
      r.Error("/colorMaterials", "is missing");
    } else if (!pairs->is_object()) {
      r.TypeError("/colorMaterials", *pairs, "an object from ball colour to material name");
    } else {
      for (const auto& [key, value] : pairs->items()) {
        const std::string at = Child("/colorMaterials", key);
        BallColor color = BallColor::None;
        if (!ReadValue(Json(key), r, at, color)) continue;
        if (color == BallColor::None) {
          r.Error(at, "None is not a ball colour");
          continue;
        }
        if (auto material = ctx.ResolveMaterial(value, at)) _content.colorMaterials.emplace_back(color, *material);
      }
    }
    if (const auto fallback = doc.find("defaultCupMaterial"); fallback == doc.end()) {
      r.Error("/defaultCupMaterial", "is missing: empty cups show it");
    } else if (auto material = ctx.ResolveMaterial(*fallback, "/defaultCupMaterial")) {
      _content.defaultCupMaterial = *material;
    }
  }

  engine::MaterialPtr ColorMaterial(BallColor color) const {
    for (const auto& [c, m] : _content.colorMaterials)
      if (c == color) return m;
    return nullptr;
  }

  // --- generated templates: balls and boards -----------------------------------------------

  std::shared_ptr<AuthoredTree> NewTree(const std::string& file, bool scene) {
    auto tree = std::make_shared<AuthoredTree>();
    tree->id = static_cast<int>(_lib.trees.size());
    tree->file = file;
    tree->scene = scene;
    _lib.trees.push_back(tree);
    return tree;
  }

  // Template names are one namespace across balls, boards and template files.
  bool ClaimTemplateName(const std::string& name, const std::string& file, const Reporter& r, const std::string& at) {
    if (const auto it = _templateFiles.find(name); it != _templateFiles.end()) {
      r.Error(at, "template name \"" + name + "\" is already used in " + it->second);
      return false;
    }
    _templateFiles[name] = file;
    return true;
  }

  void AddTemplate(const std::shared_ptr<AuthoredTree>& tree) {
    _lib.templateIds[tree->name] = tree->id;
    _lib.templates[tree->name] = MakeTreeTemplate(tree, _lib.scene);
  }

  static AuthoredComponent Generated(const char* type, const std::string& path) {
    AuthoredComponent authored;
    authored.type = FindComponentType(type);
    authored.path = path;
    return authored;
  }

  void ReadBalls(const Json& doc) {
    const Reporter r = R("balls.json");
    ReportUnknownKeys(doc, "", {"balls"}, r, "balls.json");
    const auto list = doc.find("balls");
    if (list == doc.end() || !list->is_array()) {
      if (list == doc.end())
        r.Error("/balls", "is missing");
      else
        r.TypeError("/balls", *list, "a list of balls");
      return;
    }
    _ballsAuthored = true;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Json& b = (*list)[i];
      const std::string at = Child("/balls", i);
      if (!b.is_object()) {
        r.TypeError(at, b, "a ball {\"name\", \"color\", \"radius\", ...}");
        continue;
      }
      ReportUnknownKeys(b, at, {"name", "color", "radius", "mass", "bounce", "friction", "material"}, r, "a ball");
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
      engine::MaterialPtr material;
      if (const auto m = b.find("material"); m != b.end()) {
        FieldContext ctx(r, _lib, nullptr, nullptr, "");
        if (auto found = ctx.ResolveMaterial(*m, Child(at, "material"))) material = *found;
      } else {
        material = ColorMaterial(color);
      }
      if (!named || !colorRead) continue;
      bool inCatalogue = true;
      if (color == BallColor::None) {
        r.Error(Child(at, "color"), "None is not a ball colour");
        inCatalogue = false;
      } else if (ColorMaterial(color) == nullptr) {
        r.Error(Child(at, "color"), ToString(color) + " has no material in materials.json \"colorMaterials\": a cup "
                                    "that catches this ball could not show it");
      }
      for (const auto& [c, t] : _content.balls)
        if (inCatalogue && c == color) {
          r.Error(Child(at, "color"), ToString(color) + " already has a ball template (\"" + t->Name() + "\")");
          inCatalogue = false;
        }
      if (!ClaimTemplateName(name, "balls.json", r, Child(at, "name"))) continue;

      auto tree = NewTree("balls.json", false);
      tree->name = name;
      AuthoredNode root;
      root.name = name;
      root.path = at;
      const int id = tree->id;
      AuthoredComponent ball = Generated("BallBehaviour", at);
      ball.plans.push_back([id, color](engine::Component& c, const BuildContext& build) {
        auto& behaviour = static_cast<BallBehaviour&>(c);
        behaviour.BallColor = color;
        engine::SetField(behaviour, "_rigidbody", engine::Ref<engine::RigidBody>(build.Get<engine::RigidBody>({id, 0, 1})));
        engine::SetField(behaviour, "_collider", engine::Ref<engine::Collider>(build.Get<engine::Collider>({id, 0, 2})));
      });
      AuthoredComponent body = Generated("RigidBody", at);
      body.plans.push_back([mass, bounce, friction](engine::Component& c, const BuildContext&) {
        auto& rb = static_cast<engine::RigidBody&>(c);
        rb.SetMass(mass);
        rb.SetBounciness(bounce);
        rb.SetFriction(friction);
      });
      AuthoredComponent collider = Generated("Collider", at);
      collider.plans.push_back([radius](engine::Component& c, const BuildContext&) {
        static_cast<engine::Collider&>(c).SetShape(engine::SphereShape{radius, glm::vec3(0.0f)});
      });
      AuthoredComponent renderer = Generated("Renderer", at);
      renderer.plans.push_back([material](engine::Component& c, const BuildContext&) {
        if (material) static_cast<engine::Renderer&>(c).SetMaterials({material});
      });
      for (auto* authored : {&ball, &body, &collider, &renderer}) root.components.push_back(std::move(*authored));
      tree->nodes.push_back(std::move(root));
      AddTemplate(tree);
      if (inCatalogue) _content.balls.emplace_back(color, _lib.templates.at(name));
    }
  }

  void ReadBoards(const Json& doc) {
    const Reporter r = R("boards.json");
    ReportUnknownKeys(doc, "", {"boards"}, r, "boards.json");
    const auto boards = doc.find("boards");
    if (boards == doc.end() || !boards->is_object()) {
      if (boards == doc.end())
        r.Error("/boards", "is missing");
      else
        r.TypeError("/boards", *boards, "an object from BallCountType to board");
      return;
    }
    for (const auto& [key, b] : boards->items()) {
      const std::string at = Child("/boards", key);
      BallCountType type = BallCountType::Single;
      if (!ReadValue(Json(key), r, at, type)) continue;
      const int balls = static_cast<int>(type);
      if (!b.is_object()) {
        r.TypeError(at, b, "a board {\"name\", \"slots\"}");
        continue;
      }
      ReportUnknownKeys(b, at, {"name", "slots", "material"}, r, "a board");
      std::string name;
      bool ok = ReadRequired(b, "name", r, at, name);
      bool shortBoard = false;
      std::vector<glm::vec3> slots;
      const auto list = b.find("slots");
      const std::string slotsAt = Child(at, "slots");
      if (list == b.end()) {
        r.Error(slotsAt, "is missing");
        ok = false;
      } else if (!list->is_array()) {
        ok = r.TypeError(slotsAt, *list, "a list of slot positions [x, y, z]");
      } else {
        for (std::size_t i = 0; i < list->size(); ++i) {
          glm::vec3 p(0.0f);
          if (ReadValue((*list)[i], r, Child(slotsAt, i), p))
            slots.push_back(p);
          else
            ok = false;
        }
        if (ok && static_cast<int>(slots.size()) < balls) {
          r.Error(slotsAt, "has " + std::to_string(slots.size()) + " slots, fewer than the " + std::to_string(balls) +
                               " balls of a " + key + " board");
          // Kept as a template; records are not checked against a board that is wrong itself.
          shortBoard = true;
        }
      }
      engine::MaterialPtr material;
      if (const auto m = b.find("material"); m != b.end()) {
        FieldContext ctx(r, _lib, nullptr, nullptr, "");
        if (auto found = ctx.ResolveMaterial(*m, Child(at, "material"))) material = *found;
      }
      if (!ok || !ClaimTemplateName(name, "boards.json", r, Child(at, "name"))) continue;

      auto tree = NewTree("boards.json", false);
      tree->name = name;
      const int id = tree->id;
      AuthoredNode root;
      root.name = name;
      root.path = at;
      AuthoredComponent board = Generated("BallBoardBehaviour", at);
      const int count = static_cast<int>(slots.size());
      board.plans.push_back([id, count](engine::Component& c, const BuildContext& build) {
        std::vector<engine::Ref<engine::Transform>> positions;
        for (int k = 0; k < count; ++k) positions.emplace_back(build.Get<engine::Transform>({id, k + 1, -1}));
        engine::SetField(static_cast<BallBoardBehaviour&>(c), "_ballPositions", positions);
      });
      root.components.push_back(std::move(board));
      if (material) {
        AuthoredComponent renderer = Generated("Renderer", at);
        renderer.plans.push_back([material](engine::Component& c, const BuildContext&) {
          static_cast<engine::Renderer&>(c).SetMaterials({material});
        });
        root.components.push_back(std::move(renderer));
      }
      tree->nodes.push_back(std::move(root));
      for (int k = 0; k < count; ++k) {
        AuthoredNode slot;
        slot.name = "Slot" + std::to_string(k);
        slot.path = Child(slotsAt, static_cast<std::size_t>(k));
        slot.parent = 0;
        slot.position = slots[static_cast<std::size_t>(k)];
        tree->nodes.push_back(std::move(slot));
        tree->nodes[0].children.push_back(k + 1);
      }
      AddTemplate(tree);
      _content.boards[type] = _lib.templates.at(name);
      if (!shortBoard) _boardSlots[type] = count;
    }
    for (BallCountType type : {BallCountType::Single, BallCountType::Triple, BallCountType::Quadruple,
                               BallCountType::Quintuple})
      if (!boards->contains(ToString(type)))
        r.Error("/boards", "has no " + ToString(type) + " board: every BallCountType needs one");
  }

  // --- authored trees ----------------------------------------------------------------------

  void ReadTemplateFiles(const Json& game) {
    const Reporter r = R("game.json");
    const auto list = game.find("templates");
    if (list == game.end()) return;
    if (!list->is_array()) {
      r.TypeError("/templates", *list, "a list of template files");
      return;
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const std::string at = Child("/templates", i);
      const std::optional<std::string> file = ContainedFile((*list)[i], r, at);
      if (!file) continue;
      if (!seen.insert(*file).second) {
        r.Error(at, "\"" + *file + "\" is listed twice");
        continue;
      }
      const std::optional<Json> doc = ReadFile(*file, true);
      if (!doc) continue;
      auto tree = NewTree(*file, false);
      ReadNode(*doc, "", -1, *tree, R(*file));
      _authored.push_back(tree);
      if (tree->nodes.empty() || tree->nodes.front().name.empty()) continue;
      tree->name = tree->nodes.front().name;
      if (ClaimTemplateName(tree->name, *file, R(*file), "/name")) AddTemplate(tree);
    }
  }

  int ReadSceneTree(const Json& doc, const std::string& file) {
    const Reporter r = R(file);
    if (file == "ui.json")
      ReportUnknownKeys(doc, "", {"uiController", "objects"}, r, file);
    else
      ReportUnknownKeys(doc, "", {"objects"}, r, file);
    auto tree = NewTree(file, true);
    _lib.sceneTrees.push_back(tree->id);
    _authored.push_back(tree);
    const auto objects = doc.find("objects");
    if (objects == doc.end()) {
      r.Error("/objects", "is missing");
    } else if (!objects->is_array()) {
      r.TypeError("/objects", *objects, "a list of objects");
    } else {
      for (std::size_t i = 0; i < objects->size(); ++i) ReadNode((*objects)[i], Child("/objects", i), -1, *tree, r);
    }
    return tree->id;
  }

  // --- game.json ---------------------------------------------------------------------------

  void ReadGame(const Json& game) {
    const Reporter r = R("game.json");
    GameSettings& s = _content.settings;
    if (ReadRequired(game, "_winReward", r, "", s.winReward)) Range::AtLeast(0.0f).Check(static_cast<float>(s.winReward), r, "/_winReward");
    std::string kind;
    if (ReadRequired(game, "sceneController", r, "", kind)) {
      if (kind == "standalone")
        s.sceneController = SceneControllerKind::Standalone;
      else if (kind == "minigame")
        s.sceneController = SceneControllerKind::Minigame;
      else
        r.Error("/sceneController", "\"" + kind + "\" is not a scene controller; expected \"standalone\" or \"minigame\"");
    }
    if (const auto screen = game.find("screen"); screen != game.end()) {
      if (!screen->is_object()) {
        r.TypeError("/screen", *screen, "{\"width\", \"height\"}");
      } else {
        ReportUnknownKeys(*screen, "/screen", {"width", "height"}, r, "the screen");
        if (ReadRequired(*screen, "width", r, "/screen", s.screenWidth)) Range::Above(0.0f).Check(s.screenWidth, r, "/screen/width");
        if (ReadRequired(*screen, "height", r, "/screen", s.screenHeight))
          Range::Above(0.0f).Check(s.screenHeight, r, "/screen/height");
      }
    }
    if (const auto crossfade = game.find("crossfade"); crossfade != game.end()) {
      if (!crossfade->is_object()) {
        r.TypeError("/crossfade", *crossfade, "{\"CrossfadeImageFadeTime\", \"CrossfadeEaseType\"}");
      } else {
        FieldContext ctx(r, _lib, nullptr, nullptr, "/crossfade");
        ReadReflected<UIController>(
            *crossfade, ctx, _crossfadePlans,
            [](std::string_view field) -> std::string {
              if (field == "CrossfadeImageFadeTime" || field == "CrossfadeEaseType") return {};
              return "is set in ui.json \"uiController\"";
            },
            [](std::string_view field) -> std::optional<Range> {
              if (field == "CrossfadeImageFadeTime") return Range::AtLeast(0.0f);
              return std::nullopt;
            });
      }
    }
    if (const auto burst = game.find("coinBurst"); burst != game.end()) {
      if (!burst->is_object()) {
        r.TypeError("/coinBurst", *burst, "an object of coin-burst settings");
      } else {
        std::vector<FieldPlan> plans;
        FieldContext ctx(r, _lib, nullptr, nullptr, "/coinBurst");
        ReadReflected<MovingCoinsElement>(
            *burst, ctx, plans,
            [](std::string_view field) -> std::string {
              return CoinBurstNote(field).empty() ? "is set on the MovingCoinsElement in ui.json" : "";
            },
            &CoinBurstRange);
        // Every burst the content makes takes these after its own fields.
        for (const auto& tree : _authored)
          for (auto& node : tree->nodes)
            for (auto& component : node.components)
              if (component.type->name == "MovingCoinsElement")
                component.plans.insert(component.plans.end(), plans.begin(), plans.end());
      }
    }
    if (const auto pools = game.find("pools"); pools != game.end()) {
      if (!pools->is_array()) {
        r.TypeError("/pools", *pools, "a list of {\"template\", \"startSize\"}");
      } else {
        std::set<std::string> seen;
        for (std::size_t i = 0; i < pools->size(); ++i) {
          const Json& p = (*pools)[i];
          const std::string at = Child("/pools", i);
          if (!p.is_object()) {
            r.TypeError(at, p, "{\"template\", \"startSize\"}");
            continue;
          }
          ReportUnknownKeys(p, at, {"template", "startSize"}, r, "a pool registration");
          std::string name;
          int startSize = 0;
          bool ok = ReadRequired(p, "template", r, at, name);
          if (ReadOptional(p, "startSize", r, at, startSize))
            ok = Range::Between(0.0f, 10000.0f).Check(static_cast<float>(startSize), r, Child(at, "startSize")) && ok;
          else
            ok = false;
          if (!ok) continue;
          if (_lib.templates.count(name) == 0) {
            r.Error(Child(at, "template"), "no template named \"" + name + "\"");
            continue;
          }
          if (!seen.insert(name).second) {
            r.Error(Child(at, "template"), "\"" + name + "\" is registered twice");
            continue;
          }
          _content.pools.emplace_back(_lib.templates.at(name), startSize);
        }
      }
    }
  }

  // --- ui.json "uiController" ----------------------------------------------------------------

  void ReadUiController(const Json& ui, int uiTree) {
    const Reporter r = R("ui.json");
    const auto controller = ui.find("uiController");
    if (controller == ui.end()) {
      r.Error("/uiController", "is missing");
      return;
    }
    if (!controller->is_object()) {
      r.TypeError("/uiController", *controller, "an object of the UI controller's fields");
      return;
    }
    AuthoredComponent authored;  // holds the resolved references for the checks below
    authored.path = "/uiController";
    const AuthoredTree* tree = uiTree >= 0 ? _lib.trees[static_cast<std::size_t>(uiTree)].get() : nullptr;
    FieldContext ctx(r, _lib, tree, &authored, "/uiController");
    ReadReflected<UIController>(*controller, ctx, _content.uiController, [](std::string_view field) -> std::string {
      if (field == "CrossfadeImageFadeTime" || field == "CrossfadeEaseType") return "is set in game.json \"crossfade\"";
      return {};
    });
    _content.uiController.insert(_content.uiController.end(), _crossfadePlans.begin(), _crossfadePlans.end());
    if (!controller->contains("CrossfadeImage") || controller->at("CrossfadeImage").is_null())
      r.Error("/uiController/CrossfadeImage", "is missing: the hand-over between levels fades it in and out");

    for (const char* map : {"PanelLists", "PopupLists"}) {
      const bool panels = map == std::string("PanelLists");
      const std::string mapAt = Child("/uiController", map);
      const auto entries = controller->find(map);
      if (entries == controller->end() || !entries->is_object()) {
        if (panels) r.Error(mapAt, "is missing: the game opens the in-game and game-over panels through it");
        continue;
      }
      for (const auto& [key, value] : entries->items()) {
        ContentTypes type = ContentTypes::None;
        const std::string at = Child(mapAt, key);
        if (!ReadValue(Json(key), r, at, type)) continue;
        const bool isPanel = static_cast<int>(type) > 100;
        if (isPanel != panels) {
          r.Error(at, key + (isPanel ? " is a panel; panels go in PanelLists" : " is a popup; popups go in PopupLists"));
          continue;
        }
        const auto target = authored.refs.find(Child("", map) + Child("", key));
        if (target == authored.refs.end()) continue;
        const AuthoredComponent* content = AuthoredComponentAt(_lib, target->second);
        if (content != nullptr && content->type->name != ContentClass(type))
          r.Error(at, std::string("needs a component of type ") + ContentClass(type) + "; it points at one of type " +
                          content->type->name);
        if (const AuthoredNode* node = NodeAt(_lib, target->second); node != nullptr && node->active)
          r.Error(at, "\"" + node->name + "\" is active at start: its switcher shows it, so author it inactive");
      }
      if (panels)
        for (const char* needed : {"InGamePanel", "GameOverPanel"})
          if (!entries->contains(needed)) r.Error(mapAt, std::string("has no ") + needed + " entry: the game opens it");
    }
  }

  // --- levels.json -------------------------------------------------------------------------

  std::vector<engine::TemplatePtr> ReadTemplateList(const Json& doc, const char* key, std::vector<int>& ids) {
    const Reporter r = R("levels.json");
    std::vector<engine::TemplatePtr> out;
    const auto list = doc.find(key);
    const std::string at = Child("", key);
    if (list == doc.end()) return out;
    if (!list->is_array()) {
      r.TypeError(at, *list, "a list of level template names");
      return out;
    }
    FieldContext ctx(r, _lib, nullptr, nullptr, "");
    for (std::size_t i = 0; i < list->size(); ++i) {
      auto found = ctx.ResolveTemplate((*list)[i], Child(at, i), Want<LevelBehaviour>());
      if (!found) continue;
      out.push_back(*found);
      ids.push_back(_lib.templateIds.at((*found)->Name()));
    }
    return out;
  }

  template <class Record>
  std::vector<std::shared_ptr<const Record>> ReadRecordList(const Json& doc, const char* key,
                                                            std::vector<std::string>& paths) {
    const Reporter r = R("levels.json");
    std::vector<std::shared_ptr<const Record>> out;
    const auto list = doc.find(key);
    const std::string at = Child("", key);
    if (list == doc.end()) return out;
    if (!list->is_array()) {
      r.TypeError(at, *list, "a list of level records");
      return out;
    }
    constexpr bool tutorial = std::is_same_v<Record, TutorialLevelData>;
    for (std::size_t i = 0; i < list->size(); ++i) {
      auto record = ReadRecord((*list)[i], r, Child(at, i), tutorial);
      if (!record) continue;
      CheckRecordColors(*record, Child(at, i));
      out.push_back(std::static_pointer_cast<const Record>(std::shared_ptr<const LevelData>(record)));
      paths.push_back(Child(at, i));
    }
    return out;
  }

  void CheckRecordColors(const LevelData& record, const std::string& at) {
    for (std::size_t i = 0; i < record.BallColors.size(); ++i) {
      const BallColor color = record.BallColors[i];
      if (color != BallColor::None && _ballsAuthored && !HasBall(color))
        R("levels.json").Error(Child(Child(at, "BallColors"), i), ToString(color) + " has no ball template in balls.json");
    }
  }

  bool HasBall(BallColor color) const {
    return std::any_of(_content.balls.begin(), _content.balls.end(), [&](const auto& b) { return b.first == color; });
  }

  // The cup count of a level template, from its LevelBehaviour's CupController; none when the
  // template cannot tell (its own problems are reported where it is described).
  std::optional<int> CupCount(int templateId) const {
    const AuthoredTree& tree = *_lib.trees[static_cast<std::size_t>(templateId)];
    for (const auto& component : tree.nodes.front().components) {
      if (component.type->name != "LevelBehaviour") continue;
      const auto row = component.refs.find("/_cupController");
      if (row == component.refs.end()) return std::nullopt;
      const AuthoredComponent* cups = AuthoredComponentAt(_lib, row->second);
      if (cups == nullptr || !cups->data.contains("_cups") || !cups->data.at("_cups").is_array()) return std::nullopt;
      const int count = static_cast<int>(cups->data.at("_cups").size());
      if (count > kCupSlots) return std::nullopt;
      return count;
    }
    return std::nullopt;
  }

  void CheckPair(const LevelData& record, const std::string& recordAt, int templateId) {
    const std::optional<int> cups = CupCount(templateId);
    if (!cups) return;
    const auto slots = _boardSlots.find(record.BallCountType);
    const int boardSlots = slots == _boardSlots.end() ? -1 : slots->second;
    const std::string& name = _lib.trees[static_cast<std::size_t>(templateId)]->name;
    for (const auto& problem : ValidateLevelData(record, *cups, boardSlots))
      R("levels.json").Error(recordAt, problem + " (played with \"" + name + "\")");
  }

  void ReadLevels(const Json& doc) {
    const Reporter r = R("levels.json");
    ReportUnknownKeys(doc, "", {"TutorialLevels", "TutorialLevelDatas", "Levels", "LevelDatas", "Minigames"}, r,
                      "levels.json");
    std::vector<int> tutorialIds, levelIds, minigameIds;
    std::vector<std::string> tutorialPaths, levelPaths;
    _content.tutorialLevels = ReadTemplateList(doc, "TutorialLevels", tutorialIds);
    _content.tutorialLevelDatas = ReadRecordList<TutorialLevelData>(doc, "TutorialLevelDatas", tutorialPaths);
    _content.levels = ReadTemplateList(doc, "Levels", levelIds);
    _content.levelDatas = ReadRecordList<LevelData>(doc, "LevelDatas", levelPaths);
    _content.minigames = ReadTemplateList(doc, "Minigames", minigameIds);

    const bool minigame = _content.settings.sceneController == SceneControllerKind::Minigame;
    const char* needed = minigame ? "Minigames" : "Levels";
    if (!doc.contains(needed))
      r.Error(Child("", needed), std::string("is missing: the ") + (minigame ? "minigame" : "standalone") +
                                     " mode needs at least one template there");
    else if (doc.at(needed).is_array() && doc.at(needed).empty())
      r.Error(Child("", needed), std::string("is empty: the ") + (minigame ? "minigame" : "standalone") +
                                     " mode needs at least one template there");

    // Only the first tutorial template is played, with every tutorial record that can come.
    if (!tutorialIds.empty())
      for (std::size_t j = 0; j < _content.tutorialLevelDatas.size(); ++j)
        CheckPair(*_content.tutorialLevelDatas[j], tutorialPaths[j], tutorialIds.front());
    if (!_content.tutorialLevels.empty() && !_content.tutorialLevelDatas.empty() && _ballsAuthored)
      for (BallColor color : TutorialColors())
        if (!HasBall(color))
          r.Error("/TutorialLevelDatas/0", "the tutorial launches " + ToString(color) +
                                               " balls, and " + ToString(color) + " has no ball template in balls.json");

    // Both regular lists wrap with the stored level: template i meets record j whenever
    // i and j agree modulo the gcd of the two lengths.
    const std::size_t n = levelIds.size(), m = _content.levelDatas.size();
    if (n > 0 && m > 0) {
      const std::size_t g = std::gcd(n, m);
      for (std::size_t j = 0; j < m; ++j)
        for (std::size_t i = j % g; i < n; i += g) CheckPair(*_content.levelDatas[j], levelPaths[j], levelIds[i]);
    }
  }

  // --- checks across components ------------------------------------------------------------

  void CheckComponents() {
    // Trigger entries and pointer presses reach only the components on the collider's own object.
    auto isTrigger = [](const AuthoredComponent& c) {
      return c.type->name == "Collider" && c.data.contains("trigger") && c.data.at("trigger") == true;
    };
    auto isCollider = [](const AuthoredComponent& c) { return c.type->name == "Collider"; };
    for (const auto& tree : _authored) {
      const Reporter r = R(tree->file);
      for (std::size_t n = 0; n < tree->nodes.size(); ++n)
        for (const auto& component : tree->nodes[n].components) {
          const AuthoredNode& node = tree->nodes[n];
          const std::string& type = component.type->name;
          const Json& data = component.data;
          if (type == "CupBehaviour")
            if (const auto trigger = component.refs.find("/_trigger"); trigger != component.refs.end()) {
              const AuthoredComponent* collider = AuthoredComponentAt(_lib, trigger->second);
              if (trigger->second.tree != tree->id || trigger->second.node != static_cast<int>(n))
                r.Error(Child(component.path, "_trigger"),
                        "the trigger is on \"" + NodeAt(_lib, trigger->second)->name + "\", not on the cup's own object \"" +
                            node.name + "\": trigger entries reach only the components of the collider's own object");
              else if (collider != nullptr && !isTrigger(*collider))
                r.Error(Child(component.path, "_trigger"), "the collider is not a trigger (\"trigger\": true)");
            }
          if (type == "PlayerBehaviour" && std::none_of(node.components.begin(), node.components.end(), isTrigger))
            r.Error(component.path, "\"" + node.name + "\" has no trigger Collider: the character notices a ball through "
                                    "one on its own object");
          if (type == "ClickObject" && std::none_of(node.components.begin(), node.components.end(), isCollider))
            r.Error(component.path, "\"" + node.name + "\" has no Collider: presses reach it through one on its own object");
          if (type == "CupController" && data.contains("_cups") && data["_cups"].is_array() &&
              data["_cups"].size() > static_cast<std::size_t>(kCupSlots))
            r.Error(Child(component.path, "_cups"), "has " + std::to_string(data["_cups"].size()) +
                                                        " cups; a level has at most " + std::to_string(kCupSlots));
          if (type == "MovingCoinsElement" && data.contains("_coinList") && data["_coinList"].is_array() &&
              data["_coinList"].size() < 2)
            r.Error(Child(component.path, "_coinList"),
                    "has " + std::to_string(data["_coinList"].size()) +
                        (data["_coinList"].size() == 1 ? " coin" : " coins") +
                        "; a coin burst needs at least 2 (the first and the last report the arrivals)");
          if (type == "PlayerBehaviour")
            for (const char* rope : {"_leftrope", "_rightRope"}) {
              const auto target = component.refs.find(Child("", rope));
              if (target == component.refs.end()) continue;
              const AuthoredNode* ropeNode = NodeAt(_lib, target->second);
              const bool hasCursor =
                  ropeNode != nullptr && std::any_of(ropeNode->components.begin(), ropeNode->components.end(),
                                                     [](const AuthoredComponent& c) { return c.type->name == "RopeCursor"; });
              if (!hasCursor)
                r.Error(Child(component.path, rope), "the rope's object \"" + (ropeNode ? ropeNode->name : "") +
                                                         "\" has no RopeCursor: the level shortens the rope through it");
            }
        }
    }
  }

  void CheckBalls() {
    if (_ballsAuthored && _content.balls.empty())
      R("balls.json").Error("/balls", "is empty: launchers need at least one ball to draw from");
  }

  fs::path _folder;
  Diagnostics& _diag;
  LoadedContent& _content;
  Library& _lib;
  std::vector<std::shared_ptr<AuthoredTree>> _authored;  // template files and scene files
  std::map<std::string, std::string> _templateFiles;  // template name to the file that made it
  std::map<BallCountType, int> _boardSlots;
  std::vector<FieldPlan> _crossfadePlans;
  bool _ballsAuthored = false;
};

}  // namespace

ContentLoadResult LoadContent(const fs::path& folder) {
  Diagnostics diagnostics;
  auto content = std::make_shared<LoadedContent>();
  Loader(folder, diagnostics, *content).Run();
  ContentLoadResult result;
  result.problems = diagnostics.Lines();
  if (result.problems.empty()) result.content = std::move(content);
  return result;
}

const GameSettings& Settings(const LoadedContent& content) { return content.settings; }

engine::TemplatePtr FindTemplate(const LoadedContent& content, std::string_view name) {
  const auto it = content.library.templates.find(std::string(name));
  return it == content.library.templates.end() ? nullptr : it->second;
}

}  // namespace content
