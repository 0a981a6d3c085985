#include "core/Presenters/Palette.h"

namespace lumetra::Palette {

RgbaColour quotaTint(DisplayProvider provider) {
    switch (provider) {
    case DisplayProvider::codex:
        return {97 / 255.0, 191 / 255.0, 255 / 255.0, 1};
    case DisplayProvider::claude:
        return {246 / 255.0, 161 / 255.0, 125 / 255.0, 1};
    case DisplayProvider::grok:
        return {183 / 255.0, 197 / 255.0, 215 / 255.0, 1};
    case DisplayProvider::copilot:
        return neutral;
    case DisplayProvider::antigravity:
        return {152 / 255.0, 151 / 255.0, 239 / 255.0, 1};
    }
    return neutral;
}

} // namespace lumetra::Palette
