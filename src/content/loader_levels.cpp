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

std::vector<std::optional<int>> Loader::ReadTemplateList(const Json& doc, const char* key,
                                                        std::vector<engine::TemplatePtr>& out) {
  const Reporter r = R("levels.json");
  std::vector<std::optional<int>> ids;
  const auto list = doc.find(key);
  const std::string at = Child("", key);
  if (list == doc.end()) return ids;
  if (!list->is_array()) {
    r.TypeError(at, *list, "a list of level template names");
    return ids;
  }
  FieldContext ctx(r, _lib, nullptr, nullptr, "");
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto found = ctx.ResolveTemplate((*list)[i], Child(at, i), Want<LevelBehaviour>());
    ids.emplace_back(found ? std::optional<int>(_lib.templateIds.at((*found)->Name())) : std::nullopt);
    if (found) out.push_back(*found);
  }
  return ids;
}

template <class Record>
std::vector<std::shared_ptr<const LevelData>> Loader::ReadRecordList(const Json& doc, const char* key,
                                                                     std::vector<std::shared_ptr<const Record>>& out) {
  const Reporter r = R("levels.json");
  std::vector<std::shared_ptr<const LevelData>> records;
  const auto list = doc.find(key);
  const std::string at = Child("", key);
  if (list == doc.end()) return records;
  if (!list->is_array()) {
    r.TypeError(at, *list, "a list of level records");
    return records;
  }
  constexpr bool tutorial = std::is_same_v<Record, TutorialLevelData>;
  for (std::size_t i = 0; i < list->size(); ++i) {
    std::shared_ptr<const LevelData> record = ReadRecord((*list)[i], r, Child(at, i), tutorial);
    if (record) out.push_back(std::static_pointer_cast<const Record>(record));
    // A record with problems of its own is not checked against its levels as well.
    const bool sound = record && CheckRecordColors(*record, Child(at, i));
    records.push_back(sound ? record : nullptr);
  }
  return records;
}

bool Loader::CheckRecordColors(const LevelData& record, const std::string& at) {
  bool sound = true;
  for (std::size_t i = 0; i < record.BallColors.size(); ++i) {
    const BallColor color = record.BallColors[i];
    if (color != BallColor::None && _ballsAuthored && !HasBall(color)) {
      R("levels.json").Error(Child(Child(at, "BallColors"), i), ToString(color) + " has no ball template in balls.json");
      sound = false;
    }
  }
  return sound;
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
  for (const auto& problem : FindLevelDataProblems(record, *cups, boardSlots))
    R("levels.json").Error(problem.field.empty() ? recordAt : recordAt + "/" + problem.field,
                           problem.message + " (played with \"" + name + "\")");
}

void Loader::ReadLevels(const Json& doc) {
  const Reporter r = R("levels.json");
  ReportUnknownKeys(doc, "", {"TutorialLevels", "TutorialLevelDatas", "Levels", "LevelDatas", "Minigames"}, r,
                    "levels.json");
  // By authored index, empty where the entry is reported: templates by tree, records as read.
  const std::vector<std::optional<int>> tutorials = ReadTemplateList(doc, "TutorialLevels", _content.tutorialLevels);
  const auto tutorialRecords = ReadRecordList<TutorialLevelData>(doc, "TutorialLevelDatas", _content.tutorialLevelDatas);
  const std::vector<std::optional<int>> levels = ReadTemplateList(doc, "Levels", _content.levels);
  const auto levelRecords = ReadRecordList<LevelData>(doc, "LevelDatas", _content.levelDatas);
  ReadTemplateList(doc, "Minigames", _content.minigames);

  // The mode the content will be installed in: what its scene controller plays must be there.
  const bool minigame = _options.minigame || _content.settings.sceneController == SceneControllerKind::Minigame;
  const char* needed = minigame ? "Minigames" : "Levels";
  if (!doc.contains(needed))
    r.Error(Child("", needed), std::string("is missing: the ") + (minigame ? "minigame" : "standalone") +
                                   " mode needs at least one template there");
  else if (doc.at(needed).is_array() && doc.at(needed).empty())
    r.Error(Child("", needed), std::string("is empty: the ") + (minigame ? "minigame" : "standalone") +
                                   " mode needs at least one template there");

  // Only the first tutorial template is played, with every tutorial record that can come.
  if (!tutorials.empty() && tutorials.front())
    for (std::size_t j = 0; j < tutorialRecords.size(); ++j)
      if (tutorialRecords[j]) CheckPair(*tutorialRecords[j], Child("/TutorialLevelDatas", j), *tutorials.front());
  // The tutorial's launchers fire a fixed sequence; each of its colours needs a ball.
  const std::vector<BallColor>& sequence = TutorialBallColors();
  if (!_content.tutorialLevels.empty() && !_content.tutorialLevelDatas.empty() && _ballsAuthored)
    for (auto color = sequence.begin(); color != sequence.end(); ++color)
      if (std::find(sequence.begin(), color, *color) == color && !HasBall(*color))
        r.Error("/TutorialLevelDatas/0", "the tutorial launches " + ToString(*color) + " balls, and " +
                                             ToString(*color) + " has no ball template in balls.json");

  // Both regular lists wrap with the stored level: template i meets record j whenever
  // i and j agree modulo the gcd of the two lengths.
  const std::size_t n = levels.size(), m = levelRecords.size();
  if (n > 0 && m > 0) {
    const std::size_t g = std::gcd(n, m);
    for (std::size_t j = 0; j < m; ++j)
      for (std::size_t i = j % g; i < n; i += g)
        if (levelRecords[j] && levels[i]) CheckPair(*levelRecords[j], Child("/LevelDatas", j), *levels[i]);
  }
}

}  // namespace content
