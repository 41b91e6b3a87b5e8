/*
 * Checks the text building around a manifest download without any network: the manifest id, the
 * manifest URL, the access query merged into a download address and the encoding of one path
 * segment. The URL cases call getManifestId for their expected value, so they lean on the fixed
 * digest test to show that the id itself is right. The last test covers waitForManifest, which has
 * to turn an exception held by the future into an error text.
 */
#include "updating/checking/AddressSegment.h"
#include "updating/checking/ManifestDownload.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>
#include <string>

using UpdateTools::ContainerKey;

namespace {

TEST(ManifestAddress, IdIsSha1OfTheJoinedNames) {
    // printf 'launcher_linux_release' | sha1sum
    EXPECT_EQ(UpdateTools::getManifestId("launcher", "linux", "release"), "75c4b4bddedcc2b1b10af1a720b8dc7a9a18c8d4");
    // Empty names still give a full digest, 20 bytes as 40 hex digits. It is getManifestUrl that
    // answers an empty product or channel with an empty address.
    EXPECT_EQ(UpdateTools::getManifestId("", "", "").size(), 40u);
    EXPECT_NE(UpdateTools::getManifestId("launcher", "linux", "beta"),
              UpdateTools::getManifestId("launcher", "linux", "release"));
}

struct UrlCase {
    const char* name;
    ContainerKey key;
    std::string product;
    std::string channel;
    std::string expected;  // "{id}" stands for the manifest id of product, "linux", channel
};

class ManifestUrlTest : public ::testing::TestWithParam<UrlCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(ManifestUrlTest, Built) {
    const UrlCase& c = GetParam();
    std::string expected = c.expected;
    // Four is the length of "{id}". Cases that expect an empty address have no placeholder and
    // skip the replacement. The fixed "linux" ties these cases to a Linux build.
    if (const auto at = expected.find("{id}"); at != std::string::npos)
        expected.replace(at, 4, UpdateTools::getManifestId(c.product, "linux", c.channel));
    EXPECT_EQ(UpdateTools::getManifestUrl(c.key, c.product, c.channel), expected);
}

// A slash at the end of the container address is not doubled, and an empty access query adds no
// "?". The product is a path segment, so "a/b" becomes "a%2Fb"; the channel enters only through
// the hash, so "a/../b?c" needs no encoding. An empty container address, product or channel gives
// an empty result, even with an access query present.
INSTANTIATE_TEST_SUITE_P(
    Keys, ManifestUrlTest,
    ::testing::Values(UrlCase{"plain",
                              {"https://c.invalid/box", std::nullopt},
                              "launcher",
                              "release",
                              "https://c.invalid/box/v2/products/launcher/{id}/linux.json"},
                      UrlCase{"trailingSlash",
                              {"https://c.invalid/box/", std::nullopt},
                              "launcher",
                              "release",
                              "https://c.invalid/box/v2/products/launcher/{id}/linux.json"},
                      UrlCase{"accessQuery",
                              {"https://c.invalid/box", "sv=1&sig=x"},
                              "launcher",
                              "beta",
                              "https://c.invalid/box/v2/products/launcher/{id}/linux.json?sv=1&sig=x"},
                      UrlCase{"emptyAccessQuery",
                              {"https://c.invalid/box", ""},
                              "launcher",
                              "beta",
                              "https://c.invalid/box/v2/products/launcher/{id}/linux.json"},
                      UrlCase{"channelOnlyInTheId",
                              {"https://c.invalid/box", std::nullopt},
                              "launcher",
                              "a/../b?c",
                              "https://c.invalid/box/v2/products/launcher/{id}/linux.json"},
                      UrlCase{"productEncoded",
                              {"https://c.invalid/box", std::nullopt},
                              "a/b",
                              "release",
                              "https://c.invalid/box/v2/products/a%2Fb/{id}/linux.json"},
                      UrlCase{"emptyUrl", {"", "sig=x"}, "launcher", "release", ""},
                      UrlCase{"emptyProduct", {"https://c.invalid/box", std::nullopt}, "", "release", ""},
                      UrlCase{"emptyChannel", {"https://c.invalid/box", std::nullopt}, "launcher", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct QueryCase {
    const char* name;
    // Both an absent and an empty query leave the address unchanged.
    std::optional<std::string> accessQuery;
    std::string url;
    std::string expected;
};

class AccessQueryTest : public ::testing::TestWithParam<QueryCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(AccessQueryTest, Appended) {
    UpdateEntry entry;
    entry.accessQuery = GetParam().accessQuery;
    EXPECT_EQ(UpdateTools::appendAccessQuery(entry, GetParam().url), GetParam().expected);
}

// The access query goes in front of the pieces already there, and empty pieces are dropped:
// "?&a=1&&b=2&" with "sig=x" becomes "?sig=x&a=1&b=2". Only the first "?" starts the query, so the
// one inside "a=?b" survives. An access query that itself begins with "?" is not appended at all.
INSTANTIATE_TEST_SUITE_P(
    Entries, AccessQueryTest,
    ::testing::Values(QueryCase{"none", std::nullopt, "https://h/f?a=1", "https://h/f?a=1"},
                      QueryCase{"empty", "", "https://h/f?a=1", "https://h/f?a=1"},
                      QueryCase{"leadingMark", "?sig=x", "https://h/f", "https://h/f"},
                      QueryCase{"noQuery", "sig=x", "https://h/f", "https://h/f?sig=x"},
                      QueryCase{"existingPieces", "sig=x", "https://h/f?a=1&b=2", "https://h/f?sig=x&a=1&b=2"},
                      QueryCase{"emptyPiecesDropped", "sig=x", "https://h/f?&a=1&&b=2&", "https://h/f?sig=x&a=1&b=2"},
                      QueryCase{"bareMark", "sig=x", "https://h/f?", "https://h/f?sig=x"},
                      QueryCase{"secondMarkKept", "sig=x", "https://h/f?a=?b", "https://h/f?sig=x&a=?b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressSegment, EncodesAllButUnreserved) {
    EXPECT_EQ(updating::percentEncodeSegment("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(updating::percentEncodeSegment(""), "");
    // Dots are unreserved, yet a segment made only of dots is encoded, because "." and ".." act as
    // steps in a path. Next to other characters, as in "a..", they stay.
    EXPECT_EQ(updating::percentEncodeSegment("."), "%2E");
    EXPECT_EQ(updating::percentEncodeSegment("..."), "%2E%2E%2E");
    EXPECT_EQ(updating::percentEncodeSegment("a.."), "a..");
    // The explicit length keeps the zero byte and the 'b'; built from the bare literal, the string
    // would end after "a".
    EXPECT_EQ(updating::percentEncodeSegment(std::string("a\0b", 3)), "a%00b");
    EXPECT_EQ(updating::percentEncodeSegment("%/\\"), "%25%2F%5C");
}

}  // namespace

namespace {

TEST(ManifestWait, ExceptionInTheFutureBecomesAnErrorResult) {
    std::future<UpdateTools::ManifestResult> orphan;
    {
        // The promise dies at the end of this block without a value, which stores a broken_promise
        // error in the shared state. Reading the future then throws, and waitForManifest has to
        // catch that.
        std::promise<UpdateTools::ManifestResult> promise;
        orphan = promise.get_future();
    }
    const UpdateTools::ManifestResult result = UpdateTools::waitForManifest(orphan);
    EXPECT_FALSE(result.releases.has_value());
    // rfind with position 0 tests for a prefix. The text after it is left open, since the wording
    // of an exception may differ between standard libraries.
    EXPECT_EQ(result.error.rfind("Manifest download failed: ", 0), 0u) << result.error;

    std::promise<UpdateTools::ManifestResult> failing;
    // A second exception type, unrelated to the logic_error family of a broken promise, shows that
    // the conversion is not tied to that one failure.
    failing.set_exception(std::make_exception_ptr(std::bad_function_call()));
    auto pending = failing.get_future();
    EXPECT_FALSE(UpdateTools::waitForManifest(pending).error.empty());
}

}  // namespace
