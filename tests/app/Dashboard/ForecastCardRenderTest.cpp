/*
 * Renders the dashboard's forecast card over a real application state and checks it through the
 * accessibility tree, the card's model and rendered pixels. The fixture's open makes the state
 * (with the --demo argument when asked), applies a settings change, turns the state into a card
 * model and builds the card with actions that write straight back into the state. update then does
 * what the dashboard does after a change: it settles the state, hands the new model to the same
 * card and lays the card out on a stage. Each test presses tabs, segments or menu items, calls
 * update, and then compares the state, the model, the visible label texts and the images.
 */
#include "app/Dashboard/ForecastCard.h"
#include "app/Dashboard/ForecastControlView.h"
#include "app/Dashboard/RangeChartView.h"
#include "app/Dashboard/SegmentRow.h"
#include "app/Kit/QtColour.h"
#include "app/support/RenderHarness.h"
#include "core/App/ForecastCardState.h"
#include "core/Presenters/ForecastControlPresenter.h"
#include "core/Presenters/Palette.h"
#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

// Passed with each image name to the render harness, so this file's images are grouped together.
const QString kGroup = "forecast";
// The dashboard's width inside the popover's padding.
constexpr int kCardWidth = 432;
// Gap between the card and each edge of the stage, which makes the stage 432 + 2 × 10 = 452 wide.
constexpr int kMargin = 10;

// The forecast card over a real application state at the harness's fixed instant in UTC, its actions bound
// to the state as the dashboard binds them.
class ForecastCardRender : public ::testing::Test {
protected:
    // Fonts are pinned before anything is laid out so text metrics match between runs. The loop is
    // then advanced by the seconds from its current time to the harness's fixed instant, so every
    // model below is worked out at that instant.
    void SetUp() override {
        RH::pinFonts();
        harness.loop.advance(Seconds(secondsBetween(harness.loop.now(), RH::fixedNow())));
    }

    // The card's actions capture the state by reference and are stored in the card, so the state
    // must outlive the card; make returns a reference, which is kept as a pointer so update can
    // reach it.
    void open(bool demo, const std::function<void(AppSettings&)>& change) {
        state = &harness.make(true, demo ? std::vector<std::string>{"--demo"} : std::vector<std::string>{});
        state->updateSettings([&](AppSettings& s) {
            s.hasOnboarded = true;
            change(s);
        });
        // Pending work from the settings change has to finish before the model is read, or the
        // card would show the state from before the change.
        harness.settleIdle();
        auto model = forecastCardModel(*state, harness.loop.now(), "UTC");
        ASSERT_TRUE(model);
        AppState& bound = *state;
        // The card is made without a parent and then given the stage as its parent, so deleting
        // the stage also deletes the card.
        card = new ForecastCard(
            std::move(*model), harness.loop, true,
            {.chooseTab = [&bound](DisplayProvider p) { ForecastCardActions::chooseTab(bound, p); },
             .chooseBasis = [&bound](ForecastBasis basis) { bound.setBasis(basis); },
             .chooseAutomaticFocus = [&bound] { ForecastCardActions::chooseAutomaticFocus(bound); },
             .chooseSeries =
                 [&bound](ForecastSeriesChoice c) { ForecastCardActions::chooseSeries(bound, c); }});
        // The starting height of 600 is only temporary: update resizes the stage to fit the card.
        stage = RH::makeStage({kCardWidth + 2 * kMargin, 600});
        card->setParent(stage.get());
        // The first layout goes through update, the same path every later change takes.
        update();
    }

    // What the dashboard's slot does on a change: the card takes the state's new model in place.
    void update() {
        // When forecastCardModel yields nothing, the card keeps the model it already has and is
        // only laid out again.
        harness.settleIdle();
        if (auto model = forecastCardModel(*state, harness.loop.now(), "UTC"))
            card->setModel(std::move(*model));
        // Settle, then fix the width and let adjustSize pick the height for that width. The stage
        // follows the card; for example, a card 300 high gives a stage of 452 × 320.
        card->settle();
        card->setFixedWidth(kCardWidth);
        card->adjustSize();
        card->move(kMargin, kMargin);
        stage->resize(kCardWidth + 2 * kMargin, card->height() + 2 * kMargin);
        // Handles the layout and paint events queued above, so sizes and images are current when
        // the test reads them.
        QApplication::processEvents();
    }

    // Gives a widget's rectangle in stage coordinates, which is what the rendered images and
    // closestIn use.
    QRectF areaOf(const QWidget* widget) const {
        return {QPointF(widget->mapTo(stage.get(), QPoint())), QSizeF(widget->size())};
    }

    // Only labels that are visible within the card and have text are counted; the order is that of
    // findChildren.
    QStringList texts() const {
        QStringList found;
        for (QLabel* label : card->findChildren<QLabel*>())
            if (label->isVisibleTo(card) && !label->text().isEmpty())
                found << label->text();
        return found;
    }

    lumetra::testing::AppStateHarness harness;
    AppState* state = nullptr;
    ForecastCard* card = nullptr;
    // Owns the card through Qt parenting. Declared last, so it is destroyed before the state
    // pointer and the harness.
    std::unique_ptr<QWidget> stage;
};

// The closest any pixel of the logical rectangle comes to `colour`, per channel.
int closestIn(const QImage& image, const QRectF& logical, QColor colour) {
    int best = 255;
    for (double y = logical.top(); y < logical.bottom(); y += 0.5)
        for (double x = logical.left(); x < logical.right(); x += 0.5) {
            const QColor p = RH::pixel(image, {x, y});
            best = std::min(best,
                            std::max({std::abs(p.red() - colour.red()), std::abs(p.green() - colour.green()),
                                      std::abs(p.blue() - colour.blue())}));
        }
    return best;
}

} // namespace

// Four providers are enabled in demo mode, and each tab is pressed in turn through its
// accessibility action.
TEST_F(ForecastCardRender, EachDemoProviderOnItsTab) {
    open(true, [](AppSettings& s) {
        s.enabledProviders = {Provider::codex, Provider::claude, Provider::grok, Provider::copilot};
    });
    const DisplayProvider providers[] = {DisplayProvider::codex, DisplayProvider::claude,
                                         DisplayProvider::grok, DisplayProvider::copilot};
    // The same i picks both the provider and the tab button, so the tab order must match the
    // array.
    for (std::size_t i = 0; i < std::size(providers); ++i) {
        const DisplayProvider provider = providers[i];
        SCOPED_TRACE(std::string(rawValue(provider)));
        // Pressed as a screen reader presses it: the tab's own action.
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(card->tabs()->button(int(i)));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        // Pressing only changes the state. update is what carries the new model into the card
        // before the selection and title are checked.
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        update();
        EXPECT_TRUE(tab->state().selected);
        EXPECT_EQ(tab->text(QAccessible::Name),
                  QString::fromStdString(ForecastCardPresenter::tabLabel(provider)));
        const auto& model = card->model();
        ASSERT_TRUE(model.content);
        // The state's focus must follow the tab; fromRaw maps the display provider's raw value to
        // a Provider.
        EXPECT_EQ(state->dashboardForecastFocus()->provider, *fromRaw<Provider>(rawValue(provider)));
        EXPECT_TRUE(texts().contains(QString::fromStdString(model.content->title))) << model.content->title;

        RH::renderAndCheck(
            *stage, kGroup, QStringLiteral("card_demo_%1").arg(QString(rawValue(provider).data())),
            [&](const QImage& image) {
                // The selected tab's pill is the accent tint; the others are bare glass.
                const QRectF selected = areaOf(card->tabs()->button(int(i)));
                // The neighbouring tab, wrapping from the last back to the first. Only the
                // selected one should be near the accent.
                const QRectF other = areaOf(card->tabs()->button(int((i + 1) % 4)));
                const QColor accent = qColour(Palette::accent);
                EXPECT_LT(closestIn(image, selected, accent), closestIn(image, other, accent));
                if (model.content->headline) {
                    // The card's area, moved in 12 from the left and 40 from the top, where the
                    // headline should be drawn in its own colour within 40 per channel.
                    const QRectF head = areaOf(card).adjusted(12, 40, 0, 0);
                    EXPECT_LT(closestIn(image, head, qColour(model.content->headline->colour)), 40)
                        << model.content->headline->value;
                }
                // Top to bottom without overlap: the title, the headline, the context row, the chart.
                std::vector<QRectF> lines;
                // Each text is matched exactly; if several visible labels match, the last one
                // found is used.
                for (const std::string& text : {model.content->title, model.content->headline->value,
                                                model.content->context->confidence}) {
                    QLabel* label = nullptr;
                    for (QLabel* candidate : card->findChildren<QLabel*>())
                        if (candidate->text() == QString::fromStdString(text) && candidate->isVisibleTo(card))
                            label = candidate;
                    // A missing label fails the test and leaves the checking lambda, which skips
                    // the order check for this image.
                    if (!label) {
                        ADD_FAILURE() << text;
                        return;
                    }
                    lines.push_back(areaOf(label));
                    // Each at its full height: a squeezed text would be cut.
                    const int wraps = label->heightForWidth(label->width());
                    // When heightForWidth gives no positive height, the label's size hint sets the
                    // minimum instead.
                    EXPECT_GE(label->height(), wraps > 0 ? wraps : label->sizeHint().height()) << text;
                }
                lines.push_back(areaOf(card->findChild<RangeChartView*>()));
                // Each rectangle's bottom must be at or above the next one's top, in the order
                // title, headline, context, chart.
                for (std::size_t k = 1; k < lines.size(); ++k)
                    EXPECT_LE(lines[k - 1].bottom(), lines[k].top()) << k;
            });
    }
}

// Uses demo data with two providers, so the card shows the basis control.
TEST_F(ForecastCardRender, BasisSegmentsAreRadioButtonsThatStoreTheBasis) {
    open(true, [](AppSettings& s) { s.enabledProviders = {Provider::codex, Provider::claude}; });
    ForecastControlView* control = card->basisControl();
    ASSERT_TRUE(control->isVisibleTo(card));
    SegmentRow* row = control->row();
    QStringList names;
    // Seven segments; before any press, only the last one (Smart) is checked.
    for (int i = 0; i < 7; ++i) {
        QAccessibleInterface* segment = QAccessible::queryAccessibleInterface(row->button(i));
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->role(), QAccessible::RadioButton);
        names << segment->text(QAccessible::Name);
        EXPECT_EQ(segment->state().checked, i == 6) << "Smart by default";
    }
    EXPECT_EQ(names, (QStringList{"30m", "1h", "3h", "6h", "24h", "Start", "Smart"}));
    QAccessibleInterface* hour = QAccessible::queryAccessibleInterface(row->button(1));
    EXPECT_EQ(hour->text(QAccessible::Description),
              QStringLiteral("Projects from your burn over the last hour."));

    // Pressing stores the basis in the settings at once, before update. The update is still needed
    // for the segment's checked state to follow.
    hour->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(state->settings().forecastBasis, ForecastBasis::last1h);
    update();
    EXPECT_TRUE(hour->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row->button(6))->state().checked);
    RH::renderAndCheck(*stage, kGroup, "card_basis_1h", [&](const QImage& image) {
        const QColor accent = qColour(Palette::accent);
        // The accent pill must now be nearer the 1h segment than the Smart segment.
        EXPECT_LT(closestIn(image, areaOf(row->button(1)), accent),
                  closestIn(image, areaOf(row->button(6)), accent))
            << "the pill moved to 1h";
        // Each label stands out from its ground at the height where the label's text begins, where the
        // selected segment's gloss is still on.
        for (int i : {1, 6}) {
            const QRectF area = areaOf(row->button(i));
            // The ground is read 3 in from the segment's left edge, at the label's top padding.
            // The text area is the segment trimmed by 6 on each side, and 4.5 is the usual minimum
            // contrast for body text.
            const QPointF ground(area.left() + 3,
                                 area.top() + ForecastControlPresenter::kLabelVerticalPadding);
            EXPECT_GE(RH::textContrast(image, area.adjusted(6, 0, -6, 0), ground), 4.5) << i;
        }
    });
}

TEST_F(ForecastCardRender, ChangedTextsKeepTheirNodes) {
    // A screen reader keeps its place in the card while what it reads changes (as the times do on every
    // refresh); only another set of texts makes new nodes.
    open(true, [](AppSettings& s) { s.enabledProviders = {Provider::codex}; });
    // Each case starts from this model, so every case compares against the same nodes.
    const ForecastCardModel start = card->model();
    ASSERT_TRUE(start.content && start.content->basisControl && start.content->headline &&
                !start.content->facts.empty());
    // change edits the content; sameNodes says whether the card should keep exactly the same
    // QLabel objects; shown is a text that must be visible afterwards.
    struct Case {
        const char* what;
        std::function<void(ForecastContentModel&)> change;
        bool sameNodes;
        QString shown;
    };
    const Case cases[] = {
        {"below the texts",
         [](ForecastContentModel& c) {
             c.basisControl = ForecastBasis::last3h;
             c.teamNote = "Shared with your team.";
         },
         true, QStringLiteral("Shared with your team.")},
        {"the texts",
         [](ForecastContentModel& c) {
             c.headline->value = "12:34";
             c.facts.front().text = "Resets 23:59";
         },
         true, QStringLiteral("Resets 23:59")},
        {"one fact more",
         [](ForecastContentModel& c) {
             // An extra fact changes the set of texts, so new labels are expected.
             c.facts.push_back({"One more fact", std::nullopt});
         },
         false, QStringLiteral("One more fact")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The card is reset to the starting model before the labels are captured, so one case's
        // nodes don't carry into the next.
        card->setModel(start);
        const auto labels = card->findChildren<QLabel*>();
        ForecastCardModel changed = start;
        c.change(*changed.content);
        card->setModel(changed);
        // Compares the lists of label pointers, so it is true only for the same objects in the
        // same order.
        EXPECT_EQ(card->findChildren<QLabel*>() == labels, c.sameNodes);
        EXPECT_TRUE(texts().contains(c.shown)) << texts().join(" | ").toStdString();
    }
    // After all cases the card goes back to the start, and the first fact's original text must
    // show again.
    card->setModel(start);
    EXPECT_TRUE(texts().contains(QString::fromStdString(start.content->facts.front().text)));
}

TEST_F(ForecastCardRender, AntigravityNote) {
    // The log's reply is set before open, so the state reads it when it is made. This run is not
    // in demo mode.
    harness.log->antigravityReply = AntigravityUsage::current({});
    open(false, [](AppSettings& s) {
        s.enabledProviders = {Provider::codex};
        s.showAntigravityUsage = true;
    });
    // Chooses the tab through the card's own action helper, then update lays out the note.
    ForecastCardActions::chooseTab(*state, DisplayProvider::antigravity);
    update();
    ASSERT_TRUE(card->model().antigravityNote);
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Forecast unavailable")));
    EXPECT_TRUE(shown.contains(QStringLiteral("See current quota and reset times above.")));
    // The note replaces the forecast, so the basis control is hidden.
    EXPECT_FALSE(card->basisControl()->isVisibleTo(card));
    // With codex enabled first, the antigravity tab is the second button.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(card->tabs()->button(1))->state().selected);
    RH::renderAndCheck(*stage, kGroup, "card_antigravity_note", [&](const QImage& image) {
        EXPECT_LT(closestIn(image, areaOf(card->tabs()->button(1)), qColour(Palette::accent)),
                  closestIn(image, areaOf(card->tabs()->button(0)), qColour(Palette::accent)));
    });
}

// Uses two providers; the focus menu is the card's first QMenu child.
TEST_F(ForecastCardRender, FocusMenuAndHoverActThroughTheState) {
    open(true, [](AppSettings& s) { s.enabledProviders = {Provider::codex, Provider::claude}; });
    auto* menu = card->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("—") : action->text());
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0], QStringLiteral("Auto · most at risk"));
    EXPECT_EQ(items[1], QStringLiteral("—"));
    EXPECT_TRUE(menu->actions()[0]->isChecked()) << "automatic focus is on at first";

    // Searches by the item's text; if several items match, the last one is used.
    QAction* codexWeek = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Codex · 7d"))
            codexWeek = action;
    ASSERT_NE(codexWeek, nullptr) << items.join(QStringLiteral(", ")).toStdString();
    // Triggering turns off automatic focus and stores the series before update. update is then
    // needed for the title to follow.
    codexWeek->trigger();
    EXPECT_FALSE(state->settings().focusAuto);
    EXPECT_EQ(state->dashboardForecastFocus(), (AppState::Series{Provider::codex, WindowKind::sevenDay}));
    update();
    EXPECT_EQ(card->model().content->title, "Codex 7-day range");
    // The Codex tab, the first, is selected along with the series.
    EXPECT_TRUE(card->tabs()->segments()[0].selected);

    // The pointer over a segment washes it; leaving it for its neighbour keeps the neighbour washed.
    SegmentRow* row = card->basisControl()->row();
    // Each event object is sent more than once. The enter point (2,2) is in the receiving button's
    // own coordinates.
    QEvent leave(QEvent::Leave);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(row->button(2), &enter);
    EXPECT_TRUE(row->segments()[2].fill);
    QApplication::sendEvent(row->button(3), &enter);
    QApplication::sendEvent(row->button(2), &leave);
    // Leaving segment 2 clears only its wash. Segment 3, entered before that, stays washed until
    // its own leave.
    EXPECT_FALSE(row->segments()[2].fill);
    EXPECT_TRUE(row->segments()[3].fill);
    QApplication::sendEvent(row->button(3), &leave);
    EXPECT_FALSE(row->segments()[3].fill);
    EXPECT_FALSE(row->segments()[6].fill) << "the selected segment has its pill, not the wash";
}
