/*
 * Logs an unset field once per instance, remembering its exact text: _coinList[0] and _coinList[1]
 * count as two fields and get a message each.
 */
#include "ui/missing_widgets.h"

#include <algorithm>

#include "platform/core/log.h"
#include "util/type_name.h"

void MissingWidgets::Report(const engine::Component& owner, std::string_view field) {
  if (std::find(_reported.begin(), _reported.end(), field) != _reported.end()) return;
  _reported.emplace_back(field);
  engine::Log::Error(DynamicTypeName(owner) + ": the authored field " + std::string(field) +
                     " is not set; that widget is skipped.");
}
