#pragma once
// The WebView2 environment of the window: the installed runtime (the Evergreen WebView2
// Runtime), a user data folder of this user named by the application identifier, and the
// app's private scheme registered as secure, with the app as its own origin.

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string>

#include "base/result.h"

namespace tarnvelle::win32 {

// The runtime's version, or the failure a user reads when it is missing (with where to
// get it).
Result<std::wstring> installed_web_view_runtime();

// %LOCALAPPDATA%\<application identifier>, made when missing.
Result<std::wstring> web_view_data_folder();

// Environment options with the app scheme's registration (a COM object of reference count
// one, for a ComPtr).
ICoreWebView2EnvironmentOptions* make_environment_options();

using EnvironmentReady = std::function<void(Result<ICoreWebView2Environment*> environment)>;
// Starts creating the environment; `ready` is called on this thread's message loop.
Result<void> create_web_view_environment(const std::wstring& data_folder, EnvironmentReady ready);

// "0x8007007E: <the system's text>" for an HRESULT.
std::string hresult_text(HRESULT result);

}  // namespace tarnvelle::win32
