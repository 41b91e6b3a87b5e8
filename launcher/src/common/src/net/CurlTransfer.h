#pragma once
// The libcurl transport's session and per-request transfer (internal to CurlNetQueue).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "net/CurlApi.h"
#include "net/CurlNetQueue.h"
#include "net/NetQueue.h"

namespace orvane::net {

// One multi handle per worker. `failedStarts` holds the results of transfers that could not
// be set up or added; the next perform hands them to the queue so they complete at once.
class CurlSession : public ANetQueueSession {
public:
    CurlSession();
    ~CurlSession() override;
    int close() override;

    CURLM* multi = nullptr;
    std::vector<ActionResult> failedStarts;
};

// One request's transfer: a fresh easy handle per attempt.
class CurlNetQueueAction : public ANetQueueAction {
public:
    ~CurlNetQueueAction() override;
    void start(std::string_view userAgent, std::unique_ptr<ANetQueueSession>& session) override;
    void abort(std::unique_ptr<ANetQueueSession>& session) override;
    void reset() override;
    void release(std::unique_ptr<ANetQueueSession>& session) override;

    // Called with the bytes moved so far (received and sent): a change restarts the stall clock.
    // True, and `stalled` set, once nothing moved for kStallSeconds by `now`.
    bool noteProgress(curl_off_t moved, std::chrono::steady_clock::time_point now);
    // Whether nothing moved for kStallSeconds by `now`.
    bool isStalledAt(std::chrono::steady_clock::time_point now) const;

    uint64_t readPosition = 0;
    // When the attempt started or a byte last moved (a header line counts), and the count then.
    std::chrono::steady_clock::time_point lastMoved = std::chrono::steady_clock::now();
    curl_off_t movedBytes = 0;
    bool stalled = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* easy = nullptr;
    struct curl_slist* headerList = nullptr;

private:
    // Sets every option; false (with the reason) when the transfer must not run.
    bool setOptions(std::string_view userAgent, std::string& failure);
    void freeTransfer();
};

// The Netscape cookie-file lines for the request's cookies, joined by "\n". Cookies of an
// https request are marked secure; cookies whose name or value would break the line format
// (tab, CR, LF, NUL) or whose name is empty are left out.
std::string cookieLines(const NetRequest& request);

// The libcurl callbacks; the user data is the CurlNetQueueAction.
size_t writeCallback(char* data, size_t size, size_t count, void* action);
size_t readCallback(char* buffer, size_t size, size_t count, void* action);
int seekCallback(void* action, curl_off_t offset, int origin);
size_t headerCallback(char* data, size_t size, size_t count, void* action);
int progressCallback(void* action, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);

}  // namespace orvane::net
