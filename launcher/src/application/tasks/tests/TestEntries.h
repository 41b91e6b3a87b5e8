#pragma once
// Valid update entries for tests of the update steps; their addresses never resolve.
#include "updating/shared/UpdateEntry.h"

#include <string>

inline UpdateEntry testEntry(const std::string& component, const std::string& version) {
    UpdateEntry made;
    made.version = version;
    made.manifestUrl = "https://files.tundrel.invalid/" + component + ".json";
    made.componentName = component;
    made.valid = true;
    return made;
}
