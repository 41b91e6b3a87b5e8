// The first objects of every record are constructed by many threads at once: each field table
// ends up with exactly its fields, once each, in declaration order. The only test of its
// program, so these are the process's first constructions.
#include "cardellservices/BrokardResponseObject.h"
#include "cardellservices/DorrimRecords.h"
#include "cardellservices/MarketplaceDorrimSubscriptionId.h"

#include "FieldNames.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace {

using namespace io::cardellservices;

// Builds records on sixteen threads at the same moment, in four different orders, and then reads
// back the field names registered for each type. A latch holds the threads until the last one has
// arrived, so the first constructions overlap as much as possible. The tables are read after the
// join, and a second round of constructions checks that registration is not repeated.
template <class T>
void construct() {
    [[maybe_unused]] const T record;
}

// The comma fold runs from left to right, so the order of the type arguments is the order of
// construction within a thread.
template <class... T>
void constructEach() {
    (construct<T>(), ...);
}

TEST(RecordRegistration, ConcurrentFirstConstructionGivesExactFieldTables) {
    constexpr int kThreads = 16;
    // The count has to equal the number of threads started: with fewer arrivals the waiting
    // threads would never be released and the joins would hang.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The latch is shared by reference and outlives the threads because they are joined in
        // this scope. The index is copied, as the loop goes on changing it.
        threads.emplace_back([&start, t] {
            start.arrive_and_wait();
            // Held records first on some threads, holders first on others.
            switch (t % 4) {
            case 0:
                // With 16 threads each case runs on four of them; this one on threads 0, 4, 8 and
                // 12. The subscription comes first, before any direct construction of the world it
                // may hold.
                constructEach<DorrimSubscription, BrokardResponseObject, DorrimWorldPlayerList>();
                break;
            case 1:
                // The reverse order: player and slot are built before the world that holds them.
                constructEach<DorrimPlayer, DorrimWorldSlot, DorrimWorld, BrokardResponseResult>();
                break;
            case 2:
                // The invite and the marketplace record are named in this list alone, so four
                // threads compete for their first construction.
                constructEach<DorrimWorld, DorrimInvite, MarketplaceDorrimSubscriptionId, DorrimSubscription>();
                break;
            default:
                constructEach<BrokardResponseResult, BrokardResponseObject, DorrimWorldPlayerList, DorrimPlayer>();
                break;
            }
        });
    }
    // The joins must come before the reads below, which take no lock on the field tables.
    for (auto& thread : threads)
        thread.join();

    using Names = std::vector<std::string>;
    // Comparing whole lists catches a lost field, a field registered twice and a changed order
    // alike. A new field in a record has to be added here in its declared place.
    EXPECT_EQ(cardelltest::fieldNames<DorrimPlayer>(), (Names{"uuid", "name", "accepted", "online", "permission"}));
    EXPECT_EQ(cardelltest::fieldNames<DorrimWorldSlot>(), (Names{"options", "slotId"}));
    EXPECT_EQ(cardelltest::fieldNames<DorrimWorld>(), (Names{"id",
                                                             "remoteSubscriptionId",
                                                             "owner",
                                                             "ownerUUID",
                                                             "name",
                                                             "motd",
                                                             "defaultPermission",
                                                             "state",
                                                             "daysLeft",
                                                             "expired",
                                                             "expiredTrial",
                                                             "gracePeriod",
                                                             "worldType",
                                                             "players",
                                                             "maxPlayers",
                                                             "minigameName",
                                                             "minigameId",
                                                             "minigameImage",
                                                             "activeSlot",
                                                             "slots",
                                                             "member",
                                                             "clubId",
                                                             "subscriptionRefreshStatus",
                                                             "parentWorldId",
                                                             "parentWorldName"}));
    EXPECT_EQ(cardelltest::fieldNames<DorrimWorldPlayerList>(), (Names{"id", "players", "full"}));
    EXPECT_EQ(cardelltest::fieldNames<DorrimInvite>(),
              (Names{"invitationId", "worldName", "worldDescription", "worldOwnerName", "worldOwnerUUID", "date"}));
    EXPECT_EQ(cardelltest::fieldNames<DorrimSubscription>(), (Names{"id", "store", "status", "friendlyId", "world"}));
    EXPECT_EQ(cardelltest::fieldNames<MarketplaceDorrimSubscriptionId>(), (Names{"bigId", "isTrial"}));
    EXPECT_EQ(cardelltest::fieldNames<BrokardResponseResult>(), (Names{"buildName", "downloadUrl", "sas"}));
    EXPECT_EQ(cardelltest::fieldNames<BrokardResponseObject>(), (Names{"result", "continuationToken"}));

    // Later constructions add nothing.
    constructEach<DorrimSubscription, DorrimWorld, BrokardResponseObject>();
    // The sizes are enough here, since the names were compared above and a repeated registration
    // would make the tables grow.
    EXPECT_EQ(cardelltest::fieldNames<DorrimWorld>().size(), 25u);
    EXPECT_EQ(cardelltest::fieldNames<BrokardResponseObject>().size(), 2u);
}

}  // namespace
