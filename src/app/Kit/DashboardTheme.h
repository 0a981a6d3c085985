/*
 * Compile-time doubles for the popover's layout, kept in the Theme namespace that the kit's
 * widgets already use for fonts and colours; widgets cast them to int where Qt takes whole pixels,
 * as DividerLine does with kDividerHeight and GlassIconButton does with kIconButtonSide.
 */
#pragma once

// Sizes of the popover's frame, header, dashboard stack, empty state and footer, in logical pixels.
namespace lumetra::Theme {

inline constexpr double kPopoverWidth = 460;
inline constexpr double kScreenPadding = 14;
// DividerLine's fixed height; it passes through int(), so a fractional value would be truncated.
inline constexpr double kDividerHeight = 1;

inline constexpr double kHeaderSpacing = 12;
inline constexpr double kHeaderTitleSpacing = 9;
inline constexpr double kHeaderButtonSpacing = 12;
inline constexpr double kAppMarkSide = 26;
inline constexpr double kHeaderTitleSize = 16;
inline constexpr double kHeaderTitleTracking = -0.24;

// GlassIconButton is fixed at this side in both directions, and its glass look and keyboard focus
// ring both use kIconButtonCornerRadius.
inline constexpr double kIconButtonSide = 28;
inline constexpr double kIconButtonCornerRadius = 8;
// The side of the square GlassIconButton centres its symbol in.
inline constexpr double kIconButtonSymbolSize = 13;
inline constexpr double kIconButtonBorderWidth = 0.75;

inline constexpr double kDashboardSpacing = 12;
inline constexpr double kProviderCardSpacing = 10;
inline constexpr double kCaptionCardPadding = 12;
inline constexpr double kCaptionFontSize = 11;

inline constexpr double kEmptyStateSpacing = 12;
inline constexpr double kEmptyStateVerticalPadding = 28;
inline constexpr double kEmptyStateSymbolSize = 30;
inline constexpr double kEmptyStateTitleSize = 13;
inline constexpr double kEmptyStateTextSize = 11;
inline constexpr double kEmptyStateFootnoteSize = 9.5;
inline constexpr double kEmptyStateMessageSize = 10;
inline constexpr double kPillGap = 8;
inline constexpr double kActionPillFontSize = 11.5;
inline constexpr double kActionPillHorizontalPadding = 14;
inline constexpr double kActionPillVerticalPadding = 6;
inline constexpr double kActionPillHoverRadius = 14;

inline constexpr double kFooterHorizontalPadding = 14;
inline constexpr double kFooterVerticalPadding = 9;
inline constexpr double kFooterSpacing = 8;
inline constexpr double kFooterFontSize = 10;
inline constexpr double kFooterSymbolGap = 4;

} // namespace lumetra::Theme
