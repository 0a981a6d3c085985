/*
 * Chooses one of two fixed pill-and-caption pairs by whether Codex was found. "Not found" uses the
 * neutral colour for both text and fill.
 */
#include "core/Presenters/CodexSectionPresenter.h"

#include "core/Presenters/Palette.h"

namespace lumetra::CodexSectionPresenter {

CodexSectionModel model(bool codexFound) {
    if (codexFound)
        return {{"Found in PATH", Palette::safeText, Palette::safeFill},
                "Codex usage appears live when demo mode is off."};
    return {{"Not found", Palette::neutral, Palette::neutral}, "Install the Codex CLI to enable live usage."};
}

} // namespace lumetra::CodexSectionPresenter
