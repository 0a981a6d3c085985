#pragma once

#include "core/Presenters/StatusPillPresenter.h"
#include "core/Providers/Claude/ClaudeBridgeStatus.h"

namespace lumetra::ClaudeBridgeSectionPresenter {

inline constexpr const char* kInstall = "Install";
inline constexpr const char* kRepair = "Repair";
inline constexpr const char* kUninstall = "Uninstall";
inline constexpr double kMessageSize = 10;
inline constexpr int kPillRowSpacing = 6;
inline constexpr int kButtonSpacing = 8;

// The pill of the bridge's state as Claude Code's settings last read. Settings that cannot be read count
// as not installed; an error state (which that read never gives) shows its own text in the failure colour.
StatusPillModel pill(const ClaudeBridgeStatus& status);

} // namespace lumetra::ClaudeBridgeSectionPresenter
