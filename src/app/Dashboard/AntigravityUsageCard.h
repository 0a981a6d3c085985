#pragma once

#include "app/Kit/ModelCard.h"
#include "core/Presenters/AntigravityCardPresenter.h"

namespace lumetra {

// The dashboard's Google Antigravity card: the reading's state or its model groups with a row per bucket.
// A model with the same groups and rows (only readings and times differ) updates the widgets in place, so
// a screen reader keeps its place; another one builds them again.
class AntigravityUsageCard : public ModelCard<AntigravityCardModel> {
    Q_OBJECT
public:
    // `reduceMotion` is the desktop's setting, passed to the bucket bars.
    explicit AntigravityUsageCard(const AntigravityCardModel& model, bool reduceMotion,
                                  QWidget* parent = nullptr);

private:
    bool sameLayout(const AntigravityCardModel& a, const AntigravityCardModel& b) const override;
    void rebuild() override;
    void build();
    QWidget* header();
    QWidget* bucketRow(std::size_t group, std::size_t row);

    bool m_reduceMotion;
};

} // namespace lumetra
