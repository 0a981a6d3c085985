#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace lumetra {

// Which guide page the application was downloaded from, and the cohort of that download. Only known
// guides and "n.n.n" cohorts are accepted, so the values can go into a request path as they are.
struct GuideDownloadAttribution {
    static constexpr const char* kGuideKey = "LMDownloadGuide";
    static constexpr const char* kCohortKey = "LMDownloadCohort";

    std::string guide;
    std::string cohort;

    static std::optional<GuideDownloadAttribution> make(const std::string& guide, const std::string& cohort);
    // From a metadata object holding both keys as texts; none otherwise.
    static std::optional<GuideDownloadAttribution> fromMetadata(const nlohmann::json& metadata);
    // From "download-attribution.json" among the installed resources (share/lumetra), which a guide's
    // download carries; none without that file or with invalid values.
    static std::optional<GuideDownloadAttribution> installed();
    nlohmann::json metadata() const;

    bool operator==(const GuideDownloadAttribution&) const = default;
};

} // namespace lumetra
