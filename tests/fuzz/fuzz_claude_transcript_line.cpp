// A line of a Claude Code transcript, as the usage history aggregates it.
#include "FuzzSupport.h"

#include "core/Forecasting/LogAggregator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumetra;
    static LogAggregator aggregator("UTC");
    std::string text(fuzz::text(data, size));
    text.push_back('\n');
    UsageAggregation into;
    aggregator.aggregateText(LogAggregator::Kind::claude, text, into);
    // The same line again meets its own message ids.
    aggregator.aggregateText(LogAggregator::Kind::claude, text, into);
    return 0;
}
