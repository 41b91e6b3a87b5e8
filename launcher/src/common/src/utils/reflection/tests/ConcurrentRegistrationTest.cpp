// Many threads construct the first objects of several records at once: every field must be
// registered exactly once and in declaration order. Run it under ThreadSanitizer as well.
#include "utils/reflection/Json.h"
#include "utils/reflection/Reflection.h"

#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct RaceLeaf {
    std::string a = REFLECT(a, "a");
    int b = REFLECT(b, "b");
    std::optional<long> c = REFLECT(c, "c");
};

// Holds RaceLeaf directly, in a vector and in a map, so the first RaceNode also brings RaceLeaf's
// registration into the race, through several members.
struct RaceNode {
    std::string first = REFLECT(first, "first");
    RaceLeaf leaf = REFLECT(leaf, "leaf");
    std::vector<RaceLeaf> leaves = REFLECT(leaves, "leaves");
    std::map<std::string, RaceLeaf> named = REFLECT(named, "named");
    bool last = REFLECT(last, "last");
};

struct RaceFlat {
    int f0 = REFLECT(f0, "f0");
    int f1 = REFLECT(f1, "f1");
    int f2 = REFLECT(f2, "f2");
    int f3 = REFLECT(f3, "f3");
    int f4 = REFLECT(f4, "f4");
    int f5 = REFLECT(f5, "f5");
    int f6 = REFLECT(f6, "f6");
    int f7 = REFLECT(f7, "f7");
};

// The cast is unchecked: the caller must pass the info of a record type, since details is taken to
// be a StructTypeInfo. Names come back in registration order, which the test compares with
// declaration order.
std::vector<std::string> fieldNames(const reflection::TypeInfo* type) {
    std::vector<std::string> names;
    for (const auto& f : static_cast<const reflection::StructTypeInfo*>(type->details)->fields->fields)
        names.push_back(f.name);
    return names;
}

// The race can happen once per process, as later constructions find these records registered. The
// record types must therefore stay out of other tests in this binary.
TEST(ReflectionConcurrency, SixteenThreadsConstructFirstObjectsAtOnce) {
    constexpr int kThreads = 16;
    // The count must equal the number of threads: the sixteenth arrival releases everyone, and
    // with fewer threads the waiters would block forever.
    std::latch start(kThreads);
    // Sized before the threads start, so each one writes its own slot without a lock or a
    // reallocation.
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it; the captured references stay valid
        // until the joins below.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Alternate the order of first constructions between threads.
            std::string written;
            if (t % 2 == 0) {
                RaceNode node;
                RaceFlat flat;
                written = reflection::json::writeText(node, "");
            } else {
                RaceFlat flat;
                RaceNode node;
                written = reflection::json::writeText(node, "");
            }
            // Reading right after construction works on complete records.
            RaceNode read;
            reflection::json::ErrorContext ctx([] { return std::string("race"); });
            reflection::json::readText(read, R"({"first":"x","leaves":[{"a":"y","b":2}],"named":{"k":{"c":3}}})", ctx);
            // The order of the conditions matters: at("k") throws for an absent key, and an
            // exception leaving a thread ends the process.
            if (ctx.hasErrors() || read.leaves.size() != 1 || read.named.at("k").c != 3) written = "read failed";
            results[t] = written;
        });
    }
    // Joining makes the threads' writes visible here, so the checks below need no locking.
    for (auto& th : threads)
        th.join();

    EXPECT_EQ(fieldNames(reflection::detail::_getTypeInfo<RaceNode>()),
              (std::vector<std::string>{"first", "leaf", "leaves", "named", "last"}));
    EXPECT_EQ(fieldNames(reflection::detail::_getTypeInfo<RaceLeaf>()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(fieldNames(reflection::detail::_getTypeInfo<RaceFlat>()),
              (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"}));
    const auto* flat =
        static_cast<const reflection::StructTypeInfo*>(reflection::detail::_getTypeInfo<RaceFlat>()->details);
    // Eight ints lie without padding, so f3 is expected at 3 * sizeof(int), which is 12 with
    // four-byte ints.
    for (std::size_t i = 0; i < flat->fields->fields.size(); ++i)
        EXPECT_EQ(flat->fields->fields[i].offset, i * sizeof(int));
    // A field registered twice would show up as a second entry under its name.
    for (const auto& [name, entries] : flat->fields->nameIndex)
        EXPECT_EQ(entries.size(), 1u) << name;
    using reflection::TypeKind;
    EXPECT_EQ(reflection::detail::_getTypeInfo<std::vector<RaceLeaf>>()->kind, TypeKind::Vector);
    EXPECT_EQ((reflection::detail::_getTypeInfo<std::map<std::string, RaceLeaf>>()->kind), TypeKind::Map);
    EXPECT_EQ(reflection::detail::_getTypeInfo<std::optional<long>>()->kind, TypeKind::Optional);
    // The text was written before the read, from a default node. Keys are in byte order, so "last"
    // precedes "leaf"; the empty optional c and the empty map named are left out.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t], R"({"first":"","last":false,"leaf":{"a":"","b":0},"leaves":[]})") << t;
}

}  // namespace
