#pragma once
// Owning types for GLib, GTK and WebKit objects: each reference is owned the moment it
// exists and dropped on every path out, so no function unrefs by hand. One function turns
// a GError into the failure text the user reads.

#include <glib-object.h>

#include <memory>
#include <string>

#include "base/result.h"

namespace tarnvelle::glib {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Any GObject (GtkApplication, WebKitSettings, JSCValue, GInputStream, ...).
template <class T>
using Object = std::unique_ptr<T, ObjectUnref>;

// Takes over a new reference (from a *_new call or a "transfer full" result).
template <class T>
Object<T> own(T* object) {
  return Object<T>(object);
}

struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};
// Text the caller must g_free.
using Text = std::unique_ptr<char, Free>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// The message of `error` ("" when it has none).
inline std::string error_text(const GError* error) {
  return error && error->message ? error->message : std::string();
}

// A failure carrying the error's message, `fallback` when it has none; frees the error.
inline Failure take_failure(GError* error, const char* fallback = "The system reported a failure.") {
  Error owned(error);
  std::string text = error_text(owned.get());
  return fail(text.empty() ? std::string(fallback) : std::move(text));
}

}  // namespace tarnvelle::glib
