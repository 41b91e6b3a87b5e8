#pragma once
// Reflection: declare a record once, map it to and from JSON (utils/reflection/Json.h).
//
// Declaring a reflected struct: give each reflected member its JSON name with REFLECT; the member's
// default initialiser registers it on the first construction of the struct, once per process, in
// declaration order (thread-safe). Optional further arguments are the member's initial value.
//
//     struct LaunchAttemptsFile {
//         int version = REFLECT(version, "version");
//         std::vector<std::string> attempts = REFLECT(attempts, "attempts");
//         std::string level = REFLECT(level, "level", "info");      // initial value "info"
//         std::optional<Other> other = REFLECT(other, "other");      // null/absent when empty
//         std::map<std::string, int> counts = REFLECT(counts, "counts");
//         int notReflected = 0;                                      // plain members are ignored
//     };
//
// Reflected enumerations are declared with REFLECTED_ENUM (an `enum class` with `int` underneath;
// REFLECTED_ENUM_AS names another underlying integer type). They read and write as their
// enumerator names, matched ignoring case:
//
//     REFLECTED_ENUM(PackageEntryType, File = 0, Directory = 1, Link = 2);
//
// Inside a class use REFLECTED_NESTED_ENUM (same arguments).
//
// Reading and writing (see Json.h):
//
//     reflection::json::ErrorContext ctx([] { return std::string("LaunchAttempts"); });
//     LaunchAttemptsFile file;
//     reflection::json::readText(file, text, ctx);       // parse + map; problems land in ctx
//     if (ctx.hasErrors()) ...
//     std::string out = reflection::json::writeText(file); // jsoncpp's default writer
//
// Rules of REFLECT:
// - Do not initialise a reflected member in a constructor's member-initialiser list or through
//   aggregate initialisation: that skips its default initialiser. Assign in the body instead.
//   The first object of a struct must be made by a constructor that runs the default initialisers
//   (copies made later need not).
// - Member types: bool, integers, float, double, std::string, reflected enums and structs, and
//   std::optional, std::vector, std::set and std::map<std::string, V> of those.

#include "utils/reflection/Accessors.h"
#include "utils/reflection/Registry.h"
#include "utils/reflection/TypeInfo.h"
#include "utils/support/NoDestructor.h"

#define REFLECT(member, jsonName, ...)                                                                                 \
    ::reflection::detail::reflectMember([] {}, this, &this->member, jsonName,                                          \
                                        &::reflection::detail::noFieldOptions __VA_OPT__(, ) __VA_ARGS__)

// As REFLECT, with field options: a plain function `void(reflection::FieldInfo&)`.
#define REFLECT_WITH_OPTIONS(member, jsonName, options, ...)                                                           \
    ::reflection::detail::reflectMember([] {}, this, &this->member, jsonName, options __VA_OPT__(, ) __VA_ARGS__)

// --- enumerations ---------------------------------------------------------------------------
#define REFLECTION_PARENS ()
#define REFLECTION_EXPAND(...)                                                                                         \
    REFLECTION_EXPAND3(REFLECTION_EXPAND3(REFLECTION_EXPAND3(REFLECTION_EXPAND3(__VA_ARGS__))))
#define REFLECTION_EXPAND3(...)                                                                                        \
    REFLECTION_EXPAND2(REFLECTION_EXPAND2(REFLECTION_EXPAND2(REFLECTION_EXPAND2(__VA_ARGS__))))
#define REFLECTION_EXPAND2(...)                                                                                        \
    REFLECTION_EXPAND1(REFLECTION_EXPAND1(REFLECTION_EXPAND1(REFLECTION_EXPAND1(__VA_ARGS__))))
#define REFLECTION_EXPAND1(...) __VA_ARGS__
#define REFLECTION_FOR_EACH(macro, data, ...)                                                                          \
    __VA_OPT__(REFLECTION_EXPAND(REFLECTION_FOR_EACH_HELPER(macro, data, __VA_ARGS__)))
#define REFLECTION_FOR_EACH_HELPER(macro, data, first, ...)                                                            \
    macro(data, first) __VA_OPT__(REFLECTION_FOR_EACH_AGAIN REFLECTION_PARENS(macro, data, __VA_ARGS__))
#define REFLECTION_FOR_EACH_AGAIN() REFLECTION_FOR_EACH_HELPER
#define REFLECTION_ENUM_TEXT(Name, e) #e,
#define REFLECTION_ENUM_VALUE(Name, e) static_cast<std::int64_t>((::reflection::detail::EnumCapture<Name>)Name::e),

#define REFLECTION_ENUM_IMPL(friendKeyword, Name, Underlying, ...)                                                     \
    enum class Name : Underlying { __VA_ARGS__ };                                                                      \
    friendKeyword inline const ::reflection::detail::EnumTable& reflectionEnumTable(Name) {                            \
        static ::util::NoDestructor<const ::reflection::detail::EnumTable> table(                                      \
            ::reflection::detail::EnumTable{#Name,                                                                     \
                                            {REFLECTION_FOR_EACH(REFLECTION_ENUM_TEXT, Name, __VA_ARGS__)},            \
                                            {REFLECTION_FOR_EACH(REFLECTION_ENUM_VALUE, Name, __VA_ARGS__)}});         \
        return *table;                                                                                                 \
    }

#define REFLECTED_ENUM_AS(Name, Underlying, ...) REFLECTION_ENUM_IMPL(, Name, Underlying, __VA_ARGS__)
#define REFLECTED_ENUM(Name, ...) REFLECTION_ENUM_IMPL(, Name, int, __VA_ARGS__)
#define REFLECTED_NESTED_ENUM(Name, ...) REFLECTION_ENUM_IMPL(friend, Name, int, __VA_ARGS__)
