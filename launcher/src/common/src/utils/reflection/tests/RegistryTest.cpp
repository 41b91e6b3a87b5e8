/*
 * Checks the reflection registry through the records it hands out. Building an object with REFLECT
 * members registers its fields and their types, so a test that reads a struct's record builds an
 * object of it first. From there a test takes the TypeInfo, looks at its kind, casts details to
 * the matching record type, and compares the contents or works on live objects through callbacks
 * and accessors. Registered records outlive the objects that caused them, so the tests share them.
 * Field lookup is also tried on StructFields tables filled by hand.
 */
#include "TestTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace reflection;
using testrecords::CaseTwins;
using testrecords::LaunchAttemptsFile;
using updating::remote::PackageEntryType;

// The caller must pass a struct's record: kind is what tells which type details may be cast to,
// and EXPECT_EQ reports a mismatch without ending the function.
const StructFields* fieldsOf(const TypeInfo* type) {
    EXPECT_EQ(type->kind, TypeKind::Struct);
    return static_cast<const StructTypeInfo*>(type->details)->fields;
}

TEST(ReflectionRegistry, FirstConstructionsRegisterFieldsOnceInDeclarationOrder) {
    LaunchAttemptsFile first;
    // The second object runs the same member initialisers again, so a registry that did not guard
    // against repeats would hold four fields instead of two.
    LaunchAttemptsFile second;
    const StructFields* fields = fieldsOf(detail::_getTypeInfo<LaunchAttemptsFile>());
    ASSERT_EQ(fields->fields.size(), 2u);
    EXPECT_EQ(fields->fields[0].name, "version");
    EXPECT_EQ(fields->fields[0].type, detail::_getTypeInfo<int>());
    EXPECT_EQ(fields->fields[0].offset, offsetof(LaunchAttemptsFile, version));
    EXPECT_EQ(fields->fields[1].name, "attempts");
    EXPECT_EQ(fields->fields[1].offset, offsetof(LaunchAttemptsFile, attempts));
    ASSERT_EQ(fields->nameIndex.size(), 2u);
    // The index is ordered by name and not by registration: attempts was registered second yet
    // comes first. Declaration order is kept in the fields list alone.
    EXPECT_EQ(fields->nameIndex.begin()->first, "attempts");
    for (const auto& [name, entries] : fields->nameIndex)
        EXPECT_EQ(entries.size(), 1u) << name;

    // Registering attempts registered the string and the vector of strings too.
    const TypeInfo* vec = detail::_getTypeInfo<std::vector<std::string>>();
    EXPECT_EQ(vec->kind, TypeKind::Vector);
    EXPECT_EQ(static_cast<const VectorTypeInfo*>(vec->details)->element, detail::_getTypeInfo<std::string>());
    EXPECT_EQ(detail::_getTypeInfo<LaunchAttemptsFile>()->size, sizeof(LaunchAttemptsFile));
    EXPECT_EQ(detail::_getTypeInfo<LaunchAttemptsFile>()->alignment, alignof(LaunchAttemptsFile));
}

TEST(ReflectionRegistry, ConstructionRegistersTheFieldTypes) {
    // The object must exist before the table below is checked, because a record nobody registered
    // has size 0 and an empty construct callback, as the char test shows.
    testrecords::Entry entry;
    struct Case {
        const TypeInfo* type;
        TypeKind kind;
        std::uint32_t size;
    };
    const Case cases[] = {
        {detail::_getTypeInfo<testrecords::Entry>(), TypeKind::Struct, sizeof(testrecords::Entry)},
        {detail::_getTypeInfo<PackageEntryType>(), TypeKind::Enum, sizeof(PackageEntryType)},
        {detail::_getTypeInfo<std::optional<std::string>>(), TypeKind::Optional, sizeof(std::optional<std::string>)},
        {detail::_getTypeInfo<std::vector<bool>>(), TypeKind::Vector, sizeof(std::vector<bool>)},
        {detail::_getTypeInfo<std::map<std::string, int>>(), TypeKind::Map, sizeof(std::map<std::string, int>)},
        {detail::_getTypeInfo<std::set<std::string>>(), TypeKind::Set, sizeof(std::set<std::string>)},
        {detail::_getTypeInfo<bool>(), TypeKind::Primitive, sizeof(bool)},
    };
    // The row number is streamed into each check, so a failure tells which type of the table it
    // concerns.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].type->kind, cases[i].kind) << i;
        EXPECT_EQ(cases[i].type->size, cases[i].size) << i;
        EXPECT_TRUE(cases[i].type->construct) << i;
    }
    const StructFields* fields = fieldsOf(detail::_getTypeInfo<testrecords::Entry>());
    EXPECT_EQ(fields->findField("type")->storageType, detail::_getTypeInfo<int>());  // the enum's underlying type
    // A field keeps two types: type is the declared enum, while storageType is the int that holds
    // its value.
    EXPECT_EQ(fields->findField("type")->type, detail::_getTypeInfo<PackageEntryType>());
    EXPECT_EQ(fields->findField("plain"), nullptr);

    // Bits are reached by index through the owning vector: resize gives {false, false}, and
    // setBool at index 1 makes it {false, true}.
    std::vector<bool> flags;
    const auto* vec = static_cast<const VectorTypeInfo*>(detail::_getTypeInfo<std::vector<bool>>()->details);
    vec->resize(&flags, 2);
    vec->setBool(&flags, 1, true);
    EXPECT_EQ(flags, (std::vector<bool>{false, true}));
    EXPECT_TRUE(vec->getBool(&flags, 1));
    EXPECT_FALSE(vec->at);  // no element storage to point into
}

TEST(ReflectionRegistry, FindFieldIgnoresCaseAndFirstRegisteredWins) {
    LaunchAttemptsFile file;
    const StructFields* fields = fieldsOf(detail::_getTypeInfo<LaunchAttemptsFile>());
    // The name given back is the registered spelling, whatever the spelling of the key.
    for (const char* key : {"VERSION", "Version", "version"}) {
        ASSERT_NE(fields->findField(key), nullptr) << key;
        EXPECT_EQ(fields->findField(key)->name, "version");
    }
    EXPECT_EQ(fields->findField("versions"), nullptr);

    CaseTwins twins;
    const StructFields* twinFields = fieldsOf(detail::_getTypeInfo<CaseTwins>());
    // "id" and "ID" fold to one key, so the index has a single name holding two entries. A lookup
    // answers with the first of them, which is lower.
    ASSERT_EQ(twinFields->nameIndex.size(), 1u);
    EXPECT_EQ(twinFields->nameIndex.begin()->second.size(), 2u);
    EXPECT_EQ(twinFields->findField("Id")->offset, offsetof(CaseTwins, lower));
}

// The tables are filled by hand and no struct lies behind them. The offsets 0, 8 and 12 serve as
// marks that tell which entry a lookup returned.
TEST(ReflectionRegistry, BaseRecordIsSearchedAfterOwnFields) {
    StructFields base;
    StructFields own;
    own.base = &base;
    // Adding and indexing are separate steps: addField returns the new field, and indexField then
    // makes it findable by name.
    base.indexField(base.addField("shared", detail::_getTypeInfo<int>(), detail::_getTypeInfo<int>(), 8));
    base.indexField(base.addField("baseOnly", detail::_getTypeInfo<int>(), detail::_getTypeInfo<int>(), 12));
    FieldInfo& alt = own.addField("shared", detail::_getTypeInfo<int>(), detail::_getTypeInfo<int>(), 0);
    // The alternative name has to be set before indexField runs, since that call enters the field
    // under both names.
    alt.alternativeName = "other";
    own.indexField(alt);
    // Both tables have a field of this name; the own one at offset 0 hides the base's at 8.
    EXPECT_EQ(own.findField("SHARED")->offset, 0u);
    EXPECT_EQ(own.findField("other")->offset, 0u);
    // An index entry records which name led to it: nameKind is 1 for the alternative name.
    EXPECT_EQ(own.nameIndex.at("other").front().nameKind, 1u);
    EXPECT_EQ(own.findField("baseonly")->offset, 12u);
    EXPECT_EQ(own.findField("missing"), nullptr);
}

TEST(ReflectionRegistry, AnExactlySpelledKeyFindsWhatTheCaseInsensitiveRuleFinds) {
    // Exact spellings are looked up first; the answer must stay the rule's: the first registered
    // of a name's case variants, own fields before the base's.
    CaseTwins twins;
    const StructFields* twinFields = fieldsOf(detail::_getTypeInfo<CaseTwins>());
    // "ID" is the exact spelling of upper, yet it must still give lower, which was registered
    // first.
    for (const char* key : {"id", "ID", "Id", "iD"})
        EXPECT_EQ(twinFields->findField(key)->offset, offsetof(CaseTwins, lower)) << key;

    StructFields base;
    StructFields own;
    own.base = &base;
    base.indexField(base.addField("Name", detail::_getTypeInfo<int>(), detail::_getTypeInfo<int>(), 20));
    base.indexField(base.addField("size", detail::_getTypeInfo<int>(), detail::_getTypeInfo<int>(), 24));
    own.indexField(own.addField("NAME", detail::_getTypeInfo<int>(), detail::_getTypeInfo<int>(), 0));
    own.indexField(own.addField("name", detail::_getTypeInfo<int>(), detail::_getTypeInfo<int>(), 4));
    FieldInfo& alt = own.addField("count", detail::_getTypeInfo<int>(), detail::_getTypeInfo<int>(), 8);
    alt.alternativeName = "Size";
    own.indexField(alt);
    // Each key has a tempting wrong answer. "Name" is spelled exactly so in the base (20), but the
    // own NAME wins with 0. "name" is exactly the own field at 4, but NAME came before it. "size"
    // is exact in the base (24), but the own alternative name "Size" matches first and gives 8.
    const struct {
        const char* key;
        std::uint32_t offset;
    } cases[] = {{"Name", 0}, {"name", 0}, {"NAME", 0}, {"size", 8}, {"Size", 8}, {"count", 8}, {"COUNT", 8}};
    for (const auto& c : cases) {
        ASSERT_NE(own.findField(c.key), nullptr) << c.key;
        EXPECT_EQ(own.findField(c.key)->offset, c.offset) << c.key;
    }
    // Lookup goes from a table to its base and not back, so asking the base directly still gives
    // its own field.
    EXPECT_EQ(base.findField("size")->offset, 24u);
}

// A type nested in a struct inside an unnamed namespace, so that its short name has several
// enclosing scopes to drop.
struct Outer {
    struct Inner {
        int x = REFLECT(x, "x");
    };
};

TEST(ReflectionRegistry, ShortTypeNames) {
    EXPECT_EQ(detail::_typeName<LaunchAttemptsFile>(), "LaunchAttemptsFile");
    EXPECT_EQ(detail::_typeName<Outer::Inner>(), "Inner");
    // Building the object registers Inner, which gives its record the details read on the next
    // line.
    Outer::Inner inner;
    const auto* info = static_cast<const StructTypeInfo*>(detail::_getTypeInfo<Outer::Inner>()->details);
    EXPECT_EQ(info->name(), "Inner");
    EXPECT_EQ(detail::shortTypeName("not a mangled name"), "");
    // In this mangled form N and E enclose a nested name and each part follows its length: 6, 7
    // and 13 characters. The last part is the short name.
    EXPECT_EQ(detail::shortTypeName("N6sentry7details13SentryMessageE"), "SentryMessage");
}

TEST(ReflectionRegistry, EnumerationRecord) {
    const TypeInfo* type = typeOf<PackageEntryType>();
    ASSERT_EQ(type->kind, TypeKind::Enum);
    const auto* info = static_cast<const EnumTypeInfo*>(type->details);
    EXPECT_EQ(info->name(), "PackageEntryType");
    EXPECT_EQ(info->underlyingType(), detail::_getTypeInfo<int>());
    ASSERT_EQ(info->values().size(), 3u);
    EXPECT_EQ(info->values()[1].name, "Directory");
    EXPECT_EQ(info->values()[1].value, 1);

    for (const char* name : {"directory", "DIRECTORY", "Directory"}) {
        // Starts from a different enumerator, so a match that failed to write would show.
        PackageEntryType value = PackageEntryType::File;
        EXPECT_TRUE(info->fromName(&value, name)) << name;
        EXPECT_EQ(value, PackageEntryType::Directory);
    }
    PackageEntryType value = PackageEntryType::Link;
    // The whole name must match, a prefix is not enough, and a failed lookup leaves the target as
    // it was.
    EXPECT_FALSE(info->fromName(&value, "Dir"));
    EXPECT_EQ(value, PackageEntryType::Link);
    EXPECT_EQ(info->nameOf(2), "Link");
    // No enumerator has the value 7, so a fixed placeholder text is returned.
    EXPECT_EQ(info->nameOf(7), "INVALID");

    value = static_cast<PackageEntryType>(7);
    // The accessor works on value itself and keeps no copy: the setters below write through, which
    // the last check proves by reading the variable directly.
    EnumAccessor accessor(&value, info);
    EXPECT_EQ(accessor.value(), 7);
    EXPECT_EQ(accessor.name(), "INVALID");
    EXPECT_TRUE(accessor.setByName("link"));
    EXPECT_EQ(accessor.name(), "Link");
    accessor.setValue(1);
    EXPECT_EQ(value, PackageEntryType::Directory);
}

// The same byte 0xFF has to read as 255 through an unsigned underlying type and as -1 through a
// signed one, so the accessor must widen according to that type.
TEST(ReflectionRegistry, EnumAccessorReadsByUnderlyingWidthAndSign) {
    auto unsignedValue = static_cast<testrecords::SmallUnsigned>(0xFF);
    EnumAccessor u(&unsignedValue, static_cast<const EnumTypeInfo*>(typeOf<testrecords::SmallUnsigned>()->details));
    EXPECT_EQ(u.value(), 255);
    EXPECT_EQ(u.name(), "Max");

    auto signedValue = testrecords::SmallSigned::One;
    std::memset(&signedValue, 0xFF, 1);
    EnumAccessor s(&signedValue, static_cast<const EnumTypeInfo*>(typeOf<testrecords::SmallSigned>()->details));
    EXPECT_EQ(s.value(), -1);
    EXPECT_EQ(s.name(), "MinusOne");
    // 0x101 is 257; its low byte is 0x01, which is the value of One.
    s.setValue(0x101);  // only the low byte is stored
    EXPECT_EQ(static_cast<int>(signedValue), 1);
}

// No reflected member of this binary has type char (the test records do use double), so its record
// is never registered and stays a bare identity.
TEST(ReflectionRegistry, UnusedPrimitiveRecordIsAnUnregisteredIdentity) {
    const TypeInfo* type = detail::_getTypeInfo<char>();
    // Asking twice gives the same address, so even an unregistered record can be compared by
    // pointer.
    EXPECT_EQ(type, detail::_getTypeInfo<char>());
    EXPECT_EQ(type->kind, TypeKind::Primitive);
    EXPECT_EQ(type->size, 0u);
    EXPECT_EQ(type->details, nullptr);
    EXPECT_FALSE(type->construct);
    // The callback acts as an empty std::function: false when tested, and throwing when called.
    EXPECT_THROW(type->construct(nullptr), std::bad_function_call);
}

TEST(ReflectionRegistry, OptionalRecord) {
    const TypeInfo* type = &detail::optionalStringTypeInfo;
    ASSERT_EQ(type->kind, TypeKind::Optional);
    EXPECT_EQ(static_cast<const void*>(type->details), detail::_getOptionalTypeInfo<std::optional<std::string>>());
    std::optional<std::string> value;
    OptionalAccessor accessor(&value, static_cast<const OptionalTypeInfo*>(type->details));
    EXPECT_EQ(accessor.innerType(), &detail::stringTypeInfo);
    // emplace makes a default-built string present, which is distinct from holding no value; reset
    // takes it away again.
    accessor.emplace();
    EXPECT_TRUE(accessor.has());
    EXPECT_EQ(*static_cast<std::string*>(accessor.get()), "");
    accessor.reset();
    EXPECT_FALSE(accessor.has());
}

TEST(ReflectionRegistry, LifecycleCallbacksAndContainerRecords) {
    // No record in TestTypes.h has a member of this type, so typeOf itself has to supply a filled
    // record.
    const TypeInfo* type = typeOf<std::map<std::string, std::vector<int>>>();
    ASSERT_EQ(type->kind, TypeKind::Map);
    // Raw memory with the map's size and alignment, because construct builds the object in place.
    // The storage may be used as a map only between construct and destroy.
    alignas(
        std::map<std::string, std::vector<int>>) unsigned char storage[sizeof(std::map<std::string, std::vector<int>>)];
    type->construct(storage);
    auto& map = *reinterpret_cast<std::map<std::string, std::vector<int>>*>(storage);
    MapAccessor accessor(storage, static_cast<const MapTypeInfo*>(type->details));
    // Inserted out of order on purpose: keys() gives them back in the map's order, a before b.
    accessor.tryEmplace("b");
    accessor.tryEmplace("a");
    static_cast<std::vector<int>*>(accessor.find("b"))->push_back(3);
    // A second tryEmplace must not replace the vector, so the 3 pushed above is still there.
    accessor.tryEmplace("b");  // present: left in place
    EXPECT_EQ(accessor.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(map["b"], std::vector<int>{3});
    EXPECT_EQ(accessor.valueType()->kind, TypeKind::Vector);  // value types are registered with the map
    std::map<std::string, std::vector<int>> copy;
    type->copy(&copy, storage);
    EXPECT_EQ(copy.size(), 2u);
    // Pairs with construct above: a byte array runs no map destructor, so the nodes would leak
    // without this call. It comes last because map and accessor refer to the storage.
    type->destroy(storage);

    std::vector<int> numbers{1, 2};
    VectorAccessor vector(&numbers, static_cast<const VectorTypeInfo*>(typeOf<std::vector<int>>()->details));
    // append adds one default element and returns its index: the vector held two, so the new one
    // is at 2. Resizing to 4 then adds index 3, which receives the 9.
    EXPECT_EQ(vector.info()->append(&numbers), 2u);
    vector.resize(4);
    *static_cast<int*>(vector.at(3)) = 9;
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 0, 9}));
}

}  // namespace
