#pragma once

#include "app/Kit/ModelCard.h"
#include "core/Presenters/OtherAccountsCardPresenter.h"

namespace lumetra {

// The dashboard's card of remembered accounts and the windows last seen for each. A model with the same
// accounts and windows (only readings, times and colours differ) updates the widgets in place, so a
// screen reader keeps its place; another one builds them again.
class OtherAccountsCard : public ModelCard<OtherAccountsCardModel> {
    Q_OBJECT
public:
    explicit OtherAccountsCard(const OtherAccountsCardModel& model, QWidget* parent = nullptr);

private:
    bool sameLayout(const OtherAccountsCardModel& a, const OtherAccountsCardModel& b) const override;
    void rebuild() override;
    void build();
    QWidget* rememberedWindow(std::size_t account, std::size_t window);
    QWidget* resetDetail(std::size_t account, std::size_t window, QWidget* parent);
};

} // namespace lumetra
