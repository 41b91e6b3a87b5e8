// The chain stages fed chunk by chunk, over real files in a temporary folder and fixtures made
// by xz and sha1sum.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ChainTestSupport.h"
#include "filesystem/posix_filesystem.h"
#include "net/ChainedNetHandler.h"
#include "unprivileged.h"

namespace {

using chaintest::LogCapture;
using chaintest::transfer;
using orvane::net::ChainedNetHandler;
using orvane::net::ChainLink;
using orvane::net::NetHandler;
using orvane::net::NetRequest;
using testsupport::TempDir;

// lstat looks at the name itself, so a dangling symbolic link still counts as existing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
    // Because lstat does not follow links, a symbolic link to a regular file answers false here.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Names in a folder other than those given.
std::vector<std::string> strays(const TempDir& dir, std::vector<std::string> known) {
    std::vector<std::string> out;
    // With -A the listing includes dot files but not "." and "..", so a hidden temporary is seen
    // as well.
    const std::string names = testsupport::capture({"ls", "-A", dir.path()}).out;
    size_t start = 0;
    while (start < names.size()) {
        // Walks the listing line by line. For "a\nb\n" the names are "a" (0 to 1) and "b" (2 to
        // 3), and start then equals the size, 4, which ends the loop. A last name without a
        // newline makes find() return npos; substr clamps the length and the loop stops after it.
        size_t end = names.find('\n', start);
        std::string name = names.substr(start, end - start);
        if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
        start = end == std::string::npos ? names.size() : end + 1;
    }
    return out;
}

// A link that records the size of every chunk reaching it.
ChainLink chunkSizes(std::vector<size_t>& sizes) {
    ChainLink link;
    // The link passes the action on unchanged, so it does not disturb the chain it watches. It
    // holds sizes by reference, so the vector must outlive every handler using the link.
    link.write = [&sizes](ChainedNetHandler*, std::vector<unsigned char>& data, const NetHandler::WriteAction& action,
                          std::shared_ptr<void>) {
        sizes.push_back(data.size());
        return action;
    };
    return link;
}

// gtest builds a new fixture for each test, so folder and log start fresh. The helpers lzmaOf and
// sha1sumOf put their own files into the same folder, which is why the lists given to strays()
// name plain.bin, digest.bin and the like.
class ChainStages : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;
};

TEST_F(ChainStages, UpdateFileChainDecompressesAcrossEveryChunkBoundary) {
    const std::string plain = chaintest::sampleContent(4000);
    const std::string packed = chaintest::lzmaOf(dir, plain);
    // Checks the fixture first: without data behind the 13-byte header, the chunk sizes around 13
    // would split nothing.
    ASSERT_GT(packed.size(), 13u);
    ASSERT_EQ(static_cast<unsigned char>(packed[0]), 0x5d);
    const std::string packedSha = chaintest::sha1sumOf(dir, packed);
    const std::string plainSha = chaintest::sha1sumOf(dir, plain);

    // 1 to 14 put boundaries inside and right after the 13-byte header.
    for (size_t chunk : {1, 2, 5, 12, 13, 14, 1000, 16384, 1 << 30}) {
        // Each chunk size gets its own target, so a file saved by an earlier pass cannot satisfy
        // the content check below.
        const std::string target = dir / ("out" + std::to_string(chunk));
        int retries = 0;
        ChainedNetHandler handler;
        // The order of the stages carries the meaning. The first digest stands before the decoder
        // and sees the packed bytes, the second stands after it and sees the plain ones; swapping
        // either with the decoder would make its digest mismatch.
        handler.WithShaChecking(packedSha)
            .WithDecompressing()
            .WithShaChecking(plainSha)
            .WithRetry(3, [&] { ++retries; })
            .WithFileSaving(target)
            .WithProgress(1, {});
        EXPECT_EQ(transfer(handler, packed, chunk), NetHandler::Done) << chunk;
        EXPECT_EQ(retries, 0) << chunk;
        EXPECT_TRUE(TempDir::read(target) == plain) << chunk;
    }
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.texts().empty()) << log.texts().front();
}

TEST_F(ChainStages, AHeaderOnlyChunkReachesLaterStagesEmpty) {
    const std::string plain = chaintest::sampleContent(100);
    const std::string packed = chaintest::lzmaOf(dir, plain);
    const std::string target = dir / "out";
    std::vector<size_t> sizes;
    ChainedNetHandler handler;
    handler.WithDecompressing();
    // Placed between decoder and file, the recorder sees the size of what the decoder hands on,
    // not of what arrived.
    handler.links.push_back(chunkSizes(sizes));
    handler.WithFileSaving(target);
    NetRequest request(NetRequest::GET, "https://files.test/f", "");

    // Exactly the header: the decoder can set itself up but has no content to give yet.
    ASSERT_EQ(handler.onData(&request, packed.data(), 13), NetHandler::Continue);
    // The braces make a vector holding one element, 0. The step must have been called once with no
    // bytes, which differs from not being called at all.
    ASSERT_EQ(sizes, std::vector<size_t>{0});
    // The empty chunk opened the temporary beside the target; the target itself is not there yet.
    EXPECT_FALSE(exists(target));
    // The two known names are the files lzmaOf made, so the one stray left is the temporary.
    EXPECT_EQ(strays(dir, {"plain.bin", "plain.bin.lzma"}).size(), 1u);

    ASSERT_EQ(handler.onData(&request, packed.data() + 13, packed.size() - 13), NetHandler::Continue);
    EXPECT_EQ(sizes.size(), 2u);
    // All the remaining packed data came in one chunk, and its whole plain text must go on in one
    // write, however much larger it is than the input.
    EXPECT_EQ(sizes[1], plain.size());
    // Where a test calls onData directly, it must also set the status that transfer() would
    // otherwise fill in before onComplete.
    request.response.status = NetRequest::Success;
    EXPECT_EQ(handler.onComplete(&request), NetHandler::Done);
    EXPECT_TRUE(TempDir::read(target) == plain);
    EXPECT_TRUE(strays(dir, {"plain.bin", "plain.bin.lzma", "out"}).empty());
}

TEST_F(ChainStages, DecompressionFailuresFailTheTransfer) {
    const std::string packed = chaintest::lzmaOf(dir, chaintest::sampleContent(2000));
    std::string corrupt = packed;
    corrupt[0] = static_cast<char>(0xff);  // properties byte out of range
    struct Case {
        const char* name;
        std::string body;
        NetHandler::FinishAction expected;
        const char* logged;
    };
    // The cases fail at different points. The truncated body still ends with a reported success,
    // so the finish step has to notice it. The empty body never enters the loop in transfer(), so
    // onData is not called and the error can come only from onComplete.
    const Case cases[] = {
        {"bad header", corrupt, NetHandler::Failed, "Failed to decompress data with error code: LZMAError:"},
        {"truncated", packed.substr(0, packed.size() / 2), NetHandler::Failed,
         "Failed to finish decompressing data with error code: LZMAError:"},
        // No header ever arrived: the decoder's "needs more input".
        {"empty", "", NetHandler::Failed, "Failed to finish decompressing data with error code: LZMAError:20"},
    };
    for (const auto& c : cases) {
        // A capture for each case keeps a line logged by an earlier case from satisfying
        // contains().
        LogCapture caseLog;
        ChainedNetHandler handler;
        // There is no retry stage, so the decoder's failure comes back as Failed rather than
        // Retry.
        handler.WithDecompressing();
        EXPECT_EQ(transfer(handler, c.body, 4096), c.expected) << c.name;
        EXPECT_TRUE(caseLog.contains(c.logged)) << c.name;
    }
}

TEST_F(ChainStages, ShaMismatchResetsEveryStageAndRedownloadsTheFileWhole) {
    const std::string plain = chaintest::sampleContent(3000);
    const std::string packed = chaintest::lzmaOf(dir, plain);
    std::string damaged = packed;
    // Flips a single bit in the middle: the length and the header stay as they were.
    damaged[packed.size() / 2] ^= 0x01;
    const std::string packedSha = chaintest::sha1sumOf(dir, packed);
    // The old file is longer than the new content, which is at most 3000 lines of 36 bytes plus
    // 5000, or 113000 bytes. Writing over it without dropping the old tail would therefore show in
    // the final comparison.
    const std::string target = dir.write("file.bin", std::string(200000, 'o'));  // the previous version

    int retries = 0;
    std::vector<int> progress;
    ChainedNetHandler handler;
    handler.WithShaChecking(packedSha)
        .WithDecompressing()
        .WithRetry(3, [&] { ++retries; })
        .WithFileSaving(target)
        .WithProgress(4, [&](int id, long, long) { progress.push_back(id); });

    // A damaged download may fail while decoding or only at the digest; either way it is retried
    // and the previous file stays.
    EXPECT_EQ(transfer(handler, damaged, 777), NetHandler::Retry);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(TempDir::read(target), std::string(200000, 'o'));

    // The retry starts afresh: digest, decoder and file. Boundaries fall elsewhere this time.
    EXPECT_EQ(transfer(handler, packed, 1031), NetHandler::Done);
    // Still 1: the successful second transfer does not call the retry callback.
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(TempDir::read(target) == plain);
    EXPECT_TRUE(strays(dir, {"plain.bin", "plain.bin.lzma", "digest.bin", "digest.bin.sha1", "file.bin"}).empty());
}

TEST_F(ChainStages, DigestsMustMatchExactly) {
    const std::string body = "the payload\n";
    const std::string sha = chaintest::sha1sumOf(dir, body);
    struct Case {
        std::string expected;
        NetHandler::FinishAction answer;
    };
    // The comparison is textual. The same digest in upper case or with a leading space is a
    // mismatch, and an empty expectation does not switch the check off.
    const Case cases[] = {
        {sha, NetHandler::Done},
        {chaintest::upper(sha), NetHandler::Failed},
        {" " + sha, NetHandler::Failed},
        {"", NetHandler::Failed},
    };
    for (const auto& c : cases) {
        LogCapture caseLog;
        ChainedNetHandler handler;
        handler.WithShaChecking(c.expected);
        // The quotes in the message make a leading space or an empty expectation visible when a
        // case fails.
        EXPECT_EQ(transfer(handler, body, 3), c.answer) << "'" << c.expected << "'";
        if (c.answer == NetHandler::Failed) {
            // The message has to contain the digest sha1sum printed, so this also checks the
            // computed value, and that the mismatch is reported once.
            EXPECT_EQ(caseLog.count("Final sha: (" + sha + ") doesn't match expected sha: (" + c.expected + ")"), 1u);
        }
    }
}

TEST_F(ChainStages, AnUpperCaseDigestUsesUpEveryRetryAndKeepsThePreviousFile) {
    const std::string body(50000, 'n');
    const std::string target = dir.write("file.bin", "previous");
    int retries = 0;
    ChainedNetHandler handler;
    handler.WithShaChecking(chaintest::upper(chaintest::sha1sumOf(dir, body)))
        .WithRetry(3, [&] { ++retries; })
        .WithFileSaving(target);
    std::vector<NetHandler::FinishAction> answers;
    // The same handler serves all four transfers, since the retry count lives in its chain. Three
    // retries mean four attempts: the first three answer Retry and the fourth Failed.
    for (int i = 0; i < 4; ++i)
        answers.push_back(transfer(handler, body, 16384));
    EXPECT_EQ(answers, (std::vector<NetHandler::FinishAction>{NetHandler::Retry, NetHandler::Retry, NetHandler::Retry,
                                                              NetHandler::Failed}));
    EXPECT_EQ(retries, 3);
    EXPECT_EQ(TempDir::read(target), "previous");
    EXPECT_TRUE(strays(dir, {"digest.bin", "digest.bin.sha1", "file.bin"}).empty());
}

TEST_F(ChainStages, AnEmptySuccessfulBodySavesAnEmptyFile) {
    const std::string fresh = dir / "fresh.bin";
    const std::string replaced = dir.write("replaced.bin", "old contents");
    // Covers both a name that does not exist yet and one that already holds content.
    for (const std::string& target : {fresh, replaced}) {
        ChainedNetHandler handler;
        handler.WithShaChecking("da39a3ee5e6b4b0d3255bfef95601890afd80709").WithRetry(3, {}).WithFileSaving(target);
        // An empty body means no onData call at all, so the file has to be created, or replaced,
        // during onComplete alone.
        EXPECT_EQ(transfer(handler, "", 1), NetHandler::Done) << target;
        // Shows that a file is really there, whatever read() gives for a missing one.
        EXPECT_TRUE(isRegularFile(target)) << target;
        EXPECT_EQ(TempDir::read(target), "") << target;
    }
}

TEST_F(ChainStages, AFailedTransferLeavesThePreviousFileAndNoTemporary) {
    const std::string target = dir.write("file.bin", "previous");
    ChainedNetHandler handler;
    handler.WithFileSaving(target);
    // Every chunk is accepted here and the failure comes from the reported status alone, so the
    // saving stage must throw away a temporary that is complete.
    EXPECT_EQ(transfer(handler, std::string(100000, 'x'), 4096, NetRequest::Failed), NetHandler::Failed);
    EXPECT_EQ(TempDir::read(target), "previous");
    EXPECT_TRUE(strays(dir, {"file.bin"}).empty());

    // Also when the handler goes away in the middle of a transfer.
    {
        // The inner scope destroys the handler without onComplete ever being called, so removing
        // the temporary is left to its destruction.
        ChainedNetHandler dropped;
        dropped.WithFileSaving(target);
        NetRequest request(NetRequest::GET, "https://files.test/f", "");
        ASSERT_EQ(dropped.onData(&request, "abc", 3), NetHandler::Continue);
        // Proves that there was a temporary to clean up; otherwise the last check would pass
        // without testing anything.
        EXPECT_EQ(strays(dir, {"file.bin"}).size(), 1u);
    }
    EXPECT_EQ(TempDir::read(target), "previous");
    EXPECT_TRUE(strays(dir, {"file.bin"}).empty());
}

TEST_F(ChainStages, NeverWritesThroughASymbolicLink) {
    const std::string victim = dir.write("victim.txt", "must stay");
    const std::string target = dir / "file.bin";
    ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
    ChainedNetHandler handler;
    handler.WithFileSaving(target);
    // Saving has to replace the name file.bin itself. Opening the target for writing would follow
    // the link and change victim.txt.
    EXPECT_EQ(transfer(handler, "downloaded", 4), NetHandler::Done);
    EXPECT_EQ(TempDir::read(victim), "must stay");
    // This is false while the link is still in place, so it shows the link was replaced by a file.
    EXPECT_TRUE(isRegularFile(target));
    EXPECT_EQ(TempDir::read(target), "downloaded");
}

TEST_F(ChainStages, AnUnusablePathFailsEveryAttemptInErroredState) {
    dir.write("plainfile", "x");
    const std::string target = dir / "plainfile/file.bin";  // parent is a regular file
    int retries = 0;
    ChainedNetHandler handler;
    handler.WithRetry(3, [&] { ++retries; }).WithFileSaving(target);
    // All attempts use one handler, and the retry's reset does not clear a failed open: later
    // attempts are refused without trying the path again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(transfer(handler, "data", 2), NetHandler::Retry);
    EXPECT_EQ(transfer(handler, "data", 2), NetHandler::Failed);
    EXPECT_EQ(retries, 3);
    // Each transfer stops at its first refused chunk, so four transfers make four writes. The
    // first logs the failed open and the other three log the errored state.
    EXPECT_EQ(log.count("Writing to file failed."), 1u);
    // The log shortens the folder part of the path to "...". Error 20 is ENOTDIR on Linux, as a
    // regular file stands where a folder is needed.
    EXPECT_TRUE(log.contains("Opening file at path (/.../file.bin) failed with error: generic:20"));
    EXPECT_EQ(log.count("File is in errored state, cannot write to it."), 3u);
}

TEST_F(ChainStages, AReadOnlyFolderFailsEveryAttempt) {
    // Permission bits do not hold back root, so the test proves something only when run without
    // privileges.
    RUN_UNPRIVILEGED();
    TempDir own;
    ASSERT_EQ(::chmod(own.path().c_str(), 0555), 0);
    const std::string target = own / "file.bin";
    ChainedNetHandler handler;
    // One retry gives two attempts: Retry, then Failed.
    handler.WithRetry(1, {}).WithFileSaving(target);
    EXPECT_EQ(transfer(handler, "data", 4), NetHandler::Retry);
    EXPECT_EQ(transfer(handler, "data", 4), NetHandler::Failed);
    // 13 is EACCES on Linux. This comes from the first attempt; the second is refused by the kept
    // errored state, hence the count of 1 below.
    EXPECT_TRUE(log.contains("failed with error: generic:13"));
    EXPECT_EQ(log.count("File is in errored state, cannot write to it."), 1u);
    EXPECT_FALSE(exists(target));
}

// Writes beyond RLIMIT_FSIZE fail with EFBIG: a real write failure without special mounts.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Must come before the limit is lowered: the default action of SIGXFSZ ends the process,
        // and only with the signal ignored does write() return EFBIG.
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit only. The hard limit stays, so lift() can raise the soft one again
        // without privileges. The limit holds for the whole process while the object lives.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { lift(); }
    // Restores the limit before the signal handler, so no write can meet the low limit with the
    // default action back in force. Calling it twice is harmless, as the destructor does after an
    // explicit lift().
    void lift() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_{};
};

// The process-wide filesystem, counting the flushes of files to the disk.
class CountingSyncs : public orvane::filesystem::posix_filesystem {
public:
    bool sync_file(orvane::filesystem::file_handle& file, std::error_code& ec) override {
        // Counts the attempt before passing it on, so a flush that fails is counted too.
        ++syncs;
        return posix_filesystem::sync_file(file, ec);
    }
    bool sync_directory(const orvane::filesystem::path& p, std::error_code& ec) override {
        ++syncs;
        return posix_filesystem::sync_directory(p, ec);
    }
    // One sum for files and directories; it does not tell them apart.
    int syncs = 0;
};

TEST_F(ChainStages, ASavedFileIsFlushedToTheDiskUnlessDeferred) {
    using flush = orvane::filesystem::atomic_save_file::flush;
    const std::string body = chaintest::sampleContent(300);
    for (const flush when : {flush::each, flush::deferred}) {
        const std::string target = dir.write("file.bin", "previous");
        auto* counting = new CountingSyncs;
        orvane::filesystem::set_filesystem(counting);
        ChainedNetHandler handler;
        handler.WithFileSaving(target, when);
        const NetHandler::FinishAction result = transfer(handler, body, 4096);
        // Read while this filesystem is still installed; the pointer is not used once another has
        // taken its place.
        const int syncs = counting->syncs;
        // The ordinary filesystem goes back before the checks, so whatever they find, later tests
        // do not run on the counting one.
        orvane::filesystem::set_filesystem(new orvane::filesystem::posix_filesystem);
        EXPECT_EQ(result, NetHandler::Done);
        EXPECT_TRUE(TempDir::read(target) == body);
        EXPECT_TRUE(strays(dir, {"file.bin"}).empty());
        // Two flushes when each file is flushed, none when that is deferred. Content and cleanup
        // must be the same in both modes.
        EXPECT_EQ(syncs, when == flush::each ? 2 : 0);
    }
}

TEST_F(ChainStages, AWriteFailureStaysForTheWholeTransfer) {
    const std::string target = dir.write("file.bin", "previous");
    const std::string body = chaintest::sampleContent(3000);
    ChainedNetHandler handler;
    handler.WithFileSaving(target);
    NetRequest request(NetRequest::GET, "https://files.test/f", "");
    {
        FileSizeLimit limit(4096);
        // The chunk of 65536 bytes is far over the 4096 allowed, so the failure comes in the
        // middle of a chunk.
        EXPECT_EQ(handler.onData(&request, body.data(), 65536), NetHandler::Abort);
        // With the limit gone the next write could succeed, so the Abort that follows can come
        // only from the remembered failure.
        limit.lift();
        // Later chunks of the same transfer never reopen (and truncate) the file.
        EXPECT_EQ(handler.onData(&request, body.data() + 65536, 10), NetHandler::Abort);
    }
    EXPECT_TRUE(log.contains("Writing to file failed with error: generic:27"));
    // The first chunk logged the write error itself; the refused second one adds this line.
    EXPECT_EQ(log.count("File is in errored state, cannot write to it."), 1u);
    // Even a success reported for that transfer cannot save the broken file.
    request.response.status = NetRequest::Success;
    EXPECT_EQ(handler.onComplete(&request), NetHandler::Failed);
    EXPECT_EQ(TempDir::read(target), "previous");
    EXPECT_TRUE(strays(dir, {"file.bin"}).empty());
}

TEST_F(ChainStages, AWriteFailureIsRetriedAndTheFileRewrittenWhole) {
    const std::string target = dir.write("file.bin", "previous");
    const std::string body = chaintest::sampleContent(3000);
    // Makes sure the body is longer than one chunk of 65536 bytes, so the failed attempt leaves
    // part of it unsent.
    ASSERT_GT(body.size(), 100000u);
    int retries = 0;
    ChainedNetHandler handler;
    handler.WithRetry(3, [&] { ++retries; }).WithFileSaving(target);
    {
        FileSizeLimit limit(4096);
        // Unlike a failed open, a failed write is cleared by the retry's reset: the next transfer
        // opens a new temporary and succeeds.
        EXPECT_EQ(transfer(handler, body, 65536), NetHandler::Retry);
    }
    EXPECT_EQ(TempDir::read(target), "previous");
    EXPECT_EQ(transfer(handler, body, 16384), NetHandler::Done);
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(TempDir::read(target) == body);
    EXPECT_TRUE(strays(dir, {"file.bin"}).empty());
}

TEST_F(ChainStages, FailingToReplaceTheTargetFailsWithoutRetry) {
    const std::string target = dir / "file.bin";
    int retries = 0;
    ChainedNetHandler handler;
    handler.WithRetry(3, [&] { ++retries; }).WithFileSaving(target);
    NetRequest request(NetRequest::GET, "https://files.test/f", "");
    // Opens the temporary, so only the final move to the target is left to fail.
    ASSERT_EQ(handler.onData(&request, "abc", 3), NetHandler::Continue);
    // Something else puts a folder at the target while the download runs.
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    request.response.status = NetRequest::Success;
    // The retry stage stands before the saving stage, so its finish step sees a success and grants
    // nothing. The saving stage fails after it, and no later stage can turn that into a retry.
    EXPECT_EQ(handler.onComplete(&request), NetHandler::Failed);
    EXPECT_EQ(retries, 0);
    // 21 is EISDIR on Linux: a file cannot be renamed over a folder.
    EXPECT_TRUE(log.contains("Closing file failed with error: generic:21"));
    EXPECT_TRUE(strays(dir, {"file.bin"}).empty());
    // That failure is kept: the handler refuses further writes.
    ASSERT_EQ(::rmdir(target.c_str()), 0);
    handler.resetLinks();
    // The refused write fails the transfer before the retry stage is asked, and as no retry has
    // been used yet it answers Retry.
    EXPECT_EQ(transfer(handler, "abc", 3), NetHandler::Retry);
    EXPECT_TRUE(log.contains("File is in errored state, cannot write to it."));
}

TEST_F(ChainStages, BufferWritingKeepsTheLastTransferAndAGrantedRetryEmptiesItFirst) {
    const std::string manifest = "{\"releases\":[]}";
    std::vector<unsigned char> buffer;
    std::vector<size_t> sizeAtRetry;
    ChainedNetHandler handler;
    handler.WithShaChecking(chaintest::sha1sumOf(dir, manifest))
        .WithRetry(1, [&] { sizeAtRetry.push_back(buffer.size()); })
        .WithBufferWriting(buffer)
        .WithProgress(0, {});

    EXPECT_EQ(transfer(handler, "partial", 3, NetRequest::Failed), NetHandler::Retry);
    EXPECT_EQ(sizeAtRetry, std::vector<size_t>{0});
    // The only retry is spent, so nothing is reset. Had the first reset not emptied the buffer,
    // its content would now start with "partial".
    EXPECT_EQ(transfer(handler, "<html>error</html>", 5, NetRequest::Failed), NetHandler::Failed);
    // No retry left: the bytes of the failed last transfer stay.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "<html>error</html>");

    std::vector<unsigned char> good;
    ChainedNetHandler second;
    second.WithShaChecking(chaintest::sha1sumOf(dir, manifest)).WithRetry(1, {}).WithBufferWriting(good);
    EXPECT_EQ(transfer(second, manifest, 4), NetHandler::Done);
    EXPECT_EQ(std::string(good.begin(), good.end()), manifest);
}

}  // namespace

// A body longer than the limit is cut at the chunk that crosses it, counts as a failed transfer
// (retried whole, the count starting afresh) and leaves the previous file; up to the limit
// exactly, it is saved.
TEST_F(ChainStages, ABodyLongerThanItsLimitIsCutOffAndRetried) {
    // With chunks of 256 bytes, 1000 arrives as three full chunks and 232 bytes and just fits. For
    // 1001 the fourth chunk has 233 bytes and crosses the limit.
    const struct {
        size_t bodySize;
        NetHandler::FinishAction expected;
    } cases[] = {
        {0, NetHandler::Done}, {1000, NetHandler::Done}, {1001, NetHandler::Failed}, {100000, NetHandler::Failed}};
    for (const auto& c : cases) {
        // Written again for each case, because a case that ends in Done has replaced it.
        const std::string target = dir.write("limited.bin", "previous");
        const std::string body(c.bodySize, 'b');
        int reachedSaving = 0;
        ChainedNetHandler handler;
        // The digest belongs to the whole body, so in the failing cases the limit is the only
        // stage with a reason to object.
        handler.WithSizeLimit(1000)
            .WithShaChecking(chaintest::sha1sumOf(dir, body))
            .WithRetry(3, {})
            .WithFileSaving(target);
        handler.links.push_back({});
        handler.links.back().write = [&](ChainedNetHandler*, std::vector<unsigned char>& data,
                                         const NetHandler::WriteAction& action, const std::shared_ptr<void>&) {
            // Counts only chunks that still carry Continue; later links are also called with
            // chunks that were already refused.
            if (action == NetHandler::Continue) reachedSaving += static_cast<int>(data.size());
            return action;
        };
        // Starts as Retry to enter the loop. The cap of 10 ends it even if retries never ran out.
        NetHandler::FinishAction action = NetHandler::Retry;
        int transfers = 0;
        while (action == NetHandler::Retry && transfers < 10) {
            action = transfer(handler, body, 256);
            ++transfers;
        }
        EXPECT_EQ(action, c.expected) << c.bodySize;
        // A failing case takes the first attempt plus three retries, 4 transfers; a fitting body
        // takes one.
        EXPECT_EQ(transfers, c.expected == NetHandler::Done ? 1 : 4) << c.bodySize;
        // The sum runs over all attempts: at most 1000 bytes in each of up to 4 transfers.
        EXPECT_LE(reachedSaving, 4 * 1000) << c.bodySize << ": bytes past the limit reached later links";
        EXPECT_EQ(TempDir::read(target), c.expected == NetHandler::Done ? body : std::string("previous")) << c.bodySize;
    }
}
