// The download half of an update run against a local HTTPS server: progress, staged files,
// bounds, abort and cancellation by a queue shut down from another thread.
#include "LoopbackQueue.h"
#include "ReleaseFixture.h"
#include "application/tasks/UpdateDownloads.h"
#include "net/CurlNetQueue.h"
#include "net/NetRequest.h"
#include "log_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using testsupport::TempDir;
using updatetest::Store;

// Built during static initialisation, so it is in place before gtest constructs the first fixture.
// It takes the same host name that the download addresses below are made with.
const harness::NamespaceHosts hosts{updatetest::kHost};

// The order of use matters. A test first adds its contents to the store, then starts the server
// from store.script(), and only then builds downloads, because fileDownload takes its address from
// the running server and server is null until a test assigns it.
class UpdateDownloads : public harness::LoopbackQueueTest {
protected:
    UpdateDownloads() : LoopbackQueueTest("UpdateDownloadsTest/1.0") {}

    // The download of `bytes` (packed or raw) into the staging folder.
    updating::FileDownload fileDownload(const std::string& bytes, bool lzma) {
        // Adding the same bytes again works as a lookup: tests add their contents before serving
        // and rely on getting the same hashes and sizes back here.
        const Store::Content& content = store.add(bytes);
        updating::DownloadSource source;
        source.compression = lzma ? updating::CompressionType::Lzma : updating::CompressionType::Raw;
        // Hash and size of the source describe the bytes on the wire, so for LZMA they are those
        // of the packed body. The unpacked content is described by the first argument of
        // FileDownload and by contentSize.
        source.sha1 = lzma ? content.lzmaSha1 : content.sha1;
        source.size = lzma ? content.lzmaSize : content.size;
        source.url = server->url("/c/" + content.sha1 + (lzma ? ".lzma" : ""), updatetest::kHost);
        // The staging file is named after the unpacked content in both forms, so a raw and a
        // packed download of the same bytes share one staging path.
        updating::FileDownload download(content.sha1, source, orvane::filesystem::path(staging.path()) / content.sha1);
        download.contentSize = content.size;
        return download;
    }
    updating::FileDownload raw(const std::string& bytes) { return fileDownload(bytes, false); }

    // Builds, enqueues and waits for the downloads of `solution`, unpacking LZMA bodies.
    UpdateResult download(const updating::UpdateSolution& solution, std::vector<OperationData>& operations,
                          AbsoluteProgressInfo& progress, const std::function<bool()>& shouldAbort = {}) {
        // This is EXPECT because ASSERT cannot be used in a function that returns a value. After a
        // failed build the helper still goes on with whatever operations were filled in.
        EXPECT_TRUE(buildDownloadOperations(solution, operations, progress));
        for (auto& operation : operations)
            queue->enqueue(operation.request);
        return stageDownloads(operations, shouldAbort);
    }

    // Members are destroyed in reverse order, so the server goes before the staging folder and the
    // store whose script it was started with.
    Store store;
    TempDir staging;
    std::unique_ptr<harness::TestServer> server;
};

// 100, 200 and 700 bytes: the stage moves from 5 to 85 percent by the bytes received.
TEST_F(UpdateDownloads, ProgressFollowsTheBytesOfEveryDownload) {
    // The contents differ, so each has its own hash and with it its own address and staging file.
    const std::string a = Store::noise(100, 1), b = Store::noise(200, 2), c = Store::noise(700, 3);
    for (const auto& bytes : {a, b, c})
        store.add(bytes);
    server = serve(store.script());
    updating::UpdateSolution solution;
    solution.downloads = {raw(a), raw(b), raw(c)};

    // The lock lets report run on a thread other than the one that reads percents below.
    std::mutex mutex;
    std::vector<double> percents;
    AbsoluteProgressInfo progress;
    // A report is offset + scale * current / total. With only the first 100 of 1000 bytes received
    // that is 5 + 80 * 0.1 = 13, and with all of them 85.
    progress.offset = 5;
    progress.scale = 80;
    progress.report = [&](double percent) {
        std::lock_guard<std::mutex> lock(mutex);
        percents.push_back(percent);
    };
    std::vector<OperationData> operations;
    EXPECT_EQ(download(solution, operations, progress), UpdateResult::Success);
    ASSERT_EQ(operations.size(), 3u);
    EXPECT_EQ(progress.total, 1000);
    EXPECT_EQ(progress.current, 1000);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(percents.empty());
    EXPECT_DOUBLE_EQ(percents.back(), 85.0);
    // Only the range and the last value are fixed. The number of reports and the steps between
    // them depend on how the bytes arrive.
    for (double percent : percents) {
        EXPECT_GE(percent, 5.0);
        EXPECT_LE(percent, 85.0);
    }
    // The bytes are compared inside EXPECT_TRUE, so a mismatch does not print binary noise.
    for (const auto& bytes : {a, b, c})
        EXPECT_TRUE(TempDir::read(staging / store.add(bytes).sha1) == bytes);
}

// A staged file is reused only when it is a regular file with the hash the download brings.
TEST_F(UpdateDownloads, OnlyCurrentStagedFilesAreSkipped) {
    const std::string content = Store::text(300, 7);
    store.add(content);
    server = serve(store.script());
    const Store::Content& stored = store.add(content);
    // Each case prepares the staging path in its own way, and fetched says whether a request must
    // follow. Both forms of download are judged by the hash of the unpacked content, which is why
    // a staged packed body is fetched again.
    const struct {
        const char* name;
        bool lzma;
        std::function<void(const std::string&)> stage;
        bool fetched;
    } cases[] = {
        {"missing", false, [](const std::string&) {}, true},
        {"right content", false, [&](const std::string&) { staging.write(stored.sha1, content); }, false},
        {"wrong content", false, [&](const std::string&) { staging.write(stored.sha1, "stale"); }, true},
        // The staging file holds the content as it will stand in the folder, never a packed body.
        {"packed, the packed bytes", true,
         [&](const std::string&) { staging.write(stored.sha1, TempDir::read(stored.lzmaFile)); }, true},
        {"packed, the unpacked content", true, [&](const std::string&) { staging.write(stored.sha1, content); }, false},
        {"a link to the right content", false,
         [&](const std::string& p) { std::filesystem::create_symlink(stored.file, p); }, true},
    };
    int requests = 0;
    for (const auto& c : cases) {
        // Clears what the previous case left. It does nothing when the file is missing, and on a
        // link it removes the link and not its target.
        std::filesystem::remove(staging / stored.sha1);
        c.stage(staging / stored.sha1);
        updating::UpdateSolution solution;
        solution.downloads = {fileDownload(content, c.lzma)};
        std::vector<OperationData> operations;
        AbsoluteProgressInfo progress;
        EXPECT_EQ(download(solution, operations, progress), UpdateResult::Success) << c.name;
        // A reused file yields no operation at all, so the staging must also succeed with an empty
        // list.
        EXPECT_EQ(operations.size(), c.fetched ? 1u : 0u) << c.name;
        // The running count goes up only for fetched cases. Four of the six cases fetch, so the
        // server must have seen exactly 4 requests after the loop.
        if (c.fetched) server->waitForRequests(++requests);
        // In the link case the download has to replace the link with a regular file, not write
        // through it.
        EXPECT_FALSE(std::filesystem::is_symlink(staging / stored.sha1)) << c.name;
        EXPECT_TRUE(TempDir::read(staging / stored.sha1) == content) << c.name;
        EXPECT_FALSE(std::filesystem::exists(staging / (stored.sha1 + ".lzma"))) << c.name;
    }
    EXPECT_EQ(server->stat("requests"), requests);
}

// An LZMA body whose own SHA-1 is right but which does not decompress to exactly the listed
// content fails the staging, leaving neither the content nor the body in the staging folder.
TEST_F(UpdateDownloads, APackedBodyThatIsNotTheListedContentFailsTheStaging) {
    const std::string content = Store::text(400, 31);
    // Equal lengths keep the size check from catching the second case, so only the hash can tell
    // the two contents apart.
    const std::string sameLength = Store::text(400, 32);
    ASSERT_EQ(content.size(), sameLength.size());
    store.add(content);
    store.add(sameLength);
    server = serve(store.script());
    const Store::Content other = store.add(sameLength);
    // Each change is made after the download is built and leaves the address of the packed body
    // alone. The first case lists 399 bytes for a body that expands to 400.
    const struct {
        const char* name;
        std::function<void(updating::FileDownload&)> change;
        const char* why;
    } cases[] = {
        {"expands past the listed size", [](updating::FileDownload& d) { d.contentSize -= 1; }, "longer than expected"},
        {"decodes to other content",
         [&](updating::FileDownload& d) {
             d.sha1 = other.sha1;
             // The path moves along with the hash, since staging files are named after their
             // content.
             d.stagingPath = orvane::filesystem::path(staging.path()) / other.sha1;
         },
         "Bad message"},
        {"a wrong listed SHA-1",
         [&](updating::FileDownload& d) {
             // Forty characters is the length of a SHA-1 in hex, so the value is well formed and
             // fails only by not matching.
             d.sha1 = std::string(40, 'a');
             d.stagingPath = orvane::filesystem::path(staging.path()) / d.sha1;
         },
         "Bad message"},
    };
    for (const auto& c : cases) {
        updating::FileDownload download = fileDownload(content, true);
        c.change(download);
        updating::UpdateSolution solution;
        solution.downloads = {download};
        std::vector<OperationData> operations;
        AbsoluteProgressInfo progress;
        // A fresh capture for each case, so a message from an earlier one cannot satisfy the
        // checks.
        testsupport::LogCapture log(testsupport::LogCapture::CrashReports::On);
        EXPECT_EQ(download.compression, updating::CompressionType::Lzma);
        // The local variable hides the fixture's method of the same name, hence this->.
        EXPECT_EQ(this->download(solution, operations, progress), UpdateResult::DownloadFailed) << c.name;
        EXPECT_TRUE(log.contains("does not decompress to the listed content", testsupport::LogCapture::Kind::Breadcrumb))
            << c.name;
        EXPECT_TRUE(log.contains(c.why)) << c.name;
        // An empty folder rules out the content, the packed body and any temporary at once, and
        // gives the next case a clean start.
        EXPECT_TRUE(std::filesystem::is_empty(staging.path())) << c.name;
    }
}

// The room the staged files need is checked before anything is fetched.
TEST_F(UpdateDownloads, TheRoomToStageIsCheckedBeforeTheDownloads) {
    std::vector<OperationData> operations(2);
    operations[0].download.size = 100;
    operations[1].download.compression = updating::CompressionType::Lzma;
    operations[1].download.size = 30;
    operations[1].download.contentSize = 70;
    // A packed download needs room for its body and its content side by side: 100 + 30 + 70 = 200.
    // The raw one counts its size once.
    EXPECT_EQ(bytesToStage(operations), 200u);
    EXPECT_TRUE(hasRoomToStage(operations, staging.path()));

    // 2^62 bytes is more than a disk has free, yet adding the other 130 stays well below the limit
    // of 64 bits.
    operations[1].download.contentSize = std::uint64_t{1} << 62;
    testsupport::LogCapture log(testsupport::LogCapture::CrashReports::On);
    EXPECT_FALSE(hasRoomToStage(operations, staging.path()));
    EXPECT_TRUE(log.contains("Not enough free space to stage the update in ", testsupport::LogCapture::Kind::Breadcrumb));
}

// An endless body is cut off at its size, each of the four attempts, and stages nothing.
TEST_F(UpdateDownloads, ABodyLongerThanItsSizeIsCutOff) {
    const std::string content = Store::noise(1000, 9);
    const Store::Content& stored = store.add(content);
    // The override makes the server send 200,000,000 bytes for a file listed with 1000.
    server = serve(store.script({{"/c/" + stored.sha1, R"({"size": 200000000})"}}));
    updating::UpdateSolution solution;
    solution.downloads = {raw(content)};
    std::vector<OperationData> operations;
    AbsoluteProgressInfo progress;
    EXPECT_EQ(download(solution, operations, progress), UpdateResult::DownloadFailed);
    EXPECT_EQ(server->stat("requests"), 4);
    // The bound is loose because data arrives in chunks and may overshoot the 1000 bytes a little.
    // One MiB is still far below what the server offers.
    EXPECT_LT(operations[0].downloaded, 1 << 20) << "the transfer ran on past its size";
    EXPECT_FALSE(std::filesystem::exists(staging / stored.sha1));
    EXPECT_TRUE(std::filesystem::is_empty(staging.path())) << "a temporary was left behind";
}

// The user stops after the first of three: the other two are cancelled and awaited.
TEST_F(UpdateDownloads, AbortAfterTheFirstCancelsAndAwaitsTheRest) {
    const std::string a = Store::noise(100, 1), b = Store::noise(200, 2), c = Store::noise(300, 3);
    for (const auto& bytes : {a, b, c})
        store.add(bytes);
    // Stalled responses never finish by themselves, so the last two requests can only complete by
    // being cancelled.
    server = serve(store.script(
        {{"/c/" + store.add(b).sha1, R"({"stall": true})"}, {"/c/" + store.add(c).sha1, R"({"stall": true})"}}));
    updating::UpdateSolution solution;
    solution.downloads = {raw(a), raw(b), raw(c)};
    std::vector<OperationData> operations;
    AbsoluteProgressInfo progress;
    int asked = 0;
    // The first question is answered with no and the second with yes, which lets one download
    // through before the stop.
    EXPECT_EQ(download(solution, operations, progress, [&] { return ++asked >= 2; }), UpdateResult::Aborted);
    ASSERT_EQ(operations.size(), 3u);
    EXPECT_EQ(operations[0].request->response.status, orvane::net::NetRequest::Success);
    for (std::size_t i = 1; i < 3; ++i) {
        // A wait of zero only polls. The future must already be ready, which shows that
        // stageDownloads waited for the cancelled requests before it returned.
        EXPECT_EQ(operations[i].completion.wait_for(std::chrono::seconds(0)), std::future_status::ready) << i;
        EXPECT_EQ(operations[i].request->abortRequested.load(), 1) << i;
        EXPECT_NE(operations[i].request->response.status, orvane::net::NetRequest::Success) << i;
    }
}

// A queue shut down from another thread completes every request, which ends the wait.
TEST_F(UpdateDownloads, AQueueShutDownWhileWaitingEndsTheWait) {
    const std::string a = Store::noise(100, 1), b = Store::noise(200, 2);
    for (const auto& bytes : {a, b})
        store.add(bytes);
    server = serve(store.script(
        {{"/c/" + store.add(a).sha1, R"({"stall": true})"}, {"/c/" + store.add(b).sha1, R"({"stall": true})"}}));
    updating::UpdateSolution solution;
    solution.downloads = {raw(a), raw(b)};
    std::vector<OperationData> operations;
    AbsoluteProgressInfo progress;
    // Waiting until both requests have reached the server makes the shutdown hit transfers in
    // progress, not requests that are still to be enqueued.
    std::thread canceller([&] {
        EXPECT_TRUE(server->waitForRequests(2));
        queue->shutdown();
    });
    // No shouldAbort is given here, so requests aborted by the queue count as a failed download
    // and not as a user's abort.
    EXPECT_EQ(download(solution, operations, progress), UpdateResult::DownloadFailed);
    // The join must be reached on every path, because destroying a joinable thread ends the
    // process. No ASSERT stands between the start of the thread and this line for that reason.
    canceller.join();
    for (const auto& operation : operations) {
        EXPECT_EQ(operation.completion.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(operation.request->response.status, orvane::net::NetRequest::Aborted);
    }
}

// Every entry's package must arrive: one missing makes the merged contents invalid.
TEST_F(UpdateDownloads, OneFailingPackageInvalidatesTheWantedContents) {
    updatetest::Release release("1");
    release.file("bootstrap", "tundrel-launcher", Store::text(10, 1), true, store);
    release.file("core", "lib.so", Store::text(10, 2), false, store);
    // Reserving comes before the script is made, while publishing below needs the running server.
    release.reserve(store);
    // The corrupt body is still well-formed JSON, so a parse error cannot be what makes the
    // contents invalid.
    const struct {
        const char* name;
        std::map<std::string, std::string> overrides;
        bool valid;
    } cases[] = {
        {"both arrive", {}, true},
        {"core missing", {{"/p/1-core.json", R"({"status": 404})"}}, false},
        {"bootstrap corrupt", {{"/p/1-bootstrap.json", R"({"body": "{\"files\": {}}"})"}}, false},
    };
    for (const auto& c : cases) {
        // Each case gets its own server, so the release is published again and the entries are
        // built from the new one.
        server = serve(store.script(c.overrides));
        release.publish(store, *server);
        AbsoluteProgressInfo progress;
        const auto contents = getAllManifests(queue, progress, release.entries(store, *server, staging.path()), {});
        EXPECT_EQ(contents.valid, c.valid) << c.name;
    }
}

// Addresses from the releases manifest and the release packages must be accepted https ones.
TEST_F(UpdateDownloads, AddressesThatAreNotAcceptedHttpsAreNeverAskedFor) {
    const std::string content = Store::text(50, 4);
    const Store::Content& stored = store.add(content);
    server = serve(store.script());
    const std::string good = raw(content).url;
    ASSERT_EQ(good.rfind("https://", 0), 0u) << good;
    // In order: a plain http scheme, a line break that would begin another header, a space, and
    // user information with a second @.
    const std::string refused[] = {
        "http://" + good.substr(8),
        good + "\r\nX-Injected: 1",
        good + " x",
        "https://a@b@" + good.substr(8),
    };
    for (const std::string& url : refused) {
        updating::FileDownload file = raw(content);
        file.url = url;
        updating::UpdateSolution solution;
        solution.downloads = {file};
        std::vector<OperationData> operations;
        AbsoluteProgressInfo progress;
        EXPECT_FALSE(buildDownloadOperations(solution, operations, progress)) << url;
        EXPECT_TRUE(operations.empty()) << url;

        // The same address now takes the manifest's route. The entry is marked valid and carries
        // the hash of stored content, so the address is the only ground for refusal.
        UpdateEntry entry;
        entry.valid = true;
        entry.manifestUrl = url;
        entry.manifestSha1 = stored.sha1;
        EXPECT_FALSE(downloadToBuffer(queue, entry, {}).has_value()) << url;
    }
    // Counted over all addresses and both routes, so a single request from any of them fails the
    // test.
    EXPECT_EQ(server->stat("requests"), 0);
}

}  // namespace
