/*
 * Turns an UpdateJournal into text and back, and saves that text in the staging folder.
 * journalText writes the header, state, target, work folder name, counted steps and an end line;
 * parseJournal reads the same sequence through a Reader that moves forward over the text. Writer
 * and parser must change together. The closing "end" line makes a text that was cut short give
 * nullopt instead of a journal with fewer steps.
 */
#include "application/tasks/UpdateJournal.h"

#include "filesystem/atomic_save_file.h"

#include <charconv>
#include <cstring>

namespace fs = orvane::filesystem;

namespace {

constexpr std::string_view kHeader = "tundrel-update-journal 1\n";
// parseJournal refuses a larger number before casting it to OperationType, so an enumerator added
// after Decompress needs this constant moved along.
constexpr int kLastType = static_cast<int>(updating::OperationType::Decompress);

// A field is "<length>:<bytes>\n", so that any byte may stand in a name.
void putField(std::string& out, std::string_view bytes) {
    // The name "a b" becomes "3:a b" and a line end. The reader takes three bytes by count, so a
    // colon or line end inside a name does not end the field.
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
    out += '\n';
}

// Holds a view only, so the text must outlive it. A failed literal or number consumes nothing,
// which lets parseJournal try "x " and then "- "; a failed field may already have consumed its
// length.
class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    bool literal(std::string_view expected) {
        if (rest_.substr(0, expected.size()) != expected) return false;
        rest_.remove_prefix(expected.size());
        return true;
    }

    // A decimal number up to `limit`, then `end`.
    bool number(std::size_t limit, char end, std::size_t& value) {
        const char* first = rest_.data();
        const char* last = rest_.data() + rest_.size();
        const auto [next, error] = std::from_chars(first, last, value);
        // A number too large for size_t comes back as an error, and next == last is tested before
        // *next is read, so a number without its end character fails.
        if (error != std::errc() || next == first || next == last || *next != end || value > limit) return false;
        // "0" passes and "07" does not: each number has one spelling, the one to_string writes.
        if (*first == '0' && next - first > 1) return false;
        rest_.remove_prefix(static_cast<std::size_t>(next - first) + 1);
        return true;
    }

    bool field(std::string& value) {
        std::size_t size = 0;
        // The length is compared again after its digits are consumed. For "3:abc" and a line end,
        // four bytes remain, 3 is less than 4, and byte 3 must be the line end.
        if (!number(rest_.size(), ':', size) || size >= rest_.size() || rest_[size] != '\n') return false;
        value.assign(rest_.substr(0, size));
        rest_.remove_prefix(size + 1);
        return true;
    }

    bool atEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

}  // namespace

fs::path journalFile(const fs::path& staging) {
    return staging / "journal";
}

bool isWorkFolderName(std::string_view name) {
    const std::string_view prefix = kWorkFolderPrefix;
    // One to nine digits must follow the prefix: ".tundrel-update-12" passes, the bare prefix and
    // ".tundrel-update-012" do not.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 || name.substr(0, prefix.size()) != prefix)
        return false;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 1 && digits[0] == '0') return false;
    for (const char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string journalText(const UpdateJournal& journal) {
    std::string out(kHeader);
    out += "state " + std::to_string(static_cast<int>(journal.state)) + "\n";
    putField(out, journal.target.portable_string());
    putField(out, journal.work);
    out += "steps " + std::to_string(journal.steps.size()) + "\n";
    for (const UpdateJournal::Step& step : journal.steps) {
        out += std::to_string(static_cast<int>(step.type));
        out += step.executable ? " x " : " - ";
        putField(out, step.to.portable_string());
    }
    out += "end\n";
    return out;
}

std::optional<UpdateJournal> parseJournal(std::string_view text) {
    Reader in(text);
    UpdateJournal journal;
    std::size_t state = 0;
    std::string target;
    std::size_t count = 0;
    // The state may be at most 2 (Committed). Each step takes more than one byte, so a count above
    // the text's size cannot be true and is refused before the loop.
    if (!in.literal(kHeader) || !in.literal("state ") || !in.number(2, '\n', state) || !in.field(target) ||
        !in.field(journal.work) || !in.literal("steps ") || !in.number(text.size(), '\n', count))
        return std::nullopt;
    journal.state = static_cast<UpdateJournal::State>(state);
    journal.target = fs::path::from_portable_string(target);
    // The path must give back the very text it was read from, so a spelling that
    // from_portable_string would normalize is refused. The target needs a root, while the steps
    // below must have none.
    if (journal.target.portable_string() != target || journal.target.root.empty() || journal.target.holds_nul() ||
        !isWorkFolderName(journal.work))
        return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        UpdateJournal::Step step;
        std::size_t type = 0;
        std::string to;
        if (!in.number(kLastType, ' ', type)) return std::nullopt;
        if (in.literal("x "))
            step.executable = true;
        else if (!in.literal("- "))
            return std::nullopt;
        if (!in.field(to)) return std::nullopt;
        step.type = static_cast<updating::OperationType>(type);
        step.to = fs::path::from_portable_string(to);
        // Names inside the target only: relative, without "..", as the plan made them.
        if (step.to.portable_string() != to || !step.to.root.empty() || step.to.holds_nul()) return std::nullopt;
        for (const std::string& component : step.to.components)
            if (component == "..") return std::nullopt;
        journal.steps.push_back(std::move(step));
    }
    if (!in.literal("end\n") || !in.atEnd()) return std::nullopt;
    return journal;
}

bool saveJournal(const fs::path& staging, const UpdateJournal& journal, std::error_code& ec) {
    fs::atomic_save_file out(journalFile(staging), true);
    const std::string text = journalText(journal);
    if (out.status == fs::atomic_save_file::open && out.write(text.data(), text.size()) && out.commit()) {
        ec.clear();
        return true;
    }
    // A false return carries an error even when the save object recorded none.
    ec = out.error ? out.error : std::make_error_code(std::errc::io_error);
    return false;
}
