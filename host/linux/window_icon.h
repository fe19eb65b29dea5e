#pragma once
// The application icon on the window: the drawing rendered to PNG at build time, so the
// running app needs no SVG renderer.

#include <gtk/gtk.h>

#include <span>

namespace tarnvelle {

// The icon's PNG bytes (generated source).
std::span<const unsigned char> window_icon_png();

void set_window_icon(GtkWindow* window);

}  // namespace tarnvelle
