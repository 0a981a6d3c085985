/*
 * Checks and loads where a download came from: make accepts a guide and cohort only when the guide
 * is one of a fixed list and the cohort has the three-group digit shape. fromMetadata pulls both
 * keys from a JSON object as texts and passes them to make. installed reads the bundled resource
 * file, parses it and goes through fromMetadata. metadata writes the pair back under the same
 * keys, so an accepted value reads back unchanged.
 */
#include "core/App/GuideDownloadAttribution.h"

#include "core/Platform/Files.h"
#include "core/Platform/Paths.h"
#include "core/Utilities/JSONFileText.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lumetra {

namespace {

// Matching is exact and case-sensitive, so any other text, an empty one included, gives none.
constexpr std::array<std::string_view, 8> kGuides{
    "codex-usage-limits",
    "claude-code-usage-limits",
    "how-to-check-claude-code-usage",
    "claude-code-weekly-limit",
    "claude-code-5-hour-limit",
    "claude-code-vs-codex-usage-limits",
    "ai-coding-usage-limit-tracker",
    "lumetra-vs-tallyctl",
};

// Three groups of one to three ASCII digits joined by dots.
bool isCohort(std::string_view text) {
    // groups counts the dots seen so far and digits the length of the current run. For example,
    // "1.22.333" ends with groups 2 and digits 3 and passes. "1.2" stops at one group, "1.2." ends
    // on an empty run, and "1..2" meets a dot with no digits before it, so all three fail.
    int groups = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (++digits > 3)
                return false;
        } else if (c == '.') {
            if (digits == 0 || ++groups > 2)
                return false;
            digits = 0;
        } else {
            return false;
        }
    }
    return groups == 2 && digits > 0;
}

} // namespace

std::optional<GuideDownloadAttribution> GuideDownloadAttribution::make(const std::string& guide,
                                                                       const std::string& cohort) {
    if (std::find(kGuides.begin(), kGuides.end(), guide) == kGuides.end() || !isCohort(cohort))
        return std::nullopt;
    return GuideDownloadAttribution{guide, cohort};
}

std::optional<GuideDownloadAttribution>
GuideDownloadAttribution::fromMetadata(const nlohmann::json& metadata) {
    if (!metadata.is_object())
        return std::nullopt;
    auto guide = metadata.find(kGuideKey);
    auto cohort = metadata.find(kCohortKey);
    if (guide == metadata.end() || cohort == metadata.end() || !guide->is_string() || !cohort->is_string())
        return std::nullopt;
    return make(guide->get<std::string>(), cohort->get<std::string>());
}

std::optional<GuideDownloadAttribution> GuideDownloadAttribution::installed() {
    auto path = Paths::resource("download-attribution.json");
    if (!path)
        return std::nullopt;
    // Any failed read, including one that Files::read refuses under its 64 * 1024 byte limit,
    // gives none rather than an error.
    auto file = Files::read(*path, 64 * 1024);
    if (!file.ok())
        return std::nullopt;
    return fromMetadata(JSONFileText::parse(file.data));
}

nlohmann::json GuideDownloadAttribution::metadata() const {
    return {{kGuideKey, guide}, {kCohortKey, cohort}};
}

} // namespace lumetra
