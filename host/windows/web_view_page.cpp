/*
 * Wires a WebView2 view to the shell. attach creates a shared State, applies the settings and
 * installs three start-up scripts, each guarded to the app's own top document. It also registers
 * eight event handlers, and the destructor runs their removers. Resource requests at the app
 * origin are answered from memory through answer_resource. Page messages of the form "c<id> text"
 * or "o<id> address" are parsed by read_page_message and passed to the bridge front with a
 * WebViewCall, which posts the JSON answer back. Each allowed main-frame navigation raises a
 * document counter, which drops answers meant for an earlier document and tells the deep-link
 * queue to hold links until the interface has loaded.
 */
#include "host/windows/web_view_page.h"

#include <shlwapi.h>

#include <cstdio>

#include <limits>
#include <utility>

#include "base/json_writer.h"
#include "host/shell/addresses.h"
#include "host/shell/app_identity.h"
#include "host/shell/deep_link_queue.h"
#include "host/shell/navigation.h"
#include "host/shell/page_scripts.h"
#include "host/windows/com_object.h"
#include "host/windows/interface_resources.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle::win32 {

namespace {

// The page side: calls wait in a map by id until the host's answer with that id arrives.
// Opening an address is its own kind of message; only a text that names it is parsed here,
// so a save of a large portfolio is not parsed twice.
constexpr std::string_view kWebView2Send = R"js((() => {
    const webview = window.chrome.webview;
    const waiting = new Map();
    let last = 0;
    webview.addEventListener('message', (event) => {
      const answer = event.data;
      if (!answer || typeof answer !== 'object') return;
      const call = waiting.get(answer.id);
      if (!call) return;
      waiting.delete(answer.id);
      if (typeof answer.error === 'string') call.reject(new Error(answer.error));
      else call.resolve(answer.result);
    });
    return (text) => new Promise((resolve, reject) => {
      const id = ++last;
      let message = 'c' + id + ' ' + text;
      if (text.includes('open_url')) {
        let parsed = null;
        try {
          parsed = JSON.parse(text);
        } catch {}
        if (parsed && parsed.cmd === 'open_url') {
          const url = parsed.args ? parsed.args.url : undefined;
          message = typeof url === 'string' ? 'o' + id + ' ' + url : 'o' + id;
        }
      }
      waiting.set(id, { resolve, reject });
      webview.postMessage(message);
    });
  })())js";

std::string only_in_app_documents(std::string_view script) {
  std::string guarded = "if (window === window.top && location.href.startsWith('";
  guarded += kAppStartAddress;
  guarded += "')) {\n";
  guarded += script;
  guarded += "\n}";
  return guarded;
}

// Converts an engine string to UTF-8, and a failed conversion yields an empty string, so callers
// have no error path to handle.
std::string utf8_or_empty(const CoTaskText& text) {
  Result<std::string> converted = to_utf8(text.get());
  return converted ? std::move(*converted) : std::string();
}

// Builds a COM handler for `Interface` from a callable and keeps it in a ComPtr. Callers pass
// `.get()` to an add_ or completion method, and the temporary ComPtr goes at the end of that
// statement.
template <class Interface, const IID& kInterfaceId, class Function>
ComPtr<Interface> handler(Function function) {
  return ComPtr<Interface>(make_handler<Interface, kInterfaceId>(std::move(function)));
}

// Makes the failure text for one step of attach, with the HRESULT in eight hex digits: E_FAIL on
// the settings step gives "The web view did not take its settings (0x80004005)."
Failure failed_registration(const char* what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return fail(std::string("The web view did not take its ") + what + " (" + code + ").");
}

}  // namespace

// Everything the handlers and the answers share. The page owns it through a shared_ptr and every
// callback reaches it through a weak_ptr, so after the page is destroyed the callbacks find it
// gone.
struct WebViewPage::State {
  ComPtr<ICoreWebView2> view;
  ComPtr<ICoreWebView2Environment> environment;
  const AppDescription* description = nullptr;
  BridgeFront* bridge = nullptr;
  PageOptions options;
  // Counts the documents the view has started: answers go only to the document that asked
  // (a new document numbers its calls from 1 again).
  std::uint64_t document = 0;
  // Holds deep links until the interface has loaded. Its callback captures a weak pointer because
  // State itself owns the queue.
  std::unique_ptr<DeepLinkQueue> deep_links;
  // One remover for each registered event handler, run in order by the destructor.
  std::vector<std::function<void()>> unregister;
};

namespace {

using State = WebViewPage::State;

// One call of the page, answered by its id to the document that made it.
class WebViewCall final : public PageCall {
 public:
  // Takes the document number that was current when the message arrived, and the page's own id for
  // the call.
  WebViewCall(std::weak_ptr<State> state, std::uint64_t document, std::uint64_t id)
      : state_(std::move(state)), document_(document), id_(id) {}

  // Posts {"id":N,"result":R} or {"id":N,"error":"text"} to the view. The result is already JSON
  // text and goes in unquoted, while the error is quoted and escaped. For example, id 7 with the
  // failure Nope "quoted". becomes {"id":7,"error":"Nope \"quoted\"."}.
  void answer(const Result<std::string>& result) override {
    std::shared_ptr<State> state = state_.lock();
    // Drops the answer when the page is gone, or when a navigation has started a newer document
    // whose own calls restart at id 1 and could otherwise receive it.
    if (!state || state->document != document_) return;
    std::string json = "{\"id\":" + std::to_string(id_);
    if (result) {
      json += ",\"result\":";
      json += *result;
    } else {
      json += ",\"error\":";
      json::append_quoted(json, result.error());
    }
    json += '}';
    // An answer that is not valid UTF-8 cannot be posted, so the page gets an error under the same
    // id instead; otherwise its promise would wait in the page's map with nothing to settle it.
    Result<std::wstring> wide = to_utf16(json);
    if (!wide) {
      std::string refusal = "{\"id\":" + std::to_string(id_) + ",\"error\":";
      json::append_quoted(refusal, "The command's answer is not valid UTF-8 text.");
      wide = to_utf16(refusal + '}');
    }
    if (wide) state->view->PostWebMessageAsJson(wide->c_str());
  }

 private:
  std::weak_ptr<State> state_;
  std::uint64_t document_;
  std::uint64_t id_;
};

// Parses one posted text and passes it to the bridge front as an open or command message, together
// with the sending document's address so the bridge can refuse pages other than the interface.
// Refusals found here go back under the message's id. Every path returns S_OK.
HRESULT on_message(const std::shared_ptr<State>& state, ICoreWebView2WebMessageReceivedEventArgs* args) {
  CoTaskText raw;
  // Something other than a text carries no call id: nothing to answer.
  if (FAILED(args->TryGetWebMessageAsString(raw.put())) || !raw) return S_OK;
  // Unreadable text has no usable id, so it is dropped without an answer. The payload is a view
  // into `raw`, which stays alive until this function returns.
  std::optional<PageMessage> message = read_page_message(raw.get());
  if (!message) return S_OK;
  // A failed get_Source leaves the address empty.
  CoTaskText source;
  args->get_Source(source.put());
  const std::string page = utf8_or_empty(source);

  // The call is made before the checks, so each refusal below answers by the message's id and the
  // current document.
  auto call = std::make_unique<WebViewCall>(state, state->document, message->id);
  std::optional<std::string> text;
  if (message->payload) {
    // The limit counts UTF-16 characters of the text after the "c<id> " prefix, before any
    // conversion. With a limit of 64, a 64-character text passes and a 65-character one is
    // refused.
    if (message->payload->size() > state->options.max_message_chars) {
      call->answer(fail("The bridge message is too large: the bridge takes at most " +
                        std::to_string(state->options.max_message_chars) + " characters."));
      return S_OK;
    }
    Result<std::string> converted = to_utf8(*message->payload);
    if (!converted) {
      call->answer(fail("The bridge message is not valid Unicode text (it has a lone surrogate)."));
      return S_OK;
    }
    text = std::move(*converted);
  }
  // read_page_message never yields a command without a payload, so only an opener message can
  // arrive here with `text` empty.
  if (message->kind == PageMessage::Kind::Open) {
    state->bridge->on_open_message(page, std::move(text), std::move(call));
  } else {
    state->bridge->on_command_message(page, std::move(text), std::move(call));
  }
  return S_OK;
}

// Answers one request caught by the app-origin filter, from memory. answer_resource picks the
// status, reason, headers and body from the URI, the method and the embedded files, and the
// environment builds the response. When the args cannot give a request, nothing is answered and
// S_OK is returned.
HRESULT on_resource(const State& state, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  CoTaskText uri;
  CoTaskText method;
  request->get_Uri(uri.put());
  request->get_Method(method.put());
  // A method the engine does not give is taken as GET.
  const std::string method_text = method ? utf8_or_empty(method) : std::string("GET");
  const ResourceAnswer answer = answer_resource(utf8_or_empty(uri), method_text, *state.description);

  // SHCreateMemStream takes a UINT size, so a body larger than 4294967295 bytes is not answered.
  if (answer.body.size() > std::numeric_limits<UINT>::max()) return E_FAIL;
  // The memory stream holds its own copy of the bytes, so `answer` may go when this function
  // returns.
  ComPtr<IStream> content(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                            static_cast<UINT>(answer.body.size())));
  if (!content) return E_OUTOFMEMORY;
  Result<std::wstring> reason = to_utf16(answer.reason);
  Result<std::wstring> headers = to_utf16(answer.headers);
  if (!reason || !headers) return E_FAIL;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  HRESULT made = state.environment->CreateWebResourceResponse(content.get(), answer.status, reason->c_str(),
                                                              headers->c_str(), response.put());
  if (FAILED(made)) return made;
  // Hands the response to the engine, and that call's HRESULT becomes the handler's result.
  return args->put_Response(response.get());
}

// The address rule shared by main frames and sub frames. In the tests, app addresses and
// about:blank load, while other schemes and hosts are cancelled.
bool may_load(const CoTaskText& uri) {
  return decide_navigation(utf8_or_empty(uri), NavigationKind::InView) == NavigationDecision::Load;
}

}  // namespace

// Splits "c<id> text" or "o<id>[ text]" into a kind, an id and a payload. The payload is a view
// into `message` and is valid only while that text lives. For example, "c12 {}" gives Command, 12
// and "{}", "o9" gives Open, 9 and no payload, and "c12 " gives an empty payload that is still
// present.
std::optional<PageMessage> read_page_message(std::wstring_view message) {
  if (message.empty()) return std::nullopt;
  PageMessage read;
  if (message.front() == L'c') {
    read.kind = PageMessage::Kind::Command;
  } else if (message.front() == L'o') {
    read.kind = PageMessage::Kind::Open;
  } else {
    return std::nullopt;
  }
  // `at` scans the decimal digits after the kind letter. Digits may fill positions 1 to 15 only,
  // so 999999999999999 is the largest id.
  std::size_t at = 1;
  while (at < message.size() && message[at] >= L'0' && message[at] <= L'9') {
    if (at > 15) return std::nullopt;  // ids stay exact in the page's numbers
    read.id = read.id * 10 + static_cast<std::uint64_t>(message[at] - L'0');
    ++at;
  }
  // With no digit after the letter, as in "c {}", there is no id.
  if (at == 1) return std::nullopt;
  // A command needs its text, and only an opener message may end right after the id.
  if (at == message.size()) {
    if (read.kind == PageMessage::Kind::Command) return std::nullopt;
    return read;  // an opener message without a text
  }
  // Exactly one space separates the id and the text, so "c1{}" or a tab in that place is refused.
  if (message[at] != L' ') return std::nullopt;
  // Everything after that space is the payload, including any further spaces.
  read.payload = message.substr(at + 1);
  return read;
}

// Returns the page-side send script that attach passes to page_bridge_script.
std::string_view webview2_send_script() { return kWebView2Send; }

// Builds State and the page, then registers the settings, the scripts, the resource filter and
// eight event handlers in turn. The first step that fails returns its failure text, and the page's
// destructor then removes the handlers registered so far.
Result<std::unique_ptr<WebViewPage>> WebViewPage::attach(ICoreWebView2* view, ICoreWebView2Environment* environment,
                                                         const AppDescription& description, BridgeFront& bridge,
                                                         PageOptions options) {
  auto state = std::make_shared<State>();
  state->view = ComPtr<ICoreWebView2>(retained(view));
  state->environment = ComPtr<ICoreWebView2Environment>(retained(environment));
  state->description = &description;
  state->bridge = &bridge;
  state->options = std::move(options);
  // Every callback below captures this weak pointer rather than the shared one, so the view's
  // handlers do not keep State alive after the page goes.
  std::weak_ptr<State> weak = state;
  // Runs the deep-link event script when the queue releases the addresses. A script that fails to
  // convert is skipped, and the result of running it is ignored.
  state->deep_links = std::make_unique<DeepLinkQueue>([weak](const std::vector<std::string>& addresses) {
    std::shared_ptr<State> alive = weak.lock();
    if (!alive) return;
    Result<std::wstring> script = to_utf16(deep_link_event_script(addresses));
    if (!script) return;
    alive->view->ExecuteScript(script->c_str(),
                               handler<ICoreWebView2ExecuteScriptCompletedHandler,
                                       IID_ICoreWebView2ExecuteScriptCompletedHandler>(
                                   [](HRESULT, LPCWSTR) { return S_OK; })
                                   .get());
  });
  // Made before any registration, so that an early return still runs the destructor over the
  // removers collected so far.
  std::unique_ptr<WebViewPage> page(new WebViewPage(state));

  // Settings: no developer tools or default context menu in a release build, no status
  // bar, no zoom (the Linux window does not zoom either), no browser shortcuts.
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT result = view->get_Settings(settings.put());
  if (FAILED(result) || !settings) return failed_registration("settings", result);
  // One switch covers the dev tools, the default context menu and the browser's accelerator keys.
  const BOOL tools = state->options.developer_tools ? TRUE : FALSE;
  settings->put_AreDevToolsEnabled(tools);
  settings->put_AreDefaultContextMenusEnabled(tools);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_IsWebMessageEnabled(TRUE);
  // Settings3 and Settings5 are asked for through QueryInterface. When that fails, their settings
  // are left as they are.
  ComPtr<ICoreWebView2Settings3> settings3;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(settings3.put())))) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(tools);
  }
  ComPtr<ICoreWebView2Settings5> settings5;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings5, reinterpret_cast<void**>(settings5.put())))) {
    settings5->put_IsPinchZoomEnabled(FALSE);
  }

  // The host's scripts, before any of the page's own.
  const std::string scripts[] = {
      host_settings_script(description.api_base_url, description.client_tag),
      page_bridge_script(kWebView2Send),
      std::string(link_click_script()),
  };
  // Each script is wrapped for the app's top document before it is converted, and a failed
  // conversion returns its error from attach.
  for (const std::string& script : scripts) {
    TRY_ASSIGN(wide, to_utf16(only_in_app_documents(script)));
    result = view->AddScriptToExecuteOnDocumentCreated(
        wide.c_str(), handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                              IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                          [](HRESULT, LPCWSTR) { return S_OK; })
                          .get());
    if (FAILED(result)) return failed_registration("page scripts", result);
  }

  // The interface's files, from memory, at the app's origin only.
  TRY_ASSIGN(filter, to_utf16(std::string(kAppOrigin) + "/*"));
  result = view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result)) return failed_registration("resource filter", result);

  // One token is reused for every registration, and each add_ overwrites it.
  EventRegistrationToken token{};
  // Must run right after its add_, because it copies the token's current value into the remover.
  // The remover also keeps the view's raw pointer, which State holds while the destructor runs the
  // removers.
  auto remember = [&](auto remove) {
    state->unregister.push_back([view = state->view.get(), remove, token] { (view->*remove)(token); });
  };

  result = view->add_WebResourceRequested(
      handler<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler>(
          [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            std::shared_ptr<State> alive = weak.lock();
            return alive && args ? on_resource(*alive, args) : S_OK;
          })
          .get(),
      &token);
  if (FAILED(result)) return failed_registration("resource handler", result);
  remember(&ICoreWebView2::remove_WebResourceRequested);

  result = view->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler>(
          [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            std::shared_ptr<State> alive = weak.lock();
            return alive && args ? on_message(alive, args) : S_OK;
          })
          .get(),
      &token);
  if (FAILED(result)) return failed_registration("bridge handler", result);
  remember(&ICoreWebView2::remove_WebMessageReceived);

  // The view never leaves the app's origin; a new document starts with no calls and
  // holds back deep links until it has loaded.
  result = view->add_NavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler>(
          [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            std::shared_ptr<State> alive = weak.lock();
            if (!alive || !args) return S_OK;
            CoTaskText uri;
            args->get_Uri(uri.put());
            // A refused address is cancelled without counting a document, so answers for the
            // current document still arrive.
            if (!may_load(uri)) return args->put_Cancel(TRUE);
            // A new document has begun, so WebViewCall now drops answers to calls of the previous
            // one.
            ++alive->document;
            // From here the queue holds deep links until the interface has loaded successfully.
            alive->deep_links->page_started();
            return S_OK;
          })
          .get(),
      &token);
  if (FAILED(result)) return failed_registration("navigation rule", result);
  remember(&ICoreWebView2::remove_NavigationStarting);

  // Sub frames follow the same address rule, but they neither count as a document nor touch the
  // deep links.
  result = view->add_FrameNavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (!args) return S_OK;
            CoTaskText uri;
            args->get_Uri(uri.put());
            return may_load(uri) ? S_OK : args->put_Cancel(TRUE);
          })
          .get(),
      &token);
  if (FAILED(result)) return failed_registration("frame navigation rule", result);
  remember(&ICoreWebView2::remove_FrameNavigationStarting);

  result = view->add_NavigationCompleted(
      handler<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler>(
          [weak](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
            std::shared_ptr<State> alive = weak.lock();
            if (!alive || !args || !sender) return S_OK;
            BOOL success = FALSE;
            args->get_IsSuccess(&success);
            CoTaskText source;
            sender->get_Source(source.put());
            // Waiting links go only after a successful load that ended on an app address; a failed
            // load keeps them waiting.
            alive->deep_links->page_loaded(success && is_app_address(utf8_or_empty(source)));
            return S_OK;
          })
          .get(),
      &token);
  if (FAILED(result)) return failed_registration("load handler", result);
  remember(&ICoreWebView2::remove_NavigationCompleted);

  result = view->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Handled without a new view: no window opens.
            return args ? args->put_Handled(TRUE) : S_OK;
          })
          .get(),
      &token);
  if (FAILED(result)) return failed_registration("new-window rule", result);
  remember(&ICoreWebView2::remove_NewWindowRequested);

  // Camera, microphone, location, notifications and the like are never granted.
  result = view->add_PermissionRequested(
      handler<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            return args ? args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY) : S_OK;
          })
          .get(),
      &token);
  if (FAILED(result)) return failed_registration("permission rule", result);
  remember(&ICoreWebView2::remove_PermissionRequested);

  // A crashed page process comes back with a fresh interface; without the browser
  // process the window can show nothing.
  result = view->add_ProcessFailed(
      handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>(
          [weak](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
            std::shared_ptr<State> alive = weak.lock();
            if (!alive || !args || !sender) return S_OK;
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            args->get_ProcessFailedKind(&kind);
            // Navigating to the start address after the page process has exited passes through
            // NavigationStarting again. The document count therefore rises, and answers for the
            // crashed document are dropped.
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
              Result<std::wstring> start = to_utf16(kAppStartAddress);
              if (start) sender->Navigate(start->c_str());
            } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED &&
                       alive->options.on_engine_lost) {
              alive->options.on_engine_lost("The WebView2 browser process ended.");
            }
            // Other kinds of process failure, and a browser exit when on_engine_lost is not set,
            // are ignored.
            return S_OK;
          })
          .get(),
      &token);
  if (FAILED(result)) return failed_registration("process handler", result);
  remember(&ICoreWebView2::remove_ProcessFailed);

  return page;
}

// Removes every handler that attach registered, so later events on the view call nothing of this
// page.
WebViewPage::~WebViewPage() {
  for (auto& unregister : state_->unregister) unregister();
}

// Navigates to the start address, and that load passes through the navigation rule and the
// resource filter like any other.
Result<void> WebViewPage::open_interface() {
  TRY_ASSIGN(start, to_utf16(kAppStartAddress));
  const HRESULT result = state_->view->Navigate(start.c_str());
  if (FAILED(result)) return failed_registration("interface address", result);
  return {};
}

// The queue runs the event at once if the interface has loaded, or holds the addresses until it
// has. The test shows that an empty list makes no event.
void WebViewPage::deliver_deep_links(std::vector<std::string> addresses) {
  state_->deep_links->deliver(std::move(addresses));
}

}  // namespace tarnvelle::win32
