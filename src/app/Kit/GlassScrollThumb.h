#pragma once

#include <QWidget>

namespace lumetra {

class FadeAnimator;
class GlassScrollActivity;
class SpringAnimator;

// The scroll container's thumb: a glass capsule that widens while hovered and fades with the activity.
// Its widget spans the widest thumb plus room for the shadow and lets the pointer through; a bare widget
// the size of the capsule catches hovering, so content beside the thumb keeps its clicks.
class GlassScrollThumb : public QWidget {
    Q_OBJECT
public:
    GlassScrollThumb(GlassScrollActivity& activity, QWidget* parent);
    ~GlassScrollThumb() override;

    // Call after the activity changed.
    void activityChanged();
    // Places the capsule from the presenter's geometry, in the container's coordinates.
    void place(double top, double height, double trailingInset, int containerWidth);
    double capsuleWidth() const;
    double opacity() const { return m_opacity; }
    // Ends the fade and the width spring.
    void settle();

    static int margin();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    GlassScrollActivity& m_activity;
    double m_opacity = 0;
    FadeAnimator* m_fade;
    SpringAnimator* m_width;
    QWidget* m_hitArea;
};

} // namespace lumetra
