// Whole update runs against a local HTTPS update storage: releases made by sha1sum and
// xz --format=lzma, installed into temporary component folders and compared as exact trees.
#include "LoopbackQueue.h"
#include "ReleaseFixture.h"
#include "application/tasks/Updating.h"
#include "log_capture.h"
#include "net/CurlNetQueue.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::LogCapture;
using testsupport::TempDir;
using updatetest::Release;
using updatetest::Store;

const harness::NamespaceHosts hosts{updatetest::kHost};

class UpdateRun : public harness::LoopbackQueueTest {
protected:
    UpdateRun() : LoopbackQueueTest("UpdateRunTest/1.0") {}

    void SetUp() override {
        LoopbackQueueTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        updatetest::defineReleases(store, one, two);
    }

    // A server for the releases (every path answering its file unless overridden).
    void start(const std::map<std::string, std::string>& overrides = {}) {
        store.packages.clear();
        for (const Release* release : {&one, &two})
            release->reserve(store);
        server = serve(store.script(overrides));
        ASSERT_TRUE(server && server->running());
        for (const Release* release : {&one, &two})
            release->publish(store, *server);
    }

    UpdateResult apply(const Release& release, const updating::UpdateCallbacks& callbacks = {}) {
        return applyUpdate(queue, release.entries(store, *server, target), target, staging, callbacks);
    }

    // The path the run fetches a file's content from: its smaller source.
    std::string fetchedPath(const std::string& bytes) {
        const Store::Content& content = store.add(bytes);
        return content.lzmaSize < content.size ? "/c/" + content.sha1 + ".lzma" : "/c/" + content.sha1;
    }

    int contentRequests() const {
        int count = 0;
        for (const std::string& request : server->requests())
            if (request.rfind("GET /c/", 0) == 0) ++count;
        return count;
    }

    void installOne() {
        ASSERT_EQ(apply(one), UpdateResult::Success);
        ASSERT_EQ(updatetest::difference(one.expectedTree(), updatetest::snapshot(target)), "");
    }

    TempDir work;
    std::string target = work / "launcher";
    std::string staging = work / "staging";
    Store store;
    Release one{"1"};
    Release two{"2"};
    std::unique_ptr<harness::TestServer> server;
};

TEST_F(UpdateRun, InstallsAndUpdatesToTheExactTreeOfTheRelease) {
    start();
    installOne();
    struct stat st {};
    ASSERT_EQ(::lstat((target + "/res/empty.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(apply(two), UpdateResult::Success);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OK\n");
    EXPECT_EQ(updatetest::difference(two.expectedTree(), updatetest::snapshot(target)), "");
    EXPECT_EQ(TempDir::read(target + "/.version"), "2.0.0");
    EXPECT_EQ(TempDir::read(target + "/bootstrap.version"), "2.0.0");
    EXPECT_FALSE(std::filesystem::exists(staging)) << "the staging folder stays after a successful run";

    // Nothing left to do: a success that installed nothing, fetching no content.
    const int fetched = contentRequests();
    EXPECT_EQ(apply(two), UpdateResult::NotNeeded);
    EXPECT_EQ(contentRequests(), fetched);
    EXPECT_EQ(updatetest::difference(two.expectedTree(), updatetest::snapshot(target)), "");
}

// A corrupt body counts as a failed attempt; four of them fail the run before anything changed.
TEST_F(UpdateRun, CorruptBodiesAreRetriedThenFailTheRun) {
    const struct {
        int corrupt;
        UpdateResult result;
        int requests;
    } cases[] = {{2, UpdateResult::Success, 3}, {4, UpdateResult::DownloadFailed, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corrupt);
        TempDir fresh;
        target = fresh / "launcher";
        staging = fresh / "staging";
        const Store::Content& tool = store.add(Store::text(500, 15));
        const bool packed = tool.lzmaSize < tool.size;
        const std::string path = "/c/" + tool.sha1 + (packed ? ".lzma" : "");
        std::string answers = "[";
        for (int i = 0; i < c.corrupt; ++i)
            answers += R"({"body": "not the content of the tool"}, )";
        answers += R"({"file": ")" + (packed ? tool.lzmaFile : tool.file) + "\"}]";
        start({{path, answers}});
        installOne();
        EXPECT_EQ(apply(two), c.result);
        EXPECT_EQ(updatetest::requestsFor(*server, path), c.requests);
        const Release& expected = c.result == UpdateResult::Success ? two : one;
        EXPECT_EQ(updatetest::difference(expected.expectedTree(), updatetest::snapshot(target)), "");
    }
}

// Wherever the user stops the run before the file operations, the folder stays as it was.
TEST_F(UpdateRun, AbortAtEachPointKeepsTheInstalledRelease) {
    const struct {
        const char* status;  // the status text after which the user asks to stop; "" at once
        UpdateResult result;
    } cases[] = {
        {"", UpdateResult::Aborted},
        {"Downloading manifest...", UpdateResult::ManifestFailed},
        {"Inspecting current version and preparing for update...", UpdateResult::PreparationFailed},
        {"Downloading update files...", UpdateResult::Aborted},
    };
    start();
    installOne();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        bool stop = std::string(c.status).empty();
        updating::UpdateCallbacks callbacks;
        callbacks.status = [&](const std::string& text) { stop = stop || text == c.status; };
        callbacks.shouldAbort = [&] { return stop; };
        const int before = server->stat("requests");
        EXPECT_EQ(apply(two, callbacks), c.result);
        EXPECT_EQ(updatetest::difference(one.expectedTree(), updatetest::snapshot(target)), "");
        if (std::string(c.status).empty()) {
            EXPECT_EQ(server->stat("requests"), before) << "a request was made";
        }
    }
}

// Contents a failed run staged are not fetched again by the next one.
TEST_F(UpdateRun, StagedContentsServeTheNextRun) {
    const std::string tool = fetchedPath(Store::text(500, 15));
    start({{tool, R"({"status": 500, "body": "try later"})"}});
    installOne();
    EXPECT_EQ(apply(two), UpdateResult::DownloadFailed);
    EXPECT_EQ(updatetest::difference(one.expectedTree(), updatetest::snapshot(target)), "");
    const int stagedBefore = static_cast<int>(std::distance(std::filesystem::directory_iterator(staging), {}));
    EXPECT_GE(stagedBefore, 3);

    start();
    EXPECT_EQ(apply(two), UpdateResult::Success);
    EXPECT_EQ(contentRequests(), 1) << "only the content that failed before is fetched";
    EXPECT_EQ(updatetest::requestsFor(*server, tool), 1);
    EXPECT_EQ(updatetest::difference(two.expectedTree(), updatetest::snapshot(target)), "");
}

// One release package that cannot be fetched fails the run before anything changed.
TEST_F(UpdateRun, AMissingPackageFailsTheRunWithoutChanges) {
    start({{"/p/2-core.json", R"({"status": 404, "body": "gone"})"}});
    installOne();
    const int fetched = contentRequests();
    LogCapture log;
    EXPECT_EQ(apply(two), UpdateResult::ManifestFailed);
    EXPECT_TRUE(log.contains("Could not get manifest from backend."));
    EXPECT_EQ(updatetest::difference(one.expectedTree(), updatetest::snapshot(target)), "");
    EXPECT_EQ(contentRequests(), fetched);
}

// A package naming a path outside the component folder is refused whole.
TEST_F(UpdateRun, APackageWithAnEscapingNameTouchesNothingOutside) {
    const Store::Content& content = store.add("planted\n");
    const std::string file = R"({"type": "File", "executable": true, "downloads": {"raw": {"sha1": ")" + content.sha1 +
                             R"(", "size": 8, "url": "https://)" + updatetest::kHost + R"(/c/x"}}})";
    const std::string names[] = {"../outside.txt", "data/../../outside.txt", work / "outside.txt"};
    const Release original = two;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        two = original;
        two.rawEntry("core", name, file);
        start();
        if (!std::filesystem::exists(target + "/.version")) installOne();
        const int fetched = contentRequests();
        EXPECT_EQ(apply(two), UpdateResult::ManifestFailed);
        EXPECT_FALSE(std::filesystem::exists(work / "outside.txt"));
        EXPECT_EQ(updatetest::difference(one.expectedTree(), updatetest::snapshot(target)), "");
        EXPECT_EQ(contentRequests(), fetched);
    }
}

// A staging folder that others could fill refuses the run before any download; a link planted
// in this user's own folder is removed and the folder made anew, never followed.
TEST_F(UpdateRun, AnUnsafeStagingFolderRefusesTheRun) {
    start();
    installOne();
    std::filesystem::create_directories(staging);
    ::chmod(staging.c_str(), 0777);
    work.write("staging/planted", "x");
    const int fetched = contentRequests();
    {
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_EQ(apply(two), UpdateResult::PreparationFailed);
        EXPECT_TRUE(log.contains("Staging folder ", LogCapture::Kind::Breadcrumb));
    }
    EXPECT_EQ(contentRequests(), fetched);
    EXPECT_EQ(updatetest::difference(one.expectedTree(), updatetest::snapshot(target)), "");

    std::filesystem::remove_all(staging);
    const std::string elsewhere = work / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, staging);
    EXPECT_EQ(apply(two), UpdateResult::Success);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(updatetest::difference(two.expectedTree(), updatetest::snapshot(target)), "");
}

// A download longer than its package says is cut off and refused.
TEST_F(UpdateRun, ABodyLongerThanItsSizeFailsTheRun) {
    const std::string tool = fetchedPath(Store::text(500, 15));
    start({{tool, R"({"size": 200000000})"}});
    installOne();
    EXPECT_EQ(apply(two), UpdateResult::DownloadFailed);
    EXPECT_EQ(updatetest::requestsFor(*server, tool), 4);
    EXPECT_EQ(updatetest::difference(one.expectedTree(), updatetest::snapshot(target)), "");
    EXPECT_FALSE(std::filesystem::exists(staging + "/" + store.add(Store::text(500, 15)).sha1));
}

// A small .lzma whose header asks for a 4 GiB dictionary installs when its output fits the
// listed size, and is refused (the previous file kept) when the output is longer.
TEST_F(UpdateRun, ADictionaryLargerThanTheFileIsBoundedByItsSize) {
    const std::string big = Store::text(20000, 21);
    const Store::Content& content = store.add(big);
    std::string packed = TempDir::read(content.lzmaFile);
    packed.replace(1, 4, "\xFF\xFF\xFF\xFF");
    store.replacePacked(content.sha1, packed);
    ASSERT_LT(store.contents.at(content.sha1).lzmaSize, content.size);
    two.file("core", "big.txt", big, false, store);
    start();
    installOne();
    EXPECT_EQ(apply(two), UpdateResult::Success);
    EXPECT_TRUE(TempDir::read(target + "/big.txt") == big);

    // The same stream listed as one byte shorter than it decodes to.
    Release three("3");
    three.file("bootstrap", "tundrel-launcher", Store::text(3000, 11), true, store);
    store.packages.push_back("3-bootstrap");
    store.packages.push_back("3-core");
    server = serve(store.script());
    const Store::Content& packedBig = store.contents.at(content.sha1);
    three.rawEntry("core", "big2.txt",
                   R"({"type": "File", "downloads": {"raw": {"sha1": ")" + content.sha1 + R"(", "size": )" +
                       std::to_string(content.size - 1) + R"(, "url": "https://u.invalid/r"}, )" +
                       R"("lzma": {"sha1": ")" + packedBig.lzmaSha1 + R"(", "size": )" +
                       std::to_string(packedBig.lzmaSize) + R"(, "url": ")" +
                       server->url("/c/" + content.sha1 + ".lzma", updatetest::kHost) + "\"}}}");
    three.publish(store, *server);
    const auto installed = updatetest::snapshot(target);
    LogCapture log;
    // Decompressed and checked while staging: the run ends before anything changes.
    EXPECT_EQ(applyUpdate(queue, three.entries(store, *server, target), target, staging, {}),
              UpdateResult::DownloadFailed);
    EXPECT_TRUE(log.contains("Decompressed data longer than expected"));
    EXPECT_EQ(updatetest::difference(installed, updatetest::snapshot(target)), "");
}

}  // namespace
