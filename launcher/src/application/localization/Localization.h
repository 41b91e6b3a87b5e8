#pragma once
// Localization: the translation table of one locale, read from its embedded locale file, and the
// lookup of one English message in it with the game's name filled in.
//
//     const auto table = localization::loadTranslations("de-DE");
//     std::string title = localization::translate(table, "<game> Launcher");
//
// The locale code is only a lookup key into the embedded table ("<code>.json"); it is never used
// as a path. Nothing here throws for a missing or malformed locale: the table is then empty and
// translate answers the English key.
#include "utils/reflection/Reflection.h"

#include <map>
#include <string>
#include <vector>

namespace localization {

struct LocaleData {
    // English message id -> its translations (the first one is used).
    std::map<std::string, std::vector<std::string>> messages = REFLECT(messages, "messages");
};

struct LocalizationFile {
    std::string domain = REFLECT(domain, "domain");  // read, never used
    LocaleData locale_data = REFLECT(locale_data, "locale_data");
};

using TranslationTable = std::map<std::string, std::string>;

// The table of "<locale>.json": id -> first translation, empty translations left out. Empty when
// the locale has no embedded file or its file cannot be read or mapped (logged).
[[nodiscard]] TranslationTable loadTranslations(const std::string& locale);

// The translation of `key` (line feeds looked up as blanks), else the key itself with an Error
// record; then every "<game>" replaced by "Tundrel".
[[nodiscard]] std::string translate(const TranslationTable& table, const std::string& key);

}  // namespace localization
