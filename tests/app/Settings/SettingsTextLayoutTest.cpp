#include "app/Kit/Theme.h"
#include "app/Popover/PopoverView.h"
#include "app/Settings/SettingsScreen.h"
#include "app/support/PopoverFixture.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

// The settings rows' captions and notes are as tall as their lines at the column's width, as the cards'
// texts are: no row carries blank lines below a short caption.
TEST(SettingsTextLayout, WrappedTextsAreAsTallAsTheirLines) {
    RH::pinFonts();
    Theme::setPopoverHeight(3000); // every section laid out at once
    PopoverView::Inputs inputs;
    inputs.dashboard.settings.hasOnboarded = true;
    auto popover = PopoverFixture::make(inputs, PopoverFixture::inertActions(), true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    RH::render(*popover, 1);
    EXPECT_GT(RH::expectWrappedTextsFit(screen), 0);
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
}
