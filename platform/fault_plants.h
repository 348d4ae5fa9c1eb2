// Faults planted on purpose. The command walk's own tests break the program
// at a named point (a page-object move left out of undo, a record written a
// byte off, a printed page that loses its last line...) and check that the
// walk reports what broke, at the step that broke it: a check that never
// fails is no check. A point asks IsPlanted with its name and does the wrong
// thing only when a test planted that name in its own process; no setting,
// file or environment of the programs reaches them, and nothing is planted
// unless Plant was called.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Whether the fault of this name is planted; when it is, the watcher hears
// that the point was reached (the walk notes the step).
bool IsPlanted(std::string_view name);
// Plants a fault (the walk's --plant), or takes every plant away.
void Plant(std::string name);
void ClearPlants();
// Told the name each time a planted point does its wrong thing.
void SetPlantWatcher(std::function<void(std::string_view)> watcher);

}  // namespace platform
