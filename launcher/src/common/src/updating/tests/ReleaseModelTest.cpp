/*
 * Checks the names by which compression types and package entry types are read and printed, and
 * the names and kinds under which the release records are registered. No JSON is parsed here; the
 * tests call the conversions and the reflection registry directly.
 */
#include "updating/shared/CompressionType.h"
#include "updating/shared/ReleaseModel.h"

#include "utils/reflection/Registry.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using updating::CompressionType;
using updating::remote::PackageEntryType;

TEST(CompressionType, NamesMatchIgnoringCase) {
    struct Case {
        const char* name;
        bool known;
        CompressionType expected;
    };
    // "unknown" is itself a name that is recognised, so it returns true, while "xz" returns false.
    // A trailing blank or a shortened name is not matched.
    const Case cases[] = {
        {"raw", true, CompressionType::Raw},         {"RAW", true, CompressionType::Raw},
        {"Raw", true, CompressionType::Raw},         {"lzma", true, CompressionType::Lzma},
        {"LZMA", true, CompressionType::Lzma},       {"unknown", true, CompressionType::Unknown},
        {"UNKNOWN", true, CompressionType::Unknown}, {"", false, CompressionType::Lzma},
        {"raw ", false, CompressionType::Lzma},      {"xz", false, CompressionType::Lzma},
        {"ra", false, CompressionType::Lzma},
    };
    for (const Case& c : cases) {
        // Refused names expect Lzma, this starting value: a failed parse must leave the output
        // untouched. For "lzma" itself only the returned flag proves the match.
        CompressionType out = CompressionType::Lzma;
        EXPECT_EQ(updating::parseCompressionType(c.name, out), c.known) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(CompressionType, NamesReadBackAndOthersAreUnknown) {
    for (CompressionType type : {CompressionType::Raw, CompressionType::Lzma, CompressionType::Unknown}) {
        CompressionType out = CompressionType::Raw;
        ASSERT_TRUE(updating::parseCompressionType(updating::toString(type), out)) << updating::toString(type);
        EXPECT_EQ(out, type);
    }
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare pointers.
    EXPECT_STREQ(updating::toString(CompressionType::Lzma), "Lzma");
    EXPECT_STREQ(updating::toString(static_cast<CompressionType>(9)), "Unknown");
}

TEST(PackageEntryType, PrintsItsNamesAndInvalid) {
    EXPECT_EQ(updating::remote::toString(PackageEntryType::File), "File");
    EXPECT_EQ(updating::remote::toString(PackageEntryType::Directory), "Directory");
    EXPECT_EQ(updating::remote::toString(PackageEntryType::Link), "Link");
    std::ostringstream out;
    // 7 matches no enumerator, and streaming it covers operator<< along with toString.
    out << static_cast<PackageEntryType>(7);
    EXPECT_EQ(out.str(), "INVALID");
}

TEST(ReleaseModel, RegistersUnderTheShortNames) {
    updating::remote::registerTypes();
    updating::remote::registerTypes();  // a second call changes nothing
    // The cast is unchecked, so only structure types may be passed; the enum below is cast to
    // EnumTypeInfo instead.
    const auto structName = [](reflection::TypeInfo* type) {
        return static_cast<const reflection::StructTypeInfo*>(type->details)->name();
    };
    EXPECT_EQ(structName(reflection::typeOf<updating::remote::Release>()), "Release");
    EXPECT_EQ(structName(reflection::typeOf<updating::remote::Availability>()), "Availability");
    EXPECT_EQ(structName(reflection::typeOf<updating::remote::ReleaseVersion>()), "ReleaseVersion");
    EXPECT_EQ(structName(reflection::typeOf<updating::remote::Downloadable>()), "Downloadable");
    EXPECT_EQ(structName(reflection::typeOf<updating::remote::ReleasePackage>()), "ReleasePackage");
    EXPECT_EQ(structName(reflection::typeOf<updating::remote::PackageEntry>()), "PackageEntry");
    const auto* entryType = reflection::typeOf<PackageEntryType>();
    EXPECT_EQ(static_cast<const reflection::EnumTypeInfo*>(entryType->details)->name(), "PackageEntryType");
    // Releases is an alias of a std::map, so its kind is checked here instead of a structure name.
    EXPECT_EQ(reflection::typeOf<updating::remote::Releases>()->kind, reflection::TypeKind::Map);
}

}  // namespace
