#include "host/linux/window_icon.h"

#include <cstring>
#include <string>

#include "host/shell/app_identity.h"

namespace tarnvelle {

// The SVG source of the icon (generated from host/linux/desktop at build time).
extern const char kAppIconSvg[];

namespace {

GdkPixbuf* embedded_icon() {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const auto* bytes = reinterpret_cast<const guchar*>(kAppIconSvg);
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, bytes, std::strlen(kAppIconSvg), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    if (icon) g_object_ref(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return icon;
}

}  // namespace

void set_window_icon(GtkWindow* window) {
  const std::string name(kApplicationId);
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name.c_str())) {
    gtk_window_set_icon_name(window, name.c_str());
    return;
  }
  // Not installed (a build-tree run): the drawing itself, if an SVG loader is present.
  if (GdkPixbuf* icon = embedded_icon()) {
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
}

}  // namespace tarnvelle
