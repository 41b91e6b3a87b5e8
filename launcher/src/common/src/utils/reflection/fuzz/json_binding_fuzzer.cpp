// Reads arbitrary bytes into a record of every kind of member the binding knows. It must never
// crash, the read that releases the parsed value as it goes must give the record and errors of a
// read of the value kept whole, and a read without errors must give a record that writes, reads
// back without errors and gives the same value. A string with bytes that are not UTF-8 is kept as read and jsoncpp's
// writer replaces them in its own way, so for such a document only the written text must be
// stable from the first write on.
#include "utils/reflection/Json.h"
#include "utils/reflection/Reflection.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzrecords {

REFLECTED_ENUM(Kind, Alpha = 0, Beta = 5, Gamma = -2);

struct Inner {
    std::string name = REFLECT(name, "name");
    std::optional<int> count = REFLECT(count, "count");
    std::vector<double> values = REFLECT(values, "values");
    Kind kind = REFLECT(kind, "kind");
};

struct Record {
    int i = REFLECT(i, "i");
    unsigned long ul = REFLECT(ul, "ul");
    long l = REFLECT(l, "l");
    short s = REFLECT(s, "s");
    unsigned char uc = REFLECT(uc, "uc");
    float f = REFLECT(f, "f");
    double d = REFLECT(d, "d");
    bool b = REFLECT(b, "b");
    std::string text = REFLECT(text, "text", "default");
    std::optional<Inner> inner = REFLECT(inner, "inner");
    std::vector<Inner> list = REFLECT(list, "list");
    std::map<std::string, std::vector<Inner>> byName = REFLECT(byName, "byName");
    std::set<std::string> tags = REFLECT(tags, "tags");
    std::vector<bool> flags = REFLECT(flags, "flags");
    std::optional<Kind> maybeKind = REFLECT(maybeKind, "maybeKind");
};

}  // namespace fuzzrecords

namespace {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned c = byte(i);
        size_t length = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((byte(i + k) & 0xC0) != 0x80) return false;
        if (length > 1) {
            const unsigned second = byte(i + 1);
            if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
                (c == 0xF4 && second > 0x8F))
                return false;
        }
        i += length;
    }
    return true;
}

reflection::json::ErrorContext root() {
    return reflection::json::ErrorContext([] { return std::string("Record"); });
}

// Reads text into a new record; aborts when that fails.
fuzzrecords::Record readBack(const std::string& text) {
    fuzzrecords::Record record;
    reflection::json::ErrorContext context = root();
    if (!reflection::json::readText(record, text, context)) {
        std::fprintf(stderr, "written record does not read back: %s\n%s\n", context.errors().begin()->second.c_str(),
                     text.c_str());
        std::abort();
    }
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace reflection::json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzrecords::Record first;
    ErrorContext context = root();
    const bool read = readText(first, text, context);
    ErrorContext keptContext = root();
    const Json::Value kept = parseJson(text, keptContext);
    if (!keptContext.hasErrors()) {
        fuzzrecords::Record fromKept;
        reflection::json::read(fromKept, kept, keptContext);
        if (keptContext.errors() != context.errors() || !(write(fromKept) == write(first))) {
            std::fprintf(stderr, "releasing the value while reading changed the read\n");
            std::abort();
        }
    }
    if (!read) {
        if (context.errors().size() > ErrorContext::kMaxErrors + 1) std::abort();
        return 0;
    }
    const Json::Value written = write(first);
    const std::string writtenText = writeJson(written);
    const Json::Value rewritten = write(readBack(writtenText));
    const std::string rewrittenText = writeJson(rewritten);
    // Bytes that are not UTF-8 change in the first write; from then on nothing changes.
    const bool same =
        validUtf8(text) ? rewritten == written : writeJson(write(readBack(rewrittenText))) == rewrittenText;
    if (!same) {
        std::fprintf(stderr, "round trip changed the record:\n%s\n%s\n", writtenText.c_str(), rewrittenText.c_str());
        std::abort();
    }
    return 0;
}
