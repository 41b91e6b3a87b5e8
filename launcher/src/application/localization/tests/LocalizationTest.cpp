/*
 * Checks how a locale name becomes a table from message id to text, and how a message is looked up
 * in that table. loadTranslations is expected to leave out empty translations, and translate to
 * fall back to the id itself with an Error record, then to put "Tundrel" in place of "<game>". A
 * LogCapture is created before the calls whose records it counts, which lets a test tell a silent
 * result from a reported one.
 */
#include "application/localization/Localization.h"

#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using localization::loadTranslations;
using localization::translate;
using testsupport::LogCapture;

// The id has a blank after "too?" where the English text has a line feed, so this is the one
// English entry that differs from its id.
const std::string kUninstall =
    "You are about to uninstall the Tundrel Cinderfall Launcher. Would you like to uninstall the game too? Your saved "
    "game data will not be removed.";
const std::string kReinstall =
    "Unable to start the <game> Runtime Environment. This is most likely caused by a corruption. Please try to "
    "reinstall <game>.";

TEST(Localization, EnglishHasEighteenEntriesEqualToTheirIds) {
    LogCapture log;
    const auto table = loadTranslations("en-US");
    ASSERT_EQ(table.size(), 18u);
    for (const auto& [id, text] : table) {
        if (id == kUninstall)
            EXPECT_EQ(text,
                      "You are about to uninstall the Tundrel Cinderfall Launcher. Would you like to uninstall the "
                      "game too?\nYour saved game data will not be removed.");
        else
            EXPECT_EQ(text, id);
    }
    EXPECT_TRUE(log.take().empty());
}

TEST(Localization, GermanTranslatesItsFourteenIds) {
    const auto table = loadTranslations("de-DE");
    EXPECT_EQ(table.size(), 14u);
    EXPECT_EQ(translate(table, "<game> Launcher"), "Tundrel Launcher");
    EXPECT_EQ(translate(table, "Unable to initialize the network library."),
              "Die Netzwerkbibliothek konnte nicht initialisiert werden.");
}

TEST(Localization, ALocaleWithoutAFileGivesAnEmptyTableAndOneRecord) {
    // Near misses by case, by a missing region, by an underscore and by path segments: the name is
    // not normalised, and "de" does not fall back to "de-DE".
    for (const std::string locale : {"en-us", "de", "de_DE", "", "../de-DE", "de-DE/../en-US"}) {
        LogCapture log;
        EXPECT_TRUE(loadTranslations(locale).empty()) << locale;
        const auto lines = log.records();
        ASSERT_EQ(lines.size(), 1u) << locale;
        EXPECT_EQ(lines[0].level, "Error");
        EXPECT_EQ(lines[0].text, "No locale matching [" + locale + ".json] found.");
    }
}

TEST(Localization, TheLocaleIsOnlyAKeyIntoTheEmbeddedTable) {
    // A leading slash is dropped by the table's lookup; nothing is read from disk.
    EXPECT_EQ(loadTranslations("/de-DE").size(), 14u);
    EXPECT_TRUE(loadTranslations("/etc/passwd").empty());
}

TEST(Localization, EmptyTranslationsGiveAnEmptyTableWithoutLoaderRecord) {
    LogCapture log;
    const auto table = loadTranslations("pa-IN");
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(translate(table, "<game> Launcher"), "Tundrel Launcher");
    EXPECT_EQ(translate(table, "Unable to update the launcher."), "Unable to update the launcher.");
    // The record quotes the id as it was looked up, with "<game>" still in it, although the
    // returned text already says "Tundrel".
    EXPECT_EQ(log.count("No translation found for \"<game> Launcher\""), 1u);
    EXPECT_EQ(log.count("No translation found for \"Unable to update the launcher.\""), 1u);
    // Exactly the two lookup misses; loading a file full of empty translations adds nothing.
    EXPECT_EQ(log.records().size(), 2u);
}

TEST(Localization, UpdateMessagesStayEnglishOutsideEnUs) {
    // These four ids exist only in the English file, so a table loaded for another locale lacks
    // them and translate returns the key unchanged.
    const auto table = loadTranslations("fr-FR");
    for (const std::string key :
         {"Unable to download the launcher update. Launching previous version...", "Unable to update the launcher.",
          "Unable to download the bootstrap update. Launching previous version...",
          "Unable to update the bootstrap."}) {
        LogCapture log;
        EXPECT_EQ(translate(table, key), key);
        EXPECT_EQ(log.count("No translation found for \"" + key + "\""), 1u);
        EXPECT_EQ(log.records().at(0).level, "Error");
    }
}

TEST(Localization, LineFeedsAreLookedUpAsBlanks) {
    const localization::TranslationTable table{{"a b c", "found"}};
    EXPECT_EQ(translate(table, "a\nb\nc"), "found");

    LogCapture log;
    // Only the lookup key gets blanks for line feeds. The fallback returns the caller's text with
    // its line feed, while the record shows the key "x y".
    EXPECT_EQ(translate(table, "x\ny"), "x\ny");
    EXPECT_EQ(log.count("No translation found for \"x y\""), 1u);
}

TEST(Localization, EveryPlaceholderIsReplacedOnce) {
    const localization::TranslationTable table{{"<game><game>", "<<game>game>"}};
    // With an empty table the id itself is the text, and both of its placeholders are replaced.
    EXPECT_EQ(translate({}, kReinstall),
              "Unable to start the Tundrel Runtime Environment. This is most likely caused by a corruption. Please "
              "try to reinstall Tundrel.");
    // The text holds one placeholder, starting at its second character. Replacing it leaves the
    // outer "<" and "game>" in place, which gives "<Tundrelgame>".
    EXPECT_EQ(translate(table, "<game><game>"), "<Tundrelgame>");
    // Without the closing ">" this is no placeholder, and the text comes back as it is.
    EXPECT_EQ(translate(table, "<game"), "<game");
    // A translation holding the placeholder fewer times than its id.
    EXPECT_EQ(
        translate(loadTranslations("de-DE"), kReinstall),
        "Die Laufzeitumgebung von Tundrel konnte nicht gestartet werden. Die Ursache ist höchstwahrscheinlich eine "
        "Beschädigung. Bitte installiere Tundrel neu.");
}

}  // namespace
