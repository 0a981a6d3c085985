#include "app/Platform/CompositorDetection.h"

#include "app/Platform/X11Selection.h"

#include <QGuiApplication>

namespace lumetra::CompositorDetection {

bool compositorRunning() {
    const QString platform = QGuiApplication::platformName();
    // The default screen's number is not exposed by Qt; the first screen is the one nearly every session
    // has.
    if (platform == QStringLiteral("xcb"))
        return X11Selection::owned("_NET_WM_CM_S0");
    return platform.startsWith(QStringLiteral("wayland"));
}

} // namespace lumetra::CompositorDetection
