#include "host/linux/application.h"

#include <gtk/gtk.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/app_commands.h"
#include "platform/executable_path.h"
#include "host/read_ahead.h"
#include "host/shell/addresses.h"
#include "host/shell/app_description.h"
#include "host/shell/app_identity.h"
#include "host/linux/bridge_host.h"
#include "host/shell/bridge_front.h"
#include "host/linux/deep_link_delivery.h"
#include "host/shell/embedded_interface.h"
#include "host/shell/startup.h"
#include "platform/linux/glib_handles.h"
#include "host/linux/large_stack_thread.h"
#include "host/linux/shell_options.h"
#include "host/linux/web_view.h"
#include "host/linux/window_icon.h"
#include "api_client/service_settings.h"

namespace tarnvelle {

namespace {

struct Shell {
  ShellOptions options;
  std::optional<AppDescription> description;
  std::unique_ptr<BridgeFront> bridge;
  DeepLinkDelivery deep_links;
  PageSandboxCheck sandbox_check;
  WebKitWebView* view = nullptr;
};

Failure failed_to_run(const std::string& reason) {
  return fail("failed to run " + std::string(kProductName) + ": " + reason);
}

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  g_strfreev(argv);
  return arguments;
}

GtkWindow* find_window(GtkApplication* app, const std::string& label) {
  for (GList* item = gtk_application_get_windows(app); item; item = item->next) {
    if (label == gtk_widget_get_name(GTK_WIDGET(item->data))) return GTK_WINDOW(item->data);
  }
  return nullptr;
}

// The page (or a WebDriver session) asked to close: the window goes, and with the last
// window the application ends.
void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

void open_main_window(GtkApplication* app, Shell& shell) {
  const AppDescription& description = *shell.description;
  const WindowDescription& spec = description.window;

  shell.view = create_web_view(description, shell.options, shell.sandbox_check);
  attach_bridge(shell.view, *shell.bridge);
  shell.deep_links.attach(shell.view);
  // The page processes start while the window is put together (icon, size, hints): the
  // page's own start-up then overlaps ours. Nothing is drawn before the window is shown.
  webkit_web_view_load_uri(shell.view, std::string(kAppStartAddress).c_str());

  GtkWidget* window = gtk_application_window_new(app);
  gtk_widget_set_name(window, spec.label.c_str());
  set_window_icon(GTK_WINDOW(window));
  gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  GdkGeometry limits{};
  limits.min_width = spec.min_width;
  limits.min_height = spec.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.view));
  g_signal_connect(shell.view, "close", G_CALLBACK(on_view_close), window);

  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
}

// The first start opens the window. A later start's command line arrives here from the
// other process: its tarnvelle:// addresses go to the page, and the window comes forward.
int on_command_line(GApplication* application, GApplicationCommandLine* command_line,
                    gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  GtkApplication* app = GTK_APPLICATION(application);
  GtkWindow* window = find_window(app, shell.description->window.label);
  if (!g_application_command_line_get_is_remote(command_line)) {
    if (!window) open_main_window(app, shell);
    return 0;
  }
  shell.deep_links.deliver(deep_link_addresses(arguments_of(command_line)));
  if (window) {
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_deiconify(window);
    gtk_window_present(window);
  }
  return 0;
}

Result<AppDescription> describe_application() {
  TRY_ASSIGN(settings, service_settings_from_environment());
  return build_app_description(embedded_interface_files(), settings.base_url, TARNVELLE_CLIENT_TAG);
}

// The GTK/WebKitGTK window shell under the portable start-up order.
class GtkShell final : public PlatformShell {
 public:
  GtkShell(Shell& shell, int argc, char** argv) : shell_(shell), argc_(argc), argv_(argv) {}

  // The single-instance guard is the application's D-Bus name (the identifier).
  Result<bool> claim_single_instance() override {
    const std::string id(kApplicationId);
    app_ = glib::own(gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    // Deep links: later starts hand their command line to this one.
    g_signal_connect(application(), "command-line", G_CALLBACK(on_command_line), &shell_);
    GError* error = nullptr;
    if (!g_application_register(application(), nullptr, &error)) {
      return failed_to_run(glib::take_failure(error).text);
    }
    return !g_application_get_is_remote(application());
  }

  // Forwards the arguments to the running copy and takes its answer (0) as our status.
  int hand_over() override { return g_application_run(application(), argc_, argv_); }

  Result<void> run_on_large_stack(const std::function<void()>& work) override {
    return tarnvelle::run_on_large_stack(work);
  }

  Result<int> run_event_loop(const AppDescription& description) override {
    shell_.description = description;
    return g_application_run(application(), argc_, argv_);
  }

  void post_to_window_thread(std::function<void()> task) override {
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  // Low priority: the bridge's heap trim waits behind input and drawing.
  void post_to_window_thread_after(std::chrono::milliseconds delay,
                                   std::function<void()> task) override {
    g_timeout_add_full(
        G_PRIORITY_LOW, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void trim_heap() override { malloc_trim(0); }

  Result<void> open_with_system_handler(std::string_view address) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(std::string(address).c_str(), nullptr, &error)) {
      return fail("The address could not be opened: " + glib::take_failure(error).text);
    }
    return {};
  }

 private:
  GApplication* application() const { return G_APPLICATION(app_.get()); }

  Shell& shell_;
  int argc_;
  char** argv_;
  glib::Object<GtkApplication> app_;
};

}  // namespace

Result<int> run_application(int argc, char** argv) {
  // Kept for the whole process on purpose: when the window closes, worker tasks may still
  // wait on the network (requests have no timeout); the process ends without joining them.
  Shell& shell = *new Shell;
  shell.options = read_shell_options(std::vector<std::string>(argv, argv + argc));
  if (shell.options.version) {
    std::printf("%s %s\n", std::string(kProductName).c_str(), std::string(kVersion).c_str());
    return 0;
  }

  // The trial sandbox that decides whether the page process can be confined (bubblewrap,
  // tens of milliseconds, more on a busy machine) runs while GTK connects to the display and
  // the single-instance name is claimed: the window would otherwise wait for its answer. A
  // later start that only hands its arguments over never asks for the answer.
  shell.sandbox_check.start();
  if (!gtk_init_check(&argc, &argv)) return failed_to_run("cannot open the display");
  g_set_application_name(std::string(kProductName).c_str());

  // The bridge answers from the command table, and is attached with the window. The
  // platform shell too stays for the whole process: late worker answers post through it.
  GtkShell& platform = *new GtkShell(shell, argc, argv);
  const StartupParts parts{
      [&shell] {
        // Only the first start gets here. The stored session is read while the window
        // opens: the interface asks for it first thing, and the credential store takes a
        // while to answer.
        auto table = make_app_command_table();
        if (table) {
          run_ahead(*table, "load_session", {"save_session", "clear_session"},
                    CommandContext{running_executable_path()});
        }
        return table;
      },
      describe_application,
      [&shell, &platform](CommandTable& table) {
        shell.bridge = std::make_unique<BridgeFront>(table, CommandContext{running_executable_path()},
                                                     platform);
      },
  };
  return run_startup(platform, parts);
}

}  // namespace tarnvelle
