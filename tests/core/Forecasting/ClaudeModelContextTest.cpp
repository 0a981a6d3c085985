/*
 * Tests how the current Claude model and effort are read from transcript files, and the cache
 * built on top. `tailContext` reads one JSON-lines transcript backwards from its end in chunks of
 * `kChunkBytes`, at most the last 4 MiB. It returns the model, timestamp and normalised effort of
 * the newest usable assistant line. `newest` reads the most recently modified transcripts under a
 * projects folder, takes the latest line among them, and sets `isMixed` when another model or
 * effort appears within fifteen minutes. `ClaudeModelContextCache` runs `newest` on a task queue
 * at most once per virtual minute and tells its live observers only when the result changes.
 */
#include "core/Forecasting/ClaudeModelContext.h"
#include "core/Forecasting/ClaudeModelContextCache.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/ManualTaskQueue.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>

using namespace lumetra;
using lumetra::testing::TempHome;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A fixed instant in whole seconds, so timestamps written into lines and file times set with
// `setModified` compare exactly.
const Date kNow = fromUnixSeconds(1'750'000'000);

// The `extra` keys are merged at the top level. They can add fields such as `effort`, or replace
// defaults such as `timestamp`.
std::string assistantLine(const std::string& model, Date at, json extra = json::object()) {
    json line = {{"type", "assistant"},
                 {"timestamp", formatISO8601Fractional(at)},
                 {"message", {{"model", model}, {"role", "assistant"}, {"content", "hi"}}}};
    line.update(extra);
    return line.dump() + "\n";
}

// A line without the quoted model key, padded to `bytes` including its line feed.
std::string fillerLine(std::size_t bytes) {
    // The line carries no model, so it is never a candidate. `bytes` must be at least the size of
    // `head` plus `tail`, or the unsigned subtraction wraps.
    std::string head = R"({"type":"progress","data":")";
    std::string tail = "\"}\n";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// The loop adds 1000-byte lines while more than 2000 bytes remain, then one final line of the
// rest. For 2500 bytes this gives lines of 1000 and 1500, so no line comes out shorter than a
// fillerLine can be.
std::string filler(std::size_t bytes) {
    std::string out;
    while (bytes - out.size() > 2000)
        out += fillerLine(1000);
    out += fillerLine(bytes - out.size());
    return out;
}

// The last line of a transcript need not end with a line feed; this builds that case.
std::string withoutFeed(std::string line) {
    line.pop_back();
    return line;
}

// Access and modification times are both set, in whole seconds, which is how the tests order
// transcripts for `newest`. An `ASSERT` failure here only returns from this helper.
void setModified(const fs::path& path, Date date) {
    double seconds = toUnixSeconds(date);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(ClaudeModelContextTail, PicksTheNewestUsableAssistantLine) {
    TempHome home;
    Date older = addSeconds(kNow, -60);
    struct Case {
        const char* name;
        std::string content;
        std::optional<ClaudeModelContext> expected;
    };
    // The newest line is passed over when it has no timestamp, an unreadable timestamp or an empty
    // model, is not an assistant line, or is broken JSON. Effort is lower-cased and unknown values
    // are dropped. `perTurnEffort`, if present at all, decides the effort even when it is null or
    // not text, and `message.output_config.effort` is read too. A single file is never mixed.
    const Case cases[] = {
        {"plain", assistantLine("claude-opus-4-1", kNow),
         ClaudeModelContext{"claude-opus-4-1", kNow, {}, false}},
        {"newest line wins",
         assistantLine("claude-sonnet-4-5", older) + assistantLine("claude-opus-4-1", kNow),
         ClaudeModelContext{"claude-opus-4-1", kNow, {}, false}},
        {"no timestamp falls back",
         assistantLine("claude-sonnet-4-5", older) + R"({"type":"assistant","message":{"model":"x"}})"
                                                     "\n",
         ClaudeModelContext{"claude-sonnet-4-5", older, {}, false}},
        {"unreadable timestamp falls back",
         assistantLine("claude-sonnet-4-5", older) + assistantLine("x", kNow, {{"timestamp", "yesterday"}}),
         ClaudeModelContext{"claude-sonnet-4-5", older, {}, false}},
        {"empty model falls back", assistantLine("claude-sonnet-4-5", older) + assistantLine("", kNow),
         ClaudeModelContext{"claude-sonnet-4-5", older, {}, false}},
        {"user line mentioning the model is skipped",
         assistantLine("claude-sonnet-4-5", older) +
             json{{"type", "user"}, {"timestamp", formatISO8601(kNow)}, {"message", {{"model", "claude-x"}}}}
                 .dump() +
             "\n",
         ClaudeModelContext{"claude-sonnet-4-5", older, {}, false}},
        {"broken JSON is skipped", assistantLine("claude-sonnet-4-5", older) + "{\"model\": oops\n\n\n",
         ClaudeModelContext{"claude-sonnet-4-5", older, {}, false}},
        {"last line without a line feed", assistantLine("a", older) + withoutFeed(assistantLine("b", kNow)),
         ClaudeModelContext{"b", kNow, {}, false}},
        {"effort is lower-cased", assistantLine("m", kNow, {{"effort", "High"}}),
         ClaudeModelContext{"m", kNow, "high", false}},
        {"unknown effort", assistantLine("m", kNow, {{"effort", "ultra"}}),
         ClaudeModelContext{"m", kNow, {}, false}},
        {"perTurnEffort comes first", assistantLine("m", kNow, {{"perTurnEffort", "max"}, {"effort", "low"}}),
         ClaudeModelContext{"m", kNow, "max", false}},
        {"a non-text perTurnEffort hides effort",
         assistantLine("m", kNow, {{"perTurnEffort", 3}, {"effort", "low"}}),
         ClaudeModelContext{"m", kNow, {}, false}},
        {"a null perTurnEffort hides effort",
         assistantLine("m", kNow, {{"perTurnEffort", nullptr}, {"effort", "low"}}),
         ClaudeModelContext{"m", kNow, {}, false}},
        {"output_config effort",
         json{{"type", "assistant"},
              {"timestamp", formatISO8601(kNow)},
              {"message", {{"model", "m"}, {"output_config", {{"effort", "XHIGH"}}}}}}
             .dump(),
         ClaudeModelContext{"m", kNow, "xhigh", false}},
        {"no assistant line",
         R"({"type":"user","model":"x"})"
         "\n",
         std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // The same file is overwritten for each case.
        fs::path file = home.write("t.jsonl", c.content);
        EXPECT_EQ(ClaudeModelContext::tailContext(file), c.expected) << c.name;
    }
    // A missing file gives no context, like an empty one.
    EXPECT_EQ(ClaudeModelContext::tailContext(home.path() / "missing.jsonl"), std::nullopt);
}

TEST(ClaudeModelContextTail, ReadsAcrossChunkBoundariesWithinTheLast4MiB) {
    TempHome home;
    // Sixteen chunks make up the 4 MiB window, as the `16 * chunk` cases show.
    const std::size_t chunk = ClaudeModelContext::kChunkBytes;
    const std::string old = assistantLine("old-model", addSeconds(kNow, -600));
    const std::string target = assistantLine("target-model", kNow, {{"effort", "medium"}});
    const std::optional<ClaudeModelContext> found = ClaudeModelContext{"target-model", kNow, "medium", false};
    // A user line that mentions the model: it must stay a line of its own.
    const std::string user = json{{"type", "user"}, {"message", {{"model", "user-model"}}}}.dump() + "\n";

    struct Case {
        const char* name;
        std::string content;
        std::optional<ClaudeModelContext> expected;
    };
    // Each filler size places a chunk boundary or the window's start at one chosen byte relative
    // to the target line.
    const Case cases[] = {
        // The chunk boundary falls 50 bytes before the end of the target line.
        {"line crossing a boundary", old + target + filler(chunk - 50), found},
        // Three boundaries inside one line, which is longer than a chunk.
        {"line longer than a chunk",
         old +
             assistantLine("target-model", kNow,
                           {{"effort", "medium"}, {"pad", std::string(3 * chunk, 'p')}}) +
             filler(1000),
         found},
        // The later chunk starts with the target's line feed: nothing is held back.
        {"chunk starting with a line feed", old + target + user + filler(chunk - 1 - user.size()), found},
        // The target ends right where the last 4 MiB begin.
        {"only before the last 4 MiB", old + target + filler(16 * chunk), std::nullopt},
        // The target sits inside the last 4 MiB, after one partial line that is never examined.
        {"just inside the last 4 MiB",
         old + filler(1000) + target + filler(16 * chunk - 1000 - target.size()), found},
        // Sixteen chunks end exactly at the start of the file: the first line is examined too.
        {"exactly 4 MiB", target + filler(16 * chunk - target.size()), found},
    };
    for (const Case& c : cases) {
        fs::path file = home.write("big.jsonl", c.content);
        EXPECT_EQ(ClaudeModelContext::tailContext(file), c.expected) << c.name;
    }
}

// `newest` reads only `.jsonl` files outside sub-agent folders, ranks them by modification time,
// and picks the latest line among those it reads.
TEST(ClaudeModelContextNewest, ChoosesAmongTheNewestTranscripts) {
    TempHome home;
    fs::path projects = home.path() / ".claude/projects";
    // The file's modification time is set `modifiedAgo` seconds before `kNow`, apart from the time
    // written in its line.
    auto write = [&](const std::string& relative, const std::string& content, double modifiedAgo) {
        fs::path file = home.write(fs::path(".claude/projects") / relative, content);
        setModified(file, addSeconds(kNow, -modifiedAgo));
    };

    // A missing folder and an empty one both give no context.
    EXPECT_EQ(ClaudeModelContext::newest(projects, kNow), std::nullopt) << "no folder";
    fs::create_directories(projects);
    EXPECT_EQ(ClaudeModelContext::newest(projects, kNow), std::nullopt) << "no transcripts";

    write("a/one.jsonl", assistantLine("model-a", addSeconds(kNow, -100)), 100);
    write("b/two.jsonl", assistantLine("model-b", addSeconds(kNow, -50)), 200);
    write("notes.txt", assistantLine("model-txt", kNow), 0);
    // The newest file of all, but a sub-agent's.
    write("a/subagents/agent.jsonl", assistantLine("model-sub", kNow), 0);
    // one.jsonl was modified more recently but holds a line from -100. two.jsonl's line from -50
    // is later, so model-b wins. Neither notes.txt nor the sub-agent file is read, though both
    // hold lines at `kNow`. The two models lie 50 seconds apart, so the result is mixed.
    auto context = ClaudeModelContext::newest(projects, kNow);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->id, "model-b") << "the latest line wins, not the latest file";
    EXPECT_TRUE(context->isMixed) << "two models in the last 15 minutes";

    // Twenty newer files hide the 21st, even though its line is the latest of all.
    TempHome many;
    fs::path manyProjects = many.path() / ".claude/projects";
    for (int i = 0; i < 20; ++i) {
        fs::path file = many.write(".claude/projects/p/s" + std::to_string(i) + ".jsonl",
                                   assistantLine("model-recent", addSeconds(kNow, -3000 - i)));
        setModified(file, addSeconds(kNow, -10 - i));
    }
    fs::path oldest = many.write(".claude/projects/p/old.jsonl", assistantLine("model-hidden", kNow));
    setModified(oldest, addSeconds(kNow, -1000));
    context = ClaudeModelContext::newest(manyProjects, kNow);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->id, "model-recent");
    EXPECT_FALSE(context->isMixed);
}

// The older line counts at 900 seconds and not at 960. A different model or effort makes the
// result mixed, and so does an effort against none. The newest line, at -30 with "high", is always
// the one reported.
TEST(ClaudeModelContextNewest, MixedOnlyWithinFifteenMinutes) {
    struct Case {
        const char* name;
        double olderAgo;
        std::optional<std::string> olderEffort;
        std::string olderModel;
        bool mixed;
    };
    const Case cases[] = {
        {"other model 15 min ago", 900, "high", "model-old", true},
        {"other model 16 min ago", 960, "high", "model-old", false},
        {"other effort 10 min ago", 600, "low", "model-new", true},
        {"other effort 16 min ago", 960, "low", "model-new", false},
        {"effort against none", 600, std::nullopt, "model-new", true},
        {"same model and effort", 600, "high", "model-new", false},
    };
    for (const Case& c : cases) {
        TempHome home;
        json olderExtra = c.olderEffort ? json{{"effort", *c.olderEffort}} : json::object();
        fs::path a = home.write(".claude/projects/x/a.jsonl",
                                assistantLine(c.olderModel, addSeconds(kNow, -c.olderAgo), olderExtra));
        fs::path b = home.write(".claude/projects/x/b.jsonl",
                                assistantLine("model-new", addSeconds(kNow, -30), {{"effort", "high"}}));
        setModified(a, addSeconds(kNow, -c.olderAgo));
        setModified(b, addSeconds(kNow, -30));
        auto context = ClaudeModelContext::newest(home.path() / ".claude/projects", kNow);
        ASSERT_TRUE(context) << c.name;
        EXPECT_EQ(context->id, "model-new") << c.name;
        EXPECT_EQ(context->effort, "high") << c.name;
        EXPECT_EQ(context->isMixed, c.mixed) << c.name;
    }
}

TEST(ClaudeModelContextCache, RebuildsAtMostOncePerMinuteInVirtualTime) {
    TempHome home;
    ManualRunLoop loop(kNow);
    ManualTaskQueue queue;
    // Both virtual time and delivery come from the manual loop, so nothing happens until the test
    // advances or runs it.
    auto cache = std::make_unique<ClaudeModelContextCache>(home.path(), loop, queue, loop);
    int changes = 0;
    // The returned token keeps the observer registered; resetting it stops the calls, as shown
    // further down.
    auto observer = cache->addObserver([&] { ++changes; });
    // The rebuild runs on the queue, and its result only reaches the cache once the loop's pending
    // work runs. `latest()` changes after both steps.
    auto settle = [&] {
        queue.runAll();
        loop.runPending();
    };

    // No transcripts: absent, and no callback since the value was absent already.
    EXPECT_EQ(cache->latest(), std::nullopt);
    // The first `latest()` queued a rebuild at `kNow`. It finds nothing, and because the value was
    // already absent, no observer is called.
    settle();
    EXPECT_EQ(cache->latest(), std::nullopt);
    EXPECT_EQ(changes, 0);

    fs::path file = home.write(".claude/projects/p/s.jsonl", assistantLine("model-a", kNow));
    loop.advance(Seconds(60));
    // 60 seconds have passed, so this call queues a rebuild but still returns the old value.
    EXPECT_EQ(cache->latest(), std::nullopt) << "the rebuild is only queued";
    settle();
    ASSERT_TRUE(cache->latest());
    EXPECT_EQ(cache->latest()->id, "model-a");
    EXPECT_EQ(changes, 1);

    home.write(".claude/projects/p/s.jsonl", assistantLine("model-b", addSeconds(kNow, 70)));
    // The previous rebuild was at `kNow + 60`, so at `kNow + 119` no new rebuild is queued. The
    // new file content stays unseen until one more second passes.
    loop.advance(Seconds(59));
    EXPECT_EQ(cache->latest()->id, "model-a");
    settle();
    EXPECT_EQ(cache->latest()->id, "model-a") << "within 60 s nothing is rebuilt";

    loop.advance(Seconds(1));
    EXPECT_EQ(cache->latest()->id, "model-a");
    settle();
    EXPECT_EQ(cache->latest()->id, "model-b");
    EXPECT_EQ(changes, 2);

    // The same context again: a new refresh time, no callback.
    loop.advance(Seconds(60));
    cache->latest();
    settle();
    EXPECT_EQ(cache->latest()->id, "model-b");
    EXPECT_EQ(changes, 2);

    // An observer whose token is gone is not told; the others still are.
    int others = 0;
    auto other = cache->addObserver([&] { ++others; });
    observer.reset();
    loop.advance(Seconds(60));
    // The file is rewritten before `latest()`; the queued rebuild reads it only when the queue
    // runs.
    home.write(".claude/projects/p/s.jsonl", assistantLine("model-c", addSeconds(kNow, 190)));
    cache->latest();
    settle();
    EXPECT_EQ(cache->latest()->id, "model-c");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(others, 1);

    // A rebuild still queued when the cache goes away does nothing.
    loop.advance(Seconds(60));
    home.write(".claude/projects/p/s.jsonl", assistantLine("model-d", addSeconds(kNow, 260)));
    cache->latest();
    // Exactly one rebuild is waiting when the cache is destroyed. Running it afterwards must
    // neither touch the cache nor call the remaining observer.
    EXPECT_EQ(queue.pending(), 1u);
    cache.reset();
    settle();
    EXPECT_EQ(others, 1);
}
