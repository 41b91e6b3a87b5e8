// Every answer becomes its response record or the type's failure record, whatever the text.
#include "cardellservices/BeastpollsResponse.h"
#include "cardellservices/BrokardResponse.h"
#include "cardellservices/DorrimResponses.h"
#include "cardellservices/MarketplaceDorrimResponse.h"
#include "cardellservices/TDTokenResponse.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace io::cardellservices;
using testsupport::LogCapture;

// One parser reduced to what every test of it needs.
struct Parser {
    // Printed in failure messages, and also compared with "Brokard" to single out the parser that
    // stays silent on empty text.
    const char* name;
    // The one error this parser may report for a bad answer. Several parsers share a value, so it
    // does not identify the parser.
    ServiceError failure;
    // Parses; the error and the number of payload entries (texts, elements, token, fields).
    std::function<std::pair<ServiceError, std::size_t>(const std::string&)> parse;
};

// Hides the response type behind a common function, so that one loop can run them all. The payload
// is counted after failures too, which lets the tests demand that a failed record is empty.
template <class R, class F>
Parser parser(const char* name, ServiceError failure, F count) {
    return {name, failure, [count](const std::string& text) {
                const R r = R::fromRawResponse(text);
                return std::make_pair(r.error, count(r));
            }};
}

// The table that the general tests loop over; a response type added here is covered by them
// without further code.
std::vector<Parser> parsers() {
    return {
        parser<BeastpollsResponse>("Beastpolls", ServiceError::InvalidBeastpollResponse,
                                   [](const auto& r) { return r.result.size(); }),
        parser<MarketplaceDorrimResponse>("Marketplace", ServiceError::InvalidMarketplaceResponse,
                                          [](const auto& r) { return r.result.size(); }),
        parser<DorrimInvitesResponse>("Invites", ServiceError::InvalidDorrimResponse,
                                      [](const auto& r) { return r.invites.size(); }),
        parser<DorrimActivePlayersResponse>("ActivePlayers", ServiceError::InvalidDorrimResponse,
                                            [](const auto& r) { return r.servers.size(); }),
        parser<DorrimWorldsResponse>("Worlds", ServiceError::InvalidDorrimResponse,
                                     [](const auto& r) { return r.servers.size(); }),
        parser<DorrimSubscriptionsResponse>("Subscriptions", ServiceError::InvalidSubscriptionResponse,
                                            [](const auto& r) { return r.subscriptions.size(); }),
        parser<BrokardResponse>("Brokard", ServiceError::InvalidBrokardResponse,
                                [](const auto& r) {
                                    // Counts an optional as soon as it is set, even to an empty
                                    // string. A name "b" with an empty sas therefore gives 2, so a
                                    // leftover empty value in a failed record would still be
                                    // noticed.
                                    return (r.buildName.empty() ? 0u : 1u) + (r.downloadUrl ? 1u : 0u) +
                                           (r.sas ? 1u : 0u);
                                }),
        parser<TDTokenResponse>("Token", ServiceError::InvalidTokenResponse,
                                [](const auto& r) { return (r.token ? 1u : 0u) + (r.spare ? 1u : 0u); }),
    };
}

TEST(ResponseParsing, EmptyTextGivesTheFailureRecord) {
    for (const Parser& p : parsers()) {
        // Created anew for each parser, so the count below belongs to a single parse.
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_EQ(p.parse(""), std::make_pair(p.failure, std::size_t{0})) << p.name;
        // Build information is the exception: it returns the same failure for empty text but
        // writes nothing to the log.
        const bool silent = std::string(p.name) == "Brokard";
        EXPECT_EQ(log.count("Failed json parsing", LogCapture::Kind::Event), silent ? 0u : 1u) << p.name;
        EXPECT_EQ(log.records().empty(), silent) << p.name;
    }
}

TEST(ResponseParsing, DuplicateKeyFailsEveryParser) {
    // Each text goes to each parser, even where its keys belong to another answer. The failure
    // therefore comes from the repeated key itself and not from the shape; the last text has the
    // repetition one level down.
    const char* texts[] = {R"({"result":[],"result":[]})", R"({"invites":[],"invites":[]})",
                           R"({"servers":[],"servers":[]})", R"({"result":{"a":1,"a":2}})"};
    for (const Parser& p : parsers()) {
        for (const char* text : texts) {
            LogCapture log(LogCapture::CrashReports::On);
            EXPECT_EQ(p.parse(text).first, p.failure) << p.name << " " << text;
            // Build information is not exempt here: it is silent for empty text but reports a
            // repeated key like the others.
            EXPECT_EQ(log.count("Failed json parsing", LogCapture::Kind::Event), 1u) << p.name << " " << text;
        }
    }
}

TEST(ResponseParsing, NonObjectDocumentsGiveTheFailureRecord) {
    for (const Parser& p : parsers())
        for (const char* text : {"[]", "[{}]", "null", "1", "\"x\"", "true", "[{\"result\":[]}]"})
            EXPECT_EQ(p.parse(text), std::make_pair(p.failure, std::size_t{0})) << p.name << " " << text;
}

// Each JSON kind in every place of every answer: the parse ends with the record or the failure
// record, and a failure record holds nothing.
TEST(ResponseParsing, EveryKindAtEveryLevel) {
    // Includes the edges of the number range: a negative value, the largest unsigned 64-bit
    // integer, a fraction and an exponent too large for a double. The last entry looks like a
    // small world, so it can be accepted where a world is expected.
    const std::vector<std::string> kinds = {
        "null", "true",  "false", "0",         "-1",     "18446744073709551615",
        "1.5",  "1e400", "\"\"",  "\"x\"",     "[]",     "[1]",
        "[{}]", "[[]]",  "{}",    "{\"a\":1}", "[null]", "{\"id\":1,\"owner\":\"o\"}"};
    // The @ marks where a value goes, and the first entry makes that value the whole document. In
    // a template with several marks they all receive the same kind in one round.
    const std::vector<std::string> places = {
        "@",
        R"({"result":@})",
        R"({"result":[@]})",
        R"({"result":{"subscriptions":@}})",
        R"({"result":{"subscriptions":[@]}})",
        R"({"result":{"subscriptions":[{"world":@}]}})",
        R"({"result":{"subscriptions":[{"world":{"players":@,"slots":@}}]}})",
        R"({"result":{"subscriptions":[{"world":{"players":[@],"slots":[@]}}]}})",
        R"({"result":{"subscriptions":[{"id":@,"store":@,"status":@,"friendlyId":@}]}})",
        R"({"result":{"authorizationHeader":@}})",
        R"({"result":{"authorizationHeader":"h","validUntil":@}})",
        R"({"result":{"buildName":@,"downloadUrl":@,"sas":@},"continuationToken":@})",
        R"({"result":{"bigId":@,"isTrial":@}})",
        R"({"invites":@})",
        R"({"invites":[@]})",
        R"({"invites":[{"invitationId":@,"worldName":@,"worldDescription":@,"date":@}]})",
        R"({"servers":@})",
        R"({"servers":[@]})",
        R"({"servers":[{"id":@,"players":@,"full":@}]})",
        R"({"servers":[{"players":[@]}]})",
        R"({"servers":[{"players":[{"uuid":@,"name":@,"accepted":@,"online":@,"permission":@}]}]})",
        R"({"id":@,"owner":@})",
        R"({"id":1,"owner":"o","players":@,"slots":[{"options":@,"slotId":@}],"minigameId":@,"daysLeft":@})",
    };
    // Runs 8 parsers over 23 places and 18 kinds, 3312 parses in all, most of them on an answer
    // meant for a different parser.
    for (const Parser& p : parsers()) {
        for (const std::string& place : places) {
            for (const std::string& kind : kinds) {
                std::string text = place;
                // The search resumes behind the inserted text, so the replacement itself is not
                // scanned. For {"id":@,"owner":@} and -1 the first mark is at 6 and the search
                // goes on at 8.
                for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + kind.size()))
                    text.replace(at, 1, kind);
                const auto [error, entries] = p.parse(text);
                // Which of the two outcomes applies is left open, since it depends on the
                // combination; the tests below pin the individual cases.
                EXPECT_TRUE(error == ServiceError::None || error == p.failure) << p.name << " " << text;
                // A success may well be empty, as with an empty list, so the count matters for
                // failures alone.
                if (error != ServiceError::None) {
                    EXPECT_EQ(entries, 0u) << p.name << " " << text;
                }
            }
        }
    }
}

TEST(ResponseParsing, Beastpolls) {
    struct Case {
        const char* text;
        std::vector<std::string> result;
        ServiceError error;
    };
    // One element of the wrong kind rejects the whole answer: for ["a",1] the "a" already read is
    // not kept. An empty list is a success, but a missing result is not.
    const Case cases[] = {
        {R"({"result":["a","b"]})", {"a", "b"}, ServiceError::None},
        {R"({"result":[]})", {}, ServiceError::None},
        {R"({"result":["a",1]})", {}, ServiceError::InvalidBeastpollResponse},
        {R"({"result":"a"})", {}, ServiceError::InvalidBeastpollResponse},
        {R"({})", {}, ServiceError::InvalidBeastpollResponse},
    };
    for (const Case& c : cases) {
        LogCapture log(LogCapture::CrashReports::On);
        const auto r = BeastpollsResponse::fromRawResponse(c.text);
        EXPECT_EQ(r.result, c.result) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_TRUE(log.records().empty()) << c.text;  // an envelope mismatch logs nothing
    }
}

TEST(ResponseParsing, Marketplace) {
    // A lone object and an array are both accepted under "result"; the object becomes a list of
    // one.
    const auto one = MarketplaceDorrimResponse::fromRawResponse(R"({"result":{"bigId":"x","isTrial":true}})");
    ASSERT_EQ(one.error, ServiceError::None);
    ASSERT_EQ(one.result.size(), 1u);
    EXPECT_EQ(one.result[0].bigId, "x");
    EXPECT_TRUE(one.result[0].isTrial);

    // Neither element has isTrial, so leaving it out is no error.
    const auto many = MarketplaceDorrimResponse::fromRawResponse(R"({"result":[{"bigId":"a"},{"bigId":"b"}]})");
    ASSERT_EQ(many.result.size(), 2u);
    EXPECT_EQ(many.result[0].bigId, "a");
    EXPECT_EQ(many.result[1].bigId, "b");

    EXPECT_EQ(MarketplaceDorrimResponse::fromRawResponse(R"({"result":"x"})").error,
              ServiceError::InvalidMarketplaceResponse);

    // Started after the parses above, so the warning found below can come from the next one alone.
    LogCapture log(LogCapture::CrashReports::On);
    // An unknown member is tolerated: the record keeps its known values and the key is merely
    // logged as a warning.
    const auto extra = MarketplaceDorrimResponse::fromRawResponse(R"({"result":{"bigId":"x","isTrial":true,"z":1}})");
    EXPECT_EQ(extra.error, ServiceError::None);
    ASSERT_EQ(extra.result.size(), 1u);
    EXPECT_TRUE(extra.result[0].isTrial);
    const auto warning = log.find("Unknown key");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->level, "Warning");
    // The log name tells a reader of the log which answer carried the unknown key, so changing it
    // breaks this check.
    EXPECT_NE(warning->text.find("CardellMarketplaceDorrimResponse: cardellservices::marketplace_dorrim_response"),
              std::string::npos)
        << warning->text;
}

TEST(ResponseParsing, Worlds) {
    // A world sent without a "servers" list is accepted as a list of one, so callers handle both
    // shapes alike.
    const auto single = DorrimWorldsResponse::fromRawResponse(R"({"id":4,"owner":"o","name":"w"})");
    ASSERT_EQ(single.error, ServiceError::None);
    ASSERT_EQ(single.servers.size(), 1u);
    EXPECT_EQ(single.servers[0].id, 4u);
    EXPECT_EQ(single.servers[0].owner, "o");

    // Inside the list an element needs no owner, whereas a bare world does.
    const auto list = DorrimWorldsResponse::fromRawResponse(R"({"servers":[{"id":1},{"id":2}]})");
    ASSERT_EQ(list.servers.size(), 2u);
    EXPECT_EQ(list.servers[1].id, 2u);

    // A bare world is recognised by id and owner together; either one alone fails, and so does a
    // "servers" value that is not an array.
    for (const char* text : {R"({"id":4})", R"({"servers":{}})", R"({"owner":"o"})"})
        EXPECT_EQ(DorrimWorldsResponse::fromRawResponse(text).error, ServiceError::InvalidDorrimResponse) << text;
}

TEST(ResponseParsing, Subscriptions) {
    // The list is required at both levels: a null result, a result without subscriptions and
    // subscriptions given as an object all fail.
    for (const char* text : {R"({"result":null})", R"({"result":{}})", R"({"result":{"subscriptions":{}}})"})
        EXPECT_EQ(DorrimSubscriptionsResponse::fromRawResponse(text).error, ServiceError::InvalidSubscriptionResponse)
            << text;
    // Having no subscriptions is a valid answer and must stay distinct from a failed parse.
    const auto empty = DorrimSubscriptionsResponse::fromRawResponse(R"({"result":{"subscriptions":[]}})");
    EXPECT_EQ(empty.error, ServiceError::None);
    EXPECT_TRUE(empty.subscriptions.empty());

    const auto one = DorrimSubscriptionsResponse::fromRawResponse(
        R"({"result":{"subscriptions":[{"id":"s","world":{"id":3,"players":[{"uuid":"u"}]}}]}})");
    ASSERT_EQ(one.subscriptions.size(), 1u);
    // The world is optional in a subscription, so it is asserted before it is dereferenced.
    ASSERT_TRUE(one.subscriptions[0].world);
    EXPECT_EQ(one.subscriptions[0].world->players->at(0).uuid, "u");

    // A bad element is logged under the element's log name.
    LogCapture log;
    // The id must be a string; a number is not converted, in contrast to the authorization header
    // of a token.
    EXPECT_EQ(DorrimSubscriptionsResponse::fromRawResponse(R"({"result":{"subscriptions":[{"id":5}]}})").error,
              ServiceError::InvalidSubscriptionResponse);
    EXPECT_TRUE(log.contains("CardellDorrimResponse: cardellservices::get_dorrim_subscription_response"));
}

TEST(ResponseParsing, UnknownKeysAreReportedAgainAfterEveryLaterElement) {
    LogCapture log;
    // Only the first element has an unknown key. It is reported for that element, again after the
    // second, whose "date" is known, and again after the empty third, which makes three warnings.
    // The parse still succeeds and keeps the known values.
    const auto r = DorrimInvitesResponse::fromRawResponse(R"({"invites":[{"x":1},{"date":2},{}]})");
    EXPECT_EQ(r.error, ServiceError::None);
    ASSERT_EQ(r.invites.size(), 3u);
    EXPECT_EQ(r.invites[1].date, 2u);
    std::size_t warnings = 0;
    for (const auto& record : log.records())
        if (record.text.find("Unknown key") != std::string::npos && record.level == "Warning") ++warnings;
    EXPECT_EQ(warnings, 3u);
}

TEST(ResponseParsing, ANonObjectElementFailsTheWholeList) {
    // Empty objects are valid elements, so the trailing 1 alone is at fault, and it discards the
    // two already read.
    EXPECT_EQ(DorrimInvitesResponse::fromRawResponse(R"({"invites":[{},{},1]})").invites.size(), 0u);
    EXPECT_EQ(DorrimInvitesResponse::fromRawResponse(R"({"invites":[{},{},1]})").error,
              ServiceError::InvalidDorrimResponse);
    EXPECT_EQ(DorrimActivePlayersResponse::fromRawResponse(R"({"servers":[{},{},"x"]})").error,
              ServiceError::InvalidDorrimResponse);
    // A server without a "players" member is accepted and ends up with an empty list.
    const auto players = DorrimActivePlayersResponse::fromRawResponse(R"({"servers":[{"id":1}]})");
    ASSERT_EQ(players.servers.size(), 1u);
    EXPECT_TRUE(players.servers[0].players.empty());
}

TEST(ResponseParsing, Token) {
    using std::chrono::hours;
    struct Case {
        const char* text;
        ServiceError error;
        // Left null in the failing cases, which leave the loop body before it is compared.
        const char* header;  // when error is None
        bool defaultExpiry;  // 24 hours from the call
    };
    // The expiry is read from the form with six fractional digits and a final Z. No fraction,
    // three digits, a numeric offset, a number or null fall back to 24 hours, while an array
    // rejects the answer. For the header, scalars become text: 5 gives "5", true gives "true" and
    // null gives an empty string. A missing header, an array or an object fails.
    const Case cases[] = {
        {R"({"result":{"authorizationHeader":"h"}})", ServiceError::None, "h", true},
        {R"({"result":{"authorizationHeader":"h","validUntil":"2024-01-02T03:04:05Z"}})", ServiceError::None, "h",
         true},
        {R"({"result":{"authorizationHeader":"h","validUntil":"2024-01-02T03:04:05.123Z"}})", ServiceError::None, "h",
         true},
        {R"({"result":{"authorizationHeader":"h","validUntil":"2024-01-02T03:04:05.123456+00:00"}})",
         ServiceError::None, "h", true},
        {R"({"result":{"authorizationHeader":"h","validUntil":17}})", ServiceError::None, "h", true},
        {R"({"result":{"authorizationHeader":"h","validUntil":null}})", ServiceError::None, "h", true},
        {R"({"result":{"authorizationHeader":"h","validUntil":"2024-01-02T03:04:05.123456Z"}})", ServiceError::None,
         "h", false},
        {R"({"result":{"authorizationHeader":5}})", ServiceError::None, "5", true},
        {R"({"result":{"authorizationHeader":true}})", ServiceError::None, "true", true},
        {R"({"result":{"authorizationHeader":null}})", ServiceError::None, "", true},
        {R"({"result":{"validUntil":"x"}})", ServiceError::InvalidTokenResponse, nullptr, false},
        {R"({"result":{"authorizationHeader":[]}})", ServiceError::InvalidTokenResponse, nullptr, false},
        {R"({"result":{"authorizationHeader":{}}})", ServiceError::InvalidTokenResponse, nullptr, false},
        {R"({"result":{"authorizationHeader":"h","validUntil":[]}})", ServiceError::InvalidTokenResponse, nullptr,
         false},
        {R"({"result":"h"})", ServiceError::InvalidTokenResponse, nullptr, false},
        {R"({"authorizationHeader":"h"})", ServiceError::InvalidTokenResponse, nullptr, false},
    };
    for (const Case& c : cases) {
        // The default expiry depends on the clock at the moment of parsing. Reading the clock on
        // both sides gives a range it must lie in, without any assumed tolerance.
        const auto before = std::chrono::system_clock::now();
        const auto r = TDTokenResponse::fromRawResponse(c.text);
        const auto after = std::chrono::system_clock::now();
        EXPECT_EQ(r.error, c.error) << c.text;
        // The parser leaves the second token unset on success as well as on failure.
        EXPECT_FALSE(r.spare) << c.text;
        if (c.error != ServiceError::None) {
            EXPECT_FALSE(r.token) << c.text;
            // A failed answer has no token, so the checks below, which dereference it, must be
            // skipped.
            continue;
        }
        ASSERT_TRUE(r.token) << c.text;
        EXPECT_EQ(r.token->authorizationHeader, c.header) << c.text;
        if (c.defaultExpiry) {
            EXPECT_GE(r.token->validUntil, before + hours(24)) << c.text;
            EXPECT_LE(r.token->validUntil, after + hours(24)) << c.text;
        } else {
            // The seconds since 1970 for the date in the text: 1704153600 for midnight on 2
            // January 2024, plus 11045 for 03:04:05. The microseconds are dropped.
            EXPECT_EQ(r.token->validUntilSeconds(), 1704164645) << c.text;
        }
    }
}

TEST(ResponseParsing, BuildInformation) {
    struct Case {
        const char* text;
        const char* buildName;
        // Optional so that an absent member and an empty one stay distinct: no sas leaves it
        // unset, whereas "" or "?" gives an empty string.
        std::optional<std::string> downloadUrl, sas;
    };
    // The build name is appended to the download address unless the address already ends with it,
    // and a slash is added just where one is missing: "x/y" and "x/y/" both give "x/y/b". The
    // ending is compared as plain text, so "x/yb" stays as it is for the name "b". An address
    // shorter than the name, such as "ng" for "long", is extended normally. One leading question
    // mark is removed from the sas.
    const Case cases[] = {
        {R"({"result":{"buildName":"b","downloadUrl":"x/y"}})", "b", "x/y/b", {}},
        {R"({"result":{"buildName":"b","downloadUrl":"x/y/"}})", "b", "x/y/b", {}},
        {R"({"result":{"buildName":"b","downloadUrl":"x/y/b"}})", "b", "x/y/b", {}},
        {R"({"result":{"buildName":"b","downloadUrl":"x/yb"}})", "b", "x/yb", {}},
        {R"({"result":{"buildName":"b","downloadUrl":""}})", "b", "/b", {}},
        {R"({"result":{"buildName":"long","downloadUrl":"ng"}})", "long", "ng/long", {}},
        {R"({"result":{"buildName":"","downloadUrl":"x/y"}})", "", "x/y", {}},
        {R"({"result":{"buildName":"b"}})", "b", {}, {}},
        {R"({"result":{"buildName":"b","sas":"?sv=1"}})", "b", {}, "sv=1"},
        {R"({"result":{"buildName":"b","sas":"??a"}})", "b", {}, "?a"},
        {R"({"result":{"buildName":"b","sas":"?"}})", "b", {}, ""},
        {R"({"result":{"buildName":"b","sas":""}})", "b", {}, ""},
        {R"({"result":{"buildName":"b","continuationToken":"c"}})", "b", {}, {}},
        {R"({"result":{"buildName":"b"},"continuationToken":"c"})", "b", {}, {}},
        {R"({})", "", {}, {}},
    };
    for (const Case& c : cases) {
        const auto r = BrokardResponse::fromRawResponse(c.text);
        // Even an empty object succeeds here, with every field empty; the other parsers that need
        // a result reject it.
        EXPECT_EQ(r.error, ServiceError::None) << c.text;
        EXPECT_EQ(r.buildName, c.buildName) << c.text;
        EXPECT_EQ(r.downloadUrl, c.downloadUrl) << c.text;
        EXPECT_EQ(r.sas, c.sas) << c.text;
    }
    // Members may be missing, but one that is present with the wrong type fails the answer, as
    // does a result that is not an object.
    for (const char* text : {R"({"result":{"buildName":1}})", R"({"result":[]})", R"({"result":{"sas":{}}})"})
        EXPECT_EQ(BrokardResponse::fromRawResponse(text).error, ServiceError::InvalidBrokardResponse) << text;
}

TEST(ResponseParsing, BuildInformationRoundTrip) {
    // These inputs cover set, absent and empty members as well as characters that JSON must
    // escape.
    const char* texts[] = {
        R"({"result":{"buildName":"b","downloadUrl":"https://h/x","sas":"?sv=1&sig=2"},"continuationToken":"c"})",
        R"({"result":{"buildName":"b"}})",
        R"({"result":{"buildName":"","downloadUrl":"u","sas":""}})",
        R"({"result":{"buildName":"\u00e9\"\\","downloadUrl":"\n"}})",
    };
    for (const char* text : texts) {
        const auto first = BrokardResponse::fromRawResponse(text);
        ASSERT_EQ(first.error, ServiceError::None) << text;
        const std::string raw = first.toRawResponse();
        // The continuation token is read without error but not kept, so it cannot be expected
        // after a round trip.
        EXPECT_EQ(raw.find("continuationToken"), std::string::npos) << raw;
        EXPECT_EQ(raw.find("error"), std::string::npos) << raw;
        const auto back = BrokardResponse::fromRawResponse(raw);
        EXPECT_EQ(back.error, ServiceError::None) << raw;
        EXPECT_EQ(back.buildName, first.buildName) << raw;
        EXPECT_EQ(back.downloadUrl, first.downloadUrl) << raw;
        EXPECT_EQ(back.sas, first.sas) << raw;
    }
    BrokardResponse plain;
    plain.buildName = "b";
    // Pins the exact layout, with tabs, line breaks and a space on both sides of the colon. Unset
    // optionals are left out and not written as null.
    EXPECT_EQ(plain.toRawResponse(), "{\n\t\"result\" : \n\t{\n\t\t\"buildName\" : \"b\"\n\t}\n}");
}

TEST(ResponseParsing, StripQueryPrefix) {
    // No value and an empty value must come back unchanged, as callers tell them apart.
    EXPECT_EQ(stripQueryPrefix(std::nullopt), std::nullopt);
    EXPECT_EQ(stripQueryPrefix(std::string()), std::string());
    EXPECT_EQ(stripQueryPrefix(std::string("?")), std::string());
    EXPECT_EQ(stripQueryPrefix(std::string("??a")), std::string("?a"));
    EXPECT_EQ(stripQueryPrefix(std::string("a?")), std::string("a?"));
}

TEST(ResponseParsing, IsTrueString) {
    // Letter case is ignored, but the text has to match in full.
    for (const char* text : {"true", "TRUE", "True", "tRuE"})
        EXPECT_TRUE(isTrueString(text)) << text;
    // Nothing is trimmed, so a leading space or a trailing line break makes it false. "tru" and
    // "truee" rule out a comparison of a mere prefix in either direction, and "1" is not taken as
    // true.
    for (const char* text : {" true", "true\n", "1", "", "false", "truee", "tru"})
        EXPECT_FALSE(isTrueString(text)) << text;
}

}  // namespace
