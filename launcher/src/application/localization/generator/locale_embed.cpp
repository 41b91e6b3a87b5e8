// locale_embed: turns the locale source table into the embedded locale files.
//
//     locale_embed <translations.txt> <json output folder> <generated .cpp>
//
// Writes one "<code>.json" per locale of the table into the folder (for inspection) and one C++
// source that holds their bytes and defines localization::buildLocaleIndex. Any fault in the
// table (unknown code or id, a repeated line, a copy loop, a line feed in an id) stops the build
// with a message naming the line.
#include "application/generator/EmbedFiles.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct MessageId {
    std::string text;
    bool everyFile = true;  // false: "en-US.json" only
};

struct Locale {
    std::map<int, std::string> translations;
    std::string copyFrom;
    int line = 0;
};

struct Table {
    std::map<int, MessageId> ids;
    std::vector<std::string> codes;  // in table order
    std::map<std::string, Locale> locales;
};

[[noreturn]] void fail(const std::string& where, int line, const std::string& what) {
    std::cerr << where << ":" << line << ": " << what << "\n";
    std::exit(1);
}

// "\n" becomes a line feed and "\\" a backslash; any other backslash is a fault.
bool unescape(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        if (text[i] == 'n')
            out += '\n';
        else if (text[i] == '\\')
            out += '\\';
        else
            return false;
    }
    return true;
}

int parseNumber(const std::string& text) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(text);
}

Table readTable(const std::string& file) {
    Table table;
    const bool read = embed::forEachLine(file, [&](int line, const std::string& raw) {
        if (raw[0] == '#') return;
        const std::vector<std::string> f = embed::splitTabs(raw);
        if (f[0] == "locales") {
            if (f.size() != 2) fail(file, line, "locales takes one field of codes");
            std::istringstream codes(f[1]);
            for (std::string code; codes >> code;) {
                if (!table.locales.emplace(code, Locale{}).second) fail(file, line, "repeated locale " + code);
                table.codes.push_back(code);
            }
            return;
        }
        if (f.size() != (f[0] == "id" ? 4u : 3u)) fail(file, line, "wrong number of fields");
        if (f[0] == "id") {
            const int n = parseNumber(f[1]);
            std::string text;
            if (n < 1 || !unescape(f[3], text) || text.empty() || text.find('\n') != std::string::npos ||
                (f[2] != "all" && f[2] != "en-US"))
                fail(file, line, "bad message id line");
            if (!table.ids.emplace(n, MessageId{text, f[2] == "all"}).second) fail(file, line, "repeated id number");
            return;
        }
        auto locale = table.locales.find(f[0]);
        if (locale == table.locales.end()) fail(file, line, "unknown locale " + f[0]);
        if (f[1] == "=") {
            if (!locale->second.copyFrom.empty() || !table.locales.count(f[2]) || f[2] == f[0])
                fail(file, line, "bad copy line");
            locale->second.copyFrom = f[2];
            return;
        }
        const int n = parseNumber(f[1]);
        auto id = table.ids.find(n);
        if (id == table.ids.end()) fail(file, line, "unknown id number");
        if (!id->second.everyFile && f[0] != "en-US") fail(file, line, "id not carried by this locale");
        std::string text;
        if (!unescape(f[2], text) || text.empty()) fail(file, line, "bad translation");
        if (!locale->second.translations.emplace(n, text).second) fail(file, line, "repeated translation");
        locale->second.line = line;
    });
    if (!read) fail(file, 0, "cannot open");
    return table;
}

// Own lines over those of the locale it copies (and so on down the chain).
std::map<int, std::string> resolve(const Table& table, const std::string& code, const std::string& file) {
    std::map<int, std::string> result;
    std::set<std::string> seen;
    std::vector<const Locale*> chain;
    for (std::string at = code; !at.empty(); at = table.locales.at(at).copyFrom) {
        if (!seen.insert(at).second) fail(file, 0, "copy loop through " + code);
        chain.push_back(&table.locales.at(at));
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& [n, text] : (*it)->translations)
            result[n] = text;
    return result;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string localeFile(const Table& table, const std::string& code, const std::map<int, std::string>& translations) {
    std::string out = "{\n    \"domain\": \"messages\",\n    \"locale_data\": {\n        \"messages\": {";
    bool first = true;
    for (const auto& [n, id] : table.ids) {
        if (!id.everyFile && code != "en-US") continue;
        const auto text = translations.find(n);
        out += first ? "\n" : ",\n";
        first = false;
        out += "            " + jsonString(id.text) + ": [\n                " +
               jsonString(text == translations.end() ? std::string() : text->second) + "\n            ]";
    }
    return out + "\n        }\n    }\n}\n";
}

void writeFile(const std::string& path, const std::string& content) {
    if (!embed::writeWhole(path, content)) fail(path, 0, "cannot write");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: locale_embed <translations.txt> <json folder> <generated.cpp>\n";
        return 2;
    }
    const Table table = readTable(argv[1]);
    if (table.codes.empty() || table.ids.empty()) fail(argv[1], 0, "no locales or no ids");

    std::ostringstream cpp;
    cpp << "// Generated by locale_embed from the locale source table. Do not edit.\n"
           "#include \"application/localization/EmbeddedFileSystem.h\"\n\n"
           "namespace localization {\nnamespace {\n\n";
    std::ostringstream list;
    for (std::size_t i = 0; i < table.codes.size(); ++i) {
        const std::string& code = table.codes[i];
        const std::string content = localeFile(table, code, resolve(table, code, argv[1]));
        writeFile(std::string(argv[2]) + "/" + code + ".json", content);
        cpp << "// " << code << ".json\nconst unsigned char kFile" << i << "[] = {" << embed::byteElements(content)
            << "\n};\n\n";
        list << "        {\"" << code << ".json\", kFile" << i << ", sizeof kFile" << i << "},\n";
    }
    cpp << "}  // namespace\n\nvoid buildLocaleIndex(EmbeddedIndex& index) {\n"
           "    static const detail::GeneratedFile files[] = {\n"
        << list.str()
        << "    };\n    detail::indexFiles(index, files, sizeof files / sizeof files[0]);\n}\n\n"
           "}  // namespace localization\n";
    writeFile(argv[3], cpp.str());
    return 0;
}
