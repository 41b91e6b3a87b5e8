/*
 * Runs requests as libcurl transfers on one multi handle per session. start() builds an easy
 * handle for a request, applies its options and adds it to the session; perform() drives the
 * handles and returns results for transfers that ended or could not start. While a transfer runs,
 * libcurl calls the callbacks at the end, which receive the action as their pointer and hand
 * bytes, headers and progress to its request and handler. So the action has to outlive its easy
 * handle, and the handle has to leave the session through release() before it is freed.
 */
#include "net/CurlNetQueue.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "net/CurlTransfer.h"
#include "net/CurlTransferOutcome.h"
#include "net/NetHandler.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "CurlNetQueue"

// CURLOPT_PROTOCOLS, CURLOPT_REDIR_PROTOCOLS (the fallback before libcurl 7.85) and
// CURLINFO_TLS_SESSION still work in every libcurl 7.x.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace orvane::net {

namespace {

// A count that differs from the delivered one makes libcurl end the transfer. Zero would not do,
// since it would accept an empty delivery.
constexpr size_t kRefuse = std::numeric_limits<size_t>::max();

// libcurl's receive buffer: its 16 KiB default costs about three system calls per 16 KiB.
constexpr long kReceiveBufferSize = 512 * 1024;

CurlNetQueueAction* asAction(void* pointer) {
    // Valid only because setOptions registers `this` as a CurlNetQueueAction*; a base-class
    // pointer turned into void* could give a wrong address here.
    return static_cast<CurlNetQueueAction*>(pointer);
}

CurlSession* asCurlSession(std::unique_ptr<ANetQueueSession>& session) {
    // Null for an empty pointer as well as for another session type, so callers check the result.
    return dynamic_cast<CurlSession*>(session.get());
}

bool breaksCookieLine(const std::string& text) {
    // A tab splits fields, a line break splits records, and a NUL would cut the text at c_str().
    // The length 4 keeps the NUL in the search set.
    return text.find_first_of(std::string_view("\t\r\n\0", 4)) != std::string::npos;
}

// Requests and every redirect they follow speak "https" only: a redirect to another scheme
// ends the transfer with CURLE_UNSUPPORTED_PROTOCOL. The text options came with libcurl 7.85;
// older ones take the bit masks. False when neither form is taken.
bool restrictToHttps(CURL* easy) {
    if (curlapi::curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
        curlapi::curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK)
        return true;
    return curlapi::curl_easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS)) == CURLE_OK &&
           curlapi::curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS)) == CURLE_OK;
}

// libcurl's packed version of major.minor.patch.
constexpr unsigned int packedVersion(unsigned major, unsigned minor, unsigned patch) {
    // 7.44.0 gives 7 * 65536 + 44 * 256 + 0 = 470016, the same form as version_num.
    return major * 65536 + minor * 256 + patch;
}

// Moves the finished transfers that libcurl reports into `results`.
void readCompleted(CurlSession& curl, std::vector<ActionResult>& results) {
    int left = 0;
    // The message is libcurl's memory and does not survive removing or cleaning up its handle, so
    // the result is built in `record`.
    while (CURLMsg* message = curlapi::curl_multi_info_read(curl.multi, &left)) {
        if (!checkMessage(*message)) continue;
        ActionResult record;
        if (completeTransfer(*message, record)) results.push_back(std::move(record));
    }
}

}  // namespace

// ---- CurlNetQueue ------------------------------------------------------------------------------

CurlNetQueue::~CurlNetQueue() {
    // Called here because virtual calls still reach this class's overrides; in the base destructor
    // they no longer would.
    shutdown();
}

std::unique_ptr<ANetQueueSession> CurlNetQueue::createSession() {
    return std::make_unique<CurlSession>();
}

ANetQueueAction* CurlNetQueue::createAction() {
    return new CurlNetQueueAction();
}

std::vector<ActionResult> CurlNetQueue::perform(int& runningCount, std::unique_ptr<ANetQueueSession>& session) {
    CurlSession* curl = asCurlSession(session);
    if (curl == nullptr) return {};
    std::vector<ActionResult> results;
    // Taking the list empties it, so a failed start is reported once, even when there is no multi
    // handle.
    results.swap(curl->failedStarts);
    if (curl->multi == nullptr) return results;

    int running = 0;
    // Old libcurl versions ask with this code to be called again at once.
    while (curlapi::curl_multi_perform(curl->multi, &running) == CURLM_CALL_MULTI_PERFORM) {
    }
    runningCount = running;
    // Transfers that finished inside this perform (or failed to start) complete at once; only
    // a pass with nothing finished blocks for activity, so a free slot never waits on others.
    readCompleted(*curl, results);
    if (results.empty()) {
        // Waits at most 1000 ms and moves no data itself; whatever woke it is handled by the next
        // call's curl_multi_perform.
        curlapi::curl_multi_wait(curl->multi, nullptr, 0, 1000, nullptr);
        readCompleted(*curl, results);
    }
    return results;
}

// ---- CurlSession -------------------------------------------------------------------------------

CurlSession::CurlSession() : multi((curlSessionOpened(), curlapi::curl_multi_init())) {}

CurlSession::~CurlSession() {
    // The count drops here and not in close(), so that curl_multi_cleanup still runs while the
    // session counts as open.
    curlSessionClosed();
}

int CurlSession::close() {
    const int result = curlapi::curl_multi_cleanup(multi);
    // perform() tests for this null and then leaves libcurl alone.
    multi = nullptr;
    return result;
}

// ---- CurlNetQueueAction ------------------------------------------------------------------------

CurlNetQueueAction::~CurlNetQueueAction() {
    // The easy handle goes before `request`, which its callbacks dereference.
    freeTransfer();
    readPosition = 0;
    request.reset();
}

void CurlNetQueueAction::freeTransfer() {
    // The handle goes before the header list, because libcurl keeps a pointer to the list and not
    // a copy. By now the handle must have left its multi handle. Nulling both members makes a
    // second call do nothing.
    if (easy != nullptr) {
        curlapi::curl_easy_cleanup(easy);
        easy = nullptr;
    }
    if (headerList != nullptr) {
        curlapi::curl_slist_free_all(headerList);
        headerList = nullptr;
    }
}

void CurlNetQueueAction::start(std::string_view userAgent, std::unique_ptr<ANetQueueSession>& session) {
    readPosition = 0;
    // The stall clock starts with the attempt, so time that passed since an earlier attempt does
    // not count.
    lastMoved = std::chrono::steady_clock::now();
    movedBytes = 0;
    stalled = false;
    freeTransfer();

    std::string failure;
    easy = curlapi::curl_easy_init();
    bool ready = false;
    if (easy == nullptr) {
        failure = "Transfer could not be set up";
    } else if (setOptions(userAgent, failure)) {
        CurlSession* curl = asCurlSession(session);
        // Added only after setOptions succeeded, so a request whose HTTPS limit or key pins were
        // refused never reaches the network.
        if (curl != nullptr && curlapi::curl_multi_add_handle(curl->multi, easy) == CURLM_OK)
            ready = true;
        else
            failure = "Transfer could not be added to the session";
    }
    if (ready) return;

    // A transfer that cannot run completes at once as failed instead of waiting for shutdown.
    SENTRY_LOG(Error, Network) << "NetQueue: " << failure << ": " << request->getLogName();
    if (CurlSession* curl = asCurlSession(session)) {
        ActionResult result;
        // The result holds a plain pointer, so the action must live until the result that
        // perform() hands out has been dealt with.
        result.action = this;
        result.responseCode = 0;
        result.errorText = failure;
        result.status = NetRequest::Failed;
        curl->failedStarts.push_back(std::move(result));
    }
}

bool CurlNetQueueAction::setOptions(std::string_view userAgent, std::string& failure) {
    NetRequest& req = *request;
    // A string_view need not end in NUL. libcurl copies string options, so this local and `pins`
    // may go at the return.
    const std::string agent(userAgent);
    void* self = this;

    curlapi::curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curlapi::curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    curlapi::curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    // Not copied: libcurl writes its error text into this member during the transfer. Clearing it
    // drops the text of an earlier attempt.
    curlapi::curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, static_cast<char*>(errorBuffer));
    errorBuffer[0] = 0;
    if (!restrictToHttps(easy)) {
        failure = "HTTPS-only transfers could not be set up";
        return false;
    }
    curlapi::curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curlapi::curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_WHATEVER));
    curlapi::curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Bounds the whole transfer, where 0 means no limit; the stall check works beside it.
    curlapi::curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeoutMs));
    // The progress callback fails an attempt that moved no byte for kStallSeconds (libcurl calls
    // it about once a second when nothing moves; its own low-speed check averages the speed and
    // so notices a stall seconds late). The connection has the same bound.
    curlapi::curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kStallSeconds);
    curlapi::curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curlapi::curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeCallback);
    curlapi::curl_easy_setopt(easy, CURLOPT_INFILESIZE, static_cast<long>(req.body.size()));
    curlapi::curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progressCallback);
    // libcurl leaves the progress callback off by default, and without it neither abortRequested
    // nor a stall would be noticed.
    curlapi::curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curlapi::curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readCallback);
    curlapi::curl_easy_setopt(easy, CURLOPT_WRITEDATA, self);
    curlapi::curl_easy_setopt(easy, CURLOPT_XFERINFODATA, self);
    curlapi::curl_easy_setopt(easy, CURLOPT_READDATA, self);
    curlapi::curl_easy_setopt(easy, CURLOPT_PRIVATE, self);
    if (req.getResumeOffset() > 0)
        curlapi::curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<long>(req.getResumeOffset()));
    curlapi::curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    if (!req.cookies.empty()) {
        // libcurl reads one cookie-file line per call: a joined list would send the first only.
        const std::string lines = cookieLines(req);
        // With "a\nbc" the first pass takes 0..1 and sets begin to 2; the second finds no line
        // break, takes 2..4 and sets begin to 5, which ends the loop.
        for (size_t begin = 0; begin < lines.size();) {
            size_t end = lines.find('\n', begin);
            if (end == std::string::npos) end = lines.size();
            curlapi::curl_easy_setopt(easy, CURLOPT_COOKIELIST, lines.substr(begin, end - begin).c_str());
            begin = end + 1;
        }
    }
    curlapi::curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &headerCallback);
    curlapi::curl_easy_setopt(easy, CURLOPT_HEADERDATA, self);
    // The append copies each line, but the list itself must stay alive as long as the handle uses
    // it, hence the member.
    for (const auto& line : req.getHeaderLines())
        headerList = curlapi::curl_slist_append(headerList, line.c_str());
    curlapi::curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<void*>(headerList));

    switch (req.method) {
    case NetRequest::POST:
    case NetRequest::PUT:
        // Upload mode takes the body from readCallback and would send PUT; CURLOPT_CUSTOMREQUEST
        // puts the request's own verb in its place. The seek callback lets libcurl rewind the body
        // when it has to send it again.
        curlapi::curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curlapi::curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, methodText(req.method));
        curlapi::curl_easy_setopt(easy, CURLOPT_SEEKDATA, self);
        curlapi::curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &seekCallback);
        break;
    case NetRequest::DELETE:
        curlapi::curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    default:
        break;
    }

    const std::string pins = req.getPinnedKeysString();
    if (!pins.empty() && curlapi::curl_easy_setopt(easy, CURLOPT_PINNEDPUBLICKEY, pins.c_str()) != CURLE_OK) {
        // Never carry on unpinned: the caller asked for these keys only.
        SENTRY_REPORT(Error) << "NetQueue: failed to pin certificates... request not sent.";
        failure = "Public key pinning could not be applied";
        return false;
    }

    struct curl_tlssessioninfo* session = nullptr;
    const CURLcode sessionResult = curlapi::curl_easy_getinfo(easy, CURLINFO_TLS_SESSION, &session);
    if (sessionResult != CURLE_OK) {
        // Only the Schannel options below depend on this answer, so the transfer goes on without
        // it.
        SENTRY_LOG(Error, Network) << "Unable to get SSL session info. Failed with result: "
                                   << std::to_string(sessionResult);
        return true;
    }
    if (session == nullptr) {
        SENTRY_LOG(Warning, Network) << "Successfully got SSL session info, but it is empty.";
        return true;
    }
    if (session->backend != CURLSSLBACKEND_SCHANNEL) return true;
    const curl_version_info_data* version = curlapi::curl_version_info(CURLVERSION_FIFTH);
    // The bound 7.43.255 is 470015, so 7.44.0 (470016) is the first release that passes; 7.76.255
    // below admits 7.77.0 in the same way.
    if (version != nullptr && version->version_num > packedVersion(7, 43, 255)) {
        curlapi::curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_REVOKE));
    } else {
        SENTRY_LOG(Warning, Network) << "Curl version is older than 7.44.0. Not setting CURLSSLOPT_NO_REVOKE";
    }
    version = curlapi::curl_version_info(CURLVERSION_FIFTH);
    if (version != nullptr && version->version_num > packedVersion(7, 76, 255)) {
        curlapi::curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, "SCH_USE_STRONG_CRYPTO");
    } else {
        SENTRY_LOG(Warning, Network) << "Curl version is older than 7.77.0. Not setting SCH_USE_STRONG_CRYPTO";
    }
    return true;
}

bool CurlNetQueueAction::noteProgress(curl_off_t moved, std::chrono::steady_clock::time_point now) {
    // Any change counts as movement, also a smaller total. `stalled` is set below and cleared by
    // start(), so it can still be read after the transfer ended.
    if (moved != movedBytes) {
        movedBytes = moved;
        lastMoved = now;
        return false;
    }
    if (isStalledAt(now)) stalled = true;
    return stalled;
}

bool CurlNetQueueAction::isStalledAt(std::chrono::steady_clock::time_point now) const {
    // The bound is inclusive: after a last movement at second 5, the attempt is stalled from
    // second 5 + kStallSeconds on.
    return now - lastMoved >= std::chrono::seconds(kStallSeconds);
}

void CurlNetQueueAction::release(std::unique_ptr<ANetQueueSession>& session) {
    CurlSession* curl = asCurlSession(session);
    if (curl == nullptr) return;
    // libcurl wants this order: out of the multi handle, then cleanup. The null keeps freeTransfer
    // from cleaning up the same handle twice; the header list stays until freeTransfer runs.
    curlapi::curl_multi_remove_handle(curl->multi, easy);
    curlapi::curl_easy_cleanup(easy);
    easy = nullptr;
}

void CurlNetQueueAction::abort(std::unique_ptr<ANetQueueSession>& session) {
    release(session);
}

void CurlNetQueueAction::reset() {
    readPosition = 0;
    freeTransfer();
    // Drops the value left by the previous transfer. `request` may be null here, unlike in
    // start().
    if (request) request->primaryIp.clear();
}

// ---- Cookies -----------------------------------------------------------------------------------

std::string cookieLines(const NetRequest& request) {
    const bool secure = request.url.rfind("https://", 0) == 0;
    std::string lines;
    for (const auto& [name, value] : request.cookies) {
        if (name.empty() || breaksCookieLine(name) || breaksCookieLine(value)) continue;
        if (!lines.empty()) lines += '\n';
        // Tab-separated fields: domain, subdomains, path, secure, expiry (0 for a session cookie),
        // name, value. Host h with cookie a=1 over https gives h, TRUE, /, TRUE, 0, a, 1.
        lines += request.host + "\tTRUE\t/\t" + (secure ? "TRUE" : "FALSE") + "\t0\t" + name + "\t" + value;
    }
    return lines;
}

// ---- Callbacks ---------------------------------------------------------------------------------

size_t writeCallback(char* data, size_t size, size_t count, void* pointer) {
    CurlNetQueueAction* action = asAction(pointer);
    if (action == nullptr) return kRefuse;
    const size_t n = size * count;
    NetHandler* handler = action->request->handler.get();
    // Without a handler the bytes are dropped but counted as taken, so the transfer still
    // completes.
    if (handler == nullptr) return n;
    return handler->onData(action->request.get(), data, n) == NetHandler::Continue ? n : kRefuse;
}

size_t readCallback(char* buffer, size_t, size_t count, void* pointer) {
    CurlNetQueueAction* action = asAction(pointer);
    if (action == nullptr) return CURL_READFUNC_ABORT;
    const std::string& body = action->request->body;
    // The comparison keeps the unsigned subtraction from wrapping. With a body of 10 bytes,
    // position 8 and room for 16, remaining and k are 2; the next call returns 0, which tells
    // libcurl that the body has ended.
    const uint64_t remaining = body.size() > action->readPosition ? body.size() - action->readPosition : 0;
    const size_t k = static_cast<size_t>(std::min<uint64_t>(count, remaining));
    // copy() throws when the position is past the end; the clamped step below and the range check
    // in seekCallback keep it within 0..size.
    body.copy(buffer, k, action->readPosition);
    action->readPosition += k;
    return k;
}

int seekCallback(void* pointer, curl_off_t offset, int origin) {
    CurlNetQueueAction* action = asAction(pointer);
    if (action == nullptr) return CURL_SEEKFUNC_FAIL;
    const auto length = static_cast<curl_off_t>(action->request->body.size());
    curl_off_t target = 0;
    switch (origin) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<curl_off_t>(action->readPosition) + offset;
        break;
    case SEEK_END:
        target = length + offset;
        break;
    default:
        SENTRY_LOG(Error, Network) << "NetQueue: CURL seek callback got invalid origin value: "
                                   << std::to_string(origin);
        sentry::ReportLog(sentry::Level::Error, TUNDREL_LOG_FILE, __LINE__).self()
            << logging::sanitized("NetQueue: CURL seek callback got invalid origin value.");
        return CURL_SEEKFUNC_FAIL;
    }
    // A target equal to length is allowed and makes the next read report the end. With 10 bytes,
    // SEEK_END and -4 give 6; a refused target leaves readPosition as it was.
    if (target < 0 || target > length) {
        SENTRY_LOG(Error, Network) << "NetQueue: CURL seek callback out of bounds: " << std::to_string(target)
                                   << " size: " << std::to_string(length);
        sentry::ReportLog(sentry::Level::Error, TUNDREL_LOG_FILE, __LINE__).self()
            << logging::sanitized("NetQueue: CURL seek callback out of bounds.");
        return CURL_SEEKFUNC_FAIL;
    }
    action->readPosition = static_cast<uint64_t>(target);
    return CURL_SEEKFUNC_OK;
}

size_t headerCallback(char* data, size_t size, size_t count, void* pointer) {
    CurlNetQueueAction* action = asAction(pointer);
    if (action == nullptr || data == nullptr) return kRefuse;
    const size_t n = size * count;
    // The progress totals count body bytes only, so without this a slowly arriving response head
    // would look like a stall.
    action->lastMoved = std::chrono::steady_clock::now();
    const std::string_view line(data, n);
    const size_t separator = line.find(": ");
    // A status line such as "HTTP/1.1 200 OK" and the empty line that closes the head have no ":
    // "; they are accepted without being stored.
    if (separator == std::string_view::npos) return n;
    std::string_view value = line.substr(separator + 2);
    // Lines end in CR LF or, from lax servers, in a bare LF.
    if (value.ends_with("\r\n"))
        value.remove_suffix(2);
    else if (value.ends_with('\n'))
        value.remove_suffix(1);
    // A repeated name keeps its last value, and headers of a redirect stay unless a later response
    // overwrites them.
    action->request->response.responseHeaders[std::string(line.substr(0, separator))] = std::string(value);
    return n;
}

int progressCallback(void* pointer, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    CurlNetQueueAction* action = asAction(pointer);
    // A nonzero answer makes libcurl end the transfer.
    if (action == nullptr) return 1;
    if (action->request->abortRequested == 1) return 1;
    if (action->noteProgress(dlnow + ulnow, std::chrono::steady_clock::now())) return 1;
    // Both directions are summed: 300 of 300 bytes sent and 50 of 200 received give 350 of 500. A
    // size libcurl does not know yet counts as 0, so total can be below now.
    if (NetHandler* handler = action->request->handler.get())
        handler->onProgress(action->request.get(), dlnow + ulnow, dltotal + ultotal);
    return 0;
}

}  // namespace orvane::net
