/*
 * Converts a ForecastCheckpoint to and from JSON. toJson writes every required field and each
 * optional field only when it is present. fromJson reads every key through two helpers that share
 * one `bad` flag, so a failure is remembered while the remaining keys are still read. Only after
 * all keys are checked does it decide whether to build the checkpoint.
 */
#include "core/Forecasting/ForecastCheckpoint.h"

namespace lumetra {

namespace {

// Present and a number, or none; `bad` is set when the key holds something else.
std::optional<double> numberAt(const nlohmann::json& json, const char* key, bool required, bool& bad) {
    auto member = json.find(key);
    // A missing required key marks the result bad, while a missing or null optional key simply
    // stays absent. A required key holding null skips this branch and fails the number check
    // below.
    if (member == json.end() || (!required && member->is_null())) {
        // Or-ing keeps a failure recorded by an earlier key; the helpers only ever set the flag,
        // never clear it.
        bad = bad || required;
        return std::nullopt;
    }
    if (!member->is_number()) {
        bad = true;
        return std::nullopt;
    }
    return member->get<double>();
}

template <typename E> std::optional<E> enumAt(const nlohmann::json& json, const char* key, bool& bad) {
    auto member = json.find(key);
    std::optional<E> value;
    // A missing key, a non-string or an unrecognised raw value leaves `value` empty, which marks
    // the result bad, so every enum key is required.
    if (member != json.end() && member->is_string())
        value = fromRaw<E>(member->get_ref<const std::string&>());
    bad = bad || !value;
    return value;
}

} // namespace

nlohmann::ordered_json ForecastCheckpoint::toJson() const {
    nlohmann::ordered_json json;
    json["provider"] = rawString(provider);
    json["windowKind"] = rawString(windowKind);
    json["resetAt"] = toReferenceSeconds(resetAt);
    json["forecastAt"] = toReferenceSeconds(forecastAt);
    json["basis"] = rawString(basis);
    json["currentUsed"] = currentUsed;
    json["projectedUsed"] = projectedUsed;
    json["peakUsed"] = peakUsed;
    if (lastObservedAt)
        json["lastObservedAt"] = toReferenceSeconds(*lastObservedAt);
    if (actualUsed)
        json["actualUsed"] = *actualUsed;
    if (settledAt)
        json["settledAt"] = toReferenceSeconds(*settledAt);
    return json;
}

std::optional<ForecastCheckpoint> ForecastCheckpoint::fromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    // One flag collects failures from every helper call below.
    bool bad = false;
    auto provider = enumAt<Provider>(json, "provider", bad);
    auto windowKind = enumAt<WindowKind>(json, "windowKind", bad);
    auto basis = enumAt<ForecastBasis>(json, "basis", bad);
    auto resetAt = numberAt(json, "resetAt", true, bad);
    auto forecastAt = numberAt(json, "forecastAt", true, bad);
    auto currentUsed = numberAt(json, "currentUsed", true, bad);
    auto projectedUsed = numberAt(json, "projectedUsed", true, bad);
    auto peakUsed = numberAt(json, "peakUsed", true, bad);
    auto lastObservedAt = numberAt(json, "lastObservedAt", false, bad);
    auto actualUsed = numberAt(json, "actualUsed", false, bad);
    auto settledAt = numberAt(json, "settledAt", false, bad);
    // Because the flag is checked before any dereference, every required value below is known to
    // be filled.
    if (bad)
        return std::nullopt;

    ForecastCheckpoint checkpoint;
    checkpoint.provider = *provider;
    checkpoint.windowKind = *windowKind;
    checkpoint.resetAt = fromReferenceSeconds(*resetAt);
    checkpoint.forecastAt = fromReferenceSeconds(*forecastAt);
    checkpoint.basis = *basis;
    checkpoint.currentUsed = *currentUsed;
    checkpoint.projectedUsed = *projectedUsed;
    checkpoint.peakUsed = *peakUsed;
    if (lastObservedAt)
        checkpoint.lastObservedAt = fromReferenceSeconds(*lastObservedAt);
    // The use figure is already a double and is carried over as an optional, while the dates need
    // converting from reference seconds.
    checkpoint.actualUsed = actualUsed;
    if (settledAt)
        checkpoint.settledAt = fromReferenceSeconds(*settledAt);
    return checkpoint;
}

} // namespace lumetra
