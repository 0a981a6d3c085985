/*
 * Generates a reproducible corpus of Claude and Codex transcript files under a home folder from
 * one seed. One Random is passed to every step, so the order of calls fixes the output: TextPool
 * takes its draws first, then each Claude session, then each Codex file. TextPool holds text that
 * is already JSON-escaped, which the writers paste straight between quotes. ClaudeSession turns
 * slices of it into timestamped lines, generateCorpus sizes each file with drawSize and writes it
 * with writeFile, and claudeLines returns an exact number of lines for append tests.
 */
#pragma once

// Writes realistic Claude Code transcripts and Codex session logs below a home folder, for the usage
// history benchmarks. Claude lines follow Claude Code's shape: one line per content block sharing the
// message's id and usage, tool results repeated in "toolUseResult", sub-agent transcripts that repeat
// some of their session's messages. Codex logs follow the rollout files' event shapes.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace lumetra::bench {

// Seeded generator whose output depends only on the seed and the number of draws taken, so equal
// seeds give byte-identical corpora.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        // The state advances by a fixed constant on each call, and the following shifts and
        // multiplies scramble that counter into the returned value.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns 0 for n == 0 instead of dividing by zero; the modulo gives a small bias that does
    // not matter for test data.
    std::uint64_t below(std::uint64_t n) { return n ? next() % n : 0; }
    // Keeps the top 53 bits and divides by 2^53, giving a double in [0, 1) with every step exactly
    // representable.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    // Box-Muller transform producing one standard normal value from two uniforms.
    double normal() {
        // u is clamped away from 0 so log(u) stays finite.
        double u = std::max(unit(), 1e-12), v = unit();
        return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
    std::string hex(int n) {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(digits[below(16)]);
        return s;
    }
    std::string base62(int n) {
        static const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(digits[below(62)]);
        return s;
    }
    // Random hex in the 8-4-4-4-12 layout, with the fixed '4' and 'a' in the version and variant
    // positions of a random UUID.
    std::string uuid() { return hex(8) + "-" + hex(4) + "-4" + hex(3) + "-a" + hex(3) + "-" + hex(12); }

private:
    std::uint64_t m_state;
};

inline std::string isoTime(double unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // POSIX gmtime_r converts to UTC, so the text ends in Z regardless of the local zone.
    gmtime_r(&t, &tm);
    char buffer[80];
    // Milliseconds are truncated, not rounded: 1.2345 s gives second 01 and millis 234.
    int millis = static_cast<int>((unixSeconds - std::floor(unixSeconds)) * 1000);
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buffer;
}

// JSON-escaped source-code-like text to cut content from.
class TextPool {
public:
    // Builds about 4 MiB of code-like lines. Each line gets an indent of 0, 4, 8 or 12 spaces and
    // 3 to 12 tokens, with an occasional escaped quoted name and an occasional multibyte UTF-8
    // comment.
    explicit TextPool(Random& random) {
        static const char* words[] = {
            "const",    "auto",    "return", "if",     "else",      "for",   "std::vector<int>",
            "value",    "result",  "config", "path",   "error",     "0",     "1",
            "42",       "nullptr", "true",   "false",  "namespace", "class", "struct",
            "template", "size_t",  "index",  "buffer", "line",      "parse", "token",
            "usage",    "count",   "=",      "==",     "+=",        "->",    "::",
            "(",        ")",       "{",      "}",      ";",         ",",     "<",
            ">",        "[",       "]"};
        while (m_text.size() < (4u << 20)) {
            int indent = static_cast<int>(random.below(4)) * 4;
            m_text.append(static_cast<std::size_t>(indent), ' ');
            int n = 3 + static_cast<int>(random.below(10));
            for (int i = 0; i < n; ++i) {
                if (random.below(25) == 0)
                    m_text += "\\\"name\\\"";
                else
                    m_text += words[random.below(sizeof words / sizeof *words)];
                m_text.push_back(' ');
            }
            if (random.below(40) == 0)
                m_text += "\\t// caf\xc3\xa9 \xe2\x9c\x93";
            m_text += "\\n";
        }
    }
    // Returns at least `length` bytes, possibly a few more after widening, but never more than
    // half the pool before widening.
    std::string slice(Random& random, std::size_t length) const {
        length = std::min(length, m_text.size() / 2);
        // The start is drawn from [0, size - length), so the uncorrected end never passes the
        // pool's end.
        std::size_t start = random.below(m_text.size() - length);
        std::size_t end = start + length;
        // Widening backwards keeps the cut from landing just after a backslash or inside a UTF-8
        // sequence, where a continuation byte has the top bits 10.
        while (start > 0 && (m_text[start - 1] == '\\' || (m_text[start] & 0xC0) == 0x80))
            --start;
        // Moves the end forward in the same way, so a trailing escape or multibyte character is
        // finished rather than split.
        while (end < m_text.size() && (m_text[end - 1] == '\\' || (m_text[end] & 0xC0) == 0x80))
            ++end;
        // An odd run of backslashes before the cut would escape the closing quote.
        std::size_t run = 0;
        while (end - run > start && m_text[end - 1 - run] == '\\')
            ++run;
        if (run % 2)
            --end;
        return m_text.substr(start, end - start);
    }

private:
    std::string m_text;
};

// Corpus size budget. The defaults are 256 MiB over 500 Claude files and 32 MiB over 100 Codex
// files; `now` defaults to 0, so callers set it.
struct CorpusShape {
    std::filesystem::path home;
    std::uint64_t claudeBytes = 256ull << 20;
    std::size_t claudeFiles = 500;
    std::uint64_t codexBytes = 32ull << 20;
    std::size_t codexFiles = 100;
    std::uint64_t seed = 42;
    double now = 0;               // Unix seconds; lines fall into the 20 days before it
    // Zero still works: below(0) returns 0, so every session that collected lines gets a sub-agent
    // file.
    std::uint64_t agentEvery = 4; // about one session in this many gets a sub-agent transcript (and folder)
};

class ClaudeSession {
public:
    // The members are initialised in declaration order, so the session id, the project number (0
    // to 39) and the model are drawn in that fixed order from the shared generator.
    ClaudeSession(Random& random, const TextPool& pool, double start)
        : m_random(random), m_pool(pool), m_time(start), m_session(random.uuid()),
          m_project("/home/dev/projects/app" + std::to_string(random.below(40))),
          m_model(kModels[random.below(3)]) {}

    // Appends one turn (a prompt, then assistant blocks and tool results); returns the assistant lines.
    std::vector<std::string> turn(std::string& out) {
        // Each returned line keeps its trailing newline, so generateCorpus can concatenate lines
        // into sub-agent transcripts as they are.
        std::vector<std::string> assistant;
        line(out, "\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"" +
                      m_pool.slice(m_random, 80 + m_random.below(600)) + "\"}");
        // One to four API calls per turn. Within a call, every block shares the same message id,
        // request id and input/cache counts.
        int calls = 1 + static_cast<int>(m_random.below(4));
        for (int c = 0; c < calls; ++c) {
            std::string id = "msg_01" + m_random.base62(22);
            std::string request = "req_011C" + m_random.base62(18);
            std::int64_t input = 1 + static_cast<std::int64_t>(m_random.below(12));
            std::int64_t write = static_cast<std::int64_t>(m_random.below(6000));
            std::int64_t read = 8000 + static_cast<std::int64_t>(m_random.below(140000));
            std::int64_t output = 5 + static_cast<std::int64_t>(m_random.below(1500));
            int blocks = 1 + static_cast<int>(m_random.below(3));
            for (int b = 0; b < blocks; ++b) {
                std::string content;
                std::string tool;
                // Only the last block can be a tool call, and only in two cases out of three.
                // Because of short-circuiting, the below(3) draw happens only for the last block.
                if (b + 1 < blocks || m_random.below(3) == 0) {
                    content = "{\"type\":\"text\",\"text\":\"" +
                              m_pool.slice(m_random, 60 + m_random.below(900)) + "\"}";
                } else {
                    tool = "toolu_01" + m_random.base62(22);
                    content = "{\"type\":\"tool_use\",\"id\":\"" + tool +
                              "\",\"name\":\"Edit\",\"input\":{\"file_path\":\"" + m_project +
                              "/src/main.cpp\",\"old_string\":\"" +
                              m_pool.slice(m_random, 100 + m_random.below(2500)) + "\",\"new_string\":\"" +
                              m_pool.slice(m_random, 100 + m_random.below(3500)) + "\"}}";
                }
                // Claude Code logs each block with the usage known so far; output grows to its final count.
                std::int64_t shownOutput =
                    b + 1 == blocks ? output : std::max<std::int64_t>(1, output / (blocks - b + 1));
                // For output 900 over 3 blocks, the logged output_tokens are 900/4 = 225, then
                // 900/3 = 300, then 900.
                std::string text =
                    "\"message\":{\"id\":\"" + id +
                    "\",\"type\":\"message\",\"role\":\"assistant\",\"model\":\"" + m_model +
                    "\",\"content\":[" + content +
                    "],\"stop_reason\":null,\"stop_sequence\":null,\"usage\":{\"input_tokens\":" +
                    std::to_string(input) + ",\"cache_creation_input_tokens\":" + std::to_string(write) +
                    ",\"cache_read_input_tokens\":" + std::to_string(read) +
                    ",\"cache_creation\":{\"ephemeral_5m_input_tokens\":" + std::to_string(write) +
                    ",\"ephemeral_1h_input_tokens\":0},\"output_tokens\":" + std::to_string(shownOutput) +
                    ",\"service_tier\":\"standard\"}},\"requestId\":\"" + request +
                    "\",\"type\":\"assistant\"";
                assistant.push_back(line(out, text));
                if (!tool.empty()) {
                    // Tool output is usually 200 to 6199 bytes; one call in ten draws from a range
                    // up to 60199 bytes, giving the long tail of large results. The same text
                    // fills both the tool_result content and toolUseResult.stdout.
                    std::string result =
                        m_pool.slice(m_random, 200 + m_random.below(m_random.below(10) == 0 ? 60000 : 6000));
                    line(out,
                         "\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":\"" +
                             tool + "\",\"type\":\"tool_result\",\"content\":\"" + result +
                             "\"}]},\"toolUseResult\":{\"stdout\":\"" + result +
                             "\",\"stderr\":\"\",\"interrupted\":false,\"isImage\":false}");
                }
            }
        }
        // A gap of 30 to 629 s before the next prompt, on top of the per-line steps.
        m_time += 30 + static_cast<double>(m_random.below(600));
        return assistant;
    }

private:
    static constexpr const char* kModels[3] = {"claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805",
                                               "claude-haiku-4-5-20251001"};

    // Wraps a body in the common envelope, appends it to `out` and returns it. Time advances 0.5
    // to 8.499 s first, so timestamps strictly increase within a session; parentUuid is a fresh
    // random value and does not point to the previous line.
    std::string line(std::string& out, const std::string& body) {
        m_time += 0.5 + static_cast<double>(m_random.below(8000)) / 1000.0;
        std::string text = "{\"parentUuid\":\"" + m_random.uuid() +
                           "\",\"isSidechain\":false,\"userType\":\"external\",\"cwd\":\"" + m_project +
                           "\",\"sessionId\":\"" + m_session +
                           "\",\"version\":\"2.0.14\",\"gitBranch\":\"main\"," + body + ",\"uuid\":\"" +
                           m_random.uuid() + "\",\"timestamp\":\"" + isoTime(m_time) + "\"}\n";
        out += text;
        return text;
    }

    Random& m_random;
    const TextPool& m_pool;
    double m_time;
    std::string m_session;
    std::string m_project;
    std::string m_model;
};

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // Opens in binary mode and replaces any existing file. The parent folders have already been
    // created.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// Sizes around `average` with a long tail, like real session lengths.
inline std::uint64_t drawSize(Random& random, std::uint64_t average) {
    // The subtracted 0.605 is 1.1²/2, which makes the lognormal's mean 1, so sizes average
    // `average` before clamping. A draw of 0 gives exp(-0.605) ≈ 0.55, so the median file is about
    // half the average.
    double factor = std::exp(1.1 * random.normal() - 0.605);
    // Clamped to between 0.02 and 30 times the average.
    return static_cast<std::uint64_t>(std::min(30.0, std::max(0.02, factor)) * static_cast<double>(average));
}

// Picks one of six event kinds: a user message, a tool output, an agent message, or, in half the
// cases, a token_count event. totalIn and totalOut carry the running sums across a file's lines.
inline std::string codexLine(Random& random, const TextPool& pool, double time, std::int64_t& totalIn,
                             std::int64_t& totalOut) {
    std::string ts = isoTime(time);
    switch (random.below(6)) {
    case 0:
        return "{\"timestamp\":\"" + ts +
               "\",\"type\":\"response_item\",\"payload\":{\"type\":\"message\",\"role\":\"user\","
               "\"content\":[{"
               "\"type\":\"input_text\",\"text\":\"" +
               pool.slice(random, 100 + random.below(800)) + "\"}]}}\n";
    case 1:
        return "{\"timestamp\":\"" + ts +
               "\",\"type\":\"response_item\",\"payload\":{\"type\":\"function_call_output\",\"call_id\":"
               "\"call_" +
               random.base62(24) + "\",\"output\":\"" + pool.slice(random, 300 + random.below(8000)) +
               "\"}}\n";
    case 2:
        return "{\"timestamp\":\"" + ts +
               "\",\"type\":\"event_msg\",\"payload\":{\"type\":\"agent_message\",\"message\":\"" +
               pool.slice(random, 50 + random.below(600)) + "\"}}\n";
    default: {
        std::int64_t input = 2000 + static_cast<std::int64_t>(random.below(60000));
        // Cached input is 0 to 94 % of input. For example, 10000 input with a draw of 40 gives
        // 4000 cached.
        std::int64_t cached = input * static_cast<std::int64_t>(random.below(95)) / 100;
        std::int64_t output = 20 + static_cast<std::int64_t>(random.below(3000));
        std::int64_t reasoning = static_cast<std::int64_t>(random.below(1500));
        totalIn += input;
        totalOut += output;
        auto usage = [](std::int64_t in, std::int64_t cache, std::int64_t out, std::int64_t reason) {
            return "{\"input_tokens\":" + std::to_string(in) +
                   ",\"cached_input_tokens\":" + std::to_string(cache) +
                   ",\"output_tokens\":" + std::to_string(out) +
                   ",\"reasoning_output_tokens\":" + std::to_string(reason) +
                   ",\"total_tokens\":" + std::to_string(in + out) + "}";
        };
        // The cumulative block reports cached as half the running input and reasoning as 0. The
        // last block carries this event's own figures; the secondary rate limit is constant.
        return "{\"timestamp\":\"" + ts +
               "\",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":{\"total_token_"
               "usage\":" +
               usage(totalIn, totalIn / 2, totalOut, 0) +
               ",\"last_token_usage\":" + usage(input, cached, output, reasoning) +
               ",\"model_context_window\":272000},\"rate_limits\":{\"primary\":{\"used_percent\":" +
               std::to_string(random.below(100)) +
               ".0,\"window_minutes\":300,\"resets_in_seconds\":4000},\"secondary\":{\"used_percent\":12.0,"
               "\"window_minutes\":10080,\"resets_in_seconds\":400000}}}}\n";
    }
    }
}

inline void generateCorpus(const CorpusShape& shape) {
    // The pool is built from the same generator before any file, so changing the pool changes
    // every file that follows.
    Random random(shape.seed);
    TextPool pool(random);
    const auto claudeRoot = shape.home / ".claude" / "projects";
    const std::uint64_t claudeAverage = shape.claudeFiles ? shape.claudeBytes / shape.claudeFiles : 0;
    std::size_t written = 0;
    std::uint64_t bytes = 0;
    // Stops at whichever comes first, the file count or the byte budget. Each file overshoots its
    // target by up to one turn, so the byte total can pass claudeBytes.
    while (written < shape.claudeFiles && bytes < shape.claudeBytes) {
        const std::uint64_t target = drawSize(random, claudeAverage);
        // Sessions start between 20 and 1 days before now, leaving at least a day for their turns
        // to run.
        const double start = shape.now - 20 * 86400.0 + random.unit() * 19 * 86400.0;
        ClaudeSession session(random, pool, start);
        std::string text, agent;
        while (text.size() < target) {
            auto assistant = session.turn(text);
            // About one turn in twelve copies one of its assistant lines into the would-be
            // sub-agent transcript.
            if (random.below(12) == 0 && !assistant.empty())
                agent += assistant[random.below(assistant.size())];
        }
        // The folder comes from the running file count, sub-agent files included, so it need not
        // match the project path the session drew for its cwd.
        auto folder = claudeRoot / ("-home-dev-projects-app" + std::to_string(written % 40));
        std::string name = random.uuid();
        writeFile(folder / (name + ".jsonl"), text);
        bytes += text.size();
        ++written;
        // Sub-agent transcripts repeat some of their session's messages.
        if (!agent.empty() && random.below(shape.agentEvery) == 0 && written < shape.claudeFiles) {
            writeFile(folder / name / "subagents" / ("agent-" + random.hex(8) + ".jsonl"), agent);
            bytes += agent.size();
            ++written;
        }
    }
    const std::uint64_t codexAverage = shape.codexFiles ? shape.codexBytes / shape.codexFiles : 0;
    // Codex always writes exactly codexFiles files; codexBytes only sets the average target and is
    // not checked as a total.
    for (std::size_t i = 0; i < shape.codexFiles; ++i) {
        const std::uint64_t target = drawSize(random, codexAverage);
        double time = shape.now - 20 * 86400.0 + random.unit() * 19 * 86400.0;
        std::string text = "{\"timestamp\":\"" + isoTime(time) +
                           "\",\"type\":\"session_meta\",\"payload\":{\"id\":\"" + random.uuid() +
                           "\",\"cwd\":\"/home/dev/projects/app\",\"originator\":\"codex_cli_rs\","
                           "\"cli_version\":\"0.46.0\",\"instructions\":\"" +
                           pool.slice(random, 4000) + "\"}}\n";
        std::int64_t totalIn = 0, totalOut = 0;
        while (text.size() < target) {
            // Events are spaced 1 to 21 s apart.
            time += 1 + static_cast<double>(random.below(20000)) / 1000.0;
            text += codexLine(random, pool, time, totalIn, totalOut);
        }
        std::time_t t = static_cast<std::time_t>(time);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char folder[32];
        // The date folder comes from the last event's UTC day, so a session crossing midnight is
        // filed under its final day.
        std::snprintf(folder, sizeof folder, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        writeFile(shape.home / ".codex" / "sessions" / folder / ("rollout-" + random.uuid() + ".jsonl"),
                  text);
    }
}

// `count` more Claude lines in the shape of a live session, as Claude Code appends them.
inline std::string claudeLines(Random& random, const TextPool& pool, std::size_t count, double now) {
    // The session starts a minute before `now`, and its later lines can carry timestamps past
    // `now`.
    ClaudeSession session(random, pool, now - 60);
    std::string text;
    // Whole turns are appended until at least `count` lines exist. The text is then cut after the
    // count-th newline, so the result always ends on a complete line. With count 0, one turn is
    // generated and an empty string is returned.
    while (true) {
        session.turn(text);
        std::size_t lines = 0, end = 0;
        for (std::size_t i = 0; i < text.size() && lines < count; ++i)
            if (text[i] == '\n') {
                ++lines;
                end = i + 1;
            }
        if (lines >= count)
            return text.substr(0, end);
    }
}

} // namespace lumetra::bench
