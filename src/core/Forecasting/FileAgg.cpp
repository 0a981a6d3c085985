/*
 * Adds one aggregation pass into a file's running totals. byDay always exists, while each optional
 * map is created on first use and then summed key by key, so negative corrections lower buckets
 * already there.
 */
#include "core/Forecasting/FileAgg.h"

namespace lumetra {

namespace {

template <typename Map, typename Source> void addInto(std::optional<Map>& target, const Source& source) {
    if (!target)
        target.emplace();
    for (const auto& [key, value] : source)
        (*target)[key] += value;
}

} // namespace

void FileAgg::addBuckets(const UsageAggregation& aggregation) {
    for (const auto& [key, value] : aggregation.day)
        byDay[key] += value;
    addInto(byHour, aggregation.hour);
    addInto(byDayCost, aggregation.cost);
    addInto(byMinute, aggregation.minute);
    addInto(costByMinute, aggregation.minuteCost);
}

} // namespace lumetra
