/*
 * Checks LabelFitPresenter::fit, which picks the largest whole-pixel size at which a label fits
 * its width, down to the smallest size, and elides below that.
 */
#include "core/Presenters/LabelFit.h"

#include <gtest/gtest.h>

using namespace lumetra;

TEST(LabelFit, ShrinksByWholePixelsToTheSmallestSizeThenElides) {
    // A text whose width grows with the size, 8 points of width per pixel of size.
    const auto widthAt = [](double size) { return 8 * size; };
    struct Case {
        const char* what;
        double available;
        double preferred;
        LabelFit expected;
    };
    // With width 8 × size and a smallest size of 9: 87.9 fits 10 (80) but not 11 (88), and 71.9
    // fails even 72, so it elides. A preferred 11.5 is tried at 12 (96) first, then 11.
    const Case cases[] = {
        {"fits at the preferred size", 100, 11, {11, false}},
        {"exactly the width", 88, 11, {11, false}},
        {"one pixel smaller", 87.9, 11, {10, false}},
        {"down to the smallest", 72, 11, {9, false}},
        {"no further: elided", 71.9, 11, {9, true}},
        {"a half size starts at the next whole pixel", 92, 11.5, {11, false}},
        {"a half size that fits as drawn", 96, 11.5, {12, false}},
        {"preferred below the smallest stays", 10, 8, {8, true}},
        {"no room at all", 0, 11, {9, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            LabelFitPresenter::fit(c.available, c.preferred, LabelFitPresenter::kSmallestTextSize, widthAt),
            c.expected)
            << c.what;
}
