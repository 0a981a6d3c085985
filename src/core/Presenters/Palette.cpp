#include "core/Presenters/Palette.h"

#include "core/Presenters/ProviderLook.h"

namespace lumetra::Palette {

RgbaColour statusText(ForecastStatus status, RgbaColour safe) {
    switch (status) {
    case ForecastStatus::safe:
        return safe;
    case ForecastStatus::watch:
        return watch;
    case ForecastStatus::risky:
    case ForecastStatus::limitLikely:
        return risky;
    case ForecastStatus::limited:
        return limited;
    case ForecastStatus::noData:
    case ForecastStatus::unknown:
        break;
    }
    return neutral;
}

RgbaColour quotaTint(DisplayProvider provider) {
    return ProviderLook::of(provider).quotaTint;
}

} // namespace lumetra::Palette
