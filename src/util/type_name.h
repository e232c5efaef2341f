#pragma once
// Class names for log lines and generated object names, as the code spells them
// ("Panels.InGamePanel" for a class in a namespace).
#include <string>
#include <typeinfo>

std::string DemangledTypeName(const std::type_info& type);

template <class T>
std::string TypeName() {
  return DemangledTypeName(typeid(T));
}

template <class T>
std::string DynamicTypeName(const T& value) {
  return DemangledTypeName(typeid(value));
}
