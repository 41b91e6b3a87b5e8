#pragma once
// Templates that build the type records of TypeInfo.h, one instance per type.
//
// _getTypeInfo<T>() is T's record (empty until registered, same address for the whole process);
// _ensureTypeInfo<T>() registers it at most once under T's own mutex. Struct fields are registered
// by the members themselves on the first construction of an object (see REFLECT in Reflection.h).

#include "utils/reflection/TypeInfo.h"
#include "utils/support/NoDestructor.h"
#include "utils/support/ThreadAnnotations.h"

#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace reflection {

template <class T>
struct IsOptionalT : std::false_type {};
template <class T>
struct IsOptionalT<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool IsOptional = IsOptionalT<T>::value;

template <class T>
struct IsVectorT : std::false_type {};
template <class T>
struct IsVectorT<std::vector<T>> : std::true_type {};
template <class T>
struct IsStringMapT : std::false_type {};
template <class V>
struct IsStringMapT<std::map<std::string, V>> : std::true_type {};
template <class T>
struct IsSetT : std::false_type {};
template <class T>
struct IsSetT<std::set<T>> : std::true_type {};

namespace detail {

// Enumerator tables of one enumeration, supplied by REFLECTED_ENUM through reflectionEnumTable(E).
struct EnumTable {
    const char* name;
    std::vector<const char*> texts;  // "Name" or "Name = 3", in declaration order
    std::vector<std::int64_t> values;
};

// The name of an enumerator text: up to the first NUL, blank or '='.
std::string_view enumeratorName(const char* text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::string shortTypeName(const char* mangledName);

// Every record below is made once and never destroyed: threads that still run at exit (the
// crash reporter's worker is never stopped) may read them while static objects are torn down.

template <class T>
TypeInfo* _getTypeInfo() {
    static util::NoDestructor<TypeInfo> info;
    return info.get();
}

template <class T>
const std::string& _typeName() {
    static util::NoDestructor<const std::string> name(shortTypeName(typeid(T).name()));
    return *name;
}

template <class T>
StructFields* _getStructFields() {
    static util::NoDestructor<StructFields> fields;
    return fields.get();
}

template <class T, bool = true>
const StructTypeInfo* _getStructTypeInfo() {
    static util::NoDestructor<const StructTypeInfo> info(
        StructTypeInfo{_getStructFields<T>(), [] { return _typeName<T>(); }});
    return info.get();
}

template <class T, bool = true>
const VectorTypeInfo* _getVectorTypeInfo() {
    using E = typename T::value_type;
    static util::NoDestructor<const VectorTypeInfo> info([] {
        VectorTypeInfo v;
        v.element = _getTypeInfo<E>();
        v.elementSize = sizeof(E);
        v.size = [](const void* o) { return static_cast<const T*>(o)->size(); };
        v.append = [](void* o) {
            auto* vec = static_cast<T*>(o);
            vec->emplace_back();
            return vec->size() - 1;
        };
        v.resize = [](void* o, std::size_t n) { static_cast<T*>(o)->resize(n); };
        if constexpr (std::is_same_v<E, bool>) {
            v.getBool = [](const void* o, std::size_t i) -> bool { return (*static_cast<const T*>(o))[i]; };
            v.setBool = [](void* o, std::size_t i, bool b) { (*static_cast<T*>(o))[i] = b; };
        } else {
            v.at = [](void* o, std::size_t i) -> void* { return static_cast<T*>(o)->data() + i; };
        }
        return v;
    }());
    return info.get();
}

template <class T, bool = true>
const MapTypeInfo* _getMapTypeInfo() {
    using V = typename T::mapped_type;
    static util::NoDestructor<const MapTypeInfo> info(MapTypeInfo{
        _getTypeInfo<V>(),
        sizeof(V),
        [](void* o, const std::string& k) -> void* { return &static_cast<T*>(o)->find(k)->second; },
        [](void* o, const std::string& k) { static_cast<T*>(o)->try_emplace(k); },
        [](void* o, const std::string& k) { static_cast<T*>(o)->erase(k); },
        [](const void* o) {
            std::vector<std::string> keys;
            for (const auto& entry : *static_cast<const T*>(o))
                keys.push_back(entry.first);
            return keys;
        },
    });
    return info.get();
}

template <class T, std::enable_if_t<IsOptional<T>, int> = 0>
const OptionalTypeInfo* _getOptionalTypeInfo() {
    using X = typename T::value_type;
    static util::NoDestructor<const OptionalTypeInfo> info(
        _getTypeInfo<X>(), [](const void* o) { return static_cast<const T*>(o)->has_value(); },
        [](void* o) -> void* { return &**static_cast<T*>(o); }, [](void* o) { static_cast<T*>(o)->reset(); },
        [](void* o) { static_cast<T*>(o)->emplace(); });
    return info.get();
}

template <class T>
const SetTypeInfo* _getSetTypeInfo() {
    using E = typename T::value_type;
    static util::NoDestructor<const SetTypeInfo> info(SetTypeInfo{
        _getTypeInfo<E>(),
        [](const void* o) { return static_cast<const T*>(o)->size(); },
        [](const void* o) {
            std::vector<const void*> out;
            for (const auto& e : *static_cast<const T*>(o))
                out.push_back(&e);
            return out;
        },
        [](void* o) { static_cast<T*>(o)->clear(); },
        [](void* o, void* e) { static_cast<T*>(o)->insert(std::move(*static_cast<E*>(e))); },
    });
    return info.get();
}

template <class E>
class EnumTypeInfoImpl final : public EnumTypeInfo {
public:
    const std::string& name() const override {
        static util::NoDestructor<const std::string> n(reflectionEnumTable(E{}).name);
        return *n;
    }
    TypeInfo* underlyingType() const override { return _getTypeInfo<std::underlying_type_t<E>>(); }
    const std::vector<EnumValue>& values() const override {
        static util::NoDestructor<const std::vector<EnumValue>> list([] {
            const EnumTable& table = reflectionEnumTable(E{});
            std::vector<EnumValue> out;
            for (std::size_t i = 0; i < table.texts.size(); ++i)
                out.push_back({enumeratorName(table.texts[i]), table.values[i]});
            return out;
        }());
        return *list;
    }
    std::string_view nameOf(std::int64_t value) const override {
        for (const EnumValue& v : values())
            if (v.value == value) return v.name;
        return "INVALID";
    }
    bool fromName(void* object, std::string_view name) const override {
        for (const EnumValue& v : values()) {
            // An exact spelling is a match under the rule too: it only skips the folding.
            if (v.name == name || equalsIgnoringCase(v.name, name)) {
                *static_cast<E*>(object) = static_cast<E>(v.value);
                return true;
            }
        }
        return false;
    }
};

template <class E>
const EnumTypeInfo* _getEnumTypeInfo() {
    static util::NoDestructor<const EnumTypeInfoImpl<E>> info;
    return info.get();
}

template <class T>
std::pair<TypeKind, const void*> _kindOf() {
    if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        return {TypeKind::Primitive, nullptr};
    } else if constexpr (std::is_enum_v<T>) {
        return {TypeKind::Enum, _getEnumTypeInfo<T>()};
    } else if constexpr (IsOptional<T>) {
        return {TypeKind::Optional, _getOptionalTypeInfo<T>()};
    } else if constexpr (IsVectorT<T>::value) {
        return {TypeKind::Vector, _getVectorTypeInfo<T>()};
    } else if constexpr (IsStringMapT<T>::value) {
        return {TypeKind::Map, _getMapTypeInfo<T>()};
    } else if constexpr (IsSetT<T>::value) {
        return {TypeKind::Set, _getSetTypeInfo<T>()};
    } else {
        static_assert(std::is_class_v<T>, "type cannot be reflected");
        return {TypeKind::Struct, _getStructTypeInfo<T>()};
    }
}

template <class T>
void _registerTypeInfo() {
    _getTypeInfo<T>()->init([](void* p) { ::new (p) T(); }, [](void* p) { static_cast<T*>(p)->~T(); },
                            [](void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); },
                            [](void* d, void* s) { *static_cast<T*>(d) = std::move(*static_cast<T*>(s)); }, sizeof(T),
                            alignof(T), _kindOf<T>());
}

template <class T>
struct TypeRegistration {
    static inline util::Mutex mutex;
    static inline bool pending GUARDED_BY(mutex) = true;
};

// Registers T at most once per process. The flag is cleared first, so a registration that threw
// is not attempted again.
template <class T>
void _ensureTypeInfo() {
    util::MutexLock lock(TypeRegistration<T>::mutex);
    if (TypeRegistration<T>::pending) {
        TypeRegistration<T>::pending = false;
        _registerTypeInfo<T>();
    }
}

// T and every type it is built from (elements, values, inner types).
template <class T>
void _ensureTypeInfoDeep() {
    _ensureTypeInfo<T>();
    if constexpr (IsOptional<T> || IsVectorT<T>::value || IsSetT<T>::value) {
        _ensureTypeInfoDeep<typename T::value_type>();
    } else if constexpr (IsStringMapT<T>::value) {
        _ensureTypeInfoDeep<typename T::mapped_type>();
    }
}

inline void noFieldOptions(FieldInfo&) {}

using FieldOptions = void (*)(FieldInfo&);

template <class T, class F>
void registerField(std::uint32_t offset, std::string_view name, FieldOptions options) {
    _ensureTypeInfo<T>();
    TypeInfo* storage;
    if constexpr (std::is_enum_v<F>)
        storage = _getTypeInfo<std::underlying_type_t<F>>();
    else
        storage = _getTypeInfo<F>();
    StructFields* fields = _getStructFields<T>();
    FieldInfo& field = fields->addField(name, _getTypeInfo<F>(), storage, offset);
    options(field);
    fields->indexField(field);
    _ensureTypeInfoDeep<F>();
}

// Per-member once-only guard; Tag is a closure type unique to one member declaration.
template <class Tag>
struct MemberRegistration {
    static inline util::Mutex mutex;
    static inline bool done GUARDED_BY(mutex) = false;
    static inline std::atomic<bool> published{false};  // lock-free fast path once registered
};

template <class Tag, class T, class F>
void registerMemberOnce(const T* self, const F* member, std::string_view name, FieldOptions options) {
    using Guard = MemberRegistration<Tag>;
    if (Guard::published.load(std::memory_order_acquire)) return;
    util::MutexLock lock(Guard::mutex);
    if (!Guard::done) {
        Guard::done = true;
        auto offset =
            static_cast<std::uint32_t>(reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(self));
        registerField<T, F>(offset, name, options);
    }
    Guard::published.store(true, std::memory_order_release);
}

// The default member initialiser behind REFLECT: registers the member, then yields its value.
template <class Tag, class T, class F, class... Args>
F reflectMember(Tag, const T* self, const F* member, std::string_view name, FieldOptions options, Args&&... args) {
    registerMemberOnce<Tag>(self, member, name, options);
    if constexpr (sizeof...(Args) == 0)
        return F();
    else
        return F(std::forward<Args>(args)...);
}

// Captures one enumerator of REFLECTED_ENUM, ignoring its "= value" part.
template <class E>
struct EnumCapture {
    E value;
    constexpr EnumCapture(E v) : value(v) {}
    template <class Any>
    constexpr const EnumCapture& operator=(const Any&) const {
        return *this;
    }
    constexpr operator std::int64_t() const { return static_cast<std::int64_t>(value); }
};

template <class T>
TypeInfo& _readyTypeInfo() {
    _ensureTypeInfoDeep<T>();
    return *_getTypeInfo<T>();
}

// Ready-made (registered) records of the common types.
inline TypeInfo& stringTypeInfo = _readyTypeInfo<std::string>();
inline TypeInfo& intTypeInfo = _readyTypeInfo<int>();
inline TypeInfo& longTypeInfo = _readyTypeInfo<long>();
inline TypeInfo& unsignedLongTypeInfo = _readyTypeInfo<unsigned long>();
inline TypeInfo& boolTypeInfo = _readyTypeInfo<bool>();
inline TypeInfo& optionalStringTypeInfo = _readyTypeInfo<std::optional<std::string>>();
inline TypeInfo& stringVectorTypeInfo = _readyTypeInfo<std::vector<std::string>>();

}  // namespace detail

// T's record, registered (with its element, value or inner types) before it is returned.
template <class T>
TypeInfo* typeOf() {
    detail::_ensureTypeInfoDeep<T>();
    return detail::_getTypeInfo<T>();
}

}  // namespace reflection
