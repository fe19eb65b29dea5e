/*
 * Turns a request on the app's origin into an answer. interface_path checks the origin and
 * percent-decodes the path, then refuses anything that could name a place outside the interface's
 * files. answer_resource allows only GET and HEAD, looks the path up among the embedded files and
 * builds the headers, adding the content security policy for a document. Refusals carry a
 * plain-text body.
 */
#include "host/windows/interface_resources.h"

#include "host/shell/app_identity.h"

namespace tarnvelle::win32 {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Failure refused(std::string_view why) {
  return fail("The interface has no such file: " + std::string(why));
}

bool is_drive(std::string_view segment) {
  return segment.size() == 2 && segment[1] == ':' &&
         ((segment[0] >= 'a' && segment[0] <= 'z') || (segment[0] >= 'A' && segment[0] <= 'Z'));
}

ResourceAnswer refusal(int status, std::string reason, std::string text) {
  ResourceAnswer answer;
  answer.status = status;
  answer.reason = std::move(reason);
  answer.headers = "Content-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff";
  answer.text = std::move(text);
  answer.body = answer.text;
  return answer;
}

}  // namespace

Result<std::string> interface_path(std::string_view address) {
  // The character after the origin must be '/', '?' or '#', so an address that only begins with
  // the same text is refused.
  if (!address.starts_with(kAppOrigin)) return refused("the address is not the interface's own.");
  std::string_view rest = address.substr(kAppOrigin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
    return refused("the address is not the interface's own.");
  }
  // The query and fragment are dropped, so the bare origin gives "/".
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return std::string("/");

  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      // The condition needs two characters after '%': "%2F" at the very end passes, but "%2" does
      // not. Decoding comes before the checks, so "%2e%2e" becomes ".." and "%5C" becomes a
      // backslash, and both are refused below.
      const int high = i + 2 < rest.size() ? hex_value(rest[i + 1]) : -1;
      const int low = i + 2 < rest.size() ? hex_value(rest[i + 2]) : -1;
      if (high < 0 || low < 0) return refused("the path has a malformed escape.");
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return refused("the path has a control character.");
    if (c == '\\') return refused("the path has a backslash.");
    path += c;
  }

  // "/a/b": every segment after the leading slash must be a plain name.
  std::string_view segments = std::string_view(path).substr(1);
  // For "/a//b" the middle segment is empty and not the last, so it is refused. A trailing slash,
  // as in "/a/", leaves an empty last segment, which is allowed. "/C:/x" is refused by the drive
  // check on the first segment.
  for (std::size_t start = 0;;) {
    const std::size_t end = segments.find('/', start);
    const std::string_view segment = segments.substr(start, end - start);
    if (segment == ".." || segment == ".") return refused("the path climbs out of the interface's folder.");
    if (segment.empty() && end != std::string_view::npos) return refused("the path is absolute.");
    if (start == 0 && is_drive(segment)) return refused("the path is absolute.");
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return path;
}

ResourceAnswer answer_resource(std::string_view address, std::string_view method,
                               const AppDescription& description) {
  if (method != "GET" && method != "HEAD") {
    return refusal(405, "Method Not Allowed", "The interface's files are only read.");
  }
  Result<std::string> path = interface_path(address);
  if (!path) return refusal(400, "Bad Request", path.error());

  // The returned reference is what the body views, so the file must outlive the answer.
  const EmbeddedFile& file = description.assets.for_path(*path);
  ResourceAnswer answer;
  answer.reason = "OK";
  answer.headers = "Content-Type: " + std::string(file.content_type) + "; charset=utf-8";
  if (description.assets.is_document(file)) {
    answer.headers += "\r\nContent-Security-Policy: " + description.content_policy;
  }
  answer.headers += "\r\nX-Content-Type-Options: nosniff";
  // HEAD gets the same headers with an empty body.
  if (method == "GET") answer.body = file.bytes;
  return answer;
}

}  // namespace tarnvelle::win32
