#pragma once

#include "core/App/AppState.h"
#include "core/Presenters/AntigravityCardPresenter.h"
#include "core/Presenters/OtherAccountsCardPresenter.h"

#include <optional>
#include <string>

namespace lumetra {

// What the application state gives the dashboard's Antigravity and remembered-accounts cards, read from
// the published values of the last applied refresh at `now`. Main thread only.
AntigravityCardModel antigravityCardModel(const AppState& state, Date now, const std::string& timeZone);
// None when no remembered account belongs to a provider on the dashboard.
std::optional<OtherAccountsCardModel> otherAccountsCardModel(const AppState& state, Date now,
                                                             const std::string& timeZone);

} // namespace lumetra
