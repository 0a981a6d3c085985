#pragma once

#include "core/Presenters/RgbaColour.h"

#include <QWidget>

#include <optional>

namespace lumetra {

class SpringAnimator;

// The quota bar: a track, the used share growing on a spring, and optionally the projection at reset and
// the ideal-pace marker. Its layout comes from the usage bar presenter; this only paints it.
class UsageBar : public QWidget {
    Q_OBJECT
public:
    struct Values {
        double used = 0;
        std::optional<double> projected;
        std::optional<double> idealMarker;
        RgbaColour color;
        double height = 8;
        bool roundedFill = true;
    };

    // `reduceMotion` is the desktop's setting; with it the bar shows its values at once.
    explicit UsageBar(Values values, bool reduceMotion, QWidget* parent = nullptr);

    void setValues(Values values);
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }
    // The percentage drawn at this moment.
    double shown() const;
    // Ends a running animation at its target.
    void settle();
    // Takes over from the bar this one replaces: starts where that one is drawn now and moves to this
    // bar's value as a change, not as a first appearance.
    void continueFrom(const UsageBar& previous);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTo(double used, bool firstShow);

    Values m_values;
    bool m_reduceMotion;
    bool m_everShown = false;
    SpringAnimator* m_shown;
};

} // namespace lumetra
