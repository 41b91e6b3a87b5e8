/*
 * Pins the exact JSON that SojuBouncer and its parts are written as, then reads such JSON back and
 * compares values. minimal() and full() build the sample bouncers, and tests change fields on
 * their own copies. Expected texts are compared whole, so a changed key order, a null turned into
 * a missing key or an added space fails a case.
 */
#include <gtest/gtest.h>

#include <string>

#include "kube/reader.h"
#include "kube/writer.h"
#include "types/soju_bouncer.h"

namespace bouncer_operator::types {
namespace {

using kube::mapping::from_json;
using kube::mapping::to_json_text;
using kube::mapping::to_json_value;

// Sets just the name and the hostname; the listeners stay an empty list and the optional parts
// stay absent.
SojuBouncer minimal() {
    SojuBouncer b;
    b.metadata.name = "b";
    b.spec.hostname = "h";
    return b;
}

// Gives each optional part of the spec a value but leaves gaps one level down: requests has no
// cpu, limits no memory, auth no secret_ref. That covers nulls inside nested records too.
SojuBouncer full() {
    SojuBouncer b = minimal();
    b.metadata.namespace_ = "chat";
    b.metadata.uid = "0f1e";
    b.metadata.generation = 4;
    b.metadata.labels = {{"a", "1"}};
    b.spec.hostname_cloak = "cloak";
    b.spec.title = "T";
    b.spec.listeners = {{"ircs://:6697", true, false}, {"wss://:443", true, true}};
    b.spec.tls = TlsSpec{{"le", "ClusterIssuer"}, {"h", "h2"}};
    b.spec.route = RouteSpec{"r"};
    b.spec.resources = ResourceRequirements{ResourceList{"1Mi", std::nullopt}, ResourceList{std::nullopt, "1"}};
    b.spec.auth = AuthSpec{"https://a", std::nullopt};
    b.status = SojuBouncerStatus{{{"Ready", "True", "R", "M", "2024-01-01T00:00:00Z"}}, 4};
    return b;
}

TEST(SojuBouncerWrite, Table) {
    struct Case {
        const char* name;
        kube::Result<std::string> written;
        const char* expected;
    };
    SojuBouncer renamed = minimal();
    // The writes run while this array is built; a refused one is kept in `written` and reported by
    // the loop under its case name.
    const Case cases[] = {
        {"minimal resource: no status key, every spec key, null for absent values", to_json_text(minimal()),
         R"({"apiVersion":"irc.tundrel.example/v1alpha1","kind":"SojuBouncer","metadata":{"name":"b"},)"
         R"("spec":{"hostname":"h","hostname_cloak":null,"title":null,"listeners":[],"tls":null,)"
         R"("route":null,"resources":null,"auth":null}})"},
        {"listener flags written false", to_json_text(Listener{"a"}),
         R"({"address":"a","tls":false,"websocket":false})"},
        {"empty status", to_json_text(SojuBouncerStatus{}), R"({"conditions":[],"observed_generation":null})"},
        {"condition keeps the key type", to_json_text(Condition{"t", "s", "r", "m", "l"}),
         R"({"type":"t","status":"s","reason":"r","message":"m","last_transition_time":"l"})"},
        {"resources", to_json_text(ResourceRequirements{ResourceList{"1Mi", std::nullopt}, std::nullopt}),
         R"({"requests":{"memory":"1Mi","cpu":null},"limits":null})"},
        {"full resource: status last", to_json_text(full()),
         R"({"apiVersion":"irc.tundrel.example/v1alpha1","kind":"SojuBouncer",)"
         R"("metadata":{"name":"b","namespace":"chat","uid":"0f1e","generation":4,"labels":{"a":"1"}},)"
         R"("spec":{"hostname":"h","hostname_cloak":"cloak","title":"T",)"
         R"("listeners":[{"address":"ircs://:6697","tls":true,"websocket":false},)"
         R"({"address":"wss://:443","tls":true,"websocket":true}],)"
         R"("tls":{"issuer_ref":{"name":"le","kind":"ClusterIssuer"},"dns_names":["h","h2"]},)"
         R"("route":{"host":"r"},"resources":{"requests":{"memory":"1Mi","cpu":null},"limits":{"memory":null,"cpu":"1"}},)"
         R"("auth":{"oauth2_url":"https://a","secret_ref":null}},)"
         R"("status":{"conditions":[{"type":"Ready","status":"True","reason":"R","message":"M",)"
         R"("last_transition_time":"2024-01-01T00:00:00Z"}],"observed_generation":4}})"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.written) << c.name << ": " << c.written.error().message;
        EXPECT_EQ(c.written.value(), c.expected) << c.name;
    }
}

TEST(SojuBouncerWrite, StatusIntoValueTree) {
    auto tree = to_json_value(SojuBouncerStatus{{}, -3});
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree.value().dump(), R"({"conditions":[],"observed_generation":-3})");
    // The tree built directly and the tree parsed from the compact text must agree.
    EXPECT_EQ(tree.value(), nlohmann::ordered_json::parse(to_json_text(SojuBouncerStatus{{}, -3}).value()));
}

// The reader accepts a foreign apiVersion and kind, and SojuBouncer has no member to hold them.
// Writing takes both from the type, so x/y comes out as irc.tundrel.example/v1alpha1.
TEST(SojuBouncerWrite, IdentityIsReplaced) {
    auto read = from_json<SojuBouncer>(R"({"apiVersion":"x/y","kind":"Foo","metadata":{},"spec":{"hostname":"h"}})");
    ASSERT_TRUE(read);
    auto tree = to_json_value(read.value()).value();
    EXPECT_EQ(tree["apiVersion"], "irc.tundrel.example/v1alpha1");
    EXPECT_EQ(tree["kind"], "SojuBouncer");
    // Absent metadata members are left out, where the spec writes null.
    EXPECT_EQ(tree["metadata"], nlohmann::ordered_json::object());
}

TEST(SojuBouncerWrite, RoundTrips) {
    std::vector<SojuBouncer> samples = {minimal(), full()};
    // Each optional part on its own, and the status with and without a generation.
    SojuBouncer b = minimal();
    b.spec.auth = AuthSpec{"u", "s"};
    samples.push_back(b);
    b = minimal();
    // Present but empty must not collapse into absent: resources is written as
    // {"requests":null,"limits":null}, and both it and the status have to read back as set.
    b.spec.resources = ResourceRequirements{};
    b.status = SojuBouncerStatus{};
    samples.push_back(b);
    b = minimal();
    b.spec.tls = TlsSpec{{"", ""}, {}};
    b.spec.listeners = {{"", false, true}};
    // INT64_MIN has no positive counterpart in 64 bits, so a parser that read the digits first and
    // negated afterwards would overflow.
    b.status = SojuBouncerStatus{{}, INT64_MIN};
    samples.push_back(b);
    b = full();
    b.spec.title = "quote \" backslash \\ tab \t unicode \xe2\x9c\x93";
    samples.push_back(b);

    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto text = to_json_text(samples[i]);
        ASSERT_TRUE(text) << i;
        auto back = from_json<SojuBouncer>(text.value());
        ASSERT_TRUE(back) << i << ": " << back.error().message;
        EXPECT_EQ(back.value(), samples[i]) << i << ": " << text.value();
        EXPECT_EQ(to_json_text(back.value()).value(), text.value()) << i;
    }
}

TEST(SojuBouncerWrite, RefusesTextThatIsNotUtf8) {
    SojuBouncer b = minimal();
    // The byte 0xff never occurs in UTF-8. The space behind it ends the hex escape; a hex digit
    // there would be taken into it.
    b.spec.title = "bad \xff byte";
    auto text = to_json_text(b);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, kube::ErrorKind::Write);
    EXPECT_NE(text.error().message.find("UTF-8"), std::string::npos) << text.error().message;
    // An nlohmann tree can hold bad bytes until dump(), so this expects the refusal already while
    // the tree is built.
    EXPECT_FALSE(to_json_value(b));
}

}  // namespace
}  // namespace bouncer_operator::types
