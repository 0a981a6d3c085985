#pragma once

#include "app/Kit/MenuBarLogoTide.h"
#include "core/Platform/Clock.h"
#include "core/Presenters/StatusItemPresenter.h"

#include <QImage>

namespace lumetra {

// Paints the tray icon the presenter chose. Keeps the provider marks between frames so that a tide keeps
// its phase however often the icon is redrawn. Main thread only.
class TrayIconPainter {
public:
    // Pixels per logical pixel of the icon's square.
    static constexpr qreal kDevicePixelRatio = 2;

    // `now` is a steady clock's reading.
    QImage render(const StatusItemPresenter::TrayIcon& icon, bool dark, Seconds now);

private:
    MenuBarLogoTide m_tide;
};

} // namespace lumetra
