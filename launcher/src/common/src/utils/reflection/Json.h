#pragma once
// JSON binding: maps jsoncpp values onto reflected objects and back.
//
//   parseJson   text -> Json::Value (jsoncpp defaults with "rejectDupKeys"); a failure is one error
//   fromJson    Json::Value -> object; every problem becomes a (path, message) pair in the context
//   toJson      object -> Json::Value; fields in registration order, null results left out
//   writeJson   Json::Value -> text through jsoncpp's stream writer (default: tab indentation)
//
// The object handed to fromJson/toJson must exist (constructed by the caller), which registers
// the fields of its struct types. No exception leaves these functions but std::bad_alloc: one of
// jsoncpp, a number conversion, a read hook or a from-string function becomes an error pair.
// Any number of threads may use them at once, each with its own context. See Reflection.h for
// declaring reflected types.

#include "utils/reflection/Accessors.h"
#include "utils/reflection/Registry.h"
#include "utils/reflection/json/ErrorContext.h"

#include <json/value.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reflection::json {

// The reader: applied to an object address and its type record, in the current scope.
struct FromJson {
    const Json::Value* value;
    ErrorContext* context;
    // The read owns the value: each member and element is released once it has been read.
    bool ownsValue = false;

    void operator()(void* object, const TypeInfo* type) const;
    void operator()(StructAccessor accessor) const;
    void operator()(VectorAccessor accessor) const;
    void operator()(std::vector<bool>& vector) const;
    void operator()(MapAccessor accessor) const;
    void operator()(SetAccessor accessor) const;
};

// The writer: stateless.
struct ToJson {
    Json::Value operator()(const void* object, const TypeInfo* type) const;
};

Json::Value parseJson(std::string_view text, ErrorContext& context);
void fromJson(const TypeInfo* type, void* object, const Json::Value& value, ErrorContext& context);
// The same read of a value it may release piece by piece as it goes: the whole tree is never
// held beside the records read from it.
void fromJson(const TypeInfo* type, void* object, Json::Value&& value, ErrorContext& context);
Json::Value toJson(const TypeInfo* type, const void* object);
// parseJson, then fromJson of its result (also when the parse failed).
void parseJsonInto(void* object, const TypeInfo* type, std::string_view text, ErrorContext& context);

// Renders a value with jsoncpp's stream writer; the default indentation is one tab per level,
// an empty indentation puts the document on one line.
std::string writeJson(const Json::Value& value, const std::string& indentation = "\t");

// Typed conveniences over the functions above.
template <class T>
void read(T& object, const Json::Value& value, ErrorContext& context) {
    fromJson(typeOf<T>(), &object, value, context);
}

// Parses and reads; the read is skipped when the parse failed. True when the context holds no error.
template <class T>
bool readText(T& object, std::string_view text, ErrorContext& context) {
    Json::Value value = parseJson(text, context);
    if (context.hasErrors()) return false;
    fromJson(typeOf<T>(), &object, std::move(value), context);
    return !context.hasErrors();
}

template <class T>
Json::Value write(const T& object) {
    return toJson(typeOf<T>(), &object);
}

template <class T>
std::string writeText(const T& object, const std::string& indentation = "\t") {
    return writeJson(write(object), indentation);
}

}  // namespace reflection::json
