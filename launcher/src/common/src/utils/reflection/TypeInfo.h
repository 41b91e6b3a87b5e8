#pragma once
// Run-time type records of the reflection library.
//
// Every type that takes part in reflection has one process-wide TypeInfo whose address is the
// type's identity. It tells how to construct/destroy/copy/move an object in raw storage, its size
// and alignment, and its kind; compound kinds carry a kind record (StructTypeInfo, VectorTypeInfo,
// ...) that reaches inside an object without knowing its static type. Records are filled once by
// the templates of Registry.h and only read afterwards, so any thread may read them.
//
// Most code never touches these records directly: see Reflection.h for declaring reflected types.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/support/StringUtils.h"

namespace Json {
class Value;
}

namespace reflection {

enum class TypeKind : std::uint32_t {
    Primitive = 0,  // also the kind of a record that was never registered
    Enum = 1,
    Optional = 2,
    Struct = 3,
    Vector = 4,
    Map = 5,
    Set = 6,
};

struct TypeInfo {
    std::function<void(void*)> construct;  // value-initialises a new object in the storage
    std::function<void(void*)> destroy;
    std::function<void(void*, const void*)> copy;  // copy-assigns (destination, source)
    std::function<void(void*, void*)> move;        // move-assigns (destination, source)
    TypeKind kind = TypeKind::Primitive;
    const void* details = nullptr;  // the kind record; null for Primitive
    std::uint32_t size = 0;
    std::uint32_t alignment = 0;

    void init(std::function<void(void*)> construct, std::function<void(void*)> destroy,
              std::function<void(void*, const void*)> copy, std::function<void(void*, void*)> move, std::uint32_t size,
              std::uint32_t alignment, std::pair<TypeKind, const void*> kindAndDetails);
};

struct FieldInfo {
    std::string name;  // the JSON name
    std::string alternativeName;
    bool flag = false;
    TypeInfo* type = nullptr;
    TypeInfo* storageType = nullptr;  // the underlying integer record for enumerations
    std::uint32_t offset = 0;
};

struct FieldIndexEntry {
    std::uint64_t index = 0;
    std::uint32_t nameKind = 0;  // 0: the field's name, 1: its alternative name
};

struct StructFields {
    std::vector<FieldInfo> fields;
    StructFields* base = nullptr;
    std::optional<std::function<void(void*, const std::string&)>> fromString;
    std::vector<std::function<void(const Json::Value&)>> readHooks;
    std::map<std::string, std::vector<FieldIndexEntry>, util::CaseInsensitiveLess> nameIndex;
    // Every indexed name exactly as registered, sorted, with the field index that nameIndex gives
    // for it: a key spelled as registered is found without case-insensitive comparisons.
    std::vector<std::pair<std::string, std::uint64_t>> exactIndex;

    // Appends a field (alternative name empty, flag false) and returns it; no duplicate check.
    FieldInfo& addField(std::string_view name, TypeInfo* type, TypeInfo* storageType, std::uint32_t offset);
    // Enters the field just added under its name (and alternative name) in the name index.
    FieldInfo& indexField(FieldInfo& field);
    // Case-insensitive lookup: own fields first (the first registered wins), then the base chain.
    // At each level a key spelled exactly as registered is looked up first (the same answer).
    const FieldInfo* findField(std::string_view key) const;

private:
    void indexName(const std::string& name, std::uint64_t index, std::uint32_t nameKind);
    const FieldInfo* findOwnField(std::string_view key) const;
};

struct StructTypeInfo {
    StructFields* fields = nullptr;
    std::function<std::string()> name;  // the struct's short name

    // Forwarding names used by code that treats the struct record as its field table.
    FieldInfo& addField(std::string_view name, TypeInfo* type, TypeInfo* storageType, std::uint32_t offset) const {
        return fields->addField(name, type, storageType, offset);
    }
    FieldInfo& indexField(FieldInfo& field) const { return fields->indexField(field); }
    static FieldInfo& indexField(FieldInfo& field, const StructTypeInfo& table) { return table.indexField(field); }
    const FieldInfo* findField(std::string_view key) const { return fields->findField(key); }
};

struct VectorTypeInfo {
    TypeInfo* element = nullptr;
    std::uint64_t elementSize = 0;
    std::function<std::size_t(const void*)> size;
    std::function<void*(void*, std::size_t)> at;  // null for std::vector<bool>, which has no element storage
    std::function<std::size_t(void*)> append;
    std::function<void(void*, std::size_t)> resize;
    // Only for std::vector<bool>: element access by value.
    std::function<bool(const void*, std::size_t)> getBool;
    std::function<void(void*, std::size_t, bool)> setBool;
};

struct MapTypeInfo {
    TypeInfo* value = nullptr;
    std::uint64_t valueSize = 0;
    std::function<void*(void*, const std::string&)> find;  // only for a key that is present
    std::function<void(void*, const std::string&)> tryEmplace;
    std::function<void(void*, const std::string&)> erase;
    std::function<std::vector<std::string>(const void*)> keys;
};

struct OptionalTypeInfo {
    std::function<bool(const void*)> has;
    std::function<void*(void*)> get;
    std::function<void(void*)> reset;
    std::function<void(void*)> emplace;
    TypeInfo* inner = nullptr;

    OptionalTypeInfo(TypeInfo* inner, std::function<bool(const void*)> has, std::function<void*(void*)> get,
                     std::function<void(void*)> reset, std::function<void(void*)> emplace)
        : has(std::move(has)), get(std::move(get)), reset(std::move(reset)), emplace(std::move(emplace)), inner(inner) {
    }
};

struct SetTypeInfo {
    TypeInfo* element = nullptr;
    std::function<std::size_t(const void*)> size;
    std::function<std::vector<const void*>(const void*)> elements;
    std::function<void(void*)> clear;
    std::function<void(void*, void*)> insert;  // moves the element into the set
};

struct EnumValue {
    std::string_view name;
    std::int64_t value = 0;
};

class EnumTypeInfo {
public:
    virtual ~EnumTypeInfo() = default;
    virtual const std::string& name() const = 0;
    virtual TypeInfo* underlyingType() const = 0;
    virtual const std::vector<EnumValue>& values() const = 0;
    // The first enumerator with that value; "INVALID" when none has it.
    virtual std::string_view nameOf(std::int64_t value) const = 0;
    // Case-insensitive match; stores the value and returns true, else leaves the object.
    virtual bool fromName(void* object, std::string_view name) const = 0;
};

}  // namespace reflection
