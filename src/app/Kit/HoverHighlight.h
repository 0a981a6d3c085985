#pragma once

#include <QWidget>

namespace lumetra {

class FadeAnimator;

// A rounded white wash over a control while the pointer is on it. It lies over the control without taking
// its clicks and fades in and out.
class HoverHighlight : public QWidget {
    Q_OBJECT
public:
    // Lays a highlight over `target`; it lives as long as the target.
    static HoverHighlight* install(QWidget* target, double cornerRadius);

    void setHovering(bool hovering, bool animated = true);
    bool hovering() const { return m_hovering; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    HoverHighlight(QWidget* target, double cornerRadius);

    double m_cornerRadius;
    bool m_hovering = false;
    double m_strength = 0;
    FadeAnimator* m_fade;
};

} // namespace lumetra
