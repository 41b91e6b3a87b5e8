/*
 * Gives type-erased access to structs, containers, optionals and enumerations, so that code such
 * as the JSON reader can handle them without their static type. Most calls pass the stored address
 * to a function of the kind record, which casts it back to the concrete type. Neither pointer is
 * owned, so the object must outlive the accessor. Methods are const because the accessor itself
 * stays unchanged, yet several modify the object.
 */
#pragma once
// Accessors: an object's address paired with its kind record. Small values, copied freely.
// The caller guarantees that the address holds an object of the record's type.

#include "utils/reflection/TypeInfo.h"

namespace reflection {

class StructAccessor {
public:
    StructAccessor(void* object, const StructTypeInfo* info) : object_(object), info_(info) {}
    StructFields* fields() const { return info_->fields; }
    bool hasFromString() const { return info_->fields->fromString.has_value(); }
    // Dereferences the optional unchecked, so hasFromString() must be true first.
    void fromString(const std::string& text) const { (*info_->fields->fromString)(object_, text); }
    void* object() const { return object_; }

private:
    void* object_;
    const StructTypeInfo* info_;
};

class VectorAccessor {
public:
    VectorAccessor(void* object, const VectorTypeInfo* info) : object_(object), info_(info) {}
    std::size_t size() const { return info_->size(object_); }
    // No bounds check, and a resize that reallocates leaves earlier results dangling. The record
    // of std::vector<bool> gets getBool and setBool instead of this function; reach them through
    // info().
    void* at(std::size_t index) const { return info_->at(object_, index); }
    void resize(std::size_t count) const { info_->resize(object_, count); }
    TypeInfo* elementType() const { return info_->element; }
    const VectorTypeInfo* info() const { return info_; }
    void* object() const { return object_; }

private:
    void* object_;
    const VectorTypeInfo* info_;
};

class MapAccessor {
public:
    MapAccessor(void* object, const MapTypeInfo* info) : object_(object), info_(info) {}
    std::vector<std::string> keys() const { return info_->keys(object_); }
    void tryEmplace(const std::string& key) const { info_->tryEmplace(object_, key); }
    // The key must exist, since the lookup result is dereferenced untested: call tryEmplace first,
    // which keeps an existing value.
    void* find(const std::string& key) const { return info_->find(object_, key); }
    TypeInfo* valueType() const { return info_->value; }

private:
    void* object_;
    const MapTypeInfo* info_;
};

class SetAccessor {
public:
    SetAccessor(void* object, const SetTypeInfo* info) : object_(object), info_(info) {}
    std::size_t size() const { return info_->size(object_); }
    std::vector<const void*> elements() const { return info_->elements(object_); }
    void clear() const { info_->clear(object_); }
    // Moves from the element; if the set already holds an equal one, that one stays.
    void insert(void* element) const { info_->insert(object_, element); }
    TypeInfo* elementType() const { return info_->element; }

private:
    void* object_;
    const SetTypeInfo* info_;
};

class OptionalAccessor {
public:
    OptionalAccessor(void* object, const OptionalTypeInfo* info) : object_(object), info_(info) {}
    bool has() const { return info_->has(object_); }
    // Needs a value: check has() or call emplace() first.
    void* get() const { return info_->get(object_); }
    void reset() const { info_->reset(object_); }
    void emplace() const { info_->emplace(object_); }
    TypeInfo* innerType() const { return info_->inner; }

private:
    void* object_;
    const OptionalTypeInfo* info_;
};

class EnumAccessor {
public:
    EnumAccessor(void* object, const EnumTypeInfo* info)
        : object_(object), info_(info), underlying_(info->underlyingType()) {}
    // The stored value read by the underlying integer type (sign- or zero-extended); 0 for others.
    std::int64_t value() const;
    // Stores the low bytes of the value in the underlying type's width.
    void setValue(std::int64_t value) const;
    // Yields "INVALID" when no enumerator has the value; of several sharing it, the first declared
    // wins.
    std::string name() const { return std::string(info_->nameOf(value())); }
    bool setByName(const std::string& name) const { return info_->fromName(object_, name); }
    void* object() const { return object_; }

private:
    void* object_;
    const EnumTypeInfo* info_;
    TypeInfo* underlying_;
};

}  // namespace reflection
