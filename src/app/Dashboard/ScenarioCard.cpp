/*
 * Builds the what-if card: a header holding the title and an optional pace note, then a grid of
 * glass tiles, one per model tile. Everything sits under a single content widget, so setModel can
 * drop it whole and build again; an equal model returns before that. The header and each tile are
 * read by a screen reader as one node whose text joins the shown strings in the order they are
 * stacked.
 */
#include "app/Dashboard/ScenarioCard.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/CardText.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/Palette.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace lumetra {

namespace {

// A what-if tile: the kit's glass surface, untinted, as the cards and segmented controls have it.
class TileSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints the untinted glass look over the whole tile at the presenter's corner radius; the
    // labels on top are child widgets.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        GlassPainter::paintLook(painter, QRectF(rect()), ScenarioCardPresenter::kTileCornerRadius,
                                GlassSurfacePresenter::surface(std::nullopt));
    }
};

QWidget* tile(const ScenarioTileModel& model, QWidget* parent) {
    using namespace ScenarioCardPresenter;
    auto* surface = new TileSurface(parent);
    auto* stack = new QVBoxLayout(surface);
    const int padding = int(kTilePadding);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(int(kTileSpacing));
    stack->addWidget(
        CardText::label(model.title, kTileTitleSize, QFont::DemiBold, Palette::textPrimary, surface));
    // Collects the strings in stacking order, so the joined text read out follows what is on
    // screen.
    std::vector<std::string> read{model.title};
    // A run-out timing takes the place of outcome and detail and is shown in the risky colour;
    // otherwise the outcome shows in its model colour, and the detail only when it is not empty.
    if (model.runOutTiming) {
        stack->addWidget(CardText::label(*model.runOutTiming, kOutcomeSize, QFont::DemiBold,
                                         Palette::riskyText, surface, true));
        read.push_back(*model.runOutTiming);
    } else {
        stack->addWidget(CardText::label(model.outcome, kOutcomeSize, QFont::DemiBold, model.outcomeColour,
                                         surface, false, true));
        read.push_back(model.outcome);
        if (!model.detail.empty()) {
            stack->addWidget(CardText::label(model.detail, kDetailSize, QFont::Normal, Palette::textSecondary,
                                             surface, false, true));
            read.push_back(model.detail);
        }
    }
    stack->addWidget(CardText::label(model.evidence, kDetailSize, QFont::Normal, Palette::textSecondary,
                                     surface, false, true));
    // The stretch keeps the labels at the top when the tile is taller than its content.
    stack->addStretch(1);
    read.push_back(model.evidence);
    Accessibility::readAsOne(surface, Accessibility::joined(read));
    return surface;
}

} // namespace

ScenarioCard::ScenarioCard(ScenarioCardModel model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    build();
}

void ScenarioCard::setModel(ScenarioCardModel model) {
    if (model == m_model)
        return;
    m_model = std::move(model);
    // Hidden at once so it leaves the screen now; deleteLater defers the deletion to the event
    // loop, so code still on the stack with the old widgets does not meet a deleted object.
    m_content->hide();
    m_content->deleteLater();
    build();
}

void ScenarioCard::build() {
    using namespace ScenarioCardPresenter;
    // A fresh content widget for each build; m_content keeps it so the next setModel can remove
    // it.
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(kSpacing));

    auto* header = new QWidget(m_content);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(int(kHeaderSpacing));
    line->addWidget(
        CardText::label(m_model.title, kTitleSize, QFont::DemiBold, Palette::textSecondary, header), 0,
        Qt::AlignBaseline);
    line->addStretch(1);
    // The fixed 4-pixel gap keeps title and pace note apart even when the stretch has shrunk to
    // nothing.
    line->addSpacing(4);
    if (m_model.paceNote)
        line->addWidget(CardText::label(*m_model.paceNote, kPaceNoteSize,
                                        m_model.paceNoteIsCountdown ? QFont::Medium : QFont::Normal,
                                        Palette::textSecondary, header, m_model.paceNoteIsCountdown),
                        0, Qt::AlignBaseline);
    // value_or passes an empty string to joined when there is no pace note.
    Accessibility::readAsOne(header, Accessibility::joined({m_model.title, m_model.paceNote.value_or("")}));
    column->addWidget(header);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(int(kGridSpacing));
    grid->setVerticalSpacing(int(kGridSpacing));
    // Every column gets stretch 1, so the columns share the width evenly whatever the tiles hold.
    for (int c = 0; c < kColumns; ++c)
        grid->setColumnStretch(c, 1);
    // Tiles fill the grid row by row: with kColumns of 2, tile index 3 lands at row 3 / 2 = 1,
    // column 3 % 2 = 1.
    for (std::size_t i = 0; i < m_model.tiles.size(); ++i)
        grid->addWidget(tile(m_model.tiles[i], m_content), int(i) / kColumns, int(i) % kColumns);
    column->addLayout(grid);
    m_layout->addWidget(m_content);
}

} // namespace lumetra
