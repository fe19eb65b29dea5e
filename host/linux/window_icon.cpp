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

// The PNG made at build time, decoded (a small built-in decoder, no SVG renderer).
GList* prerendered_icons() {
  GList* icons = nullptr;
  for (const WindowIconImage& image : window_icon_images()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) break;
    if (gdk_pixbuf_loader_write(loader, image.png, image.length, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) {
        icons = g_list_append(icons, g_object_ref(icon));
      }
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  return icons;
}

}  // namespace

void set_window_icon(GtkWindow* window) {
  if (GList* icons = prerendered_icons()) {
    gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
    return;
  }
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
