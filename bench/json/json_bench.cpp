// Reading a manifest-like document (20,000 entries, about 5 MB) into reflected records, beside
// jsoncpp's parse of the same text alone. Goal: the whole read at most 2x the parse.
#include "utils/reflection/Json.h"
#include "utils/reflection/Reflection.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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
    std::string doc = "{\n\t\"version\" : \"2.1.3\",\n\t\"baseUrl\" : \"https://cdn.invalid/launcher/builds/20240305\",\n\t\"files\" : [\n";
    for (int i = 0; i < entries; ++i) {
        char path[160];
        std::snprintf(path, sizeof path, "assets/pack-%03d/tex/c%02d/%06d.bin", i % 500,
                      i % 37, i);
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

void JsoncppParseOnly(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        reflection::json::ErrorContext ctx([] { return std::string("bench"); });
        Json::Value value = reflection::json::parseJson(doc, ctx);
        benchmark::DoNotOptimize(value);
        if (ctx.hasErrors()) state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void ParseAndReadIntoRecords(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        reflection::json::ErrorContext ctx([] { return std::string("bench"); });
        ReleaseManifest manifest;
        reflection::json::readText(manifest, doc, ctx);
        if (ctx.hasErrors() || manifest.files.size() != 20000) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(manifest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void ReadParsedValueIntoRecords(benchmark::State& state) {
    reflection::json::ErrorContext parseCtx([] { return std::string("bench"); });
    const Json::Value value = reflection::json::parseJson(document(), parseCtx);
    for (auto _ : state) {
        reflection::json::ErrorContext ctx([] { return std::string("bench"); });
        ReleaseManifest manifest;
        reflection::json::read(manifest, value, ctx);
        benchmark::DoNotOptimize(manifest);
    }
}

BENCHMARK(JsoncppParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseAndReadIntoRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadParsedValueIntoRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("document: %zu bytes, 20000 entries\n", document().size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
