/*
 * Turns a finished libcurl transfer into the queue's ActionResult. checkMessage has to pass first,
 * since completeTransfer uses the message's easy handle and result without testing them.
 * completeTransfer finds the action through the handle's private pointer, then reduces the libcurl
 * result, the HTTP code and the error text to one FailureReason, from which the request's status
 * follows. The error buffer and the stall clock are read from the action itself, so the action and
 * its easy handle must still be alive at that point.
 */
#include "net/CurlTransferOutcome.h"

#include <chrono>
#include <cstring>

#include "net/CurlTransfer.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "CurlNetQueue"

namespace orvane::net {

namespace {

bool contains(const std::string& text, const char* phrase) {
    return text.find(phrase) != std::string::npos;
}

void logTimeout(const NetRequest& request, const std::string& logName) {
    SENTRY_LOG(Info, Network) << "NetQueue: Action timed out: " << logName;
    if (request.verbose) {
        LOGGING_LOG(Info) << "\tTimeout override in msec: " << std::to_string(request.timeoutMs);
    }
}

void logStall(const std::string& logName) {
    SENTRY_LOG(Warning, Network) << "NetQueue: Action stalled, no byte moved for " << std::to_string(kStallSeconds)
                                 << " s: " << logName;
}

void logDnsFailure(const std::string& logName) {
    SENTRY_LOG(Info, Network) << "NetQueue: Failed to contact DNS servers: " << logName;
}

// A scheme other than "https": the request's own address, or where a redirect pointed.
void logRefusedScheme(CurlNetQueueAction& action, const std::string& logName) {
    long redirects = 0;
    // A failed lookup counts as no redirect, so the log line then blames the request's own
    // address.
    if (curlapi::curl_easy_getinfo(action.easy, CURLINFO_REDIRECT_COUNT, &redirects) != CURLE_OK) redirects = 0;
    if (redirects > 0)
        SENTRY_LOG(Error, Network) << "NetQueue: Refused a redirect to an address that is not https: " << logName;
    else
        SENTRY_LOG(Error, Network) << "NetQueue: Refused an address that is not https: " << logName;
}

void reportFailure(const CURLcode& result, const std::string& errorText, const std::string& logName) {
    SENTRY_REPORT(Error) << "NetQueue: Action failed with result \"" << errorText << "\" (" << std::to_string(result)
                         << ") : " << logName;
}

}  // namespace

bool checkMessage(const CURLMsg& message) {
    // libcurl fills data.result only for CURLMSG_DONE, so a message of another kind must not get
    // as far as completeTransfer.
    if (message.msg != CURLMSG_DONE) {
        SENTRY_LOG(Error, Network) << "NetQueue: Unrecognized CURL message: " << std::to_string(message.msg);
        sentry::ReportLog(sentry::Level::Error, TUNDREL_LOG_FILE, __LINE__).self()
            << logging::sanitized("Unrecognized CURL message");
        return false;
    }
    if (message.easy_handle == nullptr) {
        SENTRY_LOG(Error, Network) << "NetQueue: CURL message handler called with no handle: "
                                   << std::to_string(message.msg);
        sentry::ReportLog(sentry::Level::Error, TUNDREL_LOG_FILE, __LINE__).self()
            << logging::sanitized("CURL message handler called with no handle");
        return false;
    }
    return true;
}

bool completeTransfer(const CURLMsg& message, ActionResult& record) {
    char* privatePointer = nullptr;
    // The pointer comes back as a char*, and the cast below holds only if a CurlNetQueueAction*
    // was what the handle was given. A failed lookup is treated as no action, and the record is
    // then left untouched.
    if (curlapi::curl_easy_getinfo(message.easy_handle, CURLINFO_PRIVATE, &privatePointer) != CURLE_OK)
        privatePointer = nullptr;
    auto* action = reinterpret_cast<CurlNetQueueAction*>(privatePointer);
    if (action == nullptr) {
        SENTRY_LOG(Error, Network) << "Curl message received without an action attached.";
        return false;
    }
    const CURLcode result = message.data.result;
    logPrimaryIp(*action, result);

    long responseCode = 0;
    // Stays 0 when no HTTP response arrived, for example after a failed connect.
    if (curlapi::curl_easy_getinfo(action->easy, CURLINFO_RESPONSE_CODE, &responseCode) != CURLE_OK) responseCode = 0;

    std::string errorText;
    bool tlsConnectFailed = false;
    const FailureReason reason = classifyTransfer(result, *action, responseCode, errorText, tlsConnectFailed);
    record.action = action;
    record.responseCode = responseCode;
    record.errorText = std::move(errorText);
    record.status = statusForReason(reason);
    record.tlsConnectFailed = tlsConnectFailed;
    // Stalled and Timeout both become TimedOut in the status, so this flag is what still tells
    // them apart.
    record.stalled = reason == FailureReason::Stalled;
    return true;
}

void logPrimaryIp(CurlNetQueueAction& action, const CURLcode& result) {
    NetRequest& request = *action.request;
    char* address = nullptr;
    // The address string belongs to the easy handle, so it is used here, before the handle can be
    // freed. A transfer that never connected may give a null or empty one.
    if (curlapi::curl_easy_getinfo(action.easy, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address != nullptr &&
        address[0] != 0) {
        LOGGING_LOG(Info) << "NetQueue: Primary ip: " << address << ", Host: " << request.host;
        request.setPrimaryIp(address);
        return;
    }
    SENTRY_LOG(Error, Network) << "NetQueue: No ip address available. Error code " << std::to_string(result)
                               << ", Host: " << request.host;
}

// The first matching test wins, so the order carries meaning: a stall is told from a plain
// time-out or abort first, and the specific connect failures come before the general one.
// errorText is written only when libcurl reports a failure; an HTTP error leaves it as the caller
// passed it.
FailureReason classifyTransfer(const CURLcode& result, CurlNetQueueAction& action, long responseCode,
                               std::string& errorText, bool& tlsConnectFailed) {
    tlsConnectFailed = false;
    const NetRequest& request = *action.request;
    const std::string logName(request.getLogName());

    // libcurl's OK only means that the exchange completed: a 404 is an HttpError here, while a 204
    // is a success.
    if (result == CURLE_OK) return responseCode >= 400 ? FailureReason::HttpError : FailureReason::NoFailure;

    // strnlen keeps the read inside the buffer even if no NUL ends the text.
    errorText.assign(action.errorBuffer, strnlen(action.errorBuffer, sizeof(action.errorBuffer)));
    // Ended by the stall check, or timed out (the connection's bound, the request's own time-out)
    // after as long a silence.
    if ((result == CURLE_ABORTED_BY_CALLBACK && action.stalled) ||
        (result == CURLE_OPERATION_TIMEDOUT && action.isStalledAt(std::chrono::steady_clock::now()))) {
        // Replaces libcurl's own text. With a 60 s time-out, a last byte at 40 s means 20 s of
        // silence and ends here; a last byte at 50 s means only 10 s, less than kStallSeconds, and
        // falls through to Timeout.
        errorText = "No byte moved for " + std::to_string(kStallSeconds) + " s";
        logStall(logName);
        return FailureReason::Stalled;
    }
    // A connect time-out can also arrive as CURLE_COULDNT_CONNECT, where only the message text
    // tells it from a refused connection.
    if (result == CURLE_OPERATION_TIMEDOUT ||
        (result == CURLE_COULDNT_CONNECT && contains(errorText, "Connection timed out"))) {
        logTimeout(request, logName);
        return FailureReason::Timeout;
    }
    if (result == CURLE_COULDNT_CONNECT && contains(errorText, "Could not contact DNS servers")) {
        logDnsFailure(logName);
        return FailureReason::DnsError;
    }
    if (result == CURLE_COULDNT_CONNECT) {
        reportFailure(result, errorText, logName);
        return FailureReason::CurlError;
    }
    // Connect failures have all returned by now; the phrase is searched again because it may
    // accompany some other result code.
    if (result == CURLE_COULDNT_RESOLVE_HOST || contains(errorText, "Could not contact DNS servers")) {
        logDnsFailure(logName);
        return FailureReason::DnsError;
    }
    // The stall check ends a transfer with this same code, so it means a requested abort only
    // because stalled transfers returned earlier.
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        SENTRY_LOG(Info, Network) << "NetQueue: Action aborted: " << logName;
        return FailureReason::AbortedByRequest;
    }
    if (result == CURLE_WRITE_ERROR) {
        SENTRY_REPORT(Warning) << "NetQueue: Action failed in handler write: " << logName;
        return FailureReason::HandlerWriteError;
    }
    if (result == CURLE_UNSUPPORTED_PROTOCOL) {
        logRefusedScheme(action, logName);
        return FailureReason::CurlError;
    }
    // Not reported here: the caller learns of it through the flag, which completeTransfer copies
    // into the record.
    if (result == CURLE_SSL_CONNECT_ERROR) {
        tlsConnectFailed = true;
        return FailureReason::CurlError;
    }
    reportFailure(result, errorText, logName);
    return FailureReason::CurlError;
}

NetRequest::Status statusForReason(const FailureReason& reason) {
    switch (reason) {
    case FailureReason::NoFailure:
        return NetRequest::Success;
    case FailureReason::Timeout:
    case FailureReason::Stalled:
        return NetRequest::TimedOut;
    case FailureReason::DnsError:
        return NetRequest::DnsFailure;
    case FailureReason::AbortedByRequest:
        return NetRequest::Aborted;
    case FailureReason::CurlError:
    case FailureReason::HttpError:
    case FailureReason::HandlerWriteError:
        return NetRequest::Failed;
    }
    // Every enumerator has returned above, so only a number outside the enum gets here. It counts
    // as Failed, with a log line when above 8, the highest enumerator.
    if (static_cast<int32_t>(reason) > 8) {
        SENTRY_LOG(Warning, Network) << "Unknown failure reason: " << std::to_string(static_cast<int32_t>(reason));
    }
    return NetRequest::Failed;
}

}  // namespace orvane::net
