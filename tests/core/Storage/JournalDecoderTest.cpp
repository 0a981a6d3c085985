/*
 * Holds the fast journal decoder to a reference that parses with nlohmann::json and then calls
 * UsageSnapshot::fromJson. For each line, both must agree on whether it decodes and on the
 * snapshot produced. Input is first padded with JournalDecoder::pad. Line splitting is compared
 * with JSONLines::decodeLines. The parallel decoder must append each run's records in the order
 * the runs were added, whichever thread finishes first.
 */
#include "core/Storage/JournalDecoder.h"
#include "core/Storage/ParallelJournalDecoder.h"
#include "core/Utilities/JSONLines.h"

#include <gtest/gtest.h>

using namespace lumetra;

namespace {

// Reference decoding: a non-throwing parse gives nullopt for invalid JSON, and otherwise the
// result is whatever fromJson yields.
std::optional<UsageSnapshot> reference(std::string_view piece) {
    nlohmann::json j = nlohmann::json::parse(piece, nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return UsageSnapshot::fromJson(j);
}

// A complete valid record body without braces. record() appends extra fields after it, so a field
// repeated in extra overrides the one here.
const std::string kBase =
    R"("id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","provider":"claude","timestamp":"2026-03-01T08:00:00Z","windowKind":"fiveHour","usedPercent":40,"remainingPercent":60,"source":"claude.oauth","sourceConfidence":"high")";

std::string record(const std::string& extra = "") {
    return "{" + kBase + extra + "}";
}

} // namespace

TEST(JournalDecoder, AcceptsAndRejectsExactlyWhatTheSnapshotDecoderDoes) {
    struct Case {
        std::string line;
        bool decodes;
    };
    // Each line is checked against both the expected flag and the reference result, covering
    // duplicate keys, very large numbers, escapes, trailing data and malformed JSON.
    const Case cases[] = {
        {record(), true},
        {"  " + record() + "\t", true},
        {record(
             R"(,"resetAt":1772356000,"windowDurationMins":300,"accountKey":"k","metadataSource":"m",)"
             R"("metadataAt":1772352000123,"limitId":"l","limitName":"n","modelId":"mi","modelDisplayName":"md",)"
             R"("effortLevel":"e","thinkingEnabled":true,"speedMode":"s","planType":"p","codexHasFiveHourLimit":false,)"
             R"("claudeFiveHourLimitAbsent":true,"rateLimitReachedType":"r")"),
         true},
        {record(R"(,"resetAt":null,"modelId":null,"thinkingEnabled":null)"), true},
        {record(R"(,"resetAt":"2026-03-01T10:00:00.5+02:00")"), true},
        {record(R"(,"extra":{"deep":[1,{"x":null}]},"n":-0.0e5)"), true},
        {record(R"(,"modelDisplayName":"Op\u00e9s \"4\" \ud83d\ude00\n")"), true},
        {record(R"(,"usedPercent":55.5)"), true},  // a repeated key ends with its last value
        {record(R"(,"usedPercent":"55")"), false}, // ... even when that one is wrong
        {record(R"(,"usedPercent":123456789012345678901234567890)"), true}, // beyond 64 bits: still a number
        {record(R"(,"usedPercent":18446744073709551615)"), true},
        {record(R"(,"usedPercent":1e400)"), false},
        {record(R"(,"resetAt":"tomorrow")"), false},
        {record(R"(,"resetAt":true)"), false},
        {record(R"(,"windowDurationMins":"300")"), false},
        {record(R"(,"thinkingEnabled":1)"), false},
        {record(R"(,"accountKey":7)"), false},
        {record(R"(,"modelId":"\ud800")"), false}, // lone surrogate
        {record(R"(,"provider":"antigravity")"), false},
        {record(R"(,"provider":"Claude")"), false},
        {record(R"(,"sourceConfidence":null)"), false},
        {record(R"(,"id":"not-a-uuid")"), false},
        {record(R"(,"timestamp":null)"), false},
        {"{" + kBase.substr(kBase.find(",\"provider\"") + 1) + "}", false}, // no id
        {record() + " {}", false},
        {record() + "x", false},
        {"[" + record() + "]", false},
        {"{" + kBase + ",}", false},
        {"{" + kBase + ",\"x\":tru}", false},
        {"{" + kBase + ",\"x\":01}", false},
        {"{" + kBase + ",\"x\":\"a\tb\"}", false},      // raw control character in a string
        {"\xEF\xBB\xBF" + record(), true},              // a byte-order mark is skipped by both
        {record(R"(,"modelId":")") + "\xFF\"}", false}, // invalid UTF-8
        {"", false},
        {"null", false},
        {"\"text\"", false},
    };
    JournalDecoder decoder;
    for (const auto& c : cases) {
        std::string buffer = c.line;
        // pad changes the buffer, so each case pads its own copy and decodes the view that pad
        // returns.
        std::string_view piece = JournalDecoder::pad(buffer);
        auto fast = decoder.decode(piece);
        auto slow = reference(c.line);
        EXPECT_EQ(fast.has_value(), c.decodes) << c.line;
        // Comparing the optionals checks that both sides reject the same lines, not just that
        // accepted values match.
        EXPECT_EQ(fast, slow) << c.line;
    }
}

TEST(JournalDecoder, SplitsLinesLikeTheLineCodec) {
    std::string a = record(), b = record(R"(,"usedPercent":41)");
    // Mixes CRLF, a whitespace-only line, a three-byte sequence between records, a bare CR and a
    // junk line. The reference finds four records here, and the fast splitter must give the same
    // four in order.
    std::string text = a + "\r\n \t\n" + b + "\xE2\x80\xA8" + a + "\r" + "junk\n" + b;
    std::vector<UsageSnapshot> expected = JSONLines::decodeLines<UsageSnapshot>(
        text, [](const nlohmann::json& j) { return UsageSnapshot::fromJson(j); });
    ASSERT_EQ(expected.size(), 4u);
    JournalDecoder decoder;
    std::vector<UsageSnapshot> decoded;
    std::string buffer = text;
    decoder.decodeLines(JournalDecoder::pad(buffer), decoded);
    EXPECT_EQ(decoded, expected);
}

TEST(ParallelJournalDecoder, AppendsEachRunsRecordsInTheOrderAdded) {
    // Runs of very different cost, so that threads finish them out of order.
    std::vector<std::string> runs;
    // Sixty runs whose record count is (i % 7) * 40, from 0 to 240, so some runs are empty and
    // costs vary widely. Record k is followed by CRLF and a junk line when k % 13 is 0, so records
    // 0, 13, 26 and so on.
    for (int i = 0; i < 60; ++i) {
        std::string text;
        for (int k = 0; k < (i % 7) * 40; ++k)
            text += record(",\"usedPercent\":" + std::to_string(i) + ",\"limitName\":\"" + std::to_string(k) +
                           "\"") +
                    (k % 13 ? "\n" : "\r\nnot json\n");
        runs.push_back(text);
    }
    // The expected list decodes every run in order with one decoder on one thread.
    JournalDecoder one;
    std::vector<UsageSnapshot> expected;
    // Taking each run by value gives pad a private copy to change.
    for (std::string text : runs)
        one.decodeLines(JournalDecoder::pad(text), expected);
    // One, two and four threads must each reproduce the single-threaded order exactly.
    for (size_t threads : {1, 2, 4}) {
        std::vector<UsageSnapshot> decoded;
        {
            ParallelJournalDecoder parallel(decoded, threads);
            ASSERT_EQ(parallel.threads(), threads);
            std::string buffer;
            for (const auto& text : runs) {
                // The caller reads into whatever buffer it is handed back.
                buffer.assign(text);
                // The length before padding tells add how many bytes are data; the bytes after it
                // are padding.
                size_t length = buffer.size();
                JournalDecoder::pad(buffer);
                parallel.add(buffer, length);
            }
            // The inner scope ends the decoder's life before decoded is compared.
            parallel.finish();
        }
        EXPECT_TRUE(decoded == expected) << threads << " threads";
    }
}
