#pragma once

#include "app/Kit/Card.h"
#include "core/Presenters/OtherAccountsCardPresenter.h"

#include <functional>
#include <vector>

namespace lumetra {

// The dashboard's card of remembered accounts and the windows last seen for each. A model with the same
// accounts and windows (only readings, times and colours differ) updates the widgets in place, so a
// screen reader keeps its place; another one builds them again.
class OtherAccountsCard : public Card {
    Q_OBJECT
public:
    explicit OtherAccountsCard(const OtherAccountsCardModel& model, QWidget* parent = nullptr);

    void setModel(const OtherAccountsCardModel& model);
    const OtherAccountsCardModel& model() const { return m_model; }

private:
    using Apply = std::function<void(const OtherAccountsCardModel&)>;

    void build();
    QWidget* rememberedWindow(std::size_t account, std::size_t window);
    QWidget* resetDetail(std::size_t account, std::size_t window, QWidget* parent);

    OtherAccountsCardModel m_model;
    std::vector<Apply> m_apply;
};

} // namespace lumetra
