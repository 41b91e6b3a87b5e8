// The token storage over a real Secret Service: gnome-keyring on a private session bus, started
// by run_keyring_session.sh. Every outcome is checked again with secret-tool.
#include "TokenStorageFunctions.h"
#include "TokenString.h"

#include "command.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using io::STSError;
using testsupport::capture;

// Serves both as the storage name given to stsCreate and as the xdg:schema attribute given to
// secret-tool, so both sides look at the same items.
const std::string kStorage = "com.orvane.tokenstore";

// The secret stored under the key, as secret-tool sees it; empty when there is none.
std::optional<std::string> lookup(const std::string& key) {
    const auto result = capture({"secret-tool", "lookup", "xdg:schema", kStorage, "tokenkey", key});
    // A failing exit status counts as no item, so any other failure of secret-tool looks the same
    // as a missing key.
    if (result.status != 0) return std::nullopt;
    return result.out;
}

// How many items of the storage carry the key.
int itemCount(const std::string& key) {
    testsupport::RunOptions options;
    options.errToOut = true;
    // Without --all the search stops at one match, and a duplicate item would go unseen.
    const auto result = capture({"secret-tool", "search", "--all", "xdg:schema", kStorage, "tokenkey", key}, options);
    int count = 0;
    // The needle begins with a line break, so only a line that starts with "secret = " counts, one
    // per item found. Searching on from at + 1 steps past the match just counted.
    for (std::size_t at = result.out.find("\nsecret = "); at != std::string::npos;
         at = result.out.find("\nsecret = ", at + 1))
        ++count;
    return count;
}

// Every test gets a fresh handle, but nothing clears the keyring between tests. Items left by one
// test are still there in the next, which is why the tests use keys of their own.
class Keyring : public testing::Test {
protected:
    void SetUp() override {
        // These tests write, delete and finally lock a collection. The variable keeps them from
        // doing that to the keyring of an ordinary session.
        if (std::getenv("TUNDREL_KEYRING_SESSION") == nullptr)
            GTEST_SKIP() << "runs inside the private keyring session of run_keyring_session.sh";
        io::stsCreate(handle, kStorage, error);
        ASSERT_EQ(error, STSError::Ok);
        // Availability speaks only for the library: it is 1 as soon as libsecret loads, even when
        // no Secret Service answers.
        ASSERT_EQ(io::stsIsAvailable(handle, error), 1) << "libsecret-1.so.0 did not load";
    }

    // An expiry of -1 makes a token without one. The call also writes to the fixture's error, but
    // as an argument it is finished before the storage call starts, so the code checked afterwards
    // is that of the storage call.
    io::STSToken token(std::int64_t expiry, std::string_view value) {
        io::STSToken t;
        io::stsTokenCreate(t, expiry, value, error);
        return t;
    }

    io::STSHandle handle;
    STSError error = STSError::Ok;
};

// Walks one key through its whole life and compares the raw stored string with what the function
// set reports at each stage.
TEST_F(Keyring, SetGetUpdateRemoveAndExists) {
    const std::string key = "39AF83F5-273F-46CB-9203-E7B95F119BF7|player";
    io::stsSet(handle, key, token(-1, "first-keyring-secret"), error);
    ASSERT_EQ(error, STSError::Ok);
    EXPECT_EQ(lookup(key), io::serializeToken({std::nullopt, "first-keyring-secret"}));
    EXPECT_TRUE(io::stsExists(handle, key, error));
    EXPECT_EQ(error, STSError::Ok);

    io::STSToken got = io::stsGet(handle, key, error);
    ASSERT_EQ(error, STSError::Ok);
    EXPECT_EQ(got->value, "first-keyring-secret");
    EXPECT_FALSE(got->expiry.has_value());

    io::stsUpdate(handle, key, token(4102444800, "second-keyring-secret"), error);
    ASSERT_EQ(error, STSError::Ok);
    // The expected string is spelled out instead of built with serializeToken, so a change of the
    // stored format shows here. After the marker come eight version digits and sixteen hex digits
    // of expiry: 4102444800 is 0xf4865700.
    EXPECT_EQ(lookup(key), std::string("8E184B2C-7E2D-4517-A905-623B1BE84B57"
                                       "00000001"
                                       "00000000f4865700") +
                               "second-keyring-secret");
    // The update has to replace the item; a second item with the same key would make later lookups
    // ambiguous.
    EXPECT_EQ(itemCount(key), 1);
    got = io::stsGet(handle, key, error);
    ASSERT_EQ(error, STSError::Ok);
    EXPECT_EQ(io::stsTokenGetExpiry(got, error), 4102444800);

    io::stsRemove(handle, key, error);
    EXPECT_EQ(error, STSError::Ok);
    EXPECT_EQ(lookup(key), std::nullopt);
    EXPECT_FALSE(io::stsExists(handle, key, error));
    EXPECT_EQ(io::stsGet(handle, key, error), nullptr);
    EXPECT_EQ(error, STSError::NotFound);
    // Removing a key that is already gone is reported as NotFound, not as success.
    io::stsRemove(handle, key, error);
    EXPECT_EQ(error, STSError::NotFound);
}

TEST_F(Keyring, ItemWrittenBySecretToolReadsAsLegacyValue) {
    testsupport::RunOptions secret;
    // secret-tool store takes the secret from its standard input, so it is handed over as input
    // and not as an argument.
    secret.input = "legacy-keyring-secret";
    // The attributes have to be the ones the storage searches by, or stsGet would not find the
    // item.
    const auto stored =
        capture({"secret-tool", "store", "--label=legacy", "xdg:schema", kStorage, "tokenkey", "legacy"}, secret);
    ASSERT_EQ(stored.status, 0);
    const io::STSToken got = io::stsGet(handle, "legacy", error);
    ASSERT_EQ(error, STSError::Ok);
    // A string without the marker is taken whole as the value and has no expiry.
    EXPECT_EQ(got->value, "legacy-keyring-secret");
    EXPECT_FALSE(got->expiry.has_value());
}

TEST_F(Keyring, ExpiredTokenGivesExpiredAndStaysStored) {
    const auto past =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
        60;
    // Storing an expired token succeeds; the expiry is judged only when the token is read.
    io::stsSet(handle, "expired", token(past, "expired-keyring-secret"), error);
    ASSERT_EQ(error, STSError::Ok);
    EXPECT_EQ(io::stsGet(handle, "expired", error), nullptr);
    EXPECT_EQ(error, STSError::Expired);
    // Reading an expired token must not delete it, so the item is still counted.
    EXPECT_EQ(itemCount("expired"), 1);
}

// A second set on the same key must overwrite. The count catches an added duplicate, and the
// lookup catches a write that was silently dropped.
TEST_F(Keyring, WritingTwiceLeavesOneItemWithTheSecondValue) {
    io::stsSet(handle, "twice", token(-1, "twice-one"), error);
    ASSERT_EQ(error, STSError::Ok);
    io::stsSet(handle, "twice", token(-1, "twice-two"), error);
    ASSERT_EQ(error, STSError::Ok);
    EXPECT_EQ(itemCount("twice"), 1);
    EXPECT_EQ(lookup("twice"), io::serializeToken({std::nullopt, "twice-two"}));
}

TEST_F(Keyring, RemoveAllButExcludedKeepsTheIdentifiersGiven) {
    // The identifier is the part of a key before '|', or the whole key when there is none. Keeping
    // "A" therefore spares both "A|x" and "A", while "B|y" and "C" go.
    for (const char* key : {"A|x", "B|y", "C", "A"}) {
        io::stsSet(handle, key, token(-1, std::string("keep-or-drop-") + key), error);
        ASSERT_EQ(error, STSError::Ok) << key;
    }
    // Capturing starts after the writes, so the count covers the clean-up alone. That clean-up
    // also takes items which earlier tests left in this storage.
    testsupport::LogCapture log;
    const std::vector<std::string> keep{"A"};
    io::stsRemoveAllButExcluded(handle, keep.data(), keep.size(), error);
    EXPECT_EQ(error, STSError::Ok);
    EXPECT_EQ(log.count("Removing unused tokens"), 1u);
    EXPECT_EQ(itemCount("A|x"), 1);
    EXPECT_EQ(itemCount("A"), 1);
    EXPECT_EQ(itemCount("B|y"), 0);
    EXPECT_EQ(itemCount("C"), 0);
}

TEST_F(Keyring, RemoveAllButExcludedOnAnEmptySchemaRemovesNothing) {
    io::STSHandle empty;
    // A separate storage name gives a schema without items, whatever the other tests have stored.
    io::stsCreate(empty, "com.orvane.tokenstore.unused", error);
    ASSERT_EQ(error, STSError::Ok);
    testsupport::LogCapture log;
    const std::vector<std::string> keep{"A"};
    io::stsRemoveAllButExcluded(empty, keep.data(), keep.size(), error);
    EXPECT_EQ(error, STSError::Ok);
    // Finding nothing to clean is told only through the log; the error code stays Ok.
    EXPECT_EQ(log.count("Failed to query credentials for cleanup of unused tokens"), 1u);
}

TEST_F(Keyring, NoExcludedKeysSkipsTheCleanUp) {
    io::stsSet(handle, "untouched", token(-1, "untouched-secret"), error);
    ASSERT_EQ(error, STSError::Ok);
    testsupport::LogCapture log;
    // With no identifiers to keep, no item would match the exclusion and a clean-up would wipe the
    // storage. The call is skipped with a notice and still reports Ok.
    io::stsRemoveAllButExcluded(handle, nullptr, 0, error);
    EXPECT_EQ(error, STSError::Ok);
    EXPECT_EQ(log.count("Skipping removeAllButExcluded due to no excluded keys; at least one key should be "
                        "specified as in use"),
              1u);
    EXPECT_EQ(itemCount("untouched"), 1);
}

// Last: locks the login collection. Nothing asks to unlock it; writes fail with their code.
TEST_F(Keyring, ZLockedCollectionRefusesWritesWithoutPrompting) {
    // The item has to be stored before the lock, so that the calls below meet an existing item and
    // not a missing key.
    io::stsSet(handle, "locked", token(-1, "locked-secret"), error);
    ASSERT_EQ(error, STSError::Ok);
    testsupport::RunOptions joined;
    joined.errToOut = true;
    // The timeout ends dbus-send after 20 seconds should the service not answer. Nothing here
    // unlocks the collection again, so a test that writes must run before this one.
    const auto locked =
        capture({"timeout", "20", "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                 "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                 "array:objpath:/org/freedesktop/secrets/collection/login"},
                joined);
    ASSERT_EQ(locked.status, 0) << locked.out;
    // Confirms that the lock took effect; otherwise the refusals below would prove nothing.
    ASSERT_NE(capture({"secret-tool", "search", "tokenkey", "locked"}, joined).out.find("locked object"),
              std::string::npos);

    testsupport::LogCapture log;
    io::stsSet(handle, "locked", token(-1, "locked-secret-2"), error);
    EXPECT_EQ(error, STSError::StoreFailed);
    EXPECT_EQ(log.count("Default keyring collection is locked"), 1u);
    // The codes differ from those of a missing key: reading gives ReadFailed and removing gives
    // StoreFailed, where an absent item would give NotFound for both.
    EXPECT_EQ(io::stsGet(handle, "locked", error), nullptr);
    EXPECT_EQ(error, STSError::ReadFailed);
    io::stsRemove(handle, "locked", error);
    EXPECT_EQ(error, STSError::StoreFailed);
}

}  // namespace
