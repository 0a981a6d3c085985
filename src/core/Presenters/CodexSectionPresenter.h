#pragma once

#include "core/Presenters/StatusPillPresenter.h"

#include <string>

namespace lumetra {

// What the Codex card shows: whether the command-line tool is on the search path, and what follows.
struct CodexSectionModel {
    StatusPillModel pill;
    std::string caption;

    friend bool operator==(const CodexSectionModel&, const CodexSectionModel&) = default;
};

namespace CodexSectionPresenter {

inline constexpr double kCaptionSize = 10;

// `codexFound`: the search path, as the state last looked it up, holds "codex". Demo mode words it the same.
CodexSectionModel model(bool codexFound);

} // namespace CodexSectionPresenter

} // namespace lumetra
