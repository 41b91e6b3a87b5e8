/*
 * Collects log lines, breadcrumbs and crash events as records that tests can search or wait for.
 * The constructor installs a log sink and, with crash reports on, a recording client; both append
 * to one State under its mutex and wake waitFor through its condition variable. Each line that
 * reaches the sink first pulls in the breadcrumbs added since the previous one, so these come
 * before the line in the records. The State is held by shared pointer, so a sink or client that is
 * still in use after the capture is gone has valid memory to write to.
 */
#include "log_capture.h"

#include "utils/logging/LogSystem.h"
#include "utils/sentry/Client.h"
#include "utils/support/NoDestructor.h"

#include <cstdio>
#include <utility>

namespace testsupport {

struct LogCapture::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Record> records;
    std::size_t takenLines = 0;  // lines handed out by take()

    void add(Record record) {
        {
            std::lock_guard lock(mutex);
            records.push_back(std::move(record));
        }
        // Notified after the lock is released, so a woken waiter can take the mutex at once.
        changed.notify_all();
    }
};

namespace {

// "[Warning: 2024-... : tag: File.cpp(12)] text" -> {"Warning", "text"}.
std::pair<std::string, std::string> splitHeader(const std::string& whole) {
    // Text without a header is kept whole with an empty level. A header with nothing after it,
    // such as "[Warning: x]", gives {"Warning", ""}.
    if (whole.empty() || whole[0] != '[') return {"", whole};
    const auto colon = whole.find(':');
    const auto end = whole.find("] ");
    if (end == std::string::npos) return {colon == std::string::npos ? "" : whole.substr(1, colon - 1), ""};
    return {whole.substr(1, colon - 1), whole.substr(end + 2)};
}

LogCapture::Record lineRecord(LogCapture::Kind kind, const std::string& whole) {
    auto [level, text] = splitHeader(whole);
    return {kind, std::move(level), std::move(text), whole, {}};
}

// Turns "warning" into "Warning", the spelling a line's header has, so levels compare equal across
// kinds.
std::string headerName(const std::string& jsonName) {
    std::string name = jsonName;
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

// Records breadcrumbs as the real client does (scrubbed, kept in the event template) and
// events instead of sending them.
class RecordingClient : public sentry::Client {
public:
    explicit RecordingClient(std::shared_ptr<LogCapture::State> state)
        : sentry::Client("test"), state_(std::move(state)) {}

    void sendEvent(sentry::Level level, const std::string& text) override {
        auto record = lineRecord(LogCapture::Kind::Event, scrub(text));
        // The level passed in replaces whatever the text's header gave.
        record.level = std::string(sentry::levelName(level));
        state_->add(std::move(record));
    }

    // Adds only what is new since the last call: with seen_ at 3 and five breadcrumbs in the
    // snapshot, those at 3 and 4 are recorded and seen_ becomes 5.
    void noteBreadcrumbs() {
        const auto snapshot = eventSnapshot();
        const auto found = snapshot.breadcrumbs.find("values");
        if (found == snapshot.breadcrumbs.end()) return;
        for (std::size_t i = seen_; i < found->second.size(); ++i) {
            const auto& crumb = found->second[i];
            auto record = lineRecord(LogCapture::Kind::Breadcrumb, crumb.message);
            record.level = headerName(crumb.level);
            record.category = crumb.category;
            state_->add(std::move(record));
        }
        seen_ = found->second.size();
    }

private:
    std::shared_ptr<LogCapture::State> state_;
    std::size_t seen_ = 0;
};

}  // namespace

LogCapture::LogCapture(CrashReports reports) : state_(std::make_shared<State>()) {
    if (reports == CrashReports::On) {
        client_ = std::make_unique<RecordingClient>(state_);
        previousClient_ = sentry::setClientForTesting(client_.get());
    }
    // The sink captures these two instead of `this`, so it does not depend on the capture's
    // lifetime. With crash reports off the client is null and the sink records lines only.
    auto state = state_;
    auto* client = static_cast<RecordingClient*>(client_.get());
    // The breadcrumb of a statement is added before its line is written, so each line is the
    // moment to collect new breadcrumbs.
    logging::setSink([state, client](std::string_view line) {
        if (client != nullptr) client->noteBreadcrumbs();
        state->add(lineRecord(Kind::Line, std::string(line)));
    });
    // take locks the mutex itself, so it has to run before the lock below. The count of taken
    // lines goes back to 0 together with the records, or the first new lines would be skipped as
    // already taken.
    take();  // lines kept from before are not this test's
    std::lock_guard lock(state_->mutex);
    state_->records.clear();
    state_->takenLines = 0;
}

LogCapture::~LogCapture() {
    // The sink that uses the recording client is replaced before the previous client returns.
    // Lines logged from here on are dropped.
    logging::setSink([](std::string_view) {});
    if (client_ != nullptr) sentry::setClientForTesting(previousClient_);
    // A worker thread may still hold the recording client for a moment, so it is never freed;
    // kept here it stays reachable, as the program keeps its one client.
    static util::NoDestructor<std::vector<std::unique_ptr<sentry::Client>>> retired;
    if (client_ != nullptr) retired->push_back(std::move(client_));
}

// Returns the lines added since the last call: after three were taken and two more came, it
// returns those two and the count becomes 5. The records stay, so find and count still see lines
// already taken.
std::vector<std::string> LogCapture::take() {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> lines;
    std::size_t seen = 0;
    for (const auto& record : state_->records) {
        if (record.kind != Kind::Line) continue;
        if (seen++ >= state_->takenLines) lines.push_back(record.whole);
    }
    state_->takenLines = seen;
    return lines;
}

// Gives a copy, so the searches below walk it without holding the mutex while other threads go on
// logging.
std::vector<LogCapture::Record> LogCapture::records() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

std::vector<std::string> LogCapture::texts(Kind kind) const {
    std::vector<std::string> out;
    for (const auto& record : records())
        if (record.kind == kind) out.push_back(record.text);
    return out;
}

// Looks in the text after the header, not in the header itself, and returns the earliest match.
std::optional<LogCapture::Record> LogCapture::find(std::string_view part, Kind kind) const {
    for (auto& record : records())
        if (record.kind == kind && record.text.find(part) != std::string::npos) return record;
    return std::nullopt;
}

// Compares the whole text, unlike find, which accepts a part.
std::size_t LogCapture::count(std::string_view text, Kind kind) const {
    std::size_t n = 0;
    for (const auto& record : records())
        if (record.kind == kind && record.text == text) ++n;
    return n;
}

// `ready` runs with the mutex held, so it must use the vector it is given; calling records() or
// find() from it would lock the same mutex again. It is checked before waiting, so records already
// there count.
bool LogCapture::waitFor(const std::function<bool(const std::vector<Record>&)>& ready,
                         std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return ready(state_->records); });
}

bool LogCapture::waitFor(std::string_view part, Kind kind, std::chrono::milliseconds timeout) {
    const bool found = waitFor(
        [&](const std::vector<Record>& records) {
            for (const auto& record : records)
                if (record.kind == kind && record.text.find(part) != std::string::npos) return true;
            return false;
        },
        timeout);
    // Indexed by the value of `kind`, so the order must follow the enum.
    static const char* const kKinds[] = {"line", "breadcrumb", "event"};
    if (!found)
        std::fprintf(stderr, "LogCapture: waited %lld ms for a %s containing \"%.*s\"; none came\n",
                     static_cast<long long>(timeout.count()), kKinds[static_cast<int>(kind)],
                     static_cast<int>(part.size()), part.data());
    return found;
}

}  // namespace testsupport
