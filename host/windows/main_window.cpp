/*
 * Creates the main top-level window. It registers the class with the app icon, creates the window
 * hidden, and then sizes and centres it at its own DPI. It keeps the minimum size for both
 * dragging and programmatic moves, follows DPI changes, and reports client resizes and final
 * destruction through events_. The MainWindow pointer passes through the creation parameters into
 * GWLP_USERDATA, and window_ owns the HWND from WM_NCCREATE until WM_NCDESTROY.
 */
#include "host/windows/main_window.h"

#include <algorithm>

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"

namespace tarnvelle::win32 {

namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExtendedStyle = 0;
constexpr wchar_t kClassName[] = L"Tarnvelle.MainWindow";

HINSTANCE this_module() { return GetModuleHandleW(nullptr); }

// LR_SHARED leaves the icon to the system, so it is never destroyed here.
HICON application_icon(int size) {
  return static_cast<HICON>(LoadImageW(this_module(), MAKEINTRESOURCEW(kApplicationIconId), IMAGE_ICON, size,
                                       size, LR_DEFAULTCOLOR | LR_SHARED));
}

}  // namespace

Result<std::unique_ptr<MainWindow>> MainWindow::create(const WindowDescription& description,
                                                      MainWindowEvents events) {
  std::unique_ptr<MainWindow> main(new MainWindow);
  main->description_ = description;
  main->events_ = std::move(events);

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = this_module();
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kClassName;
  window_class.hIcon = application_icon(GetSystemMetrics(SM_CXICON));
  window_class.hIconSm = application_icon(GetSystemMetrics(SM_CXSMICON));
  const ATOM atom = RegisterClassExW(&window_class);
  // Registration fails when the class name is already registered, so a second MainWindow cannot be
  // created while the first one's class remains registered.
  if (!atom) return fail_with_last_error();
  main->window_class_ = WindowClassRegistration(atom, this_module());

  TRY_ASSIGN(title, to_utf16(description.title));
  // Created hidden at a provisional place: its DPI is known only once it exists.
  HWND window = CreateWindowExW(kExtendedStyle, main->window_class_.name(), title.c_str(), kStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, this_module(),
                                main.get());
  if (!window) return fail_with_last_error();  // owned since WM_NCCREATE

  // The size uses the window's real DPI: 800×600 at 144 dpi gives a 1200×900 client area plus the
  // frame.
  const SIZE size = main->frame_size(description.width, description.height);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  // Centred in the monitor's work area; a frame larger than the work area is placed at its
  // top-left corner. A 1920-wide work area and a 1220-wide frame give left = work.left + 350.
  const int left = work.left + std::max(0L, ((work.right - work.left) - size.cx) / 2);
  const int top = work.top + std::max(0L, ((work.bottom - work.top) - size.cy) / 2);
  SetWindowPos(window, nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  return main;
}

MainWindow::~MainWindow() {
  // The window goes before its class is unregistered; it tells nobody any more.
  events_ = {};
  window_.reset();
}

void MainWindow::show() {
  ShowWindow(handle(), SW_SHOWNORMAL);
  UpdateWindow(handle());
  SetForegroundWindow(handle());
}

RECT MainWindow::client_area() const {
  RECT client{};
  GetClientRect(handle(), &client);
  return client;
}

SIZE MainWindow::frame_size(int width, int height) const {
  // Before the window exists, 96 dpi is assumed.
  const UINT dpi = handle() ? GetDpiForWindow(handle()) : USER_DEFAULT_SCREEN_DPI;
  RECT frame{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
             MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  // Adds the caption and borders for this style at this DPI, so the client area, not the outer
  // frame, gets the requested size.
  AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExtendedStyle, dpi);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

LRESULT CALLBACK MainWindow::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* main = static_cast<MainWindow*>(creation->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(main));
    main->window_.reset(window);  // owned from the first message on
  }
  auto* main = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!main) return DefWindowProcW(window, message, wparam, lparam);
  // WM_NCDESTROY is the window's last message. Clearing the user data sends anything later to
  // DefWindowProcW, and release stops window_ from destroying the handle a second time. The closed
  // event is how the shell learns to quit.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    main->window_.release();  // already going
    if (main->events_.closed) main->events_.closed();
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return main->handle_message(message, wparam, lparam);
}

LRESULT MainWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = handle();
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const SIZE least = frame_size(description_.min_width, description_.min_height);
      limits->ptMinTrackSize.x = least.cx;
      limits->ptMinTrackSize.y = least.cy;
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      // Sizes set by a program (not only by dragging the frame) keep the minimum too.
      auto* position = reinterpret_cast<WINDOWPOS*>(lparam);
      // Minimised windows are left alone.
      if (!(position->flags & SWP_NOSIZE) && !IsIconic(window)) {
        const SIZE least = frame_size(description_.min_width, description_.min_height);
        position->cx = std::max(position->cx, static_cast<int>(least.cx));
        position->cy = std::max(position->cy, static_cast<int>(least.cy));
      }
      break;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the size the system suggests keeps the
      // logical size.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      // Minimising reports no size, so the web view keeps its bounds while the window is
      // minimised.
      if (wparam != SIZE_MINIMIZED && events_.resized) events_.resized(client_area());
      return 0;
    case WM_ERASEBKGND:
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace tarnvelle::win32
