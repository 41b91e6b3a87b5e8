/*
 * Collects tags and breadcrumbs in one event template and turns a copy of it into the JSON body of
 * each event. Texts pass through the disallow list on the way in, and again in the copy. The free
 * functions fetch the installed client under the global mutex, release it, and only then call the
 * client, so that lock never wraps a client lock.
 */
#include "utils/sentry/Client.h"

#include "utils/reflection/Json.h"
#include "utils/support/Random.h"

#include <algorithm>
#include <chrono>

namespace sentry {

namespace {

constexpr std::size_t kMaxBreadcrumbs = 300;

// Both constant-initialised, and neither has anything to tear down at exit.
util::Mutex globalMutex;
Client* installed GUARDED_BY(globalMutex) = nullptr;

long nowSeconds() {
    using namespace std::chrono;
    return static_cast<long>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

// Binary search finds the slot, so the list must already be sorted by util::secretPrecedes;
// inserting there keeps it sorted. A secret already present is not added twice.
void addEntry(std::vector<util::SecretEntry>& list, const std::string& secret) {
    auto at = std::lower_bound(list.begin(), list.end(), secret, [](const util::SecretEntry& e, const std::string& s) {
        return util::secretPrecedes(e.secret, s);
    });
    if (at == list.end() || at->secret != secret) list.insert(at, util::SecretEntry{secret, "..."});
}

// Turns C:\a into C:\\a, the form a path takes once it has been escaped in JSON or a string
// literal.
std::string doubledBackslashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\\') out += c;
    }
    return out;
}

}  // namespace

Client::Client(const std::string& release) {
    details::PostResponseBody registerResponse;  // makes sure the answer's record is registered
    (void)registerResponse;
    event.release = release;
}

Client::~Client() = default;

void Client::addTag(const std::string& key, const std::string& value) {
    if (key.empty() || value.empty()) return;
    util::MutexLock lock(mutex);
    event.tags.push_back({key, value});
}

void Client::addBreadcrumb(details::SentryBreadCrumb crumb) {
    // Must come before the lock below: scrub takes the disallow mutex, and the two are not to be
    // held together.
    crumb.message = scrub(crumb.message);
    util::MutexLock lock(mutex);
    std::vector<details::SentryBreadCrumb>& values = event.breadcrumbs["values"];
    values.push_back(std::move(crumb));
    // One crumb is added per call, so dropping one is enough: the 301st pushes out the oldest.
    if (values.size() > kMaxBreadcrumbs) values.erase(values.begin());
}

std::string Client::scrub(const std::string& text) {
    util::MutexLock lock(disallowMutex);
    return util::replaceSecrets(text, disallowList);
}

std::string Client::addToDisallowList(const std::string& secret) {
    if (secret.size() < 4) return secret;
    util::MutexLock lock(disallowMutex);
    addEntry(disallowList, secret);
    // Without a backslash the doubled form equals the secret, and addEntry drops it as a
    // duplicate.
    addEntry(disallowList, doubledBackslashes(secret));
    return secret;
}

std::vector<std::string> Client::disallowed() {
    util::MutexLock lock(disallowMutex);
    std::vector<std::string> secrets;
    for (const util::SecretEntry& e : disallowList)
        secrets.push_back(e.secret);
    return secrets;
}

void Client::sendEvent(Level, const std::string&) {}

std::string Client::makeEventBody(Level level, const std::string& text) {
    const std::string scrubbed = scrub(text);
    // Both parts are cut from the scrubbed text, so a registered secret does not reach them.
    std::string culprit = details::eventCulprit(scrubbed);
    std::string message = details::eventMessage(scrubbed, culprit);
    std::string eventId = makeEventId();
    details::SentryMessage sent;
    {
        // Filling the fields and copying the event under one lock keeps two simultaneous reports
        // from mixing their fields. The template keeps the last event's values until the next call
        // overwrites them.
        util::MutexLock lock(mutex);
        event.event_id = std::move(eventId);
        event.culprit = std::move(culprit);
        event.message = std::move(message);
        event.timestamp = nowSeconds();
        event.level = levelJsonName(level);
        sent = event;
    }
    // Outside the client mutex: scrub takes the disallow mutex.
    for (auto& values : sent.breadcrumbs)
        for (details::SentryBreadCrumb& crumb : values.second)
            crumb.message = scrub(crumb.message);
    // A tag is stored as [key, value]; only the value is scrubbed.
    for (std::vector<std::string>& tag : sent.tags)
        if (tag.size() > 1) tag[1] = scrub(tag[1]);
    return reflection::json::writeText(sent);
}

details::SentryMessage Client::eventSnapshot() {
    util::MutexLock lock(mutex);
    return event;
}

Client* installClient(const std::function<std::unique_ptr<Client>()>& make) {
    util::MutexLock lock(globalMutex);
    // make runs with the global mutex held, so it should not call currentClient or the free
    // functions built on it. If it returns null, nothing is installed and the next call tries
    // again.
    if (installed == nullptr) installed = make().release();  // never destroyed
    return installed;
}

Client* currentClient() {
    util::MutexLock lock(globalMutex);
    // The pointer stays usable after the lock is gone because installed clients are not destroyed.
    return installed;
}

Client* setClientForTesting(Client* client) {
    util::MutexLock lock(globalMutex);
    return std::exchange(installed, client);
}

void setTag(const std::string& key, const std::string& value) {
    if (Client* client = currentClient()) client->addTag(key, value);
}

std::string scrub(const std::string& text) {
    Client* client = currentClient();
    return client ? client->scrub(text) : text;
}

std::string addToDisallowList(const std::string& secret) {
    Client* client = currentClient();
    return client ? client->addToDisallowList(secret) : secret;
}

std::string makeEventId() {
    std::string id = util::randomHex(16);
    // Index 12 is where a version 4 UUID written without dashes carries its version digit.
    id[12] = '4';
    return id;
}

namespace details {

// For "[Error: a.cpp(12)] boom" the bracket is at 17 and the colon at 6, so 9 characters from
// index 8 give "a.cpp(12)".
std::string eventCulprit(const std::string& text) {
    const std::size_t close = text.find(']');
    // A bracket at index 0 has nothing before it, and close - 1 would wrap around.
    if (close == std::string::npos || close == 0) return std::string();
    const std::size_t colon = text.rfind(": ", close - 1);
    if (colon == std::string::npos || colon + 2 >= close) return std::string();
    return text.substr(colon + 2, close - colon - 2);
}

std::string eventMessage(const std::string& text, const std::string& culprit) {
    const std::size_t close = text.find(']');
    // Needs at least one character beyond the bracket and the blank: "[Error: a.cpp(12)] boom"
    // gives "a.cpp(12) boom", but with "boom" left off the whole text is returned.
    if (close != std::string::npos && text.size() - close > 2) return culprit + " " + text.substr(close + 2);
    return text.empty() ? culprit : text;
}

}  // namespace details

}  // namespace sentry
