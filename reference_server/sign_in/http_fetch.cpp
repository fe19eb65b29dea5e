/*
 * Makes the service's outgoing HTTP requests, one libcurl transfer each. http_get and
 * http_post_form both go through perform, which sets the limits, gathers the body through collect
 * and turns transport errors into failures. Any HTTP status, including 3xx and error codes, comes
 * back in the reply for the caller to judge.
 */
#include "reference_server/sign_in/http_fetch.h"

#include "reference_server/sign_in/curl_handles.h"

namespace tarnvelle::server {

namespace {

constexpr std::size_t kMaxReplyBytes = 1 << 20;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  // A return short of size * count makes libcurl end the transfer with a write error. A reply past
  // kMaxReplyBytes (1 << 20 = 1,048,576 bytes) therefore fails instead of growing without bound.
  if (body->size() + size * count > kMaxReplyBytes) return 0;  // stops the transfer
  body->append(data, size * count);
  return size * count;
}

Result<FetchReply> perform(const std::string& url, const std::string* form) {
  const curl::Easy handle(curl_easy_init());
  if (!handle) return fail("the request could not be prepared");
  CURL* curl = handle.get();
  FetchReply reply;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // A sign-in waits on these: a provider that is slow to answer is given up on soon.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  // libcurl reads the header list during the transfer, so it is held until perform returns.
  const curl::Slist headers = curl::single_item_list("Accept: application/json");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  // Setting POSTFIELDS turns the request into a POST. libcurl reads the form from the caller's
  // string without copying it, so http_post_form's local must live until perform returns.
  if (form) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(form->size()));
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  if (code != CURLE_OK) return fail(curl_easy_strerror(code));
  return reply;
}

}  // namespace

std::string url_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high and low nibbles pick hex digits: a space (0x20) becomes %20 and byte 0xC3 becomes
      // %C3.
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

Result<FetchReply> http_get(const std::string& url) { return perform(url, nullptr); }

Result<FetchReply> http_post_form(const std::string& url,
                                  const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string form;
  for (const auto& [name, value] : fields) {
    if (!form.empty()) form += '&';
    form += url_encode(name) + "=" + url_encode(value);
  }
  return perform(url, &form);
}

}  // namespace tarnvelle::server
