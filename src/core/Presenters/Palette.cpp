/*
 * Maps each forecast status to a text or fill colour through one shared switch, and reads a
 * provider's quota tint from its provider look.
 */
#include "core/Presenters/Palette.h"

#include "core/Presenters/ProviderLook.h"

namespace lumetra::Palette {

namespace {

// Risky and limitLikely share the risky colour; noData, unknown and any value outside the listed
// cases fall through to the neutral grey.
RgbaColour byStatus(ForecastStatus status, RgbaColour safe, RgbaColour watch, RgbaColour risky,
                    RgbaColour limited) {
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

} // namespace

RgbaColour statusText(ForecastStatus status, RgbaColour safe) {
    return byStatus(status, safe, watchText, riskyText, limitedText);
}

RgbaColour statusFill(ForecastStatus status) {
    return byStatus(status, safeFill, watchFill, riskyFill, limitedFill);
}

RgbaColour quotaTint(DisplayProvider provider) {
    return ProviderLook::of(provider).quotaTint;
}

} // namespace lumetra::Palette
