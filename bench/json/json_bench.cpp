// Reading a manifest-like document (20,000 entries, about 5 MB) into reflected records, beside
// jsoncpp's parse of the same text alone, in interleaved rounds of one process (the order of the
// two turns every round). Each timed run includes freeing what it built. Prints the median and
// spread of each and the ratio of the medians, parse + read over parse alone (goal: at most 1.5).
// Usage: tundrel_json_bench [rounds]
#include "../Series.h"
#include "utils/reflection/Json.h"
#include "utils/reflection/Reflection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

REFLECTED_ENUM(EntryKind, File = 0, Directory = 1, Link = 2);

struct ManifestEntry {
    std::string path = REFLECT(path, "path");
    EntryKind type = REFLECT(type, "type");
    std::string hash = REFLECT(hash, "hash");
    unsigned long size = REFLECT(size, "size");
    std::optional<std::string> compressedHash = REFLECT(compressedHash, "compressedHash");
    unsigned long compressedSize = REFLECT(compressedSize, "compressedSize");
    bool executable = REFLECT(executable, "executable");
    std::optional<std::string> target = REFLECT(target, "target");
};

struct ReleaseManifest {
    std::string version = REFLECT(version, "version");
    std::string baseUrl = REFLECT(baseUrl, "baseUrl");
    std::vector<ManifestEntry> files = REFLECT(files, "files");
};

std::string makeDocument(int entries) {
    std::string hex = "0123456789abcdef";
    auto digest = [&](int seed) {
        std::string d(40, '0');
        unsigned x = static_cast<unsigned>(seed) * 2654435761u + 12345u;
        for (char& c : d) {
            x = x * 1103515245u + 12345u;
            c = hex[(x >> 16) & 15];
        }
        return d;
    };
    std::string doc = "{\n\t\"version\" : \"2.1.3\",\n\t\"baseUrl\" : "
                      "\"https://cdn.invalid/launcher/builds/20240305\",\n\t\"files\" : [\n";
    for (int i = 0; i < entries; ++i) {
        char path[160];
        std::snprintf(path, sizeof path, "assets/pack-%03d/tex/c%02d/%06d.bin", i % 500, i % 37, i);
        doc += "\t\t{\n\t\t\"path\" : \"" + std::string(path) + "\",\n";
        doc += std::string("\t\t\"type\" : \"") + (i % 50 == 0 ? "Directory" : "File") + "\",\n";
        doc += "\t\t\"hash\" : \"" + digest(i) + "\",\n";
        doc += "\t\t\"size\" : " + std::to_string(1000 + i * 37) + ",\n";
        doc += "\t\t\"compressedHash\" : \"" + digest(i + 7777777) + "\",\n";
        doc += "\t\t\"compressedSize\" : " + std::to_string(500 + i * 11) + ",\n";
        doc += std::string("\t\t\"executable\" : ") + (i % 97 == 0 ? "true" : "false") + "\n";
        doc += i + 1 < entries ? "\t\t},\n" : "\t\t}\n";
    }
    doc += "\t]\n}\n";
    return doc;
}

const std::string& document() {
    static const std::string doc = makeDocument(20000);
    return doc;
}

// glibc keeps small freed blocks on fast lists and merges them only at the next large request, so
// a run that frees many (the parsed tree, the records) would leave that work to whichever run comes
// next. Each run ends with such a request, paying for its own frees.
void settleAllocator() {
    void* volatile block = std::malloc(4096);
    std::free(block);
}

// Milliseconds of one run of `work`, the allocator settled after it; exits when it reports a failure.
template <class Work>
double millisecondsOf(Work work) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    settleAllocator();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "a read failed\n");
        std::exit(1);
    }
    return ms;
}

bool parseOnly() {
    reflection::json::ErrorContext ctx([] { return std::string("bench"); });
    const Json::Value value = reflection::json::parseJson(document(), ctx);
    return !ctx.hasErrors() && value.isObject();
}

bool parseAndRead() {
    reflection::json::ErrorContext ctx([] { return std::string("bench"); });
    ReleaseManifest manifest;
    return reflection::json::readText(manifest, document(), ctx) && manifest.files.size() == 20000;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::printf("document: %zu bytes, 20000 entries, %d interleaved rounds\n", document().size(), rounds);
    reflection::json::ErrorContext parseCtx([] { return std::string("bench"); });
    const Json::Value parsed = reflection::json::parseJson(document(), parseCtx);
    bench::Series parse{"jsoncpp parse alone", "ms", {}};
    bench::Series whole{"parse + read into records", "ms", {}};
    bench::Series mapping{"read of the parsed value", "ms", {}};
    parseAndRead();  // warm-up: registers the records and touches the allocator
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            parse.values.push_back(millisecondsOf(parseOnly));
            whole.values.push_back(millisecondsOf(parseAndRead));
        } else {
            whole.values.push_back(millisecondsOf(parseAndRead));
            parse.values.push_back(millisecondsOf(parseOnly));
        }
        mapping.values.push_back(millisecondsOf([&] {
            reflection::json::ErrorContext ctx([] { return std::string("bench"); });
            ReleaseManifest manifest;
            reflection::json::read(manifest, parsed, ctx);
            return !ctx.hasErrors() && manifest.files.size() == 20000;
        }));
    }
    parse.print();
    whole.print();
    mapping.print();
    std::printf("ratio %.2f\n", whole.median() / parse.median());
    return 0;
}
