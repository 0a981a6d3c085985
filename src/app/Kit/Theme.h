/*
 * Gathers the views' look in one place: colour accessors that convert Palette entries to QColor
 * through qColour, a font factory, the popover height kept in Theme.cpp, and constant sizes,
 * opacities and durations. CardTheme lays out the dashboard cards. SummaryCardTheme takes most of
 * its values from CardTheme and Theme, so changing those moves the quota cards too.
 */
#pragma once

#include "app/Kit/QtColour.h"
#include "core/Models/SettingsModels.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/RgbaColour.h"

#include <QColor>
#include <QFont>

namespace lumetra::Theme {

// Each accessor returns a new QColor converted by qColour from the Palette entry of the same name,
// so callers may change it freely.
inline QColor card() {
    return qColour(Palette::card);
}
inline QColor divider() {
    return qColour(Palette::divider);
}
inline QColor stroke() {
    return qColour(Palette::stroke);
}
inline QColor textPrimary() {
    return qColour(Palette::textPrimary);
}
inline QColor textSecondary() {
    return qColour(Palette::textSecondary);
}
inline QColor textTertiary() {
    return qColour(Palette::textTertiary);
}
inline QColor neutral() {
    return qColour(Palette::neutral);
}
// Each quota state has a text colour and a fill colour, taken from the Palette entries of matching
// names.
inline QColor safeText() {
    return qColour(Palette::safeText);
}
inline QColor safeFill() {
    return qColour(Palette::safeFill);
}
inline QColor watchText() {
    return qColour(Palette::watchText);
}
inline QColor watchFill() {
    return qColour(Palette::watchFill);
}
inline QColor riskyText() {
    return qColour(Palette::riskyText);
}
inline QColor riskyFill() {
    return qColour(Palette::riskyFill);
}
inline QColor limitedText() {
    return qColour(Palette::limitedText);
}
inline QColor limitedFill() {
    return qColour(Palette::limitedFill);
}
inline QColor accent() {
    return qColour(Palette::accent);
}
inline QColor standardRed() {
    return qColour(Palette::standardRed);
}
// The tint depends on the provider and is looked up through Palette::quotaTint.
inline QColor quotaTint(DisplayProvider provider) {
    return qColour(Palette::quotaTint(provider));
}

// Fonts in logical pixels (one point of the layout is one pixel). Qt sizes fonts in whole pixels, so a
// half size rounds up. With `tabularDigits` the family is one whose figures share one width, so numbers
// that change in place do not jog.
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal, bool tabularDigits = false);
// The family requested when tabularDigits is set; if it is not installed, Qt substitutes another
// font, which may not have equal-width figures.
inline constexpr const char* kTabularFamily = "DejaVu Sans";

// Height of every popover screen. The shell sets it once at start from the command line; until then it is
// the default.
double popoverHeight();
// Stores the value as given; popoverHeight returns it unchanged, including zero or a negative
// number.
void setPopoverHeight(double height);

// Sizes of the kit's pieces, in logical pixels, and their durations in seconds.
inline constexpr double kCardCornerRadius = 12;
// A pill's text is 11 pixels, with 8 pixels on each side and 3 above and below, so a pill is 6
// pixels taller than its line.
inline constexpr double kPillFontSize = 11;
inline constexpr double kPillHorizontalPadding = 8;
inline constexpr double kPillVerticalPadding = 3;
inline constexpr double kPillCornerRadius = 6;
// Opacities here are fractions from 0 to 1: at 0.14, 86 percent of what lies behind shows through.
inline constexpr double kPillWashOpacity = 0.14;
inline constexpr double kReadingLabelFontSize = 9.5;
inline constexpr double kHoverOpacity = 0.12;
// Durations are in seconds, not milliseconds: 0.12 is 120 ms when handed to anything that counts
// milliseconds.
inline constexpr double kHoverDuration = 0.12;
inline constexpr double kHelpFontSize = 10.5;
inline constexpr double kHelpHorizontalPadding = 9;
inline constexpr double kHelpVerticalPadding = 5;
inline constexpr double kHelpCornerRadius = 8;
inline constexpr double kHelpBorderOpacity = 0.18;
// Half a logical pixel, which is one device pixel on a screen with ratio 2.
inline constexpr double kHelpBorderWidth = 0.5;
inline constexpr double kHelpShadowOpacity = 0.28;
inline constexpr double kHelpShadowRadius = 7;
inline constexpr double kHelpShadowOffset = 2;
inline constexpr double kHelpShowDuration = 0.12;
inline constexpr double kHelpHideDuration = 0.10;
inline constexpr double kThumbFadeDuration = 0.25;
// Without blur behind it the help bubble needs a nearly opaque fill to stay readable over content.
inline constexpr RgbaColour kHelpMaterial{0.14, 0.15, 0.19, 0.94};
// A settings section's panel: the regular material where nothing translucent shows through, then a black
// wash over it.
inline constexpr RgbaColour kSettingsCardMaterial{58 / 255.0, 60 / 255.0, 68 / 255.0, 110 / 255.0};
// An alpha of 46 / 255 is about 0.18 of black laid over the card material.
inline constexpr RgbaColour kSettingsCardWash{0, 0, 0, 46 / 255.0};

// Sizes of the popover's frame, header, dashboard stack, empty state and footer.
inline constexpr double kPopoverWidth = 460;
inline constexpr double kScreenPadding = 14;
inline constexpr double kDividerHeight = 1;

inline constexpr double kHeaderSpacing = 12;
inline constexpr double kHeaderTitleSpacing = 9;
inline constexpr double kHeaderButtonSpacing = 12;
inline constexpr double kAppMarkSide = 26;
inline constexpr double kHeaderTitleSize = 16;
// Negative tracking draws the title's letters 0.24 pixels closer together than the font's default
// spacing.
inline constexpr double kHeaderTitleTracking = -0.24;

// An icon button is a 28-pixel square holding a 13-pixel symbol, which leaves 15 pixels of each
// side around the symbol.
inline constexpr double kIconButtonSide = 28;
inline constexpr double kIconButtonCornerRadius = 8;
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
// Through Theme::font, 11.5 rounds to a 12-pixel font, and 9.5 elsewhere rounds to 10.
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

// Layout of the dashboard's agents, Antigravity and remembered-accounts cards.
namespace lumetra::CardTheme {

// Shared with SummaryCardTheme: kPadding, kTitleSize, kBucketSpacing and others feed its
// constants, so changes here move both kinds of card.
inline constexpr double kPadding = 12;
inline constexpr double kTitleSize = 11;
inline constexpr double kCardSpacing = 9;
inline constexpr double kIconTextSpacing = 4;

inline constexpr double kAgentRowSpacing = 5;
inline constexpr double kAgentRowGap = 8;
// The 12-pixel agent mark sits in a 16-pixel frame, which leaves 4 pixels of the frame around it.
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
// SummaryCardTheme::kLabelWidth reuses these 48 pixels as an int.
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
inline constexpr double kDepletionTrackOpacity = 0.08;

} // namespace lumetra::CardTheme

// Layout of the provider quota cards.
namespace lumetra::SummaryCardTheme {

inline constexpr double kCardPadding = CardTheme::kPadding;
inline constexpr int kStackSpacing = int(Theme::kProviderCardSpacing);
inline constexpr int kHeaderSpacing = int(CardTheme::kAntigravityHeaderGap);
inline constexpr int kHeaderLineSpacing = 1;
inline constexpr int kNameSpacing = 6;
inline constexpr int kMarkTopPadding = 1;
inline constexpr double kNameFontSize = CardTheme::kAntigravityNameSize;
inline constexpr double kBadgeFontSize = 9;
inline constexpr double kBadgeHorizontalPadding = 5;
// Fractional paddings such as 1.5 stay double here, unlike the int spacings, so they are not
// truncated.
inline constexpr double kBadgeVerticalPadding = 1.5;
inline constexpr double kBadgeFillOpacity = 0.1;
inline constexpr double kBadgeBorderOpacity = 0.18;
inline constexpr double kBadgeBorderWidth = 0.5;
inline constexpr double kReasonFontSize = 11;
inline constexpr int kRowSpacing = int(CardTheme::kBucketSpacing);
inline constexpr int kLabelWidth = int(CardTheme::kWindowLabelWidth);
inline constexpr double kLabelFontSize = CardTheme::kTitleSize;
inline constexpr double kPercentFontSize = CardTheme::kPercentSize;
inline constexpr double kWordFontSize = CardTheme::kUnitSize;
inline constexpr double kLineFontSize = CardTheme::kDetailSize;
inline constexpr double kResetIconSize = 10.5;
inline constexpr double kCreditsIconSize = 10;
inline constexpr int kCreditsSpacing = 5;
inline constexpr double kDisclaimerFontSize = 9.5;
inline constexpr double kBarHeight = CardTheme::kBarHeight;

} // namespace lumetra::SummaryCardTheme
