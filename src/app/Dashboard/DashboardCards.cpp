/*
 * Makes the dashboard's cards from the application state by handing out CardSlot widgets, each
 * with an update function that presents a model from AppState and either updates the card it holds
 * or makes a new one. Every slot is connected to this object's changed signal, which is re-emitted
 * on each StateSignals::changed, so all slots refresh on every state change. The history input
 * shared by the trends and daily usage cards is worked out on first use after a change and kept
 * until the next. factories() maps the agents card, providers and dashboard sections to these slot
 * builders.
 */
#include "app/Dashboard/DashboardCards.h"

#include "app/Dashboard/AgentsCard.h"
#include "app/Dashboard/AntigravityUsageCard.h"
#include "app/Dashboard/CardSlot.h"
#include "app/Dashboard/DailyUsageCard.h"
#include "app/Dashboard/ExtraUsageCard.h"
#include "app/Dashboard/ForecastCard.h"
#include "app/Dashboard/OtherAccountsCard.h"
#include "app/Dashboard/ProviderSummaryCard.h"
#include "app/Dashboard/RecommendationsCard.h"
#include "app/Dashboard/ScenarioCard.h"
#include "app/Dashboard/TrendsCard.h"
#include "app/Platform/StateSignals.h"
#include "core/App/AnalysisCardsState.h"
#include "core/App/AppState.h"
#include "core/App/DashboardCardState.h"
#include "core/App/ForecastCardState.h"
#include "core/App/ProviderSummaryState.h"
#include "core/Presenters/AgentsCardPresenter.h"
#include "core/Presenters/DailyUsageCardPresenter.h"
#include "core/Presenters/DashboardPresenter.h"
#include "core/Presenters/TrendsCardPresenter.h"

#include <optional>
#include <utility>

namespace lumetra {

DashboardCards::DashboardCards(StateSignals& stateSignals, Context context, QObject* parent)
    : QObject(parent), m_signals(stateSignals), m_state(stateSignals.state()), m_context(std::move(context)) {
    // The history figures are worked out again once per change, before any slot asks for them.
    connect(&stateSignals, &StateSignals::changed, this, [this] { m_historyInput.reset(); });
    connect(&stateSignals, &StateSignals::changed, this, &DashboardCards::changed);
}

DashboardCards::~DashboardCards() = default;

Date DashboardCards::now() const {
    return m_state.loop().now();
}

DashboardSlots DashboardCards::factories() {
    return {
        .agentsCard = [this] { return agentsSlot(); },
        .providerCard = [this](DisplayProvider provider) { return providerSlot(provider); },
        .section = [this](DashboardSection section) -> QWidget* {
            // A section with no card gives null, so no slot is made for it.
            switch (DashboardPresenter::sectionCard(section)) {
            case DashboardPresenter::SectionCard::otherAccounts:
                return otherAccountsSlot();
            case DashboardPresenter::SectionCard::forecast:
                return forecastSlot();
            case DashboardPresenter::SectionCard::scenarios:
                return scenarioSlot();
            case DashboardPresenter::SectionCard::recommendations:
                return recommendationsSlot();
            case DashboardPresenter::SectionCard::extraUsage:
                return extraUsageSlot();
            case DashboardPresenter::SectionCard::trends:
                return trendsSlot();
            case DashboardPresenter::SectionCard::dailyUsage:
                return dailyUsageSlot();
            case DashboardPresenter::SectionCard::none:
                break;
            }
            return nullptr;
        },
    };
}

QWidget* DashboardCards::slot(std::function<QWidget*(QWidget*)> update) {
    // The slot is made without a parent; whoever asked for it places it.
    auto* made = new CardSlot(std::move(update));
    connect(this, &DashboardCards::changed, made, &CardSlot::refresh);
    return made;
}

QWidget* DashboardCards::agentsSlot() {
    return slot([this](QWidget* current) -> QWidget* {
        auto model =
            AgentsCardPresenter::present(m_state.settings(), m_signals.activity(), m_context.reduceMotion);
        // No model returns null, so CardSlot removes any card it held and hides.
        if (!model)
            return nullptr;
        // qobject_cast gives null when there is no card yet or it is of another type, and a new
        // card is made.
        if (auto* card = qobject_cast<AgentsCard*>(current)) {
            card->setModel(*model);
            return card;
        }
        return new AgentsCard(*model, m_context.tideClock);
    });
}

QWidget* DashboardCards::providerSlot(DisplayProvider provider) {
    const auto quota = DashboardPresenter::quotaProvider(provider);
    // A provider without a quota provider is shown with the Antigravity card.
    if (!quota)
        return slot([this](QWidget* current) -> QWidget* {
            auto model = antigravityCardModel(m_state, now(), m_context.timeZone);
            if (auto* card = qobject_cast<AntigravityUsageCard*>(current)) {
                card->setModel(model);
                return card;
            }
            return new AntigravityUsageCard(model, m_context.reduceMotion);
        });
    return slot([this, quota = *quota](QWidget* current) -> QWidget* {
        auto model = ProviderSummaryPresenter::present(
            providerSummaryInput(m_state, quota, now(), m_context.timeZone));
        if (auto* card = qobject_cast<ProviderSummaryCard*>(current)) {
            card->setModel(std::move(model));
            return card;
        }
        return new ProviderSummaryCard(std::move(model), m_context.reduceMotion);
    });
}

QWidget* DashboardCards::otherAccountsSlot() {
    return slot([this](QWidget* current) -> QWidget* {
        auto model = otherAccountsCardModel(m_state, now(), m_context.timeZone);
        if (!model)
            return nullptr;
        if (auto* card = qobject_cast<OtherAccountsCard*>(current)) {
            card->setModel(*model);
            return card;
        }
        return new OtherAccountsCard(*model);
    });
}

QWidget* DashboardCards::forecastSlot() {
    return slot([this](QWidget* current) -> QWidget* {
        auto model = forecastCardModel(m_state, now(), m_context.timeZone);
        if (!model)
            return nullptr;
        if (auto* card = qobject_cast<ForecastCard*>(current)) {
            card->setModel(std::move(*model));
            return card;
        }
        // The action lambdas hold a reference to the AppState, so the card must not outlive it.
        AppState& state = m_state;
        return new ForecastCard(
            std::move(*model), state.loop(), m_context.reduceMotion,
            {.chooseTab =
                 [&state](DisplayProvider provider) { ForecastCardActions::chooseTab(state, provider); },
             .chooseBasis = [&state](ForecastBasis basis) { state.setBasis(basis); },
             .chooseAutomaticFocus = [&state] { ForecastCardActions::chooseAutomaticFocus(state); },
             .chooseSeries =
                 [&state](ForecastSeriesChoice choice) {
                     ForecastCardActions::chooseSeries(state, choice);
                 }});
    });
}

namespace {

// Makes a card of type `CardType` from a model, or updates the one already in the slot; none takes no space.
template <typename CardType, typename Model, typename... Extra>
QWidget* cardFor(QWidget* current, std::optional<Model> model, Extra... extra) {
    // An empty model makes the slot empty, and CardSlot then hides it.
    if (!model)
        return nullptr;
    if (auto* card = qobject_cast<CardType*>(current)) {
        card->setModel(std::move(*model));
        return card;
    }
    // Extra arguments follow the model in the constructor call, such as reduceMotion for
    // ExtraUsageCard.
    return new CardType(std::move(*model), extra...);
}

} // namespace

QWidget* DashboardCards::scenarioSlot() {
    return slot([this](QWidget* current) {
        return cardFor<ScenarioCard>(current, scenarioCardModel(m_state, now(), m_context.timeZone));
    });
}

QWidget* DashboardCards::recommendationsSlot() {
    return slot([this](QWidget* current) {
        return cardFor<RecommendationsCard>(current, recommendationsCardModel(m_state));
    });
}

QWidget* DashboardCards::extraUsageSlot() {
    return slot([this](QWidget* current) {
        return cardFor<ExtraUsageCard>(current, extraUsageCardModel(m_state), m_context.reduceMotion);
    });
}

QWidget* DashboardCards::trendsSlot() {
    return slot([this](QWidget* current) {
        // Trends and daily usage both read historyInput(), so one change works the figures out
        // once for both.
        return cardFor<TrendsCard>(current, TrendsCardPresenter::present(historyInput()));
    });
}

QWidget* DashboardCards::dailyUsageSlot() {
    return slot([this](QWidget* current) {
        return cardFor<DailyUsageCard>(current, DailyUsageCardPresenter::present(historyInput()));
    });
}

const HistoryCardsInput& DashboardCards::historyInput() {
    // The first slot to ask after a change builds the input from settings and history figures; the
    // second gets the same cached value.
    if (!m_historyInput)
        m_historyInput = historyCardsInput(m_state.settings(), m_state.historyFigures());
    return *m_historyInput;
}

} // namespace lumetra
