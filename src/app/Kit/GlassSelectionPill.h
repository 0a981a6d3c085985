#pragma once

#include "core/Presenters/RgbaColour.h"

#include <QWidget>

namespace lumetra {

// The glass highlight behind a segmented control's selected segment. The control places it under the
// selected segment and moves it when the selection changes.
class GlassSelectionPill : public QWidget {
    Q_OBJECT
public:
    GlassSelectionPill(double cornerRadius, RgbaColour tint, QWidget* parent = nullptr);

    // The pill is drawn inside its widget with this much room left around it for its shadow.
    static constexpr int kShadowMargin = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius;
    RgbaColour m_tint;
};

} // namespace lumetra
