// The embedded credits against the build and the package database: the list names exactly the
// third-party libraries that the program links, loads or compiles in, each with its Debian
// package's version and copyright file.
#include "application/credits/Credits.h"
#include "application/utils/window/WindowGTK.h"
#include "command.h"
#include "linux/LibsecretLibrary.h"
#include "net/CurlApi.h"
#include "temp_dir.h"
#include "utils/support/Encoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// name in the credits -> the Debian package that ships what the build uses.
const std::vector<std::pair<std::string, std::string>> kCredited = {
    {"jsoncpp", "libjsoncpp25"},    {"LZMA SDK", "lzma-dev"},
    {"libsodium", "libsodium23"},   {"libcurl", "libcurl4"},
    {"libsecret", "libsecret-1-0"}, {"GTK", "libgtk-3-0"},
    {"GLib", "libglib2.0-0"},       {"date", "libhowardhinnant-date-dev"},
    {"utfcpp", "libutfcpp-dev"},
};
// The toolchain's own runtime, not a library of the program.
// The C and C++ runtimes, and the sanitizer runtimes of the test builds, are not credited.
const std::set<std::string> kToolchain = {"libc6", "libstdc++6", "libgcc-s1", "libtsan2", "libasan8", "libubsan1"};

std::string packageVersion(const std::string& package) {
    return testsupport::capture({"dpkg-query", "-W", "-f=${Version}", package}).out;
}

// The packages that own the files, by file ("" when none), from one dpkg-query -S; with a merged
// /usr a package may list a file under /lib or /usr/lib.
std::map<std::string, std::string> owners(const std::vector<std::string>& files) {
    std::vector<std::string> argv = {"dpkg-query", "-S"};
    std::map<std::string, std::string> alias;  // the name dpkg knows -> the file asked for
    for (const std::string& file : files) {
        const std::string other = file.rfind("/usr/", 0) == 0 ? file.substr(4) : "/usr" + file;
        for (const std::string& name : {file, other}) {
            argv.push_back(name);
            alias[name] = file;
        }
    }
    std::map<std::string, std::string> found;
    for (const std::string& file : files)
        found[file] = "";
    std::istringstream lines(testsupport::capture(argv).out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t split = line.find(": /");
        if (split == std::string::npos) continue;
        const auto asked = alias.find(line.substr(split + 2));
        if (asked != alias.end()) found[asked->second] = line.substr(0, line.find_first_of(":,"));
    }
    return found;
}

std::string owner(const std::string& file) {
    return owners({file})[file];
}

// Every shared object mapped into this process, by file path.
std::vector<std::string> loadedFiles() {
    std::vector<std::string> files;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/')
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &files);
    return files;
}

// The DT_NEEDED names of the test program itself: what its link really kept.
std::vector<std::string> neededByProgram() {
    std::vector<std::string> names;
    const char* strings = nullptr;
    std::vector<ElfW(Xword)> offsets;
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
        if (d->d_tag == DT_NEEDED) offsets.push_back(d->d_un.d_val);
    }
    for (const auto offset : offsets)
        names.emplace_back(strings + offset);
    return names;
}

std::string baseName(const std::string& file) {
    return file.substr(file.rfind('/') + 1);
}

}  // namespace

TEST(CreditsContent, EachLibraryWithItsPackagesVersionAndCopyright) {
    const Credits& credits = globalCredits();
    ASSERT_EQ(credits.libraries.size(), kCredited.size());
    for (std::size_t i = 0; i < kCredited.size(); ++i) {
        const auto& [name, package] = kCredited[i];
        const LicenseInfo& entry = credits.libraries[i];
        EXPECT_EQ(entry.name, name);
        EXPECT_EQ(entry.version, packageVersion(package)) << name;
        EXPECT_EQ(entry.license, testsupport::TempDir::read("/usr/share/doc/" + package + "/copyright")) << name;
        EXPECT_EQ(entry.url.rfind("https://", 0), 0u) << name;
    }
}

// Linked and run-time loaded libraries, reached through the bootstrapper's own modules.
TEST(CreditsContent, LinkedAndLoadedLibrariesAreCredited) {
    EXPECT_FALSE(buildCreditsJson().empty());         // jsoncpp
    EXPECT_EQ(util::toHex("\x01", 1), "01");          // libsodium
    { auto window = std::make_shared<WindowGTK>(); }  // GTK, GLib
    ASSERT_TRUE(orvane::net::loadCurlLibrary());      // libcurl, opened at run time
    io::LibsecretFunctions secret;
    ASSERT_TRUE(io::loadLibsecret(secret));  // libsecret, opened at run time

    std::set<std::string> credited;
    for (const auto& [name, package] : kCredited)
        credited.insert(package);

    std::map<std::string, std::string> packageOfName;  // loaded file name -> package
    std::set<std::string> loadedPackages;
    for (const auto& [file, package] : owners(loadedFiles())) {
        packageOfName[baseName(file)] = package;
        loadedPackages.insert(package);
    }
    for (const char* package :
         {"libjsoncpp25", "libsodium23", "libgtk-3-0", "libglib2.0-0", "libcurl4", "libsecret-1-0"})
        EXPECT_TRUE(loadedPackages.count(package)) << package << " is credited but not in the program";

    // Nothing the program links is left out.
    for (const std::string& needed : neededByProgram()) {
        ASSERT_TRUE(packageOfName.count(needed)) << needed;
        const std::string& package = packageOfName[needed];
        EXPECT_TRUE(credited.count(package) || kToolchain.count(package))
            << needed << " (" << package << ") is linked but not credited";
    }
}

TEST(CreditsContent, CompiledInSourcesComeFromTheCreditedPackages) {
    EXPECT_EQ(owner(CREDITS_LZMA_SOURCE), "lzma-dev");
    EXPECT_EQ(owner(CREDITS_DATE_HEADER), "libhowardhinnant-date-dev");
    EXPECT_EQ(owner(CREDITS_UTF8_HEADER), "libutfcpp-dev");
}
