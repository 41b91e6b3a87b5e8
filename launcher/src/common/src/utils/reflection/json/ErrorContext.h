#pragma once
// The error context of one JSON read: a tree of scopes mirroring the nesting of the value being
// read. Every problem is recorded as a (path, message) pair; reading never stops at the first one.
//
// A root's path is its name. A child's path is its parent's path followed by its segment, computed
// only when first needed, so an error-free read builds no path beyond the root's name. A plain
// child records into its parent's collection; a collecting child keeps its own until
// mergeIntoParent(). A context and its scopes belong to one thread.
//
// One root and its scopes keep at most kMaxErrors pairs; the rest are only counted, in one final
// pair at the root's path ("N more errors not kept"). A path or message longer than kMaxText
// bytes keeps its start and end around "...".

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace reflection::json {

using ErrorCollection = std::set<std::pair<std::string, std::string>>;  // (path, message)

// A path segment given as data, for the scopes a read opens per member or element: ".name",
// "[index]" or "[key]". The text is not copied: it must outlive the scope made with it.
struct Segment {
    enum class Kind { Member, Index, Key };
    Kind kind;
    std::string_view text;
    std::size_t index = 0;

    static Segment member(std::string_view name) { return {Kind::Member, name}; }
    static Segment element(std::size_t index) { return {Kind::Index, {}, index}; }
    static Segment key(std::string_view key) { return {Kind::Key, key}; }
};

class ErrorContext {
public:
    using TextFunction = std::function<std::string()>;
    enum class Scope { Child, Collecting };

    static constexpr std::size_t kMaxErrors = 100;
    static constexpr std::size_t kMaxText = 512;

    // A root scope; the name function is called once, at once.
    explicit ErrorContext(const TextFunction& name);
    // A root recording into a collection given to it.
    ErrorContext(const TextFunction& name, ErrorCollection& into);
    // A child of parent; an empty segment function adds nothing to the path.
    ErrorContext(ErrorContext& parent, TextFunction segment, Scope scope = Scope::Child);
    // A child recording into a collection given to it.
    ErrorContext(ErrorContext& parent, TextFunction segment, ErrorCollection& into);
    // A plain child whose segment is data: nothing is allocated unless its path is needed.
    ErrorContext(ErrorContext& parent, const Segment& segment);

    ErrorContext(const ErrorContext&) = delete;
    ErrorContext& operator=(const ErrorContext&) = delete;

    // True when the collection this scope records into is not empty.
    bool hasErrors() const { return !errors_->empty(); }
    const ErrorCollection& errors() const { return *errors_; }
    void addError(const std::string& message);
    const std::string& path();
    // Copies this scope's own pairs into the parent's collection.
    void mergeIntoParent();

private:
    // Shared by a root and all its scopes.
    struct Budget {
        std::size_t kept = 0;
        std::size_t dropped = 0;
        std::string rootPath;
        ErrorCollection* rootErrors = nullptr;
    };

    ErrorContext(const TextFunction& name, ErrorCollection* into);
    ErrorContext(ErrorContext& parent, TextFunction segment, ErrorCollection* into);

    Budget own_budget_;
    Budget* budget_;
    bool ready_ = false;
    std::string path_;
    TextFunction segment_;
    std::optional<Segment> segmentData_;
    ErrorContext* parent_ = nullptr;
    ErrorCollection* errors_;
    ErrorCollection own_;
};

}  // namespace reflection::json
