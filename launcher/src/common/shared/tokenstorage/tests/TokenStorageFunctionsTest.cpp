// The function set and io::SecureTokenStorage over a credential store in memory.
#include "MemoryBackend.h"
#include "SecureTokenStorage.h"
#include "TokenStorageFunctions.h"
#include "TokenString.h"
#include "FrontEndLog.h"

#include "log_capture.h"
#include "utils/logging/LogMessage.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using io::STSError;
using testsupport::LogCapture;

const std::string kMarker = "8E184B2C-7E2D-4517-A905-623B1BE84B57";
// The expiry field of a token without expiry: sixteen hex digits, all bits set, which is -1 as a
// signed 64-bit number.
const std::string kNone = "ffffffffffffffff";

// Puts a MemoryBackend behind the handle, so a test can seed or inspect the stored strings through
// items and steer the store through backend, while it calls the function set with handle.
class TokenStorageFunctions : public testing::Test {
protected:
    TokenStorageFunctions() {
        auto made = std::make_unique<tokentest::MemoryBackend>(items);
        // The raw pointer has to be taken before the move, as made is empty afterwards. It is
        // valid only while the handle, or whatever the handle was moved into, keeps the backend
        // alive.
        backend = made.get();
        handle = std::move(made);
    }

    io::STSToken token(std::int64_t expiry, std::string_view value) {
        io::STSToken t;
        // Starts from a code other than Ok, so the check below proves that stsTokenCreate sets it.
        // Using a local also leaves the fixture's error untouched.
        STSError e = STSError::NullHandle;
        io::stsTokenCreate(t, expiry, value, e);
        EXPECT_EQ(e, STSError::Ok);
        return t;
    }

    // The backend holds a reference to this map. It is declared before handle and so destroyed
    // after it, and it still shows the stored strings once the handle is gone.
    std::map<std::string, std::string> items;
    tokentest::MemoryBackend* backend = nullptr;
    io::STSHandle handle;
    STSError error = STSError::Ok;
};

// One stored string and the outcome of reading it. The value is compared only when a token comes
// back, so it is left empty in the failing cases.
struct GetCase {
    const char* name;
    std::string stored;
    STSError expected;
    std::string value;
};

class StoredStrings : public TokenStorageFunctions, public testing::WithParamInterface<GetCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const GetCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(StoredStrings, GetReportsTheTokenOrWhyNot) {
    const GetCase& c = GetParam();
    // Written straight into the map, past stsSet, because most of these strings are ones the
    // storage itself would not write.
    items["key"] = c.stored;
    const io::STSToken got = io::stsGet(handle, "key", error);
    EXPECT_EQ(error, c.expected);
    // A token comes back exactly when the code is Ok; with any other code the result is null.
    EXPECT_EQ(got != nullptr, c.expected == STSError::Ok);
    if (got) {
        EXPECT_EQ(got->value, c.value);
    }
    EXPECT_EQ(items.at("key"), c.stored) << "a read never changes the stored item";
}

// The marker counts only at the very start, so "MarkerLater" is read whole as a legacy value.
// Version 0 has no expiry field: everything after its eight digits is the value, "older".
// "ShortVersion" has four of the eight version digits and "ShortExpiry" one of the sixteen expiry
// digits, so both are Unreadable. Sixteen zeros mean second 0, which is long past and gives
// Expired. An empty stored string is ReadFailed, neither a legacy token with an empty value nor
// Unreadable.
INSTANTIATE_TEST_SUITE_P(
    Format, StoredStrings,
    testing::Values(GetCase{"Legacy", "legacy-secret-value", STSError::Ok, "legacy-secret-value"},
                    GetCase{"MarkedEmpty", kMarker + "00000001" + kNone, STSError::Ok, ""},
                    GetCase{"VersionTwo", kMarker + "00000002" + kNone + "v", STSError::Unreadable, ""},
                    GetCase{"ShortVersion", kMarker + "0001", STSError::Unreadable, ""},
                    GetCase{"ShortExpiry", kMarker + "00000001" + "0", STSError::Unreadable, ""},
                    GetCase{"MarkerLater", "_" + kMarker, STSError::Ok, "_" + kMarker},
                    GetCase{"MarkedVersionZero", kMarker + "00000000" + "older", STSError::Ok, "older"},
                    GetCase{"EpochExpiry", kMarker + "00000001" + std::string(16, '0') + "v", STSError::Expired, ""},
                    GetCase{"EmptyString", "", STSError::ReadFailed, ""}),
    [](const testing::TestParamInfo<GetCase>& info) { return std::string(info.param.name); });

TEST_F(TokenStorageFunctions, TokenExpiryAndValue) {
    io::STSToken none = token(-1, "v");
    // The returned -1 does not tell why there is no expiry: here the code is NoExpiry, and for a
    // null token further down it is NullHandle.
    EXPECT_EQ(io::stsTokenGetExpiry(none, error), -1);
    EXPECT_EQ(error, STSError::NoExpiry);

    // Zero is a real expiry, the epoch itself, and must not be mistaken for a token without one.
    io::STSToken epoch = token(0, "v");
    EXPECT_EQ(io::stsTokenGetExpiry(epoch, error), 0);
    EXPECT_EQ(error, STSError::Ok);
    EXPECT_EQ(io::serializeToken(*epoch), kMarker + "00000001" + std::string(16, '0') + "v");

    // Freeing also clears the caller's handle. That makes the second free below harmless: it meets
    // a null token and reports Ok.
    io::stsTokenFree(epoch, error);
    EXPECT_EQ(epoch, nullptr);
    EXPECT_EQ(error, STSError::Ok);
    EXPECT_EQ(io::stsTokenGetExpiry(epoch, error), -1);
    EXPECT_EQ(error, STSError::NullHandle);
    EXPECT_EQ(io::stsTokenGetValue(epoch, error), "");
    EXPECT_EQ(error, STSError::NullHandle);
    io::stsTokenFree(epoch, error);
    EXPECT_EQ(error, STSError::Ok);
}

TEST_F(TokenStorageFunctions, ExpiryBeyondTheClockIsRefused) {
    io::STSToken t;
    // The largest 64-bit count of seconds does not fit a system_clock that ticks in finer units.
    // It has to be refused, since converting it would overflow.
    io::stsTokenCreate(t, std::numeric_limits<std::int64_t>::max(), "v", error);
    EXPECT_EQ(error, STSError::InvalidArgument);
    EXPECT_EQ(t, nullptr);
}

TEST_F(TokenStorageFunctions, SetThenGetTruncatesToWholeSeconds) {
    // Already cut to whole seconds, the precision of the stored form, so the expiry read back can
    // be compared for equality. Two hours ahead keeps the token from expiring during the test.
    const auto later = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(2))
                           .count();
    io::stsSet(handle, "key", token(later, "round-trip-secret"), error);
    ASSERT_EQ(error, STSError::Ok);
    const io::STSToken got = io::stsGet(handle, "key", error);
    ASSERT_EQ(error, STSError::Ok);
    EXPECT_EQ(io::stsTokenGetValue(got, error), "round-trip-secret");
    EXPECT_EQ(io::stsTokenGetExpiry(got, error), later);
}

TEST_F(TokenStorageFunctions, ExpiredAtThisSecondGivesExpiredAndStays) {
    // Cutting to whole seconds puts the expiry at or before the clock's time when stsGet runs, so
    // the token counts as expired without any waiting.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    io::stsSet(handle, "key", token(now, "expired-secret"), error);
    ASSERT_EQ(error, STSError::Ok);
    EXPECT_EQ(io::stsGet(handle, "key", error), nullptr);
    EXPECT_EQ(error, STSError::Expired);
    // The expired item is reported but left in the store.
    EXPECT_EQ(items.count("key"), 1u);
}

// Bad arguments have to be turned away before the store is touched, which the write counter shows.
TEST_F(TokenStorageFunctions, ArgumentChecks) {
    const io::STSToken empty = token(-1, "");
    const io::STSToken valid = token(-1, "v");
    io::STSHandle none;

    // A token with an empty value can be created but not stored.
    io::stsSet(handle, "key", empty, error);
    EXPECT_EQ(error, STSError::InvalidArgument);
    io::stsSet(handle, "", valid, error);
    EXPECT_EQ(error, STSError::InvalidArgument);
    io::stsSet(handle, "key", io::STSToken{}, error);
    EXPECT_EQ(error, STSError::InvalidArgument);
    io::stsSet(none, "key", valid, error);
    EXPECT_EQ(error, STSError::NullHandle);
    // None of the four refused calls reached create or update of the backend, as both count their
    // calls even when they refuse.
    EXPECT_EQ(backend->writes, 0);

    // An update does not create a missing key; it gives NotFound, and the checks below show that
    // nothing was written.
    io::stsUpdate(handle, "missing", valid, error);
    EXPECT_EQ(error, STSError::NotFound);
    io::stsRemove(handle, "missing", error);
    EXPECT_EQ(error, STSError::NotFound);
    EXPECT_EQ(io::stsGet(handle, "missing", error), nullptr);
    EXPECT_EQ(error, STSError::NotFound);
    EXPECT_FALSE(io::stsExists(handle, "", error));
    EXPECT_EQ(error, STSError::InvalidArgument);
    EXPECT_EQ(backend->writes, 0);
    EXPECT_TRUE(items.empty());

    // A null list is accepted with a count of 0, but with a count of 1 it is an invalid argument,
    // because there would be no element to read.
    io::stsRemoveAllButExcluded(handle, nullptr, 0, error);
    EXPECT_EQ(error, STSError::Ok);
    io::stsRemoveAllButExcluded(handle, nullptr, 1, error);
    EXPECT_EQ(error, STSError::InvalidArgument);
    io::stsSetLogCallback1(handle, nullptr, error);
    EXPECT_EQ(error, STSError::InvalidArgument);
    EXPECT_EQ(io::stsIsAvailable(none, error), 0);
    EXPECT_EQ(error, STSError::NullHandle);
    EXPECT_EQ(io::stsGetName(none, error), "");
    EXPECT_EQ(error, STSError::NullHandle);

    // Unlike stsTokenFree, which accepts a null token, destroying a null storage handle is an
    // error.
    io::stsDestroy(none, error);
    EXPECT_EQ(error, STSError::NullHandle);
}

TEST_F(TokenStorageFunctions, CreateEmptyNameGivesNoHandle) {
    io::STSHandle made;
    io::stsCreate(made, "", error);
    EXPECT_EQ(error, STSError::InvalidArgument);
    EXPECT_EQ(made, nullptr);
}

// The store refusing a write or a removal is reported, never passed off as success.
TEST_F(TokenStorageFunctions, RefusedWritesAndRemovalsGiveStoreFailed) {
    // Seeded directly, so that one key exists while the store refuses. Setting "key" and setting
    // "other" then cover an existing and a new key.
    items["key"] = kMarker + "00000001" + kNone + "kept";
    backend->refuse = true;

    io::stsSet(handle, "key", token(-1, "new"), error);
    EXPECT_EQ(error, STSError::StoreFailed);
    io::stsSet(handle, "other", token(-1, "new"), error);
    EXPECT_EQ(error, STSError::StoreFailed);
    io::stsUpdate(handle, "key", token(-1, "new"), error);
    EXPECT_EQ(error, STSError::StoreFailed);
    // The backend's remove returns false both for a refusal and for a missing key. The code must
    // still tell them apart: StoreFailed here, NotFound for a missing key.
    io::stsRemove(handle, "key", error);
    EXPECT_EQ(error, STSError::StoreFailed);

    // The object takes over the handle, and with it the same refusing backend, so its create has
    // to report the refusal as well.
    io::SecureTokenStorage storage(std::move(handle));
    storage.create("key", token(-1, "new"), error);
    EXPECT_EQ(error, STSError::StoreFailed);

    // No refused call may leave a trace: "other" was not added and "key" keeps its old string.
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(items.at("key"), kMarker + "00000001" + kNone + "kept");
}

TEST_F(TokenStorageFunctions, RemoveAllButExcludedKeepsTheIdentifiersGiven) {
    for (const char* key : {"A|x", "B|y", "C", "A"})
        items[key] = "v";
    const std::vector<std::string> keep{"A"};
    // The backend compares the part of each key before '|' with the list, so "A" matches "A|x" and
    // "A" but neither "B|y" nor "C".
    io::stsRemoveAllButExcluded(handle, keep.data(), keep.size(), error);
    EXPECT_EQ(error, STSError::Ok);
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(items.count("A|x"), 1u);
    EXPECT_EQ(items.count("A"), 1u);
}

TEST_F(TokenStorageFunctions, ObjectForwardsAndOwnsItsHandle) {
    // Made without a handle, the object stays usable: its calls report NullHandle until setHandle
    // gives it one.
    io::SecureTokenStorage storage;
    EXPECT_FALSE(storage.isAvailable(error));
    EXPECT_EQ(error, STSError::NullHandle);
    storage.create("key", token(-1, "v"), error);
    EXPECT_EQ(error, STSError::NullHandle);

    storage.setHandle(std::move(handle));
    EXPECT_TRUE(storage.isAvailable(error));
    storage.create("key", token(-1, "object-secret"), error);
    EXPECT_EQ(error, STSError::Ok);
    storage.update("key", token(-1, "object-secret-2"), error);
    EXPECT_EQ(error, STSError::Ok);
    EXPECT_TRUE(storage.exists("key", error));
    const auto got = storage.get("key", error);
    // The get of the object wraps the token in an optional, so reading the value takes two
    // dereferences, and both need this check first.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ((*got)->value, "object-secret-2");
    storage.remove("key", error);
    EXPECT_EQ(error, STSError::Ok);
    EXPECT_FALSE(storage.get("key", error).has_value());
    EXPECT_EQ(error, STSError::NotFound);
}

TEST_F(TokenStorageFunctions, NoticesGoToTheLogAndInstalledCallbacks) {
    // The callback is a plain function pointer, so its lambda cannot capture; a static can be used
    // without capturing. It outlives a single run of the test, hence the clear.
    static std::vector<std::string> received;
    received.clear();
    LogCapture log;
    // Connects this backend to the log while the fixture still owns it. Destroying the storage
    // object in the next block destroys the backend too, so the pointer must not be used after
    // that.
    io::logToFrontEnd(*backend);
    { io::SecureTokenStorage storage(std::move(handle)); }
    EXPECT_EQ(log.count("Closing Secure Storage Instance [com.orvane.tokenstore]"), 1u);

    // This second backend is not connected to the front-end log; its notice is expected through
    // callback 1 instead.
    auto other = std::make_unique<tokentest::MemoryBackend>(items);
    io::STSHandle second = std::move(other);
    io::stsSetLogCallback1(
        second, [](const char*, std::size_t, const char* m) { received.emplace_back(m); }, error);
    EXPECT_EQ(error, STSError::Ok);
    io::stsDestroy(second, error);
    EXPECT_EQ(error, STSError::Ok);
    EXPECT_EQ(second, nullptr);
    // Comparing the whole vector also shows that closing gives exactly one notice.
    EXPECT_EQ(received, std::vector<std::string>{"Closing Secure Storage Instance [com.orvane.tokenstore]"});
}

// A value read from the store never reaches a log line.
TEST_F(TokenStorageFunctions, ValueReadIsHiddenInLogLines) {
    // An unmistakable value, so that finding it in a line could not be chance.
    const std::string secret = "read-value-6f1d2c93e4";
    items["key"] = kMarker + "00000001" + kNone + secret;
    const io::STSToken got = io::stsGet(handle, "key", error);
    ASSERT_EQ(error, STSError::Ok);

    LogCapture log;
    // Puts the value into a log message on purpose; it went through stsGet first, and that read is
    // what the hiding depends on.
    LOGGING_LOG(Warning) << "token is " << got->value;
    const auto line = log.find("token is ");
    // The line itself must have arrived, or the missing secret would prove nothing.
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->whole.find(secret), std::string::npos) << line->whole;
}

}  // namespace
