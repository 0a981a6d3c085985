// A line of a Codex session log: the usage history's aggregation and the session reader's turn context.
#include "FuzzSupport.h"

#include "core/Forecasting/LogAggregator.h"
#include "core/Providers/Codex/CodexSessionReader.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumetra;
    static LogAggregator aggregator("UTC");
    std::string text(fuzz::text(data, size));
    text.push_back('\n');
    UsageAggregation into;
    aggregator.aggregateText(LogAggregator::Kind::codex, text, into);
    const auto folder = fuzz::scratchFolder() / "sessions";
    fuzz::writeFile(folder / "rollout-fuzz.jsonl", text);
    (void)CodexSessionReader::read(folder, std::chrono::system_clock::now());
    return 0;
}
