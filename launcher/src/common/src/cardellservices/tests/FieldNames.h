#pragma once
// The registered field names of a reflected record, in registration order.
#include "utils/reflection/Reflection.h"

#include <string>
#include <vector>

namespace cardelltest {

template <class T>
std::vector<std::string> fieldNames() {
    std::vector<std::string> names;
    const auto* info = static_cast<const reflection::StructTypeInfo*>(reflection::typeOf<T>()->details);
    for (const auto& field : info->fields->fields)
        names.push_back(field.name);
    return names;
}

template <class T>
std::string typeName() {
    return static_cast<const reflection::StructTypeInfo*>(reflection::typeOf<T>()->details)->name();
}

}  // namespace cardelltest
