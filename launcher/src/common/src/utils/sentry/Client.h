#pragma once
// sentry::Client: the process-wide crash-report client's content side: the event template with
// its tags and breadcrumbs (guarded by `mutex`) and the disallow list of secrets (guarded by
// `disallowMutex`). No thread holds both mutexes; the global mutex guards only the pointer to the
// installed client and is released before either client mutex is taken.
//
// Until a client is installed (sentry::init does that) every free function here works without
// one: setTag does nothing, scrub and addToDisallowList return their argument unchanged.
//
// Extending: the networked client derives from Client, overrides sendEvent (building the request
// body with makeEventBody) and is installed once through installClient. Installed clients are
// never destroyed.

#include "utils/logging/SecretReplacer.h"
#include "utils/sentry/Level.h"
#include "utils/sentry/Records.h"
#include "utils/support/ThreadAnnotations.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sentry {

class Client {
public:
    // The event template starts as a default SentryMessage with the given release.
    explicit Client(const std::string& release);
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Appends [key, value] to the template's tags when both are non-empty; never merged.
    void addTag(const std::string& key, const std::string& value) EXCLUDES(mutex);
    // Scrubs the message, then appends it to breadcrumbs["values"], keeping the latest 300.
    void addBreadcrumb(details::SentryBreadCrumb crumb) EXCLUDES(mutex, disallowMutex);
    // Every disallowed string becomes "...", as util::replaceSecrets does it: the longest first
    // whatever the registration order, and no disallowed string is left beside a placeholder.
    std::string scrub(const std::string& text) EXCLUDES(disallowMutex);
    // Registers a secret of at least 4 bytes (and its form with doubled backslashes); returns a copy.
    std::string addToDisallowList(const std::string& secret) EXCLUDES(disallowMutex);
    // The disallowed strings, longest first.
    std::vector<std::string> disallowed() EXCLUDES(disallowMutex);

    // Sends one event; called at the end of a sentry::ReportLog. This client has no transport and
    // drops the event.
    virtual void sendEvent(Level level, const std::string& text);

    // Scrubs the text, derives culprit and message from it, fills the template's per-event fields
    // (event id, culprit, message, timestamp, level) under the client mutex and returns the
    // event's JSON text written by jsoncpp's default writer. Breadcrumb messages and tag values
    // are scrubbed again in the sent copy, so a secret registered after they were stored is
    // covered too.
    std::string makeEventBody(Level level, const std::string& text) EXCLUDES(mutex, disallowMutex);

    // A copy of the event template, taken under the client mutex.
    details::SentryMessage eventSnapshot() EXCLUDES(mutex);

    util::Mutex mutex;
    details::SentryMessage event GUARDED_BY(mutex);
    util::Mutex disallowMutex;
    std::vector<util::SecretEntry> disallowList GUARDED_BY(disallowMutex);  // in util::replaceSecrets' priority order
};

// Under the global mutex: when no client is installed, makes one with `make` and installs it.
// Returns the installed client (the first one; later calls do not call `make`).
Client* installClient(const std::function<std::unique_ptr<Client>()>& make);
// The installed client or null.
Client* currentClient();
// Test seam: replaces the installed pointer (null uninstalls) and returns the previous one.
Client* setClientForTesting(Client* client);

void setTag(const std::string& key, const std::string& value);
std::string scrub(const std::string& text);
std::string addToDisallowList(const std::string& secret);

// 32 lower-case hex digits (16 random bytes), the 13th (index 12) always '4'.
std::string makeEventId();

namespace details {
// The stretch between the last ": " before the first "]" and that "]"; empty when there is none.
std::string eventCulprit(const std::string& text);
// The culprit, a blank and the text from the second character after the first "]"; the text
// itself when nothing follows.
std::string eventMessage(const std::string& text, const std::string& culprit);
}  // namespace details

}  // namespace sentry
