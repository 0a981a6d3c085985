/*
 * QuickHelp gives a target widget a hover bubble. An event filter turns the target's Enter, Leave
 * and Hide events into hover changes for a QuickHelpState. The state's change callback runs apply,
 * which places the bubble and fades it in or out. The bubble is a child of the target's window,
 * ignores the mouse, and paints a shadowed, bordered plate with the text at an opacity fed by a
 * FadeAnimator. QuickHelp is parented to the target and deletes the bubble itself. Checks on
 * m_bubble skip work once it is null.
 */
#include "app/Kit/QuickHelp.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/FadeAnimator.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ViewLoop.h"
#include "core/Presenters/QuickHelpState.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace lumetra {

// The bubble itself: text on a rounded, bordered, shadowed plate, with room around it for the shadow.
class QuickHelpBubble final : public QWidget {
public:
    // The bubble ignores the mouse, so lying over other widgets it never takes their clicks or the
    // target's hover. It paints no system background, so only the plate shows.
    QuickHelpBubble(QWidget* parent, QString text) : QWidget(parent), m_text(std::move(text)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // Its text is the target's description.
        Accessibility::hide(this);
        // Opacity starts at 0, matching the hidden widget.
        m_fade = new FadeAnimator(0, Seconds(Theme::kHelpShowDuration), QEasingCurve::OutQuad, this);
        QObject::connect(m_fade, &FadeAnimator::valueChanged, this, [this](double value) {
            m_opacity = value;
            update();
        });
        // Hides only when a fade ends at 0, so the end of a fade-in leaves it shown.
        QObject::connect(m_fade, &FadeAnimator::finished, this, [this] {
            if (m_opacity <= 0)
                hide();
        });
        // This size uses the default font. QuickHelp resizes again after setting the help font.
        resize(sizeHint());
        hide();
    }

    // The margin is twice the shadow radius on every side, so the shadow is not clipped by the
    // widget's bounds.
    static double margin() { return Theme::kHelpShadowRadius * 2; }

    // The text's advance and height, rounded up, plus padding on both sides.
    QSizeF plateSize() const {
        const QFontMetricsF metrics(font());
        return {std::ceil(metrics.horizontalAdvance(m_text)) + 2 * Theme::kHelpHorizontalPadding,
                std::ceil(metrics.height()) + 2 * Theme::kHelpVerticalPadding};
    }

    // For example, a 60×20 plate with an 8-pixel margin gives a 76×36 widget.
    QSize sizeHint() const override {
        const QSizeF plate = plateSize();
        return {int(std::ceil(plate.width() + 2 * margin())), int(std::ceil(plate.height() + 2 * margin()))};
    }

    // When showing, the widget is shown and raised before the fade starts, so the fade-in is seen
    // from its first frame. Hiding waits for the fade's finished signal.
    void fadeTo(bool visible, bool animated) {
        const double target = visible ? 1.0 : 0.0;
        if (visible) {
            show();
            raise();
        }
        // Without animation, the animator and opacity jump together, so a later animated fade
        // starts from the right value.
        if (!animated) {
            m_fade->jump(target);
            m_opacity = target;
            setVisible(visible);
            update();
            return;
        }
        // Showing and hiding use different durations.
        m_fade->setDuration(Seconds(visible ? Theme::kHelpShowDuration : Theme::kHelpHideDuration));
        m_fade->animateTo(target);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_opacity);
        // The plate sits inside the shadow margin.
        const QRectF plate(QPointF(margin(), margin()), plateSize());
        const QPainterPath shape = GlassPainter::roundedRect(plate, Theme::kHelpCornerRadius);
        GlassPainter::paintShadow(painter, shape,
                                  {RgbaColour::white(0, Theme::kHelpShadowOpacity), Theme::kHelpShadowRadius,
                                   0, Theme::kHelpShadowOffset});
        painter.fillPath(shape, qColour(Theme::kHelpMaterial));
        // The border is inset by half its width, with the radius reduced by the same amount, so
        // the stroke lies inside the plate.
        const double inset = Theme::kHelpBorderWidth / 2;
        painter.strokePath(
            GlassPainter::roundedRect(plate.adjusted(inset, inset, -inset, -inset),
                                      Theme::kHelpCornerRadius - inset),
            QPen(qColour(RgbaColour::white(1, Theme::kHelpBorderOpacity)), Theme::kHelpBorderWidth));
        painter.setPen(Theme::textPrimary());
        painter.drawText(plate, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    double m_opacity = 0;
    FadeAnimator* m_fade;
};

// As the target's child, QuickHelp is deleted with it. The bubble starts in whatever window the
// target has now.
QuickHelp::QuickHelp(QWidget* target, QString text, double xOffset)
    : QObject(target), m_target(target), m_xOffset(xOffset),
      m_state(std::make_unique<QuickHelpState>(ViewLoop::get())),
      m_bubble(new QuickHelpBubble(target->window(), text)) {
    // Screen readers get the text as the target's description, since the bubble itself is hidden
    // from them.
    target->setAccessibleDescription(text);
    m_bubble->setFont(Theme::font(Theme::kHelpFontSize, QFont::Medium));
    m_bubble->resize(m_bubble->sizeHint());
    // Changes from the state's timing are always animated.
    m_state->onChange([this] { apply(true); });
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

QuickHelp::~QuickHelp() {
    // The window may outlive the target.
    delete m_bubble.data();
}

void QuickHelp::hoverChanged(bool inside) {
    m_state->hoverChanged(inside);
}

bool QuickHelp::shown() const {
    return m_state->shown();
}

// Shows at once without a fade, without going through the state, so shown() does not change.
void QuickHelp::showNow() {
    if (!m_bubble)
        return;
    place();
    m_bubble->fadeTo(true, false);
}

QWidget* QuickHelp::bubble() const {
    return m_bubble.data();
}

// Hiding the target counts as leaving it, so its help goes away. Events are then passed on
// unfiltered.
bool QuickHelp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        if (event->type() == QEvent::Enter)
            hoverChanged(true);
        else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide)
            hoverChanged(false);
    }
    return QObject::eventFilter(watched, event);
}

// The bubble is placed only when it shows. A fade-out stays where it was.
void QuickHelp::apply(bool animated) {
    if (!m_bubble)
        return;
    if (m_state->shown())
        place();
    m_bubble->fadeTo(m_state->shown(), animated);
}

void QuickHelp::place() {
    // A target built before it was placed made its bubble inside its own top level; the bubble belongs
    // above the window it ended up in.
    QWidget* window = m_target->window();
    if (m_bubble->parentWidget() != window) {
        m_bubble->setParent(window);
        m_bubble->raise();
    }
    // Leading edge on the target's, centred on it vertically; the margin holds the shadow.
    const QPoint origin = m_target->mapTo(window, QPoint(0, 0));
    const QSize size = m_bubble->sizeHint();
    const double margin = QuickHelpBubble::margin();
    // Subtracting the margin puts the plate's left edge at the target's left edge plus xOffset.
    // The bubble is centred vertically: a 24-high target and a 36-high bubble put it 6 pixels
    // above the target's top.
    m_bubble->setGeometry(int(std::lround(origin.x() + m_xOffset - margin)),
                          int(std::lround(origin.y() + (m_target->height() - size.height()) / 2.0)),
                          size.width(), size.height());
}

} // namespace lumetra
