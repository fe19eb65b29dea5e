#pragma once
// The application icon on the window: the drawing rendered to PNG at build time; without
// it, the installed theme icon named by the application identifier, else the SVG compiled
// into the executable.

#include <gtk/gtk.h>

#include <cstddef>
#include <span>

namespace tarnvelle {

// One PNG of the icon at `size` x `size` pixels.
struct WindowIconImage {
  int size;
  const unsigned char* png;
  std::size_t length;
};

// The icon's PNG made at build time (generated source); empty when it could not be made.
std::span<const WindowIconImage> window_icon_images();

void set_window_icon(GtkWindow* window);

}  // namespace tarnvelle
