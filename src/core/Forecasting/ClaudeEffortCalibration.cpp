/*
 * Keeps, in one JSON file, a moving average for each effort level of the seven-day quota points
 * that one token costs. `learn` loads the file and takes the two newest qualifying status-line
 * readings. When the pair is a valid observation, it folds their rise over the tokens spent
 * between them into that effort's entry; `learnedUpTo` stops the same newest reading from being
 * counted twice. `measuredScale` only reads the file, returning the ratio of two levels' rates,
 * and `reset` writes an empty store. Nothing is cached between calls.
 */
#include "core/Forecasting/ClaudeEffortCalibration.h"

#include "core/Platform/Clock.h"
#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Text.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Storage/StoredFile.h"
#include "core/Utilities/JSONFileText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lumetra::ClaudeEffortCalibration {

namespace {

constexpr std::string_view kStatusLineSource = "claude.statusline";
constexpr double kLeastRise = 1.0;
// The two weights add up to one. Example: with 1e-5 kept and 2e-5 observed, 0.65e-5 + 0.7e-5 =
// 1.35e-5.
constexpr double kKeptWeight = 0.65;
constexpr double kNewWeight = 0.35;
// Both effort levels need this many observations before their ratio is used.
constexpr std::int64_t kLeastSamplesForScale = 3;

Date wholeSeconds(Date date) {
    return std::chrono::floor<std::chrono::seconds>(date);
}

// A missing, unreadable or undecodable file is the empty store; the last two are set aside before
// `file` is next written.
Store load(StoredFile& file) {
    return file.load([](const std::string& text) { return Store::decode(text); }).value_or(Store{});
}

bool save(StoredFile& file, const Store& store) {
    file.setAsideBeforeWrite();
    return WriteOutcomes::shared().writeAtomic(file.url(), store.encode());
}

// `measuredScale` passes false for `logsLoad`; every other caller keeps the default of true.
StoredFile storedFile(bool logsLoad = true) {
    return StoredFile(fileURL(), "Claude effort rates", UINT64_MAX, logsLoad);
}

} // namespace

std::filesystem::path fileURL() {
    return LocalFileStore::baseDirectory() / std::string(kFileName);
}

std::string Store::encode() const {
    nlohmann::json rates = nlohmann::json::object();
    for (const auto& [effort, rate] : byEffort)
        rates[effort] = {{"pctPerToken", rate.pctPerToken}, {"samples", rate.samples}};
    nlohmann::json json = {{"byEffort", std::move(rates)}};
    if (learnedUpTo)
        json["learnedUpTo"] = formatISO8601(*learnedUpTo);
    return JSONFileText::dump(json);
}

std::optional<Store> Store::decode(std::string_view text) {
    nlohmann::json json = JSONFileText::parse(text);
    if (!json.is_object())
        return std::nullopt;
    auto rates = json.find("byEffort");
    if (rates == json.end() || !rates->is_object())
        return std::nullopt;
    Store store;
    for (const auto& [effort, value] : rates->items()) {
        if (!value.is_object())
            return std::nullopt;
        auto pct = value.find("pctPerToken");
        auto samples = value.find("samples");
        // `pctPerToken` may be any JSON number, while `samples` must be an integer; either one
        // missing or mistyped fails the whole store.
        if (pct == value.end() || !pct->is_number() || samples == value.end() ||
            !samples->is_number_integer())
            return std::nullopt;
        store.byEffort[effort] = Rate{pct->get<double>(), samples->get<std::int64_t>()};
    }
    // `learnedUpTo` is optional, but when present it must be a parseable date string, or the whole
    // store is rejected.
    if (auto learned = json.find("learnedUpTo"); learned != json.end()) {
        auto date =
            learned->is_string() ? parseISO8601(learned->get_ref<const std::string&>()) : std::nullopt;
        if (!date)
            return std::nullopt;
        store.learnedUpTo = *date;
    }
    return store;
}

void learn(const SnapshotList& snaps, const UsageTokenSource& history) {
    std::vector<const UsageSnapshot*> readings;
    for (const auto& s : snaps)
        if (s.provider == Provider::claude && s.windowKind == WindowKind::sevenDay &&
            s.source == kStatusLineSource && s.effortLevel)
            readings.push_back(&s);
    if (readings.size() < 2)
        return;
    // The stable sort keeps input order among equal timestamps, so of two readings with the same
    // time, the later one in the input counts as newer.
    std::stable_sort(readings.begin(), readings.end(), [](const UsageSnapshot* a, const UsageSnapshot* b) {
        return a->timestamp < b->timestamp;
    });
    const UsageSnapshot& earlier = *readings[readings.size() - 2];
    const UsageSnapshot& later = *readings.back();

    StoredFile file = storedFile();
    Store store = load(file);
    // The file keeps whole seconds, so the reading is compared at whole seconds too: otherwise a reading
    // with a fraction would always look newer than its stored form and be learned on every run.
    const Date laterAt = wholeSeconds(later.timestamp);
    // Returns without writing, so a pair that has already been considered is not saved again.
    if (store.learnedUpTo && laterAt <= *store.learnedUpTo)
        return;
    // Set before the observation tests, so a pair that fails them is still marked as considered
    // and saved.
    store.learnedUpTo = laterAt;

    const std::string effort = Text::lowercased(*earlier.effortLevel);
    const double rise = later.usedPercent - earlier.usedPercent;
    // Each count runs from its reading's time on; the earlier count minus the later one is what
    // was spent between the two readings.
    const std::int64_t tokens = history.tokens(Provider::claude, earlier.timestamp) -
                                history.tokens(Provider::claude, later.timestamp);
    // Counted only when both readings fall in the same window (same reset time) at the same
    // effort, with a rise of at least one point and some tokens spent.
    const bool observation = effort == Text::lowercased(*later.effortLevel) &&
                             earlier.resetAt == later.resetAt && rise >= kLeastRise && tokens > 0;
    if (observation) {
        const double observed = rise / static_cast<double>(tokens);
        auto entry = store.byEffort.find(effort);
        // An entry with zero samples is replaced outright rather than averaged.
        if (entry != store.byEffort.end() && entry->second.samples != 0)
            entry->second = Rate{entry->second.pctPerToken * kKeptWeight + observed * kNewWeight,
                                 entry->second.samples + 1};
        else
            store.byEffort[effort] = Rate{observed, 1};
    }
    save(file, store);
}

std::optional<double> measuredScale(const std::optional<std::string>& current,
                                    const std::optional<std::string>& recent) {
    if (!current || !recent)
        return std::nullopt;
    const std::string currentKey = Text::lowercased(*current);
    const std::string recentKey = Text::lowercased(*recent);
    // Equal levels need no scaling, so none is returned.
    if (currentKey == recentKey)
        return std::nullopt;
    // Only read here: the next learning pass sets aside what cannot be used, and says so.
    StoredFile file = storedFile(false);
    const Store store = load(file);
    auto currentRate = store.byEffort.find(currentKey);
    auto recentRate = store.byEffort.find(recentKey);
    if (currentRate == store.byEffort.end() || recentRate == store.byEffort.end())
        return std::nullopt;
    // The negated test rejects both a zero and a NaN denominator.
    if (currentRate->second.samples < kLeastSamplesForScale ||
        recentRate->second.samples < kLeastSamplesForScale || !(recentRate->second.pctPerToken > 0))
        return std::nullopt;
    // Example: high at 1.5e-5 over medium at 1e-5 gives a scale of 1.5.
    return currentRate->second.pctPerToken / recentRate->second.pctPerToken;
}

bool reset() {
    StoredFile file = storedFile();
    return save(file, Store{});
}

} // namespace lumetra::ClaudeEffortCalibration
