#pragma once

#include "app/Kit/Card.h"
#include "core/Presenters/OtherAccountsCardPresenter.h"

namespace lumetra {

// The dashboard's card of remembered accounts and the windows last seen for each.
class OtherAccountsCard : public Card {
    Q_OBJECT
public:
    explicit OtherAccountsCard(const OtherAccountsCardModel& model, QWidget* parent = nullptr);
};

} // namespace lumetra
