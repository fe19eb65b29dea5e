// The web view's wiring against a double of WebView2: a view, its settings and environment,
// and the event arguments, written here as small COM objects. The double records what the
// wiring registers and lets a test send what the engine would: resource requests, page
// messages, navigations, new-window requests. Behind it run the real bridge front and a
// command table of test commands.
#include "host/windows/web_view_page.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "host/windows/webview2_stubs.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle::win32 {
namespace {

// Conversions for test literals. They dereference the result, so their input must be valid text.
std::wstring wide(std::string_view text) { return *to_utf16(text); }
std::string narrow(std::wstring_view text) { return *to_utf8(text); }

// Copies a string into CoTaskMemAlloc memory, as the engine hands out strings, so the wiring's
// CoTaskText owns and frees it in the same way.
LPWSTR co_task_text(std::wstring_view text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  return copy;
}

// Keeps the registered handler in the view's slot and hands out tokens 1, 2, 3 and so on. A second
// registration for the same event replaces the first.
template <class T>
HRESULT keep_handler(ComPtr<T>& slot, T* handler, EventRegistrationToken* token, std::int64_t& last) {
  slot = ComPtr<T>(retained(handler));
  token->value = ++last;
  return S_OK;
}

// ---- The double ------------------------------------------------------------------------

class FakeSettings final : public stubs::Settings {
 public:
  // Each setter this fake overrides records its value under a readable name, so the map holds only
  // what the wiring put through these setters.
  std::map<std::string, BOOL> values;
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override { return set("web messages", v); }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override { return set("status bar", v); }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override { return set("dev tools", v); }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override { return set("context menus", v); }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) override { return set("host objects", v); }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override { return set("zoom", v); }

 private:
  // A repeated put overwrites, so the map shows the last value put.
  HRESULT set(const char* name, BOOL value) {
    values[name] = value;
    return S_OK;
  }
};

// What a resource response carried, read back as narrow text for comparison.
struct SeenResponse {
  int status = 0;
  std::string reason;
  std::string headers;
  std::string body;
};

// A response object that only keeps what CreateWebResourceResponse was given.
class FakeResponse final : public stubs::WebResourceResponse {
 public:
  explicit FakeResponse(SeenResponse what) : seen(std::move(what)) {}
  SeenResponse seen;
};

class FakeEnvironment final : public stubs::Environment {
 public:
  // Drains the content stream in 4096-byte reads until a read yields no bytes, so a HEAD answer's
  // empty stream becomes an empty body.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    SeenResponse seen{status, narrow(reason), narrow(headers), {}};
    char buffer[4096];
    ULONG read = 0;
    while (content && SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) seen.body.append(buffer, read);
    *response = new FakeResponse(std::move(seen));
    return S_OK;
  }
};

class FakeRequest final : public stubs::WebResourceRequest {
 public:
  FakeRequest(std::wstring uri, std::wstring method) : uri_(std::move(uri)), method_(std::move(method)) {}
  // Each getter returns a fresh CoTaskMem copy, because the wiring frees what it receives.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return *uri = co_task_text(uri_), S_OK; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return *method = co_task_text(method_), S_OK; }

 private:
  std::wstring uri_, method_;
};

// Resource-event arguments that record the response the handler sets.
class FakeResourceArgs final : public stubs::WebResourceRequestedEventArgs {
 public:
  FakeResourceArgs(std::wstring uri, std::wstring method) : request_(new FakeRequest(std::move(uri), std::move(method))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = retained(static_cast<ICoreWebView2WebResourceRequest*>(request_.get()));
    return S_OK;
  }
  // Retains the response so that it outlives the handler's own ComPtr.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = ComPtr<ICoreWebView2WebResourceResponse>(retained(response));
    return S_OK;
  }
  // Empty when the handler set no response. The cast holds because only FakeEnvironment makes
  // responses in these tests.
  std::optional<SeenResponse> seen() const {
    if (!response_) return std::nullopt;
    return static_cast<FakeResponse*>(response_.get())->seen;
  }

 private:
  ComPtr<FakeRequest> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

// Message-event arguments: either a text message, or, with no text, one that
// TryGetWebMessageAsString refuses; they also carry the sending document's address.
class FakeMessageArgs final : public stubs::WebMessageReceivedEventArgs {
 public:
  FakeMessageArgs(std::optional<std::wstring> text, std::wstring source) : text_(std::move(text)), source_(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return *source = co_task_text(source_), S_OK; }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    if (!text_) return *text = nullptr, E_INVALIDARG;  // the page posted something else
    *text = co_task_text(*text_);
    return S_OK;
  }

 private:
  std::optional<std::wstring> text_;
  std::wstring source_;
};

// Navigation arguments that record whether the handler cancelled.
class FakeNavigationArgs final : public stubs::NavigationStartingEventArgs {
 public:
  explicit FakeNavigationArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return *uri = co_task_text(uri_), S_OK; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override { return cancelled = cancel, S_OK; }
  BOOL cancelled = FALSE;

 private:
  std::wstring uri_;
};

// Completion arguments that report the success chosen by the test.
class FakeCompletedArgs final : public stubs::NavigationCompletedEventArgs {
 public:
  explicit FakeCompletedArgs(BOOL success) : success_(success) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override { return *success = success_, S_OK; }

 private:
  BOOL success_;
};

// New-window arguments that record `handled` and whether a view was handed over as the new window.
class FakeNewWindowArgs final : public stubs::NewWindowRequestedEventArgs {
 public:
  explicit FakeNewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return *uri = co_task_text(uri_), S_OK; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return handled = value, S_OK; }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* view) override { return new_window = view != nullptr, S_OK; }
  BOOL handled = FALSE;
  bool new_window = false;

 private:
  std::wstring uri_;
};

// Permission arguments that start in the default state and record what the handler puts.
class FakePermissionArgs final : public stubs::PermissionRequestedEventArgs {
 public:
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override { return state = value, S_OK; }
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

// The view double. It records what the wiring registers, posts, executes and navigates, and it
// keeps each event's handler so a test can fire it as the engine would.
class FakeView final : public stubs::View {
 public:
  FakeView() : settings(new FakeSettings) {}

  ComPtr<FakeSettings> settings;
  // `posted` holds the JSON answers, `executed` holds the deep-link scripts, and `navigated` holds
  // the addresses given to Navigate.
  std::vector<std::wstring> scripts, filters, posted, executed, navigated;
  // What get_Source reports. load() sets it before firing the completion.
  std::wstring source = L"about:blank";
  // Counts remove_ calls; the registration test expects eight once the page goes.
  int removed = 0;

  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> on_resource;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> on_message;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> on_navigation, on_frame_navigation;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> on_completed;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> on_new_window;
  ComPtr<ICoreWebView2PermissionRequestedEventHandler> on_permission;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> on_process_failed;

  // Hands out a reference to the same settings object each time, so the test can read what was
  // put.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    *out = retained(static_cast<ICoreWebView2Settings*>(settings.get()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return *out = co_task_text(source), S_OK; }
  // Records the script and completes at once, as if the engine had added it.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    scripts.emplace_back(script);
    if (done) done->Invoke(S_OK, L"script");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR uri,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    filters.emplace_back(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override { return posted.emplace_back(json), S_OK; }
  // Records the script and reports the result "null" at once.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override {
    executed.emplace_back(script);
    if (done) done->Invoke(S_OK, L"null");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override { return navigated.emplace_back(uri), S_OK; }

// Generates the add_/remove_ pair for one event: add keeps the handler in `slot`, and remove only
// counts.
#define TARNVELLE_KEEP(event, slot, type)                                                         \
  HRESULT STDMETHODCALLTYPE add_##event(type* handler, EventRegistrationToken* token) override {  \
    return keep_handler(slot, handler, token, last_token_);                                        \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##event(EventRegistrationToken) override { return ++removed, S_OK; }
  TARNVELLE_KEEP(WebResourceRequested, on_resource, ICoreWebView2WebResourceRequestedEventHandler)
  TARNVELLE_KEEP(WebMessageReceived, on_message, ICoreWebView2WebMessageReceivedEventHandler)
  TARNVELLE_KEEP(NavigationStarting, on_navigation, ICoreWebView2NavigationStartingEventHandler)
  TARNVELLE_KEEP(FrameNavigationStarting, on_frame_navigation, ICoreWebView2NavigationStartingEventHandler)
  TARNVELLE_KEEP(NavigationCompleted, on_completed, ICoreWebView2NavigationCompletedEventHandler)
  TARNVELLE_KEEP(NewWindowRequested, on_new_window, ICoreWebView2NewWindowRequestedEventHandler)
  TARNVELLE_KEEP(PermissionRequested, on_permission, ICoreWebView2PermissionRequestedEventHandler)
  TARNVELLE_KEEP(ProcessFailed, on_process_failed, ICoreWebView2ProcessFailedEventHandler)
#undef TARNVELLE_KEEP

  // What the engine does -----------------------------------------------------------------

  std::optional<SeenResponse> request(std::string_view uri, std::wstring method = L"GET") {
    // Fires the resource handler as the engine would for `uri` and `method`. The handler must
    // succeed, and the response it set, if any, is returned.
    ComPtr<FakeResourceArgs> args(new FakeResourceArgs(wide(uri), std::move(method)));
    EXPECT_TRUE(SUCCEEDED(on_resource->Invoke(this, args.get())));
    return args->seen();
  }
  // Fires the message handler. The sender defaults to the app's own address, so calls are accepted
  // unless a test passes another one.
  void message(std::optional<std::wstring> text, std::string_view page = "tarnvelle-app://app/") {
    ComPtr<FakeMessageArgs> args(new FakeMessageArgs(std::move(text), wide(page)));
    on_message->Invoke(this, args.get());
  }
  // True when the wiring lets the view go there.
  bool navigate(std::string_view uri, bool frame = false) {
    // Fires the main-frame or the sub-frame navigation handler, which may cancel.
    ComPtr<FakeNavigationArgs> args(new FakeNavigationArgs(wide(uri)));
    (frame ? on_frame_navigation : on_navigation)->Invoke(this, args.get());
    return !args->cancelled;
  }
  // The interface (or `uri`) finished loading.
  void load(std::string_view uri = "tarnvelle-app://app/", bool success = true) {
    // A refused address never loads, so no completion fires for it. Otherwise the source moves
    // first, because the completion handler reads the view's source to tell whether the interface
    // loaded.
    if (!navigate(uri)) return;
    source = wide(uri);
    ComPtr<FakeCompletedArgs> args(new FakeCompletedArgs(success ? TRUE : FALSE));
    on_completed->Invoke(this, args.get());
  }
  // The last JSON answer, or an empty string when nothing was posted.
  std::string last_posted() const { return posted.empty() ? std::string() : narrow(posted.back()); }

 private:
  // The last token handed out.
  std::int64_t last_token_ = 0;
};

// ---- Behind the wiring: the real bridge front with test commands ------------------------

class FakePlatform final : public PlatformShell {
 public:
  // Addresses that reached the system opener, in order.
  std::vector<std::string> opened;
  // Tasks posted for the window thread. Worker commands put their answers here.
  std::deque<std::function<void()>> posted;

  Result<bool> claim_single_instance() override { return true; }
  int hand_over() override { return 0; }
  // Runs the work inline on the caller's stack.
  Result<void> run_on_large_stack(const std::function<void()>& work) override { return work(), Result<void>(); }
  Result<int> run_event_loop(const AppDescription&) override { return 0; }
  // Worker threads post here, which is why the queue is locked.
  void post_to_window_thread(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    posted.push_back(std::move(task));
  }
  // Delayed tasks are dropped.
  void post_to_window_thread_after(std::chrono::milliseconds, std::function<void()>) override {}
  void trim_heap() override {}
  Result<void> open_with_system_handler(std::string_view address) override {
    opened.emplace_back(address);
    return {};
  }
  // Runs the worker answers posted so far (waits up to ten seconds for the first).
  bool run_posted() {
    for (int i = 0; i < 1000; ++i) {
      std::deque<std::function<void()>> tasks;
      {
        std::lock_guard lock(mutex_);
        tasks.swap(posted);
      }
      if (!tasks.empty()) {
        for (auto& task : tasks) task();
        return true;
      }
      Sleep(10);
    }
    return false;
  }

 private:
  std::mutex mutex_;
};

// The embedded interface: a document, a script and a stylesheet, with the last two under assets.
const EmbeddedFile kFiles[] = {
    {"/index.html", "text/html", "<!doctype html><div id=app></div>"},
    {"/assets/index-abc.js", "text/javascript", "export {};"},
    {"/assets/index-def.css", "text/css", "body{}"},
};

// Three commands. echo answers on the main thread with its text, refuse fails with quotes in its
// text to check the escaping, and later runs on a worker, so its answer comes back through the
// platform's posted tasks.
CommandTable test_commands() {
  CommandTable table;
  table.add("echo", CommandThread::Main, [](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
    TRY_ASSIGN(text, args.text("text"));
    return "{\"echoed\":\"" + text + "\"}";
  });
  table.add("refuse", CommandThread::Main,
            [](const CommandArgs&, const CommandContext&) -> Result<std::string> { return fail("Nope \"quoted\"."); });
  table.add("later", CommandThread::Worker,
            [](const CommandArgs&, const CommandContext&) -> Result<std::string> { return std::string("[1,2]"); });
  return table;
}

class WebViewPageTest : public ::testing::Test {
 protected:
  // Builds the app description from the embedded files and a bridge front over the test commands
  // and the fake platform, then attaches a page with default options.
  void SetUp() override {
    auto description = build_app_description(kFiles, "https://api.example.test", "desktop-linux");
    ASSERT_TRUE(description) << description.error();
    description_.emplace(std::move(*description));
    bridge_ = std::make_unique<BridgeFront>(table_, CommandContext{}, platform_);
    attach({});
  }

  // Resetting the old page first lets it remove its handlers from its own view before a fresh view
  // and environment replace them.
  void attach(PageOptions options) {
    page_.reset();
    view_ = ComPtr<FakeView>(new FakeView);
    environment_ = ComPtr<FakeEnvironment>(new FakeEnvironment);
    auto page = WebViewPage::attach(view_.get(), environment_.get(), *description_, *bridge_, std::move(options));
    ASSERT_TRUE(page) << page.error();
    page_ = std::move(*page);
  }

  // Declared in this order so that members are destroyed in reverse: the page goes first, while
  // its view, bridge and description still exist.
  CommandTable table_ = test_commands();
  FakePlatform platform_;
  std::optional<AppDescription> description_;
  std::unique_ptr<BridgeFront> bridge_;
  ComPtr<FakeView> view_;
  ComPtr<FakeEnvironment> environment_;
  std::unique_ptr<WebViewPage> page_;
};

// ---- Registration -----------------------------------------------------------------------

TEST_F(WebViewPageTest, RegistersScriptsSettingsAndTheAppOriginOnly) {
  // The only resource filter covers the app origin.
  EXPECT_EQ(view_->filters, std::vector<std::wstring>{L"tarnvelle-app://app/*"});
  // Three start-up scripts, each one guarded to the app's top document.
  ASSERT_EQ(view_->scripts.size(), 3u);
  for (const std::wstring& script : view_->scripts) {
    EXPECT_EQ(script.find(L"if (window === window.top && location.href.startsWith('tarnvelle-app://app/')) {"), 0u);
  }
  // The settings script carries the API base address, the bridge script carries the WebView2 send,
  // and the link script carries the opener command.
  EXPECT_NE(view_->scripts[0].find(L"\"apiBaseUrl\":\"https://api.example.test\""), std::wstring::npos);
  EXPECT_NE(view_->scripts[1].find(L"window.chrome.webview"), std::wstring::npos);
  EXPECT_NE(view_->scripts[1].find(L"tarnvelleHost"), std::wstring::npos);
  EXPECT_NE(view_->scripts[2].find(L"open_url"), std::wstring::npos);

  // The defaults are the release settings. A re-attach with developer tools turns tools and
  // context menus on, but zoom stays off.
  const std::map<std::string, BOOL> release{{"dev tools", FALSE},   {"context menus", FALSE}, {"status bar", FALSE},
                                            {"zoom", FALSE},        {"host objects", FALSE},  {"web messages", TRUE}};
  EXPECT_EQ(view_->settings->values, release);
  PageOptions tools;
  tools.developer_tools = true;
  attach(std::move(tools));
  EXPECT_EQ(view_->settings->values["dev tools"], TRUE);
  EXPECT_EQ(view_->settings->values["context menus"], TRUE);
  EXPECT_EQ(view_->settings->values["zoom"], FALSE);

  // Opening the interface navigates to the start address.
  ASSERT_TRUE(page_->open_interface());
  EXPECT_EQ(view_->navigated, std::vector<std::wstring>{L"tarnvelle-app://app/"});
  // Destroying the page runs its removers.
  page_.reset();
  EXPECT_EQ(view_->removed, 8);  // every handler goes with the page
}

// ---- The interface's files --------------------------------------------------------------

TEST_F(WebViewPageTest, AnswersTheInterfaceFilesAndTheDocumentForAnyOtherPath) {
  const std::string policy = "Content-Security-Policy: " + description_->content_policy;
  // Any path under the root that is not a file gets the document with the content policy, so
  // client routes and missing assets load the interface. Query strings are ignored and escapes are
  // decoded, for example %2D as the hyphen.
  struct Case {
    const char* uri;
    const char* type;
    const char* body;
    bool policy;
  } cases[] = {
      {"tarnvelle-app://app/", "text/html", "<!doctype html><div id=app></div>", true},
      {"tarnvelle-app://app/index.html", "text/html", "<!doctype html><div id=app></div>", true},
      {"tarnvelle-app://app/assets/index-abc.js", "text/javascript", "export {};", false},
      {"tarnvelle-app://app/assets/index-def.css?v=2", "text/css", "body{}", false},
      {"tarnvelle-app://app/portfolio/holdings", "text/html", "<!doctype html><div id=app></div>", true},
      {"tarnvelle-app://app/assets/missing.js", "text/html", "<!doctype html><div id=app></div>", true},
      {"tarnvelle-app://app/assets/index%2Dabc.js", "text/javascript", "export {};", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    auto seen = view_->request(c.uri);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->status, 200);
    EXPECT_EQ(seen->reason, "OK");
    EXPECT_EQ(seen->body, c.body);
    EXPECT_NE(seen->headers.find("Content-Type: " + std::string(c.type) + "; charset=utf-8"), std::string::npos);
    EXPECT_EQ(seen->headers.find(policy) != std::string::npos, c.policy) << seen->headers;
    EXPECT_NE(seen->headers.find("X-Content-Type-Options: nosniff"), std::string::npos);
  }
  // HEAD gets the status without a body.
  auto head = view_->request("tarnvelle-app://app/assets/index-abc.js", L"HEAD");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
}

// Path refusals answer 400 with plain text and no content policy, and escapes are decoded first:
// %2E%2E and %2F.. climb out just as .. does, and %5C is a backslash.
TEST_F(WebViewPageTest, RefusesPathsOutOfTheRootWithAText) {
  struct Case {
    const char* uri;
    int status;
    const char* text;
  } cases[] = {
      {"tarnvelle-app://app/../secret", 400, "The interface has no such file: the path climbs out of the interface's folder."},
      {"tarnvelle-app://app/assets/%2E%2E/%2e%2e/x", 400, "The interface has no such file: the path climbs out of the interface's folder."},
      {"tarnvelle-app://app/assets/./index-abc.js", 400, "The interface has no such file: the path climbs out of the interface's folder."},
      {"tarnvelle-app://app//etc/passwd", 400, "The interface has no such file: the path is absolute."},
      {"tarnvelle-app://app/C:/Windows/win.ini", 400, "The interface has no such file: the path is absolute."},
      {"tarnvelle-app://app/%5C%5Cserver%5Cshare", 400, "The interface has no such file: the path has a backslash."},
      {"tarnvelle-app://app/assets%2F..%2Fx", 400, "The interface has no such file: the path climbs out of the interface's folder."},
      {"tarnvelle-app://app/a%00b", 400, "The interface has no such file: the path has a control character."},
      {"tarnvelle-app://app/a%zz", 400, "The interface has no such file: the path has a malformed escape."},
      {"tarnvelle-app://app.example/index.html", 400, "The interface has no such file: the address is not the interface's own."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    auto seen = view_->request(c.uri);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->status, c.status);
    EXPECT_EQ(seen->body, c.text);
    EXPECT_EQ(seen->headers.find("Content-Security-Policy"), std::string::npos);
    EXPECT_NE(seen->headers.find("Content-Type: text/plain; charset=utf-8"), std::string::npos);
  }
  // A POST to a file gets 405.
  auto posted = view_->request("tarnvelle-app://app/index.html", L"POST");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 405);
}

// ---- The bridge -------------------------------------------------------------------------

TEST_F(WebViewPageTest, AnswersEachCallByItsId) {
  // Each answer comes back under the id its message carried, not in sequence, and passes through
  // the real bridge front.
  view_->load();
  struct Case {
    std::wstring message;
    std::string answer;
  } cases[] = {
      {LR"(c1 {"cmd":"echo","args":{"text":"hi"}})", R"({"id":1,"result":{"echoed":"hi"}})"},
      {LR"(c7 {"cmd":"refuse"})", R"({"id":7,"error":"Nope \"quoted\"."})"},
      {LR"(c8 {"cmd":"nothing"})", R"({"id":8,"error":"Command nothing not found"})"},
      {LR"(c9 {"cmd":"echo","args":{}})",
       R"({"id":9,"error":"invalid args `text` for command `echo`: command echo missing required key text"})"},
      // Malformed bridge messages are refused, by id.
      {L"c10 {not json", R"({"id":10,"error":"The bridge message must be {\"cmd\": name, \"args\": object}."})"},
      {LR"(c11 {"cmd":5})", R"({"id":11,"error":"The bridge message must be {\"cmd\": name, \"args\": object}."})"},
      {L"c12 ", R"({"id":12,"error":"The bridge message must be {\"cmd\": name, \"args\": object}."})"},
      // Text beyond the Basic Multilingual Plane arrives whole.
      {L"c13 {\"cmd\":\"echo\",\"args\":{\"text\":\"\U0001F600 \u00E9\"}}",
       "{\"id\":13,\"result\":{\"echoed\":\"\xF0\x9F\x98\x80 \xC3\xA9\"}}"},
  };
  // Each case is answered before message() returns, because none of them uses a worker command.
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.message));
    view_->message(c.message);
    EXPECT_EQ(view_->last_posted(), c.answer);
  }
}

// A worker command posts nothing until the window thread runs the platform's task, which then
// posts the answer for id 3.
TEST_F(WebViewPageTest, AWorkerCommandAnswersLaterOnTheWindowThread) {
  view_->load();
  view_->message(LR"(c3 {"cmd":"later"})");
  EXPECT_TRUE(view_->posted.empty());
  ASSERT_TRUE(platform_.run_posted());
  EXPECT_EQ(view_->last_posted(), R"({"id":3,"result":[1,2]})");
}

// The second load raises the document count, so the answer made for the first document is dropped
// when the task runs.
TEST_F(WebViewPageTest, AnAnswerForADocumentThatWentIsDropped) {
  view_->load();
  view_->message(LR"(c1 {"cmd":"later"})");
  view_->load();  // the interface loads again before the answer comes
  ASSERT_TRUE(platform_.run_posted());
  EXPECT_TRUE(view_->posted.empty());
}

// read_page_message refuses each of these texts: the empty one, one with no digits, an unknown
// letter, a command without text, a non-digit id, a missing space, and a 17-digit id beyond the
// 15-digit limit.
TEST_F(WebViewPageTest, RefusesMessagesItCannotReadWithoutCrashing) {
  view_->load();
  // Without a call id there is nothing to answer: nothing happens.
  for (const wchar_t* unreadable : {L"", L"c", L"x1 {}", L"c1", L"cX {}", L"c1{}", L"c12345678901234567 {}"}) {
    SCOPED_TRACE(narrow(unreadable));
    view_->message(std::wstring(unreadable));
  }
  // A message that is not a string fails TryGetWebMessageAsString.
  view_->message(std::nullopt);  // not a text at all
  EXPECT_TRUE(view_->posted.empty());

  // Texts that parse but hold a lone surrogate are refused by id, for the opener as well as for
  // commands.
  struct Case {
    std::wstring message;
    std::string answer;
  } cases[] = {
      // A lone surrogate cannot become UTF-8.
      {std::wstring(L"c4 {\"cmd\":\"echo\",\"args\":{\"text\":\"") + wchar_t(0xD800) + L"\"}}",
       R"({"id":4,"error":"The bridge message is not valid Unicode text (it has a lone surrogate)."})"},
      {std::wstring(L"o5 https://example.test/") + wchar_t(0xDC00),
       R"({"id":5,"error":"The bridge message is not valid Unicode text (it has a lone surrogate)."})"},
  };
  for (const Case& c : cases) {
    view_->message(c.message);
    EXPECT_EQ(view_->last_posted(), c.answer);
  }
}

// The limit applies to the text after "c<id> ". The echo call's frame is 33 characters, so 31
// letters make exactly 64 and pass, while one more space makes 65 and is refused.
TEST_F(WebViewPageTest, RefusesAMessageOverTheSizeLimit) {
  EXPECT_EQ(kMaxBridgeMessageChars, std::size_t{256} << 20);
  PageOptions small;
  small.max_message_chars = 64;
  attach(std::move(small));
  view_->load();
  const std::wstring fits = LR"({"cmd":"echo","args":{"text":")" + std::wstring(64 - 33, L'a') + L"\"}}";
  ASSERT_EQ(fits.size(), 64u);
  view_->message(L"c1 " + fits);
  EXPECT_EQ(view_->last_posted(), R"({"id":1,"result":{"echoed":")" + std::string(31, 'a') + "\"}}");
  view_->message(L"c2 " + fits + L" ");
  EXPECT_EQ(view_->last_posted(), R"({"id":2,"error":"The bridge message is too large: the bridge takes at most 64 characters."})");
}

// The bridge front refuses messages of both kinds from a foreign document, and nothing reaches the
// opener.
TEST_F(WebViewPageTest, OnlyTheInterfaceMayCall) {
  view_->load();
  view_->message(LR"(c1 {"cmd":"echo","args":{"text":"hi"}})", "https://evil.example/");
  EXPECT_EQ(view_->last_posted(), R"({"id":1,"error":"Only the Tarnvelle interface can call Tarnvelle commands."})");
  view_->message(L"o2 https://example.test/", "https://evil.example/");
  EXPECT_EQ(view_->last_posted(), R"({"id":2,"error":"Only the Tarnvelle interface can open addresses."})");
  EXPECT_TRUE(platform_.opened.empty());
}

// ---- The opener and navigation -----------------------------------------------------------

TEST_F(WebViewPageTest, OpensWebAndMailAddressesThroughTheOpenerOnly) {
  // http, https, mailto and tel addresses reach the opener and answer null. file, javascript and
  // the app's own scheme are refused, and "o7" without an address is refused as not a text.
  view_->load();
  const std::string refused = "Only http, https, mailto and tel addresses can be opened outside Tarnvelle.";
  struct Case {
    std::wstring message;
    std::string answer;
    const char* opened;  // what reached the opener, if anything
  } cases[] = {
      {L"o1 https://example.test/start?x=1", R"({"id":1,"result":null})", "https://example.test/start?x=1"},
      {L"o2 mailto:someone@example.test", R"({"id":2,"result":null})", "mailto:someone@example.test"},
      {L"o3 tel:+4912345", R"({"id":3,"result":null})", "tel:+4912345"},
      {L"o4 file:///C:/Windows/win.ini", R"({"id":4,"error":")" + refused + "\"}", nullptr},
      {L"o5 javascript:alert(1)", R"({"id":5,"error":")" + refused + "\"}", nullptr},
      {L"o6 tarnvelle-app://app/", R"({"id":6,"error":")" + refused + "\"}", nullptr},
      {L"o7", R"({"id":7,"error":"The address to open must be a text."})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.message));
    // Counting opener calls before each case tells whether this case reached the opener.
    const std::size_t before = platform_.opened.size();
    view_->message(c.message);
    EXPECT_EQ(view_->last_posted(), c.answer);
    if (c.opened) {
      ASSERT_EQ(platform_.opened.size(), before + 1);
      EXPECT_EQ(platform_.opened.back(), c.opened);
    } else {
      EXPECT_EQ(platform_.opened.size(), before);
    }
  }
}

// Each address gets the same verdict in the main frame and in a sub frame, and only app addresses
// and about:blank load.
TEST_F(WebViewPageTest, StaysOnTheAppOriginAndOpensNoWindows) {
  struct Case {
    const char* uri;
    bool loads;
  } cases[] = {
      {"tarnvelle-app://app/", true},
      {"tarnvelle-app://app/index.html#holdings", true},
      {"about:blank", true},
      {"https://evil.example/", false},
      {"http://127.0.0.1:8787/v1/portfolio", false},
      {"file:///C:/Windows/win.ini", false},
      {"tarnvelle-app://app.example/", false},
      {"tarnvelle://oauth/callback?code=1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(view_->navigate(c.uri), c.loads);
    EXPECT_EQ(view_->navigate(c.uri, /*frame=*/true), c.loads);
  }
  // New-window requests are marked handled with no view, whatever the address, and nothing reaches
  // the opener.
  for (const char* uri : {"https://example.test/", "tarnvelle-app://app/"}) {
    ComPtr<FakeNewWindowArgs> args(new FakeNewWindowArgs(wide(uri)));
    view_->on_new_window->Invoke(view_.get(), args.get());
    EXPECT_TRUE(args->handled) << uri;
    EXPECT_FALSE(args->new_window) << uri;
  }
  EXPECT_TRUE(platform_.opened.empty());  // a refused address is not opened elsewhere either

  // A permission request is denied.
  ComPtr<FakePermissionArgs> permission(new FakePermissionArgs);
  view_->on_permission->Invoke(view_.get(), permission.get());
  EXPECT_EQ(permission->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
}

// ---- Deep links --------------------------------------------------------------------------

TEST_F(WebViewPageTest, DeepLinksWaitForTheInterfaceAndArriveAsTheEvent) {
  // The expected script dispatches the deep-link event with the addresses as a JSON array.
  const std::wstring event =
      LR"(window.dispatchEvent(new CustomEvent('tarnvelle-deep-link', { detail: ["tarnvelle://oauth/callback?code=1"] }));)";
  // Before any load, the queue holds the link.
  page_->deliver_deep_links({"tarnvelle://oauth/callback?code=1"});
  EXPECT_TRUE(view_->executed.empty());  // nothing loaded yet

  // A failed load of the app address keeps holding it.
  view_->load("tarnvelle-app://app/", /*success=*/false);
  EXPECT_TRUE(view_->executed.empty());  // a failed load is not the interface

  // A successful load delivers the held link as one event.
  view_->load();
  ASSERT_EQ(view_->executed.size(), 1u);
  EXPECT_EQ(view_->executed[0], event);

  // Once loaded, a later start's links arrive at once; an empty list is no event.
  page_->deliver_deep_links({"tarnvelle://oauth/callback?code=2", "tarnvelle://x"});
  // Two addresses make one event and the empty list adds none, which makes two scripts in all.
  page_->deliver_deep_links({});
  ASSERT_EQ(view_->executed.size(), 2u);
  EXPECT_NE(view_->executed[1].find(LR"(["tarnvelle://oauth/callback?code=2","tarnvelle://x"])"), std::wstring::npos);

  // While the interface loads again, links wait for it.
  EXPECT_TRUE(view_->navigate("tarnvelle-app://app/"));
  page_->deliver_deep_links({"tarnvelle://oauth/callback?code=3"});
  EXPECT_EQ(view_->executed.size(), 2u);
  ComPtr<FakeCompletedArgs> done(new FakeCompletedArgs(TRUE));
  view_->on_completed->Invoke(view_.get(), done.get());
  EXPECT_EQ(view_->executed.size(), 3u);
}

// ---- The page's message format -----------------------------------------------------------

TEST(PageMessage, ReadsKindIdAndText) {
  // Each case gives the text, whether it parses, and the expected kind, id and payload.
  struct Case {
    const wchar_t* message;
    bool readable;
    PageMessage::Kind kind;
    std::uint64_t id;
    const wchar_t* payload;  // nullptr: none
  } cases[] = {
      {L"c1 {}", true, PageMessage::Kind::Command, 1, L"{}"},
      {L"c123 ", true, PageMessage::Kind::Command, 123, L""},
      {L"o9 https://x/ y", true, PageMessage::Kind::Open, 9, L"https://x/ y"},
      {L"o9", true, PageMessage::Kind::Open, 9, nullptr},
      {L"c9", false, {}, 0, nullptr},
      {L"c {}", false, {}, 0, nullptr},
      {L"C1 {}", false, {}, 0, nullptr},
      {L"c1\t{}", false, {}, 0, nullptr},
      {L"c999999999999999 {}", true, PageMessage::Kind::Command, 999999999999999, L"{}"},
      {L"c9999999999999999 {}", false, {}, 0, nullptr},
  };
  // The cases cover an empty but present payload, an opener with a space in its address, an
  // uppercase kind letter, a tab as separator, and the 15-digit id limit against 16 digits.
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.message));
    auto read = read_page_message(c.message);
    ASSERT_EQ(read.has_value(), c.readable);
    if (!read) continue;
    EXPECT_EQ(read->kind, c.kind);
    EXPECT_EQ(read->id, c.id);
    ASSERT_EQ(read->payload.has_value(), c.payload != nullptr);
    if (c.payload) {
      EXPECT_EQ(*read->payload, c.payload);
    }
  }
}

}  // namespace
}  // namespace tarnvelle::win32
