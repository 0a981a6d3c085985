#pragma once

#include "app/Kit/PressableButton.h"

#include <QString>

namespace lumetra {

class FadeAnimator;

// A plain square button with one symbol on a faint rounded wash that brightens under the pointer; it
// shrinks a little while pressed. The settings screen's back button is one.
class IconButton final : public PressableButton {
    Q_OBJECT
public:
    explicit IconButton(QString systemName, QWidget* parent = nullptr);

    void setHovering(bool hovering, bool animated = true);
    bool hovering() const { return m_hovering; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintLabel(QPainter& painter, const QRectF& rect) const;

    QString m_systemName;
    bool m_hovering = false;
    double m_hover = 0;
    FadeAnimator* m_fade;
};

} // namespace lumetra
