/*
 * Turns levels and categories into text, through reflection for log headers and through fixed
 * tables for the crash-report names.
 */
#include "utils/sentry/Level.h"

namespace sentry {

namespace {
// Indexed by the enum's value, so the order must follow Level, just as the next table must follow
// Category.
const char* const kLevelJsonNames[] = {"debug", "info", "warning", "error", "fatal"};
const char* const kCategoryNames[] = {
    "startup",         "shutdown", "auth",   "messaging", "game",      "network",
    "analytics",       "product",  "skins",  "thread",    "modeldata", "config",
    "zelkonlive",      "test",     "update", "file",      "parsing",   "tundrelservices",
    "cardellservices", "UI"};
}  // namespace

std::string_view levelName(Level level) {
    // Looked up on the first call only, then kept.
    static const reflection::EnumTypeInfo* info =
        static_cast<const reflection::EnumTypeInfo*>(reflection::typeOf<Level>()->details);
    return info->nameOf(static_cast<int>(level));
}

std::string levelJsonName(Level level) {
    const int index = static_cast<int>(level);
    // Level::Count is 5 and so gives "unknown"; a new level needs a new name and a higher bound.
    return index >= 0 && index < 5 ? kLevelJsonNames[index] : "unknown";
}

std::string categoryName(Category category) {
    const int index = static_cast<int>(category);
    return index >= 0 && index < 20 ? kCategoryNames[index] : "unknown";
}

std::ostream& operator<<(std::ostream& os, Level level) {
    return os << levelName(level);
}

}  // namespace sentry
