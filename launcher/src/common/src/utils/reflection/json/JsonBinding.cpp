#include "utils/reflection/Json.h"
#include "utils/support/NoDestructor.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstddef>
#include <cmath>
#include <limits>
#include <memory>
#include <memory_resource>
#include <new>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace reflection::json {

namespace {

using detail::_getTypeInfo;

const char* const kUnknownKey = "Unknown key";
const char* const kMultipleValues = "Field has multiple values";
const char* const kEmptyKey = "Invalid component entry key, expected string";
const char* const kExpectedObject = "Expected object";
const char* const kExpectedArray = "Expected array";
const char* const kOutOfRange = "Value out of range";

// Identities of the primitive records.
struct Primitives {
    const TypeInfo* boolType = _getTypeInfo<bool>();
    const TypeInfo* charType = _getTypeInfo<char>();
    const TypeInfo* scharType = _getTypeInfo<signed char>();
    const TypeInfo* ucharType = _getTypeInfo<unsigned char>();
    const TypeInfo* shortType = _getTypeInfo<short>();
    const TypeInfo* ushortType = _getTypeInfo<unsigned short>();
    const TypeInfo* intType = _getTypeInfo<int>();
    const TypeInfo* uintType = _getTypeInfo<unsigned int>();
    const TypeInfo* longType = _getTypeInfo<long>();
    const TypeInfo* ulongType = _getTypeInfo<unsigned long>();
    const TypeInfo* floatType = _getTypeInfo<float>();
    const TypeInfo* doubleType = _getTypeInfo<double>();
    const TypeInfo* stringType = _getTypeInfo<std::string>();
};

const Primitives& primitives() {
    static const Primitives p;
    return p;
}

// Integer rule: fractions truncate toward zero, negatives are out of range for unsigned types,
// everything outside the type's range (also beyond 64 bits) is out of range. Range checks are made
// in the JSON value's own representation, before any conversion.
template <class I>
void readInteger(const Json::Value& value, void* object, ErrorContext& context) {
    constexpr bool isUnsigned = std::is_unsigned_v<I>;
    constexpr auto lo = std::numeric_limits<I>::min();
    constexpr auto hi = std::numeric_limits<I>::max();
    I result{};
    switch (value.type()) {
    case Json::intValue: {
        const Json::Int64 v = value.asInt64();
        if (v < 0 ? (isUnsigned || v < static_cast<Json::Int64>(lo))
                  : static_cast<Json::UInt64>(v) > static_cast<Json::UInt64>(hi)) {
            context.addError(kOutOfRange);
            return;
        }
        result = static_cast<I>(v);
        break;
    }
    case Json::uintValue: {
        const Json::UInt64 v = value.asUInt64();
        if (v > static_cast<Json::UInt64>(hi)) {
            context.addError(kOutOfRange);
            return;
        }
        result = static_cast<I>(v);
        break;
    }
    case Json::realValue: {
        const double d = value.asDouble();
        const double t = std::trunc(d);
        // hi + 1 is a power of two, exact as a double (the cast of a 64-bit max rounds up to it).
        const double upper = static_cast<double>(hi) + 1.0;
        const bool negative = d < 0.0;
        if ((isUnsigned && negative) || !(t >= static_cast<double>(lo) && t < upper)) {
            context.addError(kOutOfRange);
            return;
        }
        result = static_cast<I>(t);
        break;
    }
    default:
        context.addError(isUnsigned ? "Expected non-negative integer" : "Expected integer");
        return;
    }
    *static_cast<I*>(object) = result;
}

// Round to nearest as IEEE does: what lies within half a step of FLT_MAX (the usual
// "3.4028235e38" among it) is FLT_MAX, only what rounds beyond it is infinite. The cast itself is
// undefined outside float's range, so that range is handled here.
constexpr double kFloatOverflow = 0x1.ffffffp127;  // FLT_MAX plus half a step: ties round to infinity

float nearestFloat(double d) {
    const double magnitude = std::fabs(d);
    if (magnitude <= FLT_MAX || std::isnan(d)) return static_cast<float>(d);
    const float saturated = magnitude >= kFloatOverflow ? std::numeric_limits<float>::infinity() : FLT_MAX;
    return d < 0.0 ? -saturated : saturated;
}

bool isNumber(const Json::Value& v) {
    const Json::ValueType t = v.type();
    return t == Json::intValue || t == Json::uintValue || t == Json::realValue;
}

void readPrimitive(const Json::Value& value, void* object, const TypeInfo* type, ErrorContext& context) {
    const Primitives& p = primitives();
    if (type == p.stringType) {
        if (!value.isString()) return context.addError("Expected string value");
        const char* begin = nullptr;
        const char* end = nullptr;
        value.getString(&begin, &end);
        static_cast<std::string*>(object)->assign(begin, end);
    } else if (type == p.intType) {
        readInteger<int>(value, object, context);
    } else if (type == p.boolType) {
        if (!value.isBool()) return context.addError("Expected boolean value");
        *static_cast<bool*>(object) = value.asBool();
    } else if (type == p.longType) {
        readInteger<long>(value, object, context);
    } else if (type == p.ulongType) {
        readInteger<unsigned long>(value, object, context);
    } else if (type == p.uintType) {
        readInteger<unsigned int>(value, object, context);
    } else if (type == p.doubleType) {
        if (!isNumber(value)) return context.addError("Expected double-precision floating-point number");
        *static_cast<double*>(object) = value.asDouble();
    } else if (type == p.floatType) {
        if (!isNumber(value)) return context.addError("Expected floating-point number");
        *static_cast<float*>(object) = nearestFloat(value.asDouble());
    } else if (type == p.charType) {
        readInteger<signed char>(value, object, context);
    } else if (type == p.scharType) {
        readInteger<signed char>(value, object, context);
    } else if (type == p.ucharType) {
        readInteger<unsigned char>(value, object, context);
    } else if (type == p.shortType) {
        readInteger<short>(value, object, context);
    } else if (type == p.ushortType) {
        readInteger<unsigned short>(value, object, context);
    }
    // Any other primitive record: nothing is read.
}

// An infinite float is written as the smallest number that reads back as it: jsoncpp would write
// 1e+9999, which its reader refuses, and the whole document with it.
Json::Value writeFloat(float f) {
    if (std::isinf(f)) return Json::Value(std::copysign(kFloatOverflow, static_cast<double>(f)));
    return Json::Value(static_cast<double>(f));
}

Json::Value writePrimitive(const void* object, const TypeInfo* type) {
    const Primitives& p = primitives();
    if (type == p.stringType) return Json::Value(*static_cast<const std::string*>(object));
    if (type == p.intType) return Json::Value(*static_cast<const int*>(object));
    if (type == p.boolType) return Json::Value(*static_cast<const bool*>(object));
    if (type == p.longType) return Json::Value(static_cast<Json::Int64>(*static_cast<const long*>(object)));
    if (type == p.ulongType) return Json::Value(static_cast<Json::UInt64>(*static_cast<const unsigned long*>(object)));
    if (type == p.uintType) return Json::Value(static_cast<Json::UInt>(*static_cast<const unsigned int*>(object)));
    if (type == p.doubleType) return Json::Value(*static_cast<const double*>(object));
    if (type == p.floatType) return writeFloat(*static_cast<const float*>(object));
    if (type == p.charType)
        return Json::Value(static_cast<Json::Int>(static_cast<signed char>(*static_cast<const char*>(object))));
    if (type == p.scharType) return Json::Value(static_cast<Json::Int>(*static_cast<const signed char*>(object)));
    if (type == p.ucharType) return Json::Value(static_cast<Json::Int>(*static_cast<const unsigned char*>(object)));
    if (type == p.shortType) return Json::Value(static_cast<Json::Int>(*static_cast<const short*>(object)));
    if (type == p.ushortType) return Json::Value(static_cast<Json::Int>(*static_cast<const unsigned short*>(object)));
    return Json::Value();
}

// Finds the fields named by one object's members. jsoncpp keeps members in byte order, the order
// of the exact names, so a cursor through those finds an exactly spelled key in a step or two;
// any other key (another spelling, a base record's field, an unknown key) goes to the full rule.
class MemberLookup {
public:
    explicit MemberLookup(const StructFields& fields) : fields_(fields), next_(fields.exactIndex.begin()) {}

    const FieldInfo* find(std::string_view key) {
        const auto end = fields_.exactIndex.end();
        while (next_ != end) {
            const std::string_view name = next_->first;
            if (name == key) return &fields_.fields[(next_++)->second];
            if (key < name) break;
            ++next_;
        }
        return fields_.findField(key);
    }

private:
    const StructFields& fields_;
    std::vector<std::pair<std::string, std::uint64_t>>::const_iterator next_;
};

// How often each field of one object was read without error; on the stack unless the object
// names more than a few dozen fields.
class FieldCounts {
public:
    FieldCounts() { counts_.reserve(kInline); }

    void add(const FieldInfo* field) {
        auto found = std::find_if(counts_.begin(), counts_.end(), [field](const auto& c) { return c.first == field; });
        if (found == counts_.end())
            counts_.emplace_back(field, 1);
        else
            ++found->second;
    }
    // The names of the fields read more than once, sorted and without repeats.
    std::set<std::string_view> repeated() const {
        std::set<std::string_view> names;
        for (const auto& [field, count] : counts_)
            if (count > 1) names.insert(field->name);
        return names;
    }

private:
    static constexpr std::size_t kInline = 32;
    std::array<std::byte, kInline * sizeof(std::pair<const FieldInfo*, unsigned>)> storage_;
    std::pmr::monotonic_buffer_resource memory_{storage_.data(), storage_.size()};
    std::pmr::vector<std::pair<const FieldInfo*, unsigned>> counts_{&memory_};
};

// Once read, a member or element of a value the read owns is released, while it is still in cache.
void releaseRead(bool owned, const Json::Value& read) {
    if (owned) const_cast<Json::Value&>(read) = Json::Value();
}

// Runs outside code (a read hook, a from-string function) for the value of `context`: a standard
// exception becomes an error pair there, and false. Only an allocation failure goes on.
template <class F>
bool guarded(ErrorContext& context, F&& run) {
    try {
        run();
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        context.addError(e.what());
        return false;
    }
}

}  // namespace

void FromJson::operator()(void* object, const TypeInfo* type) const {
    const Json::Value& v = *value;
    switch (type->kind) {
    case TypeKind::Primitive:
        readPrimitive(v, object, type, *context);
        return;
    case TypeKind::Enum: {
        if (!v.isString()) return context->addError("Expected enum name");
        const char* begin = nullptr;
        const char* end = nullptr;
        v.getString(&begin, &end);
        const auto* info = static_cast<const EnumTypeInfo*>(type->details);
        if (!info->fromName(object, std::string_view(begin, static_cast<std::size_t>(end - begin))))
            context->addError("Invalid enum value");
        return;
    }
    case TypeKind::Optional: {
        OptionalAccessor accessor(object, static_cast<const OptionalTypeInfo*>(type->details));
        if (v.isNull()) return accessor.reset();
        if (!accessor.has()) accessor.emplace();
        return (*this)(accessor.get(), accessor.innerType());
    }
    case TypeKind::Struct:
        return (*this)(StructAccessor(object, static_cast<const StructTypeInfo*>(type->details)));
    case TypeKind::Vector: {
        const auto* info = static_cast<const VectorTypeInfo*>(type->details);
        if (info->element == primitives().boolType) return (*this)(*static_cast<std::vector<bool>*>(object));
        return (*this)(VectorAccessor(object, info));
    }
    case TypeKind::Map:
        return (*this)(MapAccessor(object, static_cast<const MapTypeInfo*>(type->details)));
    case TypeKind::Set:
        return (*this)(SetAccessor(object, static_cast<const SetTypeInfo*>(type->details)));
    }
}

void FromJson::operator()(StructAccessor accessor) const {
    const Json::Value& v = *value;
    StructFields* fields = accessor.fields();
    // A hook that refuses the value ends its read like any other problem.
    for (const auto& hook : fields->readHooks)
        if (!guarded(*context, [&] { hook(v); })) return;
    if (v.isString() && accessor.hasFromString()) {
        guarded(*context, [&] { accessor.fromString(v.asString()); });
        return;
    }
    if (!v.isObject()) return context->addError(kExpectedObject);

    FieldCounts counts;
    MemberLookup lookup(*fields);
    auto* base = static_cast<char*>(accessor.object());
    const auto end = v.end();
    for (auto it = v.begin(); it != end; ++it) {
        const char* keyEnd = nullptr;
        const char* keyBegin = it.memberName(&keyEnd);
        const std::string_view key(keyBegin, static_cast<std::size_t>(keyEnd - keyBegin));
        ErrorContext child(*context, Segment::member(key));
        if (key.empty()) {
            child.addError(kEmptyKey);
            continue;
        }
        const FieldInfo* field = lookup.find(key);
        if (field == nullptr) {
            child.addError(kUnknownKey);
            continue;
        }
        FromJson{&*it, &child, ownsValue}(base + field->offset, field->type);
        if (!child.hasErrors()) counts.add(field);
        // A scalar's few bytes go with the object's own release, without a call per member.
        if (field->type->kind != TypeKind::Primitive && field->type->kind != TypeKind::Enum)
            releaseRead(ownsValue, *it);
    }
    for (std::string_view name : counts.repeated()) {
        ErrorContext child(*context, Segment::member(name));
        child.addError(kMultipleValues);
    }
}

void FromJson::operator()(VectorAccessor accessor) const {
    const Json::Value& v = *value;
    if (!v.isArray()) return context->addError(kExpectedArray);
    ErrorContext collecting(*context, nullptr, ErrorContext::Scope::Collecting);
    const std::size_t n = v.size();
    if (accessor.size() != n) accessor.resize(n);
    TypeInfo* element = accessor.elementType();
    // The elements lie one after another: one look-up of the first gives them all.
    char* const first = n > 0 ? static_cast<char*>(accessor.at(0)) : nullptr;
    const std::size_t stride = accessor.info()->elementSize;
    std::size_t i = 0;
    const auto end = v.end();
    for (auto it = v.begin(); it != end; ++it, ++i) {
        {
            ErrorContext child(collecting, Segment::element(i));
            FromJson{&*it, &child, ownsValue}(first + i * stride, element);
        }
        releaseRead(ownsValue, *it);
    }
    if (collecting.hasErrors()) collecting.mergeIntoParent();
}

void FromJson::operator()(std::vector<bool>& vector) const {
    const Json::Value& v = *value;
    if (!v.isArray()) return context->addError(kExpectedArray);
    ErrorContext collecting(*context, nullptr, ErrorContext::Scope::Collecting);
    if (vector.size() != v.size()) vector.resize(v.size());
    std::size_t i = 0;
    const auto end = v.end();
    for (auto it = v.begin(); it != end; ++it, ++i) {
        ErrorContext child(collecting, Segment::element(i));
        bool element = false;
        FromJson{&*it, &child}(&element, primitives().boolType);
        vector[i] = element;
    }
    if (collecting.hasErrors()) collecting.mergeIntoParent();
}

void FromJson::operator()(MapAccessor accessor) const {
    const Json::Value& v = *value;
    if (!v.isObject()) return context->addError(kExpectedObject);
    // Entries the JSON object does not name are kept.
    ErrorContext collecting(*context, nullptr, ErrorContext::Scope::Collecting);
    TypeInfo* valueType = accessor.valueType();
    std::string key;  // one buffer for every entry's key
    const auto end = v.end();
    for (auto it = v.begin(); it != end; ++it) {
        const char* keyEnd = nullptr;
        const char* keyBegin = it.memberName(&keyEnd);
        key.assign(keyBegin, keyEnd);
        {
            ErrorContext child(collecting, Segment::key(key));
            accessor.tryEmplace(key);
            FromJson{&*it, &child, ownsValue}(accessor.find(key), valueType);
        }
        releaseRead(ownsValue, *it);
    }
    if (collecting.hasErrors()) collecting.mergeIntoParent();
}

void FromJson::operator()(SetAccessor accessor) const {
    const Json::Value& v = *value;
    if (!v.isArray()) return context->addError(kExpectedArray);
    ErrorContext collecting(*context, nullptr, ErrorContext::Scope::Collecting);
    accessor.clear();
    if (v.empty()) return;
    TypeInfo* element = accessor.elementType();
    // One piece of storage with the element's own alignment for every element, released even
    // when reading throws.
    struct Storage {
        std::size_t alignment;
        void* p;
        ~Storage() { ::operator delete(p, std::align_val_t(alignment)); }
    } storage{element->alignment ? element->alignment : alignof(std::max_align_t), nullptr};
    storage.p = ::operator new(element->size ? element->size : 1, std::align_val_t(storage.alignment));
    std::size_t i = 0;
    const auto end = v.end();
    for (auto it = v.begin(); it != end; ++it, ++i) {
        {
            ErrorContext child(collecting, Segment::element(i));
            element->construct(storage.p);
            struct Destroy {
                TypeInfo* type;
                void* p;
                ~Destroy() { type->destroy(p); }
            } destroy{element, storage.p};
            FromJson{&*it, &child, ownsValue}(storage.p, element);
            accessor.insert(storage.p);
        }
        releaseRead(ownsValue, *it);
    }
    if (collecting.hasErrors()) collecting.mergeIntoParent();
}

Json::Value ToJson::operator()(const void* object, const TypeInfo* type) const {
    switch (type->kind) {
    case TypeKind::Primitive:
        return writePrimitive(object, type);
    case TypeKind::Enum: {
        EnumAccessor accessor(const_cast<void*>(object), static_cast<const EnumTypeInfo*>(type->details));
        return Json::Value(accessor.name());
    }
    case TypeKind::Optional: {
        OptionalAccessor accessor(const_cast<void*>(object), static_cast<const OptionalTypeInfo*>(type->details));
        if (!accessor.has()) return Json::Value();
        return (*this)(accessor.get(), accessor.innerType());
    }
    case TypeKind::Struct: {
        Json::Value result(Json::objectValue);
        const auto* info = static_cast<const StructTypeInfo*>(type->details);
        const auto* base = static_cast<const char*>(object);
        for (const StructFields* record = info->fields; record != nullptr; record = record->base) {
            for (const FieldInfo& field : record->fields) {
                Json::Value member = (*this)(base + field.offset, field.type);
                if (!member.isNull()) result[field.name] = std::move(member);
            }
        }
        return result;
    }
    case TypeKind::Vector: {
        const auto* info = static_cast<const VectorTypeInfo*>(type->details);
        Json::Value result(Json::arrayValue);
        const std::size_t n = info->size(object);
        if (info->element == primitives().boolType) {
            for (std::size_t i = 0; i < n; ++i)
                result.append(Json::Value(info->getBool(object, i)));
            return result;
        }
        auto* mutableObject = const_cast<void*>(object);
        for (std::size_t i = 0; i < n; ++i)
            result.append((*this)(info->at(mutableObject, i), info->element));
        return result;
    }
    case TypeKind::Map: {
        MapAccessor accessor(const_cast<void*>(object), static_cast<const MapTypeInfo*>(type->details));
        Json::Value result;
        for (const std::string& key : accessor.keys()) {
            Json::Value entry = (*this)(accessor.find(key), accessor.valueType());
            if (!entry.isNull()) result[key] = std::move(entry);
        }
        return result;
    }
    case TypeKind::Set: {
        SetAccessor accessor(const_cast<void*>(object), static_cast<const SetTypeInfo*>(type->details));
        Json::Value result(Json::arrayValue);
        for (const void* element : accessor.elements())
            result.append((*this)(element, accessor.elementType()));
        return result;
    }
    }
    return Json::Value();
}

Json::Value parseJson(std::string_view text, ErrorContext& context) {
    // Never destroyed, like the type records: a thread still running at exit may parse.
    static util::NoDestructor<const Json::CharReaderBuilder> builder([] {
        Json::CharReaderBuilder b;
        b["rejectDupKeys"] = true;
        return b;
    }());
    Json::Value root;
    std::string errors;
    bool ok = false;
    try {
        const std::unique_ptr<Json::CharReader> reader(builder->newCharReader());
        ok = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const Json::Exception& e) {
        // The reader throws past its nesting limit; that is a parse failure like any other.
        ok = false;
        errors = e.what();
    }
    if (!ok) context.addError(errors);
    return root;
}

namespace {

void readGuarded(const TypeInfo* type, void* object, const Json::Value& value, bool owned, ErrorContext& context) {
    // A hook, a from-string function or jsoncpp may throw on outside input: that becomes an error
    // pair. Only an allocation failure goes on to the caller.
    try {
        FromJson{&value, &context, owned}(object, type);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        context.addError(e.what());
    }
}

}  // namespace

void fromJson(const TypeInfo* type, void* object, const Json::Value& value, ErrorContext& context) {
    readGuarded(type, object, value, false, context);
}

void fromJson(const TypeInfo* type, void* object, Json::Value&& value, ErrorContext& context) {
    readGuarded(type, object, value, true, context);
}

Json::Value toJson(const TypeInfo* type, const void* object) {
    return ToJson{}(object, type);
}

void parseJsonInto(void* object, const TypeInfo* type, std::string_view text, ErrorContext& context) {
    fromJson(type, object, parseJson(text, context), context);
}

std::string writeJson(const Json::Value& value, const std::string& indentation) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    return Json::writeString(builder, value);
}

}  // namespace reflection::json
