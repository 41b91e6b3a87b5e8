#include "net/CurlTransferOutcome.h"

#include <cstring>

#include "net/CurlTransfer.h"
#include "net/NetLog.h"

namespace orvane::net {

namespace {

constexpr const char* kFile = "CurlNetQueue";

bool contains(const std::string& text, const char* phrase) { return text.find(phrase) != std::string::npos; }

void logTimeout(const NetRequest& request, const std::string& logName)
{
    netlog::breadcrumb(netlog::Level::Info, "NetQueue: Action timed out: " + logName, kFile, __LINE__);
    if (request.verbose) {
        netlog::line(netlog::Level::Info, "\tTimeout override in msec: " + std::to_string(request.timeoutMs), kFile,
                     __LINE__);
    }
}

void logDnsFailure(const std::string& logName)
{
    netlog::breadcrumb(netlog::Level::Info, "NetQueue: Failed to contact DNS servers: " + logName, kFile, __LINE__);
}

void reportFailure(const CURLcode& result, const std::string& errorText, const std::string& logName)
{
    netlog::reportLog(netlog::Level::Error,
                      "NetQueue: Action failed with result \"" + errorText + "\" (" + std::to_string(result) +
                          ") : " + logName,
                      kFile, __LINE__);
}

} // namespace

bool checkMessage(const CURLMsg& message)
{
    if (message.msg != CURLMSG_DONE) {
        netlog::breadcrumb(netlog::Level::Error,
                           "NetQueue: Unrecognized CURL message: " + std::to_string(message.msg), kFile, __LINE__);
        netlog::report(netlog::Level::Error, "Unrecognized CURL message", kFile, __LINE__);
        return false;
    }
    if (message.easy_handle == nullptr) {
        netlog::breadcrumb(netlog::Level::Error,
                           "NetQueue: CURL message handler called with no handle: " + std::to_string(message.msg),
                           kFile, __LINE__);
        netlog::report(netlog::Level::Error, "CURL message handler called with no handle", kFile, __LINE__);
        return false;
    }
    return true;
}

bool completeTransfer(const CURLMsg& message, ActionResult& record)
{
    char* privatePointer = nullptr;
    if (curlapi::curl_easy_getinfo(message.easy_handle, CURLINFO_PRIVATE, &privatePointer) != CURLE_OK)
        privatePointer = nullptr;
    auto* action = reinterpret_cast<CurlNetQueueAction*>(privatePointer);
    if (action == nullptr) {
        netlog::breadcrumb(netlog::Level::Error, "Curl message received without an action attached.", kFile,
                           __LINE__);
        return false;
    }
    const CURLcode result = message.data.result;
    logPrimaryIp(*action, result);

    long responseCode = 0;
    if (curlapi::curl_easy_getinfo(action->easy, CURLINFO_RESPONSE_CODE, &responseCode) != CURLE_OK)
        responseCode = 0;

    std::string errorText;
    bool tlsConnectFailed = false;
    const FailureReason reason = classifyTransfer(result, *action, responseCode, errorText, tlsConnectFailed);
    record.action = action;
    record.responseCode = responseCode;
    record.errorText = std::move(errorText);
    record.status = statusForReason(reason);
    record.tlsConnectFailed = tlsConnectFailed;
    return true;
}

void logPrimaryIp(CurlNetQueueAction& action, const CURLcode& result)
{
    NetRequest& request = *action.request;
    char* address = nullptr;
    if (curlapi::curl_easy_getinfo(action.easy, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address != nullptr &&
        address[0] != 0) {
        netlog::line(netlog::Level::Info, "NetQueue: Primary ip: " + std::string(address) + ", Host: " + request.host,
                     kFile, __LINE__);
        request.setPrimaryIp(address);
        return;
    }
    netlog::breadcrumb(netlog::Level::Error,
                       "NetQueue: No ip address available. Error code " + std::to_string(result) +
                           ", Host: " + request.host,
                       kFile, __LINE__);
}

FailureReason classifyTransfer(const CURLcode& result, CurlNetQueueAction& action, long responseCode,
                               std::string& errorText, bool& tlsConnectFailed)
{
    tlsConnectFailed = false;
    const NetRequest& request = *action.request;
    const std::string logName(request.getLogName());

    if (result == CURLE_OK)
        return responseCode >= 400 ? FailureReason::HttpError : FailureReason::NoFailure;

    errorText.assign(action.errorBuffer, strnlen(action.errorBuffer, sizeof(action.errorBuffer)));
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
    if (result == CURLE_COULDNT_RESOLVE_HOST || contains(errorText, "Could not contact DNS servers")) {
        logDnsFailure(logName);
        return FailureReason::DnsError;
    }
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        netlog::breadcrumb(netlog::Level::Info, "NetQueue: Action aborted: " + logName, kFile, __LINE__);
        return FailureReason::AbortedByRequest;
    }
    if (result == CURLE_WRITE_ERROR) {
        netlog::reportLog(netlog::Level::Warning, "NetQueue: Action failed in handler write: " + logName, kFile,
                          __LINE__);
        return FailureReason::HandlerWriteError;
    }
    if (result == CURLE_SSL_CONNECT_ERROR) {
        tlsConnectFailed = true;
        return FailureReason::CurlError;
    }
    reportFailure(result, errorText, logName);
    return FailureReason::CurlError;
}

NetRequest::Status statusForReason(const FailureReason& reason)
{
    switch (reason) {
    case FailureReason::NoFailure:
        return NetRequest::Success;
    case FailureReason::Timeout:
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
    if (static_cast<int32_t>(reason) > 7) {
        netlog::breadcrumb(netlog::Level::Warning,
                           "Unknown failure reason: " + std::to_string(static_cast<int32_t>(reason)), kFile,
                           __LINE__);
    }
    return NetRequest::Failed;
}

} // namespace orvane::net
