/*
 * Checks which strings are accepted as Kubernetes names. One test runs a table of texts through
 * five validators and compares each answer with the expected flag; the other feeds accepted and
 * refused keys to is_label_key. The tests share no state, and a failed expectation does not stop
 * the rows after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "kube/api/names.h"

namespace kube::api {
namespace {

TEST(ApiNames, Table) {
    struct Case {
        std::string text;
        bool dns1123_label, dns1123_subdomain, dns1035_label, iana_service_name, label_value;
    };
    // Several rows break a single rule. 1bouncer fails just the DNS-1035 check, which wants a
    // letter first; a--b fails just the service name, which forbids doubled hyphens. A label value
    // may be empty or hold capitals, but otherwise begins and ends with a letter or digit.
    const Case cases[] = {
        {"bouncer", true, true, true, true, true},
        {"test-bouncer", true, true, true, true, true},
        {"1bouncer", true, true, false, true, true},
        {"listener-65534", true, true, true, true, true},
        {"listener-999999", true, true, true, true, true},  // 15 characters is the most
        {"listener-1000000", true, true, true, false, true},
        {"0", true, true, false, false, true},  // a service name needs a letter
        {"a--b", true, true, true, false, true},
        {"irc.example", false, true, false, false, true},
        {"Bouncer", false, false, false, false, true},
        {"under_score", false, false, false, false, true},
        {"-a", false, false, false, false, false},
        {"a-", false, false, false, false, false},
        {"a..b", false, false, false, false, true},
        {".a", false, false, false, false, false},
        {"", false, false, false, false, true},
        {std::string(63, 'a'), true, true, true, false, true},
        {std::string(64, 'a'), false, true, false, false, false},  // a subdomain's labels may be longer
        {std::string(253, 'a'), false, true, false, false, false},
        {std::string(254, 'a'), false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_dns1123_label(c.text), c.dns1123_label) << c.text;
        EXPECT_EQ(is_dns1123_subdomain(c.text), c.dns1123_subdomain) << c.text;
        EXPECT_EQ(is_dns1035_label(c.text), c.dns1035_label) << c.text;
        EXPECT_EQ(is_iana_service_name(c.text), c.iana_service_name) << c.text;
        EXPECT_EQ(is_label_value(c.text), c.label_value) << c.text;
    }
}

TEST(ApiNames, LabelKeys) {
    for (const char* key : {"app", "app.kubernetes.io/name", "example.org/A_b.c", "x/y"})
        EXPECT_TRUE(is_label_key(key)) << key;
    // The prefix is optional, but once there is a slash it must be neither empty nor capitalised,
    // and a second slash is refused.
    for (const char* key : {"", "/name", "app.kubernetes.io/", "Example.org/name", "a/b/c", "-app"})
        EXPECT_FALSE(is_label_key(key)) << key;
}

}  // namespace
}  // namespace kube::api
