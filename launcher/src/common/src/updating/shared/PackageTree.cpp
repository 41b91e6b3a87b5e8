#include "updating/shared/PackageTree.h"

#include "filesystem/path.h"
#include "updating/shared/PackageSafety.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace updating::remote {

namespace {

using orvane::filesystem::path;

// As the kernel's bound on the links one lookup follows.
constexpr int kMaxLinkHops = 40;
constexpr std::size_t kFolder = 0;

struct Item {
    PlacedEntry out;
    std::vector<std::string> components;
    // The target's components; nothing when it is rooted or holds a NUL byte.
    std::optional<std::vector<std::string>> target;
};

std::optional<std::vector<std::string>> targetParts(const std::string& text) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    path parsed(text);
    if (!parsed.root.empty()) return std::nullopt;
    return std::move(parsed.components);
}

// A place in the component folder: the deepest node of the tree on the way there, and how many
// components below it lie where the package makes nothing.
struct Place {
    std::size_t node = kFolder;
    std::size_t outside = 0;
};

enum class Step { Done, Leaves, Waits };

// Nodes are kept flat, so that neither a deep name nor a long chain of links costs stack.
class Tree {
public:
    // Items in path order; they must not move while the tree lives.
    void place(std::vector<Item>& items);
    // Resolves every link that stands, each once; afterwards no walk waits.
    void resolveLinks();
    // Walks the first `count` components from `at`; false when the walk climbs out or meets a link
    // that never resolves.
    [[nodiscard]] bool walk(Place& at, int& hops, const std::vector<std::string>& components, std::size_t count) const;

private:
    struct Node {
        std::size_t parent = kFolder;
        const Item* item = nullptr;  // none for the folder and for folders the package only implies
    };
    enum class State { Unresolved, Resolving, Resolved, Failed };
    struct Link {
        State state = State::Unresolved;
        Place place;   // where the target leads
        int hops = 0;  // links followed on the way
    };

    std::size_t childOf(std::size_t node, const std::string& component);
    [[nodiscard]] bool isLink(std::size_t node) const;
    // One component from `at`. Waits, naming the link in `waitFor`, at a link not resolved yet.
    Step step(Place& at, int& hops, std::string_view component, std::size_t& waitFor) const;
    void resolveFrom(std::size_t first);

    std::vector<Node> nodes_{Node{}};
    // (parent node, component) -> node; the texts are the items' components.
    std::map<std::pair<std::size_t, std::string_view>, std::size_t> children_;
    std::map<std::size_t, Link> links_;
};

std::size_t Tree::childOf(std::size_t node, const std::string& component) {
    const auto [at, added] = children_.try_emplace({node, std::string_view(component)}, nodes_.size());
    if (added) nodes_.push_back(Node{node, nullptr});
    return at->second;
}

bool Tree::isLink(std::size_t node) const {
    const Item* item = nodes_[node].item;
    return item && item->out.entry->type == PackageEntryType::Link && item->out.entry->target;
}

void Tree::place(std::vector<Item>& items) {
    for (Item& item : items) {
        std::size_t at = kFolder;
        bool stands = true;
        for (std::size_t i = 0; stands && i + 1 < item.components.size(); ++i) {
            at = childOf(at, item.components[i]);
            const Item* here = nodes_[at].item;
            if (!here || here->out.entry->type == PackageEntryType::Directory) continue;
            item.out.inside = here->out.name;
            item.out.insideLink = here->out.entry->type == PackageEntryType::Link;
            stands = false;
        }
        if (!stands) continue;
        const std::size_t node = childOf(at, item.components.back());
        // A second name of one path ("a" and "a/") stands nowhere else; the release reading refuses it.
        if (!nodes_[node].item) nodes_[node].item = &item;
        if (isLink(node)) links_.emplace(node, Link{});
    }
}

Step Tree::step(Place& at, int& hops, std::string_view component, std::size_t& waitFor) const {
    if (component == "..") {
        if (at.outside > 0) {
            --at.outside;
        } else {
            if (at.node == kFolder) return Step::Leaves;
            at.node = nodes_[at.node].parent;
        }
        return Step::Done;
    }
    if (at.outside > 0) {
        ++at.outside;
        return Step::Done;
    }
    const auto child = children_.find({at.node, component});
    if (child == children_.end()) {
        at.outside = 1;
        return Step::Done;
    }
    const auto link = links_.find(child->second);
    if (link == links_.end()) {
        at.node = child->second;
        return Step::Done;
    }
    switch (link->second.state) {
    case State::Unresolved:
        waitFor = child->second;
        return Step::Waits;
    case State::Resolved:
        hops += 1 + link->second.hops;
        if (hops > kMaxLinkHops) return Step::Leaves;
        at = link->second.place;
        return Step::Done;
    case State::Resolving:  // a loop
    case State::Failed:
        break;
    }
    return Step::Leaves;
}

bool Tree::walk(Place& at, int& hops, const std::vector<std::string>& components, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t waitFor = 0;
        if (step(at, hops, components[i], waitFor) != Step::Done) return false;
    }
    return true;
}

// Depth first with an explicit stack: a link waits while the links its target meets resolve.
void Tree::resolveFrom(std::size_t first) {
    struct Frame {
        std::size_t node;
        Place at;
        int hops = 0;
        std::size_t next = 0;  // the target component to walk next
    };
    std::vector<Frame> stack;
    const auto begin = [&](std::size_t node) {
        links_.at(node).state = State::Resolving;
        stack.push_back(Frame{node, Place{nodes_[node].parent, 0}});
    };
    begin(first);
    while (!stack.empty()) {
        const std::size_t top = stack.size() - 1;
        Link& link = links_.at(stack[top].node);
        const auto& target = nodes_[stack[top].node].item->target;
        Step result = target ? Step::Done : Step::Leaves;
        std::size_t waitFor = 0;
        while (target && result == Step::Done && stack[top].next < target->size()) {
            result = step(stack[top].at, stack[top].hops, (*target)[stack[top].next], waitFor);
            if (result == Step::Done) ++stack[top].next;
        }
        if (result == Step::Waits) {
            begin(waitFor);
            continue;
        }
        link.state = result == Step::Done ? State::Resolved : State::Failed;
        link.place = stack[top].at;
        link.hops = stack[top].hops;
        stack.pop_back();
    }
}

void Tree::resolveLinks() {
    for (const auto& [node, link] : links_)
        if (link.state == State::Unresolved) resolveFrom(node);
}

}  // namespace

std::vector<PlacedEntry> placePackageEntries(const ReleasePackage& package) {
    std::vector<Item> items;
    items.reserve(package.files.size());
    for (const auto& [name, entry] : package.files) {
        if (!isSafeEntryName(name)) continue;
        Item item;
        item.out.name = &name;
        item.out.entry = &entry;
        item.components = path(name).components;
        if (entry.target) item.target = targetParts(*entry.target);
        items.push_back(std::move(item));
    }
    // Parents first; two names of one path keep the package's order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.components < b.components; });

    Tree tree;
    tree.place(items);
    tree.resolveLinks();
    std::vector<PlacedEntry> placed;
    placed.reserve(items.size());
    for (Item& item : items) {
        if (item.out.entry->target) {
            // The target is read from the folder the entry really lies in.
            Place at;
            int hopsThere = 0;
            int hops = 0;
            if (tree.walk(at, hopsThere, item.components, item.components.size() - 1))
                item.out.targetLeaves = !item.target || !tree.walk(at, hops, *item.target, item.target->size());
        }
        placed.push_back(item.out);
    }
    return placed;
}

}  // namespace updating::remote
