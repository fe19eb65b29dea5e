/*
 * Answers every request on the app scheme from the embedded files held in an AppDescription.
 * register_app_scheme passes that description as the handler's data. For each request, serve looks
 * up the path, wraps the file's bytes in a memory stream and finishes the request with the file's
 * type and headers. The null destroy notify leaves the description's lifetime to the caller.
 */
#include "host/linux/app_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "platform/linux/glib_handles.h"
#include "host/shell/app_identity.h"

namespace tarnvelle {

namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& description = *static_cast<const AppDescription*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request with no path is served as the root, so for_path always gets a text.
  const EmbeddedFile& file = description.assets.for_path(path ? path : "/");

  // The bytes live for the whole process: the stream reads them in place.
  auto stream = glib::own(
      g_memory_input_stream_new_from_data(file.bytes.data(), static_cast<gssize>(file.bytes.size()),
                                          nullptr));
  // The file's full size is given as the stream length, so the response knows its body length up
  // front.
  auto owned_response =
      glib::own(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(file.bytes.size())));
  WebKitURISchemeResponse* response = owned_response.get();
  // Copied once so c_str() gives a terminated text for both the response type and the header
  // below.
  const std::string content_type(file.content_type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());

  // The header map replaces the response's headers, so it names the type as well.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", (content_type + "; charset=utf-8").c_str());
  // Only documents get the content policy; other assets go out without it.
  if (description.assets.is_document(file)) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                description.content_policy.c_str());
  }
  // Tells the page's engine to keep the declared type instead of guessing one from the bytes.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers

  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AppDescription& description) {
  const std::string scheme(kAppScheme);
  // The description's address is passed as the handler's data.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         const_cast<AppDescription*>(&description), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tarnvelle
