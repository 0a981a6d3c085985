/*
 * Tests SharedText, an optional text whose equal values share one entry counted by distinctCount.
 * It must read and compare like std::optional<std::string> and free an entry when its last holder
 * lets go. It must also stay consistent while many threads take up and drop the same texts at
 * once.
 */
#include "core/Utilities/SharedText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace lumetra;

namespace {

TEST(SharedText, ReadsAndComparesLikeAnOptionalText) {
    struct Case {
        const char* name;
        std::optional<std::string> a;
        std::optional<std::string> b;
    };
    // "none and empty" checks that a missing text never equals the empty one, and "a prefix" that
    // equality needs the whole text.
    const Case cases[] = {
        {"none and none", std::nullopt, std::nullopt},
        {"none and empty", std::nullopt, ""},
        {"empty and empty", "", ""},
        {"same text", "claude.oauth", "claude.oauth"},
        {"other text", "claude.oauth", "claude.statusline"},
        {"a prefix", "codex", "codex.app-server"},
        {"long texts", std::string(300, 'x'), std::string(300, 'x')},
    };
    for (const auto& c : cases) {
        const SharedText a(c.a), b(c.b);
        // Each comparison is tried with a SharedText, with a plain optional on the right and on
        // the left, and checked against what std::optional answers.
        EXPECT_EQ(a == b, c.a == c.b) << c.name;
        EXPECT_EQ(a == c.b, c.a == c.b) << c.name;
        EXPECT_EQ(c.b == a, c.a == c.b) << c.name;
        EXPECT_EQ(a.has_value(), c.a.has_value()) << c.name;
        EXPECT_EQ(a == std::nullopt, !c.a) << c.name;
        EXPECT_EQ(std::optional<std::string>(a), c.a) << c.name;
        EXPECT_EQ(a.value_or("fallback"), c.a.value_or("fallback")) << c.name;
        if (c.a) {
            EXPECT_EQ(*a, *c.a) << c.name;
            EXPECT_EQ(a->size(), c.a->size()) << c.name;
        } else {
            EXPECT_THROW(a.value(), std::bad_optional_access) << c.name;
        }
    }
}

TEST(SharedText, EqualTextsShareOneEntryThatGoesWithItsLastHolder) {
    const std::size_t before = SharedText::distinctCount();
    {
        SharedText a("shared-text-test-one");
        SharedText b(std::string("shared-text-test-") + "one");
        // Both spellings of the same text must point at the same stored characters and add just
        // one entry.
        EXPECT_EQ(&*a, &*b);
        EXPECT_EQ(SharedText::distinctCount(), before + 1);

        SharedText moved(std::move(a));
        SharedText assigned = "shared-text-test-two";
        EXPECT_EQ(SharedText::distinctCount(), before + 2);
        // Copying moved into assigned drops the only holder of "two", so the count falls back to
        // one above before.
        assigned = moved; // the last holder of "two" lets it go
        EXPECT_EQ(SharedText::distinctCount(), before + 1);
        EXPECT_EQ(assigned, "shared-text-test-one");
        assigned = assigned; // NOLINT: assigning to itself keeps the text
        EXPECT_EQ(assigned, "shared-text-test-one");
        moved.reset();
        b = std::nullopt;
        // moved and b are released, but assigned still holds "one", so its entry stays.
        EXPECT_EQ(SharedText::distinctCount(), before + 1);
        EXPECT_EQ(*assigned, "shared-text-test-one");
    }
    // Leaving the block destroys the last holder, so the count returns to its starting value.
    EXPECT_EQ(SharedText::distinctCount(), before);
}

// Threads decoding side by side take up and drop the same few texts all the time: an entry whose last
// holder is going while another thread asks for its text must be freed once, and never handed out.
TEST(SharedText, ThreadsTakingUpAndDroppingTheSameTextsAgree) {
    const std::size_t before = SharedText::distinctCount();
    const std::vector<std::string> texts = {"thread-text-a", "thread-text-b", "thread-text-c", ""};
    std::vector<std::thread> threads;
    std::vector<int> mismatches(6, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                const std::string& text = texts[(i + t) % texts.size()];
                SharedText held(text);
                // Building from a string_view must reach the same entry as building from a
                // std::string.
                SharedText again{std::string_view(text)};
                if (held != again || *held != text)
                    ++mismatches[t];
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    EXPECT_LE(SharedText::distinctCount(), before + 1); // at most the empty text stays (a member default)
}

} // namespace
