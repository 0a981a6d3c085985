/*
 * Maps a forecast status to the word and colours of its status capsule, and builds the small text
 * under a reading from its freshness and source. Both functions are plain lookups with no shared
 * state; every colour comes from the shared palette.
 */
#include "core/Presenters/StatusPillPresenter.h"

#include "core/Presenters/Palette.h"

namespace lumetra::StatusPillPresenter {

// Limit likely takes the same colours as at risk, and no data and unknown are neutral for both
// word and wash.
StatusPillModel pill(ForecastStatus status) {
    switch (status) {
    case ForecastStatus::noData:
        return {"No data", Palette::neutral, Palette::neutral};
    case ForecastStatus::safe:
        return {"On track", Palette::safeText, Palette::safeFill};
    case ForecastStatus::watch:
        return {"Watch", Palette::watchText, Palette::watchFill};
    case ForecastStatus::risky:
        return {"At risk", Palette::riskyText, Palette::riskyFill};
    case ForecastStatus::limitLikely:
        return {"Limit likely", Palette::riskyText, Palette::riskyFill};
    case ForecastStatus::limited:
        return {"Limited", Palette::limitedText, Palette::limitedFill};
    case ForecastStatus::unknown:
        return {"Unknown", Palette::neutral, Palette::neutral};
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer;
    // it reads as unknown.
    return {"Unknown", Palette::neutral, Palette::neutral};
}

ReadingLabelModel readingLabel(const std::string& freshness, const std::string& source) {
    // Example: freshness "cached" with source "disk" gives "cached · disk"; two equal strings give
    // the word once.
    std::string text = freshness == source ? freshness : freshness + " · " + source;
    return {std::move(text), freshness == "live" ? Palette::safeText : Palette::textTertiary};
}

} // namespace lumetra::StatusPillPresenter
