/*
 * Times ClaudeModelContext::newest over 20 synthetic transcripts of about 5 MiB each, once with
 * one assistant line at the end of every file and once with none. makeProjects builds a fresh
 * temporary tree for each benchmark, scan repeats the lookup on it with one fixed reference time,
 * and the tree is removed once the loop ends.
 */
#include "core/Forecasting/ClaudeModelContext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace lumetra;
namespace fs = std::filesystem;

namespace {

// 20 transcripts of 5 MiB below a fresh projects folder. Every line mentions the model, so the
// scan has to parse each one; `usableAtEnd` puts one assistant line last in every file.
fs::path makeProjects(bool usableAtEnd) {
    std::string pattern = (fs::temp_directory_path() / "lumetra-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    fs::path projects = fs::path(pattern) / "projects";
    std::string user = R"({"type":"user","message":{"model":"claude-opus-4-1","content":")" +
                       std::string(400, 'x') + "\"}}\n";
    std::string assistant = R"({"type":"assistant","timestamp":"2025-03-01T12:00:00Z",)"
                            R"("message":{"model":"claude-opus-4-1","content":"hi"}})"
                            "\n";
    for (int i = 0; i < 20; ++i) {
        fs::create_directories(projects / ("p" + std::to_string(i)));
        std::ofstream out(projects / ("p" + std::to_string(i)) / "s.jsonl", std::ios::binary);
        // Whole user lines are written until the 5 MiB mark is reached or passed, so each file
        // ends on a complete line: at 467 bytes a line that is 11,227 lines, or 5,243,009 bytes.
        for (std::size_t written = 0; written < 5 * 1024 * 1024; written += user.size())
            out << user;
        if (usableAtEnd)
            out << assistant;
    }
    return fs::path(pattern);
}

void scan(benchmark::State& state, bool usableAtEnd) {
    fs::path root = makeProjects(usableAtEnd);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ClaudeModelContext::newest(root / "projects", fromUnixSeconds(1'740'830'400)));
    // The tree is removed only after the timing loop, so the cleanup is never counted in an
    // iteration.
    fs::remove_all(root);
}

void BM_NewestContextUsableAtEnd(benchmark::State& state) {
    scan(state, true);
}
void BM_NewestContextNothingUsable(benchmark::State& state) {
    scan(state, false);
}

} // namespace

BENCHMARK(BM_NewestContextUsableAtEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewestContextNothingUsable)->Unit(benchmark::kMillisecond);
