// Tools that print without end, met the way the application meets them: the GitHub CLI's token read
// and the Antigravity CLI's quota read. Each call must end at the run's output limit, well within its
// time-out (3 s and 12 s). Run under `/usr/bin/time -v` for the peak resident size of the whole process.
#include "core/Providers/Antigravity/AntigravityUsage.h"
#include "core/Providers/Copilot/CopilotQuota.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace lumetra;
namespace fs = std::filesystem;

namespace {

// A temporary HOME whose PATH starts with the flooding stand-ins; removed at exit.
struct FloodHome {
    fs::path home;
    FloodHome() {
        char pattern[] = "/tmp/lumetra-flood-XXXXXX";
        home = ::mkdtemp(pattern);
        fs::create_directories(home / "bin");
        tool("gh", "exec yes gho_flood_token\n");
        // The help probe answers; the reading prints a reply's first line for ever.
        tool("agy", "if [ \"$*\" = \"usage --help\" ]; then echo '  Show account quota usage'; exit 0; fi\n"
                    "exec yes '{\"status\":\"SUCCESS\",\"num_turns\":0,\"command\":{\"data\":{}}}'\n");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("PATH", (home / "bin").string().append(":/usr/bin:/bin").c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
    }
    ~FloodHome() {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    void tool(const char* name, const std::string& body) const {
        fs::path path = home / "bin" / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), 0755);
    }
};

FloodHome& floodHome() {
    static FloodHome home;
    return home;
}

void BM_GitHubCliPrintingWithoutEnd(benchmark::State& state) {
    floodHome();
    for (auto _ : state)
        benchmark::DoNotOptimize(CopilotQuota::ghCliToken());
}
BENCHMARK(BM_GitHubCliPrintingWithoutEnd)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AntigravityCliPrintingWithoutEnd(benchmark::State& state) {
    floodHome();
    for (auto _ : state)
        benchmark::DoNotOptimize(AntigravityUsage::read());
}
BENCHMARK(BM_AntigravityCliPrintingWithoutEnd)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
