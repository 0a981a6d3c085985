/*
 * Shows the forecast basis as a SegmentRow whose segments are rebuilt from the stored basis and
 * the hovered one each time either changes. A press maps the segment index to a basis and hands it
 * to the choose action without touching m_selected, so the pill moves only when the owner calls
 * setSelected. Entering or leaving a segment updates m_hovered and presents the row again.
 */
#include "app/Dashboard/ForecastControlView.h"

#include "app/Dashboard/SegmentRow.h"
#include "core/Presenters/ForecastControlPresenter.h"

#include <QVBoxLayout>

namespace lumetra {

namespace {

namespace Presenter = ForecastControlPresenter;

// Segment i stands for the i-th basis in allCases order, so the presenter must list its segments
// in that same order, and the index must be below the number of cases.
ForecastBasis basisAt(int index) {
    return allCases<ForecastBasis>()[std::size_t(index)];
}

} // namespace

// The row is a child of this widget, and its callbacks capture this, so they end together with it.
ForecastControlView::ForecastControlView(ForecastBasis selected, BoundAction<void(ForecastBasis)> choose,
                                         bool reduceMotion, QWidget* parent)
    : QWidget(parent), m_choose(std::move(choose)),
      m_row(new SegmentRow({.cornerRadius = Presenter::kCornerRadius,
                            .labelSize = Presenter::kLabelSize,
                            .verticalPadding = Presenter::kLabelVerticalPadding,
                            .padding = Presenter::kPadding,
                            .spacing = Presenter::kSpacing,
                            .pillCornerRadius = Presenter::kPillCornerRadius,
                            .pressedScale = Presenter::kPressedScale,
                            .pillResponse = Presenter::kSelectionSpring.response,
                            .pillDamping = Presenter::kSelectionSpring.dampingFraction,
                            .role = QAccessible::RadioButton,
                            .fillFade = Presenter::hoverFade(reduceMotion)},
                           {.pressed = [this](int index) { m_choose(basisAt(index)); },
                            .hovered = [this](int index, bool inside) { hover(basisAt(index), inside); }},
                           this)),
      m_selected(selected) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The first present fills the row; without it the row would stay empty until a hover or a
    // selection change.
    present();
}

void ForecastControlView::setSelected(ForecastBasis basis) {
    // An unchanged basis returns early, so the row's segments are not reset for nothing.
    if (m_selected == basis)
        return;
    m_selected = basis;
    present();
}

void ForecastControlView::hover(ForecastBasis basis, bool inside) {
    // Entering a segment makes it the hovered one. Leaving one asks Presenter::afterLeave what
    // stays hovered, given the current hovered basis and the basis just left.
    m_hovered = inside ? std::optional(basis) : Presenter::afterLeave(m_hovered, basis);
    present();
}

void ForecastControlView::present() {
    std::vector<SegmentRow::Segment> segments;
    // Only the hoverFill backdrop gets a fill colour; any other backdrop gets none.
    for (const auto& segment : Presenter::segments(m_selected, m_hovered))
        segments.push_back({segment.label, segment.help, segment.textColour, segment.selected,
                            segment.backdrop == ForecastBasisSegment::Backdrop::hoverFill
                                ? std::optional(Presenter::kHoverFill)
                                : std::nullopt});
    m_row->setSegments(std::move(segments));
}

} // namespace lumetra
