#pragma once
// Field option of a member that holds a record (directly, in a list or an optional): builds one
// throw-away instance of the held record while the member registers, so that the first
// construction of the holder registers the held record's fields too.
#include "utils/reflection/TypeInfo.h"

namespace io::cardellservices::detail {

template <class Held>
void registerHeldRecord(reflection::FieldInfo&) {
    [[maybe_unused]] const Held instance;
}

}  // namespace io::cardellservices::detail

// REFLECT for a member holding records of type Held.
#define REFLECT_HOLDING(member, jsonName, Held)                                                                        \
    REFLECT_WITH_OPTIONS(member, jsonName, &::io::cardellservices::detail::registerHeldRecord<Held>)
