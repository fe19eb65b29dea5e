#include "host/linux/window_icon.h"

#include "platform/linux/glib_handles.h"

namespace tarnvelle {

void set_window_icon(GtkWindow* window) {
  const std::span<const unsigned char> png = window_icon_png();
  auto loader = glib::own(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return;
  const bool decoded = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  // Closing is needed on every path; only a successful write and close give a picture.
  if (gdk_pixbuf_loader_close(loader.get(), nullptr) && decoded) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window, icon);
  }
}

}  // namespace tarnvelle
