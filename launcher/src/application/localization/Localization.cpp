/*
 * Turns a locale code into a message table and answers texts from it. loadTranslations has
 * loadLocale find, parse and map the embedded JSON, then keeps the first translation of each id;
 * the caller hands that table to translate for each message. Failures are logged and end in an
 * empty table or the key's own text, so callers need no error path.
 */
#include "application/localization/Localization.h"

#include "application/localization/EmbeddedFileSystem.h"
#include "utils/logging/LogMessage.h"
#include "utils/reflection/Json.h"

#include <string_view>
#include <system_error>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "localization"

namespace localization {
namespace {

constexpr std::string_view kPlaceholder = "<game>";
constexpr std::string_view kGameName = "Tundrel";

bool loadLocale(const std::string& locale, LocalizationFile& file) {
    // The code is a key into the compiled-in table, used unchanged; it never reaches the disk.
    const std::string name = locale + ".json";
    const EmbeddedFileSystem files = getLocaleFileSystem();
    if (!files.exists(name)) {
        LOGGING_LOG(Error) << "No locale matching [" << name << "] found.";
        return false;
    }
    EmbeddedFile bytes;
    try {
        bytes = files.open(name);
    } catch (const std::system_error&) {
        // Only a name that normalizes to the root folder gets here; ".json" names never do.
        LOGGING_LOG(Error) << "No locale matching [" << name << "] found.";
        return false;
    }

    reflection::json::ErrorContext context([] { return std::string("test"); });
    const Json::Value value = reflection::json::parseJson(
        std::string_view(bytes.begin(), static_cast<std::size_t>(bytes.end() - bytes.begin())), context);
    // Parsing and mapping report into the same context, and mapping is skipped once parsing has
    // failed.
    if (!context.hasErrors()) reflection::json::read(file, value, context);
    if (!context.hasErrors()) return true;
    for (const auto& [path, message] : context.errors())
        LOGGING_LOG(Debug) << path << ": " << message;
    // After false the content of file is not to be relied on; loadTranslations returns before
    // looking at it.
    return false;
}

}  // namespace

TranslationTable loadTranslations(const std::string& locale) {
    TranslationTable table;
    LocalizationFile file;
    if (!loadLocale(locale, file)) return table;
    // The generator writes "" for an id without a translation. Leaving it out makes translate fall
    // back to the English key instead of showing blank text.
    for (const auto& [id, translations] : file.locale_data.messages)
        if (!translations.empty() && !translations.front().empty()) table.emplace(id, translations.front());
    return table;
}

std::string translate(const TranslationTable& table, const std::string& key) {
    // Only the lookup copy loses its line feeds: "a\nb" is searched as "a b", but a miss still
    // returns "a\nb".
    std::string result = key;
    std::string lookup = key;
    for (char& c : lookup)
        if (c == '\n') c = ' ';
    if (const auto found = table.find(lookup); found != table.end())
        result = found->second;
    else
        LOGGING_LOG(Error) << "No translation found for \"" << lookup << "\"";

    // This also runs on a key that was not found. In "<game> Launcher" the 6 characters at 0
    // become 7 and the search resumes at 7, so inserted text is never scanned again.
    for (std::size_t at = result.find(kPlaceholder); at != std::string::npos; at = result.find(kPlaceholder, at)) {
        result.replace(at, kPlaceholder.size(), kGameName);
        at += kGameName.size();
    }
    return result;
}

}  // namespace localization
