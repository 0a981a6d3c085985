#include "core/Presenters/StatusPillPresenter.h"

#include "core/Presenters/Palette.h"

namespace lumetra::StatusPillPresenter {

StatusPillModel pill(ForecastStatus status) {
    switch (status) {
    case ForecastStatus::noData:
        return {"No data", Palette::neutral};
    case ForecastStatus::safe:
        return {"On track", Palette::safe};
    case ForecastStatus::watch:
        return {"Watch", Palette::watch};
    case ForecastStatus::risky:
        return {"At risk", Palette::risky};
    case ForecastStatus::limitLikely:
        return {"Limit likely", Palette::risky};
    case ForecastStatus::limited:
        return {"Limited", Palette::limited};
    case ForecastStatus::unknown:
        return {"Unknown", Palette::neutral};
    }
    return {"Unknown", Palette::neutral};
}

ReadingLabelModel readingLabel(const std::string& freshness, const std::string& source) {
    std::string text = freshness == source ? freshness : freshness + " · " + source;
    return {std::move(text), freshness == "live" ? Palette::safe : Palette::textTertiary};
}

} // namespace lumetra::StatusPillPresenter
