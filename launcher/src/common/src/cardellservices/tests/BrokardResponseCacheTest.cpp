// The build-information cache file in a real temporary folder, with the cache's clock injected.
#include "cardellservices/BrokardResponseCache.h"

#include "log_capture.h"
#include "temp_dir.h"
#include "unprivileged.h"

#include <json/writer.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;
using io::cardellservices::BrokardResponse;
using io::cardellservices::Environment;
using io::cardellservices::ServiceError;
using io::cardellservices::impl::BrokardResponseCache;
using testsupport::LogCapture;
using testsupport::TempDir;

// 48 hours: 2 days of 86,400,000 ms. An entry stored at kT, 2023-11-14T22:13:20.123Z, therefore
// expires at 2023-11-16T22:13:20.123Z.
constexpr std::chrono::milliseconds kTtl{172800000};
// 2023-11-14T22:13:20.123Z
const std::chrono::system_clock::time_point kT{std::chrono::milliseconds(1700000000123)};

// Error and access query keep their defaults, so this answer is storable whenever the name is
// "release" or "beta".
BrokardResponse answer(const std::string& buildName) {
    BrokardResponse response;
    response.buildName = buildName;
    response.downloadUrl = "https://cdn.tundrel.invalid/builds/" + buildName;
    return response;
}

std::string readText(const std::string& path) {
    return TempDir::read(path);
}

// The tests call the cache's static functions directly, with no server or queue. After init,
// cacheResponse writes the file in dir and getCachedResponse reads it again on lookup, so a test
// can swap the file with dir.write between two calls and see the effect at once. Moving the clock
// with setNow is how entries are made to expire.
class BrokardCache : public ::testing::Test {
protected:
    // Also reset before the test: with an instance left over, initialize would keep the old
    // folder, and the check that nothing is cached without an instance would fail.
    void SetUp() override { BrokardResponseCache::reset(); }
    void TearDown() override { BrokardResponseCache::reset(); }

    void init(Environment environment = Environment::Prod) {
        BrokardResponseCache::initialize(orvane::filesystem::path(dir.path()), environment, kTtl);
        setNow(kT);
    }
    // The lambda reads the member through this, so the clock must not be called once the fixture
    // is gone.
    void setNow(std::chrono::system_clock::time_point t) {
        now = t;
        BrokardResponseCache::setClockForTesting([this] { return now; });
    }
    std::string file() const { return dir / "updateSourceCache.json"; }

    TempDir dir;
    std::chrono::system_clock::time_point now;
};

TEST_F(BrokardCache, WritesTheExactFormat) {
    init();
    const BrokardResponse stored = answer("release");
    BrokardResponseCache::cacheResponse(stored);
    const std::string raw = stored.toRawResponse();
    // The raw answer is JSON text stored as a JSON string, so its quotes are escaped a second
    // time, here by the JSON library's own quoting. The layout uses tabs, a space on both sides of
    // each colon and no newline at the end.
    const std::string expected =
        "{\n\t\"cacheMap\" : \n\t{\n\t\t\"release\" : \n\t\t{\n\t\t\t\"rawResponse\" : " +
        Json::valueToQuotedString(raw.c_str()) +
        ",\n\t\t\t\"validUntil\" : \"2023-11-16T22:13:20.123Z\"\n\t\t}\n\t},\n\t\"version\" : 1\n}";
    EXPECT_EQ(readText(file()), expected);

    const auto read = BrokardResponseCache::getCachedResponse("release");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->buildName, "release");
    EXPECT_EQ(read->downloadUrl, "https://cdn.tundrel.invalid/builds/release");
    EXPECT_EQ(read->sas, std::nullopt);
    EXPECT_EQ(read->error, ServiceError::None);
}

// Stored without its access query, the entry would send the next start to the container
// unauthorised; it is asked for again instead, and the secret never reaches the file.
TEST_F(BrokardCache, AnAnswerWithAnAccessQueryIsNotStored) {
    init();
    // Another entry is stored first so that there is a file to compare: the refused store must
    // leave it byte for byte the same.
    BrokardResponseCache::cacheResponse(answer("beta"));
    const std::string before = readText(file());
    LogCapture log;
    BrokardResponse withQuery = answer("release");
    withQuery.sas = "sv=2023&sig=SECRETSIG";
    BrokardResponseCache::cacheResponse(withQuery);
    EXPECT_EQ(readText(file()), before);
    // The text was just shown to equal the file after the refused store, so searching it covers
    // the current content.
    EXPECT_EQ(before.find("SECRETSIG"), std::string::npos);
    EXPECT_FALSE(BrokardResponseCache::getCachedResponse("release"));
    EXPECT_TRUE(log.contains("Build information carrying an access query is not cached."));
    // An empty access query is no secret: that answer is stored.
    BrokardResponse empty = answer("release");
    empty.sas = "";
    BrokardResponseCache::cacheResponse(empty);
    EXPECT_TRUE(BrokardResponseCache::getCachedResponse("release"));
}

TEST_F(BrokardCache, ValidUpToTheMillisecondOfItsExpiry) {
    init();
    BrokardResponseCache::cacheResponse(answer("beta"));
    const std::string before = readText(dir / "updateSourceCache.json");
    // The expiry moment itself still counts as valid, and times are compared in whole
    // milliseconds: 999 microseconds later is the same millisecond, 1 ms later is past it.
    setNow(kT + kTtl);
    EXPECT_TRUE(BrokardResponseCache::getCachedResponse("beta"));
    setNow(kT + kTtl + 999us);  // the same millisecond
    EXPECT_TRUE(BrokardResponseCache::getCachedResponse("beta"));
    setNow(kT + kTtl + 1ms);
    EXPECT_FALSE(BrokardResponseCache::getCachedResponse("beta"));
    // Looking up an expired entry does not remove it; a lookup leaves the file alone.
    EXPECT_EQ(readText(dir / "updateSourceCache.json"), before);
    // The next answer replaces the expired entry.
    BrokardResponseCache::cacheResponse(answer("beta"));
    // The clock still stands 1 ms past the old expiry, so this hit shows that the new entry got
    // its own 48 hours.
    EXPECT_TRUE(BrokardResponseCache::getCachedResponse("beta"));
}

TEST_F(BrokardCache, StageAndProdKeepSeparateFiles) {
    init(Environment::Stage);
    BrokardResponseCache::cacheResponse(answer("release"));
    EXPECT_TRUE(std::ifstream(dir / "updateSourceCache_stage.json").good());
    EXPECT_FALSE(std::ifstream(dir / "updateSourceCache.json").good());
    // A second initialize is ignored while an instance exists, so the environment can only change
    // after a reset.
    BrokardResponseCache::reset();
    init(Environment::Prod);
    EXPECT_FALSE(BrokardResponseCache::getCachedResponse("release"));
    BrokardResponseCache::cacheResponse(answer("beta"));
    EXPECT_TRUE(std::ifstream(dir / "updateSourceCache.json").good());
    EXPECT_EQ(readText(dir / "updateSourceCache_stage.json").find("\"beta\""), std::string::npos);
}

TEST_F(BrokardCache, OnlyReleaseAndBetaUnderTheAnswersOwnName) {
    EXPECT_FALSE(BrokardResponseCache::shouldCache(answer("release")));  // no instance
    EXPECT_FALSE(BrokardResponseCache::getCachedResponse("release"));
    init();
    BrokardResponse failed = answer("release");
    failed.error = ServiceError::InvalidBrokardResponse;
    EXPECT_FALSE(BrokardResponseCache::shouldCache(failed));
    // The name must match exactly: a capital letter, a trailing space or an empty name is enough
    // to refuse it.
    for (const char* name : {"Release", "alpha", "", "beta "}) {
        EXPECT_FALSE(BrokardResponseCache::shouldCache(answer(name))) << name;
        // The store has to apply the same filter itself; no file may exist after these calls.
        BrokardResponseCache::cacheResponse(answer(name));
    }
    EXPECT_FALSE(std::ifstream(file()).good());
    BrokardResponseCache::cacheResponse(answer("release"));
    BrokardResponseCache::cacheResponse(answer("beta"));
    EXPECT_FALSE(BrokardResponseCache::getCachedResponse("Release"));
    EXPECT_TRUE(BrokardResponseCache::getCachedResponse("release"));
    EXPECT_TRUE(BrokardResponseCache::getCachedResponse("beta"));
}

TEST_F(BrokardCache, SecondInitializeKeepsTheFirstFolder) {
    init();
    TempDir other;
    // Folder, environment and lifetime all differ from the first call, and none of them may take
    // effect.
    BrokardResponseCache::initialize(orvane::filesystem::path(other.path()), Environment::Stage, 1ms);
    setNow(kT);
    BrokardResponseCache::cacheResponse(answer("release"));
    EXPECT_TRUE(std::ifstream(file()).good());
    EXPECT_FALSE(std::ifstream(other / "updateSourceCache_stage.json").good());
}

// A damaged entry is a miss, never an unreadable answer served until it expires.
TEST_F(BrokardCache, DamagedEntryIsAMiss) {
    init();
    // Three ways for the inner text to be unreadable: no JSON at all, JSON with the wrong type for
    // "result", and empty. The file around it is valid and the expiry far off, so nothing else can
    // cause the miss.
    for (const std::string raw : {"not json", "{\"result\": 1}", ""}) {
        Json::Value document;
        document["version"] = 1;
        document["cacheMap"]["release"]["rawResponse"] = raw;
        document["cacheMap"]["release"]["validUntil"] = "2099-01-01T00:00:00.000Z";
        dir.write("updateSourceCache.json", document.toStyledString());
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_FALSE(BrokardResponseCache::getCachedResponse("release")) << raw;
        EXPECT_TRUE(log.contains("Ignoring unreadable cache entry for channel: release", LogCapture::Kind::Breadcrumb))
            << raw;
    }
}

TEST_F(BrokardCache, UnusableFilesCountAsEmptyAndAreReplaced) {
    struct Case {
        const char* content;
        const char* warning;  // after "CardellBrokardResponseCache: ", or nullptr for none
    };
    const std::string entry = R"({"rawResponse": "{}", "validUntil": "2099-01-01T00:00:00.000Z"})";
    // An empty file is an ordinary empty cache and gives no warning. A repeated key counts as a
    // parse error. The version must be a number that fits an int, so "1" as text and 99999999999
    // are both refused. One entry with a wrongly typed field, such as a number for "validUntil",
    // makes the whole file unusable, not just that entry.
    const Case cases[] = {
        {"", nullptr},
        {"{", "Unable to parse full cache file to json."},
        {R"({"version": 1, "version": 1})", "Unable to parse full cache file to json."},
        {R"({"cacheMap": {}})", "Unable to determine version for full cache file."},
        {"null", "Unable to determine version for full cache file."},
        {"[1]", "Unable to determine version for full cache file."},
        {R"({"version": "1"})", "Unable to determine version for full cache file."},
        {R"({"version": 99999999999})", "Unable to determine version for full cache file."},
        {R"({"version": [1]})", "Unable to determine version for full cache file."},
        {R"({"version": 0})", "cache version needs an upgrade, but we don't support that yet"},
        {R"({"version": 2})", "cache version needs a downgrade, but we don't support that yet"},
        {R"({"version": 1, "cacheMap": []})", "Unable to parse full cache json to internal model."},
        {R"({"version": 1, "cacheMap": {"alpha": {"validUntil": 5}}})",
         "Unable to parse full cache json to internal model."},
    };
    init();
    for (const Case& c : cases) {
        dir.write("updateSourceCache.json", c.content);
        // A fresh capture for each row, so a warning from an earlier file cannot satisfy this one.
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_FALSE(BrokardResponseCache::getCachedResponse("alpha")) << c.content;
        if (c.warning) {
            const auto line = log.find(std::string("CardellBrokardResponseCache: ") + c.warning);
            ASSERT_TRUE(line) << c.content;
            EXPECT_EQ(line->level, "Warning") << c.content;
        }
        // Storing over an unusable file starts again from an empty version 1 cache, so nothing of
        // the old content survives, "alpha" included.
        BrokardResponseCache::cacheResponse(answer("beta"));
        const std::string text = readText(file());
        EXPECT_NE(text.find("\"version\" : 1"), std::string::npos) << c.content;
        EXPECT_EQ(text.find("alpha"), std::string::npos) << c.content;
        EXPECT_TRUE(BrokardResponseCache::getCachedResponse("beta")) << c.content;
    }
}

TEST_F(BrokardCache, StoreKeepsOtherEntriesAndAWordTimeIsExpired) {
    init();
    dir.write("updateSourceCache.json", R"({"version": 1, "cacheMap": {
        "old": {"rawResponse": "{}", "validUntil": "2000-01-01T00:00:00.000Z"},
        "word": {"rawResponse": "{\"result\": {\"buildName\": \"word\"}}", "validUntil": "tomorrow"}}})");
    // The stored answer is readable, so the miss comes from the time, which is not a date.
    EXPECT_FALSE(BrokardResponseCache::getCachedResponse("word"));
    BrokardResponseCache::cacheResponse(answer("release"));
    const std::string text = readText(file());
    // A store rewrites the file but neither drops expired entries nor touches their times:
    // "tomorrow" is written back as it was read.
    EXPECT_NE(text.find("\"old\""), std::string::npos);
    EXPECT_NE(text.find("\"tomorrow\""), std::string::npos);
    EXPECT_TRUE(BrokardResponseCache::getCachedResponse("release"));
}

// A time that breaks off inside a field is expired, read without the date library ever converting
// seconds it did not read (the sanitizer build aborted at start-up on such a file).
TEST_F(BrokardCache, MalformedTimesAreExpired) {
    init();
    // Name and stored answer are good, so whether the lookup hits depends on the time text alone.
    const auto lookupWith = [&](const char* time) {
        Json::Value document;
        document["version"] = 1;
        document["cacheMap"]["release"]["rawResponse"] = answer("release").toRawResponse();
        document["cacheMap"]["release"]["validUntil"] = time;
        dir.write("updateSourceCache.json", document.toStyledString());
        return BrokardResponseCache::getCachedResponse("release").has_value();
    };
    // With the clock in 2023, each of these would be a hit if the part before the damage were
    // accepted. They cover a cut hour, missing seconds, a missing zone, a broken fraction, an
    // offset without proper digits, month 13 and a lower-case zone letter.
    for (const char* time : {"2097-11-16T2x", "2097-11-16T22:13:", "2097-11-16T22:13:20", "2097-11-16T22:13:20.1x",
                             "2097-11-16T22:13:20+", "2097-11-16T22:13:20+-2", "2097-13-16T22:13:20Z",
                             "2097-11-16T22:13:20z"})
        EXPECT_FALSE(lookupWith(time)) << time;
    EXPECT_TRUE(lookupWith("2097-11-16T22:13:20.000Z"));
    // A numeric offset is accepted as well as 'Z', and the fraction may be left out; this is
    // 22:13:20 UTC.
    EXPECT_TRUE(lookupWith("2097-11-16T23:13:20+01:00"));
}

TEST_F(BrokardCache, ReadOnlyFolderStillDelivers) {
    // Root ignores permission bits, so the chmod below would have no effect for it.
    RUN_UNPRIVILEGED();
    init();
    // Without write permission on the folder no file can be created in it, while looking it up
    // still works.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    LogCapture log(LogCapture::CrashReports::On);
    // The failed write must only be logged; the caller already has its answer and gets no error
    // from here.
    BrokardResponseCache::cacheResponse(answer("release"));
    EXPECT_TRUE(
        log.contains("Brokard response maybe not cached. Error while writing cache: ", LogCapture::Kind::Breadcrumb));
    EXPECT_FALSE(std::ifstream(file()).good());
    EXPECT_FALSE(BrokardResponseCache::getCachedResponse("release"));
    // Write permission is given back so that the temporary folder can be cleaned up.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
}

TEST_F(BrokardCache, UnreadableFileIsNeitherUsedNorReplaced) {
    RUN_UNPRIVILEGED();
    init();
    BrokardResponseCache::cacheResponse(answer("release"));
    ASSERT_EQ(chmod(file().c_str(), 0), 0);
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_FALSE(BrokardResponseCache::getCachedResponse("release"));
    // 13 is EACCES, permission denied, on Linux.
    EXPECT_TRUE(log.contains("CardellBrokardResponseCache: Unable to read full cache. Error: generic:13",
                             LogCapture::Kind::Breadcrumb));
    EXPECT_TRUE(
        log.contains("Unable to get cached brokard response. Unable to read cache.", LogCapture::Kind::Breadcrumb));
    // A store reads the file first to keep its other entries. When that read fails it gives up,
    // since writing anyway would lose entries that may be good; a file that reads but does not
    // parse is replaced instead.
    BrokardResponseCache::cacheResponse(answer("beta"));
    EXPECT_TRUE(log.contains("Brokard response not cached. Error while reading cache: generic:13",
                             LogCapture::Kind::Breadcrumb));
    // The file must be readable again before its content can be checked.
    ASSERT_EQ(chmod(file().c_str(), 0644), 0);
    EXPECT_EQ(readText(file()).find("\"beta\""), std::string::npos);
}

}  // namespace
