#pragma once

#include <QPointer>
#include <QScrollArea>

#include <memory>
#include <vector>

namespace lumetra {

class GlassScrollActivity;
class GlassScrollThumb;

// Scrolls each scroll area `widget` lies in, below `root` when one is given, until the widget shows with
// a little room above and below it.
void scrollIntoView(QWidget* widget, QWidget* root = nullptr);
// The same for the span from the highest to the lowest of `widgets` (a line and the controls that come
// with it), in each scroll area that holds them all; a span taller than the view shows from its top.
void scrollIntoView(const std::vector<QWidget*>& widgets, QWidget* root = nullptr);

// The popover's vertical scroll container: no system scroll bars, a thin glass thumb that shows while
// scrolling and fades 1.1 s after the last movement, and scrolling by dragging the content with the mouse.
// Content and viewport stay unfilled so the glass behind them shows through.
class GlassScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit GlassScroll(QWidget* parent = nullptr);
    ~GlassScroll() override;

    // Replaces the scrolled content; it is laid out at its natural height and the container's width.
    void setContent(QWidget* content);

    double offset() const;
    void setOffset(double offset);
    const GlassScrollActivity& activity() const { return *m_activity; }
    GlassScrollThumb* thumb() const { return m_thumb; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend void scrollIntoView(const std::vector<QWidget*>& widgets, QWidget* root);
    void contentMoved();
    void placeThumb();
    // Brings back into view what was last brought there while the focus is on it, else the focused
    // control: the view can shrink under it (a notice appearing above it, say).
    void keepInView();

    // The span last brought into view: a told line and the controls that come with it.
    std::vector<QPointer<QWidget>> m_revealed;
    std::unique_ptr<GlassScrollActivity> m_activity;
    GlassScrollThumb* m_thumb;
    int m_contentHeight = 0;
    bool m_everShown = false;
    // A press that may become a drag: where it started and the offset then.
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPosition;
    double m_pressOffset = 0;
};

} // namespace lumetra
