#include "app/Dashboard/DashboardCards.h"

#include "app/Dashboard/AgentsCard.h"
#include "app/Dashboard/AntigravityUsageCard.h"
#include "app/Dashboard/CardSlot.h"
#include "app/Dashboard/OtherAccountsCard.h"
#include "app/Dashboard/ProviderSummaryCard.h"
#include "core/App/ActivityMonitor.h"
#include "core/App/AppState.h"
#include "core/App/DashboardCardState.h"
#include "core/App/ProviderSummaryState.h"
#include "core/Presenters/AgentsCardPresenter.h"

#include <QPointer>
#include <QTimer>

#include <optional>
#include <utility>

namespace lumetra {

DashboardCards::DashboardCards(AppState& state, std::function<AgentActivity()> activity, Context context,
                               QObject* parent)
    : QObject(parent), m_state(state), m_activity(std::move(activity)), m_context(std::move(context)),
      m_observer(state.addObserver([this] { scheduleUpdate(); })) {
    if (m_context.timeZone.empty())
        m_context.timeZone = TimeFormatting::hostTimeZone();
}

DashboardCards::DashboardCards(AppState& state, ActivityMonitor& monitor, Context context, QObject* parent)
    : DashboardCards(
          state, [&monitor] { return monitor.activity(); }, std::move(context), parent) {
    monitor.addChangeListener([self = QPointer<DashboardCards>(this)](const AgentActivity&) {
        if (self)
            self->activityChanged();
    });
}

DashboardCards::~DashboardCards() {
    m_state.removeObserver(m_observer);
}

void DashboardCards::activityChanged() {
    scheduleUpdate();
}

void DashboardCards::scheduleUpdate() {
    if (std::exchange(m_pending, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        emit changed();
    });
}

Date DashboardCards::now() const {
    return m_state.loop().now();
}

DashboardSlots DashboardCards::factories() {
    DashboardSlots made;
    made.agentsCard = [this] { return agentsSlot(); };
    made.providerCard = [this](DisplayProvider provider) { return providerSlot(provider); };
    made.section = [this](DashboardSection section) -> QWidget* {
        // The other sections' views are not built yet.
        return section == DashboardSection::otherAccounts ? otherAccountsSlot() : nullptr;
    };
    return made;
}

QWidget* DashboardCards::slot(std::function<QWidget*(QWidget*)> update) {
    auto* made = new CardSlot(std::move(update));
    connect(this, &DashboardCards::changed, made, &CardSlot::refresh);
    return made;
}

QWidget* DashboardCards::agentsSlot() {
    return slot([this](QWidget* current) -> QWidget* {
        auto model = AgentsCardPresenter::present(
            m_state.settings(), m_activity ? m_activity() : AgentActivity{}, m_context.reduceMotion);
        if (!model)
            return nullptr;
        if (auto* card = qobject_cast<AgentsCard*>(current)) {
            card->setModel(*model);
            return card;
        }
        return new AgentsCard(*model, m_context.tideClock);
    });
}

QWidget* DashboardCards::providerSlot(DisplayProvider provider) {
    if (provider == DisplayProvider::antigravity)
        return slot([this](QWidget* current) -> QWidget* {
            auto model = antigravityCardModel(m_state, now(), m_context.timeZone);
            if (auto* card = qobject_cast<AntigravityUsageCard*>(current)) {
                card->setModel(model);
                return card;
            }
            return new AntigravityUsageCard(model, m_context.reduceMotion);
        });
    const auto quota = fromRaw<Provider>(rawValue(provider));
    if (!quota)
        return nullptr;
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

} // namespace lumetra
