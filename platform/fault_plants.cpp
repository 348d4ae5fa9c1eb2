/*
 * Planted names and one watcher live in a single process-wide object, searched by exact name on
 * each query.
 */
#include "platform/fault_plants.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

struct Plants {
  std::vector<std::string> names;
  std::function<void(std::string_view)> watcher;
};

Plants& ThePlants() {
  static Plants plants;
  return plants;
}

}  // namespace

bool IsPlanted(std::string_view name) {
  Plants& p = ThePlants();
  if (p.names.empty() || std::find(p.names.begin(), p.names.end(), name) == p.names.end()) return false;
  // Runs before the caller gets its answer, so before the fault happens.
  if (p.watcher) p.watcher(name);
  return true;
}

void Plant(std::string name) { ThePlants().names.push_back(std::move(name)); }

// The watcher stays set.
void ClearPlants() { ThePlants().names.clear(); }

// An empty function turns the notices off.
void SetPlantWatcher(std::function<void(std::string_view)> watcher) { ThePlants().watcher = std::move(watcher); }

}  // namespace platform
