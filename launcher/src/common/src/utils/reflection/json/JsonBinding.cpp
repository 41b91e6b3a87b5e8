#include "utils/reflection/Json.h"
#include "utils/support/NoDestructor.h"

#include <json/reader.h>
#include <json/writer.h>

#include <array>
#include <cfloat>
#include <cstddef>
#include <cmath>
#include <limits>
#include <memory>
#include <memory_resource>
#include <new>
#include <stdexcept>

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

std::string indexSegment(std::size_t i) {
    return "[" + std::to_string(i) + "]";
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

    // How often each field was read without error; on the stack unless the object is large.
    std::array<std::byte, 32 * sizeof(std::pair<const FieldInfo*, unsigned>)> countsStorage;
    std::pmr::monotonic_buffer_resource countsMemory(countsStorage.data(), countsStorage.size());
    std::pmr::vector<std::pair<const FieldInfo*, unsigned>> counts(&countsMemory);
    counts.reserve(32);
    auto* base = static_cast<char*>(accessor.object());
    for (auto it = v.begin(); it != v.end(); ++it) {
        const char* keyEnd = nullptr;
        const char* keyBegin = it.memberName(&keyEnd);
        const std::string_view key(keyBegin, static_cast<std::size_t>(keyEnd - keyBegin));
        if (key.empty()) {
            ErrorContext child(*context, [] { return std::string("."); });
            child.addError(kEmptyKey);
            continue;
        }
        ErrorContext child(*context, [key] {
            std::string segment(".");
            segment.append(key);
            return segment;
        });
        const FieldInfo* field = fields->findField(key);
        if (field == nullptr) {
            child.addError(kUnknownKey);
            continue;
        }
        FromJson{&*it, &child}(base + field->offset, field->type);
        if (!child.hasErrors()) {
            auto found =
                std::find_if(counts.begin(), counts.end(), [field](const auto& c) { return c.first == field; });
            if (found == counts.end())
                counts.emplace_back(field, 1);
            else
                ++found->second;
        }
    }
    std::set<std::string_view> repeated;
    for (const auto& [field, count] : counts)
        if (count > 1) repeated.insert(field->name);
    for (std::string_view name : repeated) {
        ErrorContext child(*context, [name] { return "." + std::string(name); });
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
    std::size_t i = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++i) {
        ErrorContext child(collecting, [i] { return indexSegment(i); });
        FromJson{&*it, &child}(accessor.at(i), element);
    }
    if (collecting.hasErrors()) collecting.mergeIntoParent();
}

void FromJson::operator()(std::vector<bool>& vector) const {
    const Json::Value& v = *value;
    if (!v.isArray()) return context->addError(kExpectedArray);
    ErrorContext collecting(*context, nullptr, ErrorContext::Scope::Collecting);
    if (vector.size() != v.size()) vector.resize(v.size());
    std::size_t i = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++i) {
        ErrorContext child(collecting, [i] { return indexSegment(i); });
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
    for (auto it = v.begin(); it != v.end(); ++it) {
        const char* keyEnd = nullptr;
        const char* keyBegin = it.memberName(&keyEnd);
        const std::string key(keyBegin, keyEnd);
        ErrorContext child(collecting, [&key] { return "[" + key + "]"; });
        accessor.tryEmplace(key);
        FromJson{&*it, &child}(accessor.find(key), valueType);
    }
    if (collecting.hasErrors()) collecting.mergeIntoParent();
}

void FromJson::operator()(SetAccessor accessor) const {
    const Json::Value& v = *value;
    if (!v.isArray()) return context->addError(kExpectedArray);
    ErrorContext collecting(*context, nullptr, ErrorContext::Scope::Collecting);
    accessor.clear();
    TypeInfo* element = accessor.elementType();
    std::size_t i = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++i) {
        ErrorContext child(collecting, [i] { return indexSegment(i); });
        // Storage with the element's own alignment, released even when reading throws.
        struct Storage {
            std::size_t alignment;
            void* p;
            ~Storage() { ::operator delete(p, std::align_val_t(alignment)); }
        } storage{element->alignment ? element->alignment : alignof(std::max_align_t), nullptr};
        storage.p = ::operator new(element->size ? element->size : 1, std::align_val_t(storage.alignment));
        element->construct(storage.p);
        struct Destroy {
            TypeInfo* type;
            void* p;
            ~Destroy() { type->destroy(p); }
        } destroy{element, storage.p};
        FromJson{&*it, &child}(storage.p, element);
        accessor.insert(storage.p);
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

void fromJson(const TypeInfo* type, void* object, const Json::Value& value, ErrorContext& context) {
    // A hook, a from-string function or jsoncpp may throw on outside input: that becomes an error
    // pair. Only an allocation failure goes on to the caller.
    try {
        FromJson{&value, &context}(object, type);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        context.addError(e.what());
    }
}

Json::Value toJson(const TypeInfo* type, const void* object) {
    return ToJson{}(object, type);
}

void parseJsonInto(void* object, const TypeInfo* type, std::string_view text, ErrorContext& context) {
    const Json::Value value = parseJson(text, context);
    fromJson(type, object, value, context);
}

std::string writeJson(const Json::Value& value, const std::string& indentation) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    return Json::writeString(builder, value);
}

}  // namespace reflection::json
