// Calls without payload complete through the success handler.
#include "cardellservices/SuccessHandler.h"

#include "net/NetRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using io::cardellservices::ServiceError;
using io::cardellservices::SuccessHandler;
using orvane::net::NetHandler;
using orvane::net::NetRequest;

// Each row gets its own handler because a promise can be set only once. The action, the delivered
// error and the callback are checked together, so a status that fails the request but still ran
// onSuccess would show.
TEST(SuccessHandler, DeliversTheOutcomeThenRunsOnSuccess) {
    struct Case {
        NetRequest::Status status;
        ServiceError delivered;
        NetHandler::FinishAction action;
        bool runsOnSuccess;
    };
    const Case cases[] = {
        {NetRequest::Success, ServiceError::None, NetHandler::Done, true},
        {NetRequest::Failed, ServiceError::RequestFailed, NetHandler::Failed, false},
        {NetRequest::TimedOut, ServiceError::RequestFailed, NetHandler::Failed, false},
        {NetRequest::NoNetwork, ServiceError::RequestFailed, NetHandler::Failed, false},
        {NetRequest::DnsFailure, ServiceError::RequestFailed, NetHandler::Failed, false},
        {NetRequest::Aborted, ServiceError::RequestFailed, NetHandler::Failed, false},
    };
    for (const Case& c : cases) {
        auto handler = std::make_shared<SuccessHandler>();
        std::future<ServiceError> future = handler->promise.get_future();
        int runs = 0;
        bool readyWhenRun = false;
        // Captures locals by reference, which holds as long as the callback runs inside
        // onComplete. The zero-second wait only polls: ready here means the promise was set before
        // the callback ran.
        handler->onSuccess = [&] {
            ++runs;
            readyWhenRun = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        NetRequest request(NetRequest::POST, "https://h.invalid/x", "agent");
        request.setHandler(handler);
        request.response.status = c.status;
        // The code contradicts the status on purpose: 500 with Success, 200 with the failures. A
        // handler that judged by the code would get every row wrong.
        request.response.responseCode = c.status == NetRequest::Success ? 500 : 200;  // never looked at
        // One MiB (1 << 20 bytes) of payload must neither stop the transfer nor change the
        // outcome.
        const std::string body(1 << 20, 'x');
        EXPECT_EQ(handler->onData(&request, body.data(), body.size()), NetHandler::Continue);
        EXPECT_EQ(handler->onComplete(&request), c.action) << c.status;
        // Must follow onComplete: get() blocks until the promise is set, and it empties the future
        // that the callback polls.
        EXPECT_EQ(future.get(), c.delivered) << c.status;
        EXPECT_EQ(runs, c.runsOnSuccess ? 1 : 0) << c.status;
        EXPECT_EQ(readyWhenRun, c.runsOnSuccess) << c.status;
    }
}

TEST(SuccessHandler, WithoutOnSuccessStillDelivers) {
    SuccessHandler handler;
    auto future = handler.promise.get_future();
    NetRequest request(NetRequest::DELETE, "https://h.invalid/x", "agent");
    request.response.status = NetRequest::Success;
    EXPECT_EQ(handler.onComplete(&request), NetHandler::Done);
    EXPECT_EQ(future.get(), ServiceError::None);
}

// The future is declared outside the inner scope so that it outlives the handler and its promise.
// A waiter then gets an exception instead of blocking for good.
TEST(SuccessHandler, DestroyedUnsetLeavesABrokenPromise) {
    std::future<ServiceError> future;
    {
        SuccessHandler handler;
        future = handler.promise.get_future();
    }
    try {
        future.get();
        // Reached only if get() returns a value; without it the test would pass when nothing is
        // thrown.
        ADD_FAILURE() << "no broken promise";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
}

}  // namespace
