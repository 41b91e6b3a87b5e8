// The hosted-server and marketplace records as the reflection library reads them.
#include "cardellservices/DorrimRecords.h"
#include "cardellservices/MarketplaceDorrimSubscriptionId.h"

#include "FieldNames.h"

#include "utils/reflection/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace io::cardellservices;
using reflection::json::ErrorCollection;
using reflection::json::ErrorContext;

// Checks how the record types take their values from JSON text: their defaults, their field
// tables, and which inputs are accepted, reset a field or raise an error. read() parses text into
// an object the caller owns and returns the errors collected on the way, and messages() reduces
// those to their wording for comparison. Errors do not empty the object, so a test can check both
// the complaint and the fields that were still filled.
template <class T>
ErrorCollection read(const std::string& text, T& object) {
    ErrorContext context([] { return std::string("dorrim"); });
    reflection::json::readText(object, text, context);
    // Returned by value, so the errors outlive the local context.
    return context.errors();
}

// Drops the path of each error and keeps the order, so the expected lists below need only the
// wording.
std::vector<std::string> messages(const ErrorCollection& errors) {
    std::vector<std::string> out;
    for (const auto& [path, message] : errors)
        out.push_back(message);
    return out;
}

TEST(DorrimRecords, WorldDefaults) {
    const DorrimWorld world;
    EXPECT_EQ(world.id, 0u);
    EXPECT_EQ(world.remoteSubscriptionId, "");
    EXPECT_EQ(world.ownerUUID, "");
    EXPECT_EQ(world.name, "");
    EXPECT_EQ(world.defaultPermission, "");
    EXPECT_EQ(world.state, "");
    EXPECT_EQ(world.worldType, "");
    EXPECT_EQ(world.daysLeft, 0);
    // One flag that starts as true is enough to fail this joined check.
    EXPECT_FALSE(world.expired || world.expiredTrial || world.gracePeriod || world.member);
    EXPECT_EQ(world.maxPlayers + world.activeSlot + world.clubId, 0u);
    // These members are optional and must start unset, which is different from holding an empty
    // string, an empty list or zero.
    EXPECT_FALSE(world.owner || world.motd || world.players || world.minigameName || world.minigameId ||
                 world.minigameImage || world.slots || world.subscriptionRefreshStatus || world.parentWorldId ||
                 world.parentWorldName);
}

TEST(DorrimRecords, FieldTablesAndTypeNames) {
    const DorrimSubscription subscription;
    EXPECT_EQ(cardelltest::fieldNames<DorrimPlayer>(),
              (std::vector<std::string>{"uuid", "name", "accepted", "online", "permission"}));
    EXPECT_EQ(cardelltest::fieldNames<DorrimWorldSlot>(), (std::vector<std::string>{"options", "slotId"}));
    // Only the count is compared here. It equals the fifteen plain and ten optional members
    // checked in WorldDefaults, so a new field has to be added in both places.
    EXPECT_EQ(cardelltest::fieldNames<DorrimWorld>().size(), 25u);
    // For the smaller records the names are compared in order, so moving a field in the table
    // fails as well as renaming it.
    EXPECT_EQ(cardelltest::fieldNames<DorrimSubscription>(),
              (std::vector<std::string>{"id", "store", "status", "friendlyId", "world"}));
    EXPECT_EQ(cardelltest::typeName<DorrimWorldPlayerList>(), "DorrimWorldPlayerList");
    EXPECT_EQ(cardelltest::typeName<MarketplaceDorrimSubscriptionId>(), "MarketplaceDorrimSubscriptionId");
    EXPECT_EQ(cardelltest::typeName<DorrimWorld>(), "DorrimWorld");
}

TEST(DorrimRecords, WorldReading) {
    struct Case {
        const char* text;
        // The exact list of messages; an empty list means the text must read without any error.
        std::vector<std::string> errors;
        // Null where only the errors matter.
        std::function<void(const DorrimWorld&)> check;
    };
    // A missing or null "players" leaves the optional unset, while [] sets it to an empty list;
    // "minigameId" likewise tells null from 0. Unsigned fields answer -1 with "Value out of range"
    // and a string with "Expected non-negative integer", but daysLeft is signed and accepts -3.
    // Keys match without regard to case, so "OWNERuuid" fills ownerUUID, and "ownerUUID" together
    // with "owneruuid" counts as one field given twice.
    const Case cases[] = {
        {R"({"id":1})", {}, [](const DorrimWorld& w) { EXPECT_FALSE(w.players); }},
        {R"({"players":[]})",
         {},
         [](const DorrimWorld& w) {
             // A failed ASSERT leaves only this lambda, which protects the dereference below; the
             // loop still goes on to the next case.
             ASSERT_TRUE(w.players);
             EXPECT_TRUE(w.players->empty());
         }},
        {R"({"players":null})", {}, [](const DorrimWorld& w) { EXPECT_FALSE(w.players); }},
        {R"({"players":[{"uuid":"u","name":"n","accepted":true,"online":true,"permission":"OP"}]})",
         {},
         [](const DorrimWorld& w) {
             ASSERT_TRUE(w.players);
             ASSERT_EQ(w.players->size(), 1u);
             EXPECT_EQ((*w.players)[0].name, "n");
             EXPECT_TRUE((*w.players)[0].online);
         }},
        {R"({"daysLeft":-3})", {}, [](const DorrimWorld& w) { EXPECT_EQ(w.daysLeft, -3); }},
        {R"({"maxPlayers":-1})", {"Value out of range"}, nullptr},
        {R"({"activeSlot":-1})", {"Value out of range"}, nullptr},
        {R"({"clubId":-1})", {"Value out of range"}, nullptr},
        {R"({"slots":[{"slotId":-1}]})", {"Value out of range"}, nullptr},
        {R"({"slots":[{"options":{}}]})", {"Expected string value"}, nullptr},
        {R"({"maxPlayers":"x"})", {"Expected non-negative integer"}, nullptr},
        {R"({"daysLeft":"x"})", {"Expected integer"}, nullptr},
        {R"({"minigameId":null})", {}, [](const DorrimWorld& w) { EXPECT_FALSE(w.minigameId); }},
        {R"({"minigameId":0})", {}, [](const DorrimWorld& w) { EXPECT_EQ(w.minigameId, 0u); }},
        {R"({"OWNERuuid":"o"})", {}, [](const DorrimWorld& w) { EXPECT_EQ(w.ownerUUID, "o"); }},
        {R"({"ownerUUID":"o","owneruuid":"p"})", {"Field has multiple values"}, nullptr},
        {R"({"slots":[{"options":"o","slotId":2}],"parentWorldId":7})",
         {},
         [](const DorrimWorld& w) {
             ASSERT_TRUE(w.slots);
             ASSERT_EQ(w.slots->size(), 1u);
             EXPECT_EQ((*w.slots)[0].slotId, 2u);
             EXPECT_EQ(w.parentWorldId, 7u);
         }},
    };
    for (const Case& c : cases) {
        // A new object for each case, so no value carries over from the one before.
        DorrimWorld world;
        const auto found = messages(read(c.text, world));
        EXPECT_EQ(found, c.errors) << c.text;
        if (c.check) c.check(world);
    }
}

TEST(DorrimRecords, PlayerListInviteSubscriptionAndMarketplace) {
    DorrimWorldPlayerList list;
    EXPECT_TRUE(read(R"({"id":3,"full":true})", list).empty());
    // A plain list here, not an optional one as in DorrimWorld, so a missing key simply leaves it
    // empty.
    EXPECT_TRUE(list.players.empty());
    EXPECT_TRUE(list.full);

    DorrimInvite invite;
    EXPECT_EQ(messages(read(R"({"date":-5})", invite)), std::vector<std::string>{"Value out of range"});
    // Reads into the same object that has just refused -5; the earlier error does not stick.
    EXPECT_TRUE(read(R"({"invitationId":"i","date":5,"worldDescription":"d"})", invite).empty());
    EXPECT_EQ(invite.date, 5u);
    EXPECT_EQ(invite.worldDescription, "d");

    DorrimSubscription subscription;
    // The nested world is read by the same rules, down to its own optional lists; "store" and the
    // other absent fields raise no error.
    EXPECT_TRUE(
        read(R"({"id":"s","world":{"id":9,"players":[{"uuid":"u"}],"slots":[{"slotId":1}]}})", subscription).empty());
    ASSERT_TRUE(subscription.world);
    EXPECT_EQ(subscription.world->id, 9u);
    ASSERT_TRUE(subscription.world->players && subscription.world->slots);
    EXPECT_EQ((*subscription.world->players)[0].uuid, "u");
    EXPECT_EQ((*subscription.world->slots)[0].slotId, 1u);
    // The object still holds world 9 from the previous read, so this shows that null clears a
    // value already set and does not merely skip the key.
    EXPECT_TRUE(read(R"({"world":null})", subscription).empty());
    EXPECT_FALSE(subscription.world);

    MarketplaceDorrimSubscriptionId id;
    // The unknown key is reported, yet the known fields beside it are still stored.
    EXPECT_EQ(messages(read(R"({"bigId":"x","isTrial":true,"more":1})", id)), std::vector<std::string>{"Unknown key"});
    EXPECT_EQ(id.bigId, "x");
    EXPECT_TRUE(id.isTrial);
}

}  // namespace
