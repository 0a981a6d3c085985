#pragma once

#include "app/Kit/BoundAction.h"
#include "app/Kit/PressableButton.h"

#include <QString>

#include <functional>

namespace lumetra {

class SpringAnimator;

// A small square glass button with rounded corners showing one symbol; it brightens and lifts a little
// under the pointer and shrinks while pressed. Its help is the tooltip.
class GlassIconButton final : public PressableButton {
    Q_OBJECT
public:
    GlassIconButton(QString systemName, const QString& help, BoundAction<void()> action,
                    QWidget* parent = nullptr);

    const QString& systemName() const { return m_systemName; }
    void setHover(bool hover);
    bool hover() const { return m_hover; }
    // Ends the hover and press motions at their targets.
    void settleAll();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintLabel(QPainter& painter, const QRectF& rect) const;

    QString m_systemName;
    bool m_hover = false;
    SpringAnimator* m_hoverAmount;
};

} // namespace lumetra
