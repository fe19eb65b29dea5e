/*
 * Runs the Windows desktop shell. `--version` prints a line and returns early; otherwise a
 * WindowsShell is built and handed to run_startup together with a command-table maker, the app
 * describer and a bridge installer. WindowsShell opens the main window and then builds the web
 * view in a chain of callbacks: the environment completes into open_view, and the controller
 * completes into attach_page. Any failure inside that chain goes through stop, which keeps the
 * first message and posts a quit with 1, so run_event_loop returns that failure. Deep links that
 * arrive before the page exists wait in early_links_. TaskWindow lets any thread queue closures
 * for the window thread.
 */
#include "host/windows/application.h"

#include <windows.h>

#include <malloc.h>

#include <WebView2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api_client/service_settings.h"
#include "host/app_commands.h"
#include "host/read_ahead.h"
#include "host/shell/app_description.h"
#include "host/shell/app_identity.h"
#include "host/shell/bridge_front.h"
#include "host/shell/embedded_interface.h"
#include "host/shell/startup.h"
#include "host/windows/com_object.h"
#include "host/windows/console_output.h"
#include "host/windows/main_window.h"
#include "host/windows/second_start.h"
#include "host/windows/single_instance.h"
#include "host/windows/system_opener.h"
#include "host/windows/web_view_environment.h"
#include "host/windows/web_view_page.h"
#include "platform/executable_path.h"
#include "platform/windows/process_info.h"
#include "platform/windows/win32_error.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle {

namespace {

using win32::ComPtr;

// Every failure reads as "failed to run <product name>: <reason>".
Failure failed_to_run(const std::string& reason) {
  return fail("failed to run " + std::string(kProductName) + ": " + reason);
}

// Switches: `--version` prints the name and version and ends; `--devtools` turns on the
// developer tools and the default context menu in a release build.
struct ShellOptions {
  bool version = false;
  bool devtools = false;
};

// Debug builds start with devtools already on. Each switch must match a whole argument exactly,
// and any other argument, such as a deep-link address, is ignored here.
ShellOptions read_shell_options(const std::vector<std::string>& arguments) {
  ShellOptions options;
#ifndef NDEBUG
  options.devtools = true;
#endif
  for (const std::string& argument : arguments) {
    if (argument == "--version") options.version = true;
    if (argument == "--devtools") options.devtools = true;
  }
  return options;
}

// Tasks for the window thread, from any thread, through a message-only window: they run
// in every message loop of the thread, modal ones included (a window being dragged).
class TaskWindow {
 public:
  TaskWindow() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"Tarnvelle.Tasks";
    const ATOM atom = RegisterClassExW(&window_class);
    if (atom) class_ = win32::WindowClassRegistration(atom, GetModuleHandleW(nullptr));
    // `this` travels as the creation parameter so that procedure can store it at WM_NCCREATE.
    window_.reset(CreateWindowExW(0, class_ ? class_.name() : L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), this));
  }

  void post(std::function<void()> task) {
    // The closure is moved to the heap and its pointer rides in LPARAM; procedure takes ownership
    // of it at kRunTask. If there is no window or the post fails, nothing would ever receive it,
    // so it is deleted here and the task never runs.
    auto* held = new std::function<void()>(std::move(task));
    if (!window_ || !PostMessageW(window_.get(), kRunTask, 0, reinterpret_cast<LPARAM>(held))) delete held;
  }

  // Window thread only.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) {
    if (!window_) return;
    // Timer ids count up from 1, so every pending task has its own id and its own entry in
    // timers_. If SetTimer fails, the task is dropped.
    const UINT_PTR id = ++last_timer_;
    timers_[id] = std::move(task);
    if (!SetTimer(window_.get(), id, static_cast<UINT>(delay.count()), nullptr)) timers_.erase(id);
  }

 private:
  static constexpr UINT kRunTask = WM_APP + 1;

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Before WM_NCCREATE the user data is still zero, so self is null and timer messages are not
    // handled.
    if (message == WM_NCCREATE) {
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<TaskWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kRunTask) {
      // The unique_ptr frees the heap copy once the task returns.
      std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
      (*task)();
      return 0;
    }
    if (message == WM_TIMER && self) {
      // A Windows timer repeats until killed; killing it first makes each entry a one-shot. The
      // task is moved out and erased before it runs, so it may call post_after again without
      // disturbing this entry.
      KillTimer(window, wparam);
      auto found = self->timers_.find(wparam);
      if (found != self->timers_.end()) {
        std::function<void()> task = std::move(found->second);
        self->timers_.erase(found);
        task();
      }
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  win32::WindowClassRegistration class_;
  win32::OwnedWindow window_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR last_timer_ = 0;
};

// The parameter points at the caller's function object, which stays alive because
// run_on_large_stack waits for this thread to end.
DWORD WINAPI run_work(LPVOID work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}

// Fails when the service settings cannot be read from the environment.
Result<AppDescription> describe_application() {
  TRY_ASSIGN(settings, service_settings_from_environment());
  return build_app_description(embedded_interface_files(), settings.base_url, TARNVELLE_CLIENT_TAG);
}

// The Win32/WebView2 window shell.
class WindowsShell final : public PlatformShell {
 public:
  WindowsShell(win32::Handover start, ShellOptions options) : start_(std::move(start)), options_(options) {}

  // The guard hands this start's arguments to a running copy itself.
  Result<bool> claim_single_instance() override {
    // claim gives a null guard when another copy already runs, and then this returns false. The
    // callback serves later starts: their deep links go to deliver_deep_links, and the window
    // handle is null until the main window exists.
    auto guard = win32::SingleInstanceGuard::claim(
        kApplicationId, start_, [this](const win32::Handover& handover) {
          win32::accept_second_start(
              handover, [this](std::vector<std::string> addresses) { deliver_deep_links(std::move(addresses)); },
              window_ ? window_->handle() : nullptr);
        });
    if (!guard) return failed_to_run(guard.error());
    guard_ = std::move(*guard);
    return guard_ != nullptr;
  }

  int hand_over() override { return 0; }

  Result<void> run_on_large_stack(const std::function<void()>& work) override {
    // 8u << 20 is 8,388,608 bytes, reserved rather than committed. The wait keeps `work` alive
    // until the thread ends; the thread's exit code is not read.
    HANDLE thread = CreateThread(nullptr, 8u << 20, run_work, const_cast<std::function<void()>*>(&work),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return fail("unable to create thread with 8MiB stack");
    win32::OwnedHandle owned(thread);
    WaitForSingleObject(thread, INFINITE);
    return {};
  }

  Result<int> run_event_loop(const AppDescription& description) override {
    description_ = description;
    // WebView2 on this thread needs a single-threaded apartment. A failure here ends the run
    // before any window exists.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com)) return failed_to_run("COM did not start: " + win32::hresult_text(com));
    // The runtime shows first: without it there is no window to open.
    if (auto runtime = win32::installed_web_view_runtime(); !runtime) return failed_to_run(runtime.error());
    TRY_ASSIGN(data_folder, win32::web_view_data_folder());

    // The resize callback keeps the controller's bounds equal to the client area and does nothing
    // until the controller exists. Closing the window posts quit 0, so the loop ends with status
    // 0.
    auto window = win32::MainWindow::create(
        description_->window, {[this](const RECT& client) {
                                 if (controller_) controller_->put_Bounds(client);
                               },
                               [] { PostQuitMessage(0); }});
    if (!window) return failed_to_run(window.error());
    window_ = std::move(*window);
    window_->show();

    // The environment is made asynchronously; its callback runs during the message loop below and
    // goes on to open_view.
    auto started = win32::create_web_view_environment(
        data_folder, [this](Result<ICoreWebView2Environment*> environment) {
          if (!environment) return stop(environment.error());
          environment_ = ComPtr<ICoreWebView2Environment>(win32::retained(*environment));
          open_view();
        });
    if (!started) return failed_to_run(started.error());

    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on error, and either ends the loop. After a quit,
    // wParam is the code given to PostQuitMessage, but a recorded failure_ is reported instead of
    // it.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (failure_) return failed_to_run(*failure_);
    return static_cast<int>(message.wParam);
  }

  void post_to_window_thread(std::function<void()> task) override { tasks_.post(std::move(task)); }

  void post_to_window_thread_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    tasks_.post_after(delay, std::move(task));
  }

  // The C runtime's heap keeps what was freed in its own blocks; this compacts it.
  void trim_heap() override { _heapmin(); }

  Result<void> open_with_system_handler(std::string_view address) override {
    return win32::open_with_default_handler(address);
  }

  void install_bridge(const CommandTable& table) {
    // attach_page dereferences bridge_, so this must run before the controller completes.
    bridge_ = std::make_unique<BridgeFront>(table, CommandContext{running_executable_path()}, *this);
  }

 private:
  void open_view() {
    // The handler object is reference-counted; if the window is missing, the ComPtr frees it
    // unused.
    auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        win32::make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Controller* controller) {
              if (FAILED(result) || !controller) {
                stop("The web view could not be created: " + win32::hresult_text(result));
                return S_OK;
              }
              controller_ = ComPtr<ICoreWebView2Controller>(win32::retained(controller));
              attach_page();
              return S_OK;
            }));
    if (!window_) return;
    const HRESULT result = environment_->CreateCoreWebView2Controller(window_->handle(), done.get());
    if (FAILED(result)) stop("The web view could not be created: " + win32::hresult_text(result));
  }

  void attach_page() {
    ComPtr<ICoreWebView2> view;
    const HRESULT result = controller_->get_CoreWebView2(view.put());
    if (FAILED(result) || !view) return stop("The web view could not be created: " + win32::hresult_text(result));
    win32::PageOptions page_options;
    page_options.developer_tools = options_.devtools;
    page_options.on_engine_lost = [this](const std::string& failure) { stop(failure); };
    auto page = win32::WebViewPage::attach(view.get(), environment_.get(), *description_, *bridge_,
                                           std::move(page_options));
    if (!page) return stop(page.error());
    page_ = std::move(*page);
    // Links queued while the view was being made are delivered in their order of arrival, then the
    // queue is emptied.
    for (auto& addresses : early_links_) page_->deliver_deep_links(std::move(addresses));
    early_links_.clear();
    // Resize events that came before the controller existed were ignored, so the bounds are set
    // here once.
    if (window_) controller_->put_Bounds(window_->client_area());
    controller_->put_IsVisible(TRUE);
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    if (auto opened = page_->open_interface(); !opened) stop(opened.error());
  }

  void deliver_deep_links(std::vector<std::string> addresses) {
    if (page_) {
      page_->deliver_deep_links(std::move(addresses));
    } else {
      early_links_.push_back(std::move(addresses));  // the view is still being made
    }
  }

  // A failure after the loop started ends it; the process reports it and ends with 1.
  void stop(const std::string& failure) {
    // Only the first failure is kept: if the controller fails and the engine is then lost, the
    // controller's text is what gets reported. Every call still posts a quit.
    if (!failure_) failure_ = failure;
    PostQuitMessage(1);
  }

  win32::Handover start_;
  ShellOptions options_;
  // The message-only window is made when the shell is constructed, on the thread that constructs
  // it.
  TaskWindow tasks_;
  std::unique_ptr<win32::SingleInstanceGuard> guard_;
  std::unique_ptr<BridgeFront> bridge_;
  std::optional<AppDescription> description_;
  std::unique_ptr<win32::MainWindow> window_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  std::unique_ptr<win32::WebViewPage> page_;
  // One entry per hand-over, each holding that start's addresses.
  std::vector<std::vector<std::string>> early_links_;
  std::optional<std::string> failure_;
};

}  // namespace

// `--version` writes "<name> <version>" and returns 0 before any instance check or window.
Result<int> run_application() {
  TRY_ASSIGN(arguments, win32::command_line_arguments());
  const ShellOptions options = read_shell_options(arguments);
  if (options.version) {
    win32::write_standard_stream(STD_OUTPUT_HANDLE, std::string(kProductName) + " " + std::string(kVersion));
    return 0;
  }
  TRY_ASSIGN(directory, win32::working_directory());

  // Kept for the whole process on purpose: when the window closes, worker tasks may still
  // wait on the network (requests have no timeout); the process ends without joining them.
  auto& shell = *new WindowsShell(win32::Handover{arguments, directory}, options);
  // If the command table cannot be made, its failure is returned as is and nothing is read ahead.
  const StartupParts parts{
      [] {
        // Only the first start gets here: the stored session is read while the window
        // opens (the interface asks for it first thing).
        auto table = make_app_command_table();
        if (table) {
          run_ahead(*table, "load_session", {"save_session", "clear_session"},
                    CommandContext{running_executable_path()});
        }
        return table;
      },
      describe_application,
      [&shell](CommandTable& table) { shell.install_bridge(table); },
  };
  return run_startup(shell, parts);
}

}  // namespace tarnvelle
