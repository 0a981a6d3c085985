#include "app/Dashboard/ForecastControlView.h"
#include "app/Dashboard/SegmentRow.h"
#include "app/Kit/QtColour.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/ForecastCardPresenter.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>

#include <optional>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

const QString kGroup = "segments";
// The forecast card's width inside its padding.
constexpr int kRowWidth = 408;
constexpr int kMargin = 10;

QRectF areaOf(const QWidget* widget, const QWidget* root) {
    return {QPointF(widget->mapTo(root, QPoint())), QSizeF(widget->size())};
}

// How much lighter the pixel at `point` is than the one at `reference`, on red.
int lighterBy(const QImage& image, QPointF point, QPointF reference) {
    return RH::pixel(image, point).red() - RH::pixel(image, reference).red();
}

// The basis control on a stage, the pointer just moved onto the 3h segment.
struct HoveredControl {
    explicit HoveredControl(bool reduceMotion) {
        stage = RH::makeStage({kRowWidth + 2 * kMargin, 60});
        control = new ForecastControlView(
            ForecastBasis::smart, [](ForecastBasis) {}, reduceMotion, stage.get());
        control->setGeometry(kMargin, kMargin, kRowWidth, control->sizeHint().height());
        RH::render(*stage, 1);
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(control->row()->button(2), &enter);
    }
    // Inside the hovered segment, clear of its label, and the same spot of the segment before it.
    QPointF washed() const {
        const QRectF area = areaOf(control->row()->button(2), stage.get());
        return {area.left() + 5, area.center().y()};
    }
    QPointF plain() const {
        const QRectF area = areaOf(control->row()->button(1), stage.get());
        return {area.left() + 5, area.center().y()};
    }
    int wash() const { return lighterBy(RH::render(*stage, 1), washed(), plain()); }

    std::unique_ptr<QWidget> stage;
    ForecastControlView* control = nullptr;
};

} // namespace

// The wash eases in over a tenth of a second on the views' clock, and out again the same way; with
// reduced motion it comes and goes at once.
TEST(SegmentFitRender, BasisHoverWashEasesInAndOutOverATenthOfASecond) {
    RH::pinFonts();
    HoveredControl fading(false);
    // White at 0.07 over the control's dark glass: about 14 levels lighter at full strength.
    EXPECT_LE(std::abs(fading.wash()), 1) << "no wash the moment the pointer arrives";
    RH::advance(Seconds(0.05));
    const int half = fading.wash();
    RH::advance(Seconds(0.06));
    const int full = fading.wash();
    EXPECT_GE(full, 10);
    // Half the time in, an ease-out is past half of its way.
    EXPECT_GT(half, full / 2) << half << " of " << full;
    EXPECT_LT(half, full) << half << " of " << full;
    RH::save(RH::render(*fading.stage, 2), kGroup, QStringLiteral("basis_hover_washed"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(fading.control->row()->button(2), &leave);
    EXPECT_GE(fading.wash(), full - 1) << "the wash stays the moment the pointer leaves";
    RH::advance(Seconds(0.11));
    EXPECT_LE(std::abs(fading.wash()), 1);

    HoveredControl still(true);
    EXPECT_GE(still.wash(), full - 1) << "reduced motion: the wash at once";
    QApplication::sendEvent(still.control->row()->button(2), &leave);
    EXPECT_LE(std::abs(still.wash()), 1) << "and gone at once";
}

// Five tabs share the card's width: a long name shrinks toward the kit's smallest size and, only where
// even that is too wide, ends in an ellipsis; it is never cut at both ends, and it is read whole.
TEST(SegmentFitRender, TabNamesShrinkThenElideAndAreReadWhole) {
    RH::pinFonts();
    namespace CardLayout = ForecastCardPresenter;
    const char* names[] = {"Codex", "Claude Code", "Grok", "GitHub Copilot", "Antigravity"};
    struct Case {
        int width;
        std::optional<bool> elided; // none: whichever the font's widths give
        QString png;
    };
    for (const Case& c : {Case{kRowWidth, std::nullopt, QStringLiteral("tabs_five_card_width")},
                          Case{300, true, QStringLiteral("tabs_five_elided")}}) {
        SCOPED_TRACE(c.width);
        auto stage = RH::makeStage({c.width + 2 * kMargin, 50});
        auto* row = new SegmentRow({.cornerRadius = CardLayout::kTabCornerRadius,
                                    .labelSize = CardLayout::kTabLabelSize,
                                    .verticalPadding = CardLayout::kTabVerticalPadding,
                                    .padding = CardLayout::kTabPadding,
                                    .spacing = CardLayout::kTabSpacing,
                                    .pillCornerRadius = CardLayout::kTabPillCornerRadius,
                                    .role = QAccessible::PageTab},
                                   {.pressed = [](int) {}, .hovered = [](int, bool) {}}, stage.get());
        std::vector<SegmentRow::Segment> tabs;
        for (const char* name : names)
            tabs.push_back({name, "", tabs.empty() ? Palette::textPrimary : Palette::textSecondary,
                            tabs.empty(), std::nullopt});
        row->setSegments(tabs);
        row->setGeometry(kMargin, kMargin, c.width, row->sizeHint().height());
        row->settle();

        const LabelFit copilot = row->labelFit(3);
        EXPECT_LT(copilot.size, CardLayout::kTabLabelSize) << "the long name shrinks";
        EXPECT_GE(copilot.size, 9);
        if (c.elided) {
            EXPECT_EQ(copilot.elided, *c.elided);
        }
        if (copilot.elided) {
            EXPECT_EQ(copilot.size, 9) << "elided only at the smallest size";
        }
        EXPECT_EQ(row->labelFit(0), (LabelFit{CardLayout::kTabLabelSize, false}))
            << "a short name keeps its size";

        const QImage image = RH::render(*stage, 1);
        RH::save(image, kGroup, c.png);
        // The name's ink keeps clear of its segment's ends: a name cut by its box touches both.
        const QRectF area = areaOf(row->button(3), stage.get());
        const QRectF band(area.left(), area.top() + 4, area.width(), area.height() - 8);
        EXPECT_FALSE(RH::hasLightPixel(image, QRectF(band.left(), band.top(), 2, band.height()), 110));
        EXPECT_FALSE(RH::hasLightPixel(image, QRectF(band.right() - 2, band.top(), 2, band.height()), 110));
        EXPECT_TRUE(RH::hasLightPixel(image, band.adjusted(6, 0, -6, 0), 110)) << "the name is drawn";

        for (int i = 0; i < 5; ++i) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row->button(i));
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(names[i]));
        }
    }
}
