// An update run killed (SIGKILL) before each of its changes to the file system: the recovery of
// the next start leaves exactly the old or the new release, and the next run ends in the new one. The run under test is a child
// process (update_run_child) that kills itself before its N-th change to the file system.
#include "LoopbackQueue.h"
#include "ReleaseFixture.h"
#include "application/tasks/UpdateApply.h"
#include "application/tasks/Updating.h"
#include "command.h"
#include "net/CurlNetQueue.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>

namespace {

using testsupport::TempDir;
using updatetest::Release;
using updatetest::Store;

const harness::NamespaceHosts hosts{updatetest::kHost};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kStride = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr long kStride = 4;
#else
constexpr long kStride = 1;
#endif
#else
constexpr long kStride = 1;
#endif

class UpdateRestart : public harness::LoopbackQueueTest {
protected:
    UpdateRestart() : LoopbackQueueTest("UpdateRestartTest/1.0") {}

    void SetUp() override {
        LoopbackQueueTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        updatetest::defineReleases(store, one, two);
        one.reserve(store);
        two.reserve(store);
        server = serve(store.script());
        ASSERT_TRUE(server && server->running());
        one.publish(store, *server);
        two.publish(store, *server);
    }

    // Runs the update to release two in a child killed before its `killAt`-th change (0: never).
    testsupport::CommandResult runChild(const std::string& target, const std::string& staging, long killAt) {
        const std::string entries = work.write("entries-" + std::to_string(killAt), [&] {
            std::string text;
            for (const UpdateEntry& entry : two.entries(store, *server, target))
                text += entry.componentName + "\t" + entry.version + "\t" + entry.manifestUrl + "\t" +
                        entry.manifestSha1 + "\t" + entry.versionFile->string() + "\n";
            return text;
        }());
        return testsupport::capture({UPDATE_RUN_CHILD, "apply", target, staging, entries, std::to_string(killAt)});
    }

    TempDir work;
    Store store;
    Release one{"1"};
    Release two{"2"};
    std::unique_ptr<harness::TestServer> server;
};

TEST_F(UpdateRestart, AKilledRunIsCompletedByTheNextOne) {
    // How many changes a whole run makes.
    long total = 0;
    TempDir installed;
    ASSERT_EQ(applyUpdate(queue, one.entries(store, *server, installed / "launcher"), installed / "launcher",
                          installed / "staging", {}),
              UpdateResult::Success);
    {
        TempDir folder;
        ASSERT_EQ(applyUpdate(queue, one.entries(store, *server, folder / "launcher"), folder / "launcher",
                              folder / "staging", {}),
                  UpdateResult::Success);
        const auto whole = runChild(folder / "launcher", folder / "staging", 0);
        ASSERT_EQ(whole.status, static_cast<int>(UpdateResult::Success)) << whole.out << whole.err;
        const std::size_t at = whole.out.find("changes ");
        ASSERT_NE(at, std::string::npos) << whole.out;
        total = std::stol(whole.out.substr(at + 8));
        ASSERT_EQ(updatetest::difference(two.expectedTree(), updatetest::snapshot(folder / "launcher")), "");
    }
    ASSERT_GT(total, 8);

    // Every change the run makes, the last included: the download, the staging and the apply
    // (every fourth under a sanitizer, whose runs are many times slower).
    const auto next = [total](long point) { return point < total ? std::min(point + kStride, total) : total + 1; };
    for (long point = 1; point <= total; point = next(point)) {
        SCOPED_TRACE("killed before change " + std::to_string(point) + " of " + std::to_string(total));
        TempDir folder;
        const std::string target = folder / "launcher";
        const std::string staging = folder / "staging";
        std::filesystem::copy(installed / "launcher", target,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);

        const auto killed = runChild(target, staging, point);
        EXPECT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
        // What the next start does before it starts anything, with or without the service: the
        // folder is then exactly one release, version files included.
        EXPECT_TRUE(recoverInterruptedUpdate(target, staging));
        const auto recovered = updatetest::snapshot(target);
        const bool isOne = updatetest::difference(one.expectedTree(), recovered).empty();
        const bool isTwo = updatetest::difference(two.expectedTree(), recovered).empty();
        EXPECT_TRUE(isOne || isTwo) << updatetest::difference(one.expectedTree(), recovered) << "--\n"
                                    << updatetest::difference(two.expectedTree(), recovered);
        EXPECT_TRUE(recoverInterruptedUpdate(target, staging));
        EXPECT_EQ(updatetest::snapshot(target), recovered) << "a second recovery changes nothing";

        const UpdateResult again = applyUpdate(queue, two.entries(store, *server, target), target, staging, {});
        EXPECT_TRUE(isUpdateSuccess(again)) << static_cast<int>(again);
        EXPECT_EQ(updatetest::difference(two.expectedTree(), updatetest::snapshot(target)), "");
        EXPECT_FALSE(std::filesystem::exists(staging));
    }
}

// A stream of a few hundred KiB whose header asks for a 4 GiB dictionary decompresses within a
// small address space: the dictionary follows the listed size, not the header.
TEST(UpdateMemory, ALargeDictionaryHeaderCostsOnlyTheFileSize) {
    TempDir dir;
    const std::string plain = Store::text(20000, 3);
    const std::string plainFile = dir.write("plain", plain);
    testsupport::RunOptions options;
    options.inputFile = plainFile;
    options.outputFile = dir / "packed";
    ASSERT_EQ(testsupport::run({"xz", "--format=lzma", "-c"}, options), 0);
    std::string packed = TempDir::read(dir / "packed");
    packed.replace(1, 4, "\xFF\xFF\xFF\xFF");
    const std::string sha1 = updatetest::sha1sum(plainFile);
    const std::string staged = dir.write(sha1, packed);
    std::filesystem::create_directories(dir / "target");

    const struct {
        std::uint64_t size;
        int status;
    } cases[] = {{plain.size(), 0}, {plain.size() - 1, 1}};
    for (const auto& c : cases) {
        const auto run = testsupport::capture(
            {UPDATE_RUN_CHILD, "decompress", staged, dir / "target/file", std::to_string(c.size), sha1, "64"});
        EXPECT_EQ(run.status, c.status) << c.size << ": " << run.err;
    }
    EXPECT_TRUE(TempDir::read(dir / "target/file") == plain);
}

}  // namespace
