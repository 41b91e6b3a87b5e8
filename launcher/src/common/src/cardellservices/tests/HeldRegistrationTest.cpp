// Constructing the first subscription registers, once, the fields of the subscription and of every
// record it may hold, although its world stays empty. The only test of its program.
#include "cardellservices/DorrimRecords.h"

#include "FieldNames.h"

#include <gtest/gtest.h>

namespace {

using namespace io::cardellservices;

TEST(RecordRegistration, FirstSubscriptionRegistersTheHeldRecords) {
    EXPECT_TRUE(cardelltest::fieldNames<DorrimWorld>().empty());
    const DorrimSubscription subscription;
    EXPECT_FALSE(subscription.world);
    EXPECT_EQ(cardelltest::fieldNames<DorrimSubscription>().size(), 5u);
    EXPECT_EQ(cardelltest::fieldNames<DorrimWorld>().size(), 25u);
    EXPECT_EQ(cardelltest::fieldNames<DorrimPlayer>().size(), 5u);
    EXPECT_EQ(cardelltest::fieldNames<DorrimWorldSlot>().size(), 2u);
}

}  // namespace
