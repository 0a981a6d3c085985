/*
 * Compile-time doubles for the card-building code, grouped as general card sizes, agent rows,
 * Antigravity quota windows and remembered accounts; code that needs whole pixels casts them, as
 * windowBlock does with int(kBucketSpacing).
 */
#pragma once

namespace lumetra::CardTheme {

// Layout of the dashboard's agents, Antigravity and remembered-accounts cards, in logical pixels.
inline constexpr double kPadding = 12;
// windowBlock sets each window's title at this size in medium weight.
inline constexpr double kTitleSize = 11;
inline constexpr double kCardSpacing = 9;
inline constexpr double kIconTextSpacing = 4;

inline constexpr double kAgentRowSpacing = 5;
inline constexpr double kAgentRowGap = 8;
inline constexpr double kAgentMarkFrame = 16;
inline constexpr double kAgentMarkSize = 12;
inline constexpr double kAgentNameSize = 11.5;
inline constexpr double kAgentStatusSize = 11;
inline constexpr double kAgentRowMinHeight = 20;
inline constexpr double kCardMarkSize = 14;

inline constexpr double kAntigravitySpacing = 10;
inline constexpr double kAntigravityHeaderGap = 8;
inline constexpr double kAntigravityNameSize = 13;
inline constexpr double kAntigravityGroupSpacing = 8;
inline constexpr double kBucketSpacing = 5;
inline constexpr double kBucketLineGap = 6;
// windowBlock fixes each window's leading label at this width, so whatever the label's length, the
// rest of every block's line starts at the same x.
inline constexpr double kWindowLabelWidth = 48;
inline constexpr double kPercentSize = 13;
inline constexpr double kUnitSize = 9.5;
inline constexpr double kDetailSize = 10.5;
inline constexpr double kBarHeight = 9;

inline constexpr double kAccountSpacing = 7;
inline constexpr double kAccountLineGap = 6;
inline constexpr double kProviderNameSize = 10.5;
inline constexpr double kAccountLabelSize = 9.5;
inline constexpr double kResetTitleSize = 10;
inline constexpr double kResetSecondSize = 9.5;
inline constexpr double kFootnoteSize = 9;
// The alpha of the white track DepletionBar paints under its fill: a fraction from 0 to 1, not a
// pixel size like the rest.
inline constexpr double kDepletionTrackOpacity = 0.08;

} // namespace lumetra::CardTheme
