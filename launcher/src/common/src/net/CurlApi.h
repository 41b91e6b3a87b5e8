#pragma once
// The run-time binding of libcurl (internal to the transport).
//
// libcurl is never linked: loadCurlLibrary dlopens it and binds the 20 functions used. Each
// wrapper in curlapi:: forwards to the bound function while the library is loaded and returns
// a fixed failure value (without touching libcurl) while it is not.
#include <curl/curl.h>

namespace orvane::net {

// Loads "libcurl.so.4", else "libcurl.so.3", else "libcurl.so", binds every function and runs
// curl_global_init once; released at process exit. Idempotent and thread-safe. False when no
// library loads, a function is missing or the global initialisation fails.
bool loadCurlLibrary();
bool isCurlLibraryLoaded();

// Bracket the life of a worker's session. The exit-time release of libcurl is skipped while any
// session is open, so a worker still running at exit never has the library taken away.
void curlSessionOpened();
void curlSessionClosed();

namespace curlapi {

CURLM* curl_multi_init();
CURLMcode curl_multi_cleanup(CURLM* multi);
CURLMcode curl_multi_perform(CURLM* multi, int* runningHandles);
CURLMcode curl_multi_wait(CURLM* multi, struct curl_waitfd extraFds[], unsigned int extraNfds, int timeoutMs,
                          int* numFds);
CURLMsg* curl_multi_info_read(CURLM* multi, int* msgsInQueue);
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy);
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy);
CURLMcode curl_multi_timeout(CURLM* multi, long* timeoutMs);
CURLMcode curl_multi_fdset(CURLM* multi, fd_set* readFds, fd_set* writeFds, fd_set* excFds, int* maxFd);

CURL* curl_easy_init();
void curl_easy_reset(CURL* easy);
void curl_easy_cleanup(CURL* easy);
CURLcode curl_easy_perform(CURL* easy);

// One overload per kind of option value, so each value is passed with its own type.
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, const char* text);
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, long value);
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, void* data);
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, curl_write_callback callback);  // header, read, write
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, curl_xferinfo_callback callback);
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, curl_seek_callback callback);

CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, long* value);
CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, char** value);
CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, struct curl_tlssessioninfo** value);

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text);
void curl_slist_free_all(struct curl_slist* list);
curl_version_info_data* curl_version_info(CURLversion age);

}  // namespace curlapi
}  // namespace orvane::net
