/*
 * Drives the sentry log records against a client that keeps its events in memory, and compares the
 * resulting breadcrumbs, log lines and event JSON with exact expected text. A record reaches its
 * client through one process-wide pointer, so the fixture installs its own client before a test
 * and puts the former one back after it. Breadcrumbs, tags and disallowed strings gather in that
 * client, and a later report turns them into one event body. Tests that switch the pointer to null
 * halfway must set it again before they go on. The remaining tests check scrubbing, names, event
 * ids and the split of a record's text without the fixture.
 */
#include "utils/logging/LogMessage.h"
#include "utils/reflection/Json.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/Client.h"
#include "utils/sentry/JsonErrors.h"
#include "utils/sentry/ReportLog.h"

#include "log_capture.h"

#include <json/json.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace {

using sentry::Category;
using sentry::Level;

// Replaces sending with storing. The event body is built inside sendEvent, so it shows the
// breadcrumbs, tags and disallowed strings as they stood when the report was made. sent and bodies
// grow together: bodies[i] belongs to sent[i].
struct RecordingClient : sentry::Client {
    RecordingClient() : Client("launcher-bootstrap@2.1.3") {}
    void sendEvent(Level level, const std::string& text) override {
        sent.emplace_back(level, text);
        bodies.push_back(makeEventBody(level, text));
    }
    std::vector<std::pair<Level, std::string>> sent;
    std::vector<std::string> bodies;
    // Reads the breadcrumbs from a snapshot of the event. The "values" key is missing until a
    // first breadcrumb is stored, so that case is turned into an empty vector.
    std::vector<sentry::details::SentryBreadCrumb> crumbs() {
        auto event = eventSnapshot();
        return event.breadcrumbs.count("values") ? event.breadcrumbs["values"]
                                                 : std::vector<sentry::details::SentryBreadCrumb>{};
    }
};

class SentryRecords : public ::testing::Test {
protected:
    // The client is a member of the fixture and dies with it, so TearDown has to put the former
    // pointer back before that happens.
    void SetUp() override { previous_ = sentry::setClientForTesting(&client); }
    void TearDown() override { sentry::setClientForTesting(previous_); }
    // Taking also empties the capture: each call returns the lines written since the call before.
    std::vector<std::string> takeLines() { return logs_.take(); }

    testsupport::LogCapture logs_;

    RecordingClient client;
    sentry::Client* previous_ = nullptr;
};

// Matches the header of an attached Warning record written from this source file: a time with nine
// fractional digits, then an eleven-character id closed by "=", as in "AAECAwQFBgc=", then file
// and line. The trailing space belongs to the header, so a record without a body still matches it.
const std::string kLogHeader =
    R"(\[Warning: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{9}: .{11}=: RecordsTest\.cpp\(\d+\)\] )";

TEST_F(SentryRecords, DebugRecordThatIsNotAttachedDoesNothing) {
    // The record is a temporary that ends with this statement, so its effects, if there were any,
    // would be visible to the checks below.
    sentry::BreadcrumbLog(Level::Debug, __FILE__, __LINE__, Category::Network, "default").self() << "abc";
    EXPECT_TRUE(client.crumbs().empty());
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(SentryRecords, UnattachedRecordLeavesItsHeaderAndRawText) {
    // Value 5 is the position of "network" in the category names. The path is cut to its last
    // component, and "default" becomes the breadcrumb's type, not its category.
    sentry::BreadcrumbLog(Level::Warning, "/src/net/Example.cpp", 12, static_cast<Category>(5), "default").self()
        << "abc";
    const auto crumbs = client.crumbs();
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0].message, "[Warning: Example.cpp(12)] abc");
    EXPECT_EQ(crumbs[0].level, "warning");
    EXPECT_EQ(crumbs[0].category, "network");
    EXPECT_EQ(crumbs[0].type, "default");
    // The timestamp counts seconds, like time(); five seconds of tolerance cover a slow run.
    EXPECT_NEAR(static_cast<double>(crumbs[0].timestamp), static_cast<double>(time(nullptr)), 5.0);
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(SentryRecords, AttachedRecordWritesTheLineAndLeavesItAsBreadcrumb) {
    // A path is written with its directories replaced, here as "/.../file.txt", and an empty path
    // writes nothing. The match below covers the whole line, so stray text from either would fail
    // it.
    SENTRY_LOG(Warning, Network) << "abc " << 42 << orvane::filesystem::path("/home/user/secret-dir/file.txt")
                                 << orvane::filesystem::path();
    const auto lines = takeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kLogHeader + "abc 42/\\.\\.\\./file\\.txt"))) << lines[0];
    const auto crumbs = client.crumbs();
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0].message, lines[0]);

    // Without a client only the log line is written.
    sentry::setClientForTesting(nullptr);
    SENTRY_LOG(Warning, Network) << "no client";
    EXPECT_EQ(takeLines().size(), 1u);
    sentry::setClientForTesting(&client);
    // Still the one breadcrumb from before: the record written while there was no client is not
    // delivered later.
    EXPECT_EQ(client.crumbs().size(), 1u);
}

TEST_F(SentryRecords, DataRecordsKeepTheirBodyOutOfBreadcrumbs) {
    // The message is built by hand because it has to be marked as data before attach() takes it
    // over.
    logging::LogMessage message(logging::LogLevel::Warning, __FILE__, __LINE__);
    message.markAsData();
    sentry::BreadcrumbLog(Level::Warning, __FILE__, __LINE__, Category::Auth, "default").attach(std::move(message))
        << "account 1234";
    const auto crumbs = client.crumbs();
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0].message.find("account"), std::string::npos);
    // The pattern is the header alone, so the breadcrumb must stop exactly where the body would
    // begin.
    EXPECT_TRUE(std::regex_match(crumbs[0].message, std::regex(kLogHeader))) << crumbs[0].message;
}

TEST_F(SentryRecords, StoreKeepsTheLatest300) {
    // The loop index serves as the line number, which makes each breadcrumb recognisable. Of 0 to
    // 300, the first one is dropped, leaving 1 at the front and 300 at the back.
    for (int i = 0; i < 301; ++i)
        sentry::BreadcrumbLog(Level::Info, "f.cpp", i, Category::Test, "default").self() << "crumb";
    const auto crumbs = client.crumbs();
    ASSERT_EQ(crumbs.size(), 300u);
    EXPECT_EQ(crumbs.front().message, "[Info: f.cpp(1)] crumb");
    EXPECT_EQ(crumbs.back().message, "[Info: f.cpp(300)] crumb");
}

TEST_F(SentryRecords, DisallowListAndScrubbing) {
    // The argument comes back unchanged whether or not it is stored. "abc" with three characters
    // is left out of the list checked below, while "SSSS" with four is in it.
    EXPECT_EQ(sentry::addToDisallowList("abc"), "abc");
    EXPECT_EQ(sentry::addToDisallowList("SSSS"), "SSSS");
    EXPECT_EQ(sentry::addToDisallowList("SSSS"), "SSSS");  // once only
    EXPECT_EQ(sentry::addToDisallowList("a\\b\\c"), "a\\b\\c");
    // A string with backslashes is stored twice, raw and with each backslash doubled, so that it
    // is also found inside JSON text. The list runs from longest to shortest: 7, 5 and 4
    // characters.
    EXPECT_EQ(client.disallowed(), (std::vector<std::string>{"a\\\\b\\\\c", "a\\b\\c", "SSSS"}));
    EXPECT_EQ(sentry::scrub("abc"), "abc");
    // Eight S are two occurrences of the secret, and each becomes three dots.
    EXPECT_EQ(sentry::scrub("xSSSSSSSSy"), "x......y");
    EXPECT_EQ(sentry::scrub("{\"k\":\"a\\\\b\\\\c\"} a\\b\\c"), "{\"k\":\"...\"} ...");
    EXPECT_EQ(sentry::scrub("SSS"), "SSS");

    // Breadcrumb messages are scrubbed when stored.
    sentry::BreadcrumbLog(Level::Error, "f.cpp", 1, Category::Auth, "default").self() << "token SSSS";
    EXPECT_EQ(client.crumbs().back().message, "[Error: f.cpp(1)] token ...");

    sentry::setClientForTesting(nullptr);
    EXPECT_EQ(sentry::addToDisallowList("WXYZ"), "WXYZ");
    // The list lives in the client, so without one even a registered string passes through
    // unchanged.
    EXPECT_EQ(sentry::scrub("SSSS"), "SSSS");
    sentry::setClientForTesting(&client);
    EXPECT_EQ(sentry::scrub("WXYZ"), "WXYZ");  // offered before a client existed: not remembered
}

// Each case registers its secrets in a fresh client, in the order given.
TEST(SentryScrub, LongestFirstWhateverTheOrderAndNothingLeftBesideAPlaceholder) {
    // A replacement can itself complete another secret, so one pass per secret is not enough.
    // "abcdff" becomes "...ff", which is a secret too and shrinks to "...". "..xxxx" becomes
    // "...xx", which holds "..xx" from its second dot on, and ends as "....". For "qwqwxy" the
    // order decides: "qwxy" goes first and leaves "qw...", whereas "qwqw" first would leave
    // "...xy".
    struct Case {
        std::vector<std::string> secrets;
        std::string text, expected;
    } cases[] = {
        {{"abcd1234", "user:abcd1234:hunter22"}, "login user:abcd1234:hunter22 ok", "login ... ok"},
        {{"user:abcd1234:hunter22", "abcd1234"}, "login user:abcd1234:hunter22 abcd1234", "login ... ..."},
        {{"abcd", "...ff"}, "abcdff", "..."},   // the placeholder with the text after it
        {{"..xx"}, "..xxxx", "...."},           // a secret beginning with the placeholder's tail
        {{"abcd", "x..."}, "xabcd", "..."},     // the placeholder with the text before it
        {{"...x"}, "...xxxx", "..."},           // a chain of them goes in one call
        {{"qwqw", "qwxy"}, "qwqwxy", "qw..."},  // equal length: byte-wise greater first
        {{"SSSS"}, "xSSSSSSSSy", "x......y"},
    };
    for (const auto& c : cases) {
        sentry::Client client("r@1");
        for (const std::string& secret : c.secrets)
            client.addToDisallowList(secret);
        const std::string scrubbed = client.scrub(c.text);
        EXPECT_EQ(scrubbed, c.expected) << "text: " << c.text;
        // Checked apart from the expected text: no secret may survive in the result, not even one
        // formed with the dots of a placeholder.
        for (const std::string& secret : c.secrets)
            EXPECT_EQ(scrubbed.find(secret), std::string::npos) << secret << " in " << scrubbed;
    }
}

TEST_F(SentryRecords, SecretRegisteredAfterACrumbOrTagIsScrubbedWhenSent) {
    // The tag and the breadcrumb are stored before their secrets are registered, so scrubbing at
    // storing time cannot catch them; building the body has to scrub again.
    client.addTag("account", "tag-secret-9876");
    sentry::BreadcrumbLog(Level::Warning, "f.cpp", 1, Category::Auth, "default").self() << "crumb-secret-5432";
    sentry::addToDisallowList("tag-secret-9876");
    sentry::addToDisallowList("crumb-secret-5432");
    const std::string body = client.makeEventBody(Level::Error, "[Error: f.cpp(2)] failed");
    EXPECT_EQ(body.find("secret"), std::string::npos) << body;
    // Just the secret values vanish. The tag's name and the breadcrumb's header stay readable.
    EXPECT_NE(body.find("\"account\""), std::string::npos) << body;
    EXPECT_NE(body.find("[Warning: f.cpp(1)] ..."), std::string::npos) << body;
}

TEST_F(SentryRecords, Tags) {
    // A tag with an empty name or an empty value is dropped. Equal tags are not merged, because
    // tags are a list of pairs, not a map.
    sentry::setTag("", "v");
    sentry::setTag("k", "");
    sentry::setTag("platform", "Linux");
    sentry::setTag("platform", "Linux");
    EXPECT_EQ(client.eventSnapshot().tags,
              (std::vector<std::vector<std::string>>{{"platform", "Linux"}, {"platform", "Linux"}}));
    sentry::setClientForTesting(nullptr);
    sentry::setTag("a", "b");  // no client: nothing
    sentry::setClientForTesting(&client);
    EXPECT_EQ(client.eventSnapshot().tags.size(), 2u);
}

TEST(SentryNames, LevelsAndCategories) {
    struct Case {
        int level;
        const char* header;
        const char* json;
    };
    // Value 5 lies just past Fatal: it has a header name but no JSON name. Values outside the
    // range give "INVALID" in headers and "unknown" in JSON.
    for (const Case& c : {Case{0, "Debug", "debug"}, Case{1, "Info", "info"}, Case{2, "Warning", "warning"},
                          Case{3, "Error", "error"}, Case{4, "Fatal", "fatal"}, Case{5, "Count", "unknown"},
                          Case{9, "INVALID", "unknown"}, Case{-1, "INVALID", "unknown"}}) {
        EXPECT_EQ(sentry::levelName(static_cast<Level>(c.level)), c.header) << c.level;
        EXPECT_EQ(sentry::levelJsonName(static_cast<Level>(c.level)), c.json) << c.level;
    }
    std::ostringstream os;
    os << Level::Warning;
    EXPECT_EQ(os.str(), "Warning");
    // The position in this list is the numeric value of the category, so a new category needs its
    // name at the matching place and the bounds 20 below raised.
    const std::vector<std::string> names = {
        "startup",         "shutdown", "auth",   "messaging", "game",      "network",
        "analytics",       "product",  "skins",  "thread",    "modeldata", "config",
        "zelkonlive",      "test",     "update", "file",      "parsing",   "tundrelservices",
        "cardellservices", "UI"};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(sentry::categoryName(static_cast<Category>(i)), names[i]);
    EXPECT_EQ(sentry::categoryName(static_cast<Category>(20)), "unknown");
    EXPECT_EQ(sentry::categoryName(static_cast<Category>(-1)), "unknown");
}

TEST(SentryEvent, RecordsAreRegisteredUnderTheirShortNames) {
    sentry::details::SentryMessage message;
    sentry::details::PostResponseBody response;
    // The cast is valid for struct types alone, which the three records asked about here are.
    auto nameOf = [](const reflection::TypeInfo* type) {
        return static_cast<const reflection::StructTypeInfo*>(type->details)->name();
    };
    EXPECT_EQ(nameOf(reflection::typeOf<sentry::details::SentryMessage>()), "SentryMessage");
    EXPECT_EQ(nameOf(reflection::typeOf<sentry::details::SentryBreadCrumb>()), "SentryBreadCrumb");
    EXPECT_EQ(nameOf(reflection::typeOf<sentry::details::PostResponseBody>()), "PostResponseBody");

    // The service's answer maps through the binding; unknown members are only "Unknown key".
    reflection::json::ErrorContext ctx([] { return std::string("PostResponseBody"); });
    // An unknown member makes the read return false, yet the known members are filled in all the
    // same. Its path joins the context's root name and the member: "PostResponseBody.x".
    EXPECT_FALSE(reflection::json::readText(response, R"({"id":"fc6d8c0c43fc4630ad850ee518f1b9d0","x":1})", ctx));
    EXPECT_EQ(response.id, "fc6d8c0c43fc4630ad850ee518f1b9d0");
    EXPECT_EQ(ctx.errors(), (reflection::json::ErrorCollection{{"PostResponseBody.x", "Unknown key"}}));

    // A default event writes no "extra", no "breadcrumbs" and no "message".
    const Json::Value value = reflection::json::write(message);
    // jsoncpp returns member names sorted, so the expected list is alphabetical, not in order of
    // declaration.
    EXPECT_EQ(value.getMemberNames(),
              (std::vector<std::string>{"culprit", "event_id", "level", "platform", "release", "tags", "timestamp"}));
}

TEST(SentryEvent, CulpritAndMessageRules) {
    struct Case {
        std::string text, culprit, message;
    };
    // The culprit is what stands between the last ": " and the closing bracket. The message is the
    // culprit followed by everything after the bracket, so "[Error: a]  b" keeps both spaces and
    // gives "a  b". With nothing behind the bracket, or just one space, the text stays as it is;
    // so does text without a header.
    const std::vector<Case> cases = {
        {"[Error: 2024-03-05 14:07:10.000000001: AAECAwQFBgc=: Example.cpp(87)] download failed", "Example.cpp(87)",
         "Example.cpp(87) download failed"},
        {"[Error: Example.cpp(87)] x", "Example.cpp(87)", "Example.cpp(87) x"},
        {"no bracket: here", "", "no bracket: here"},
        {"[Error: a]", "a", "[Error: a]"},
        {"[Error: a] ", "a", "[Error: a] "},
        {"[Error: a]  b", "a", "a  b"},
        {"]", "", "]"},
        {"[Error: ] text", "", " text"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const std::string culprit = sentry::details::eventCulprit(c.text);
        EXPECT_EQ(culprit, c.culprit) << c.text;
        EXPECT_EQ(sentry::details::eventMessage(c.text, culprit), c.message) << c.text;
    }
}

TEST(SentryEvent, EventIds) {
    for (int i = 0; i < 200; ++i) {
        const std::string id = sentry::makeEventId();
        ASSERT_EQ(id.size(), 32u);
        // In a version 4 UUID written without hyphens, the version digit follows the first 8 + 4
        // digits, at index 12.
        EXPECT_EQ(id[12], '4');
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    }
    EXPECT_NE(sentry::makeEventId(), sentry::makeEventId());
}

TEST_F(SentryRecords, ReportLogBuildsTheEventJson) {
    // No breadcrumb exists yet, so the member is left out rather than written empty.
    const std::string body0 = client.makeEventBody(Level::Error, "[Error: x.cpp(1)] before");
    EXPECT_EQ(body0.find("\"breadcrumbs\""), std::string::npos);

    // The tag, the secret and the breadcrumb must precede the report, since the body is built
    // while the report is being sent.
    client.addTag("platform", "Linux");
    sentry::addToDisallowList("hunter22");
    sentry::BreadcrumbLog(Level::Warning, "Example.cpp", 41, Category::Update, "default").self() << "old files left";
    SENTRY_REPORT(Error) << "download failed for hunter22";
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].first, Level::Error);
    const auto lines = takeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(client.sent[0].second, lines[0]);

    const std::string& body = client.bodies[0];
    EXPECT_EQ(body.find("hunter22"), std::string::npos);
    Json::Value event;
    std::istringstream in(body);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &event, nullptr));
    EXPECT_EQ(event.getMemberNames(),
              (std::vector<std::string>{"breadcrumbs", "culprit", "event_id", "level", "message", "platform", "release",
                                        "tags", "timestamp"}));
    EXPECT_THAT(event["culprit"].asString(), ::testing::MatchesRegex("RecordsTest\\.cpp\\([0-9]+\\)"));
    EXPECT_EQ(event["message"].asString(), event["culprit"].asString() + " download failed for ...");
    EXPECT_EQ(event["level"].asString(), "error");
    // The "platform" tag set above goes into the tags and does not fill the event's own member of
    // that name.
    EXPECT_EQ(event["platform"].asString(), "");
    EXPECT_EQ(event["release"].asString(), "launcher-bootstrap@2.1.3");
    EXPECT_EQ(event["event_id"].asString()[12], '4');
    EXPECT_TRUE(event["timestamp"].isIntegral());
    // The report leaves no breadcrumb of its own in the body; the one here is the earlier warning.
    ASSERT_EQ(event["breadcrumbs"]["values"].size(), 1u);
    const Json::Value& crumb = event["breadcrumbs"]["values"][0];
    EXPECT_EQ(crumb.getMemberNames(), (std::vector<std::string>{"category", "level", "message", "timestamp", "type"}));
    EXPECT_EQ(crumb["message"].asString(), "[Warning: Example.cpp(41)] old files left");
    EXPECT_EQ(event["tags"], [] {
        Json::Value tags(Json::arrayValue);
        tags[0][0] = "platform";
        tags[0][1] = "Linux";
        return tags;
    }());
    // The body is jsoncpp's default writer output of the event record.
    EXPECT_EQ(body, reflection::json::writeJson(reflection::json::write(client.eventSnapshot())));
    // The styled layout, with a tab before each member and spaces around the colon, is part of
    // what is checked.
    EXPECT_NE(body.find("\n\t\"culprit\" : "), std::string::npos);

    // Debug keeps the level Error; a silent unattached record sends nothing.
    sentry::ReportLog(Level::Debug, "f.cpp", 3).self() << "quiet";
    sentry::ReportLog(Level::Debug, "f.cpp", 3).attach(logging::LogMessage(logging::LogLevel::Error, "f.cpp", 3))
        << "loud";
    // One event from the first report and one from "loud"; "quiet" added none.
    ASSERT_EQ(client.sent.size(), 2u);
    EXPECT_EQ(client.sent[1].first, Level::Error);

    // Without a client the report is only a log line.
    sentry::setClientForTesting(nullptr);
    // Discards the line of the "loud" report, so that the count below covers the next report
    // alone.
    takeLines();
    SENTRY_REPORT(Error) << "no client";
    sentry::setClientForTesting(&client);
    EXPECT_EQ(takeLines().size(), 1u);
    EXPECT_EQ(client.sent.size(), 2u);
}

// Adds errors through short-lived child contexts; they remain in ctx after the child is gone.
// Under the root "T" the first paths are "T.u100" and "T.e100". Counting from 100 keeps three
// digits, so sorting by text equals sorting by number, where "e10" would come before "e2".
void addErrors(reflection::json::ErrorContext& ctx, int unknown, int others) {
    for (int i = 0; i < unknown; ++i) {
        reflection::json::ErrorContext child(ctx, [i] { return ".u" + std::to_string(100 + i); });
        child.addError("Unknown key");
    }
    for (int i = 0; i < others; ++i) {
        reflection::json::ErrorContext child(ctx, [i] { return ".e" + std::to_string(100 + i); });
        child.addError("Expected integer");
    }
}

TEST_F(SentryRecords, ReportJsonErrorsWithOnlyUnknownKeys) {
    reflection::json::ErrorContext none([] { return std::string("T"); });
    EXPECT_TRUE(sentry::reportJsonErrors(none, "Type", 16));
    EXPECT_TRUE(takeLines().empty());

    reflection::json::ErrorContext ctx([] { return std::string("T"); });
    addErrors(ctx, 2, 0);
    // Unknown keys alone still count as success: each gives a warning line and a breadcrumb, but
    // no event is sent.
    EXPECT_TRUE(sentry::reportJsonErrors(ctx, "BrokardResponse", 16));
    const auto crumbs = client.crumbs();
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[0].level, "warning");
    EXPECT_EQ(crumbs[0].category, "parsing");
    EXPECT_THAT(crumbs[0].message, ::testing::EndsWith("] BrokardResponse: T.u100: Unknown key"));
    EXPECT_EQ(takeLines().size(), 2u);
    EXPECT_TRUE(client.sent.empty());
    // Reporting reads the errors and leaves them in the context.
    EXPECT_EQ(ctx.errors().size(), 2u);
}

TEST_F(SentryRecords, ReportJsonErrorsBoundsBreadcrumbsAndSendsOneEvent) {
    reflection::json::ErrorContext ctx([] { return std::string("T"); });
    addErrors(ctx, 1, 20);
    // A single error other than an unknown key is enough for false. The limit of 16 applies to the
    // breadcrumbs of such errors, and the warning comes on top.
    EXPECT_FALSE(sentry::reportJsonErrors(ctx, "Manifest", 16));
    const auto crumbs = client.crumbs();
    EXPECT_EQ(crumbs.size(), 17u);  // 1 warning + 16 errors
    EXPECT_EQ(std::count_if(crumbs.begin(), crumbs.end(), [](const auto& c) { return c.level == "error"; }), 16);
    const auto lines = takeLines();
    EXPECT_EQ(lines.size(), 21u);  // every error has a line; the event writes none
    // Errors come in path order: e100..e115 with breadcrumbs, e116..e119 as lines only, then u100.
    EXPECT_THAT(lines[19], ::testing::MatchesRegex("\\[Error: .*\\] Manifest: T\\.e119: Expected integer"));
    // Index 15 is the sixteenth and last error within the limit, 100 + 15. The warning follows it
    // because "e" sorts before "u".
    EXPECT_THAT(crumbs[15].message, ::testing::EndsWith("Manifest: T.e115: Expected integer"));
    EXPECT_EQ(crumbs[16].level, "warning");
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].first, Level::Error);
    // The event's text is fixed and names neither the type nor a path; those details travel in the
    // breadcrumbs.
    EXPECT_THAT(client.sent[0].second,
                ::testing::MatchesRegex("\\[Error: JsonErrors\\.cpp\\([0-9]+\\)\\] Failed json parsing"));
}

}  // namespace
