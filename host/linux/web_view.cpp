#include "host/linux/web_view.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "host/shell/app_identity.h"
#include "host/linux/app_scheme.h"
#include "platform/linux/glib_handles.h"
#include "host/linux/page_sandbox.h"
#include "host/shell/navigation.h"
#include "host/shell/page_scripts.h"

namespace tarnvelle {

namespace {

// The page bridge's send on WebKitGTK: the script message handlers with reply, whose
// promise is the call's answer, JSON text parsed here. Opening an address goes to the
// opener's own handler; only a text that names it is parsed here, so a save of a large
// portfolio is not parsed twice.
constexpr std::string_view kWebKitSend = R"js(((handlers) => {
  const parse = (answer) => {
    try {
      return JSON.parse(answer);
    } catch {
      throw new Error('The command gave a malformed result.');
    }
  };
  return (text) => {
    let message = null;
    if (text.includes('open_url')) {
      try {
        message = JSON.parse(text);
      } catch {}
    }
    if (message && message.cmd === 'open_url') {
      return handlers.tarnvelleOpener.postMessage(message.args ? message.args.url : undefined).then(parse);
    }
    return handlers.tarnvelle.postMessage(text).then(parse);
  };
})(window.webkit.messageHandlers))js";

// Local storage and caches live in per-user folders named by the application identifier.
WebKitWebContext* create_context(const AppDescription& description, PageSandboxCheck& sandbox_check) {
  const std::string id(kApplicationId);
  glib::Text data(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
  glib::Text cache(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
  auto data_manager = glib::own(webkit_website_data_manager_new(
      "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager.get());
  // One document that never navigates: no page cache or large memory caches to keep.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Before the first page process starts: it runs confined where the system allows it.
  if (Result<void> sandbox = sandbox_check.take()) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
  } else {
    std::fprintf(stderr, "Tarnvelle: the page process runs without a sandbox (%s).\n",
                 sandbox.error().c_str());
  }
  register_app_scheme(context, description);
  return context;
}

void add_page_script(WebKitUserContentManager* manager, const std::string& source) {
  // Only the app's own documents get the host's scripts.
  const std::string pattern = std::string(kAppOrigin) + "/*";
  const char* const allow_list[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

WebKitNavigationAction* navigation_action(WebKitPolicyDecision* decision) {
  return webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
}

// The portable rule (host/shell/navigation.h): the view never leaves the app's origin and
// never opens other windows; links meant for the browser go through the opener.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      const char* address =
          webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation_action(decision)));
      const NavigationKind kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                      ? NavigationKind::NewWindow
                                      : NavigationKind::InView;
      if (decide_navigation(address ? address : "", kind) == NavigationDecision::Load) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Nothing is downloaded.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Camera, microphone, location, notifications and the like are never granted.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// A crashed page process comes back with a fresh interface.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) {
    webkit_web_view_load_uri(view, std::string(kAppStartAddress).c_str());
  }
}

// Nothing is saved to disk from the page.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

// The page's context menu keeps editing, spelling and copying; entries that would
// navigate, open windows or download are taken out.
bool keeps_menu_entry(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:  // separators and submenus
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:  // present only with developer tools
      return true;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    if (!keeps_menu_entry(webkit_context_menu_item_get_stock_action(entry))) {
      webkit_context_menu_remove(menu, entry);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kProductName).c_str());
  webkit_application_info_set_version(info, 1, 5, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), view);
}

}  // namespace

WebKitWebView* create_web_view(const AppDescription& description, const ShellOptions& options,
                               PageSandboxCheck& sandbox_check) {
  WebKitWebContext* context = create_context(description, sandbox_check);

  auto owned_manager = glib::own(webkit_user_content_manager_new());
  WebKitUserContentManager* manager = owned_manager.get();
  add_page_script(manager, host_settings_script(description.api_base_url, description.client_tag));
  add_page_script(manager, page_bridge_script(kWebKitSend));
  add_page_script(manager, std::string(link_click_script()));

  auto owned_settings = glib::own(webkit_settings_new());
  WebKitSettings* settings = owned_settings.get();
  webkit_settings_set_enable_developer_extras(settings, options.devtools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // CPU rendering halves the page process's memory and starts sooner; the interface (forms,
  // grids, one chart) does not need GPU compositing. `--gpu` turns it back on.
  webkit_settings_set_hardware_acceleration_policy(
      settings, options.gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                            : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                            "web-context", context,
                                            "user-content-manager", manager,
                                            "settings", settings,
                                            "is-controlled-by-automation", options.automation ? TRUE : FALSE,
                                            nullptr));

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  }
  // The view holds its own reference on the context; this one is ours, kept for the
  // process lifetime on purpose (the context must outlive every view).
  return view;
}

}  // namespace tarnvelle
