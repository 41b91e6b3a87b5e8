// The header sets write their exact headers, and refuse values that would break a header line.
#include "cardellservices/DorrimRequestHeaders.h"

#include "log_capture.h"

#include "net/NetRequest.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace io::cardellservices;
using Headers = std::map<std::string, std::string>;
using orvane::net::NetRequest;
using testsupport::LogCapture;

// Applies each header set to a bare request and compares the whole header map, so a missing, extra
// or changed header fails. newRequest() builds the request with any headers already present, and
// applied() runs one set over it and hands back the result. The tests cover the exact text
// written, the refusal of values holding a line break or NUL, and what reaches the log in either
// case.
std::shared_ptr<NetRequest> newRequest(const Headers& headers = {}) {
    auto request = std::make_shared<NetRequest>(NetRequest::GET, "https://h.invalid/worlds", "agent");
    request->headers = headers;
    return request;
}

// Returns a copy of the map, so the result stays valid after the request is gone. Headers passed
// in "before" show what a set overwrites and what it leaves alone.
Headers applied(const DorrimRequestHeaders& set, const Headers& before = {}) {
    const auto request = newRequest(before);
    set.applyTo(request);
    return request->headers;
}

TEST(DorrimRequestHeaders, ExactHeaders) {
    struct Case {
        std::shared_ptr<DorrimRequestHeaders> set;
        Headers before;
        Headers after;
        Service service;
    };
    // The version is appended to a fixed prefix, so "2.1" gives "TundrelLauncher2.1" and an empty
    // version leaves the bare prefix. The Kesh set writes a single Cookie in which the user
    // appears twice; an empty user keeps both places, as "token:T:;user=;". The payments set
    // writes neither "V" nor "E". An Authorization already on the request is replaced, while an
    // unrelated Accept stays.
    const Case cases[] = {
        {std::make_shared<ThessenDorrimRequestHeaders>("T", "2.1"),
         {},
         {{"Authorization", "T"}, {"Client-Version", "TundrelLauncher2.1"}},
         Service::DorrimThessen},
        {std::make_shared<KeshDorrimRequestHeaders>("T", "2.1", "U"),
         {},
         {{"Cookie", "sid=token:T:U;user=U;version=launcher-TundrelLauncher2.1;"}},
         Service::DorrimKesh},
        {std::make_shared<KeshDorrimRequestHeaders>("T", "2.1", ""),
         {},
         {{"Cookie", "sid=token:T:;user=;version=launcher-TundrelLauncher2.1;"}},
         Service::DorrimKesh},
        {std::make_shared<DorrimPaymentsRequestHeaders>("T", "V", "E", "A"),
         {},
         {{"X-OrvaneAuth", "T"}, {"Authorization", "A"}},
         Service::DorrimKesh},
        {std::make_shared<ThessenDorrimRequestHeaders>("T", "2.1"),
         {{"Authorization", "old"}, {"Accept", "application/json"}},
         {{"Authorization", "T"}, {"Client-Version", "TundrelLauncher2.1"}, {"Accept", "application/json"}},
         Service::DorrimThessen},
        {std::make_shared<ThessenDorrimRequestHeaders>("", ""),
         {},
         {{"Authorization", ""}, {"Client-Version", "TundrelLauncher"}},
         Service::DorrimThessen},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(applied(*c.set, c.before), c.after);
        EXPECT_EQ(c.set->service, c.service);
    }
    // Pins the numeric values of the enum, so reordering it would fail here.
    EXPECT_EQ(static_cast<int>(ThessenDorrimRequestHeaders("T", "V").service), 2);
    EXPECT_EQ(static_cast<int>(KeshDorrimRequestHeaders("T", "V", "U").service), 3);
    EXPECT_EQ(static_cast<int>(DorrimPaymentsRequestHeaders("T", "V", "E", "A").service), 3);
    // The transport leaves out the empty value, as it would a refused one.
    const auto request = newRequest();
    ThessenDorrimRequestHeaders("", "9").applyTo(request);
    EXPECT_EQ(request->getHeaderLines(), std::vector<std::string>{"Client-Version:TundrelLauncher9"});
}

TEST(DorrimRequestHeaders, LineBreaksAndNulAreRefusedAndNeverLogged) {
    // The CR LF would end the header line and start a second header of its own.
    const std::string injected = "s3cr3t\r\nX-Injected: 1";
    // The length is needed: six letters, the NUL and four more make 11, whereas a plain literal
    // would stop at the NUL and the bad character would never be tested.
    const std::string withNul("s3cr3t\0tail", 11);
    struct Case {
        std::shared_ptr<DorrimRequestHeaders> set;
        Headers after;
        std::vector<std::string> leftOut;
    };
    // Refusal is decided per header, so the good one in a set is still written. A refused header
    // also loses the value it had before: the first case ends without Authorization although "old"
    // was there, so a stale credential is not sent instead. The Kesh cases keep "old" because that
    // set writes only Cookie.
    const Case cases[] = {
        {std::make_shared<ThessenDorrimRequestHeaders>(injected, "2.1"),
         {{"Client-Version", "TundrelLauncher2.1"}, {"Accept", "a"}},
         {"Authorization"}},
        {std::make_shared<ThessenDorrimRequestHeaders>("T", "2.1\n"),
         {{"Authorization", "T"}, {"Accept", "a"}},
         {"Client-Version"}},
        {std::make_shared<KeshDorrimRequestHeaders>(withNul, "2.1", "U"),
         {{"Authorization", "old"}, {"Accept", "a"}},
         {"Cookie"}},
        {std::make_shared<KeshDorrimRequestHeaders>("T", "2.1", "s3cr3t\rU"),
         {{"Authorization", "old"}, {"Accept", "a"}},
         {"Cookie"}},
        {std::make_shared<DorrimPaymentsRequestHeaders>("T", "V", "E", injected),
         {{"X-OrvaneAuth", "T"}, {"Accept", "a"}},
         {"Authorization"}},
        {std::make_shared<DorrimPaymentsRequestHeaders>(withNul, "V", "E", "A"),
         {{"Authorization", "A"}, {"Accept", "a"}},
         {"X-OrvaneAuth"}},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so a line logged by an earlier one cannot satisfy the
        // search below.
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_EQ(applied(*c.set, {{"Authorization", "old"}, {"Accept", "a"}}), c.after);
        for (const std::string& name : c.leftOut) {
            // The message names the header but not its value, which is enough to find the cause
            // without exposing a secret.
            const auto line = log.find("left out header \"" + name + "\"");
            ASSERT_TRUE(line) << name;
            EXPECT_EQ(line->level, "Error");
            EXPECT_TRUE(log.find("left out header \"" + name + "\"", LogCapture::Kind::Breadcrumb));
        }
        // Goes through every captured record, not just the expected line, for either part of the
        // refused value.
        for (const auto& record : log.records()) {
            EXPECT_EQ(record.whole.find("s3cr3t"), std::string::npos) << record.whole;
            EXPECT_EQ(record.whole.find("X-Injected"), std::string::npos) << record.whole;
        }
    }
}

TEST(DorrimRequestHeaders, AGoodSetLogsNothing) {
    LogCapture log(LogCapture::CrashReports::On);
    const auto request = newRequest();
    KeshDorrimRequestHeaders("T", "2.1", "U;user=V").applyTo(request);
    // Only characters that break a header line are refused. A semicolon passes unchanged, and
    // since the user is written twice, ";user=V" shows up twice.
    EXPECT_EQ(request->headers.at("Cookie"), "sid=token:T:U;user=V;user=U;user=V;version=launcher-TundrelLauncher2.1;");
    EXPECT_TRUE(log.records().empty());
    // A null request must be tolerated; the call passes by returning.
    ThessenDorrimRequestHeaders("T", "2.1").applyTo(nullptr);
}

}  // namespace
