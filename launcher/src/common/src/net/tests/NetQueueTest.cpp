// The queue engine over a scripted transport: ordering, limits, retries, shutdown, rejection.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingHandler.h"
#include "FakeNetQueue.h"
#include "log_capture.h"
#include "net/BoundedShutdown.h"
#include "utils/threadpool/ThreadName.h"

namespace {

using namespace std::chrono_literals;
using nettest::FakeNetQueue;
using nettest::RecordingHandler;
using orvane::net::NetHandler;
using orvane::net::NetRequest;

// Keeps request and handler alive for the test, which reads their results after the queue has
// finished with them.
struct Made {
    std::shared_ptr<NetRequest> request;
    std::shared_ptr<RecordingHandler> handler;
    std::future<void> done;
};

Made makeRequest(const std::string& name) {
    Made made;
    made.request = std::make_shared<NetRequest>(NetRequest::GET, "http://queue.test/" + name, "");
    made.handler = std::make_shared<RecordingHandler>();
    made.request->setHandler(made.handler);
    // A promise hands out its future only once, so it is taken here, before the request can reach
    // a queue, and kept in Made.
    made.done = made.request->completion.get_future();
    return made;
}

// Makes and enqueues requests named "0" to "count - 1", in that order.
std::vector<Made> enqueueNumbered(FakeNetQueue& queue, int count) {
    std::vector<Made> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(makeRequest(std::to_string(i)));
        queue.enqueue(made.back().request);
    }
    return made;
}

using testsupport::LogCapture;

// The 60 seconds only bound a hang; the wait ends as soon as the request completes. Waiting does
// not consume the future, so it can be checked again.
bool ready(std::future<void>& future) {
    return future.wait_for(60s) == std::future_status::ready;
}

TEST(NetQueue, EightRequestsStartInEnqueueOrderWithAtMostSixRunning) {
    FakeNetQueue queue;
    // Held before the start, so that all eight requests are queued before the worker picks any.
    // Otherwise the first ones could start while the rest are still being added, and the limit
    // would not be tested against a full queue.
    queue.hold();
    queue.start();
    std::vector<Made> made = enqueueNumbered(queue, 8);
    queue.release();
    ASSERT_TRUE(queue.waitStarted(6));
    ASSERT_TRUE(queue.waitPasses(3));  // a few more passes: nothing else may start
    auto started = queue.started();
    ASSERT_EQ(started.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(started[i], made[i].request.get()) << i;

    // Each finished request frees one place. Request 0 ends and request 6 starts, then request 1
    // ends and request 7 starts. Waiting for each start before the next finish ties every new
    // start to one freed place.
    queue.finish(made[0].request.get(), NetRequest::Success);
    ASSERT_TRUE(queue.waitStarted(7));
    queue.finish(made[1].request.get(), NetRequest::Success);
    ASSERT_TRUE(queue.waitStarted(8));
    started = queue.started();
    EXPECT_EQ(started[6], made[6].request.get());
    EXPECT_EQ(started[7], made[7].request.get());
    // The highest number running at the same time, over the whole test: the two refills must not
    // have pushed it to seven.
    EXPECT_EQ(queue.maxRunning(), 6u);

    for (int i = 2; i < 8; ++i)
        queue.finish(made[i].request.get(), NetRequest::Success);
    for (auto& m : made) {
        ASSERT_TRUE(ready(m.done));
        EXPECT_EQ(m.request->response.status, NetRequest::Success);
    }
}

// Done keeps the transport's status, and Failed replaces it with Failed, even after a Success. The
// value 3, reached by a cast, also keeps the status (DnsFailure stays DnsFailure) but, unlike
// Done, writes no "Action finalized" line.
TEST(NetQueue, HandlerAnswersDecideTheFinalStatus) {
    struct Case {
        NetRequest::Status transport;
        NetHandler::FinishAction answer;
        NetRequest::Status expected;
    };
    const Case cases[] = {
        {NetRequest::Success, NetHandler::Done, NetRequest::Success},
        {NetRequest::TimedOut, NetHandler::Failed, NetRequest::Failed},
        {NetRequest::Success, NetHandler::Failed, NetRequest::Failed},
        {NetRequest::DnsFailure, static_cast<NetHandler::FinishAction>(3), NetRequest::DnsFailure},
    };
    FakeNetQueue queue;
    queue.start();
    for (const auto& c : cases) {
        // A new capture for each case, so that the counts below see only this case's records.
        LogCapture log(LogCapture::CrashReports::On);
        auto m = makeRequest("x");
        m.handler->answers = {c.answer};
        // One queue serves all cases and its list of started requests keeps growing, so the wait
        // is for one more than before: 1 in the first case, 2 in the second.
        const size_t before = queue.started().size();
        queue.enqueue(m.request);
        ASSERT_TRUE(queue.waitStarted(before + 1));
        queue.finish(m.request.get(), c.transport, 404);
        ASSERT_TRUE(ready(m.done));
        EXPECT_EQ(m.request->response.status, c.expected);
        EXPECT_EQ(m.request->response.responseCode, 404);
        // The handler is told the transport's own status, not the final one: in the second case it
        // sees TimedOut while the request ends as Failed.
        EXPECT_EQ(m.handler->statuses, std::vector<NetRequest::Status>{c.transport});
        EXPECT_EQ(log.count("Action finalized: http://queue.test/x"), c.answer == NetHandler::Done ? 1u : 0u);
        // A handler's refusal: a Warning log line with an Info breadcrumb.
        const std::string refusal =
            "Action http://queue.test/x failed in response handler. response code: 404 - error string: '";
        const auto line = log.find(refusal);
        const auto crumb = log.find(refusal, LogCapture::Kind::Breadcrumb);
        EXPECT_EQ(line.has_value(), c.answer == NetHandler::Failed);
        EXPECT_EQ(crumb.has_value(), c.answer == NetHandler::Failed);
        if (line && crumb) {
            EXPECT_EQ(line->level, "Warning");
            EXPECT_EQ(crumb->level, "Info");
            EXPECT_EQ(crumb->category, "network");
        }
    }
}

TEST(NetQueue, RetryRunsTheRequestAgainAfterResettingItsOutcome) {
    FakeNetQueue queue;
    queue.start();
    auto m = makeRequest("retry");
    // Only the first completion has a scripted answer. The second one, without an entry, must
    // leave the transport's Success as it is.
    m.handler->answers = {NetHandler::Retry};
    queue.enqueue(m.request);
    ASSERT_TRUE(queue.waitStarted(1));
    queue.finish(m.request.get(), NetRequest::Failed, 500, "boom");
    ASSERT_TRUE(queue.waitStarted(2));
    // Between the two runs the outcome is back at its defaults and the caller still waits.
    EXPECT_EQ(m.request->response.status, NetRequest::None);
    // -100 is the code of a request without an outcome; the 500 of the first run must not remain.
    EXPECT_EQ(m.request->response.responseCode, -100);
    EXPECT_TRUE(m.request->response.errorText.empty());
    // A zero wait only polls. The promise can be fulfilled only once, so the queue must leave it
    // alone until the retried run has ended.
    EXPECT_EQ(m.done.wait_for(0ms), std::future_status::timeout);

    queue.finish(m.request.get(), NetRequest::Success, 200);
    ASSERT_TRUE(ready(m.done));
    EXPECT_EQ(m.handler->statuses, (std::vector<NetRequest::Status>{NetRequest::Failed, NetRequest::Success}));
    EXPECT_EQ(m.request->response.status, NetRequest::Success);
}

TEST(NetQueue, ShutdownAbortsRunningThenWaitingRequests) {
    LogCapture log;
    auto queue = std::make_unique<FakeNetQueue>();
    queue->start();
    std::vector<Made> made;
    std::vector<NetRequest*> order;
    std::mutex orderMutex;
    auto add = [&](int i) {
        made.push_back(makeRequest(std::to_string(i)));
        // Records the order in which handlers hear of the end. The queue may call the hook from
        // its worker, hence the mutex.
        made.back().handler->onCompleteHook = [&](NetRequest* request) {
            std::lock_guard lock(orderMutex);
            order.push_back(request);
        };
        queue->enqueue(made.back().request);
    };
    for (int i = 0; i < 3; ++i)
        add(i);
    // Requests 0 to 2 must be running before the worker is held. Requests 3 and 4 are added while
    // it is held, so they are still waiting when the shutdown begins.
    ASSERT_TRUE(queue->waitStarted(3));
    queue->hold();
    ASSERT_TRUE(queue->waitHeld());
    add(3);
    add(4);

    // shutdown() blocks until the worker has finished, and the worker is held, so the call needs a
    // thread of its own. The log line shows that the shutdown is under way. Releasing earlier
    // could let the worker start requests 3 and 4, and the expected groups of three and two would
    // no longer hold.
    std::thread stopper([&] { queue->shutdown(); });
    ASSERT_TRUE(log.waitFor("NetQueue: Waiting for worker thread to finish..."));
    queue->release();
    stopper.join();

    for (auto& m : made) {
        ASSERT_TRUE(ready(m.done));
        EXPECT_EQ(m.request->response.status, NetRequest::Aborted);
        EXPECT_EQ(m.handler->completions(), 1u);
    }
    // Running requests are aborted in the order they started (0, 1, 2), then the waiting ones from
    // the newest back (4, 3).
    const std::vector<NetRequest*> expected{made[0].request.get(), made[1].request.get(), made[2].request.get(),
                                            made[4].request.get(), made[3].request.get()};
    EXPECT_EQ(order, expected);
    std::vector<std::string> aborting;
    // Both groups are logged with the same wording: the first line counts the three that were
    // running, the second the two that never started.
    for (const auto& line : log.texts())
        if (line.rfind("NetQueue: Aborting", 0) == 0) aborting.push_back(line);
    EXPECT_EQ(aborting, (std::vector<std::string>{"NetQueue: Aborting (3) in progress requests",
                                                  "NetQueue: Aborting (2) in progress requests"}));
}

// The end of the process waits for a held worker only so long, and for a free one until it stops.
TEST(NetQueue, ShutdownWithinGivesUpOnAHeldWorkerAndStopsAFreeOne) {
    // A shared pointer, because the shutdown can still be using the queue after shutdownWithin has
    // given up and returned.
    auto held = std::make_shared<FakeNetQueue>();
    held->start();
    std::vector<Made> made = enqueueNumbered(*held, 1);
    ASSERT_TRUE(held->waitStarted(1));
    held->hold();
    ASSERT_TRUE(held->waitHeld());
    // The worker cannot stop while it is held, so the 50 ms run out and the result is false. The
    // request is then still open, as the zero wait on the next line shows.
    EXPECT_FALSE(orvane::net::shutdownWithin(held, 50ms));
    EXPECT_EQ(made[0].done.wait_for(0s), std::future_status::timeout);
    held->release();  // the shutdown goes on in the background and aborts the request
    ASSERT_TRUE(ready(made[0].done));
    EXPECT_EQ(made[0].request->response.status, NetRequest::Aborted);

    auto free = std::make_shared<FakeNetQueue>();
    free->start();
    std::vector<Made> waiting = enqueueNumbered(*free, 1);
    ASSERT_TRUE(free->waitStarted(1));
    // Here true means that the worker has stopped, so the request must already be complete and a
    // zero wait is enough. The 60 seconds are only an upper bound.
    EXPECT_TRUE(orvane::net::shutdownWithin(free, 60s));
    EXPECT_EQ(waiting[0].done.wait_for(0s), std::future_status::ready);
    // No queue counts as already stopped, even with no time allowed.
    EXPECT_TRUE(orvane::net::shutdownWithin(nullptr, 0ms));
}

TEST(NetQueue, RequestsOnAQueueThatIsNotRunningCompleteAtOnceAsAborted) {
    FakeNetQueue queue;
    // Without a worker, enqueue itself must complete the request before it returns. That is why
    // the wait is zero and the handler's thread must be the calling one. A failed ASSERT in here
    // leaves only the lambda, not the test.
    auto check = [&](const char* when) {
        LogCapture log;
        auto m = makeRequest(when);
        queue.enqueue(m.request);
        ASSERT_EQ(m.done.wait_for(0ms), std::future_status::ready) << when;
        EXPECT_EQ(m.request->response.status, NetRequest::Aborted) << when;
        EXPECT_EQ(m.handler->threads, std::vector<std::thread::id>{std::this_thread::get_id()}) << when;
        EXPECT_TRUE(log.texts().empty()) << when;
    };
    check("before start");
    queue.start();
    queue.shutdown();
    check("after shutdown");

    LogCapture log;
    // A repeated shutdown is allowed: it logs that it was asked, finds no thread and returns.
    queue.shutdown();
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"NetQueue: Initiating shutdown.", "NetQueue: No thread currently running"}));
}

TEST(NetQueue, RequestsEnqueuedDuringShutdownNeverHang) {
    auto queue = std::make_unique<FakeNetQueue>();
    queue->start();
    std::atomic<bool> stop{false};
    std::vector<Made> made;
    std::mutex mutex;
    std::condition_variable changed;
    size_t enqueued = 0;
    size_t enqueuedAfterShutdown = 0;
    bool shutDown = false;
    std::thread producer([&] {
        while (!stop) {
            // Only the producer touches this vector until it is joined, so it needs no lock. The
            // counters below are read by the test's thread meanwhile and are changed under the
            // mutex.
            made.push_back(makeRequest("late"));
            queue->enqueue(made.back().request);
            {
                std::lock_guard lock(mutex);
                ++enqueued;
                // Counts the enqueue calls that ended after shutdown() had returned. With a single
                // producer, at most the first of them can have begun before that.
                enqueuedAfterShutdown += shutDown ? 1 : 0;
            }
            changed.notify_all();
        }
    });
    // The condition is evaluated with the mutex held, so it may read the counters directly. A
    // false result means that 60 seconds passed without it coming true.
    auto waitUntil = [&](const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, done);
    };
    // Requests arrive before, during and after the shutdown.
    ASSERT_TRUE(waitUntil([&] { return enqueued >= 20; }));
    queue->shutdown();
    {
        std::lock_guard lock(mutex);
        shutDown = true;
    }
    ASSERT_TRUE(waitUntil([&] { return enqueuedAfterShutdown >= 20; }));
    stop = true;
    producer.join();
    ASSERT_FALSE(made.empty());
    for (auto& m : made) {
        // With the producer joined, every enqueue has returned and the shutdown is over, so
        // nothing may still be pending. The test finishes no request through the transport, which
        // leaves Aborted as the expected end for each, whether it came before, during or after the
        // shutdown.
        ASSERT_EQ(m.done.wait_for(0ms), std::future_status::ready);
        EXPECT_EQ(m.request->response.status, NetRequest::Aborted);
    }
}

TEST(NetQueue, TheWorkerNamesItsThread) {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> names;
    // The observer runs on the thread that is being named, so get_id() gives the worker's id,
    // compared below with the test's own. It must be set before start(), as the worker names
    // itself when it begins.
    threadpool::setThreadNameObserverForTesting([&](const std::string& name) {
        std::lock_guard lock(mutex);
        names.emplace_back(name, std::this_thread::get_id());
    });
    FakeNetQueue queue;
    queue.start();
    queue.shutdown();
    // The observer refers to local variables, so it is removed before they go out of scope. The
    // shutdown above comes first, so that the worker no longer writes to names when it is read
    // without the lock.
    threadpool::setThreadNameObserverForTesting({});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].first, "NetQueue::thread_fn");
    EXPECT_NE(names[0].second, std::this_thread::get_id());
}

TEST(NetQueue, ARetryAfterNoNetworkIsTakenNextAndFailsAgain) {
    FakeNetQueue queue;
    queue.network = false;
    queue.start();
    auto m = makeRequest("offline");
    // The first NoNetwork outcome is answered with Retry. The request is then taken again, meets
    // the same missing network and ends with that status, so the handler sees NoNetwork twice and
    // the transport never starts it.
    m.handler->answers = {NetHandler::Retry};
    queue.enqueue(m.request);
    ASSERT_TRUE(ready(m.done));
    EXPECT_EQ(m.handler->statuses, (std::vector<NetRequest::Status>{NetRequest::NoNetwork, NetRequest::NoNetwork}));
    EXPECT_EQ(m.request->response.status, NetRequest::NoNetwork);
    EXPECT_TRUE(queue.started().empty());
}

// The refusal names the part at fault and, for a value, the name of its header or cookie, but not
// the value itself.
TEST(NetQueue, ControlCharactersThatWouldSplitProtocolLinesFailTheRequest) {
    struct Case {
        const char* what;
        std::function<void(NetRequest&)> spoil;
        const char* fault;
    };
    const Case cases[] = {
        {"host", [](NetRequest& r) { r.host = "a.test\n.evil\tTRUE"; }, "control character in the host"},
        {"address", [](NetRequest& r) { r.url += "\r\nX: 1"; }, "control character in the address"},
        {"header name", [](NetRequest& r) { r.headers["X\r\nEvil"] = "1"; }, "control character in a header name"},
        {"header value", [](NetRequest& r) { r.headers["X"] = "1\r\nEvil: 1"; },
         "control character in the value of header X"},
        {"cookie name", [](NetRequest& r) { r.cookies["s\nid"] = "1"; }, "control character in a cookie name"},
        {"cookie value", [](NetRequest& r) { r.cookies["sid"] = "1\tx"; },
         "control character in the value of cookie sid"},
    };
    // The same queue takes all the cases, so a refused request must also leave the worker able to
    // handle the next one.
    FakeNetQueue queue;
    queue.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log(LogCapture::CrashReports::On);
        auto m = makeRequest("refused");
        // Spoiled after the request is built and before it is enqueued, so it is the queue's own
        // check that has to catch it.
        c.spoil(*m.request);
        queue.enqueue(m.request);
        ASSERT_TRUE(ready(m.done));
        EXPECT_EQ(m.request->response.status, NetRequest::Failed);
        EXPECT_EQ(m.request->response.errorText, std::string("Request refused: ") + c.fault);
        EXPECT_EQ(m.handler->statuses, std::vector<NetRequest::Status>{NetRequest::Failed});
        const std::string refusal = std::string("NetQueue: Request refused (") + c.fault + "): ";
        const auto line = log.find(refusal);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->level, "Error");
        EXPECT_TRUE(log.contains(refusal, LogCapture::Kind::Breadcrumb));
        // No record, in its whole form, may contain a raw line end, or a refused address could
        // split one log record into two.
        for (const auto& whole : log.take())
            EXPECT_EQ(whole.find_first_of("\r\n"), std::string::npos) << whole;
    }
    EXPECT_TRUE(queue.started().empty());

    // A tab inside a header value is allowed.
    auto m = makeRequest("tab");
    // The tab is refused in a host or a cookie value, as the cases above show, but it does not end
    // a header line, so here the request reaches the transport.
    m.request->headers["X"] = "a\tb";
    queue.enqueue(m.request);
    ASSERT_TRUE(queue.waitStarted(1));
    queue.finish(m.request.get(), NetRequest::Success);
    ASSERT_TRUE(ready(m.done));
    EXPECT_EQ(m.request->response.status, NetRequest::Success);
}

TEST(NetQueue, WithoutNetworkEveryWaitingRequestFailsInOnePass) {
    FakeNetQueue queue;
    queue.network = false;
    queue.hold();
    queue.start();
    // Eight is more than the six that may run at once. The limit must not matter here, since a
    // request failed for lack of network never takes a running place.
    std::vector<Made> made = enqueueNumbered(queue, 8);
    queue.release();
    for (auto& m : made) {
        ASSERT_TRUE(ready(m.done));
        EXPECT_EQ(m.request->response.status, NetRequest::NoNetwork);
        // The code is set to 0 for this failure; it does not stay at the default of -100.
        EXPECT_EQ(m.request->response.responseCode, 0);
        EXPECT_EQ(m.request->response.errorText, "No network connection available");
    }
    EXPECT_TRUE(queue.started().empty());
}

// The refused address is logged with every control byte and DEL as \xNN, tab and line ends too.
TEST(NetQueue, ARefusedAddressIsLoggedWithItsControlBytesInHex) {
    FakeNetQueue queue;
    queue.start();
    LogCapture log;
    auto m = makeRequest("a");
    // Carriage return becomes \x0d, line feed \x0a, tab \x09 and DEL \x7f. In the expected text
    // the 1 after \x09 is the plain digit from the address, not part of the escape.
    m.request->url += "\r\nX:\t1\x7f";
    queue.enqueue(m.request);
    ASSERT_TRUE(ready(m.done));
    const auto line = log.find("NetQueue: Request refused (control character in the address): ");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, "NetQueue: Request refused (control character in the address): "
                          "http://queue.test/a\\x0d\\x0aX:\\x091\\x7f");
}

}  // namespace
