#pragma once

namespace lumetra::CompositorDetection {

// Whether a compositing manager runs, so translucent windows blend with the desktop. On X11 that is an
// owner of the screen's "_NET_WM_CM_S<n>" selection; Wayland always composites; other platforms
// (offscreen, for tests) do not.
bool compositorRunning();

} // namespace lumetra::CompositorDetection
