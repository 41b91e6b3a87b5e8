// ChainedNetHandler as a container: how data, completion, progress and reset pass its links,
// and the retry stage that resets them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ChainTestSupport.h"
#include "net/ChainedNetHandler.h"
#include "net/NetRequest.h"
#include "net/ShaCheckingStage.h"

namespace {

using chaintest::LogCapture;
using orvane::net::ChainedNetHandler;
using orvane::net::ChainLink;
using orvane::net::NetHandler;
using orvane::net::NetRequest;

// A link whose steps record their calls into a shared journal and answer from fixed values.
struct Recorder {
    // All links of one recorder append here, so the journal shows the order across links. The
    // steps hold a pointer to the recorder, which must stay in place and outlive the handler.
    std::vector<std::string> journal;

    // The four flags choose which steps exist; the others stay empty functions, which the handler
    // has to skip. A negative finishAnswer passes the incoming action on. The name is copied into
    // each step, as the reference may be gone when the step runs.
    ChainLink link(const std::string& name, bool write, bool finish, bool reset, bool progress,
                   NetHandler::WriteAction writeAnswer = NetHandler::Continue, int finishAnswer = -1) {
        ChainLink l;
        if (write)
            l.write = [this, name, writeAnswer](ChainedNetHandler*, std::vector<unsigned char>& data,
                                                const NetHandler::WriteAction& action, std::shared_ptr<void>) {
                // Records the action as it came in, before answering. In the journals 0 is
                // Continue and 1 is Abort for a write; for a finish 0 is Done, 1 Failed and 2
                // Retry.
                journal.push_back(name + ".write(" + std::string(data.begin(), data.end()) + "," +
                                  std::to_string(action) + ")");
                // An earlier Abort wins over the fixed answer, so writeAnswer counts only while
                // the chain is still at Continue.
                return action != NetHandler::Continue ? action : writeAnswer;
            };
        if (finish)
            l.finish = [this, name, finishAnswer](ChainedNetHandler*, const NetHandler::FinishAction& action,
                                                  std::shared_ptr<void>) {
                journal.push_back(name + ".finish(" + std::to_string(action) + ")");
                // Unlike the write step, a fixed answer here replaces any incoming action, even a
                // failure. That is what lets a test try to turn Failed into Done.
                return finishAnswer < 0 ? action : static_cast<NetHandler::FinishAction>(finishAnswer);
            };
        if (reset)
            l.reset = [this, name](ChainedNetHandler*, std::shared_ptr<void>) { journal.push_back(name + ".reset"); };
        if (progress)
            l.progress = [this, name](ChainedNetHandler*, long now, long total, std::shared_ptr<void>) {
                journal.push_back(name + ".progress(" + std::to_string(now) + "/" + std::to_string(total) + ")");
            };
        return l;
    }
};

// Completes a new request without sending any data, so the answer depends only on the status, the
// stalled flag and the state kept in the links.
NetHandler::FinishAction completeWith(ChainedNetHandler& handler, NetRequest::Status status, bool stalled = false) {
    NetRequest request(NetRequest::GET, "https://files.test/f", "");
    request.response.status = status;
    request.response.stalled = stalled;
    return handler.onComplete(&request);
}

TEST(ChainedNetHandler, WithoutLinksBehavesAsThePlainHandler) {
    ChainedNetHandler handler;
    NetRequest request(NetRequest::GET, "https://files.test/f", "");
    EXPECT_EQ(handler.onData(&request, "abc", 3), NetHandler::Continue);
    // A null pointer with length 0 is a valid empty chunk.
    EXPECT_EQ(handler.onData(&request, nullptr, 0), NetHandler::Continue);
    handler.onProgress(&request, 5, 10);
    handler.resetLinks();
    EXPECT_EQ(completeWith(handler, NetRequest::Success), NetHandler::Done);
    // Success is the only status that ends in Done; even None, where no result was set, counts as
    // a failure.
    for (auto status : {NetRequest::None, NetRequest::Failed, NetRequest::TimedOut, NetRequest::NoNetwork,
                        NetRequest::DnsFailure, NetRequest::Aborted})
        EXPECT_EQ(completeWith(handler, status), NetHandler::Failed) << status;
}

TEST(ChainedNetHandler, WalksOnlyTheStepsEachLinkHasInOrder) {
    Recorder r;
    ChainedNetHandler handler;
    // Each link has a different set of steps, and A has all four, so a step that is skipped or
    // called out of turn changes the journal.
    handler.links.push_back(r.link("P", false, false, false, true));
    handler.links.push_back(r.link("W", true, false, true, false));
    handler.links.push_back(r.link("F", false, true, false, false));
    handler.links.push_back(r.link("A", true, true, true, true));
    NetRequest request(NetRequest::GET, "https://files.test/f", "");

    EXPECT_EQ(handler.onData(&request, "xy", 2), NetHandler::Continue);
    // An empty chunk still goes through every write step, seen as "(,0)" in the journal.
    EXPECT_EQ(handler.onData(&request, "", 0), NetHandler::Continue);
    handler.onProgress(&request, 2, 9);
    handler.resetLinks();
    request.response.status = NetRequest::Success;
    EXPECT_EQ(handler.onComplete(&request), NetHandler::Done);

    // A chunk passes all links before the next chunk starts: W and A both see "xy" before either
    // sees the empty one.
    const std::vector<std::string> expected = {
        "W.write(xy,0)",   "A.write(xy,0)", "W.write(,0)", "A.write(,0)", "P.progress(2/9)",
        "A.progress(2/9)", "W.reset",       "A.reset",     "F.finish(0)", "A.finish(0)",
    };
    EXPECT_EQ(r.journal, expected);
}

TEST(ChainedNetHandler, EveryWriteStepRunsAfterAnAbortAndSeesReplacedBytes) {
    Recorder r;
    ChainedNetHandler handler;
    ChainLink replace;
    // The bytes are passed by reference, so what one step assigns is what the following steps
    // receive.
    replace.write = [](ChainedNetHandler*, std::vector<unsigned char>& data, const NetHandler::WriteAction& action,
                       std::shared_ptr<void>) {
        data.assign({'Z', 'Z', 'Z'});
        return action;
    };
    handler.links.push_back(replace);
    handler.links.push_back(r.link("first", true, false, false, false, NetHandler::Abort));
    handler.links.push_back(r.link("second", true, false, false, false));
    NetRequest request(NetRequest::GET, "https://files.test/f", "");

    // The second link would answer Continue, but it receives the first one's Abort and passes it
    // on, so the whole call ends in Abort.
    EXPECT_EQ(handler.onData(&request, "abc", 3), NetHandler::Abort);
    EXPECT_EQ(r.journal, (std::vector<std::string>{"first.write(ZZZ,0)", "second.write(ZZZ,1)"}));
}

TEST(ChainedNetHandler, FinishStepsCannotTurnAFailedTransferIntoSuccess) {
    struct Case {
        NetRequest::Status status;
        int finishAnswer;  // -1: pass the action on
        NetHandler::FinishAction expected;
        const char* journal;
    };
    // A finish step may turn a success into Failed or Retry, even with no retry stage in the
    // chain. On a failed transfer its 0 does not become Done: the result is still Failed.
    const Case cases[] = {
        {NetRequest::Success, -1, NetHandler::Done, "F.finish(0)"},
        {NetRequest::Failed, -1, NetHandler::Failed, "F.finish(1)"},
        {NetRequest::Failed, 0, NetHandler::Failed, "F.finish(1)"},  // a 0 ends as the base answer
        {NetRequest::Success, 1, NetHandler::Failed, "F.finish(0)"},
        {NetRequest::Success, 2, NetHandler::Retry, "F.finish(0)"},
    };
    for (const auto& c : cases) {
        Recorder r;
        ChainedNetHandler handler;
        handler.links.push_back(r.link("F", false, true, false, false, NetHandler::Continue, c.finishAnswer));
        // A second link with a finish step shows that the walk goes on whatever F answers: the
        // journal must hold two entries in all cases.
        handler.links.push_back(r.link("G", false, true, false, false));
        EXPECT_EQ(completeWith(handler, c.status), c.expected) << c.status << "/" << c.finishAnswer;
        ASSERT_EQ(r.journal.size(), 2u);
        EXPECT_EQ(r.journal[0], c.journal);
    }
}

TEST(ChainedNetHandler, RetryGrantsMaxRetriesAfterResettingEveryLink) {
    Recorder r;
    ChainedNetHandler handler;
    int retries = 0;
    // One link stands before the retry stage and one after it, so the journal shows that the reset
    // covers the whole chain and not just what follows.
    handler.links.push_back(r.link("front", false, false, true, false));
    handler.WithRetry(3, [&] {
        r.journal.push_back("onRetry");
        ++retries;
    });
    handler.links.push_back(r.link("back", false, true, true, false));

    // A success does not count.
    EXPECT_EQ(completeWith(handler, NetRequest::Success), NetHandler::Done);
    EXPECT_EQ(retries, 0);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(completeWith(handler, NetRequest::Failed), NetHandler::Retry) << i;
    // The fourth failure finds no retry left: nothing is reset and no callback runs, so it adds
    // only "back.finish(1)".
    EXPECT_EQ(completeWith(handler, NetRequest::Failed), NetHandler::Failed);
    EXPECT_EQ(retries, 3);

    // What one granted retry leaves behind: all links are reset, then the callback runs, and only
    // then does the next finish step see the action, now 2. A callback can therefore rely on clean
    // stages.
    const std::vector<std::string> granted = {"front.reset", "back.reset", "onRetry", "back.finish(2)"};
    // The full journal has 14 entries: one for the success, three times four for the retries and
    // one for the last failure.
    std::vector<std::string> expected = {"back.finish(0)"};
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), granted.begin(), granted.end());
    expected.push_back("back.finish(1)");
    EXPECT_EQ(r.journal, expected);
}

TEST(ChainedNetHandler, RetryEndsAStalledRequestAndRetriesEveryOtherFailure) {
    struct Case {
        NetRequest::Status status;
        bool stalled;
        NetHandler::FinishAction expected;
    };
    // The stalled flag decides, not the status: TimedOut and Failed end the request when stalled
    // and are retried when not.
    const Case cases[] = {
        {NetRequest::TimedOut, true, NetHandler::Failed},   {NetRequest::Failed, true, NetHandler::Failed},
        {NetRequest::TimedOut, false, NetHandler::Retry},   {NetRequest::Failed, false, NetHandler::Retry},
        {NetRequest::DnsFailure, false, NetHandler::Retry}, {NetRequest::NoNetwork, false, NetHandler::Retry},
        {NetRequest::Aborted, false, NetHandler::Retry},    {NetRequest::Success, false, NetHandler::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.stalled ? " stalled" : ""));
        LogCapture log;
        Recorder r;
        ChainedNetHandler handler;
        int retries = 0;
        handler.WithRetry(3, [&] { ++retries; });
        // This link has only a reset step, so its journal is empty unless a retry was granted.
        handler.links.push_back(r.link("back", false, false, true, false));
        EXPECT_EQ(completeWith(handler, c.status, c.stalled), c.expected);
        const bool retried = c.expected == NetHandler::Retry;
        EXPECT_EQ(retries, retried ? 1 : 0);
        EXPECT_EQ(r.journal, retried ? std::vector<std::string>{"back.reset"} : std::vector<std::string>{});
        EXPECT_EQ(log.count("Not retrying a stalled request: https://files.test/f"), c.stalled ? 1u : 0u);
    }

    // A stall after granted retries ends the request too; the count is kept for other failures.
    ChainedNetHandler handler;
    // Of the three retries, one goes before the stall and two after it. The stalled failure uses
    // none, so the last call is the first to find the count used up.
    handler.WithRetry(3, {});
    EXPECT_EQ(completeWith(handler, NetRequest::Failed), NetHandler::Retry);
    EXPECT_EQ(completeWith(handler, NetRequest::TimedOut, true), NetHandler::Failed);
    EXPECT_EQ(completeWith(handler, NetRequest::Failed), NetHandler::Retry);
    EXPECT_EQ(completeWith(handler, NetRequest::Failed), NetHandler::Retry);
    EXPECT_EQ(completeWith(handler, NetRequest::Failed), NetHandler::Failed);
}

TEST(ChainedNetHandler, TwoRetryStagesBothCountOneFailure) {
    ChainedNetHandler handler;
    int first = 0, second = 0;
    // The second stage counts a failure even when the first has already turned it into Retry. The
    // limits therefore overlap: 1 and 2 allow two retries together, not three.
    handler.WithRetry(1, [&] { ++first; }).WithRetry(2, [&] { ++second; });
    EXPECT_EQ(completeWith(handler, NetRequest::Failed), NetHandler::Retry);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // The first is used up; the second still grants one, on the first's Failed.
    EXPECT_EQ(completeWith(handler, NetRequest::Failed), NetHandler::Retry);
    EXPECT_EQ(completeWith(handler, NetRequest::Failed), NetHandler::Failed);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

TEST(ChainedNetHandler, ProgressGetsTheTransferCountsAndItsId) {
    ChainedNetHandler handler;
    std::vector<std::string> seen;
    handler.WithProgress(7, [&](int id, long now, long total) {
        seen.push_back(std::to_string(id) + ":" + std::to_string(now) + "/" + std::to_string(total));
    });
    handler.WithProgress(8, {});  // an unset callback does nothing
    NetRequest request(NetRequest::GET, "https://files.test/f", "");
    // Zero counts are passed on as they are.
    handler.onProgress(&request, 0, 0);
    // Both values are beyond 32 bits, so a count narrowed to int on its way would show here.
    handler.onProgress(&request, 5000000000L, 6000000000L);
    EXPECT_EQ(seen, (std::vector<std::string>{"7:0/0", "7:5000000000/6000000000"}));
}

TEST(ChainedNetHandler, AStepWithoutItsStateFailsAndLeavesABreadcrumb) {
    LogCapture log(LogCapture::CrashReports::On);
    ChainedNetHandler handler;
    // Built directly rather than through WithShaChecking, so its state can be taken away before
    // the link joins the chain.
    ChainLink link = orvane::net::makeShaCheckingLink("0000000000000000000000000000000000000000");
    link.state.reset();
    handler.links.push_back(link);
    NetRequest request(NetRequest::GET, "https://files.test/f", "");
    EXPECT_EQ(handler.onData(&request, "a", 1), NetHandler::Abort);
    handler.resetLinks();
    // A reported success must still fail, as the finish step cannot check anything without its
    // state.
    EXPECT_EQ(completeWith(handler, NetRequest::Success), NetHandler::Failed);
    const std::string missing = "Null or incorrect type of state passed into ChainLink step.";
    // Three steps ran without state, one each for write, reset and finish, and each must report
    // it.
    EXPECT_EQ(log.count(missing), 3u);
    EXPECT_EQ(log.count(missing, LogCapture::Kind::Breadcrumb), 3u);
    const auto line = log.find(missing);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->level, "Error");
    // The line names the shared header as its source, not the file of the stage that was called.
    EXPECT_NE(line->whole.find("ChainLinkState.h("), std::string::npos) << line->whole;
    const auto crumb = log.find(missing, LogCapture::Kind::Breadcrumb);
    ASSERT_TRUE(crumb.has_value());
    EXPECT_EQ(crumb->level, "Error");
    EXPECT_EQ(crumb->category, "network");
}

}  // namespace

namespace {

// Every stage's steps, through the one adapter: an action the stage does not act on passes on
// unchanged and leaves the bytes alone; a step without its state answers Abort or Failed.
TEST(ChainedNetHandler, EveryStagePassesActionsItDoesNotActOnAndRefusesAMissingState) {
    testsupport::TempDir dir;
    std::vector<unsigned char> buffer;
    struct Stage {
        const char* name;
        std::function<void(ChainedNetHandler&)> add;
        // True for a stage whose finish step changes a failure. It is tested with Done, which it
        // must leave alone; the other stages are tested with Retry.
        bool actsOnFailure;
    };
    const Stage stages[] = {
        {"retry", [](ChainedNetHandler& h) { h.WithRetry(2, {}); }, true},
        {"buffer", [&](ChainedNetHandler& h) { h.WithBufferWriting(buffer); }, false},
        {"decompress", [](ChainedNetHandler& h) { h.WithDecompressing(); }, false},
        {"sha", [](ChainedNetHandler& h) { h.WithShaChecking(std::string(40, '0')); }, false},
        {"file", [&](ChainedNetHandler& h) { h.WithFileSaving(dir.path() + "/f.bin"); }, false},
        {"progress", [](ChainedNetHandler& h) { h.WithProgress(1, [](int, long, long) {}); }, false},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        ChainedNetHandler handler;
        stage.add(handler);
        // A reference into the handler's links, valid as long as no link is added. The steps are
        // called by hand, with the state passed explicitly as the handler would do.
        ChainLink& link = handler.links.at(0);
        std::vector<unsigned char> data{'a', 'b'};
        if (link.write) {
            // With Abort coming in, the stage must neither change the bytes nor store them; for
            // the buffer stage that means its target stays empty.
            EXPECT_EQ(link.write(&handler, data, NetHandler::Abort, link.state), NetHandler::Abort);
            EXPECT_EQ(data, (std::vector<unsigned char>{'a', 'b'}));
            EXPECT_TRUE(buffer.empty());
        }
        if (link.finish && !stage.actsOnFailure) {
            EXPECT_EQ(link.finish(&handler, NetHandler::Retry, link.state), NetHandler::Retry);
        }
        if (link.finish && stage.actsOnFailure) {
            EXPECT_EQ(link.finish(&handler, NetHandler::Done, link.state), NetHandler::Done);
        }

        // Starts after the calls with a valid state, so only those without one are counted.
        LogCapture log(LogCapture::CrashReports::On);
        const std::shared_ptr<void> none;
        // Stages differ in which steps they have; counting the ones called gives the number of
        // breadcrumbs to expect.
        size_t steps = 0;
        if (link.write) {
            ++steps;
            EXPECT_EQ(link.write(&handler, data, NetHandler::Continue, none), NetHandler::Abort);
        }
        if (link.finish) {
            ++steps;
            EXPECT_EQ(link.finish(&handler, NetHandler::Done, none), NetHandler::Failed);
        }
        if (link.reset) {
            ++steps;
            // Reset and progress return nothing, so the breadcrumb is the one sign that they
            // noticed the missing state.
            link.reset(&handler, none);
        }
        if (link.progress) {
            ++steps;
            link.progress(&handler, 1, 2, none);
        }
        EXPECT_EQ(
            log.count("Null or incorrect type of state passed into ChainLink step.", LogCapture::Kind::Breadcrumb),
            steps);
    }
}

}  // namespace
