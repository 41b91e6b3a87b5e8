#pragma once
// Breadcrumb and event levels and the breadcrumb categories of the crash reporter.
//
// Level names: the header name is the enumerator's own ("Debug" .. "Fatal", "Count"; "INVALID"
// for any other value); the JSON name is "debug" .. "fatal", "unknown" for anything outside 0-4.
// Category names: twenty fixed names, "unknown" for anything outside 0-19.

#include "utils/reflection/Reflection.h"

#include <ostream>
#include <string>
#include <string_view>

namespace sentry {

REFLECTED_ENUM(Level, Debug = 0, Info = 1, Warning = 2, Error = 3, Fatal = 4, Count = 5);

enum class Category : int {
    Startup = 0,
    Shutdown = 1,
    Auth = 2,
    Messaging = 3,
    Game = 4,
    Network = 5,
    Analytics = 6,
    Product = 7,
    Skins = 8,
    Thread = 9,
    ModelData = 10,
    Config = 11,
    ZelkonLive = 12,
    Test = 13,
    Update = 14,
    File = 15,
    Parsing = 16,
    TundrelServices = 17,
    CardellServices = 18,
    UI = 19,
};

std::string_view levelName(Level level);
std::string levelJsonName(Level level);
std::string categoryName(Category category);
std::ostream& operator<<(std::ostream& os, Level level);

}  // namespace sentry
