#include "core/Presenters/Palette.h"

#include "core/Presenters/ProviderLook.h"

namespace lumetra::Palette {

RgbaColour quotaTint(DisplayProvider provider) {
    return ProviderLook::of(provider).quotaTint;
}

} // namespace lumetra::Palette
