#pragma once

#include "app/Kit/MenuBarLogoTide.h"
#include "core/Platform/Clock.h"
#include "core/Presenters/StatusItemPresenter.h"

#include <QFont>
#include <QImage>

#include <string>

namespace lumetra {

// Paints the tray icon the presenter chose, at the size it was laid out for. Keeps the provider marks
// between frames so that a tide keeps its phase however often the icon is redrawn. Main thread only.
class TrayIconPainter {
public:
    // `now` is a steady clock's reading. The image is the icon's size times `devicePixelRatio` in pixels.
    QImage render(const StatusItemPresenter::TrayIcon& icon, Seconds now, qreal devicePixelRatio = 1);

    // The font the icon's numbers are painted in, and its measure for the presenter.
    static QFont numberFont(double pixelSize, bool bold);
    static double measure(const std::string& text, double pixelSize, bool bold);

private:
    MenuBarLogoTide m_tide;
};

} // namespace lumetra
