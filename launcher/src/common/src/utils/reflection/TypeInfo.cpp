/*
 * Holds the non-template side of the type records: it fills them in, shortens type and enumerator
 * names, finds struct fields by name and reads or writes enumerations as integers. A field passes
 * through addField, its options function and then indexField, which makes it visible to findField.
 * Lookups take no lock here, so a struct's fields must be registered before they start.
 */
#include "utils/reflection/Accessors.h"
#include "utils/reflection/Registry.h"
#include "utils/reflection/TypeInfo.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace reflection {

namespace detail {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return util::CaseInsensitiveEqual{}(a, b);
}

// The result points into the given text, which must outlive it. "Link = 2" stops at the blank, n =
// 4, and gives "Link".
std::string_view enumeratorName(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0' && text[n] != ' ' && text[n] != '=')
        ++n;
    return std::string_view(text, n);
}

std::string shortTypeName(const char* mangledName) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangledName, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = (status == 0 && demangled) ? std::string(demangled.get()) : std::string();
    for (std::size_t pos = name.find("struct "); pos != std::string::npos; pos = name.find("struct "))
        name.erase(pos, 7);
    const std::size_t colon = name.rfind(':');
    // Keeps what follows the last colon: "reflection::TypeInfo" becomes "TypeInfo". A failed
    // demangling leaves the name empty.
    if (!name.empty() && colon != std::string::npos) name.erase(0, colon + 1);
    return name;
}

// The common types are registered by this library itself.
template void _registerTypeInfo<std::string>();
// These lines only emit the code; a registration runs when _ensureTypeInfo first calls it.
template void _registerTypeInfo<std::vector<std::string>>();
template void _registerTypeInfo<int>();
template void _registerTypeInfo<long>();
template void _registerTypeInfo<unsigned long>();
template void _registerTypeInfo<bool>();
template void _registerTypeInfo<std::optional<std::string>>();

}  // namespace detail

// Fills a record whose address other records may already hold, so it is changed in place. It does
// no locking itself: _ensureTypeInfo calls it under the type's mutex.
void TypeInfo::init(std::function<void(void*)> constructFn, std::function<void(void*)> destroyFn,
                    std::function<void(void*, const void*)> copyFn, std::function<void(void*, void*)> moveFn,
                    std::uint32_t sizeValue, std::uint32_t alignmentValue,
                    std::pair<TypeKind, const void*> kindAndDetails) {
    construct = std::move(constructFn);
    destroy = std::move(destroyFn);
    copy = std::move(copyFn);
    move = std::move(moveFn);
    kind = kindAndDetails.first;
    details = kindAndDetails.second;
    if ((kind == TypeKind::Enum || kind == TypeKind::Optional) && details == nullptr) kind = TypeKind::Primitive;
    size = sizeValue;
    alignment = alignmentValue;
}

// For an enumeration storageType is the underlying integer's record, otherwise the same as type.
// Indexing is left to indexField so that the options function can set alternativeName first.
FieldInfo& StructFields::addField(std::string_view name, TypeInfo* type, TypeInfo* storageType, std::uint32_t offset) {
    FieldInfo& field = fields.emplace_back();
    field.name = std::string(name);
    field.type = type;
    field.storageType = storageType;
    field.offset = offset;
    return field;
}

FieldInfo& StructFields::indexField(FieldInfo& field) {
    // Takes the field to be the last one added, so indexField must run before the next addField.
    const std::uint64_t index = fields.size() - 1;
    indexName(field.name, index, 0);
    if (!field.alternativeName.empty()) indexName(field.alternativeName, index, 1);
    return field;
}

void StructFields::indexName(const std::string& name, std::uint64_t index, std::uint32_t nameKind) {
    std::vector<FieldIndexEntry>& entries = nameIndex[name];
    entries.push_back({index, nameKind});
    // The first entry of a name's entries never changes: an exact entry, once made, stays right.
    auto at = std::lower_bound(exactIndex.begin(), exactIndex.end(), std::string_view(name),
                               [](const auto& entry, std::string_view n) { return entry.first < n; });
    // Inserting at the lower bound keeps exactIndex sorted for the binary search. It stores
    // entries.front(), not the new index, so both lookups agree: if fields 0 and 2 share a name,
    // field 0 is found.
    if (at == exactIndex.end() || at->first != name) exactIndex.insert(at, {name, entries.front().index});
}

const FieldInfo* StructFields::findOwnField(std::string_view key) const {
    auto exact = std::lower_bound(exactIndex.begin(), exactIndex.end(), key,
                                  [](const auto& entry, std::string_view k) { return entry.first < k; });
    // A shortcut for exact spellings; other keys fall through to nameIndex and its own key
    // comparison.
    if (exact != exactIndex.end() && exact->first == key) return &fields[exact->second];
    auto it = nameIndex.find(key);
    if (it != nameIndex.end() && !it->second.empty()) return &fields[it->second.front().index];
    return nullptr;
}

const FieldInfo* StructFields::findField(std::string_view key) const {
    // Starts at the struct itself, so its own field hides one of the same name in a base.
    for (const StructFields* record = this; record != nullptr; record = record->base)
        if (const FieldInfo* field = record->findOwnField(key)) return field;
    return nullptr;
}

namespace {
// Calls f with a value of the integer type whose record is `u`; false for any other record.
template <class F>
bool withUnderlying(const TypeInfo* u, F&& f) {
    using detail::_getTypeInfo;
    // Comparing addresses is enough because each type has a single record. The zero passed to f
    // only carries the type.
    if (u == _getTypeInfo<signed char>()) return f(static_cast<signed char>(0)), true;
    if (u == _getTypeInfo<unsigned char>()) return f(static_cast<unsigned char>(0)), true;
    if (u == _getTypeInfo<short>()) return f(static_cast<short>(0)), true;
    if (u == _getTypeInfo<unsigned short>()) return f(static_cast<unsigned short>(0)), true;
    if (u == _getTypeInfo<int>()) return f(0), true;
    if (u == _getTypeInfo<unsigned int>()) return f(0u), true;
    if (u == _getTypeInfo<long>()) return f(0L), true;
    if (u == _getTypeInfo<unsigned long>()) return f(0UL), true;
    return false;
}
}  // namespace

std::int64_t EnumAccessor::value() const {
    std::int64_t result = 0;
    withUnderlying(underlying_, [&](auto tag) {
        decltype(tag) v;
        // Copies just the underlying width: byte 0xC8 gives -56 as signed char but 200 as unsigned
        // char.
        std::memcpy(&v, object_, sizeof(v));
        result = static_cast<std::int64_t>(v);
    });
    return result;
}

void EnumAccessor::setValue(std::int64_t value) const {
    withUnderlying(underlying_, [&](auto tag) {
        // Narrowing drops the high bytes: 300 stored as unsigned char becomes 44. With an
        // underlying type not listed above, nothing is written.
        auto v = static_cast<decltype(tag)>(value);
        std::memcpy(object_, &v, sizeof(v));
    });
}

}  // namespace reflection
