// One HTTP exchange with the portfolio service on WinHTTP: a fresh session per call, no
// timeout, no User-Agent, no proxy for loopback. Redirects are followed here rather than by
// WinHTTP, so that the token stays within the service's origin and a body is sent again
// only on 307 and 308 within it, the same rules as every other backend.
#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <utility>

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"
#include "platform/windows/win32_handles.h"
#include "api_client/api_request.h"
#include "api_client/http_exchange_rules.h"
#include "api_client/windows/tls_trust_winhttp.h"

namespace tarnvelle {

namespace {

using win32::InternetHandle;

std::string winhttp_error_text(DWORD code) {
  return win32::error_text(code, GetModuleHandleW(L"winhttp.dll"));
}

std::string narrow(std::wstring_view text) {
  auto utf8 = win32::to_utf8(text);
  return utf8.ok() ? std::move(*utf8) : std::string("?");
}

std::wstring lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
  return text;
}

// An address split the way WinHTTP connects to it.
struct Address {
  std::wstring url;
  bool secure = true;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring target;  // path and query, exactly as sent

  std::wstring origin() const {
    return (secure ? L"https://" : L"http://") + lower(host) + L":" + std::to_wstring(port);
  }
  std::string where() const { return narrow(host) + " port " + std::to_string(port); }
};

// Checks the scheme against what the settings allow, then splits the address.
Result<Address> address_of(std::wstring url, const ServiceSettings& settings) {
  const std::wstring scheme = lower(url.substr(0, url.find(L':')));
  const bool secure = scheme == L"https";
  if (!secure && !(scheme == L"http" && allows_plain_http(settings))) {
    return fail("Unsupported protocol: addresses with the scheme \"" + narrow(scheme) +
                "\" are not supported for this service");
  }
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return fail(winhttp_error_text(GetLastError()) + ": " + narrow(url));
  }
  Address address;
  address.secure = secure;
  address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  address.port = parts.nPort;
  address.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  address.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (address.target.empty()) address.target = L"/";
  address.url = std::move(url);
  return address;
}

// A Location value, which may be relative, read against the address that sent it.
Result<std::wstring> resolve_location(const std::wstring& base, const std::wstring& location) {
  std::wstring combined(2084, L'\0');  // the usual longest address; grown when needed
  DWORD length = static_cast<DWORD>(combined.size());
  HRESULT result = UrlCombineW(base.c_str(), location.c_str(), combined.data(), &length, 0);
  if (result == E_POINTER) {
    combined.assign(length + 1, L'\0');
    result = UrlCombineW(base.c_str(), location.c_str(), combined.data(), &length, 0);
  }
  if (FAILED(result)) return fail("The service redirected to an address that cannot be read: " + narrow(location));
  combined.resize(length);
  return combined;
}

// Header values go out byte for byte: each byte of the UTF-8 text becomes one character
// below 256, which WinHTTP writes back as that byte.
std::wstring header_line(std::string_view name_and_value) {
  std::wstring line;
  for (unsigned char byte : name_and_value) line.push_back(static_cast<wchar_t>(byte));
  return line + L"\r\n";
}

const wchar_t* verb_of(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get: return L"GET";
    case HttpMethod::Post: return L"POST";
    case HttpMethod::Put: return L"PUT";
  }
  return L"GET";
}

// What WinHTTP reports about a failed TLS check arrives through the status callback.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length) {
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context && information && length >= sizeof(DWORD)) {
    *reinterpret_cast<DWORD*>(context) |= *static_cast<DWORD*>(information);
  }
}

struct Outcome {
  HttpReply reply;
  std::wstring location;  // of a redirect
};

struct Exchange {
  Address address;
  HttpMethod method = HttpMethod::Get;
  bool send_token = true;
};

std::wstring query_text_header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

// Reads the whole body into one buffer, reserved whole (with the reader's padding) when its
// length is declared. A reply shorter than its Content-Length broke off, even when WinHTTP
// reports the early end as the end.
Result<std::string> read_body(HINTERNET request, std::size_t limit) {
  // A declared length past the limit ends the exchange before the body.
  const std::wstring declared_text = query_text_header(request, WINHTTP_QUERY_CONTENT_LENGTH);
  std::optional<unsigned long long> declared;
  if (!declared_text.empty() && declared_text.size() <= 19 &&
      std::all_of(declared_text.begin(), declared_text.end(), iswdigit)) {
    declared = std::stoull(narrow(declared_text));
  }
  if (declared && *declared > limit) return fail(reply_too_large_text(limit));

  std::string body;
  if (declared) body.reserve(static_cast<std::size_t>(*declared) + kReplyBodyPadding);
  char chunk[64 * 1024];
  for (;;) {
    DWORD read = 0;
    if (!WinHttpReadData(request, chunk, sizeof(chunk), &read)) return fail(winhttp_error_text(GetLastError()));
    if (read == 0) break;
    if (body.size() + read > limit) return fail(reply_too_large_text(limit));
    body.append(chunk, read);
  }
  if (declared && body.size() < *declared) return fail("The connection closed before the whole reply arrived.");
  return body;
}

Result<Outcome> perform(const ServiceSettings& settings, const ApiRequest& request, const Exchange& exchange) {
  const Address& address = exchange.address;
  auto transport_failure = [&](DWORD code, DWORD tls_flags = 0) {
    return fail(winhttp_error_text(code) + tls_failure_causes(code, tls_flags, settings) + ": " + address.where());
  };

  // Loopback never goes through a proxy; elsewhere the system's proxy settings hold
  // (automatic detection where this Windows has it, the configured proxy before that).
  const bool loopback = is_loopback_host(narrow(address.host));
  InternetHandle session(WinHttpOpen(nullptr,
                                     loopback ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session && !loopback) {
    session.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!session) return transport_failure(GetLastError());
  // No timeout of any kind: a call waits until the service answers or the connection fails.
  WinHttpSetTimeouts(session.get(), 0, 0, 0, 0);

  InternetHandle connection(WinHttpConnect(session.get(), address.host.c_str(), address.port, 0));
  if (!connection) return transport_failure(GetLastError());
  const DWORD open_flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                           (address.secure ? WINHTTP_FLAG_SECURE : 0);
  InternetHandle handle(WinHttpOpenRequest(connection.get(), verb_of(exchange.method), address.target.c_str(),
                                           nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           open_flags));
  if (!handle) return transport_failure(GetLastError());

  // Redirects are ours to follow; no cookies, no automatic sign-in with the user's
  // Windows credentials when a server asks for it.
  DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof(disabled));
  DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
  WinHttpSetOption(handle.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof(logon));
  if (address.secure) configure_tls_trust(handle.get(), settings);
  DWORD tls_flags = 0;
  WinHttpSetStatusCallback(handle.get(), on_status, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);

  std::wstring headers;
  if (request.token && exchange.send_token) headers += header_line("Authorization: Bearer " + *request.token);
  // A request with a body follows only 307 and 308, which keep its method: it always goes.
  if (request.body) headers += header_line("Content-Type: application/json");
  const DWORD body_size = request.body ? static_cast<DWORD>(request.body->size()) : 0;
  void* body = request.body ? const_cast<char*>(request.body->data()) : WINHTTP_NO_REQUEST_DATA;

  if (!WinHttpSendRequest(handle.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          static_cast<DWORD>(headers.size()), body, body_size, body_size,
                          reinterpret_cast<DWORD_PTR>(&tls_flags)) ||
      !WinHttpReceiveResponse(handle.get(), nullptr)) {
    return transport_failure(GetLastError(), tls_flags);
  }

  Outcome outcome;
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return transport_failure(GetLastError());
  }
  outcome.reply.status = static_cast<long>(status);
  if (status >= 300 && status < 400) outcome.location = query_text_header(handle.get(), WINHTTP_QUERY_LOCATION);
  // A body that broke off after the status: the read error alone.
  TRY_ASSIGN(reply_body, read_body(handle.get(), settings.max_reply_bytes));
  outcome.reply.body = std::move(reply_body);
  return outcome;
}

}  // namespace

Result<HttpReply> send_http(const ServiceSettings& settings, const ApiRequest& request) {
  if (request.token && breaks_header(*request.token)) return fail(std::string(kTokenBreaksHeaderText));

  TRY_ASSIGN(url, win32::to_utf16(settings.base_url + request.path));
  TRY_ASSIGN(first, address_of(std::move(url), settings));
  const std::wstring origin = first.origin();
  Exchange exchange{std::move(first), request.method, true};
  for (long redirects = 0;; ++redirects) {
    TRY_ASSIGN(outcome, perform(settings, request, exchange));
    const long status = outcome.reply.status;
    const bool has_body = request.body.has_value();
    if (outcome.location.empty() || redirect_step(status, has_body, true) == RedirectStep::Answer) {
      return std::move(outcome.reply);
    }
    TRY_ASSIGN(next_url, resolve_location(exchange.address.url, outcome.location));
    TRY_ASSIGN(next, address_of(std::move(next_url), settings));
    const bool same_origin = next.origin() == origin;
    if (redirect_step(status, has_body, same_origin) == RedirectStep::Refuse) {
      return fail(redirect_leaves_origin_text(narrow(next.origin())));
    }
    if (redirects == kRedirectLimit) {
      return fail("Too many redirects: Maximum (" + std::to_string(kRedirectLimit) + ") redirects followed");
    }
    exchange.address = std::move(next);
    // The token stays within the service's origin; 301-303 continue as a GET.
    exchange.send_token = exchange.send_token && same_origin;
    if (!resends_method_and_body(status)) exchange.method = HttpMethod::Get;
  }
}

}  // namespace tarnvelle
