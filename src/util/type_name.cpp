/*
 * Demangles a type's name and turns each "::" into a dot, so "Panels::InGamePanel" comes back as
 * "Panels.InGamePanel".
 */
#include "util/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string DemangledTypeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates with malloc, hence free as deleter; on failure the mangled name is
  // used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  const std::string raw = status == 0 && demangled ? demangled.get() : type.name();
  std::string name;
  name.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == ':' && i + 1 < raw.size() && raw[i + 1] == ':') {
      name.push_back('.');
      ++i;
    } else {
      name.push_back(raw[i]);
    }
  }
  return name;
}
