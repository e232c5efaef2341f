// levels.json: the scene controller's template lists and level records, each record checked
// against the level templates it can be played with.
#include <algorithm>
#include <numeric>

#include "content/field_readers.h"
#include "content/json_values.h"
#include "content/loader.h"
#include "content/records.h"
#include "level/level_behaviour.h"

namespace content {

std::vector<engine::TemplatePtr> Loader::ReadTemplateList(const Json& doc, const char* key, std::vector<int>& ids) {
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
std::vector<std::shared_ptr<const Record>> Loader::ReadRecordList(const Json& doc, const char* key,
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

void Loader::CheckRecordColors(const LevelData& record, const std::string& at) {
  for (std::size_t i = 0; i < record.BallColors.size(); ++i) {
    const BallColor color = record.BallColors[i];
    if (color != BallColor::None && _ballsAuthored && !HasBall(color))
      R("levels.json").Error(Child(Child(at, "BallColors"), i), ToString(color) + " has no ball template in balls.json");
  }
}

bool Loader::HasBall(BallColor color) const {
  return std::any_of(_content.balls.begin(), _content.balls.end(), [&](const auto& b) { return b.first == color; });
}

// The cup count of a level template, from its LevelBehaviour's CupController; none when the
// template cannot tell (its own problems are reported where it is described).
std::optional<int> Loader::CupCount(int templateId) const {
  const ComponentType* level = FindComponentType(std::type_index(typeid(LevelBehaviour)));
  const AuthoredTree& tree = *_lib.trees[static_cast<std::size_t>(templateId)];
  for (const auto& component : tree.nodes.front().components) {
    if (component.type != level) continue;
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

void Loader::CheckPair(const LevelData& record, const std::string& recordAt, int templateId) {
  const std::optional<int> cups = CupCount(templateId);
  if (!cups) return;
  const auto slots = _boardSlots.find(record.BallCountType);
  const int boardSlots = slots == _boardSlots.end() ? -1 : slots->second;
  const std::string& name = _lib.trees[static_cast<std::size_t>(templateId)]->name;
  for (const auto& problem : ValidateLevelData(record, *cups, boardSlots))
    R("levels.json").Error(recordAt, problem + " (played with \"" + name + "\")");
}

void Loader::ReadLevels(const Json& doc) {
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
  // The tutorial's launchers fire a fixed sequence; each of its colours needs a ball.
  const std::vector<BallColor>& sequence = TutorialBallColors();
  if (!_content.tutorialLevels.empty() && !_content.tutorialLevelDatas.empty() && _ballsAuthored)
    for (auto color = sequence.begin(); color != sequence.end(); ++color)
      if (std::find(sequence.begin(), color, *color) == color && !HasBall(*color))
        r.Error("/TutorialLevelDatas/0", "the tutorial launches " + ToString(*color) + " balls, and " +
                                             ToString(*color) + " has no ball template in balls.json");

  // Both regular lists wrap with the stored level: template i meets record j whenever
  // i and j agree modulo the gcd of the two lengths.
  const std::size_t n = levelIds.size(), m = _content.levelDatas.size();
  if (n > 0 && m > 0) {
    const std::size_t g = std::gcd(n, m);
    for (std::size_t j = 0; j < m; ++j)
      for (std::size_t i = j % g; i < n; i += g) CheckPair(*_content.levelDatas[j], levelPaths[j], levelIds[i]);
  }
}

}  // namespace content
