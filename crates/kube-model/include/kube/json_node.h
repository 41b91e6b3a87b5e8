#pragma once
// A JSON document as it was read: object members keep their document order and repeated keys
// stay, so a reader can refuse a duplicate (nlohmann's DOM keeps only the last value of a key).
// Built through nlohmann's SAX interface.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kube::json {

struct Member;

struct Node {
    enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;     // Kind::Integer (negative numbers)
    std::uint64_t unsigned_ = 0;  // Kind::Unsigned (numbers >= 0 without fraction or exponent)
    double floating = 0;          // Kind::Float
    std::string text;             // Kind::String
    std::vector<Node> items;      // Kind::Array
    std::vector<Member> members;  // Kind::Object, in document order
};

// One key of an object and its value. A struct of its own, not a std::pair: a pair of a type
// still being defined cannot be checked for its constructors.
struct Member {
    std::string key;
    Node value;
};

// Deeper documents are refused: reading and freeing them recurses.
inline constexpr std::size_t max_depth = 512;

// Parses one JSON text (nothing may follow it). On failure gives nullopt and sets `error`.
std::optional<Node> parse(std::string_view text, std::string& error);

// Implementation details follow.

namespace detail {

class NodeBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return put(Node{}); }
    bool boolean(bool v) override {
        Node n;
        n.kind = Node::Kind::Boolean;
        n.boolean = v;
        return put(std::move(n));
    }
    bool number_integer(number_integer_t v) override {
        Node n;
        n.kind = Node::Kind::Integer;
        n.integer = v;
        return put(std::move(n));
    }
    bool number_unsigned(number_unsigned_t v) override {
        Node n;
        n.kind = Node::Kind::Unsigned;
        n.unsigned_ = v;
        return put(std::move(n));
    }
    bool number_float(number_float_t v, const string_t&) override {
        Node n;
        n.kind = Node::Kind::Float;
        n.floating = v;
        return put(std::move(n));
    }
    bool string(string_t& v) override {
        Node n;
        n.kind = Node::Kind::String;
        n.text = std::move(v);
        return put(std::move(n));
    }
    bool binary(binary_t&) override { return fail("binary values are not JSON text"); }
    bool start_object(std::size_t) override { return open(Node::Kind::Object); }
    bool key(string_t& k) override {
        open_.back()->members.push_back(Member{std::move(k), Node{}});
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Node::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        return fail(ex.what());
    }

    Node root;
    std::string error;

private:
    // Where the next value goes. Pointers on the stack stay valid: a container only grows
    // after the child that was last added to it has been closed.
    Node* slot() {
        if (open_.empty()) return &root;
        Node* top = open_.back();
        if (top->kind == Node::Kind::Array) return &top->items.emplace_back();
        return &top->members.back().value;
    }
    bool put(Node n) {
        *slot() = std::move(n);
        return true;
    }
    bool open(Node::Kind kind) {
        if (open_.size() >= max_depth) return fail("JSON nesting deeper than " + std::to_string(max_depth));
        Node* n = slot();
        n->kind = kind;
        open_.push_back(n);
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }
    std::vector<Node*> open_;
};

}  // namespace detail

inline std::optional<Node> parse(std::string_view text, std::string& error) {
    detail::NodeBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& e) {  // the parser throws only on misuse; keep it a value
        builder.error = e.what();
    }
    if (!ok) {
        error = builder.error.empty() ? "invalid JSON text" : builder.error;
        return std::nullopt;
    }
    return std::move(builder.root);
}

}  // namespace kube::json
