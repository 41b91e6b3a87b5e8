// The format of every embedded locale file: exactly the members "domain" ("messages") and
// "locale_data" -> "messages", the message ids in their fixed order (14, or 18 in "en-US.json"),
// each an array of exactly one string; UTF-8 without a byte-order mark.
#include "application/localization/EmbeddedFileSystem.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Each code plus ".json" names one file in the embedded table. The folder test compares the
// directory listing with this list in both directions, so adding or removing a locale means
// changing the list and the 155 checked in EveryFileHasTheFormat together.
const std::vector<std::string> kCodes = {
    "af-ZA",  "an-ES",   "ar-SA",   "ast-ES", "az-AZ",  "ba-RU",  "bak",    "bar",    "be-BY", "bg-BG", "bn-BD",
    "br-FR",  "brb",     "bs-BA",   "ca-ES",  "chn",    "ckb-IR", "cs-CZ",  "csb-PL", "cv-CU", "cy-GB", "da-DK",
    "de-AT",  "de-CH",   "de-DE",   "dsb-DE", "egl",    "el-GR",  "en-AU",  "en-CA",  "en-GB", "en-NZ", "en-PT",
    "en-UD",  "en-US",   "enp",     "enws",   "eo-UY",  "es-AR",  "es-CL",  "es-EC",  "es-ES", "es-MX", "es-UY",
    "es-VE",  "esan",    "et-EE",   "eu-ES",  "fa-IR",  "fi-FI",  "fil-PH", "fo-FO",  "fr-CA", "fr-FR", "fra-DE",
    "fur-IT", "fy-NL",   "ga-IE",   "gd-GB",  "gl-ES",  "got-DE", "gv-IM",  "haw-US", "he-IL", "hes",   "hi-IN",
    "hr-HR",  "hsb-DE",  "hu-HU",   "hy-AM",  "id-ID",  "ig-NG",  "io-EN",  "is-IS",  "isv",   "it-IT", "ja-JP",
    "jbo-EN", "ka-GE",   "kab-KAB", "kk-KZ",  "kn-IN",  "ko-KR",  "ksh",    "kw-GB",  "la-LA", "lb-LU", "li-LI",
    "lmo",    "lo-LA",   "lol-US",  "lt-LT",  "lv-LV",  "lzh",    "me-ME",  "mi-NZ",  "mk-MK", "mn-MN", "moe",
    "moh-CA", "ms-MY",   "mt-MT",   "nah",    "nds-DE", "ne-NP",  "nl-BE",  "nl-NL",  "nn-NO", "no-NO", "nuk",
    "oc-FR",  "oj-CA",   "ovd",     "pa-IN",  "pl-PL",  "pt-BR",  "pt-PT",  "qya-AA", "ro-RO", "rpr",   "ru-RU",
    "ry-UA",  "sah-SAH", "scn",     "se-NO",  "sjd",    "sk-SK",  "sl-SI",  "so-SO",  "sq-AL", "sr-SP", "sv-SE",
    "swg",    "sxu",     "szl",     "ta-IN",  "th-TH",  "tl-PH",  "tlh-AA", "tok",    "tr-TR", "tt-RU", "tzl-TZL",
    "uk-UA",  "ur-PK",   "uz-UZ",   "val-ES", "vec-IT", "vi-VN",  "vp-VL",  "yi-DE",  "yo-NG", "zh-CN", "zh-HK",
    "zh-TW",
};

// Locales whose files hold the 14 ids with nothing but empty strings as translations. A locale
// that gains its first translation has to leave this list, and the 66 checked in TranslationCounts
// goes down with it.
const std::vector<std::string> kEmpty = {
    "af-ZA",  "an-ES", "az-AZ",  "bak",   "bar",    "br-FR",  "bs-BA",   "ca-ES", "chn",    "ckb-IR", "csb-PL",
    "cv-CU",  "de-AT", "dsb-DE", "egl",   "fo-FO",  "fra-DE", "fur-IT",  "ga-IE", "gd-GB",  "got-DE", "gv-IM",
    "haw-US", "hes",   "hsb-DE", "id-ID", "ig-NG",  "io-EN",  "is-IS",   "isv",   "jbo-EN", "ka-GE",  "kab-KAB",
    "kn-IN",  "ksh",   "la-LA",  "lb-LU", "lv-LV",  "me-ME",  "mi-NZ",   "mk-MK", "moe",    "moh-CA", "mt-MT",
    "ne-NP",  "nuk",   "oc-FR",  "oj-CA", "pa-IN",  "qya-AA", "se-NO",   "sjd",   "sl-SI",  "so-SO",  "sq-AL",
    "swg",    "szl",   "ta-IN",  "tl-PH", "tlh-AA", "tok",    "tzl-TZL", "ur-PK", "uz-UZ",  "vp-VL",  "yo-NG",
};

// The order is part of the format. translationsOf compares a file's ids with a prefix of this
// list: indexes 0 to 13 for an ordinary locale, 0 to 17 for "en-US". An id that only the English
// file carries therefore belongs at the end. Index 10, the uninstall question, is also used by
// number in EnglishTranslatesEveryIdAsItself.
const std::vector<std::string> kIds = {
    "Unable to download <game>. Please try again later.",
    "Unable to download the <game> Native Launcher.",
    "Unable to update the <game> Game Launcher.",
    "Unable to download the <game> Runtime Environment.",
    "Unable to update the <game> Runtime Environment.",
    "Unable to update the <game> Native Launcher.",
    "Unable to relaunch the Tundrel bootstrap.",
    "Unable to start the <game> Runtime Environment. This is most likely caused by a corruption. Please try to "
    "reinstall <game>.",
    "Unable to start <game>, if you are running from a dmg, please drag to Applications and try again.",
    "Unable to initialize the network library.",
    "You are about to uninstall the Tundrel Cinderfall Launcher. Would you like to uninstall the game too? Your saved "
    "game data will not be removed.",
    "<game> Launcher Uninstaller",
    "<game> Launcher",
    "Failed to initialize QRX, please make sure Zelkon App and Tavel Services are up to date and running.",
    "Unable to download the launcher update. Launching previous version...",
    "Unable to update the launcher.",
    "Unable to download the bootstrap update. Launching previous version...",
    "Unable to update the bootstrap.",
};

// Copies the file byte for byte, without any newline or encoding conversion, which is what lets
// the folder test compare the result with the file on disk.
std::string embedded(const std::string& code) {
    const auto file = localization::getLocaleFileSystem().open(code + ".json");
    return std::string(file.begin(), file.end());
}

// The translations of one file, in file order; fails the test on any format fault.
std::vector<std::string> translationsOf(const std::string& code) {
    const std::string text = embedded(code);
    // With a start position of 0, rfind can only match at the very beginning, so 0 means the text
    // starts with the mark. The check is needed because the JSON parser skips a leading mark
    // silently and would accept such a file.
    EXPECT_NE(text.rfind("\xEF\xBB\xBF", 0), 0u) << code << ": byte-order mark";
    Json doc;
    try {
        doc = Json::parse(text);  // also refuses invalid UTF-8
    } catch (const std::exception& e) {
        // The function returns a value, so GoogleTest's fatal ASSERT macros cannot be used here;
        // the failure is recorded and an empty list ends the work on this file.
        ADD_FAILURE() << code << ": " << e.what();
        return {};
    }
    EXPECT_TRUE(doc.is_object());
    // ordered_json keeps the members in file order, so comparing the collected keys also catches
    // swapped members, not just missing or extra ones.
    std::vector<std::string> top;
    for (const auto& item : doc.items())
        top.push_back(item.key());
    EXPECT_EQ(top, (std::vector<std::string>{"domain", "locale_data"})) << code;
    // A missing "domain" yields the null default, which is unequal to "messages", so it shows up
    // as a failed expectation and not as an exception.
    EXPECT_EQ(doc.value("domain", Json()), "messages") << code;
    const Json& data = doc["locale_data"];
    EXPECT_TRUE(data.is_object() && data.size() == 1 && data.contains("messages")) << code;
    const Json& messages = data["messages"];

    const std::size_t count = code == "en-US" ? 18 : 14;
    std::vector<std::string> ids, translations;
    for (const auto& item : messages.items()) {
        ids.push_back(item.key());
        const Json& value = item.value();
        if (!value.is_array() || value.size() != 1 || !value[0].is_string()) {
            ADD_FAILURE() << code << ": " << item.key() << " is not one string";
            // An empty string stands in for the faulty entry so that translations[i] still belongs
            // to ids[i] for the entries after it.
            translations.emplace_back();
            continue;
        }
        translations.push_back(value[0].get<std::string>());
    }
    EXPECT_EQ(ids, std::vector<std::string>(kIds.begin(), kIds.begin() + static_cast<std::ptrdiff_t>(count))) << code;
    return translations;
}

// An id without a translation is stored as an empty string, so the non-empty entries are the
// translated ones.
std::size_t translated(const std::vector<std::string>& translations) {
    return static_cast<std::size_t>(
        std::count_if(translations.begin(), translations.end(), [](const std::string& t) { return !t.empty(); }));
}

TEST(LocaleFiles, EveryFileHasTheFormat) {
    ASSERT_EQ(kCodes.size(), 155u);
    for (const std::string& code : kCodes) {
        SCOPED_TRACE(code);
        // Fatal on purpose: a missing file ends the test before translationsOf tries to open it.
        ASSERT_TRUE(localization::getLocaleFileSystem().exists(code + ".json"));
        (void)translationsOf(code);
    }
}

TEST(LocaleFiles, TheGeneratedFolderHoldsExactlyTheEmbeddedFiles) {
    // readdir gives names in no fixed order; a set makes the comparison independent of it.
    // Skipping names that begin with a dot drops "." and "..".
    std::set<std::string> names;
    DIR* dir = ::opendir(TUNDREL_LOCALE_JSON_DIR);
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') names.insert(entry->d_name);
    ::closedir(dir);
    std::set<std::string> expected;
    for (const std::string& code : kCodes)
        expected.insert(code + ".json");
    EXPECT_EQ(names, expected);
    for (const std::string& code : kCodes) {
        std::ifstream in(std::string(TUNDREL_LOCALE_JSON_DIR) + "/" + code + ".json", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration. A file that cannot be opened reads as an empty string and then
        // fails the comparison.
        const std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(onDisk, embedded(code)) << code;
    }
}

TEST(LocaleFiles, EnglishTranslatesEveryIdAsItself) {
    const auto translations = translationsOf("en-US");
    ASSERT_EQ(translations.size(), 18u);
    for (std::size_t i = 0; i < translations.size(); ++i) {
        std::string expected = kIds[i];
        // The English uninstall text breaks the line after its question. find returns the position
        // of the "t" in "too? ", and 4 characters on is the blank after the question mark, so
        // "too? Your" becomes "too?\nYour".
        if (i == 10) expected.replace(expected.find("too? ") + 4, 1, "\n");
        EXPECT_EQ(translations[i], expected);
    }
}

TEST(LocaleFiles, TranslationCounts) {
    EXPECT_EQ(translated(translationsOf("en-US")), 18u);
    EXPECT_EQ(translated(translationsOf("de-DE")), 14u);
    for (const std::string& code : kEmpty)
        EXPECT_EQ(translated(translationsOf(code)), 0u) << code;
    EXPECT_EQ(kEmpty.size(), 66u);
}

TEST(LocaleFiles, TranslationsAreWellFormed) {
    for (const std::string& code : kCodes) {
        const auto translations = translationsOf(code);
        for (std::size_t i = 0; i < translations.size(); ++i) {
            const std::string& t = translations[i];
            // No blank edges and no stray control characters; a line feed only where the id
            // has a sentence break.
            if (t.empty()) continue;
            EXPECT_NE(t.front(), ' ') << code << " #" << i + 1;
            EXPECT_NE(t.back(), ' ') << code << " #" << i + 1;
            // The cast matters where char is signed: "ö" is the bytes 0xC3 0xB6 in UTF-8, and 0xC3
            // as a signed char is -61, which would count as below 0x20 and fail nearly every
            // non-English text.
            EXPECT_TRUE(std::none_of(t.begin(), t.end(),
                                     [](char c) { return c != '\n' && static_cast<unsigned char>(c) < 0x20; }))
                << code << " #" << i + 1;
        }
    }
}

}  // namespace
