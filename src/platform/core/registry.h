#pragma once
// Every live instance of one component type, in the order they were created: for the few types
// some code looks through every frame, where a search of the scene would walk every object. An
// instance is listed from its OnCreate to its OnDestroy; readers skip what is not shown or not
// in their scene. Games run on one thread each, and the list is shared: no two at once.
#include <algorithm>
#include <vector>

namespace engine {

template <class T>
class Registry {
 public:
  static const std::vector<T*>& All() { return List(); }
  static void Add(T* instance) { List().push_back(instance); }
  static void Remove(T* instance) { std::erase(List(), instance); }

 private:
  static std::vector<T*>& List() {
    static std::vector<T*> instances;
    return instances;
  }
};

}  // namespace engine
