// One HTTP exchange with the portfolio service on libcurl: a fresh handle per call, no
// timeout, no User-Agent, transfers and redirects limited to the base URL's schemes.
#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "api_client/api_request.h"
#include "api_client/http_exchange_rules.h"
#include "api_client/linux/tls_trust_curl.h"

namespace tarnvelle {

namespace {

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The body as it arrives, up to the settings' limit: past it the transfer stops. A declared
// length (within the limit) is reserved at the first bytes, with the reader's padding, so
// the body grows in place and is never copied.
struct BodySink {
  CURL* curl;
  std::string* body;
  std::size_t limit;
  bool too_large = false;
  bool sized = false;
};

size_t append_body(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  if (!sink->sized) {
    sink->sized = true;
    curl_off_t declared = -1;
    if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
        declared >= 0 && static_cast<std::size_t>(declared) <= sink->limit) {
      sink->body->reserve(static_cast<std::size_t>(declared) + kReplyBodyPadding);
    }
  }
  if (sink->body->size() + size * count > sink->limit) {
    sink->too_large = true;
    return 0;  // curl ends the transfer with a write error
  }
  sink->body->append(data, size * count);
  return size * count;
}

// "description: cause: cause" — curl's text for the code, then what it wrote about this
// failure (without its own repetition of that text), then the system's error, if any.
std::string transport_text(CURLcode code, std::string detail, long os_error) {
  const std::string description = curl_easy_strerror(code);
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
  const std::string repeated = ": " + description;
  if (detail.size() > repeated.size() &&
      detail.compare(detail.size() - repeated.size(), repeated.size(), repeated) == 0) {
    detail.resize(detail.size() - repeated.size());
  }
  std::string text = description;
  if (!detail.empty() && detail != description) text += ": " + detail;
  if (os_error != 0) {
    const std::string system_text = std::strerror(static_cast<int>(os_error));
    if (text.find(system_text) == std::string::npos) text += ": " + system_text;
  }
  return text;
}

bool read_failure(CURLcode code) {
  return code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_WRITE_ERROR ||
         code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_HTTP2_STREAM;
}

// "scheme://host:port" of an address, to tell whether a redirect leaves the origin; an
// address without all three (file:) is its own origin.
std::string origin_by_curl(const std::string& address) {
  CURLU* url = curl_url();
  std::string parts[3];
  bool complete = curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK;
  const CURLUPart names[3] = {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT};
  for (int i = 0; complete && i < 3; ++i) {
    char* value = nullptr;
    complete = curl_url_get(url, names[i], &value, names[i] == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK;
    if (complete) parts[i] = value;
    curl_free(value);
  }
  curl_url_cleanup(url);
  if (!complete) return address;
  return origin_text(parts[0], parts[1], std::stol(parts[2]));
}

struct Exchange {
  std::string url;
  bool follow_redirects = true;  // curl follows by itself; off where the body must be re-sent
};

struct Outcome {
  CURLcode code = CURLE_OK;
  std::string detail;
  long os_error = 0;
  HttpReply reply;
  std::string redirect_url;  // where a redirect curl did not follow points
  bool too_large = false;    // the body passed the settings' limit
};

Outcome perform(const ServiceSettings& settings, const ApiRequest& request, const Exchange& exchange) {
  Outcome outcome;
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) {
    outcome.code = CURLE_FAILED_INIT;
    return outcome;
  }
  CURL* curl = handle.get();

  const char* schemes = allows_plain_http(settings) ? "http,https" : "https";

  char detail[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_URL, exchange.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, schemes);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, exchange.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kRedirectLimit);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  BodySink sink{curl, &outcome.reply.body, settings.max_reply_bytes};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // A declared length past the limit ends the transfer before the body.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.max_reply_bytes));
  configure_tls_trust(curl, settings);

  // curl's own default headers are removed: the request carries only what the caller gave.
  curl_slist* headers = curl_slist_append(nullptr, "Accept:");
  headers = curl_slist_append(headers, "Expect:");
  std::string authorization;
  if (request.token) {
    authorization = "Authorization: Bearer " + *request.token;
    headers = curl_slist_append(headers, authorization.c_str());
  }
  if (request.body) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
  } else {
    headers = curl_slist_append(headers, "Content-Type:");
  }
  std::unique_ptr<curl_slist, HeaderListDeleter> header_list(headers);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  const std::string empty_body;
  const std::string& body = request.body ? *request.body : empty_body;
  switch (request.method) {
    case HttpMethod::Get:
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::Post:
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      break;
    case HttpMethod::Put:
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      break;
  }

  outcome.code = curl_easy_perform(curl);
  outcome.too_large = sink.too_large || outcome.code == CURLE_FILESIZE_EXCEEDED;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.reply.status);
  outcome.detail = detail;
  if (outcome.code != CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &outcome.os_error);
  } else if (!exchange.follow_redirects) {
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (location) outcome.redirect_url = location;
  }
  return outcome;
}

}  // namespace

Result<HttpReply> send_http(const ServiceSettings& settings, const ApiRequest& request) {
  initialise_curl_once();
  if (request.token && breaks_header(*request.token)) {
    return fail(std::string(kTokenBreaksHeaderText));
  }

  // A request with a body follows only redirects that send the same method and body again
  // (307, 308), and only within the service's origin, so the body and the token never
  // leave it; curl would repeat a PUT without its body on 301-303, so those end the
  // exchange and their status is the answer. Without a body, curl follows by itself and
  // keeps the token within the origin.
  Exchange exchange{settings.base_url + request.path, !request.body.has_value()};
  const std::string origin = origin_by_curl(exchange.url);
  for (long redirects = 0;; ++redirects) {
    Outcome outcome = perform(settings, request, exchange);
    if (outcome.too_large) return fail(reply_too_large_text(settings.max_reply_bytes));
    if (outcome.code != CURLE_OK) {
      // A reply whose status arrived but whose body broke off: the read error alone.
      if (outcome.reply.status != 0 && read_failure(outcome.code)) {
        return fail(curl_easy_strerror(outcome.code));
      }
      return fail(transport_text(outcome.code, outcome.detail, outcome.os_error));
    }
    if (outcome.redirect_url.empty()) return std::move(outcome.reply);
    const std::string next_origin = origin_by_curl(outcome.redirect_url);
    switch (redirect_step(outcome.reply.status, request.body.has_value(), next_origin == origin)) {
      case RedirectStep::Answer:
        return std::move(outcome.reply);
      case RedirectStep::Refuse:
        return fail(redirect_leaves_origin_text(next_origin));
      case RedirectStep::Follow:
        break;
    }
    if (redirects == kRedirectLimit) {
      return fail(transport_text(CURLE_TOO_MANY_REDIRECTS,
                                 "Maximum (" + std::to_string(kRedirectLimit) + ") redirects followed", 0));
    }
    exchange.url = outcome.redirect_url;
  }
}

}  // namespace tarnvelle
