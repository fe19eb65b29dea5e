/*
 * Prepares and starts the WebView2 environment. It checks that a runtime is installed, picks a
 * per-application folder under local application data, and builds the environment options as
 * hand-written COM objects: the SDK's default values plus one custom scheme registration.
 * create_web_view_environment starts creation, which finishes asynchronously and reports either
 * the environment or an error through `ready`. Every string handed to WebView2 is a CoTaskMemAlloc
 * copy that the receiver frees.
 */
#include "host/windows/web_view_environment.h"

#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <string_view>
#include <vector>

#include "host/shell/app_identity.h"
#include "host/windows/com_object.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle::win32 {

namespace {

constexpr char kRuntimeMissing[] =
    "The Microsoft Edge WebView2 Runtime, which shows Tarnvelle's window, is not installed. "
    "Install the Evergreen WebView2 Runtime from Microsoft's \"Download the WebView2 Runtime\" page "
    "(developer.microsoft.com/microsoft-edge/webview2) and start Tarnvelle again.";

LPWSTR co_task_copy(std::wstring_view text) {
  // Allocates room for the text plus a terminator, so an empty view gives a one-character empty
  // string; the result is null only when allocation fails.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return nullptr;
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  return copy;
}

// Follows the COM out-parameter rule: a null out gives E_POINTER, and the caller frees the copy
// with CoTaskMemFree.
HRESULT give_text(std::wstring_view text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = co_task_copy(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The app's scheme: secure (the page is a secure context), with an authority
// ("tarnvelle-app://app/"), requests allowed from the app's own origin.
class SchemeRegistration final
    : public ComObject<ICoreWebView2CustomSchemeRegistration, IID_ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring scheme, std::vector<std::wstring> origins)
      : scheme_(std::move(scheme)), origins_(std::move(origins)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return give_text(scheme_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (!secure) return E_POINTER;
    *secure = secure_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) override {
    secure_ = secure;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    // Both outputs are reset before any allocation, so a caller sees an empty list on every
    // failure path.
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    // An empty origin list returns zero entries and a null array, without allocating.
    if (origins_.empty()) return S_OK;
    auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
    if (!list) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < origins_.size(); ++i) {
      list[i] = co_task_copy(origins_[i]);
      if (!list[i]) {
        // Frees the copies already made and then the array, so a failure partway through leaks
        // nothing.
        for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(list[j]);
        CoTaskMemFree(list);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(origins_.size());
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    // The strings are copied into owned wstrings; a count of 0 clears the list.
    origins_.assign(origins, origins + count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* authority) override {
    if (!authority) return E_POINTER;
    *authority = authority_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL authority) override {
    authority_ = authority;
    return S_OK;
  }

 private:
  std::wstring scheme_;
  std::vector<std::wstring> origins_;
  // Both flags start as TRUE, which gives the secure, authority-bearing scheme described above.
  BOOL secure_ = TRUE;
  BOOL authority_ = TRUE;
};

// The options the environment is created with: the SDK's defaults, and the app scheme.
// (The SDK's own options class needs WRL, which mingw-w64 lacks.)
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions4 {
 public:
  EnvironmentOptions() {
    // Exactly one registration: the app scheme, allowing requests from the app origin, with both
    // narrow constants widened one char at a time.
    registrations_.emplace_back(new SchemeRegistration(std::wstring(kAppScheme.begin(), kAppScheme.end()),
                                                       {std::wstring(kAppOrigin.begin(), kAppOrigin.end())}));
  }

  // The count starts at 1, so `new` hands its creator one reference. It is atomic because AddRef
  // and Release may come from more than one thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    // The destructor is private, so dropping the last reference here is the only way to destroy
    // the object.
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    // IUnknown maps to the first base, so both interfaces share one identity; each successful
    // query adds a reference, as COM requires.
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ICoreWebView2EnvironmentOptions)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(id, IID_ICoreWebView2EnvironmentOptions4)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  // An empty string means no extra browser arguments; the setters refuse, so these options cannot
  // change.
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return give_text(L"", value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give_text(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    // Concatenating with L"" turns the build-time version literal into a wide string.
    return give_text(L"" TARNVELLE_WEBVIEW2_TARGET_VERSION, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** list) override {
    if (!count || !list) return E_POINTER;
    auto* out = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(registrations_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!out) return E_OUTOFMEMORY;
    // Each registration is handed out with its own reference; the caller releases each one and
    // frees the array.
    for (std::size_t i = 0; i < registrations_.size(); ++i) out[i] = retained(registrations_[i].get());
    *count = static_cast<UINT32>(registrations_.size());
    *list = out;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  ~EnvironmentOptions() = default;
  // Starts at one, for the reference that the creator holds.
  std::atomic<ULONG> references_{1};
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> registrations_;
};

}  // namespace

std::string hresult_text(HRESULT result) {
  char code[16];
  // Formats the code as eight hex digits, so E_POINTER becomes "0x80004003", and the message text
  // follows after a colon.
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string(code) + ": " + error_text(static_cast<DWORD>(result));
}

Result<std::wstring> installed_web_view_runtime() {
  CoTaskText version;
  // A null folder asks about the installed runtime. A failed call, a null result and an empty
  // version are all treated as "not installed".
  const HRESULT result = GetAvailableCoreWebView2BrowserVersionString(nullptr, version.put());
  if (FAILED(result) || !version || version.get()[0] == L'\0') return fail(kRuntimeMissing);
  return std::wstring(version.get());
}

Result<std::wstring> web_view_data_folder() {
  PWSTR local = nullptr;
  // KF_FLAG_CREATE makes the local application-data folder if it is missing.
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  CoTaskText owned;
  *owned.put() = local;
  if (FAILED(result) || !local) return fail("The folder for local application data is unknown: " + hresult_text(result));
  TRY_ASSIGN(id, to_utf16(kApplicationId));
  // Gives `<local app data>\<application id>`; only this last level still needs creating.
  std::wstring folder = std::wstring(owned.get()) + L"\\" + id;
  // A folder that already exists is accepted; any other failure is reported with the system's
  // error text.
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return fail("The web view's data folder cannot be made: " + error_text(GetLastError()));
  }
  return folder;
}

// Returns the object with the single reference it was created with.
ICoreWebView2EnvironmentOptions* make_environment_options() { return new EnvironmentOptions; }

Result<void> create_web_view_environment(const std::wstring& data_folder, EnvironmentReady ready) {
  ComPtr<ICoreWebView2EnvironmentOptions> options(make_environment_options());
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(
      make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                   IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          [ready = std::move(ready)](HRESULT result, ICoreWebView2Environment* environment) {
            // A failing result and a null environment are both reported as errors; the handler
            // itself always returns S_OK to WebView2.
            if (FAILED(result) || !environment) {
              ready(fail("The WebView2 environment could not be created: " + hresult_text(result)));
            } else {
              ready(environment);
            }
            return S_OK;
          }));
  const HRESULT result =
      CreateCoreWebView2EnvironmentWithOptions(nullptr, data_folder.c_str(), options.get(), done.get());
  if (FAILED(result)) return fail("The WebView2 environment could not be created: " + hresult_text(result));
  return {};
}

}  // namespace tarnvelle::win32
