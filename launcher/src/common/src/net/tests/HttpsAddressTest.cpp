// Addresses handed over by service answers: the accepted and refused forms, and for every
// accepted one the host that libcurl's own URL parser finds.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <optional>
#include <string>

#include <curl/curl.h>

#include "net/HttpsAddress.h"
#include "net/NetRequest.h"

namespace {

using orvane::net::extractHost;
using orvane::net::isAcceptedHttpsAddress;

struct Case {
    std::string address;
    const char* host;  // nullptr: refused
};

const Case kCases[] = {
    {"https://auth.test", "auth.test"},
    {"https://auth.test/", "auth.test"},
    {"https://u:p@auth.test:8443/x?q=1#f", "auth.test"},
    {"https://auth.test:/x", "auth.test"},
    {"https://auth.test:65535/", "auth.test"},
    {"https://[::1]:8443/x", "::1"},
    {"https://AUTH-1_x~y.test./", "AUTH-1_x~y.test."},
    {"https://@auth.test/", "auth.test"},
    {"https://a%40b@auth.test/", "auth.test"},
    // The host ends at '#' or '?', also before an '@'.
    {"https://auth#x@other", "auth"},
    {"https://auth?x@other", "auth"},
    {"https://auth.test/p/a@b", "auth.test"},
    // Not https, or no host.
    {"http://auth.test/", nullptr},
    {"HTTPS://auth.test/", nullptr},
    {"ftp://auth.test/", nullptr},
    {"https:auth.test", nullptr},
    {"https://", nullptr},
    {"https:///x", nullptr},
    {"https://:443/", nullptr},
    {"https://u@/", nullptr},
    {"", nullptr},
    // A space or a control byte anywhere.
    {"https://auth/\r\nX-Injected: 1", nullptr},
    {"https://auth.test/\nx", nullptr},
    {std::string("https://auth.test/\0x", 20), nullptr},
    {"https://auth.test/a b", nullptr},
    {"https://auth.test/\tx", nullptr},
    {"https://auth.test/\x7f", nullptr},
    {"https://auth.test\r/", nullptr},
    {" https://auth.test/", nullptr},
    // Forms libcurl reads otherwise or refuses.
    {"https://a@b@auth.test/", nullptr},
    {"https://%61uth.test/", nullptr},
    {"https://[fe80::1%25eth0]/", nullptr},
    {"https://auth.test:99999/", nullptr},
    {"https://auth.test:65536/", nullptr},
    {"https://auth.test:x/", nullptr},
    {"https://auth;x.test/", nullptr},
    {"https://auth\\x.test/", nullptr},
    {"https://[::1/", nullptr},
    {"https://[::g]/", nullptr},
};

TEST(HttpsAddress, AcceptsOnlyHttpsWithAPlainHost) {
    for (const Case& c : kCases) {
        EXPECT_EQ(isAcceptedHttpsAddress(c.address), c.host != nullptr) << c.address;
        if (c.host != nullptr) {
            EXPECT_EQ(extractHost(c.address), c.host) << c.address;
        }
    }
}

// libcurl's URL API, loaded here only to compare: the program itself never parses with it.
struct CurlUrlApi {
    CURLU* (*create)() = nullptr;
    CURLUcode (*set)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
    CURLUcode (*get)(const CURLU*, CURLUPart, char**, unsigned int) = nullptr;
    void (*cleanup)(CURLU*) = nullptr;
    void (*release)(void*) = nullptr;

    bool load() {
        void* library = dlopen("libcurl.so.4", RTLD_LAZY);
        if (library == nullptr) return false;
        create = reinterpret_cast<decltype(create)>(dlsym(library, "curl_url"));
        set = reinterpret_cast<decltype(set)>(dlsym(library, "curl_url_set"));
        get = reinterpret_cast<decltype(get)>(dlsym(library, "curl_url_get"));
        cleanup = reinterpret_cast<decltype(cleanup)>(dlsym(library, "curl_url_cleanup"));
        release = reinterpret_cast<decltype(release)>(dlsym(library, "curl_free"));
        return create && set && get && cleanup && release;
    }

    // The host libcurl would connect to, without the brackets of an IPv6 address.
    std::optional<std::string> host(const std::string& address) const {
        CURLU* url = create();
        std::optional<std::string> found;
        char* text = nullptr;
        if (set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
            get(url, CURLUPART_HOST, &text, 0) == CURLUE_OK && text != nullptr) {
            found = text;
            if (found->size() >= 2 && found->front() == '[') *found = found->substr(1, found->size() - 2);
        }
        release(text);
        cleanup(url);
        return found;
    }
};

TEST(HttpsAddress, EveryAcceptedHostIsTheOneLibcurlConnectsTo) {
    CurlUrlApi curl;
    if (!curl.load()) GTEST_SKIP() << "no libcurl.so.4 with its URL API on this system";
    for (const Case& c : kCases) {
        if (c.host == nullptr) continue;
        EXPECT_EQ(curl.host(c.address), std::optional<std::string>(c.host)) << c.address;
    }
}

}  // namespace
