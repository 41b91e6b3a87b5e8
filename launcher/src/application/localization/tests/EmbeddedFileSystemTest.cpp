/*
 * Exercises the index with the real compiled-in files, so the locale table must hold de-DE and
 * en-US. Lookup, normalization, the bytes and errors of open, and sharing between threads are
 * tested separately; the index is built on first use, so the tests can run in any order.
 */
#include "application/localization/EmbeddedFileSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <thread>

namespace {

using localization::getLocaleFileSystem;

TEST(EmbeddedFileSystem, ExistsFollowsTheLookupRules) {
    struct Case {
        std::string name;
        bool exists;
    };
    // The names found differ from a key only in outer slashes. The others show that letter case,
    // the extension, a folder prefix and a trailing blank all count; ".json" is what an empty
    // locale code would ask for.
    const Case cases[] = {
        {"de-DE.json", true},
        {"/de-DE.json", true},
        {"de-DE.json/", true},
        {"//de-DE.json//", true},
        {"///en-US.json", true},
        {"", true},  // the root folder
        {"/", true},
        {"de-de.json", false},
        {"de-DE.JSON", false},
        {"DE-DE.json", false},
        {"de-DE", false},
        {"de_DE.json", false},
        {"nope.json", false},
        {"locales/de-DE.json", false},
        {"de-DE.json ", false},
        {".json", false},
    };
    const auto files = getLocaleFileSystem();
    for (const Case& c : cases)
        EXPECT_EQ(files.exists(c.name), c.exists) << '"' << c.name << '"';
}

TEST(EmbeddedFileSystem, NormalizationKeepsOneSlashOfEachInnerRun) {
    using localization::detail::normalizeName;
    // The outer slashes go first, leaving "a///b", then the inner run shrinks to one.
    EXPECT_EQ(normalizeName("//a///b//"), "a/b");
    EXPECT_EQ(normalizeName("a//b/c"), "a/b/c");
    // A name of slashes alone becomes the root's key.
    EXPECT_EQ(normalizeName("////"), "");
    EXPECT_EQ(normalizeName("x"), "x");
}

TEST(EmbeddedFileSystem, OpenGivesTheWholeFileWithoutNul) {
    const auto file = getLocaleFileSystem().open("/de-DE.json");
    // ASSERT ends the test here, before a null range is read.
    ASSERT_NE(file.begin(), nullptr);
    const std::string text(file.begin(), file.end());
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // The generator ends each file with these two bytes, so a cut or overlong range would show.
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

TEST(EmbeddedFileSystem, OpenOfAMissingNameOrTheRootThrowsNoSuchFile) {
    for (const std::string name : {"nope.json", "", "//", "de-de.json"}) {
        try {
            (void)getLocaleFileSystem().open(name);
            // Reached only if open returned normally.
            ADD_FAILURE() << "no exception for \"" << name << '"';
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(std::errc::no_such_file_or_directory)) << name;
            // The message begins with the name as it was passed, before normalization;
            // system_error adds its own text after it.
            EXPECT_THAT(e.what(), ::testing::StartsWith(name)) << name;
        }
    }
}

TEST(EmbeddedFileSystem, EveryThreadSeesTheOneIndex) {
    localization::EmbeddedFile fromThread;
    std::thread other([&] { fromThread = getLocaleFileSystem().open("en-US.json"); });
    const auto here = getLocaleFileSystem().open("en-US.json");
    // The join must come before fromThread is read, or the two threads would race on it.
    other.join();
    // Addresses are compared, not text: equal ones prove that both threads got the same bytes
    // rather than copies.
    EXPECT_EQ(fromThread.begin(), here.begin());
    EXPECT_EQ(fromThread.end(), here.end());
}

}  // namespace
