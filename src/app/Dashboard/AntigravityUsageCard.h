#pragma once

#include "app/Kit/Card.h"
#include "core/Presenters/AntigravityCardPresenter.h"

namespace lumetra {

// The dashboard's Google Antigravity card: the reading's state or its model groups with a row per bucket.
class AntigravityUsageCard : public Card {
    Q_OBJECT
public:
    // `reduceMotion` is the desktop's setting, passed to the bucket bars.
    explicit AntigravityUsageCard(const AntigravityCardModel& model, bool reduceMotion,
                                  QWidget* parent = nullptr);
};

} // namespace lumetra
