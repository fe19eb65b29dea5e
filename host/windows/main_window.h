#pragma once
// The window `main`: a native frame whose client area the web view fills. Sizes are
// logical pixels of the description, scaled by the window's DPI (the process is
// per-monitor DPI aware): it opens centred on its monitor's work area at the described
// size and refuses to become smaller than the described minimum, whoever asks.

#include <windows.h>

#include <functional>
#include <memory>

#include "base/result.h"
#include "host/shell/app_description.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle::win32 {

struct MainWindowEvents {
  std::function<void(const RECT& client)> resized;  // the client area, in physical pixels
  std::function<void()> closed;                      // the window is gone
};

class MainWindow {
 public:
  // Creates the window, hidden, at its size and centred; `show` shows it.
  static Result<std::unique_ptr<MainWindow>> create(const WindowDescription& description, MainWindowEvents events);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return window_.get(); }
  void show();
  RECT client_area() const;
  // The whole window's size (frame included) for a client area of `width` × `height`
  // logical pixels at the window's current DPI.
  SIZE frame_size(int width, int height) const;

 private:
  MainWindow() = default;
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);

  WindowDescription description_;
  MainWindowEvents events_;
  WindowClassRegistration window_class_;
  OwnedWindow window_;
};

// The application's icon resource (the first icon group of the executable).
inline constexpr int kApplicationIconId = 1;

}  // namespace tarnvelle::win32
