#pragma once
// The application icon on the window: the installed theme icon named by the application
// identifier when there is one, else the same drawing compiled into the executable.

#include <gtk/gtk.h>

namespace tarnvelle {

void set_window_icon(GtkWindow* window);

}  // namespace tarnvelle
