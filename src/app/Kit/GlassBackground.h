#pragma once

#include "core/Presenters/GlassSurfacePresenter.h"

#include <QWidget>

namespace lumetra {

// The popover's window background: the dark gradient, opaque or, where a compositor blends it,
// translucent. It fills the whole window and lies behind everything.
class GlassBackground : public QWidget {
    Q_OBJECT
public:
    explicit GlassBackground(GlassBackgroundModel model, QWidget* parent = nullptr);

    // Sets the window up for the model: translucent windows need an alpha channel before they are shown.
    static void prepareWindow(QWidget* window, const GlassBackgroundModel& model);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GlassBackgroundModel m_model;
};

} // namespace lumetra
