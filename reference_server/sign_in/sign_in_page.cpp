/*
 * Builds the server's HTML replies. document() wraps an escaped title and already prepared body
 * markup in one page with a fixed inline stylesheet. html() turns that page into a Reply with
 * no-store caching and restrictive framing, referrer and content-security headers. The sign-in
 * form, message and redirect pages compose their markup from html_escape'd values and pass it
 * through both.
 */
#include "reference_server/sign_in/sign_in_page.h"

namespace tarnvelle::server {

// Replaces the five characters that can end an element or a quoted attribute, so a value can sit
// inside text or value="..." unchanged in meaning; a<b"c becomes a&lt;b&quot;c. The reserve fits
// the common case where nothing needs escaping.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {
constexpr std::string_view kStyle =
    "body{font-family:system-ui,sans-serif;background:#f4f6f8;color:#1d2733;display:flex;"
    "justify-content:center;padding-top:10vh;margin:0}"
    "main{background:#fff;border-radius:10px;box-shadow:0 2px 12px rgba(0,0,0,.08);"
    "padding:28px 32px;width:340px}"
    "h1{font-size:20px;margin:0 0 6px}p{color:#5b6775;font-size:14px}"
    "label{display:block;font-size:13px;margin:14px 0 4px}"
    "input{width:100%;box-sizing:border-box;padding:8px;border:1px solid #c8d0d9;border-radius:6px}"
    ".actions{display:flex;gap:10px;margin-top:20px}"
    "button{flex:1;padding:9px;border-radius:6px;border:1px solid #2f6fde;background:#2f6fde;"
    "color:#fff;font-size:14px}button.secondary{background:#fff;color:#2f6fde}"
    ".error{color:#b3261e}";

// The Content-Security-Policy allows no scripts or other resources, only the inline style that
// document() embeds; frame-ancestors and X-Frame-Options both keep the page out of frames.
Reply html(int status, std::string body) {
  Reply reply{status, std::move(body), "text/html; charset=utf-8", {}};
  reply.headers = {
      {"Cache-Control", "no-store"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Content-Type-Options", "nosniff"},
      {"Content-Security-Policy",
       "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'"},
  };
  return reply;
}

// Only the title is escaped here; content goes in as given, so callers escape every value inside
// it before calling.
std::string document(const std::string& title, const std::string& content) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
         html_escape(title) + "</title><style>" + std::string(kStyle) +
         "</style></head><body><main>" + content + "</main></body></html>";
}
}  // namespace

Reply email_sign_in_page(int status, const std::string& state, const std::string& email,
                         const std::string& error) {
  std::string content =
      "<h1>Sign in to Tarnvelle</h1>"
      "<p>Enter your e-mail address. We will send you a link that finishes the sign-in.</p>";
  // With an empty error the alert paragraph is left out entirely.
  if (!error.empty()) content += "<p class=\"error\" role=\"alert\">" + html_escape(error) + "</p>";
  // Enter in the address field submits this form, whose only button sends the link; Cancel
  // is a form of its own so it can never be the default.
  content +=
      "<form method=\"post\" action=\"/v1/auth/google/complete\" id=\"send\">"
      "<input type=\"hidden\" name=\"state\" value=\"" + html_escape(state) + "\">"
      "<label for=\"email\">E-mail</label>"
      "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"email\" maxlength=\"254\" "
      "required autofocus value=\"" + html_escape(email) + "\">"
      "</form>"
      "<form method=\"post\" action=\"/v1/auth/google/complete\" id=\"cancel\">"
      "<input type=\"hidden\" name=\"state\" value=\"" + html_escape(state) + "\">"
      "<input type=\"hidden\" name=\"action\" value=\"cancel\">"
      "</form>"
      "<div class=\"actions\">"
      "<button type=\"submit\" form=\"cancel\" class=\"secondary\" formnovalidate>Cancel</button>"
      "<button type=\"submit\" form=\"send\" name=\"action\" value=\"continue\">Send link</button>"
      "</div>";
  return html(status, document("Sign in to Tarnvelle", content));
}

Reply message_page(int status, const std::string& title, const std::string& text) {
  return html(status, document(title, "<h1>" + html_escape(title) + "</h1><p>" +
                                          html_escape(text) + "</p>"));
}

// The target goes both into the Location header and, escaped, into a link in the body for a client
// that shows the page instead of following the 302; the header keeps the raw target.
Reply redirect_page(const std::string& target) {
  Reply reply = html(302, document("Continue signing in",
                                   "<h1>Continue signing in</h1><p><a href=\"" + html_escape(target) +
                                       "\">Continue</a></p>"));
  reply.headers.emplace_back("Location", target);
  return reply;
}

Reply callback_redirect(const std::string& query) {
  // The query is appended as given with no encoding here; the caller supplies it already encoded.
  const std::string target = std::string("tarnvelle://oauth/callback?") + query;
  Reply reply = html(302, document("Return to Tarnvelle",
                                   "<h1>Return to Tarnvelle</h1><p><a href=\"" +
                                       html_escape(target) + "\">Open Tarnvelle</a></p>"));
  reply.headers.emplace_back("Location", target);
  return reply;
}

}  // namespace tarnvelle::server
